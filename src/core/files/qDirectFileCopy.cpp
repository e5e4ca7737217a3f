// The raw-volume copy's portable core: boot sectors, the system's cluster map, FAT folders and
// chains, NTFS file records, indexes and data runs, and the copy of a file's clusters.
#include "core/files/qDirectFileCopy.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/text/qText.h"

namespace ytk {

namespace {

// NTFS allows clusters of up to 2 MiB; FAT stops far below.
constexpr uint32_t kMaxClusterBytes = 2u << 20;
// File records and index blocks: 1 KiB and 4 KiB on every volume seen; 64 KiB is the format's
// ceiling.
constexpr uint32_t kMaxRecordBytes = 65536;
// The update sequence stride of NTFS records, whatever the sector size.
constexpr uint32_t kNtfsFixupStride = 512;
// A FAT folder holds at most 65536 entries of 32 bytes.
constexpr uint64_t kMaxFatDirBytes = 65536ull * 32;
// Deeper paths than this are not walked: Windows paths stay far below.
constexpr size_t kMaxPathParts = 128;
// Attributes in one file record: each takes at least 24 of at most 65536 bytes.
constexpr int kMaxAttributes = kMaxRecordBytes / 24;
// An index allocation bitmap beyond this (over 4 million blocks) is taken as damaged.
constexpr uint64_t kMaxIndexBitmapBytes = 512 * 1024;
// FAT entries are read through a cache of this many bytes.
constexpr uint32_t kFatCacheBytes = 4096;

// Boot sector fields.
constexpr uint64_t kBootSignature = 510;  // 0x55 0xAA
constexpr uint64_t kBootOemName = 3;
constexpr uint64_t kBpbBytesPerSector = 11;
constexpr uint64_t kBpbSectorsPerCluster = 13;
constexpr uint64_t kBpbReservedSectors = 14;
constexpr uint64_t kBpbFatCount = 16;
constexpr uint64_t kBpbRootEntries = 17;
constexpr uint64_t kBpbTotalSectors16 = 19;
constexpr uint64_t kBpbSectorsPerFat16 = 22;
constexpr uint64_t kBpbTotalSectors32 = 32;
constexpr uint64_t kBpbSectorsPerFat32 = 36;
constexpr uint64_t kBpbRootCluster = 44;
constexpr uint64_t kNtfsTotalSectors = 40;
constexpr uint64_t kNtfsMftLcn = 48;
constexpr uint64_t kNtfsClustersPerRecord = 64;
constexpr uint64_t kNtfsClustersPerIndex = 68;

// RETRIEVAL_POINTERS_BUFFER: extent count, starting virtual cluster, then per extent the next
// virtual cluster and the logical cluster.
constexpr uint64_t kRpCount = 0;
constexpr uint64_t kRpStartingVcn = 8;
constexpr uint64_t kRpExtents = 16;
constexpr uint64_t kRpExtentSize = 16;

// FAT folder entries.
constexpr uint64_t kDirEntrySize = 32;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr int kMaxLongNameEntries = 20;  // 255 characters at 13 per entry

// NTFS file records and attributes.
constexpr uint64_t kRecSequence = 16;
constexpr uint64_t kRecFirstAttribute = 20;
constexpr uint64_t kRecFlags = 22;
constexpr uint64_t kRecBytesInUse = 24;
constexpr uint64_t kRecBaseRecord = 32;
constexpr uint16_t kRecInUse = 0x01;
constexpr uint16_t kRecDirectory = 0x02;
constexpr uint64_t kRootFolderRecord = 5;
constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;
constexpr uint32_t kAttrEnd = 0xFFFFFFFF;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrIndexRoot = 0x90;
constexpr uint32_t kAttrIndexAllocation = 0xA0;
constexpr uint32_t kAttrBitmap = 0xB0;
constexpr uint16_t kAttrFlagCompressed = 0x0001;
constexpr uint16_t kAttrFlagEncrypted = 0x4000;
constexpr uint16_t kAttrFlagSparse = 0x8000;
constexpr uint64_t kIndexBlockHeader = 0x18;  // index header inside an "INDX" block
constexpr uint64_t kIndexRootHeader = 16;     // index header inside the index root's value
constexpr uint16_t kIndexEntryLast = 0x02;
constexpr uint64_t kFileNameLength = 64;  // in the $FILE_NAME key: length, namespace, name
constexpr uint64_t kFileNameChars = 66;

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A stored name (UTF-16LE units) as the name codec writes it, for comparing with a path part:
// a character the ANSI page lacks is its "<U+XXXX>" form on both sides, never a '?' that matches
// another file or none.
std::string StoredName(ByteView units) {
  std::u16string w(static_cast<size_t>(units.size() / 2), u'\0');
  for (size_t i = 0; i < w.size(); ++i) {
    uint16_t u = 0;
    units.U16(i * 2ull, &u);
    w[i] = static_cast<char16_t>(u);
  }
  return NameFromUtf16(w);
}

// The parts of a path from the volume's root; false for an empty path, "." or "..", or one
// deeper than the walk goes.
bool SplitVolumePath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  std::string part;
  auto flush = [&]() {
    if (part.empty()) return true;
    if (part == "." || part == "..") return false;
    parts->push_back(part);
    part.clear();
    return parts->size() <= kMaxPathParts;
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!flush()) return false;
    } else {
      part.push_back(c);
    }
  }
  return flush() && !parts->empty();
}

