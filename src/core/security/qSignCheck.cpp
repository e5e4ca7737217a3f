// Reads embedded Authenticode signatures through CryptQueryObject and the message functions.
#include "core/files/qNameFile.h"
#include "core/security/qSignCheck.h"

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "core/security/wintrust.h"

namespace ytk {

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// FILETIME ticks per day, and days from 1601-01-01 to 1899-12-30.
constexpr double kTicksPerDay = 864000000000.0;
constexpr double kDaysTo1899 = 109205.0;

const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attrs, const char* oid) {
  for (DWORD i = 0; i < attrs.cAttr; ++i)
    if (attrs.rgAttr[i].pszObjId && strcmp(attrs.rgAttr[i].pszObjId, oid) == 0 && attrs.rgAttr[i].cValue > 0)
      return &attrs.rgAttr[i];
  return nullptr;
}

bool Decode(LPCSTR type, const CRYPT_ATTRIBUTE* a, std::vector<BYTE>& out) {
  DWORD size = 0;
  if (!CryptDecodeObject(kEncoding, type, a->rgValue[0].pbData, a->rgValue[0].cbData, 0, nullptr, &size))
    return false;
  out.assign(size, 0);
  return CryptDecodeObject(kEncoding, type, a->rgValue[0].pbData, a->rgValue[0].cbData, 0, out.data(), &size);
}

// A text of the signature, whole: a name spelled with a character the page lacks shows as its
// form and never reads as the look-alike it imitates.
std::string SignerText(const wchar_t* text) { return text ? TextFromWide(text) : std::string(); }

std::string LinkText(const SPC_LINK* link) {
  if (!link) return std::string();
  if (link->dwLinkChoice == SPC_URL_LINK_CHOICE) return Trim(SignerText(link->pwszUrl));
  if (link->dwLinkChoice == SPC_FILE_LINK_CHOICE) return Trim(SignerText(link->pwszFile));
  return std::string();  // a moniker link gives no text
}

bool CertName(PCCERT_CONTEXT cert, DWORD flags, std::string& out) {
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
  if (n == 0) return false;
  std::wstring s(n, L'\0');
  CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, s.data(), n);
  out = Trim(SignerText(s.c_str()));
  return true;
}

bool CertificateInfo(PCCERT_CONTEXT cert, TSignInfo& info) {
  info.SerialNumber = SerialToText(cert->pCertInfo->SerialNumber.pbData, cert->pCertInfo->SerialNumber.cbData);
  return CertName(cert, CERT_NAME_ISSUER_FLAG, info.IssuerName) && CertName(cert, 0, info.SubjectName);
}

PCCERT_CONTEXT FindCert(HCERTSTORE store, const CMSG_SIGNER_INFO* signer) {
  CERT_INFO ci = {};
  ci.Issuer = signer->Issuer;
  ci.SerialNumber = signer->SerialNumber;
  return CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &ci, nullptr);
}

}  // namespace

std::string SerialToText(const unsigned char* bytes, size_t count) {
  std::string s;
  for (size_t i = count; i-- > 0;) AppendHexByte(s, bytes[i]);
  return s;
}

bool GetFileSignInfo(const std::string& fileName, TCheckResult& result) {
  result = TCheckResult();
  result.FileName = fileName;
  result.Trusted = CheckFileInCatalog(fileName, 2);
  const std::wstring wide = WidePath(fileName);
  HCERTSTORE store = nullptr;
  HCRYPTMSG msg = nullptr;
  DWORD enc = 0, content = 0, format = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, wide.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &enc, &content, &format, &store, &msg, nullptr))
    return false;
  result.Signed = true;
  bool ok = false;
  PCCERT_CONTEXT cert = nullptr;
  std::vector<BYTE> signerBuf, counterBuf, opusBuf;
  do {
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0) break;
    signerBuf.assign(size, 0);
    if (!CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, signerBuf.data(), &size)) break;
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBuf.data());

    if (const CRYPT_ATTRIBUTE* a = FindAttribute(signer->AuthAttrs, SPC_SP_OPUS_INFO_OBJID)) {
      if (Decode(SPC_SP_OPUS_INFO_OBJID, a, opusBuf)) {
        const auto* opus = reinterpret_cast<const SPC_SP_OPUS_INFO*>(opusBuf.data());
        result.ProgramName = Trim(SignerText(opus->pwszProgramName));
        result.PublisherLink = LinkText(opus->pPublisherInfo);
        result.MoreInfoLink = LinkText(opus->pMoreInfo);
      }
    }
    cert = FindCert(store, signer);
    if (!cert || !CertificateInfo(cert, result.Signer)) break;

    const CRYPT_ATTRIBUTE* counter = FindAttribute(signer->UnauthAttrs, szOID_RSA_counterSign);
    if (!counter) {
      ok = true;
      break;
    }
    if (!Decode(PKCS7_SIGNER_INFO, counter, counterBuf)) break;
    const auto* cs = reinterpret_cast<const CMSG_SIGNER_INFO*>(counterBuf.data());
    CertFreeCertificateContext(cert);
    cert = FindCert(store, cs);
    if (!cert || !CertificateInfo(cert, result.CounterSigner)) break;
    if (const CRYPT_ATTRIBUTE* t = FindAttribute(cs->AuthAttrs, szOID_RSA_signingTime)) {
      FILETIME utc = {}, local = {};
      DWORD n = sizeof utc;
      if (!CryptDecodeObject(kEncoding, szOID_RSA_signingTime, t->rgValue[0].pbData, t->rgValue[0].cbData, 0,
                             &utc, &n) ||
          !FileTimeToLocalFileTime(&utc, &local))
        break;
      const uint64_t ticks = (uint64_t{local.dwHighDateTime} << 32) | local.dwLowDateTime;
      result.SigningTime = static_cast<double>(ticks) / kTicksPerDay - kDaysTo1899;
    }
    ok = true;
  } while (false);
  if (cert) CertFreeCertificateContext(cert);
  if (store) CertCloseStore(store, 0);
  if (msg) CryptMsgClose(msg);
  return ok;
}

}  // namespace ytk
