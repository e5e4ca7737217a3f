/*
 * Finds a RAR archive in an input, possibly behind other bytes, and lists its files from their
 * headers without unpacking their data. Open scans for a signature, confirms a candidate by
 * reading its first header with its checksum, and leaves pos_ just after that header. Next hands
 * over to the parser for version_, which steps over other block types, fills one RarEntry and
 * moves pos_ past its packed data. Both formats end up in the same entry fields, with RAR 5 values
 * translated to the RAR 4 style flags, host and time. Next needs an Open that returned kOk, and
 * the input must outlive the reader's use of it, as only a pointer is kept.
 */
#include "archive/RarReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/Deflate.h"
#include "archive/UnrarApi.h"
#include "core/text/qText.h"

namespace ytk::archive {

namespace {

constexpr uint8_t kSig4[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
// The first six bytes equal those of kSig4; the seventh tells the formats apart, which is why Open
// compares six bytes first and then looks at the next one.
constexpr uint8_t kSig5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr uint64_t kSearchChunkBytes = 1u << 20;

// ---- RAR 4 block layout (offsets from the block start) ----
constexpr uint64_t k4HeadCrc = 0;    // u16: low half of the CRC-32 of bytes 2 .. size
constexpr uint64_t k4HeadType = 2;   // u8
constexpr uint64_t k4HeadFlags = 3;  // u16
constexpr uint64_t k4HeadSize = 5;   // u16
constexpr uint64_t k4BaseSize = 7;
// The same field serves two readings: a general count of bytes after the header for blocks to be
// skipped, and the low half of the packed size for a file block.
constexpr uint64_t k4AddSize = 7;  // u32 when flag 0x8000; the packed size of a file block
constexpr uint16_t k4LongBlock = 0x8000;
constexpr uint8_t k4TypeMain = 0x73;
constexpr uint8_t k4TypeFile = 0x74;
constexpr uint8_t k4TypeEnd = 0x7B;
constexpr uint64_t k4MainSize = 13;
constexpr uint16_t k4MainEncryptedHeaders = 0x0080;
// File block.
constexpr uint64_t k4UnpSize = 11;   // u32
constexpr uint64_t k4HostOS = 15;    // u8
constexpr uint64_t k4FileCrc = 16;   // u32
constexpr uint64_t k4FileTime = 20;  // u32, MS-DOS form
constexpr uint64_t k4UnpVer = 24;    // u8
constexpr uint64_t k4Method = 25;    // u8
constexpr uint64_t k4NameSize = 26;  // u16
constexpr uint64_t k4Attr = 28;      // u32
constexpr uint64_t k4Name = 32;      // or 40 with the 64-bit size halves
constexpr uint64_t k4HighPack = 32;  // u32 when flag 0x0100
constexpr uint64_t k4HighUnp = 36;
constexpr uint16_t k4SplitBefore = 0x0001;
constexpr uint16_t k4SplitAfter = 0x0002;
constexpr uint16_t k4Encrypted = 0x0004;
constexpr uint16_t k4Solid = 0x0010;
// Three bits holding a window size code from 0 to 6; all three set, code 7, marks a directory
// instead.
constexpr uint16_t k4DirMask = 0x00E0;
constexpr uint16_t k4Large = 0x0100;
constexpr uint16_t k4Unicode = 0x0200;
constexpr uint8_t k4HostUnix = 3;

// ---- RAR 5 ----
constexpr uint64_t k5TypeMain = 1;
constexpr uint64_t k5TypeFile = 2;
constexpr uint64_t k5TypeEncryption = 4;
constexpr uint64_t k5TypeEnd = 5;
constexpr uint64_t k5HasExtra = 0x0001;
constexpr uint64_t k5HasData = 0x0002;
constexpr uint64_t k5SplitBefore = 0x0008;
constexpr uint64_t k5SplitAfter = 0x0010;
constexpr uint64_t k5MainVolume = 0x0001;
// Set when the main header carries a volume number; a volume without one is taken as the first of
// its set.
constexpr uint64_t k5MainVolumeNumber = 0x0002;
constexpr uint64_t k5MainSolid = 0x0004;
constexpr uint64_t k5MainRecovery = 0x0008;
constexpr uint64_t k5MainLocked = 0x0010;
constexpr uint64_t k5FileDirectory = 0x0001;
constexpr uint64_t k5FileTime = 0x0002;
constexpr uint64_t k5FileCrc = 0x0004;
constexpr uint64_t k5ExtraEncryption = 0x01;
constexpr uint64_t k5ExtraVersion = 0x04;
constexpr uint64_t k5ExtraRedirection = 0x05;
constexpr uint64_t k5HostUnix = 1;
constexpr uint32_t k5UnpVer = 50;
// RAR 7's second compression format (larger windows, more distance codes) is reported apart.
constexpr uint32_t k5UnpVerV1 = 70;
constexpr uint64_t k5MinDict = 128u << 10;
constexpr uint64_t k4MinDict = 64u << 10;
// Seven bits a byte need ten bytes for a 64-bit value: nine give 63 bits and the tenth gives the
// last one.
constexpr uint64_t kMaxVintBytes = 10;

// The file type is the top four bits of the low 16 bits of a Unix mode, so a link with mode 0xA1FF
// gives 0xA000 under this mask.
constexpr uint32_t kUnixTypeMask = 0xF000;
constexpr uint32_t kUnixLink = 0xA000;

// The caller must make sure that from is not beyond the end of s, or the length would wrap around.
// Both header readers check a minimum size before they get here.
uint32_t Crc(const std::string& s, size_t from) {
  return Crc32(0, reinterpret_cast<const uint8_t*>(s.data()) + from, s.size() - from);
}

// The range is checked against the input before the string is resized, so a length from a damaged
// header that runs past the end fails without allocating memory for it.
bool ReadString(RarInput& in, uint64_t off, uint64_t len, std::string* out) {
  if (!InBounds(in.Size(), off, len)) return false;
  out->resize(static_cast<size_t>(len));
  return len == 0 || in.ReadAt(off, out->data(), out->size());
}

// A RAR 4 block at Pos: its header bytes with a valid checksum.
Status ReadBlock4(RarInput& in, uint64_t pos, std::string* hdr) {
  // The seven fixed bytes are read first because they hold the full size; then the block is read
  // again from its start, so that field offsets count from the block start in hdr. After kOk, hdr
  // holds at least k4BaseSize bytes, which callers rely on when they index the type byte.
  std::string base;
  if (!ReadString(in, pos, k4BaseSize, &base)) return Status::kTruncated;
  ByteView b(base);
  uint16_t size = 0, crc = 0;
  b.U16(k4HeadSize, &size);
  b.U16(k4HeadCrc, &crc);
  if (size < k4BaseSize) return Status::kCorrupt;
  if (!ReadString(in, pos, size, hdr)) return Status::kTruncated;
  // The checksum field cannot cover itself, so the sum starts at the type byte; only the low 16
  // bits of the CRC-32 are stored.
  if ((Crc(*hdr, k4HeadType) & 0xFFFF) != crc) return Status::kCorrupt;
  return Status::kOk;
}

// Unix seconds to the MS-DOS date and time the interface reports (0 before 1980).
uint32_t UnixToDosTime(uint32_t t) {
  int64_t days = t / 86400, secs = t % 86400;
  // Civil date from days since 1970-01-01.
  int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  // Years here start on March 1, which puts the leap day at the end and keeps month lengths
  // regular. For 315532800, days is 3652, doe 138732, yoe 379, and y is 1979 with doy 306.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // Continuing that example, mp is 10, so d is 1 and m is 1: January of the March-based year 1979.
  int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year, so 1979 becomes 1980 in the example, and
  // the packed result for midnight is 0x00210000.
  if (m <= 2) ++y;
  // The year is stored as an offset from 1980 in seven bits, which ends at 2107; an earlier year
  // would give a negative offset.
  if (y < 1980 || y > 2107) return 0;
  // Seconds are halved to fit five bits, so an odd second is rounded down.
  return static_cast<uint32_t>(((y - 1980) << 25) | (m << 21) | (d << 16) | ((secs / 3600) << 11) |
                               (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

// Well-formed UTF-8 with at least one character beyond ASCII.
bool IsUtf8(const std::string& s) {
  bool wide = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes that must follow; 4 stands for a byte that cannot
    // start a character, such as a stray continuation byte.
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    // Lead bytes 0xC0 and 0xC1 could only encode ASCII in two bytes and are refused. The last test
    // refuses a character cut off by the end of the string; for n = 0 the added 1 keeps it from
    // firing on a final ASCII byte.
    if (n == 4 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n ? 0 : 1)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    wide |= n > 0;
    i += n + 1;
  }
  // Pure ASCII gives false, so the caller leaves the wide name empty for it, just as it does for a
  // name in some other character set.
  return wide;
}

// The type and the size of the first header are checked before the rest of it is read.
bool Is4Candidate(RarInput& in, uint64_t off) {
  std::string base, hdr;
  const uint64_t pos = off + sizeof kSig4;
  if (!ReadString(in, pos, k4BaseSize, &base)) return false;
  uint16_t size = 0;
  ByteView(base).U16(k4HeadSize, &size);
  // The size limit matters because signature bytes can occur by chance in unrelated data: a random
  // size must not cause a large read for each of them.
  if (static_cast<uint8_t>(base[k4HeadType]) != k4TypeMain || size < k4MainSize || size > kMaxRarMainHeaderBytes)
    return false;
  return ReadBlock4(in, pos, &hdr) == Status::kOk;
}
}  // namespace

bool RarViewInput::ReadAt(uint64_t off, void* buf, size_t len) {
  const uint8_t* p = v_.Need(off, len);
  if (!p) return false;
  // With a zero length buf may be null, which memcpy does not allow even when it copies nothing.
  if (len) std::memcpy(buf, p, len);
  return true;
}

// Seven bits a byte, lowest group first, with the top bit set while more follow: 0x96 0x01 gives
// 0x16 + (1 << 7) = 150. On failure pos and value stay as they were; on success pos is just past
// the number.
bool ReadRarVint(ByteView v, uint64_t& pos, uint64_t* value) {
  uint64_t x = 0;
  for (uint64_t i = 0; i < kMaxVintBytes; ++i) {
    uint8_t b = 0;
    if (!v.U8(pos + i, &b)) return false;
    // The tenth byte is shifted by 63, so only its lowest bit fits, and a set top bit would ask
    // for an eleventh byte. Both cases make it larger than 1.
    if (i == kMaxVintBytes - 1 && b > 1) return false;  // beyond 64 bits
    x |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      pos += i + 1;
      *value = x;
      return true;
    }
  }
  return false;
}

std::u16string RarUtf8ToUtf16(const std::string& s) { return ytk::Utf8ToUtf16(s); }

std::u16string DecodeRar4UnicodeName(const std::string& stored) {
  size_t zero = stored.find('\0');
  // Without the zero byte the name is stored in UTF-8, held to the same length.
  if (zero == std::string::npos) {
    std::u16string w = RarUtf8ToUtf16(stored);
    if (w.size() > kMaxRarNameChars) {
      // Not between the halves of a surrogate pair.
      size_t keep = kMaxRarNameChars;
      // If the last kept unit is a high surrogate, its partner is being cut off, so it is dropped
      // too.
      if (w[keep - 1] >= 0xD800 && w[keep - 1] < 0xDC00) --keep;
      w.resize(keep);
    }
    return w;
  }
  // The stored form is the OEM name, a zero byte, then the encoded part: one shared high byte,
  // followed by flag bytes whose two-bit codes, top bits first, each tell how to read the next
  // item. After the zero, 04 40 10 sets high to 0x0400, takes code 1 and yields U+0410.
  const auto* oem = reinterpret_cast<const uint8_t*>(stored.data());
  const auto* enc = oem + zero + 1;
  const size_t encSize = stored.size() - zero - 1;
  std::u16string out;
  if (encSize == 0) return out;
  size_t pos = 0;
  const uint16_t high = static_cast<uint16_t>(enc[pos++] << 8);
  uint8_t flags = 0;
  int flagBits = 0;
  bool ok = true;
  while (ok && pos < encSize && out.size() < kMaxRarNameChars) {
    if (flagBits == 0) {
      flags = enc[pos++];
      flagBits = 8;
      // A flag byte at the very end has no items behind it; stopping here keeps the cases below
      // from reading past the encoded part.
      if (pos >= encSize) break;
    }
    switch (flags >> 6) {
      case 0:
        // Code 0 is a single byte used as the character itself, without the shared high byte.
        out.push_back(enc[pos++]);
        break;
      case 1:
        out.push_back(static_cast<char16_t>(enc[pos++] + high));
        break;
      case 2:
        if (pos + 1 >= encSize) {
          ok = false;
          // This leaves only the switch; the loop ends because ok is now false.
          break;
        }
        out.push_back(static_cast<char16_t>(enc[pos] | (enc[pos + 1] << 8)));
        pos += 2;
        break;
      default: {
        // A run copied from the OEM name, optionally with a correction and the high byte.
        int length = enc[pos++];
        bool corrected = (length & 0x80) != 0;
        uint8_t correction = 0;
        if (corrected) {
          if (pos >= encSize) {
            ok = false;
            break;
          }
          correction = enc[pos++];
        }
        // The low seven bits hold the count minus two, so 0x03 copies 5 characters and 0x83 copies
        // 5 with a correction.
        for (length = (length & 0x7F) + 2; length > 0 && out.size() < kMaxRarNameChars; --length) {
          // The source position is the output length, so a run copies the OEM characters at the
          // same index. This works because each code adds one character per position, keeping both
          // names in step.
          size_t i = out.size();
          if (i >= zero) {
            ok = false;
            break;
          }
          // The correction wraps within the low byte before the high byte is added: 0x41 with
          // correction 0xCF gives 0x10, and with high 0x0400 that is U+0410.
          out.push_back(corrected ? static_cast<char16_t>(((oem[i] + correction) & 0xFF) + high) : oem[i]);
        }
        break;
      }
    }
    flags = static_cast<uint8_t>(flags << 2);
    flagBits -= 2;
  }
  if (!ok) return std::u16string();  // a malformed encoding: the OEM name is used instead
  size_t nul = out.find(u'\0');
  if (nul != std::u16string::npos) out.resize(nul);
  return out;
}

bool RarReader::Is5Candidate(uint64_t off) {
  const uint64_t pos = off + sizeof kSig5, size = in_->Size();
  std::string start, hdr;
  // Five bytes are the least a header can start with: four of checksum and one of size. The read
  // then takes in up to two numbers of full length, enough to judge size and type before the whole
  // header is loaded.
  if (!InBounds(size, pos, 5) ||
      !ReadString(*in_, pos, std::min<uint64_t>(4 + 2 * kMaxVintBytes, size - pos), &start))
    return false;
  ByteView v(start);
  uint64_t p = 4, headerSize = 0, type = 0;
  if (!ReadRarVint(v, p, &headerSize) || headerSize == 0 || headerSize > kMaxRarMainHeaderBytes ||
      !ReadRarVint(v, p, &type) || (type != k5TypeMain && type != k5TypeEncryption))
    return false;
  uint64_t end = 0;
  return ReadHeader5(pos, &hdr, &end) == Status::kOk;
}

Status RarReader::Open(RarInput& in, uint64_t searchFrom) {
  *this = RarReader();
  // Set before the scan because Is5Candidate and ReadHeader5 read through in_.
  in_ = &in;
  if (searchFrom > in.Size()) return Status::kNotFormat;
  // The limit applies to where a signature starts; its bytes and the headers after it may lie
  // beyond.
  const uint64_t limit = searchFrom + std::min(in.Size() - searchFrom, kMaxRarSfxSearchBytes);
  int candidates = 0;
  std::string chunk;
  // Chunks overlap by the signature's length so a signature across a boundary is seen.
  for (uint64_t start = searchFrom; start < limit && candidates < kMaxRarCandidates; start += kSearchChunkBytes) {
    uint64_t len = std::min<uint64_t>(kSearchChunkBytes + sizeof kSig5, in.Size() - start);
    if (!ReadString(in, start, len, &chunk)) return Status::kNotFormat;
    for (size_t i = 0; i + sizeof kSig4 <= chunk.size() && start + i < limit; ++i) {
      if (chunk[i] != 'R' || std::memcmp(chunk.data() + i, kSig4, 6) != 0) continue;
      const uint64_t off = start + i;
      const bool four = chunk[i + 6] == 0;
      const bool five = !four && i + sizeof kSig5 <= chunk.size() &&
                        std::memcmp(chunk.data() + i, kSig5, sizeof kSig5) == 0;
      if (!four && !five) continue;
      // Each signature costs extra reads to confirm, so their number is capped; past the cap the
      // input counts as not being an archive.
      if (++candidates > kMaxRarCandidates) break;
      if (four ? Is4Candidate(in, off) : Is5Candidate(off)) {
        version_ = four ? RarVersion::kRar4 : RarVersion::kRar5;
        sigOffset_ = off;
        break;
      }
    }
    if (version_ != RarVersion::kNone) break;
  }
  if (version_ == RarVersion::kNone) return Status::kNotFormat;

  std::string hdr;
  if (version_ == RarVersion::kRar4) {
    uint64_t pos = sigOffset_ + sizeof kSig4;
    Status s = ReadBlock4(in, pos, &hdr);
    if (s != Status::kOk) return s;
    uint16_t flags = 0;
    ByteView(hdr).U16(k4HeadFlags, &flags);
    // The interface's archive flags are the RAR 4 main-header flags.
    archiveFlags_ = flags & 0x01FF;
    // archiveFlags_ is set before this return, so a caller told that a password is needed can
    // still see the flags.
    if (flags & k4MainEncryptedHeaders) return Status::kNeedPassword;
    pos_ = pos + hdr.size();
    return Status::kOk;
  }
  uint64_t pos = sigOffset_ + sizeof kSig5, end = 0;
  Status s = ReadHeader5(pos, &hdr, &end);
  if (s != Status::kOk) return s;
  ByteView h(hdr);
  uint64_t p = 4, size = 0, type = 0, flags = 0, skip = 0, archiveFlags = 0;
  if (!ReadRarVint(h, p, &size) || !ReadRarVint(h, p, &type) || !ReadRarVint(h, p, &flags)) return Status::kCorrupt;
  if (type == k5TypeEncryption) {
    archiveFlags_ = kRoadfEncHeaders;
    return Status::kNeedPassword;
  }
  if (type != k5TypeMain) return Status::kCorrupt;
  // The two sizes are read only to bring p to the archive flags behind them; their values are not
  // used here.
  if ((flags & k5HasExtra) && !ReadRarVint(h, p, &skip)) return Status::kCorrupt;
  if ((flags & k5HasData) && !ReadRarVint(h, p, &skip)) return Status::kCorrupt;
  if (!ReadRarVint(h, p, &archiveFlags)) return Status::kCorrupt;
  archiveFlags_ = kRoadfNewNumbering;
  if (archiveFlags & k5MainVolume) {
    archiveFlags_ |= kRoadfVolume;
    // Volumes after the first carry their number, so its absence on a volume identifies the first.
    if (!(archiveFlags & k5MainVolumeNumber)) archiveFlags_ |= kRoadfFirstVolume;
  }
  if (archiveFlags & k5MainSolid) archiveFlags_ |= kRoadfSolid;
  if (archiveFlags & k5MainRecovery) archiveFlags_ |= kRoadfRecovery;
  if (archiveFlags & k5MainLocked) archiveFlags_ |= kRoadfLock;
  pos_ = end;
  return Status::kOk;
}

Status RarReader::Next(RarEntry* e, bool* end) {
  *e = RarEntry();
  *end = false;
  if (!in_ || version_ == RarVersion::kNone) return Status::kNotFormat;
  if (done_) {
    *end = true;
    return Status::kOk;
  }
  Status s = version_ == RarVersion::kRar4 ? Next4(e, end) : Next5(e, end);
  // Both the end and an error are final. A failure is returned once; a later call gives kOk with
  // *end set, so the caller must act on the first status it gets.
  if (s != Status::kOk || *end) done_ = true;
  return s;
}

Status RarReader::Next4(RarEntry* e, bool* end) {
  const uint64_t size = in_->Size();
  for (;;) {
    // An archive cut after a whole block, or without its end block, simply ends.
    if (!InBounds(size, pos_, k4BaseSize)) {
      *end = true;
      return Status::kOk;
    }
    std::string hdr;
    Status s = ReadBlock4(*in_, pos_, &hdr);
    if (s != Status::kOk) return s;
    ByteView h(hdr);
    uint8_t type = static_cast<uint8_t>(hdr[k4HeadType]);
    uint16_t flags = 0;
    h.U16(k4HeadFlags, &flags);
    uint64_t add = 0;
    if (flags & k4LongBlock) {
      uint32_t a = 0;
      // This fails when the header sets the flag but is shorter than 11 bytes.
      if (!h.U32(k4AddSize, &a)) return Status::kCorrupt;
      add = a;
    }
    if (type == k4TypeEnd) {
      *end = true;
      return Status::kOk;
    }
    if (type != k4TypeFile) {
      // The header has at least seven bytes, so each skip moves forward and the loop must come to
      // an end.
      pos_ += hdr.size() + add;  // at most 64 KiB + 4 GiB: no overflow below 2^64 - 2^33
      continue;
    }
    uint32_t packLo = 0, unpLo = 0, crc = 0, time = 0, attr = 0, packHi = 0, unpHi = 0;
    uint16_t nameSize = 0;
    uint8_t host = 0, ver = 0, method = 0;
    uint64_t nameAt = k4Name;
    if (!h.U32(k4AddSize, &packLo) || !h.U32(k4UnpSize, &unpLo) || !h.U8(k4HostOS, &host) ||
        !h.U32(k4FileCrc, &crc) || !h.U32(k4FileTime, &time) || !h.U8(k4UnpVer, &ver) || !h.U8(k4Method, &method) ||
        !h.U16(k4NameSize, &nameSize) || !h.U32(k4Attr, &attr))
      return Status::kCorrupt;
    if (flags & k4Large) {
      if (!h.U32(k4HighPack, &packHi) || !h.U32(k4HighUnp, &unpHi)) return Status::kCorrupt;
      // The two high halves sit between the fixed fields and the name, pushing the name from
      // offset 32 to 40.
      nameAt = k4HighUnp + 4;
    }
    const uint8_t* name = h.Need(nameAt, nameSize);
    if (!name) return Status::kCorrupt;
    e->name.assign(reinterpret_cast<const char*>(name), nameSize);
    if (flags & k4Unicode) {
      // The wide name must be decoded first: it needs the zero byte and the data behind it, which
      // the next step cuts off, leaving the OEM name alone. If decoding fails, nameW is empty.
      e->nameW = DecodeRar4UnicodeName(e->name);
      size_t zero = e->name.find('\0');
      if (zero != std::string::npos) e->name.resize(zero);
    } else if (host == k4HostUnix && IsUtf8(e->name)) {
      // RAR on Unix stores the name in the system's character set, UTF-8, without the flag.
      e->nameW = RarUtf8ToUtf16(e->name);
    }
    e->packSize = (static_cast<uint64_t>(packHi) << 32) | packLo;
    e->unpSize = (static_cast<uint64_t>(unpHi) << 32) | unpLo;
    e->dataOffset = pos_ + hdr.size();
    e->crc = crc;
    e->hasCrc = true;
    e->attributes = attr;
    e->hostOS = host;
    e->dosTime = time;
    e->unpVer = ver;
    e->method = method;
    // Flags of 0x0080 give code 4 and 64 KiB << 4 = 1 MiB. A directory has code 7 and so shows 8
    // MiB here, which is no real window size; test the directory field first.
    e->dictBytes = k4MinDict << ((flags & k4DirMask) >> 5);
    e->directory = (flags & k4DirMask) == k4DirMask;
    e->encrypted = (flags & k4Encrypted) != 0;
    e->splitBefore = (flags & k4SplitBefore) != 0;
    e->splitAfter = (flags & k4SplitAfter) != 0;
    e->solid = (flags & k4Solid) != 0;
    e->link = host == k4HostUnix && (attr & kUnixTypeMask) == kUnixLink;
    if (e->packSize > UINT64_MAX - e->dataOffset) return Status::kCorrupt;
    // The data is not required to lie within the input. An entry cut short is still returned, and
    // the next call then finds pos_ past the end and reports the end.
    pos_ = e->dataOffset + e->packSize;
    return Status::kOk;
  }
}

Status RarReader::ReadHeader5(uint64_t pos, std::string* hdr, uint64_t* headerEnd) {
  const uint64_t size = in_->Size();
  if (!InBounds(size, pos, 5)) return Status::kTruncated;
  std::string start;
  if (!ReadString(*in_, pos, std::min<uint64_t>(4 + kMaxVintBytes, size - pos), &start)) return Status::kTruncated;
  uint64_t p = 4, headerSize = 0;
  if (!ReadRarVint(ByteView(start), p, &headerSize)) return Status::kCorrupt;
  // The size comes from the input before any checksum has been verified, so it is capped before
  // memory is taken for the header.
  if (headerSize == 0 || headerSize > kMaxRar5HeaderBytes) return Status::kCorrupt;
  // The stored size counts from after the size field. A one-byte field holding 0x20 makes p 5 and
  // the whole header 37 bytes, so hdr starts with the checksum and offsets in it count from pos.
  if (!ReadString(*in_, pos, p + headerSize, hdr)) return Status::kTruncated;
  uint32_t crc = 0;
  ByteView(*hdr).U32(0, &crc);
  // The checksum covers the size field as well as the bytes behind it, so it starts right after
  // its own four bytes.
  if (Crc(*hdr, 4) != crc) return Status::kCorrupt;
  *headerEnd = pos + hdr->size();
  return Status::kOk;
}

Status RarReader::Next5(RarEntry* e, bool* end) {
  const uint64_t size = in_->Size();
  for (;;) {
    if (pos_ >= size) {
      *end = true;
      return Status::kOk;
    }
    std::string hdr;
    uint64_t headerEnd = 0;
    Status s = ReadHeader5(pos_, &hdr, &headerEnd);
    if (s != Status::kOk) return s;
    ByteView h(hdr);
    uint64_t p = 4, hsize = 0, type = 0, flags = 0, extraSize = 0, dataSize = 0;
    if (!ReadRarVint(h, p, &hsize) || !ReadRarVint(h, p, &type) || !ReadRarVint(h, p, &flags)) return Status::kCorrupt;
    if ((flags & k5HasExtra) && !ReadRarVint(h, p, &extraSize)) return Status::kCorrupt;
    if ((flags & k5HasData) && !ReadRarVint(h, p, &dataSize)) return Status::kCorrupt;
    // Both are compared by subtraction, as adding first could wrap around. They make extraStart
    // and next below valid.
    if (extraSize > hdr.size() - p || dataSize > UINT64_MAX - headerEnd) return Status::kCorrupt;
    // The extra area is the tail of the header: 60 bytes with 12 of extra put its start at 48.
    const uint64_t extraStart = hdr.size() - extraSize;
    const uint64_t next = headerEnd + dataSize;
    if (type == k5TypeEnd) {
      *end = true;
      return Status::kOk;
    }
    if (type != k5TypeFile) {
      pos_ = next;
      continue;
    }
    uint64_t fileFlags = 0, unp = 0, attr = 0, comp = 0, host = 0, nameLen = 0;
    uint32_t mtime = 0, crc = 0;
    if (!ReadRarVint(h, p, &fileFlags) || !ReadRarVint(h, p, &unp) || !ReadRarVint(h, p, &attr))
      return Status::kCorrupt;
    if (fileFlags & k5FileTime) {
      if (!h.U32(p, &mtime)) return Status::kCorrupt;
      p += 4;
    }
    if (fileFlags & k5FileCrc) {
      if (!h.U32(p, &crc)) return Status::kCorrupt;
      p += 4;
    }
    if (!ReadRarVint(h, p, &comp) || !ReadRarVint(h, p, &host) || !ReadRarVint(h, p, &nameLen))
      return Status::kCorrupt;
    // The fixed fields and the name must end before the extra area, or name bytes would also be
    // read as records.
    if (p > extraStart || nameLen > extraStart - p) return Status::kCorrupt;
    e->name = h.Str(p, nameLen);
    e->nameW = RarUtf8ToUtf16(e->name);
    for (uint64_t q = extraStart; q < hdr.size();) {
      uint64_t recSize = 0, recType = 0;
      // A record's size counts its type and body but not the size field itself. Zero is refused
      // because a record needs at least its type.
      if (!ReadRarVint(h, q, &recSize) || recSize == 0 || recSize > hdr.size() - q) return Status::kCorrupt;
      uint64_t recEnd = q + recSize;
      if (!ReadRarVint(h, q, &recType) || q > recEnd) return Status::kCorrupt;
      if (recType == k5ExtraEncryption) e->encrypted = true;
      // The kind of redirection is not read, so an entry with this record counts as a link
      // whatever it refers to.
      if (recType == k5ExtraRedirection) e->link = true;
      // An older version of a file is named as RAR shows it: "name;N".
      uint64_t verFlags = 0, version = 0;
      // The test against recEnd keeps numbers that spill into the next record from being used. A
      // malformed version record is ignored and the plain name stays.
      if (recType == k5ExtraVersion && ReadRarVint(h, q, &verFlags) && ReadRarVint(h, q, &version) && q <= recEnd) {
        e->name += ";" + std::to_string(version);
        e->nameW = RarUtf8ToUtf16(e->name);
      }
      // Jumping to the recorded end skips unknown record types and unread fields.
      q = recEnd;
    }
    e->packSize = dataSize;
    e->unpSize = unp;
    e->dataOffset = headerEnd;
    e->crc = crc;
    e->hasCrc = (fileFlags & k5FileCrc) != 0;
    e->attributes = static_cast<uint32_t>(attr);
    e->hostOS = host == k5HostUnix ? kRarHostUnix : kRarHostWin32;
    e->dosTime = (fileFlags & k5FileTime) ? UnixToDosTime(mtime) : 0;
    // The low six bits hold the format version; any value but 0 is reported as the second format.
    e->unpVer = (comp & 0x3F) == 0 ? k5UnpVer : k5UnpVerV1;
    // Bits 10 to 13 are a power of two: code 5 gives 128 KiB << 5 = 4 MiB, and code 15 gives 4
    // GiB.
    e->dictBytes = k5MinDict << ((comp >> 10) & 15);
    // Bits 7 to 9 count up from stored, so 0 becomes kRarMethodStored and both formats share one
    // scale.
    e->method = kRarMethodStored + static_cast<uint32_t>((comp >> 7) & 7);
    e->directory = (fileFlags & k5FileDirectory) != 0;
    e->splitBefore = (flags & k5SplitBefore) != 0;
    e->splitAfter = (flags & k5SplitAfter) != 0;
    e->solid = (comp & 0x40) != 0;
    // A Unix mode can mark a link even without a redirection record. This only sets the flag, so
    // one found among the records is kept.
    if (host == k5HostUnix && (e->attributes & kUnixTypeMask) == kUnixLink) e->link = true;
    pos_ = next;
    return Status::kOk;
  }
}

}  // namespace ytk::archive
