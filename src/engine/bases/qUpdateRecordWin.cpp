// The descriptor's signature checked by CryptoAPI.
#include <windows.h>
#include <wincrypt.h>

#include "core/text/QBase64.h"
#include "core/text/qText.h"
#include "engine/bases/qUpdateRecord.h"

namespace ytk {

namespace {

// Checks an RSA signature over a SHA-256 hash: the key is decoded from base64 and DER, imported
// into a temporary provider context and measured before the hash is compared. The three holders
// release their handles when the scope ends, in reverse order of declaration, so the hash and key
// go before the provider they belong to. A failure at any step makes the answer false.
struct CryptProv {
  HCRYPTPROV h = 0;
  ~CryptProv() {
    if (h) CryptReleaseContext(h, 0);
  }
};
struct CryptKey {
  HCRYPTKEY h = 0;
  ~CryptKey() {
    if (h) CryptDestroyKey(h);
  }
};
struct CryptHash {
  HCRYPTHASH h = 0;
  ~CryptHash() {
    if (h) CryptDestroyHash(h);
  }
};

}  // namespace

bool CheckUpdateSignature(std::string_view data, std::string_view signature, const std::string& publicKeyBase64) {
  const std::string der = DecodeBase64(Trim(publicKeyBase64));
  if (der.empty() || signature.empty() || signature.size() > kMaxSignatureBytes) return false;
  // CRYPT_DECODE_ALLOC_FLAG makes the decoder allocate this block, which the LocalFree below must
  // release.
  CERT_PUBLIC_KEY_INFO* info = nullptr;
  DWORD infoSize = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, reinterpret_cast<const BYTE*>(der.data()),
                           static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
    return false;
  bool ok = false;
  {
    CryptProv prov;
    CryptKey key;
    CryptHash hash;
    DWORD bits = 0, bitsSize = sizeof bits;
    std::string little(signature.rbegin(), signature.rend());  // CryptoAPI reads it little-endian
    // The order matters, as each step uses handles or values from those before it. The signature
    // must be exactly as long as the key: 256 bytes for 2048 bits.
    ok = std::string_view(info->Algorithm.pszObjId) == szOID_RSA_RSA &&
         CryptAcquireContextA(&prov.h, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
         CryptImportPublicKeyInfo(prov.h, X509_ASN_ENCODING, info, &key.h) &&
         CryptGetKeyParam(key.h, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &bitsSize, 0) &&
         bits >= kMinUpdateKeyBits && signature.size() == bits / 8 &&
         CryptCreateHash(prov.h, CALG_SHA_256, 0, 0, &hash.h) &&
         CryptHashData(hash.h, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0) &&
         CryptVerifySignatureA(hash.h, reinterpret_cast<const BYTE*>(little.data()), static_cast<DWORD>(little.size()),
                               key.h, nullptr, 0);
  }
  LocalFree(info);
  return ok;
}

}  // namespace ytk
