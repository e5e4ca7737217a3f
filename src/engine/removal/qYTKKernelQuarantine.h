// The quarantine store and its masked copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/qFileIdentity.h"
#include "core/files/qStream.h"
#include "engine/qRemovalSettings.h"

namespace ytk {

//
// Two stores of one layout, "Quarantine" and "Infected", under GetWorkFolder(Store, False): each
// entry a data file "ytk" + n (at least five digits) + ".dta" (".dte" when masked) and a side
// file of the same name with ".ini". The quarantine viewer restores Src from the data file.
// Restore never overwrites, but it creates a file wherever the side file says: the store must
// stay writable by administrators only. What is stored and how follows the removal settings
// (engine/qRemovalSettings.h).

// Every byte of a masked data file is the source byte XOR this. No secret: it only keeps copies
// of malware from being recognised as such on disk. Writer and restore share it.
constexpr uint8_t kQuarantineMask = 0xA5;
// Bytes per read and write of CopyStreamMasked.
constexpr size_t kQuarantineBlockBytes = 61440;
// The program version the side files name.
constexpr const char* kQuarantineYTKVer = "4.43";

// What one call did, for callers that log and fall back by the truth.
enum class TQuarantineOutcome {
  kStored,         // a verified copy and its side file were written
  kAlreadyStored,  // today's folder holds this file already
  kTrusted,        // the known-files check vouches for it
  kOwnFile,        // it lies in the program's folder
  kFiltered,       // a quarantine filter mask matches it
  kNotExecutable,  // QrOnlyEXE, and it does not begin with "MZ"
  kFailed,         // no copy could be made and verified; nothing was left in the store
  kNotTheFound,    // the name leads through a link, or to another object than the one found
};
struct TQuarantineResult {
  TQuarantineOutcome Outcome = TQuarantineOutcome::kFailed;
  std::string DataFile;  // the entry's data file (stored or already stored), full path
};

// The side file's keys, in the order they are written.
struct TQuarantineSideFile {
  std::string Src;
  std::string Infected;  // data file name without folder
  std::string Virus;     // translated reason
  std::string QDate;
  int32_t Size = 0;  // 0 when the raw-volume copy made the data file
  std::string MD5;
  std::string EncryptedMD5;  // written only when Encrypted
  std::string FileDate;
  std::string Attr;
  std::string MainAVBase;
  bool Encrypted = false;
  bool Is64 = false;
};
// The side file's text: one section "InfectedFile". CR and LF in a value become blanks, so no
// reason or path text can add keys or sections.
std::string QuarantineSideFileText(const TQuarantineSideFile& side);
// The trimmed value of Key in Section of an ini text (names in any letter case); empty when
// absent.
std::string IniTextValue(const std::string& text, const std::string& section, const std::string& key);
// "ytk00001.dta": at least five digits.
std::string QuarantineDataName(uint32_t number, bool masked);

// Where CopyStreamMasked writes.
class TOutStream {
 public:
  virtual ~TOutStream() = default;
  // False unless all Count bytes were written.
  virtual bool Write(const void* data, size_t count) = 0;
};

// Copies Count bytes from Source's position to Dest, masking every byte when Mask; Count 0 means
// the whole of Source from its start. Blocks of kQuarantineBlockBytes, one buffer. The count
// copied, or -1 when a read comes short or a write fails.
int64_t CopyStreamMasked(TStream& source, TOutStream& dest, bool mask, uint64_t count);

// Windows only. Source copied to Target (replaced), masked when Mask; Target removed again when
// the copy fails. The viewer's restore and the raw-copy path of the store use it.
bool CopyFileMasked(const std::string& source, const std::string& target, bool mask);

// Windows only. The viewer's restore: Data copied (unmasked when Mask) to a new file Target,
// made in its folder through a handle that no link led to, never over a file that is there.
// False with Check saying why (kLinkOnPath, kNotSame when Target is there) or a failed copy,
// which leaves nothing behind.
bool RestoreFileMasked(const std::string& data, const std::string& target, bool mask, TObjectCheck* check);

// Windows only. Stores a copy of the file in the store StoreName ("Quarantine" or "Infected")
// under Settings.WorkFolderRoot.
// False only when a filter mask matches; the outcome says what happened. The copy is read
// through a handle opened without following a link (OpenNoFollow) and, when Found is known,
// only from that object: otherwise one line, and nothing is stored.
bool CopyToInfected(const TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                    const std::string& storeName, TQuarantineResult* result = nullptr,
                    const TFileIdentity* found = nullptr);
// Windows only. "Quarantine first" of every delete command: copies the file into the
// "Quarantine" store; true only when the store holds a verified copy (made now or earlier
// today). Otherwise an error line, and the caller leaves the file where it is.
bool QuarantineBeforeDeletion(const TRemovalSettings& settings, const std::string& fileName,
                              const TFileIdentity* found = nullptr);
// Windows only. One copy; true when a verified data file and its side file were written.
bool CopyToStorageFolder(const TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                         const std::string& storeName, bool is64View, TQuarantineResult* result = nullptr,
                         const TFileIdentity* found = nullptr);

}  // namespace ytk
