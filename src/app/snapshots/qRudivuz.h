// The snapshot model: which folders and files a set of roots held (size, attributes, optional
// content checksum), its packed file form (".frz") and the compare of the disk against it.
// Portable: the disk is reached only through TSnapshotDisk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk::app {

// One entry of a folder listing ("." and ".." never appear).
struct TSnapshotDirEntry {
  std::string Name;
  uint64_t Size = 0;
  uint32_t Attr = 0;  // the system's file attributes
  bool IsDir() const { return (Attr & kAttrDirectory) != 0; }
  bool IsReparsePoint() const { return (Attr & kAttrReparsePoint) != 0; }
  static constexpr uint32_t kAttrDirectory = 0x10;
  static constexpr uint32_t kAttrReparsePoint = 0x400;
};

// What the model needs of the disk.
class TSnapshotDisk {
 public:
  virtual ~TSnapshotDisk() = default;
  // Every entry of Folder (which ends in "\"), hidden, system and volume entries included.
  // False, Out empty, when the folder cannot be listed.
  virtual bool List(const std::string& folder, std::vector<TSnapshotDirEntry>& out) = 0;
  // Passes the file's content to Block piece by piece; false when it cannot be opened or read.
  virtual bool Read(const std::string& file, const std::function<void(const uint8_t*, size_t)>& block) = 0;
};

// The system's disk (Windows only): FindFirstFile and a shared read.
TSnapshotDisk& SystemSnapshotDisk();

// The packed file: header offsets and sizes.
constexpr size_t kFrzMagicOffset = 0;       // "ARZ"
constexpr size_t kFrzTimeOffset = 3;        // double, days since 1899-12-30, local time
constexpr size_t kFrzVersionOffset = 11;    // double 1.0
constexpr size_t kFrzRootCountOffset = 19;  // u32
constexpr size_t kFrzKeyOffset = 23;        // u8, the body scramble's key
constexpr size_t kFrzChecksumOffset = 24;   // u32, FrzFileChecksum
constexpr size_t kFrzModeOffset = 28;       // u32, 1: built without content checksums
constexpr size_t kFrzReservedOffset = 32;   // u32 0
constexpr size_t kFrzHeaderSize = 36;
// A whole system drive with millions of files inflates to some hundred MiB; more is a bomb.
constexpr uint64_t kMaxFrzBodyBytes = 512ull << 20;
// The packed file read whole: the header and the deflated body, smaller than its inflated form
// (names, sizes and times compress well).
constexpr uint64_t kMaxFrzFileBytes = kFrzHeaderSize + kMaxFrzBodyBytes;
// The length fields of the body.
constexpr size_t kMaxFrzNameBytes = 255;
constexpr size_t kMaxFrzMaskBytes = 65535;

struct TRudivuzHeader {
  double Created = 0;
  double Version = 0;
  uint32_t RootCount = 0;
  uint8_t Key = 0;
  uint32_t Checksum = 0;
  uint32_t Mode = 0;
  uint32_t Reserved = 0;
};

class TRudivuz;
class TRudivuzDir;

class TRudivuzFile {
 public:
  std::string Name;  // lower case
  uint32_t Size = 0;
  uint8_t Attr = 0;  // recorded, never compared
  uint32_t Checksum = 0;
  uint8_t Seen = 0;
};

class TRudivuzDir {
 public:
  TRudivuzDir(TRudivuz* owner, TRudivuzDir* parent, std::string name)
      : Parent(parent), Name(std::move(name)), Owner(owner) {}
  std::vector<std::unique_ptr<TRudivuzFile>> Files;
  std::vector<std::unique_ptr<TRudivuzDir>> SubDirs;
  TRudivuzDir* Parent;
  // A root: its whole path, lower case, with its "\"; below: the listed name, case kept.
  std::string Name;
  uint8_t Seen = 0;
  TRudivuz* Owner;

  std::string GetDirPath() const;
  void Clear();
  void ScanDir(bool noChecksums);
  void CompareDir(bool noChecksums);
  void FillFile(const std::string& folderPath, const TSnapshotDirEntry& entry, bool noChecksums,
                TRudivuzFile& file);
  void WriteDir(std::string& out) const;
};

class TRudivuz {
 public:
  explicit TRudivuz(TSnapshotDisk& disk);
  ~TRudivuz();

  using ProgressEvent = std::function<void(TRudivuzDir& dir, const std::string& path, TRudivuzFile* file)>;
  using ChangeEvent = std::function<void(TRudivuzDir& dir, const std::string& name, TRudivuzFile* oldEntry,
                                         TRudivuzFile* newEntry, int kind)>;
  using FilterEvent = std::function<bool(const std::string& name)>;
  // The handlers may throw to stop a walk; the walk unwinds at once.
  ProgressEvent OnProgress;
  ChangeEvent OnChange;
  FilterEvent OnFilter;  // none: every file passes

  // Change kinds.
  static constexpr int kFileMissing = 1;
  static constexpr int kFileNew = 2;
  static constexpr int kFileChanged = 3;
  static constexpr int kDirMissing = 4;
  static constexpr int kDirNew = 5;

  std::string IncludeMasks, ExcludeMasks;
  std::vector<std::unique_ptr<TRudivuzDir>> Roots;
  TRudivuzHeader Header;
  bool NoChecksums = false;
  // The creation time written by SaveToStream; tests fix it.
  std::function<double()> Clock;

  void SetIncludeMasks(const std::string& text) { IncludeMasks = text; }
  void SetExcludeMasks(const std::string& text) { ExcludeMasks = text; }
  // A root inside an existing one adds nothing; existing roots inside the new one are dropped.
  // False (logged) when the path is empty or longer than a stored name can be.
  bool AddRoot(const std::string& folder);
  void ClearRoots();
  bool BuildSnapshot(bool noChecksums);
  bool CompareSnapshot(bool noChecksums);
  // False, Stream empty, when a mask text is too long to store.
  bool SaveToStream(std::string& stream);
  // False, no roots, for a damaged or malformed file.
  bool LoadFromStream(ByteView stream);

  TSnapshotDisk& Disk() { return disk_; }

 private:
  TSnapshotDisk& disk_;
};

bool IsFileChanged(const TRudivuzFile& fresh, const TRudivuzFile& recorded, bool noChecksums);
// Σ byte × offset over Stream with the checksum field counted as 0, in 32 bits.
uint32_t FrzFileChecksum(ByteView stream);
// Header plus plain body in, header plus scrambled deflated body (checksum set) out.
bool PackSnapshot(std::string& stream);
// The reverse; false when the checksum differs or the body does not inflate within the cap.
bool UnpackSnapshot(std::string& stream);
// Σ byte × position (from 1) of the content, in 32 bits, and its size.
bool GetFileChecksum(TSnapshotDisk& disk, const std::string& file, uint32_t& checksum, uint64_t& size);

}  // namespace ytk::app
