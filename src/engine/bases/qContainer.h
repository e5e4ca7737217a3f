// The database container of the program file and the loading of base files from it (or from
// a newer copy in the base folder), with the steps every database reader runs first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteView.h"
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
// file of the folder that is damaged or needs a newer program never wins and is logged once
// per run. False when nothing is found.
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
bool FindBaseFile(const std::string& fileName, TStoredBase* base, bool map = false);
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

// What the updater installed into the base folder: the file "update.lst" there, one line
// "name=MD5" per file (the digest the signed descriptor gave). It lets the program trust a
// code library that came with a verified update and tell it from one copied in by hand.
constexpr const char* kInstalledBasesFile = "update.lst";
// Records Name (file-name part) with its digest, replacing an earlier line of the same name.
bool RecordInstalledBase(const std::string& folder, const std::string& name, const std::string& md5Hex);
// True when Bytes are the file the updater recorded under Name in Folder.
bool IsInstalledBase(const std::string& folder, const std::string& name, ByteView bytes);

enum class TBaseLoad {
  kOk,        // Stream holds header + plain body; Header is read
  kMissing,   // not in the container: fails without a message
  kDamaged,   // checksum or inflate failed: the caller adds the YTK-001 message
  kNotBase,   // the magic is not "YTK": ignored without a message
};
// Steps 1 to 3 of every database reader: load, unpack with RowGroup, read the header. The
// version check (step 4) is the caller's, as some readers test the date first.
TBaseLoad LoadBaseFile(const std::string& fileName, uint8_t rowGroup, std::string& stream, TBaseHeader* header);

// The same steps for the bases that keep load errors: true only for kOk; a damaged base adds
// its YTK-001 text to Errors.
bool LoadBaseFileKeepingErrors(const std::string& fileName, uint8_t rowGroup, std::string& stream,
                               TBaseHeader* header, std::string& errors);
// Step 4 for those bases: false, with the YTK-002 text added to Errors, when the base needs a
// newer program.
bool CheckBaseVersionKeepingErrors(const TBaseHeader& header, const std::string& fileName, std::string& errors);

}  // namespace ytk
