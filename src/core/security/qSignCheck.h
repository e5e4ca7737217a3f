// The Authenticode signature embedded in a file: publisher information, signer and
// counter-signer certificates, signing time.
#pragma once

#include <string>

namespace ytk {

struct TSignInfo {
  std::string SerialNumber;  // upper-case hex, most significant byte first
  std::string IssuerName;
  std::string SubjectName;
};

struct TCheckResult {
  std::string FileName;
  bool Trusted = false;  // CheckFileInCatalog(FileName, 2)
  bool Signed = false;   // an embedded PKCS #7 signature is there
  std::string ProgramName;
  std::string PublisherLink;
  std::string MoreInfoLink;
  TSignInfo Signer;
  TSignInfo CounterSigner;
  double SigningTime = 0;  // local time, days since 1899-12-30; 0 without a counter-signature
};

// Serial bytes as the certificate store keeps them (least significant first) as text.
std::string SerialToText(const unsigned char* bytes, size_t count);

// True only when the signature, the signer's certificate and any counter-signature were read;
// what was read before a failure stays in the result.
bool GetFileSignInfo(const std::string& fileName, TCheckResult& result);

}  // namespace ytk
