// Compiled help container reader over a byte view.
#include "engine/unpack/qCHMUnpacker.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "archive/Lzx.h"
#include "core/text/qText.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

namespace {

// ITSF header.
constexpr uint64_t kItsfHeaderLength = 8;   // 32-bit
constexpr uint64_t kItsfHeaderBytes = 56;   // as the reader keeps it
constexpr uint64_t kItsfSectionEntries = 56;  // two entries of offset and length, 64-bit each
constexpr uint64_t kItsfContentOffset = 88;   // 32-bit
// Header section 0 and the ITSP directory header.
constexpr uint64_t kHeaderSectionBytes = 24;
constexpr uint64_t kItspChunkSize = 16;
constexpr uint64_t kItspChunkCount = 44;
constexpr uint64_t kItspHeaderBytes = 84;
// Listing chunk header.
constexpr uint64_t kPmglFreeSpace = 4;
// Control data of an LZX section.
constexpr uint64_t kControlKind = 4;
constexpr uint64_t kControlVersion = 8;
constexpr uint64_t kControlResetInterval = 12;
constexpr uint64_t kControlWindowCode = 16;
constexpr uint32_t kControlUnitsVersion = 2;  // intervals counted in 32768-byte frames
// Reset table.
constexpr uint64_t kResetUncompressedLength = 16;
constexpr uint64_t kResetCompressedLength = 24;
// An ENCINT of a 32-bit field needs at most 5 bytes; longer ones are damage.
constexpr int kMaxEncIntBytes = 10;

const char kNameListName[] = "::DataSpace/NameList";
const char kStoragePrefix[] = "::DataSpace/Storage/";
const char kResetTableSuffix[] =
    "/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

bool HasMagic(ByteView v, uint64_t off, const char* magic) {
  const uint8_t* p = v.Need(off, 4);
  return p && std::equal(p, p + 4, reinterpret_cast<const uint8_t*>(magic));
}

// Window code of the control data (in 32768-byte units) to the window's power of two.
int32_t WindowBitsOfCode(uint32_t code) {
  for (int32_t bits = archive::kLzxMinWindowBits; bits <= archive::kLzxMaxWindowBits; ++bits) {
    if (code == (1u << (bits - archive::kLzxMinWindowBits))) return bits;
  }
  return -1;
}


// `count` UTF-16LE units at p as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* p, uint32_t count) {
  std::u16string units(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf16ToUtf8(units);
}

// "directory chunk N:", the place a listing note names.
std::string ChunkWhere(uint64_t index) { return "$YTK4119 " + std::to_string(index) + ":"; }

enum class EncInt { kOk, kEnd, kTooLarge };

// One ENCINT at pos inside v: 7 bits a byte, most significant first, top bit = more follow.
EncInt ReadEncInt(ByteView v, uint64_t& pos, uint32_t* value) {
  uint64_t x = 0;
  for (int i = 0; i < kMaxEncIntBytes; ++i) {
    uint8_t b;
    if (!v.U8(pos, &b)) return EncInt::kEnd;
    ++pos;
    x = (x << 7) | (b & 0x7F);
    if (x > 0xFFFFFFFFu) return EncInt::kTooLarge;
    if (!(b & 0x80)) {
      *value = static_cast<uint32_t>(x);
      return EncInt::kOk;
    }
  }
  return EncInt::kTooLarge;
}

}  // namespace

bool TCHMUnpacker::Open(ByteView file) {
  file_ = file;
  Items.clear();
  Sections.clear();
  index_.clear();
  indexed_ = false;
  ContentOffset = 0;
  // The header, both section entries and the content offset behind them.
  uint32_t headerLength = 0, contentOffset = 0;
  uint64_t hs0Offset = 0, dirOffset = 0;
  if (!HasMagic(file, 0, "ITSF")) {
    if (file.size() < 4) ReadPastEnd = true;
    return false;
  }
  if (!file.Need(0, kItsfHeaderBytes + 32) || !file.U32(kItsfHeaderLength, &headerLength) ||
      !file.U64(kItsfSectionEntries, &hs0Offset) || !file.U64(kItsfSectionEntries + 16, &dirOffset)) {
    ReadPastEnd = true;
    Note("$YTK4114");
    return false;
  }
  if (headerLength > hs0Offset || headerLength > dirOffset || hs0Offset > file.size() || dirOffset > file.size()) {
    Note("$YTK4115");
    return false;
  }
  if (!file.Need(hs0Offset, kHeaderSectionBytes) || !file.Need(dirOffset, kItspHeaderBytes)) {
    ReadPastEnd = true;
    Note("$YTK4116");
    return false;
  }
  if (!HasMagic(file, dirOffset, "ITSP")) {
    Note("$YTK4117");
    return false;
  }
  if (!ReadDirectory(dirOffset)) return false;
  if (!file.U32(kItsfContentOffset, &contentOffset)) {
    ReadPastEnd = true;
    return false;
  }
  ContentOffset = contentOffset;
  return ReadSections();
}

