// The mirror's signed descriptor of a database set, and the record of what the updater
// installed: the verified descriptors themselves, kept in the base folder with their
// signatures, so that only the signature decides whether a file there came with an update.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// One FILE entry of a descriptor.
struct TUpdateFileEntry {
  std::string Name, ServerName, MD5;  // MD5 trimmed and upper-cased
  int32_t Size = 0;
};

// What a descriptor says.
struct TUpdateDescriptor {
  double MinVer = 0, CurVer = 0;
  // The set's place in the mirror's sequence: a later set always has a greater one.
  uint64_t Serial = 0;
  bool HasSerial = false;
  bool HasYtk = false, HasBase = false;
  std::vector<TUpdateFileEntry> Files;
};

// Reads the descriptor's text. False for "$YTK0250" faults: no YTK/BASE, a FILE without Name,
// a Name or ServerName that is not a plain file name (IsPlainFileName). The version fields and
// the serial are filled whatever the result (the version check comes first). A Serial that is
// not a whole decimal number of at most 19 digits counts as absent.
bool ParseUpdateDescriptor(std::string_view text, TUpdateDescriptor& out);
// Digests compared as the descriptor may write them: trimmed, any letter case.
bool SameDigestText(std::string_view a, std::string_view b);

// Checks Signature (RSA PKCS#1 v1.5 over SHA-256, big-endian as the mirror's tooling writes
// it) over Data with the base64 DER public key. Windows gives the CryptoAPI check; elsewhere
// nothing is trusted.
using TUpdateSignatureCheck = std::function<bool(std::string_view data, std::string_view signature,
                                                 const std::string& publicKeyBase64)>;
bool CheckUpdateSignature(std::string_view data, std::string_view signature, const std::string& publicKeyBase64);
// Caps on a signed descriptor: its text and its signature (an 8192-bit RSA signature).
constexpr uint64_t kMaxDescriptorBytes = 16ull << 20;
constexpr uint64_t kMaxSignatureBytes = 1024;
// The weakest key a descriptor may be signed with.
constexpr uint32_t kMinUpdateKeyBits = 2048;

// The key the record is checked with when the program loads a base (the UpdateKey setting,
// set at start-up; empty: nothing counts as installed), and the check itself (null:
// CheckUpdateSignature). Process-wide.
void SetUpdateRecordKey(const std::string& publicKeyBase64);
void SetUpdateRecordCheck(TUpdateSignatureCheck check);

// The record file in the base folder: a ZIP archive of the descriptor and the signature of the
// last update that finished and of one that began installing and did not finish.
constexpr const char* kUpdateRecordFile = "installed.zip";

struct TSignedDescriptor {
  std::string Text, Signature;
  TUpdateDescriptor Parsed;
  bool Present() const { return !Text.empty(); }
};
// The descriptor and signature members of the ZIP archive Zip (the mirror's ytkupd.zip, or
// the record), each within its cap, not yet checked; false when either is missing, damaged or
// larger.
bool ExtractSignedDescriptor(ByteView zip, const char* textName, const char* signatureName, TSignedDescriptor& out);

struct TUpdateRecord {
  TSignedDescriptor Finished, Pending;
  // The greatest serial the record holds (0: none).
  uint64_t Serial() const;
  // The descriptor of the record whose serial is Serial, if any; several: the one whose text
  // equals Text when there is one.
  const TSignedDescriptor* WithSerial(uint64_t serial, std::string_view text) const;
};

// The record of Folder, each descriptor kept only when its signature holds with Key by Check
// and it parses; false when there is no record file or it cannot be read.
bool ReadUpdateRecord(const std::string& folder, const std::string& key, const TUpdateSignatureCheck& check,
                      TUpdateRecord& record);
// Written whole or not at all.
bool WriteUpdateRecord(const std::string& folder, const TUpdateRecord& record);
// True when Bytes are the file that a verified descriptor of Folder's record (with the key
// and check set above) lists under Name's file-name part.
bool IsInstalledBase(const std::string& folder, const std::string& name, ByteView bytes);

}  // namespace ytk
