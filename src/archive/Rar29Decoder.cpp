// The RAR 2.9 LZ method (RAR 3.x and 4.x): Huffman tables sent as deltas of the previous ones,
// matches with four repeat distances and repeated low distance bits, and filters whose code the
// stream carries. Only the standard filters are known, by their code's length and CRC; their
// transform is applied natively and no filter code is ever run. Blocks may be PPMd instead.
#include "archive/Deflate.h"
#include "archive/RarLz.h"

namespace ytk::archive {

namespace {

constexpr int kMainSymbols = 299;
constexpr int kDistSymbols = 60;
static_assert(kDistSymbols == RarDistTable::kSlots);
constexpr int kLowDistSymbols = 17;
constexpr int kRepSymbols = 28;
constexpr int kTableSymbols = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepSymbols;
static_assert(kTableSymbols == sizeof(Rar29State::oldTable));
constexpr uint32_t kLowDistRepeats = 16;
// Filter numbers and code: the compressor defines at most 1024 filters, of less than 64 KiB.
constexpr size_t kMaxFilterDefs = 1024;
constexpr uint32_t kMaxFilterCodeBytes = 0xFFFF;
// The filter machine's global data beyond its fixed part (0x2000 - 0x40 bytes).
constexpr uint32_t kMaxFilterDataBytes = 0x1FC0;
// Blocks fit the machine's 256 KiB memory below its global area; the filters writing their
// output beside their input have half of that.
constexpr uint32_t kMaxInPlaceBlock = 0x3C000;
constexpr uint32_t kMaxTwoBufferBlock = 0x3C000 / 2;
constexpr uint32_t kMaxDeltaChannels = 1024;
constexpr uint32_t kMaxAudioChannels = 128;

struct StandardFilter {
  uint32_t length;
  uint32_t crc;
  RarFilterType type;
};
// The compressor's standard filter programs, known by the length and CRC-32 of their code.
constexpr StandardFilter kStandardFilters[] = {
    {53, 0xAD576887, RarFilterType::kE8},     {57, 0x3CD7E57E, RarFilterType::kE8E9},
    {120, 0x3769893F, RarFilterType::kItanium}, {29, 0x0E06077D, RarFilterType::kDelta},
    {149, 0x1C2C5DC8, RarFilterType::kRgb},    {216, 0xBC85E701, RarFilterType::kAudio},
    {40, 0x46B9C560, RarFilterType::kUpcase},
};

Status ReadTables(RarBits& b, Rar29State& s) {
  b.AlignByte();
  const uint32_t head = b.Peek(2);
  if (head & 2) {
    s.ppmBlock = true;
    return s.ppm->Init(b, &s.escChar);
  }
  s.ppmBlock = false;
  s.prevLowDist = 0;
  s.lowDistRep = 0;
  if (!(head & 1)) std::fill(std::begin(s.oldTable), std::end(s.oldTable), 0);
  b.Skip(2);
  uint8_t t[kTableSymbols];
  Status st = ReadRarCodeLengths(b, t, kTableSymbols, s.oldTable);
  if (st != Status::kOk) return st;
  std::copy(t, t + kTableSymbols, s.oldTable);
  s.main.Build(t, kMainSymbols);
  s.dist.Build(t + kMainSymbols, kDistSymbols);
  s.lowDist.Build(t + kMainSymbols + kDistSymbols, kLowDistSymbols);
  s.rep.Build(t + kMainSymbols + kDistSymbols + kLowDistSymbols, kRepSymbols);
  s.tablesRead = true;
  return Status::kOk;
}

// A number of the filter stream: 4, 8, 16 or 32 bits behind a 2-bit tag.
uint32_t ReadFilterNumber(RarBits& b) {
  const uint32_t v = b.Peek(16);
  switch (v & 0xC000) {
    case 0:
      b.Skip(6);
      return (v >> 10) & 0xF;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        b.Skip(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
      }
      b.Skip(10);
      return (v >> 6) & 0xFF;
    case 0x8000:
      b.Skip(2);
      return b.Get(16);
    default: {
      b.Skip(2);
      const uint32_t hi = b.Get(16);
      return (hi << 16) | b.Get(16);
    }
  }
}

Status DefineFilter(uint32_t first, const std::vector<uint8_t>& code, RarWindow& w, Rar29State& s) {
  RarViewInput in{ByteView(code.data(), code.size())};
  RarBits cb;
  cb.Init(&in, 0, code.size(), code.size());
  size_t pos = s.lastFilter;
  if (first & 0x80) {
    const uint32_t n = ReadFilterNumber(cb);
    if (n == 0) {
      s.defs.clear();
      s.oldLengths.clear();
      pos = 0;
    } else {
      pos = n - 1;
    }
  }
  if (pos > s.defs.size() || pos > s.oldLengths.size() || pos >= kMaxFilterDefs) return Status::kCorrupt;
  s.lastFilter = pos;
  const bool fresh = pos == s.defs.size();
  RarFilter f;
  uint32_t start = ReadFilterNumber(cb);
  if (first & 0x40) start += 258;
  f.start = w.Position() + start;
  if (first & 0x20) {
    f.length = ReadFilterNumber(cb);
  } else {
    f.length = pos < s.oldLengths.size() ? s.oldLengths[pos] : 0;
  }
  uint32_t reg[7] = {};
  if (first & 0x10) {
    const uint32_t mask = cb.Get(7);
    for (int i = 0; i < 7; ++i)
      if (mask & (1u << i)) reg[i] = ReadFilterNumber(cb);
  }
  if (fresh) {
    const uint32_t size = ReadFilterNumber(cb);
    if (size == 0 || size > kMaxFilterCodeBytes) return Status::kCorrupt;
    std::vector<uint8_t> prog(size);
    for (uint8_t& c : prog) c = static_cast<uint8_t>(cb.Get(8));
    if (cb.Overrun()) return Status::kCorrupt;
    // The first byte of a program is the XOR of the others.
    uint8_t x = 0;
    for (size_t i = 1; i < prog.size(); ++i) x ^= prog[i];
    Rar29State::Def d{RarFilterType::kE8, false};
    const uint32_t crc = Crc32(0, prog.data(), prog.size());
    for (const StandardFilter& sf : kStandardFilters)
      if (x == prog[0] && sf.length == size && sf.crc == crc) d = {sf.type, true};
    s.defs.push_back(d);
    s.oldLengths.push_back(0);
  }
  s.oldLengths[pos] = f.length;
  if (first & 8) {
    const uint32_t size = ReadFilterNumber(cb);
    if (size > kMaxFilterDataBytes) return Status::kCorrupt;
    for (uint32_t i = 0; i < size; ++i) cb.Get(8);
  }
  if (cb.Overrun()) return Status::kCorrupt;
  const Rar29State::Def& d = s.defs[pos];
  // A program of the archive's own is never run: the item cannot be restored.
  if (!d.known) return Status::kUnsupported;
  f.type = d.type;
  // Parameters the filter cannot work with leave the block as it is, as the compressor's own
  // filter would; the item's CRC then tells whether that was right.
  bool usable = true;
  switch (d.type) {
    case RarFilterType::kE8:
    case RarFilterType::kE8E9:
    case RarFilterType::kItanium:
      usable = f.length < kMaxInPlaceBlock;
      break;
    case RarFilterType::kDelta:
      f.channels = reg[0];
      usable = f.length < kMaxTwoBufferBlock && f.channels <= kMaxDeltaChannels;
      break;
    case RarFilterType::kAudio:
      f.channels = reg[0];
      usable = f.length < kMaxTwoBufferBlock && f.channels > 0 && f.channels <= kMaxAudioChannels;
      break;
    case RarFilterType::kRgb:
      usable = reg[0] >= 3 && f.length < kMaxTwoBufferBlock && reg[0] - 3 <= f.length && reg[1] <= 2;
      f.channels = reg[0] - 3;
      f.posR = reg[1];
      break;
    case RarFilterType::kUpcase:
      usable = f.length < kMaxTwoBufferBlock;
      break;
    case RarFilterType::kArm: usable = false; break;
  }
  if (!usable) return Status::kOk;
  return w.AddFilter(std::move(f));
}

Status ReadFilterCode(RarBits& b, RarWindow& w, Rar29State& s) {
  const uint32_t first = b.Get(8);
  uint32_t len = (first & 7) + 1;
  if (len == 7) len = b.Get(8) + 7;
  else if (len == 8) len = b.Get(16);
  if (len == 0) return Status::kCorrupt;
  std::vector<uint8_t> code(len);
  for (uint8_t& c : code) c = static_cast<uint8_t>(b.Get(8));
  if (b.Overrun()) return Status::kTruncated;
  return DefineFilter(first, code, w, s);
}

// One step of a PPMd block: a byte, or an escape to a match, a filter, new tables or the end.
// *end is set at the end of the item's data.
Status PpmStep(RarBits& b, RarWindow& w, Rar29State& s, bool* end) {
  RarPpm& m = *s.ppm;
  const int c = m.DecodeChar();
  if (c < 0) return b.Overrun() ? Status::kTruncated : Status::kCorrupt;
  if (c != s.escChar) {
    w.Put(static_cast<uint8_t>(c));
    return Status::kOk;
  }
  const int next = m.DecodeChar();
  switch (next) {
    case -1: return b.Overrun() ? Status::kTruncated : Status::kCorrupt;
    case 0: return ReadTables(b, s);
    case 2:
      *end = true;
      return Status::kOk;
    case 3: {
      const int first = m.DecodeChar();
      if (first < 0) return Status::kCorrupt;
      int len = (first & 7) + 1;
      if (len == 7) {
        const int x = m.DecodeChar();
        if (x < 0) return Status::kCorrupt;
        len = x + 7;
      } else if (len == 8) {
        const int hi = m.DecodeChar(), lo = hi < 0 ? -1 : m.DecodeChar();
        if (lo < 0) return Status::kCorrupt;
        len = hi * 256 + lo;
      }
      if (len == 0) return Status::kCorrupt;
      std::vector<uint8_t> code(static_cast<size_t>(len));
      for (uint8_t& x : code) {
        const int v = m.DecodeChar();
        if (v < 0) return Status::kCorrupt;
        x = static_cast<uint8_t>(v);
      }
      return DefineFilter(static_cast<uint32_t>(first), code, w, s);
    }
    case 4: {
      uint32_t dist = 0, len = 0;
      for (int i = 0; i < 4; ++i) {
        const int v = m.DecodeChar();
        if (v < 0) return Status::kCorrupt;
        if (i == 3) len = static_cast<uint32_t>(v);
        else dist = (dist << 8) + static_cast<uint32_t>(v);
      }
      return w.Copy(dist + 2, len + 32) ? Status::kOk : Status::kCorrupt;
    }
    case 5: {
      const int len = m.DecodeChar();
      if (len < 0) return Status::kCorrupt;
      return w.Copy(1, static_cast<uint32_t>(len) + 4) ? Status::kOk : Status::kCorrupt;
    }
    default:
      w.Put(static_cast<uint8_t>(c));
      return Status::kOk;
  }
}

void PushDist(Rar29State& s, uint64_t d) {
  s.oldDist[3] = s.oldDist[2];
  s.oldDist[2] = s.oldDist[1];
  s.oldDist[1] = s.oldDist[0];
  s.oldDist[0] = d;
}

}  // namespace

Status DecodeRar29(RarBits& b, RarWindow& w, Rar29State& s) {
  s.ppm->SetInput(&b);
  if (!s.tablesRead) {
    Status t = ReadTables(b, s);
    if (t != Status::kOk) return t;
  }
  for (;;) {
    if (w.NeedsFlush()) {
      Status f = w.Flush();
      if (f != Status::kOk) return f;
    }
    if (w.ItemFull()) return Status::kOk;
    if (b.Overrun()) return Status::kTruncated;
    if (s.ppmBlock) {
      bool end = false;
      Status p = PpmStep(b, w, s, &end);
      if (p != Status::kOk || end) return p;
      continue;
    }
    const uint32_t sym = s.main.Decode(b);
    if (sym < 256) {
      w.Put(static_cast<uint8_t>(sym));
      continue;
    }
    uint32_t len = 0;
    uint64_t dist = 0;
    if (sym >= 271) {
      const uint32_t n = sym - 271;
      len = kRarLengthBase[n] + 3u + b.Get(kRarLengthBits[n]);
      const uint32_t dn = s.dist.Decode(b);
      dist = kRarDist.base[dn] + 1u;
      const int dbits = kRarDist.bits[dn];
      if (dn > 9) {
        if (dbits > 4) dist += uint64_t{b.Get(dbits - 4)} << 4;
        if (s.lowDistRep > 0) {
          --s.lowDistRep;
          dist += s.prevLowDist;
        } else {
          const uint32_t low = s.lowDist.Decode(b);
          if (low == 16) {
            s.lowDistRep = kLowDistRepeats - 1;
            dist += s.prevLowDist;
          } else {
            dist += low;
            s.prevLowDist = low;
          }
        }
      } else {
        dist += b.Get(dbits);
      }
      if (dist >= 0x2000) {
        ++len;
        if (dist >= 0x40000) ++len;
      }
      PushDist(s, dist);
    } else if (sym == 256) {
      // The end of a block: a new table follows, or the item's data ends here.
      bool newTable = b.Get(1) != 0, endOfItem = false;
      if (!newTable) {
        endOfItem = true;
        newTable = b.Get(1) != 0;
      }
      s.tablesRead = !newTable;
      if (endOfItem) return b.Overrun() ? Status::kTruncated : Status::kOk;
      Status t = ReadTables(b, s);
      if (t != Status::kOk) return t;
      continue;
    } else if (sym == 257) {
      Status f = ReadFilterCode(b, w, s);
      if (f != Status::kOk) return f;
      continue;
    } else if (sym == 258) {
      if (s.lastLen == 0) continue;
      len = s.lastLen;
      dist = s.oldDist[0];
    } else if (sym < 263) {
      const uint32_t idx = sym - 259;
      dist = s.oldDist[idx];
      for (uint32_t i = idx; i > 0; --i) s.oldDist[i] = s.oldDist[i - 1];
      s.oldDist[0] = dist;
      const uint32_t n = s.rep.Decode(b);
      len = kRarLengthBase[n] + 2u + b.Get(kRarLengthBits[n]);
    } else {
      const uint32_t n = sym - 263;
      dist = kRarShortBase[n] + 1u + b.Get(kRarShortBits[n]);
      len = 2;
      PushDist(s, dist);
    }
    s.lastLen = len;
    if (!w.Copy(dist, len)) return Status::kCorrupt;
  }
}

}  // namespace ytk::archive