bool TCHMUnpacker::ReadDirectory(uint64_t dirOffset) {
  uint32_t chunkSize = 0, chunkCount = 0;
  file_.U32(dirOffset + kItspChunkSize, &chunkSize);
  file_.U32(dirOffset + kItspChunkCount, &chunkCount);
  if (chunkSize < kMinChunkBytes) {
    Note("$YTK4118 " + std::to_string(chunkSize));
    return true;  // no entries; the missing name list then ends the open
  }
  uint64_t pos = dirOffset + kItspHeaderBytes;
  for (uint64_t i = 0; i < chunkCount && Items.size() < kMaxChmItems; ++i, pos += chunkSize) {
    ByteView chunk = file_.Sub(pos, chunkSize);
    if (chunk.empty()) {
      ReadPastEnd = true;
      Note(ChunkWhere(i) + " $YTK4120 " + std::to_string(chunkCount));
      break;
    }
    if (HasMagic(chunk, 0, "PMGL")) ReadChunk(chunk, i);
  }
  if (Items.size() >= kMaxChmItems) {
    Note("$YTK4121 " + std::to_string(kMaxChmItems));
  }
  return true;
}

void TCHMUnpacker::ReadChunk(ByteView chunk, uint64_t chunkIndex) {
  uint32_t freeSpace = 0;
  chunk.U32(kPmglFreeSpace, &freeSpace);
  // A free-space length larger than the chunk leaves no room for entries.
  uint64_t end = freeSpace <= chunk.size() - kMinChunkBytes ? chunk.size() - freeSpace : kMinChunkBytes;
  ByteView entries = chunk.Sub(0, end);
  uint64_t pos = kMinChunkBytes;
  const std::string where = ChunkWhere(chunkIndex);
  while (pos < end && Items.size() < kMaxChmItems) {
    uint32_t nameLen = 0;
    EncInt e = ReadEncInt(entries, pos, &nameLen);
    if (e != EncInt::kOk) {
      Note(where + " $YTK4122");
      return;
    }
    if (nameLen == 0 || nameLen > kMaxNameBytes) return;
    TCHMDirItem item;
    item.Name = entries.Str(pos, nameLen);
    if (item.Name.empty()) {
      Note(where + " $YTK4123");
      return;
    }
    pos += nameLen;
    if (ReadEncInt(entries, pos, &item.Section) != EncInt::kOk ||
        ReadEncInt(entries, pos, &item.Offset) != EncInt::kOk ||
        ReadEncInt(entries, pos, &item.Length) != EncInt::kOk) {
      Note(where + " $YTK4122 " + item.Name);
      return;
    }
    Items.push_back(std::move(item));
  }
}

int TCHMUnpacker::FindItem(const std::string& name) const {
  if (!indexed_) {
    index_.clear();
    index_.reserve(Items.size());
    for (size_t i = 0; i < Items.size(); ++i) index_.emplace(AnsiUpperCase(Trim(Items[i].Name)), static_cast<int>(i));
    indexed_ = true;
  }
  auto it = index_.find(AnsiUpperCase(Trim(name)));
  return it == index_.end() ? -1 : it->second;
}

bool TCHMUnpacker::ExtractToString(const TCHMDirItem& item, std::string* bytes) {
  archive::StringSink sink;
  bool ok = ExtractItem(sink, item);
  *bytes = std::move(sink.bytes);
  return ok;
}