bool ParseNtfsBoot(ByteView bs, TVolumeLayout* l) {
  uint16_t bps = 0;
  uint8_t spcRaw = 0;
  uint64_t total = 0, mft = 0;
  uint8_t recRaw = 0, idxRaw = 0;
  bs.U16(kBpbBytesPerSector, &bps);
  bs.U8(kBpbSectorsPerCluster, &spcRaw);
  bs.U64(kNtfsTotalSectors, &total);
  bs.U64(kNtfsMftLcn, &mft);
  bs.U8(kNtfsClustersPerRecord, &recRaw);
  bs.U8(kNtfsClustersPerIndex, &idxRaw);
  if (!IsPowerOfTwo(bps) || bps < 512 || bps > 4096) return false;
  // Above 0x80 the byte is a negative power of two: clusters of 128 KiB and more.
  uint64_t spc = spcRaw <= 0x80 ? spcRaw : (256 - spcRaw <= 12 ? (1ull << (256 - spcRaw)) : 0);
  if (!IsPowerOfTwo(spc) || bps * spc > kMaxClusterBytes) return false;
  const uint32_t cluster = static_cast<uint32_t>(bps * spc);
  if (total == 0 || total > UINT64_MAX / bps) return false;
  // A positive count is clusters per record, a negative one the record's size as 2^-n bytes.
  auto recordSize = [cluster](uint8_t raw) -> uint64_t {
    const int8_t v = static_cast<int8_t>(raw);
    if (v > 0) return static_cast<uint64_t>(v) * cluster;
    if (v < 0 && v >= -16) return 1ull << -v;
    return 0;
  };
  const uint64_t rec = recordSize(recRaw), idx = recordSize(idxRaw);
  for (uint64_t s : {rec, idx}) {
    if (s < 512 || s > kMaxRecordBytes || s % kNtfsFixupStride != 0) return false;
  }
  *l = TVolumeLayout();
  l->Kind = TVolumeKind::kNtfs;
  l->BytesPerSector = bps;
  l->ClusterSize = cluster;
  l->VolumeBytes = total * bps;
  l->DataStart = 0;
  l->ClusterCount = l->VolumeBytes / cluster;
  l->MftLcn = mft;
  l->MftRecordSize = static_cast<uint32_t>(rec);
  l->IndexRecordSize = static_cast<uint32_t>(idx);
  return l->ClusterCount > 0 && mft < l->ClusterCount;
}

bool ParseFatBoot(ByteView bs, TVolumeLayout* l) {
  uint16_t bps = 0, reserved = 0, rootEntries = 0, total16 = 0, fat16 = 0;
  uint8_t spc = 0, fats = 0;
  uint32_t total32 = 0, fat32 = 0, rootCluster = 0;
  bs.U16(kBpbBytesPerSector, &bps);
  bs.U8(kBpbSectorsPerCluster, &spc);
  bs.U16(kBpbReservedSectors, &reserved);
  bs.U8(kBpbFatCount, &fats);
  bs.U16(kBpbRootEntries, &rootEntries);
  bs.U16(kBpbTotalSectors16, &total16);
  bs.U16(kBpbSectorsPerFat16, &fat16);
  bs.U32(kBpbTotalSectors32, &total32);
  bs.U32(kBpbSectorsPerFat32, &fat32);
  bs.U32(kBpbRootCluster, &rootCluster);
  if (!IsPowerOfTwo(bps) || bps < 512 || bps > 4096) return false;
  if (!IsPowerOfTwo(spc) || static_cast<uint32_t>(bps) * spc > kMaxClusterBytes) return false;
  if (reserved == 0 || fats == 0) return false;
  const uint64_t fatSectors = fat16 ? fat16 : fat32;
  const uint64_t totalSectors = total16 ? total16 : total32;
  if (fatSectors == 0 || totalSectors == 0) return false;
  const uint64_t rootSectors = (static_cast<uint64_t>(rootEntries) * kDirEntrySize + bps - 1) / bps;
  const uint64_t dataSector = reserved + fats * fatSectors + rootSectors;
  if (dataSector >= totalSectors) return false;
  const uint64_t clusters = (totalSectors - dataSector) / spc;
  if (clusters == 0) return false;
  *l = TVolumeLayout();
  // The type follows from the cluster count alone, as Windows decides it.
  l->Kind = clusters < 4085 ? TVolumeKind::kFat12 : clusters < 65525 ? TVolumeKind::kFat16 : TVolumeKind::kFat32;
  if (l->Kind == TVolumeKind::kFat32) {
    if (rootEntries != 0 || fat16 != 0 || rootCluster < 2 || rootCluster > clusters + 1) return false;
    l->RootCluster = rootCluster;
  } else if (rootEntries == 0) {
    return false;
  }
  l->BytesPerSector = bps;
  l->ClusterSize = static_cast<uint32_t>(bps) * spc;
  l->VolumeBytes = totalSectors * bps;
  l->DataStart = dataSector * bps;
  l->ClusterCount = clusters;
  l->FatOffset = static_cast<uint64_t>(reserved) * bps;
  l->FatBytes = fatSectors * bps;
  l->RootDirOffset = (reserved + fats * fatSectors) * bps;
  l->RootDirEntries = rootEntries;
  return true;
}

