// The database container of the program file and the loading of base files from it (or from
// a newer copy in the base folder), with the steps every database reader runs first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/qFileReader.h"

namespace ytk {

// Where the container bytes come from. By default the resource DB "X" of the program file on
// Windows, and none natively. Tests and the builder's verify command install their own; the
// bytes must outlive their use. Process-wide: set it before the engine threads start.
using TContainerSource = std::function<bool(ByteView* container)>;
void SetContainerSource(TContainerSource source);
// Back to the platform's default.
void ResetContainerSource();
// The container as the current source gives it; false when there is none.
bool GetContainerBytes(ByteView* container);

// The entry whose name (lower-cased) equals the lower-cased, trimmed file-name part of
// FileName, first match in directory order, copied and unmasked into Dest. When FileName has a
// folder and that folder holds a valid base file of the same name (header "YTK", checksum
// right, minimum version accepted) that is not older than the entry by the dates in their
// headers, that file is used instead: equal dates go to the file, as the updater's output. A
// file dated more than kMaxFolderBaseLeadDays after the clock wins over the entry only when a
// verified update installed it (IsInstalledBase). A file of the folder that cannot be used is
// logged once per run with its reason. False when nothing is found.
bool LoadContainerFile(std::string& dest, const std::string& fileName);

// The same base file without a copy: a view into the container with every byte still combined
// with Key, or the bytes of the valid base in the base folder (Key 0), held in Loose, or with
// Map set, in Mapped: a large base is then neither copied nor written while it is read.
struct TStoredBase {
  ByteView Bytes;
  uint8_t Key = 0;
  std::string Loose;
  std::unique_ptr<TFileView> Mapped;
  bool FromFolder = false;  // the base folder's file, not the container's entry
  double Date = 0;          // the header date of the one chosen

  TStoredBase() = default;
  TStoredBase(const TStoredBase&) = delete;  // Bytes may point into Loose
  TStoredBase& operator=(const TStoredBase&) = delete;
};
// BuiltInOnly: the container's entry even when the folder holds a file of the name (after that
// file failed its reader).
bool FindBaseFile(const std::string& fileName, TStoredBase* base, bool map = false, bool builtInOnly = false);
// True when the container holds an entry of FileName's file-name part.
bool IsBuiltInBase(const std::string& fileName);
// The stored names of the entries matching Mask (trimmed), in directory order. False when the
// container is missing or invalid; True (List possibly empty) otherwise.
bool ListContainerFiles(const std::string& mask, std::vector<std::string>& list);
// The bases of one kind: the container's entries matching Mask, in directory order, then the
// files of Folder matching it that no entry names (letter case ignored), by name, so that an
// update can deliver a base under a new name. False when the container is missing or invalid and
// the folder holds no such file.
bool ListBaseFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);
// The plain file names in Folder matching Mask, folders left out; the platform lists them.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& mask);

// How far ahead of the machine's clock a base of the base folder may be dated and still win
// over the built-in one without a verified update behind it: time zones and a clock a day
// off. A later date would keep every later program's built-in base out of use.
constexpr double kMaxFolderBaseLeadDays = 2.0;

// When the program folder can be changed by ordinary users, nothing of its base folder is
// used: every base is the built-in one and no file of the folder is listed. Process-wide.
void SetBaseFolderRefused(bool refused);
bool BaseFolderRefused();

// Why a file of the base folder is not used; each is logged once per run and file.
enum class TFolderBaseRejection { kDamaged, kTooNew, kFuture, kTooLarge };
void LogFolderBaseRejected(const std::string& path, TFolderBaseRejection why);
// How many times a base of the base folder was left unused with nothing in its place that it
// was meant to bring (damaged, too new, too large; a future-dated one gives way to the built-in
// one and is not counted). A scan compares it before and after it loads its bases.
uint32_t FolderBaseRejections();

enum class TBaseLoad {
  kOk,        // Stream holds header + plain body; Header is read
  kMissing,   // not in the container: fails without a message
  kDamaged,   // checksum or inflate failed: the caller adds the YTK-001 message
  kNotBase,   // the magic is not "YTK": ignored without a message
};
// Steps 1 to 3 of every database reader: load, unpack with RowGroup, read the header. The
// version check (step 4) is the caller's, as some readers test the date first.
// A file of the base folder that does not unpack is logged and the built-in base is tried.
// FromFolder (when given) tells which of the two was loaded.
TBaseLoad LoadBaseFile(const std::string& fileName, uint8_t rowGroup, std::string& stream, TBaseHeader* header,
                       bool builtInOnly = false, bool* fromFolder = nullptr);

// The same steps for the bases that keep load errors: true only for kOk; a damaged base adds
// its YTK-001 text to Errors.
bool LoadBaseFileKeepingErrors(const std::string& fileName, uint8_t rowGroup, std::string& stream,
                               TBaseHeader* header, std::string& errors, bool builtInOnly = false,
                               bool* fromFolder = nullptr);
// Step 4 for those bases: false, with the YTK-002 text added to Errors, when the base needs a
// newer program.
bool CheckBaseVersionKeepingErrors(const TBaseHeader& header, const std::string& fileName, std::string& errors);

}  // namespace ytk
