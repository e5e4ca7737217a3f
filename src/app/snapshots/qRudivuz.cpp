// The snapshot model, its packed file and the compare.
#include "app/snapshots/qRudivuz.h"

#include <cstring>
#include <unordered_map>

#include "archive/Deflate.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk::app {

namespace {

// Deeper than any listable path (the A functions stop at MAX_PATH); bounds the reader's recursion.
constexpr int kMaxFrzDepth = 1024;
constexpr size_t kFolderStartBytes = 9;   // tag, file count, subfolder count
// The smallest size a record can have, used by ReadDir to turn the bytes that are left into an
// upper limit for a count.
constexpr size_t kMinFolderRecord = 10;   // the start and an empty name
constexpr size_t kMinFileRecord = 10;     // an empty name and the 9 fixed bytes
constexpr char kFolderTag = 'D';

// The body's byte mapping: a key stream from the key byte and the offset, then a shift.
uint8_t ScrambleMask(uint64_t offset, uint8_t key) {
  // The sum is cut to its low byte. The first product repeats after 256 offsets, so the offset >>
  // 8 term shifts the pattern from one 256-byte block to the next. Key 0x10 at offset 36 gives 16
  // + 5652 = 5668, low byte 0x24.
  return static_cast<uint8_t>(key + offset * 0x9D + (offset >> 8) * 0x35);
}
uint8_t ScrambleByte(uint8_t b, uint64_t offset, uint8_t key) {
  // With key 0x10 at offset 36, byte 0x41 becomes 0x41 ^ 0x24 = 0x65, then 0x65 + 0x4A = 0xAF.
  return static_cast<uint8_t>((b ^ ScrambleMask(offset, key)) + (key ^ 0x5A));
}
uint8_t UnscrambleByte(uint8_t b, uint64_t offset, uint8_t key) {
  // Undoes the two steps of ScrambleByte in reverse order, shift first: 0xAF - 0x4A = 0x65, then
  // 0x65 ^ 0x24 = 0x41. A change to one of the two functions must be made in both, or stored
  // snapshots no longer read back.
  return static_cast<uint8_t>(static_cast<uint8_t>(b - (key ^ 0x5A)) ^ ScrambleMask(offset, key));
}

void PutDouble(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU64(out, bits);
}
double GetDouble(ByteView v, uint64_t off) {
  uint64_t bits = 0;
  v.U64(off, &bits);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
// Overwrites four bytes in place, lowest byte first. The string must already reach to off + 4; the
// callers check for a whole header beforehand.
void SetU32(std::string& s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Counts the steps up to the root, so a root has depth 0, the same count ReadDir starts from.
int DepthOf(const TRudivuzDir* d) {
  int n = 0;
  for (; d->Parent; d = d->Parent) ++n;
  return n;
}

// A name's length is stored in one byte, so 255 bytes still fit and 256 do not; a name that is too
// long is logged and left out by ScanDir.
bool NameFits(const std::string& name, const std::string& folderPath) {
  if (name.size() <= kMaxFrzNameBytes) return true;
  AddToLog("$YTK3111 " + folderPath + name, 1);
  return false;
}

// Reads one folder record into Dir at Pos. False for a record that runs past the body or
// nests too deep; a record without its tag leaves the folder empty.
bool ReadDir(TRudivuzDir& dir, ByteView v, uint64_t& pos, int depth) {
  if (depth > kMaxFrzDepth) return false;
  uint8_t tag;
  uint32_t files, dirs;
  if (!v.U8(pos, &tag) || !v.U32(pos + 1, &files) || !v.U32(pos + 5, &dirs)) return false;
  pos += kFolderStartBytes;
  // Only the 9 start bytes have been consumed here and the counts are ignored, so the next record
  // is read from directly behind them.
  if (tag != kFolderTag) return true;
  uint8_t len;
  if (!v.U8(pos, &len) || !v.Need(pos + 1, len)) return false;
  dir.Name = v.Str(pos + 1, len);
  pos += 1 + static_cast<uint64_t>(len);
  // Counts come from the file: each entry needs bytes that must still be there.
  const uint64_t left = v.size() - pos;
  // Stops a forged count from reserving huge memory: with 100 bytes left, at most 10 files and 10
  // subfolders are accepted. Each count is held against the whole remainder, so the reads below
  // still check their own bounds.
  if (files > left / kMinFileRecord || dirs > left / kMinFolderRecord) return false;
  dir.Files.reserve(files);
  for (uint32_t i = 0; i < files; ++i) {
    // The 9 bytes behind the name are size (4), attributes (1) and checksum (4). Checking them
    // here together with the name is why the reads below ignore their results.
    if (!v.U8(pos, &len) || !v.Need(pos + 1, static_cast<uint64_t>(len) + 9)) return false;
    auto f = std::make_unique<TRudivuzFile>();
    f->Name = v.Str(pos + 1, len);
    pos += 1 + static_cast<uint64_t>(len);
    v.U32(pos, &f->Size);
    v.U8(pos + 4, &f->Attr);
    v.U32(pos + 5, &f->Checksum);
    pos += 9;
    dir.Files.push_back(std::move(f));
  }
  dir.SubDirs.reserve(dirs);
  for (uint32_t i = 0; i < dirs; ++i) {
    // The child joins the tree before it is read, so a failure leaves a half-filled folder behind;
    // LoadFromStream then drops all roots.
    dir.SubDirs.push_back(std::make_unique<TRudivuzDir>(dir.Owner, &dir, std::string()));
    if (!ReadDir(*dir.SubDirs.back(), v, pos, depth + 1)) return false;
  }
  return true;
}

}  // namespace

std::string TRudivuzDir::GetDirPath() const {
  if (!Parent) return Name;
  // Builds the path from the root downwards: root "c:\" and child "Windows" give "c:\Windows\".
  // Callers append entry names directly, so the closing "\" matters.
  return NormalizeFolderPath(Parent->GetDirPath() + Name);
}

void TRudivuzDir::Clear() {
  Files.clear();
  SubDirs.clear();
}

// ScanDir and CompareDir both fill their entries here, so recorded and fresh values have gone
// through the same conversions and can be compared directly.
void TRudivuzDir::FillFile(const std::string& folderPath, const TSnapshotDirEntry& entry, bool noChecksums,
                           TRudivuzFile& file) {
  file.Name = AnsiLowerCase(entry.Name);
  // Only the low 32 bits are kept: a 5 GiB file is recorded as 1 GiB, and the fresh entry of a
  // compare is cut the same way.
  file.Size = static_cast<uint32_t>(entry.Size);
  file.Attr = static_cast<uint8_t>(entry.Attr);
  file.Checksum = 0;
  if (!noChecksums) {
    uint32_t sum = 0;
    uint64_t size = 0;
    // A file that cannot be read keeps checksum 0. The disk is asked with the listed name, not the
    // lower-case one.
    if (GetFileChecksum(Owner->Disk(), folderPath + entry.Name, sum, size)) file.Checksum = sum;
  }
  // Called after the entry is filled, so the handler sees its final values. During a compare the
  // entry is a local of CompareDir, so its pointer must not be kept.
  if (Owner->OnProgress) Owner->OnProgress(*this, folderPath + entry.Name, &file);
}

void TRudivuzDir::ScanDir(bool noChecksums) {
  Clear();
  const std::string path = GetDirPath();
  std::vector<TSnapshotDirEntry> entries;
  // The result is not needed: a folder that cannot be listed gives no entries and is recorded as
  // empty.
  Owner->Disk().List(path, entries);
  const bool mayEnter = DepthOf(this) < kMaxFrzDepth;
  for (const TSnapshotDirEntry& e : entries) {
    if (!NameFits(e.Name, path)) continue;
    if (e.IsDir()) {
      // A folder is announced with a null file, before its contents are walked.
      if (Owner->OnProgress) Owner->OnProgress(*this, path + e.Name, nullptr);
      auto sub = std::make_unique<TRudivuzDir>(Owner, this, e.Name);
      // A junction or mount point leads elsewhere, possibly back up the tree.
      if (!e.IsReparsePoint() && mayEnter) sub->ScanDir(noChecksums);
      SubDirs.push_back(std::move(sub));
    } else if (!Owner->OnFilter || Owner->OnFilter(e.Name)) {
      auto f = std::make_unique<TRudivuzFile>();
      FillFile(path, e, noChecksums, *f);
      Files.push_back(std::move(f));
    }
  }
}

void TRudivuzDir::CompareDir(bool noChecksums) {
  // The marks of an earlier compare would hide missing entries, so they are cleared first.
  for (auto& f : Files) f->Seen = 0;
  for (auto& d : SubDirs) d->Seen = 0;
  // Found by name, not by a walk of the list: System32 and WinSxS hold tens of thousands.
  std::unordered_map<std::string, TRudivuzFile*> fileByName;
  fileByName.reserve(Files.size());
  for (auto& f : Files) fileByName.emplace(f->Name, f.get());  // the first of equal names wins
  // Subfolders keep their listed case, so several may share one lower-case name; each of them is
  // then marked and compared.
  std::unordered_map<std::string, std::vector<TRudivuzDir*>> dirsByName;
  for (auto& d : SubDirs) dirsByName[AnsiLowerCase(d->Name)].push_back(d.get());
  const std::string path = GetDirPath();
  std::vector<TSnapshotDirEntry> entries;
  Owner->Disk().List(path, entries);
  for (const TSnapshotDirEntry& e : entries) {
    if (e.Name.size() > kMaxFrzNameBytes) continue;  // never recorded (logged when built)
    const std::string lower = AnsiLowerCase(e.Name);
    if (e.IsDir()) {
      const auto same = dirsByName.find(lower);
      const bool found = same != dirsByName.end();
      if (found)
        for (TRudivuzDir* d : same->second) {
          d->Seen = 1;
          // A reparse point counts as present but is not entered, as in ScanDir.
          if (!e.IsReparsePoint()) d->CompareDir(noChecksums);
        }
      // A new folder is reported once; its contents are not walked.
      if (!found && Owner->OnChange) Owner->OnChange(*this, lower, nullptr, nullptr, TRudivuz::kDirNew);
      continue;
    }
    // The filter should be the one used for the build: a recorded file it now rejects stays unseen
    // and is reported as missing below.
    if (Owner->OnFilter && !Owner->OnFilter(e.Name)) continue;
    const auto named = fileByName.find(lower);
    TRudivuzFile* recorded = named == fileByName.end() ? nullptr : named->second;
    if (!recorded) {
      if (Owner->OnChange) Owner->OnChange(*this, lower, nullptr, nullptr, TRudivuz::kFileNew);
      continue;
    }
    recorded->Seen = 1;
    TRudivuzFile fresh;
    FillFile(path, e, noChecksums, fresh);
    if (IsFileChanged(fresh, *recorded, noChecksums) && Owner->OnChange)
      Owner->OnChange(*this, recorded->Name, recorded, &fresh, TRudivuz::kFileChanged);
  }
  if (!Owner->OnChange) return;
  // What the listing did not mark is gone. If the folder could not be listed, that is everything
  // recorded in it; a missing subfolder is reported without its contents.
  for (auto& f : Files)
    if (!f->Seen) Owner->OnChange(*this, f->Name, f.get(), nullptr, TRudivuz::kFileMissing);
  for (auto& d : SubDirs)
    if (!d->Seen) Owner->OnChange(*this, d->Name, nullptr, nullptr, TRudivuz::kDirMissing);
}

// Writes the folder, its files, then its subfolders depth first. ReadDir relies on exactly this
// order, since records carry counts but no total length.
void TRudivuzDir::WriteDir(std::string& out) const {
  out.push_back(kFolderTag);
  PutU32(out, static_cast<uint32_t>(Files.size()));
  PutU32(out, static_cast<uint32_t>(SubDirs.size()));
  // Longer names never reach the tree (AddRoot and ScanDir leave them out).
  const size_t n = std::min(Name.size(), kMaxFrzNameBytes);
  out.push_back(static_cast<char>(n));
  out.append(Name, 0, n);
  for (const auto& f : Files) {
    const size_t m = std::min(f->Name.size(), kMaxFrzNameBytes);
    out.push_back(static_cast<char>(m));
    out.append(f->Name, 0, m);
    PutU32(out, f->Size);
    out.push_back(static_cast<char>(f->Attr));
    PutU32(out, f->Checksum);
  }
  for (const auto& d : SubDirs) d->WriteDir(out);
}

TRudivuz::TRudivuz(TSnapshotDisk& disk) : disk_(disk) {}
TRudivuz::~TRudivuz() = default;

bool TRudivuz::AddRoot(const std::string& folder) {
  const std::string path = AnsiLowerCase(NormalizeFolderPath(Trim(folder)));
  if (path.empty()) return false;
  if (path.size() > kMaxFrzNameBytes) {
    AddToLog("$YTK3112 " + path, 1);
    return false;
  }
  for (const auto& r : Roots)
    if (path.compare(0, r->Name.size(), r->Name) == 0) return true;  // already inside a root
  // Roots that start with the new path lie inside it. The closing "\" keeps the prefix test exact:
  // "c:\win\" is no prefix of "c:\windows\".
  std::erase_if(Roots, [&](const std::unique_ptr<TRudivuzDir>& r) { return r->Name.compare(0, path.size(), path) == 0; });
  Roots.push_back(std::make_unique<TRudivuzDir>(this, nullptr, path));
  return true;
}

void TRudivuz::ClearRoots() { Roots.clear(); }

bool TRudivuz::BuildSnapshot(bool noChecksums) {
  // Remembered because SaveToStream writes it as the file's mode.
  NoChecksums = noChecksums;
  for (auto& r : Roots) r->ScanDir(noChecksums);
  return true;
}

// The caller chooses the mode; NoChecksums is not consulted. For a snapshot built without
// checksums pass true, or its recorded zeros are compared with real sums.
bool TRudivuz::CompareSnapshot(bool noChecksums) {
  for (auto& r : Roots) r->CompareDir(noChecksums);
  return true;
}

bool TRudivuz::SaveToStream(std::string& stream) {
  stream.clear();
  if (IncludeMasks.size() > kMaxFrzMaskBytes || ExcludeMasks.size() > kMaxFrzMaskBytes) {
    AddToLog("$YTK3113", 10);
    return false;
  }
  const double now = Clock ? Clock() : LocalDateTimeNow();
  // The fields must add up to the header offsets: 3 + 8 + 8 + 4 + 1 + 4 + 4 + 4 = 36 bytes, with
  // the masks opening the body.
  stream.append("ARZ");
  PutDouble(stream, now);
  PutDouble(stream, 1.0);
  PutU32(stream, static_cast<uint32_t>(Roots.size()));
  // The key changes with every write; any value reads back.
  stream.push_back(static_cast<char>(static_cast<uint64_t>(now * 86400000.0) & 0xFF));
  // Holds the place of the checksum, which PackSnapshot fills in last.
  PutU32(stream, 0);
  PutU32(stream, NoChecksums ? 1 : 0);
  PutU32(stream, 0);
  for (const std::string* m : {&IncludeMasks, &ExcludeMasks}) {
    PutU16(stream, static_cast<uint16_t>(m->size()));
    stream += *m;
  }
  for (const auto& r : Roots) r->WriteDir(stream);
  if (!PackSnapshot(stream)) {
    stream.clear();
    return false;
  }
  return true;
}

bool TRudivuz::LoadFromStream(ByteView input) {
  ClearRoots();
  // A copy, because UnpackSnapshot rewrites its argument in place.
  std::string stream(input.Chars());
  if (!UnpackSnapshot(stream)) return false;
  const ByteView v(stream);
  Header.Created = GetDouble(v, kFrzTimeOffset);
  Header.Version = GetDouble(v, kFrzVersionOffset);
  v.U32(kFrzRootCountOffset, &Header.RootCount);
  v.U8(kFrzKeyOffset, &Header.Key);
  v.U32(kFrzChecksumOffset, &Header.Checksum);
  v.U32(kFrzModeOffset, &Header.Mode);
  v.U32(kFrzReservedOffset, &Header.Reserved);
  uint64_t pos = kFrzHeaderSize;
  // On failure the mask texts may already be replaced; only the roots are sure to be empty.
  if (!ReadLenPrefixed16(v, pos, IncludeMasks) || !ReadLenPrefixed16(v, pos, ExcludeMasks)) return false;
  // Divides by 9, not 10, because a record without its tag is only the start bytes long.
  if (Header.RootCount > (v.size() - pos) / kFolderStartBytes) return false;
  for (uint32_t i = 0; i < Header.RootCount; ++i) {
    Roots.push_back(std::make_unique<TRudivuzDir>(this, nullptr, std::string()));
    // pos runs on from one root to the next, as the records lie back to back.
    if (!ReadDir(*Roots.back(), v, pos, 0)) {
      ClearRoots();
      return false;
    }
  }
  NoChecksums = Header.Mode == 1;
  return true;
}

bool IsFileChanged(const TRudivuzFile& fresh, const TRudivuzFile& recorded, bool noChecksums) {
  // Without checksums only the size counts, so an edit that keeps the length goes unnoticed.
  return fresh.Size != recorded.Size || (!noChecksums && fresh.Checksum != recorded.Checksum);
}

uint32_t FrzFileChecksum(ByteView stream) {
  uint32_t sum = 0;
  for (uint64_t i = 0; i < stream.size(); ++i) {
    // Skipping the field gives the same sum whether it holds 0 or the checksum, so a file can be
    // checked as it stands. The bytes "ARZ" add 65*0 + 82*1 + 90*2 = 262.
    if (i >= kFrzChecksumOffset && i < kFrzChecksumOffset + 4) continue;
    sum += static_cast<uint32_t>(stream.data()[i]) * static_cast<uint32_t>(i);
  }
  return sum;
}

bool PackSnapshot(std::string& stream) {
  if (stream.size() < kFrzHeaderSize) return false;
  std::string body;
  // Deflated before scrambling, since scrambled bytes would hardly compress. The body must be read
  // before the resize below cuts it off.
  if (archive::DeflateRaw(ByteView(stream).From(kFrzHeaderSize), &body) != archive::Status::kOk) return false;
  stream.resize(kFrzHeaderSize);
  SetU32(stream, kFrzChecksumOffset, 0);
  const uint8_t key = static_cast<uint8_t>(stream[kFrzKeyOffset]);
  stream.reserve(kFrzHeaderSize + body.size());
  for (size_t i = 0; i < body.size(); ++i)
    stream.push_back(static_cast<char>(ScrambleByte(static_cast<uint8_t>(body[i]), kFrzHeaderSize + i, key)));
  // The sum covers the scrambled body, so it comes after the last byte is appended.
  SetU32(stream, kFrzChecksumOffset, FrzFileChecksum(stream));
  return true;
}

bool UnpackSnapshot(std::string& stream) {
  const ByteView v(stream);
  uint32_t stored;
  if (!v.U32(kFrzChecksumOffset, &stored) || stream.size() < kFrzHeaderSize) return false;
  // Damage is caught here, before any unscrambling or inflating.
  if (FrzFileChecksum(v) != stored) return false;
  // Puts the field back to the 0 that PackSnapshot started from; LoadFromStream therefore reads 0
  // into Header.Checksum.
  SetU32(stream, kFrzChecksumOffset, 0);
  const uint8_t key = static_cast<uint8_t>(stream[kFrzKeyOffset]);
  std::string body(stream.size() - kFrzHeaderSize, '\0');
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>(UnscrambleByte(static_cast<uint8_t>(stream[kFrzHeaderSize + i]), kFrzHeaderSize + i, key));
  archive::StringSink plain;
  if (archive::InflateRaw(ByteView(body), plain, kMaxFrzBodyBytes) != archive::Status::kOk) return false;
  stream.resize(kFrzHeaderSize);
  stream += plain.bytes;
  return true;
}

bool GetFileChecksum(TSnapshotDisk& disk, const std::string& file, uint32_t& checksum, uint64_t& size) {
  uint32_t sum = 0;
  uint64_t pos = 0;
  const bool ok = disk.Read(file, [&](const uint8_t* p, size_t n) {
    // pos carries over between blocks, so the block size does not affect the sum. Contents 2, 3
    // give 2*1 + 3*2 = 8.
    for (size_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(p[i]) * static_cast<uint32_t>(++pos);
  });
  // A read that fails midway must not leave a partial sum or size behind.
  checksum = ok ? sum : 0;
  size = ok ? pos : 0;
  return ok;
}

}  // namespace ytk::app