// Extents already taken by a walk, so that a chain or run list naming a cluster twice (a loop)
// is caught at the first repeat; memory grows with the fragments, not the clusters.
class TClusterSpans {
 public:
  // False when [lcn, lcn + count) meets a span already taken.
  bool Take(uint64_t lcn, uint64_t count) {
    auto next = spans_.lower_bound(lcn);
    if (next != spans_.end() && next->first < lcn + count) return false;
    if (next != spans_.begin()) {
      auto prev = std::prev(next);
      if (prev->second > lcn) return false;
      if (prev->second == lcn) {
        prev->second = lcn + count;
        return true;
      }
    }
    spans_.emplace(lcn, lcn + count);
    return true;
  }

 private:
  std::map<uint64_t, uint64_t> spans_;  // start -> end
};

void AppendCluster(std::vector<TFileExtent>* extents, uint64_t lcn) {
  if (!extents->empty() && extents->back().Lcn + extents->back().ClusterCount == lcn) {
    ++extents->back().ClusterCount;
  } else {
    extents->push_back({lcn, 1});
  }
}

// Reads the clusters of Extents one after another into Out.
bool ReadExtents(IVolumeSource& v, const TVolumeLayout& l, const std::vector<TFileExtent>& extents,
                 std::string* out) {
  out->clear();
  return CopyExtents(v, l, extents, [&] {
    uint64_t n = 0;
    for (const TFileExtent& e : extents) n += e.ClusterCount;
    return n * l.ClusterSize;
  }(), UINT64_MAX, [out](const uint8_t* p, size_t n) {
    out->append(reinterpret_cast<const char*>(p), n);
    return true;
  });
}

// ---- FAT ----

class TFatReader {
 public:
  TFatReader(IVolumeSource& v, const TVolumeLayout& l) : v_(v), l_(l) {}

