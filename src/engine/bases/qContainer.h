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
// right, minimum version accepted), that file is used instead. False when nothing is found.
bool LoadContainerFile(std::string& dest, const std::string& fileName);

// The same base file without a copy: a view into the container with every byte still combined
// with Key, or the bytes of the valid base in the base folder (Key 0), held in Loose, or with
// Map set, in Mapped: a large base is then neither copied nor written while it is read.
struct TStoredBase {
  ByteView Bytes;
  uint8_t Key = 0;
  std::string Loose;
  std::unique_ptr<TFileView> Mapped;

  TStoredBase() = default;
  TStoredBase(const TStoredBase&) = delete;  // Bytes may point into Loose
  TStoredBase& operator=(const TStoredBase&) = delete;
};
bool FindBaseFile(const std::string& fileName, TStoredBase* base, bool map = false);
// The stored names of the entries matching Mask (trimmed), in directory order. False when the
// container is missing or invalid; True (List possibly empty) otherwise.
bool ListContainerFiles(const std::string& mask, std::vector<std::string>& list);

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