bool TCHMUnpacker::ReadSections() {
  Sections.clear();
  int list = FindItem(kNameListName);
  if (list < 0) {
    Note("$YTK4124");
    return false;
  }
  uint64_t pos = static_cast<uint64_t>(ContentOffset) + Items[list].Offset;
  uint16_t count = 0;
  if (!file_.U16(pos + 2, &count)) {
    ReadPastEnd = true;
    Note("$YTK4125");
    return false;
  }
  if (count > kMaxSectionNames) {
    Note("$YTK4126 " + std::to_string(count));
    return false;
  }
  pos += 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t len = 0;
    const uint8_t* p = nullptr;
    if (file_.U16(pos, &len)) p = file_.Need(pos + 2, static_cast<uint64_t>(len) * 2 + 2);
    if (!p) {
      ReadPastEnd = true;
      Note("$YTK4127");
      Sections.clear();
      return false;
    }
    pos += 2 + static_cast<uint64_t>(len) * 2 + 2;
    TCHMSection s;
    s.Name = Trim(Utf16LeToUtf8(p, len));
    if (i == 0) {
      s.DataOffset = ContentOffset;
      s.Kind = "Not compressed";
      Sections.push_back(std::move(s));
      continue;
    }
    s.Compressed = true;
    const std::string storage = kStoragePrefix + s.Name;
    int content = FindItem(storage + "/Content");
    if (content >= 0) s.DataOffset = static_cast<uint64_t>(ContentOffset) + Items[content].Offset;
    std::string bytes;
    int control = FindItem(storage + "/ControlData");
    if (control >= 0 && ExtractToString(Items[control], &bytes)) {
      ByteView cd(bytes);
      if (cd.Need(kControlKind, 4)) s.Kind = cd.Str(kControlKind, 4);
      uint32_t code = 0, version = 0, interval = 0;
      s.WindowBits = cd.U32(kControlWindowCode, &code) ? WindowBitsOfCode(code) : -1;
      if (cd.U32(kControlVersion, &version) && cd.U32(kControlResetInterval, &interval)) {
        uint64_t bytesPer = version == kControlUnitsVersion ? archive::kLzxFrameBytes : 1;
        s.ResetIntervalBytes = interval * bytesPer;
      }
    }
    int table = FindItem(storage + kResetTableSuffix);
    if (table >= 0 && ExtractToString(Items[table], &bytes)) {
      ByteView rt(bytes);
      rt.U32(kResetUncompressedLength, &s.UncompressedLength);
      rt.U32(kResetCompressedLength, &s.CompressedLength);
    }
    Sections.push_back(std::move(s));
  }
  return true;
}

void TCHMUnpacker::DecodeSection(TCHMSection& s, uint32_t sectionIndex) {
  s.Decoded = true;
  const std::string where = "$YTK4128 " + std::to_string(sectionIndex) + " (" + s.Name + "):";
  archive::LzxDecoder lzx;
  if (lzx.Init(s.WindowBits, s.ResetIntervalBytes) != archive::Status::kOk) {
    Note(where + " $YTK4129 " + std::to_string(s.ResetIntervalBytes));
    return;
  }
  // The compressed data as far as the file holds it.
  ByteView in = file_.Sub(s.DataOffset, s.CompressedLength);
  if (in.empty() && s.CompressedLength > 0) {
    ReadPastEnd = true;
    in = file_.From(s.DataOffset);
    Note(where + " $YTK4130");
  }
  // Only as much as the directory's files reach is kept, never more than the stated length and
  // its spare bytes, nor more than the compressed data can possibly hold.
  uint64_t need = 0;
  for (const TCHMDirItem& it : Items) {
    if (it.Section == sectionIndex && it.Length <= ItemLimitBytes)
      need = std::max<uint64_t>(need, static_cast<uint64_t>(it.Offset) + it.Length);
  }
  uint64_t stated = s.UncompressedLength;
  uint64_t possible = (in.size() + 2) * kMaxLzxBytesPerByte;
  uint64_t decodeLen = std::min(stated, possible);
  uint64_t cacheLen = std::min(need, decodeLen + kCacheSpareBytes);
  if (stated > possible) Note(where + " $YTK4131 " + std::to_string(stated));
  if (cacheLen > DecodeBudget) {
    s.BudgetCut = true;
    if (!budgetNoted_) {
      Note(where + " $YTK4132 " + std::to_string(DecodeBudget));
    }
    budgetNoted_ = true;
    cacheLen = DecodeBudget;
  }
  DecodeBudget -= cacheLen;
  if (cacheLen == 0) return;
  decodeLen = std::min(decodeLen, cacheLen);
  try {
    s.Cache.assign(static_cast<size_t>(cacheLen), 0);
  } catch (const std::bad_alloc&) {
    s.Cache.clear();
    Note(where + " $YTK4133 " + std::to_string(cacheLen));
    return;
  }
  ++Decompressions;
  archive::LzxResult r = lzx.Decode(in, s.Cache.data(), decodeLen, std::min(stated, possible));
  s.DecodedLength = r.produced;
  if (r.status != archive::Status::kOk) {
    // The decoder's own reason is for its tests; the log tells damage from an early end.
    const char* key = r.status == archive::Status::kTruncated ? " $YTK4135 " : " $YTK4134 ";
    Note(where + key + std::to_string(r.produced));
  }
}

bool TCHMUnpacker::WithinBudget(const TCHMDirItem& item) {
  if (item.Section >= Sections.size()) return true;
  TCHMSection& s = Sections[item.Section];
  if (!s.Compressed || s.Kind != "LZXC" || s.WindowBits < 0 || s.UncompressedLength == 0 || s.CompressedLength == 0)
    return true;
  if (!s.Decoded) DecodeSection(s, item.Section);
  return !s.BudgetCut || InBounds(s.Cache.size(), item.Offset, item.Length);
}