  bool Locate(const std::vector<std::string>& parts, TVolumeFile* file) {
    uint32_t dir = 0;  // 0: the root folder
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string bytes;
      if (!ReadFolder(dir, &bytes)) return false;
      Hit hit;
      if (!Find(bytes, parts[i], &hit)) return false;
      const bool last = i + 1 == parts.size();
      if (hit.IsDirectory == last) return false;
      if (!last) {
        if (hit.FirstCluster < 2) return false;
        dir = hit.FirstCluster;
        continue;
      }
      *file = TVolumeFile();
      file->Size = hit.Size;
      file->ValidSize = hit.Size;
      if (hit.Size == 0) return true;
      const uint64_t need = (static_cast<uint64_t>(hit.Size) + l_.ClusterSize - 1) / l_.ClusterSize;
      return Chain(hit.FirstCluster, need, &file->Extents);
    }
    return false;
  }

 private:
  struct Hit {
    bool IsDirectory = false;
    uint32_t FirstCluster = 0;
    uint32_t Size = 0;
  };

  uint32_t EndOfChain() const {
    return l_.Kind == TVolumeKind::kFat12 ? 0xFF8 : l_.Kind == TVolumeKind::kFat16 ? 0xFFF8 : 0x0FFFFFF8;
  }

  bool ReadByte(uint64_t off, uint8_t* b) {
    const uint64_t block = off / kFatCacheBytes;
    if (!cacheValid_ || block != cacheBlock_) {
      const uint64_t start = block * kFatCacheBytes;
      if (start >= v_.Size()) return false;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kFatCacheBytes, v_.Size() - start));
      cache_.assign(n, 0);
      cacheValid_ = v_.ReadAt(start, cache_.data(), n);
      cacheBlock_ = block;
      if (!cacheValid_) return false;
    }
    const uint64_t at = off - cacheBlock_ * kFatCacheBytes;
    if (at >= cache_.size()) return false;
    *b = cache_[static_cast<size_t>(at)];
    return true;
  }

  // The FAT entry of Cluster; false when it lies outside the first FAT or cannot be read.
  bool Entry(uint32_t cluster, uint32_t* next) {
    uint64_t rel;
    size_t width;
    switch (l_.Kind) {
      case TVolumeKind::kFat12: rel = cluster + cluster / 2; width = 2; break;
      case TVolumeKind::kFat16: rel = cluster * 2ull; width = 2; break;
      default: rel = cluster * 4ull; width = 4; break;
    }
    if (!InBounds(l_.FatBytes, rel, width)) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      uint8_t b;
      if (!ReadByte(l_.FatOffset + rel + i, &b)) return false;
      v |= static_cast<uint32_t>(b) << (8 * i);
    }
    if (l_.Kind == TVolumeKind::kFat12) v = (cluster & 1) ? (v >> 4) : (v & 0xFFF);
    if (l_.Kind == TVolumeKind::kFat32) v &= 0x0FFFFFFF;
    *next = v;
    return true;
  }

  // Follows a chain from Start: Need clusters of a file (the chain may go on), or with Need 0 a
  // whole folder up to the end mark. False for a free, bad or out-of-range link, a chain that
  // ends early or loops, or a folder larger than a FAT folder can be.
  bool Chain(uint32_t start, uint64_t need, std::vector<TFileExtent>* extents) {
    extents->clear();
    TClusterSpans taken;
    const uint64_t highest = l_.ClusterCount + 1;
    const uint64_t limit = need ? need : kMaxFatDirBytes / l_.ClusterSize + 1;
    uint32_t cur = start;
    for (uint64_t i = 0;; ++i) {
      if (i >= limit) return false;
      if (cur < 2 || cur > highest) return false;
      if (!taken.Take(cur - 2, 1)) return false;
      AppendCluster(extents, cur - 2);
      if (need && i + 1 == need) return true;
      uint32_t next;
      if (!Entry(cur, &next)) return false;
      if (next >= EndOfChain()) return need == 0;
      cur = next;
    }
  }

  bool ReadFolder(uint32_t cluster, std::string* bytes) {
    if (cluster == 0 && l_.Kind != TVolumeKind::kFat32) {
      const uint64_t n = static_cast<uint64_t>(l_.RootDirEntries) * kDirEntrySize;
      if (!InBounds(v_.Size(), l_.RootDirOffset, n)) return false;
      bytes->assign(static_cast<size_t>(n), '\0');
      return v_.ReadAt(l_.RootDirOffset, bytes->data(), bytes->size());
    }
    std::vector<TFileExtent> extents;
    if (!Chain(cluster == 0 ? l_.RootCluster : cluster, 0, &extents)) return false;
    return ReadExtents(v_, l_, extents, bytes);
  }

  static uint8_t ShortNameSum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
  }

  static std::string ShortName(const uint8_t* e) {
    std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
    if (static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);  // a real 0xE5 first byte
    base = TrimRight(base);
    ext = TrimRight(ext);
    return ext.empty() ? base : base + "." + ext;
  }

  // Looks Name up among the folder's entries, by long name or by short name.
  static bool Find(const std::string& folder, const std::string& name, Hit* hit) {
    ByteView v(folder);
    uint16_t longName[kMaxLongNameEntries * 13];
    int expect = 0;  // the next long-name entry's number; 0: none pending
    uint8_t sum = 0;
    bool complete = false;
    for (uint64_t pos = 0; pos + kDirEntrySize <= v.size(); pos += kDirEntrySize) {
      const uint8_t* e = v.Need(pos, kDirEntrySize);
      if (e[0] == 0x00) break;
      if (e[0] == 0xE5) {
        expect = 0;
        complete = false;
        continue;
      }
      const uint8_t attr = e[11];
      if ((attr & 0x3F) == kAttrLongName) {
        const int seq = e[0] & 0x1F;
        if (e[0] & 0x40) {
          expect = seq;
          sum = e[13];
          std::fill(std::begin(longName), std::end(longName), uint16_t{0});
        }
        if (seq == 0 || seq > kMaxLongNameEntries || seq != expect || e[13] != sum) {
          expect = 0;
          complete = false;
          continue;
        }
        static const int kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int k = 0; k < 13; ++k)
          longName[(seq - 1) * 13 + k] = static_cast<uint16_t>(e[kCharOffsets[k]] | (e[kCharOffsets[k] + 1] << 8));
        --expect;
        complete = expect == 0;
        continue;
      }
      const bool hasLong = complete && ShortNameSum(e) == sum;
      expect = 0;
      complete = false;
      if (attr & kAttrVolumeLabel) continue;
      if (e[0] == '.') continue;  // "." and ".."
      bool match = SameText(ShortName(e), name);
      if (!match && hasLong) {
        size_t len = 0;
        while (len < std::size(longName) && longName[len] != 0x0000 && longName[len] != 0xFFFF) ++len;
        std::string units(len * 2, '\0');
        for (size_t k = 0; k < len; ++k) {
          units[2 * k] = static_cast<char>(longName[k] & 0xFF);
          units[2 * k + 1] = static_cast<char>(longName[k] >> 8);
        }
        match = SameText(StoredName(ByteView(units)), name);
      }
      if (!match) continue;
      hit->IsDirectory = (attr & kAttrDirectory) != 0;
      hit->FirstCluster = static_cast<uint32_t>(e[26] | (e[27] << 8));
      hit->FirstCluster |= static_cast<uint32_t>(e[20] | (e[21] << 8)) << 16;
      hit->Size = static_cast<uint32_t>(e[28]) | (static_cast<uint32_t>(e[29]) << 8) |
                  (static_cast<uint32_t>(e[30]) << 16) | (static_cast<uint32_t>(e[31]) << 24);
      return true;
    }
    return false;
  }

  IVolumeSource& v_;
  const TVolumeLayout& l_;
  std::vector<uint8_t> cache_;
  uint64_t cacheBlock_ = 0;
  bool cacheValid_ = false;
};

// ---- NTFS ----

struct TNtfsAttr {
  uint32_t Type = 0;
  bool NonResident = false;
  uint16_t Flags = 0;
  ByteView Name;   // UTF-16LE
  ByteView Value;  // resident
  uint64_t LowVcn = 0, HighVcn = 0, DataSize = 0, InitSize = 0;
  uint16_t CompressionUnit = 0;
  ByteView Runs;
};

