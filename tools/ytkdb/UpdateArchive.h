// The mirror's side of the database update: the signing key pair and the signed descriptor
// archive "ytkupd.zip" (file.dta, and file.sig over it).
#pragma once

namespace ytkdb {

// Writes a new 2048-bit RSA key: the private key as PEM (readable by its owner only) and the
// public key as base64 of its DER SubjectPublicKeyInfo, the form of the UpdateKey setting.
int CmdKeygen(const char* privatePem, const char* publicBase64);
// ytkdb update OUT.zip KEY.pem [--serial=N] [--min-ver=V] [--cur-ver=V] FILE[=SERVERNAME]...
int CmdUpdate(int argc, char** argv);

}  // namespace ytkdb
