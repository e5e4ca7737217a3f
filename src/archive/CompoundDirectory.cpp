// A compound document's directory tree counted from its sectors, apart from any storage layer.
#include "archive/CompoundDirectory.h"

#include <vector>

namespace ytk::archive {

namespace {
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint64_t kCompoundHeaderBytes = 512;
constexpr uint64_t kSectorShiftAt = 0x1E, kFatSectorsAt = 0x2C, kFirstDirectoryAt = 0x30, kFirstDifatAt = 0x44,
                   kDifatSectorsAt = 0x48, kHeaderDifatAt = 0x4C;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr uint64_t kEntryBytes = 128;
constexpr uint64_t kTypeAt = 0x42, kLeftAt = 0x44, kRightAt = 0x48, kChildAt = 0x4C;
constexpr uint8_t kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;

class Sectors {
 public:
  Sectors(ByteView file, uint16_t shift) : file_(file), shift_(shift) {}
  uint64_t Bytes() const { return uint64_t{1} << shift_; }
  // Sectors that lie in the file, whole.
  uint64_t Count() const { return (file_.size() >> shift_) > 0 ? (file_.size() >> shift_) - 1 : 0; }
  bool Valid(uint32_t s) const { return s <= kMaxRegularSector && s < Count(); }
  uint64_t Offset(uint32_t s) const { return (uint64_t{s} + 1) << shift_; }
  bool Entry(uint32_t s, uint64_t index, uint32_t* v) const {
    return Valid(s) && index < Bytes() / 4 && file_.U32(Offset(s) + 4 * index, v);
  }

 private:
  ByteView file_;
  uint16_t shift_;
};
}  // namespace

Status CountCompoundDirectory(ByteView file, CompoundDirectoryCount* count) {
  *count = CompoundDirectoryCount();
  if (file.size() < sizeof kSignature) return Status::kNotFormat;
  for (size_t i = 0; i < sizeof kSignature; ++i)
    if (file.data()[i] != kSignature[i]) return Status::kNotFormat;
  uint16_t shift = 0;
  uint32_t fatSectors = 0, firstDirectory = 0, difatSector = 0, difatSectors = 0;
  if (file.size() < kCompoundHeaderBytes || !file.U16(kSectorShiftAt, &shift) ||
      !file.U32(kFatSectorsAt, &fatSectors) || !file.U32(kFirstDirectoryAt, &firstDirectory) ||
      !file.U32(kFirstDifatAt, &difatSector) || !file.U32(kDifatSectorsAt, &difatSectors)) {
    return Status::kCorrupt;
  }
  if (shift != 9 && shift != 12) return Status::kCorrupt;
  const Sectors sectors(file, shift);
  const uint64_t perSector = sectors.Bytes() / 4;
  // The sectors of the FAT: the header's table, then the DIFAT sectors' own, each ending with
  // the next DIFAT sector. No chain is longer than the file has sectors.
  if (fatSectors > sectors.Count()) return Status::kCorrupt;
  std::vector<uint32_t> fat;
  fat.reserve(fatSectors);
  for (uint32_t i = 0; i < kHeaderDifatEntries && fat.size() < fatSectors; ++i) {
    uint32_t s = 0;
    file.U32(kHeaderDifatAt + 4 * uint64_t{i}, &s);
    fat.push_back(s);
  }
  for (uint32_t step = 0; fat.size() < fatSectors; ++step) {
    if (step >= difatSectors || step >= sectors.Count() || !sectors.Valid(difatSector)) return Status::kCorrupt;
    for (uint64_t i = 0; i + 1 < perSector && fat.size() < fatSectors; ++i) {
      uint32_t s = 0;
      sectors.Entry(difatSector, i, &s);
      fat.push_back(s);
    }
    sectors.Entry(difatSector, perSector - 1, &difatSector);
  }
  auto next = [&](uint32_t s, uint32_t* n) {
    const uint64_t at = s / perSector;
    return at < fat.size() && sectors.Entry(fat[static_cast<size_t>(at)], s % perSector, n);
  };

  std::vector<uint32_t> directory;
  for (uint32_t s = firstDirectory; s != kEndOfChain;) {
    if (!sectors.Valid(s) || directory.size() >= sectors.Count()) return Status::kCorrupt;
    directory.push_back(s);
    if (!next(s, &s)) return Status::kCorrupt;
  }
  const uint64_t perDirectorySector = sectors.Bytes() / kEntryBytes;
  const uint64_t entries = directory.size() * perDirectorySector;
  auto entryAt = [&](uint64_t id) {
    return sectors.Offset(directory[static_cast<size_t>(id / perDirectorySector)]) +
           (id % perDirectorySector) * kEntryBytes;
  };
  if (entries == 0 || file.data()[entryAt(0) + kTypeAt] != kTypeRoot) return Status::kCorrupt;

  // Each entry once, whatever its links say: a tree that links back to an entry counts it once.
  std::vector<bool> seen(static_cast<size_t>(entries));
  seen[0] = true;
  std::vector<uint32_t> pending;
  uint32_t child = kNoEntry;
  file.U32(entryAt(0) + kChildAt, &child);
  pending.push_back(child);
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    if (id == kNoEntry || id >= entries || seen[id]) continue;
    seen[id] = true;
    const uint64_t at = entryAt(id);
    const uint8_t type = file.data()[at + kTypeAt];
    if (type != kTypeStorage && type != kTypeStream) continue;
    if (type == kTypeStorage) ++count->storages;
    else ++count->streams;
    uint32_t link = kNoEntry;
    for (uint64_t field : {kLeftAt, kRightAt, kChildAt}) {
      if (field == kChildAt && type != kTypeStorage) continue;
      file.U32(at + field, &link);
      pending.push_back(link);
    }
  }
  return Status::kOk;
}

}  // namespace ytk::archive