bool NameIs(const TNtfsAttr& a, const char* ascii) {
  const size_t n = std::strlen(ascii);
  if (a.Name.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    uint16_t u = 0;
    a.Name.U16(i * 2, &u);
    if (u != static_cast<uint8_t>(ascii[i])) return false;
  }
  return true;
}

// Undoes the update sequence of a record: the last two bytes of every 512 must hold the
// sequence number (else the record was torn while written) and get their saved bytes back.
bool ApplyFixups(std::vector<uint8_t>& rec, const char* magic) {
  if (rec.size() < kNtfsFixupStride || std::memcmp(rec.data(), magic, 4) != 0) return false;
  ByteView v(rec.data(), rec.size());
  uint16_t ofs = 0, count = 0, usn = 0;
  v.U16(4, &ofs);
  v.U16(6, &count);
  if (count != rec.size() / kNtfsFixupStride + 1 || !InBounds(rec.size(), ofs, count * 2ull)) return false;
  v.U16(ofs, &usn);
  for (uint32_t i = 1; i < count; ++i) {
    const size_t at = i * kNtfsFixupStride - 2;
    if (rec[at] != (usn & 0xFF) || rec[at + 1] != (usn >> 8)) return false;
    rec[at] = rec[ofs + 2 * i];
    rec[at + 1] = rec[ofs + 2 * i + 1];
  }
  return true;
}

// The attributes of a record, in order; false when the list is damaged or has no end mark.
bool ReadAttributes(ByteView rec, std::vector<TNtfsAttr>* attrs) {
  attrs->clear();
  uint16_t first = 0;
  uint32_t inUse = 0;
  rec.U16(kRecFirstAttribute, &first);
  rec.U32(kRecBytesInUse, &inUse);
  if (inUse > rec.size() || first < 24 || first >= inUse) return false;
  uint64_t pos = first;
  for (int i = 0; i < kMaxAttributes; ++i) {
    uint32_t type = 0, len = 0;
    if (!rec.U32(pos, &type) || pos + 4 > inUse) return false;
    if (type == kAttrEnd) return true;
    if (!rec.U32(pos + 4, &len) || len < 24 || len > inUse - pos) return false;
    ByteView a = rec.Sub(pos, len);
    TNtfsAttr at;
    uint8_t nonRes = 0, nameLen = 0;
    uint16_t nameOfs = 0;
    at.Type = type;
    a.U8(8, &nonRes);
    a.U8(9, &nameLen);
    a.U16(10, &nameOfs);
    a.U16(12, &at.Flags);
    at.NonResident = nonRes != 0;
    if (nameLen) {
      at.Name = a.Sub(nameOfs, nameLen * 2ull);
      if (at.Name.empty()) return false;
    }
    if (!at.NonResident) {
      uint32_t valueLen = 0;
      uint16_t valueOfs = 0;
      a.U32(16, &valueLen);
      a.U16(20, &valueOfs);
      if (!InBounds(a.size(), valueOfs, valueLen)) return false;
      at.Value = ByteView(a.data() + valueOfs, valueLen);
    } else {
      uint16_t runsOfs = 0;
      if (len < 64) return false;
      a.U64(16, &at.LowVcn);
      a.U64(24, &at.HighVcn);
      a.U16(32, &runsOfs);
      a.U16(34, &at.CompressionUnit);
      a.U64(48, &at.DataSize);
      a.U64(56, &at.InitSize);
      if (runsOfs > len) return false;
      at.Runs = ByteView(a.data() + runsOfs, len - runsOfs);
    }
    attrs->push_back(at);
    pos += len;
  }
  return false;
}

// The data runs of a non-resident attribute as extents. False for a damaged run list, runs that
// leave the volume or do not add up to the attribute's virtual clusters, and sparse runs.
bool DecodeRuns(const TNtfsAttr& a, const TVolumeLayout& l, std::vector<TFileExtent>* out) {
  out->clear();
  if (a.LowVcn != 0) return false;  // the rest of the attribute lies in another record
  const ByteView r = a.Runs;
  uint64_t pos = 0, vcn = 0;
  int64_t lcn = 0;
  for (;;) {
    uint8_t h = 0;
    if (!r.U8(pos, &h)) return false;
    if (h == 0) break;
    const unsigned lenBytes = h & 0x0F, ofsBytes = h >> 4;
    if (lenBytes == 0 || lenBytes > 8 || ofsBytes > 8 || ofsBytes == 0) return false;  // 0: sparse
    const uint8_t* p = r.Need(pos + 1, lenBytes + ofsBytes);
    if (!p) return false;
    uint64_t len = 0;
    for (unsigned i = 0; i < lenBytes; ++i) len |= static_cast<uint64_t>(p[i]) << (8 * i);
    uint64_t delta = 0;
    for (unsigned i = 0; i < ofsBytes; ++i) delta |= static_cast<uint64_t>(p[lenBytes + i]) << (8 * i);
    if (ofsBytes < 8 && (p[lenBytes + ofsBytes - 1] & 0x80)) delta |= ~0ull << (8 * ofsBytes);
    const int64_t d = static_cast<int64_t>(delta);
    if ((d > 0 && lcn > INT64_MAX - d) || (d < 0 && lcn < INT64_MIN - d)) return false;
    lcn += d;
    if (len == 0 || lcn < 0 || static_cast<uint64_t>(lcn) >= l.ClusterCount ||
        len > l.ClusterCount - static_cast<uint64_t>(lcn))
      return false;
    if (len > UINT64_MAX - vcn) return false;
    out->push_back({static_cast<uint64_t>(lcn), len});
    vcn += len;
    pos += 1 + lenBytes + ofsBytes;
  }
  // An empty attribute ends at virtual cluster -1.
  return a.HighVcn == UINT64_MAX ? vcn == 0 : vcn == a.HighVcn + 1;
}

