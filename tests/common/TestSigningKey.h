// An RSA key made by a test program with CryptoAPI, standing in for the mirror's signing key.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <string>

#include "core/text/QBase64.h"

namespace ytktest {

// An RSA key made for this run: the public half as the updater's key setting wants it, and
// signatures in the mirror's big-endian form.
class TestSigningKey {
 public:
  explicit TestSigningKey(DWORD bits = 2048) {
    ok_ = CryptAcquireContextA(&prov_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
          CryptGenKey(prov_, AT_SIGNATURE, (bits << 16) | CRYPT_EXPORTABLE, &key_);
    if (!ok_) return;
    DWORD blobSize = 0;
    CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, nullptr, &blobSize);
    std::string blob(blobSize, '\0');
    ok_ = CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, reinterpret_cast<BYTE*>(blob.data()), &blobSize);
    BYTE* rsa = nullptr;
    DWORD rsaSize = 0;
    ok_ = ok_ && CryptEncodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, blob.data(), CRYPT_ENCODE_ALLOC_FLAG,
                                     nullptr, &rsa, &rsaSize);
    if (!ok_) return;
    static BYTE nullParams[] = {0x05, 0x00};
    CERT_PUBLIC_KEY_INFO info{};
    info.Algorithm.pszObjId = const_cast<char*>(szOID_RSA_RSA);
    info.Algorithm.Parameters = {sizeof nullParams, nullParams};
    info.PublicKey = {rsaSize, rsa, 0};
    BYTE* der = nullptr;
    DWORD derSize = 0;
    ok_ = CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &info, CRYPT_ENCODE_ALLOC_FLAG, nullptr, &der,
                              &derSize);
    LocalFree(rsa);
    if (!ok_) return;
    public_ = ytk::EncodeBase64(std::string(reinterpret_cast<const char*>(der), derSize));
    LocalFree(der);
  }
  ~TestSigningKey() {
    if (key_) CryptDestroyKey(key_);
    if (prov_) CryptReleaseContext(prov_, 0);
  }
  // One key for the whole test program: making one takes a while under Wine.
  static const TestSigningKey& Shared() {
    static TestSigningKey key;
    return key;
  }
  bool Ok() const { return ok_; }
  const std::string& PublicBase64() const { return public_; }
  std::string Sign(const std::string& data) const {
    HCRYPTHASH h = 0;
    std::string sig;
    DWORD n = 0;
    if (CryptCreateHash(prov_, CALG_SHA_256, 0, 0, &h) &&
        CryptHashData(h, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0) &&
        CryptSignHashA(h, AT_SIGNATURE, nullptr, 0, nullptr, &n)) {
      sig.resize(n);
      if (!CryptSignHashA(h, AT_SIGNATURE, nullptr, 0, reinterpret_cast<BYTE*>(sig.data()), &n)) sig.clear();
    }
    if (h) CryptDestroyHash(h);
    std::reverse(sig.begin(), sig.end());
    return sig;
  }

 private:
  HCRYPTPROV prov_ = 0;
  HCRYPTKEY key_ = 0;
  bool ok_ = false;
  std::string public_;
};

}  // namespace ytktest