void TCHMUnpacker::ReleaseSection(uint32_t section) {
  if (section >= Sections.size()) return;
  TCHMBuffer().swap(Sections[section].Cache);
}

bool TCHMUnpacker::ExtractItem(archive::Sink& target, const TCHMDirItem& item) {
  if (item.Section >= Sections.size()) {
    Note(item.Name + ": $YTK4136 " + std::to_string(item.Section));
    return false;
  }
  TCHMSection& s = Sections[item.Section];
  if (!s.Compressed) {
    const uint8_t* p = file_.Need(s.DataOffset + item.Offset, item.Length);
    if (!p) {
      ReadPastEnd = true;
      Note(item.Name + ": $YTK4137");
      return false;
    }
    if (target.Write(p, item.Length)) return true;
    Note(item.Name + ": $YTK3759");
    return false;
  }
  if (s.Kind != "LZXC" || s.WindowBits < 0 || s.UncompressedLength == 0 || s.CompressedLength == 0) {
    Note(item.Name + ": $YTK4138 " + s.Name + " (" + s.Kind + ")");
    return false;
  }
  if (!s.Decoded) DecodeSection(s, item.Section);
  if (s.Cache.empty()) return false;  // the section could not be decoded; noted once
  if (!InBounds(s.Cache.size(), item.Offset, item.Length)) {
    Note(item.Name + ": $YTK4139 " + s.Name);
    return false;
  }
  if (item.Length == 0 || target.Write(s.Cache.data() + item.Offset, item.Length)) return true;
  Note(item.Name + ": $YTK3759");
  return false;
}

// The compiled-help reader of the unpacker. Files go out section by section (sections in the
// order their first file appears, files in directory order), so one section's decoded data is
// held at a time and freed after its last file.
bool TYTKDecompress::UnpackChm(const std::string& fileName, const TYTKArcInfoArray& chain) {
  DepthGuard depth(*this, fileName, chain);
  std::unique_ptr<TFileView> file = ReadContainer(fileName);
  if (!file) return false;
  TCHMUnpacker chm;
  chm.SetFileName(fileName);
  chm.DecodeBudget = std::min(TCHMUnpacker::kMaxDecodeBytes, ItemRoom());
  if (BombCheck) chm.ItemLimitBytes = kChmBombSizeBytes;
  size_t logged = 0;
  auto logNotes = [&] {
    for (; logged < chm.Notes.size(); ++logged) Log(fileName + " " + chm.Notes[logged], 10);
  };
  bool opened = chm.Open(file->View());
  logNotes();
  if (!opened) return !chm.ReadPastEnd;

  std::vector<size_t> order;
  std::unordered_map<uint32_t, size_t> rank;  // section -> place of its first file
  for (size_t i = 0; i < chm.Items.size(); ++i) {
    const TCHMDirItem& item = chm.Items[i];
    if (item.Name.compare(0, 2, "::") == 0) continue;  // the container's own data
    if (item.Length == 0) continue;                    // folders
    rank.emplace(item.Section, rank.size());
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rank[chm.Items[a].Section] < rank[chm.Items[b].Section];
  });

  uint64_t overBudget = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const TCHMDirItem& item = chm.Items[order[k]];
    const bool lastOfSection = k + 1 == order.size() || chm.Items[order[k + 1]].Section != item.Section;
    if (BombCheck && item.Length > kChmBombSizeBytes) {
      SkipItem(item.Name + " MailBomb detected !");
    } else if (!chm.WithinBudget(item)) {
      ++overBudget;
    } else {
      if (!AdmitItem(item.Length)) break;
      TWorkFile* f = CreateItemFile(depth.tempFile);
      if (!f) {
        ItemFileNotMade(fileName, chain, depth.tempFile);
        break;
      }
      ItemFileSink sink(f);
      archive::CappedSink counted(sink, UINT64_MAX);
      // A file that cannot be read is still handed on, empty: every item is scanned and reported.
      chm.ExtractItem(counted, item);
      if (!f->Seal()) LeftOut(ContainerName(fileName, chain) + " $YTK3759 " + depth.tempFile);
      ItemWritten(counted.Written());
      logNotes();
      // Directory names are UTF-8.
      ReportItem(fileName, "CHM", chain, depth.tempFile, StoredNameFromBytes(item.Name, 65001));
      DeleteTempItem(depth.tempFile);
    }
    if (lastOfSection) chm.ReleaseSection(item.Section);
  }
  logNotes();
  if (overBudget > 0) {
    SkipItem(ContainerName(fileName, chain) + " $YTK3754 " + std::to_string(overBudget));
  }
  // A container read past its end is damaged: that ends the dispatch.
  return !chm.ReadPastEnd;
}

}  // namespace ytk