class TNtfsReader {
 public:
  TNtfsReader(IVolumeSource& v, const TVolumeLayout& l) : v_(v), l_(l) {}

  bool Open() {
    // Record 0 describes the file table itself; it lies at the table's first cluster.
    std::vector<uint8_t> rec(l_.MftRecordSize);
    const uint64_t at = l_.MftLcn * l_.ClusterSize;
    if (!InBounds(v_.Size(), at, rec.size()) || !v_.ReadAt(at, rec.data(), rec.size())) return false;
    if (!ApplyFixups(rec, "FILE")) return false;
    std::vector<TNtfsAttr> attrs;
    if (!ReadAttributes(ByteView(rec.data(), rec.size()), &attrs)) return false;
    for (const TNtfsAttr& a : attrs) {
      if (a.Type != kAttrData || !a.Name.empty() || !a.NonResident) continue;
      if (!DecodeRuns(a, l_, &mft_)) return false;
      records_ = a.DataSize / l_.MftRecordSize;
      return records_ > kRootFolderRecord;
    }
    return false;
  }

  bool Locate(const std::vector<std::string>& parts, TVolumeFile* file) {
    uint64_t dir = kRootFolderRecord;
    for (size_t i = 0; i < parts.size(); ++i) {
      uint64_t ref = 0;
      if (!FindInFolder(dir, parts[i], &ref)) return false;
      const uint64_t number = ref & kRecordNumberMask;
      const uint16_t seq = static_cast<uint16_t>(ref >> 48);
      std::vector<uint8_t> rec;
      if (!ReadRecord(number, &rec)) return false;
      ByteView r(rec.data(), rec.size());
      uint16_t recSeq = 0, flags = 0;
      uint64_t base = 0;
      r.U16(kRecSequence, &recSeq);
      r.U16(kRecFlags, &flags);
      r.U64(kRecBaseRecord, &base);
      // A stale index entry names a record that was freed and used again.
      if ((seq != 0 && seq != recSeq) || base != 0) return false;
      const bool last = i + 1 == parts.size();
      if (((flags & kRecDirectory) != 0) == last) return false;
      if (!last) {
        dir = number;
        continue;
      }
      return ReadData(r, file);
    }
    return false;
  }

 private:
  // Len bytes at Off of a non-resident stream whose extents are Runs.
  bool ReadStream(const std::vector<TFileExtent>& runs, uint64_t off, size_t len, uint8_t* out) {
    const uint64_t cs = l_.ClusterSize;
    uint64_t vcnStart = 0;
    for (const TFileExtent& e : runs) {
      const uint64_t bytes = e.ClusterCount * cs;
      while (len > 0 && off >= vcnStart && off - vcnStart < bytes) {
        const uint64_t inRun = off - vcnStart;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(len, bytes - inRun));
        const uint64_t at = e.Lcn * cs + inRun;
        if (!InBounds(v_.Size(), at, n) || !v_.ReadAt(at, out, n)) return false;
        out += n;
        off += n;
        len -= n;
      }
      if (len == 0) return true;
      vcnStart += bytes;
    }
    return false;
  }

  bool ReadRecord(uint64_t number, std::vector<uint8_t>* rec) {
    if (number >= records_) return false;
    rec->assign(l_.MftRecordSize, 0);
    if (!ReadStream(mft_, number * l_.MftRecordSize, rec->size(), rec->data())) return false;
    if (!ApplyFixups(*rec, "FILE")) return false;
    uint16_t flags = 0;
    ByteView(rec->data(), rec->size()).U16(kRecFlags, &flags);
    return (flags & kRecInUse) != 0;
  }

  bool ReadData(ByteView rec, TVolumeFile* file) {
    std::vector<TNtfsAttr> attrs;
    if (!ReadAttributes(rec, &attrs)) return false;
    const TNtfsAttr* data = nullptr;
    for (const TNtfsAttr& a : attrs) {
      if (a.Type != kAttrData || !a.Name.empty()) continue;
      if (data) return false;  // pieces of one stream: its runs are spread over records
      data = &a;
    }
    if (!data) return false;  // the stream lies in an extension record (attribute list)
    *file = TVolumeFile();
    if (!data->NonResident) {
      file->Resident = true;
      file->ResidentData.assign(reinterpret_cast<const char*>(data->Value.data()), data->Value.size());
      file->Size = file->ValidSize = data->Value.size();
      return true;
    }
    if ((data->Flags & (kAttrFlagCompressed | kAttrFlagEncrypted | kAttrFlagSparse)) || data->CompressionUnit)
      return false;
    if (!DecodeRuns(*data, l_, &file->Extents)) return false;
    file->Size = data->DataSize;
    file->ValidSize = std::min(data->InitSize, data->DataSize);
    return true;
  }

  // Walks one node's entries; Found is set with Ref when an entry's name is Name. False for a
  // damaged node.
  static bool ScanEntries(ByteView entries, const std::string& name, bool* found, uint64_t* ref) {
    uint64_t pos = 0;
    while (pos < entries.size()) {
      uint16_t len = 0, keyLen = 0, flags = 0;
      if (!entries.U16(pos + 8, &len) || !entries.U16(pos + 10, &keyLen) || !entries.U16(pos + 12, &flags))
        return false;
      if (flags & kIndexEntryLast) return true;
      if (len < 16 || len > entries.size() - pos || keyLen > len - 16) return false;
      ByteView key = entries.Sub(pos + 16, keyLen);
      uint8_t chars = 0;
      if (key.U8(kFileNameLength, &chars)) {
        ByteView units = key.Sub(kFileNameChars, chars * 2ull);
        if (!units.empty() && SameText(StoredName(units), name)) {
          entries.U64(pos, ref);
          *found = true;
          return true;
        }
      }
      pos += len;
    }
    return false;  // no last entry
  }

  // The folder's index entries hold the names; every node of the index is read in turn, those
  // the allocation bitmap marks as in use.
  bool FindInFolder(uint64_t dir, const std::string& name, uint64_t* ref) {
    std::vector<uint8_t> rec;
    if (!ReadRecord(dir, &rec)) return false;
    ByteView r(rec.data(), rec.size());
    uint16_t flags = 0;
    r.U16(kRecFlags, &flags);
    if (!(flags & kRecDirectory)) return false;
    std::vector<TNtfsAttr> attrs;
    if (!ReadAttributes(r, &attrs)) return false;
    const TNtfsAttr *root = nullptr, *alloc = nullptr, *bitmap = nullptr;
    for (const TNtfsAttr& a : attrs) {
      if (!NameIs(a, "$I30")) continue;
      if (a.Type == kAttrIndexRoot && !a.NonResident) root = &a;
      if (a.Type == kAttrIndexAllocation && a.NonResident) alloc = &a;
      if (a.Type == kAttrBitmap) bitmap = &a;
    }
    if (!root) return false;
    uint32_t blockSize = 0, entriesOfs = 0, total = 0;
    root->Value.U32(8, &blockSize);
    if (!root->Value.U32(kIndexRootHeader, &entriesOfs) || !root->Value.U32(kIndexRootHeader + 4, &total) ||
        entriesOfs > total)
      return false;
    ByteView entries = root->Value.Sub(kIndexRootHeader + entriesOfs, total - entriesOfs);
    bool found = false;
    if (entries.empty() || !ScanEntries(entries, name, &found, ref)) return false;
    if (found || !alloc) return found;
    if (blockSize < 512 || blockSize > kMaxRecordBytes || blockSize % kNtfsFixupStride != 0 || !bitmap) return false;
    std::vector<TFileExtent> runs;
    if ((alloc->Flags & (kAttrFlagCompressed | kAttrFlagEncrypted | kAttrFlagSparse)) || !DecodeRuns(*alloc, l_, &runs))
      return false;
    std::string bits;
    if (!bitmap->NonResident) {
      bits.assign(reinterpret_cast<const char*>(bitmap->Value.data()), bitmap->Value.size());
    } else {
      std::vector<TFileExtent> bitmapRuns;
      if (bitmap->DataSize > kMaxIndexBitmapBytes || !DecodeRuns(*bitmap, l_, &bitmapRuns)) return false;
      bits.assign(static_cast<size_t>(bitmap->DataSize), '\0');
      if (!ReadStream(bitmapRuns, 0, bits.size(), reinterpret_cast<uint8_t*>(bits.data()))) return false;
    }
    const uint64_t blocks = std::min<uint64_t>(alloc->DataSize / blockSize, bits.size() * 8ull);
    std::vector<uint8_t> block(blockSize);
    for (uint64_t b = 0; b < blocks; ++b) {
      if (!(static_cast<uint8_t>(bits[b / 8]) & (1u << (b % 8)))) continue;
      if (!ReadStream(runs, b * blockSize, block.size(), block.data()) || !ApplyFixups(block, "INDX")) return false;
      ByteView v(block.data(), block.size());
      if (!v.U32(kIndexBlockHeader, &entriesOfs) || !v.U32(kIndexBlockHeader + 4, &total) || entriesOfs > total)
        return false;
      entries = v.Sub(kIndexBlockHeader + entriesOfs, total - entriesOfs);
      if (entries.empty() || !ScanEntries(entries, name, &found, ref)) return false;
      if (found) return true;
    }
    return false;
  }

  IVolumeSource& v_;
  const TVolumeLayout& l_;
  std::vector<TFileExtent> mft_;
  uint64_t records_ = 0;
};

}  // namespace

bool TByteViewVolume::ReadAt(uint64_t off, void* buffer, size_t len) {
  const uint8_t* p = bytes_.Need(off, len);
  if (!p) return false;
  if (len) std::memcpy(buffer, p, len);
  return true;
}

bool ParseBootSector(ByteView bs, TVolumeLayout* layout) {
  uint16_t sig = 0;
  if (!bs.U16(kBootSignature, &sig) || sig != 0xAA55) return false;
  if (bs.Str(kBootOemName, 8) == "NTFS    ") return ParseNtfsBoot(bs, layout);
  return ParseFatBoot(bs, layout);
}

bool ReadVolumeLayout(IVolumeSource& volume, TVolumeLayout* layout) {
  uint8_t sector[512];
  if (volume.Size() < sizeof sector || !volume.ReadAt(0, sector, sizeof sector)) return false;
  return ParseBootSector(ByteView(sector, sizeof sector), layout);
}

bool ReadRetrievalPointers(ByteView buffer, std::vector<TFileExtent>* extents) {
  extents->clear();
  uint32_t count = 0;
  uint64_t start = 0;
  if (!buffer.U32(kRpCount, &count) || !buffer.U64(kRpStartingVcn, &start)) return false;
  if (count == 0 || start != 0 || !InBounds(buffer.size(), kRpExtents, count * kRpExtentSize)) return false;
  uint64_t prev = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t next = 0, lcn = 0;
    buffer.U64(kRpExtents + i * kRpExtentSize, &next);
    buffer.U64(kRpExtents + i * kRpExtentSize + 8, &lcn);
    if (static_cast<int64_t>(next) <= static_cast<int64_t>(prev) || static_cast<int64_t>(lcn) < 0) {
      extents->clear();
      return false;
    }
    extents->push_back({lcn, next - prev});
    prev = next;
  }
  return true;
}

bool LocateVolumeFile(IVolumeSource& volume, const TVolumeLayout& layout, const std::string& path,
                      TVolumeFile* file) {
  std::vector<std::string> parts;
  if (!SplitVolumePath(path, &parts)) return false;
  switch (layout.Kind) {
    case TVolumeKind::kFat12:
    case TVolumeKind::kFat16:
    case TVolumeKind::kFat32:
      return TFatReader(volume, layout).Locate(parts, file);
    case TVolumeKind::kNtfs: {
      TNtfsReader r(volume, layout);
      return r.Open() && r.Locate(parts, file);
    }
    default:
      return false;
  }
}

bool CopyExtents(IVolumeSource& volume, const TVolumeLayout& layout, const std::vector<TFileExtent>& extents,
                 uint64_t size, uint64_t validSize, const TCopySink& sink) {
  const uint64_t cs = layout.ClusterSize;
  if (cs == 0 || cs > kMaxClusterBytes || extents.empty()) return false;
  // Everything is checked before the first byte goes out, so a damaged map never yields a
  // partial copy.
  TClusterSpans taken;
  uint64_t clusters = 0;
  for (const TFileExtent& e : extents) {
    if (e.ClusterCount == 0 || e.Lcn >= layout.ClusterCount || e.ClusterCount > layout.ClusterCount - e.Lcn)
      return false;
    if (!taken.Take(e.Lcn, e.ClusterCount)) return false;
    // Within the stated clusters, so DataStart + (Lcn + count) * cs stays below the stated size.
    if (!InBounds(volume.Size(), layout.DataStart + e.Lcn * cs, e.ClusterCount * cs)) return false;
    clusters += e.ClusterCount;
  }
  if (size > UINT64_MAX - cs || (size + cs - 1) / cs > clusters) return false;
  validSize = std::min(validSize, size);
  std::vector<uint8_t> buf(static_cast<size_t>(cs));
  uint64_t pos = 0;
  for (const TFileExtent& e : extents) {
    for (uint64_t c = 0; c < e.ClusterCount && pos < size; ++c) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(cs, size - pos));
      if (pos >= validSize) {
        std::fill(buf.begin(), buf.end(), uint8_t{0});
      } else {
        if (!volume.ReadAt(layout.DataStart + (e.Lcn + c) * cs, buf.data(), buf.size())) return false;
        if (validSize - pos < n) std::fill(buf.begin() + static_cast<ptrdiff_t>(validSize - pos), buf.end(), uint8_t{0});
      }
      if (!sink(buf.data(), n)) return false;
      pos += n;
    }
  }
  return pos == size;
}

bool CopyVolumeFile(IVolumeSource& volume, const TVolumeLayout& layout, const TVolumeFile& file,
                    const TCopySink& sink) {
  if (file.Resident) {
    if (file.ResidentData.size() != file.Size) return false;
    return file.Size == 0 || sink(reinterpret_cast<const uint8_t*>(file.ResidentData.data()), file.ResidentData.size());
  }
  if (file.Size == 0) return true;
  return CopyExtents(volume, layout, file.Extents, file.Size, file.ValidSize, sink);
}

bool DirectCopySizeAllowed(uint64_t size) { return size >= kDirectCopyMinBytes && size <= kDirectCopyMaxBytes; }

bool IsDriveLetterPath(const std::string& path) {
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\') return false;
  const char d = path[0];
  return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
}

}  // namespace ytk
