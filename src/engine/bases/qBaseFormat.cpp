// The stored database formats: container, base-file wrapper and the records of the signature,
// neural and known-files bases. Every writer sits next to its reader.
#include "engine/bases/qBaseFormat.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk {

namespace {

// The scramble is ours; it only has to match the builder, which uses this same code. The
// golden container in tests/engine/data fails the build if any constant here changes.
constexpr int kScrambleRotate = 3;
// The factor is odd, so multiplying by it modulo 256 gives a different byte for each of 256
// consecutive positions before the pattern repeats.
constexpr uint8_t kScramblePosFactor = 0x9D;
// One row per row group, indexed by position modulo 15. As 15 and 256 have no common factor, row
// and position term together repeat only after 15 * 256 positions.
constexpr uint8_t kScrambleTable[kMaxRowGroup + 1][15] = {
    {0x3C, 0xA7, 0x19, 0xE2, 0x5B, 0x80, 0xD4, 0x6F, 0x21, 0xBE, 0x47, 0xF3, 0x0A, 0x95, 0x68},
    {0xC1, 0x2E, 0x7D, 0x94, 0x0B, 0xE8, 0x53, 0xAF, 0x36, 0x71, 0xDA, 0x05, 0xB9, 0x4C, 0xF0},
    {0x58, 0xE3, 0x0F, 0xB2, 0x6D, 0x91, 0x24, 0xCE, 0x7A, 0x13, 0xA5, 0x4B, 0xD8, 0x37, 0x8E},
    {0x9F, 0x42, 0xD6, 0x1B, 0xA8, 0x65, 0xF9, 0x30, 0x8C, 0xC7, 0x12, 0x7E, 0x5D, 0xE1, 0x26},
    {0x07, 0xBA, 0x63, 0xCD, 0x38, 0xF4, 0x9A, 0x51, 0xE6, 0x2F, 0x84, 0xDB, 0x16, 0x79, 0xA3},
};

uint8_t Rotl8(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
uint8_t Rotr8(uint8_t v, int n) { return static_cast<uint8_t>((v >> n) | (v << (8 - n))); }
// Only the low byte of the position counts, and the result wraps at 256: position 2 with parameter
// 5 gives 2 * 157 + 5 = 319, stored as 63.
uint8_t PosTerm(uint64_t pos, uint8_t param) {
  return static_cast<uint8_t>(static_cast<uint8_t>(pos) * kScramblePosFactor + param);
}
// Entry is the row group's table entry for pos mod 15.
uint8_t Unscramble(uint8_t stored, uint64_t pos, uint8_t param, uint8_t entry) {
  // Undoes ScrambleBaseByte in reverse order: the rotation first, then the position term, the
  // inversion and the table entry. Changing a step here needs the mirrored change there.
  return static_cast<uint8_t>(~(Rotl8(stored, kScrambleRotate) ^ PosTerm(pos, param)) ^ entry);
}

int32_t I32(uint32_t v) { return static_cast<int32_t>(v); }

// The length goes into one byte, so the caller must keep the string at 255 bytes or fewer; a
// longer one would store its size modulo 256 and throw the reader out of step.
void PutStr8(std::string& out, const std::string& s) {
  out.push_back(static_cast<char>(s.size()));
  out += s;
}
// Same rule with a two-byte length: at most 65535 bytes, which the callers check beforehand.
void PutStr16(std::string& out, const std::string& s) {
  PutU16(out, static_cast<uint16_t>(s.size()));
  out += s;
}

// A cursor over a record body; every read is bounds-checked and a failed read leaves it at the
// end, so a truncated body cannot be read past.
class TBodyCursor {
 public:
  explicit TBodyCursor(ByteView v) : v_(v) {}
  // The value is read at the old position before Step moves on, because arguments are evaluated
  // before the call.
  bool U8(uint8_t* x) { return Step(v_.U8(pos_, x), 1); }
  bool U16(uint16_t* x) { return Step(v_.U16(pos_, x), 2); }
  bool U32(uint32_t* x) { return Step(v_.U32(pos_, x), 4); }
  bool Bytes(uint64_t n, std::string* s) {
    if (!v_.Need(pos_, n)) return Fail();
    *s = v_.Str(pos_, n);
    pos_ += n;
    return true;
  }
  // The next N bytes in place; nullptr (and the cursor at the end) when fewer are left.
  const uint8_t* Take(uint64_t n) {
    // The pointer goes into the viewed bytes and is good only while they stay in place.
    // TSignatureReader::Next copies from it before it asks its body for another window.
    const uint8_t* p = v_.Need(pos_, n);
    if (!p) {
      Fail();
      return nullptr;
    }
    pos_ += n;
    return p;
  }
  uint64_t Pos() const { return pos_; }

 private:
  bool Step(bool ok, uint64_t n) {
    if (!ok) return Fail();
    pos_ += n;
    return true;
  }
  bool Fail() {
    pos_ = v_.size();
    return false;
  }
  ByteView v_;
  uint64_t pos_ = 0;
};

// Room for records without trusting a header count: no more than the bytes left could hold.
template <typename T>
void ReserveRecords(std::vector<T>& v, int32_t count, uint64_t bytesLeft, uint64_t minRecordBytes) {
  // A count of 1000000 with 3000 bytes left and 3 bytes per record reserves 1000 places. The
  // minimum record size is a divisor and must not be 0.
  if (count <= 0) return;
  uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), bytesLeft / minRecordBytes);
  v.reserve(v.size() + static_cast<size_t>(n));
}

}  // namespace

// ---- Real48 ----

double Real48ToDouble(const TReal48& r) {
  // An exponent byte of 0 means the value 0, whatever the other five bytes hold.
  if (r[0] == 0) return 0;
  uint64_t m = 0;
  // Bytes 5 down to 1 form a 40-bit number: the top bit is the sign, the 39 bits below are the
  // fraction.
  for (int i = 5; i >= 1; --i) m = (m << 8) | r[i];
  bool negative = (m >> 39) & 1;
  uint64_t f = m & ((1ull << 39) - 1);
  // The divisor is 2^39 and the leading 1 of the mantissa is implied. Exponent byte 130 with byte
  // 5 = 0x40 gives a fraction of 0.5, so 1.5 * 2^1 = 3.
  double v = std::ldexp(1.0 + static_cast<double>(f) / 549755813888.0, r[0] - 129);
  return negative ? -v : v;
}

// Answers false for infinities, NaN and magnitudes outside the exponent range, and then leaves all
// six bytes 0, since nothing is written before the range check.
bool DoubleToReal48(double v, TReal48* r) {
  r->fill(0);
  if (!std::isfinite(v)) return false;
  if (v == 0) return true;
  bool negative = v < 0;
  int exp2 = 0;
  double m = std::frexp(std::fabs(v), &exp2);  // m in [0.5, 1)
  // Doubling m and taking 1 away removes the implied leading 1. For 3.0, frexp gives 0.75 and
  // exponent 2, so the fraction is 0.5 * 2^39 and the exponent byte is 2 + 128 = 130.
  uint64_t f = static_cast<uint64_t>(std::llround((2 * m - 1) * 549755813888.0));
  // The bias is 128 here but 129 in Real48ToDouble, because frexp's mantissa lies in [0.5, 1) and
  // not in [1, 2).
  int e = exp2 + 128;
  if (f >> 39) {  // rounded up to the next power of two
    f = 0;
    ++e;
  }
  if (e < 1 || e > 255) return false;
  (*r)[0] = static_cast<uint8_t>(e);
  uint64_t bits = f | (negative ? (1ull << 39) : 0);
  for (int i = 1; i <= 5; ++i) {
    (*r)[i] = static_cast<uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  return true;
}

bool BaseVersionAccepted(double minVersion) {
  if (!(minVersion < 1e6)) return false;  // also catches NaN
  // Compared as whole hundredths, so a rounding error from the conversion cannot reject an equal
  // version: 4.2999999 and 4.30 both count as 430.
  return std::llround(minVersion * 100) <= std::llround(kProgramBaseVersion * 100);
}

// ---- Header, scramble, checksum ----

bool ReadBaseHeader(ByteView file, TBaseHeader* h) {
  *h = TBaseHeader();
  // One length check stands for the whole header, which is why the fixed-offset reads below do not
  // test their results.
  if (!file.Need(0, kBaseHeaderSize)) return false;
  // A wrong magic does not make the answer false; it is only recorded, and the caller has to look
  // at MagicOk.
  h->MagicOk = file.Str(kBaseMagicOffset, 3) == "YTK";
  uint64_t d = 0;
  file.U64(kBaseDateOffset, &d);
  double date = std::bit_cast<double>(d);
  // An infinite or NaN date becomes 0, so later date comparisons work on an ordinary number.
  h->Date = std::isfinite(date) ? date : 0;
  std::memcpy(h->MinVersion.data(), file.data() + kBaseVersionOffset, 6);
  uint32_t count = 0;
  file.U32(kBaseCountOffset, &count);
  h->RecordCount = I32(count);
  file.U32(kBaseChecksumOffset, &h->Checksum);
  h->ScrambleParam = file.data()[kBaseScrambleOffset];
  file.U32(kBaseExtraOffset, &h->Extra);
  return true;
}

// Only the container key has to come off: PackBaseFile starts scrambling behind the header. The
// decoding goes into a local copy, so the stored bytes stay as they are.
bool ReadStoredBaseHeader(ByteView stored, uint8_t key, TBaseHeader* h) {
  *h = TBaseHeader();
  const uint8_t* p = stored.Need(0, kBaseHeaderSize);
  if (!p) return false;
  uint8_t plain[kBaseHeaderSize];
  for (uint64_t i = 0; i < kBaseHeaderSize; ++i) plain[i] = static_cast<uint8_t>(p[i] ^ key);
  return ReadBaseHeader(ByteView(plain, kBaseHeaderSize), h);
}

// The position is counted from the start of the file, header included, and must be the same for
// writing and reading. The modulo keeps a row group that is too large inside the table.
uint8_t ScrambleBaseByte(uint8_t plain, uint64_t pos, uint8_t param, uint8_t rowGroup) {
  uint8_t t = kScrambleTable[rowGroup % (kMaxRowGroup + 1)][pos % 15];
  return Rotr8(static_cast<uint8_t>(~(plain ^ t) ^ PosTerm(pos, param)), kScrambleRotate);
}

uint8_t UnscrambleBaseByte(uint8_t stored, uint64_t pos, uint8_t param, uint8_t rowGroup) {
  return Unscramble(stored, pos, param, kScrambleTable[rowGroup % (kMaxRowGroup + 1)][pos % 15]);
}

// Each byte is weighted by its position, modulo 2^32, so swapped bytes show: 5, 7, 2 gives 0 + 7 +
// 4 = 11, but 5, 2, 7 gives 16. The byte at position 0 has weight 0.
uint32_t BaseChecksum(ByteView stored) {
  uint32_t sum = 0;
  uint64_t n = stored.size();
  const uint8_t* p = stored.data();
  for (uint64_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(i) * p[i];
  // The checksum counts its own field as zero; taken back afterwards, the loop has no branch.
  for (uint64_t i = kBaseChecksumOffset; i < kBaseChecksumOffset + 4 && i < n; ++i) sum -= static_cast<uint32_t>(i) * p[i];
  return sum;
}

// Turns a stored base without a container key into its plain header, with the checksum field
// zeroed, followed by the inflated body. The stream is replaced only on success; the reader looks
// into it until then, so the output is built apart.
bool UnpackBaseStream(std::string& stream, uint8_t rowGroup) {
  if (stream.size() < kBaseHeaderSize || rowGroup > kMaxRowGroup) return false;
  TBaseBodyReader reader(stream, 0, rowGroup);
  std::string out(stream, 0, kBaseHeaderSize);
  std::memset(&out[kBaseChecksumOffset], 0, 4);
  ByteView piece;
  while (reader.Next(&piece)) out.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(piece.size()));
  // Next answers false both at a proper end and on damage; only Intact tells the two apart.
  if (!reader.Intact()) return false;
  stream.swap(out);
  return true;
}

// ---- One-pass unwrap ----

struct TBaseBodyReader::TState {
  // A view, not a copy: the stored bytes must outlive the reader.
  ByteView stored;
  uint8_t key = 0;
  uint8_t rowGroup = 0;
  uint8_t param = 0;
  uint32_t kept = 0;  // the checksum field as stored
  uint32_t sum = 0;   // over the stored bytes summed so far
  uint64_t inPos = 0;  // the next stored byte to unscramble
  // Inflated bytes so far, held against kMaxInflatedBaseBytes.
  uint64_t produced = 0;
  z_stream z{};
  bool zReady = false;
  // The end of the stream is noted here first and judged by the following call of Next, so the
  // last piece can still be handed out.
  bool streamEnded = false;
  bool done = false;
  bool intact = false;
  uint8_t in[16384];
  // Each call of Next that inflates writes here again, so a piece is good only until the next
  // call.
  uint8_t out[65536];

  bool Fail() {
    done = true;
    intact = false;
    return false;
  }
  // What the unscrambling combines a rotated byte with repeats every 3840 positions (the
  // position term every 256, the table row every 15), so it is worked out once per file.
  static constexpr uint64_t kMaskPeriod = 3840;
  uint8_t mask[kMaskPeriod];
  void MakeMask() {
    // A zero byte stays zero when rotated, so this leaves just the part that depends on position,
    // parameter and row.
    for (uint64_t i = 0; i < kMaskPeriod; ++i) mask[i] = Unscramble(0, i, param, kScrambleTable[rowGroup][i % 15]);
  }
  // Unscrambles and sums the next stored bytes into the inflater's input.
  void Refill() {
    // Called only when the inflater has used up its input, so no unread byte of the buffer is
    // overwritten.
    uint64_t n = std::min<uint64_t>(sizeof(in), stored.size() - inPos);
    const uint8_t* p = stored.data() + inPos;
    // The mask index follows the file position, which starts behind the header and not at 0. With
    // m = 3830 and 100 bytes to do, the first run takes 10 bytes and the next starts again at mask
    // 0 with 90.
    uint64_t m = inPos % kMaskPeriod;
    // Locals, so the sum is not stored back to the object at every byte.
    uint32_t total = sum;
    const uint8_t k = key;
    uint8_t* to = in;
    for (uint64_t j = 0; j < n;) {
      // Up to the end of the mask's period, where the loop needs no test of its own.
      const uint64_t run = std::min<uint64_t>(n - j, kMaskPeriod - m);
      const uint8_t* from = mask + m;
      uint32_t at = static_cast<uint32_t>(inPos + j);
      for (uint64_t e = j + run; j < e; ++j, ++at, ++from) {
        // The container key comes off before summing: the checksum is over the scrambled bytes
        // without that key, just as PackBaseFile computed it.
        uint8_t s = static_cast<uint8_t>(p[j] ^ k);
        total += at * s;
        // Unscramble is linear in its byte: the rotated byte combined with the term of byte 0.
        to[j] = static_cast<uint8_t>(Rotl8(s, kScrambleRotate) ^ *from);
      }
      m += run;
      if (m == kMaskPeriod) m = 0;
    }
    sum = total;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(n);
    inPos += n;
  }
};

// Failures in here are not reported directly: they leave the reader done and not intact, so the
// first Next answers false. The key is 0 for a base outside a container.
TBaseBodyReader::TBaseBodyReader(ByteView stored, uint8_t key, uint8_t rowGroup) : s_(std::make_unique<TState>()) {
  TState& s = *s_;
  s.stored = stored;
  s.key = key;
  s.rowGroup = rowGroup;
  if (stored.size() < kBaseHeaderSize || rowGroup > kMaxRowGroup) {
    s.Fail();
    return;
  }
  const uint8_t* h = stored.data();
  for (uint64_t i = 0; i < kBaseHeaderSize; ++i) {
    uint8_t b = static_cast<uint8_t>(h[i] ^ key);
    if (i >= kBaseChecksumOffset && i < kBaseChecksumOffset + 4) {
      s.kept |= static_cast<uint32_t>(b) << (8 * (i - kBaseChecksumOffset));
      continue;  // the checksum counts its own field as zero
    }
    s.sum += static_cast<uint32_t>(i) * b;
  }
  // The parameter must be known before the mask is made, since every mask byte depends on it.
  s.param = static_cast<uint8_t>(h[kBaseScrambleOffset] ^ key);
  s.MakeMask();
  s.inPos = kBaseHeaderSize;
  // Window bits of -15 mean a raw deflate stream without zlib's own header and check value, so
  // only the base checksum notices altered data that still inflates.
  s.zReady = inflateInit2(&s.z, -15) == Z_OK;
  if (!s.zReady) s.Fail();
}

TBaseBodyReader::~TBaseBodyReader() {
  // inflateEnd belongs only to a successful inflateInit2; a reader that failed on its size or row
  // group has no inflater to release.
  if (s_->zReady) inflateEnd(&s_->z);
}

bool TBaseBodyReader::ReadHeader(TBaseHeader* h) const { return ReadStoredBaseHeader(s_->stored, s_->key, h); }

// Hands out the body in pieces of up to 64 KB. They come out before the checksum is known, so a
// caller must be ready to discard what it made of them when Intact is false after the last one.
bool TBaseBodyReader::Next(ByteView* piece) {
  TState& s = *s_;
  *piece = ByteView();
  if (s.done) return false;
  if (s.streamEnded) {
    // Bytes after the end of the deflate stream mean the file is not what the builder wrote.
    s.done = true;
    // The sum covers the whole file only once every stored byte went through Refill, so the
    // position is tested along with it.
    s.intact = s.z.avail_in == 0 && s.inPos == s.stored.size() && s.sum == s.kept;
    return false;
  }
  // One inflate call may take input without giving output; the loop goes on until there is a
  // piece, an end or a failure.
  for (;;) {
    if (s.z.avail_in == 0 && s.inPos < s.stored.size()) s.Refill();
    s.z.next_out = s.out;
    s.z.avail_out = sizeof(s.out);
    // Z_BUF_ERROR only says that this call could make no progress. It is not damage by itself; the
    // test at the end of the loop fails the file when no input is left.
    int rc = inflate(&s.z, Z_NO_FLUSH);
    uint64_t got = sizeof(s.out) - s.z.avail_out;
    if (rc == Z_STREAM_END) s.streamEnded = true;
    else if (rc != Z_OK && rc != Z_BUF_ERROR) return s.Fail();
    s.produced += got;
    // Tested before the piece is handed out, so a small file that inflates enormously is stopped
    // at the limit.
    if (s.produced > kMaxInflatedBaseBytes) return s.Fail();
    if (got > 0) {
      *piece = ByteView(s.out, got);
      return true;
    }
    // The stream ended without a last piece. The call goes one level deep, straight into the
    // closing checks above.
    if (s.streamEnded) return Next(piece);
    if (s.z.avail_in == 0 && s.inPos == s.stored.size()) return s.Fail();  // the input ended before the stream did
  }
}

bool TBaseBodyReader::Intact() const { return s_->done && s_->intact; }

// Reads whatever the caller left unread. Without this a caller that stopped early would get false
// from Intact even for an undamaged file.
bool TBaseBodyReader::Finish() {
  ByteView piece;
  while (Next(&piece)) {
  }
  return Intact();
}

// Builds header, deflated body, scramble and checksum in that order and answers an empty string on
// failure. The container key is not applied here; BuildContainer adds it.
std::string PackBaseFile(ByteView body, const TBaseWriteOptions& opt) {
  if (opt.RowGroup > kMaxRowGroup) return std::string();
  std::string file = "YTK";
  PutU64(file, std::bit_cast<uint64_t>(opt.Date));
  file.append(reinterpret_cast<const char*>(opt.MinVersion.data()), 6);
  PutU32(file, static_cast<uint32_t>(opt.RecordCount));
  // The checksum field stays 0 until the rest of the file is final.
  PutU32(file, 0);
  file.push_back(static_cast<char>(opt.ScrambleParam));
  PutU32(file, opt.Extra);
  // The body is deflated straight behind the header and scrambled where it lies.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH can
  // complete. The unused tail is cut off afterwards.
  file.resize(kBaseHeaderSize + deflateBound(&z, static_cast<uLong>(body.size())) + 16);
  z.next_in = const_cast<Bytef*>(body.data());
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(file.data() + kBaseHeaderSize);
  z.avail_out = static_cast<uInt>(file.size() - kBaseHeaderSize);
  int rc = deflate(&z, Z_FINISH);
  file.resize(file.size() - z.avail_out);
  deflateEnd(&z);
  // Tested after deflateEnd, so the compressor's memory is released on failure too.
  if (rc != Z_STREAM_END) return std::string();
  for (size_t p = kBaseHeaderSize; p < file.size(); ++p)
    file[p] = static_cast<char>(ScrambleBaseByte(static_cast<uint8_t>(file[p]), p, opt.ScrambleParam, opt.RowGroup));
  // Must follow the scrambling, because the reader sums the bytes as stored.
  uint32_t sum = BaseChecksum(file);
  for (int i = 0; i < 4; ++i) file[kBaseChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  return file;
}

// Depends on the file name alone, without folder, letter case or outer blanks: "TSW.YTK" gives 4,
// an unlisted name 0. Writer and reader must use the same name, or the body is unscrambled with
// the wrong row.
uint8_t BaseRowGroup(const std::string& fileName) {
  std::string n = AnsiLowerCase(Trim(ExtractFileName(fileName)));
  if (n == "krnldrv.ytk") return 1;
  if (n == "vse_ru.ytk") return 2;
  if (n == "backup.ytk") return 3;
  static const char* const kWizardBases[] = {"tsw.ytk", "bt.ytk", "prt.ytk", "scu.ytk",
                                             "bth.ytk", "exc.ytk", "esc.ytk", "net.ytk"};
  for (const char* w : kWizardBases)
    if (n == w) return 4;
  return 0;
}

double UnixTimeToBaseDate(int64_t unixSeconds) { return static_cast<double>(unixSeconds) / 86400.0 + 25569.0; }

// ---- Container ----

bool ReadContainerDirectory(ByteView container, TContainerDirectory* dir) {
  *dir = TContainerDirectory();
  const uint8_t* d = container.Need(0, kContainerDirSize);
  if (!d) return false;
  // The first byte is the key itself and is stored plain; the directory fields read below are
  // combined with it.
  uint8_t key = d[0];
  auto at = [&](uint64_t i) { return static_cast<uint8_t>(d[i] ^ key); };
  dir->Key = key;
  dir->Count = static_cast<uint16_t>(at(2) | (at(3) << 8));
  // All slots are decoded, used or not; Count says how many of them are entries.
  dir->Entries.resize(kContainerSlots);
  for (int i = 0; i < kContainerSlots; ++i) {
    uint64_t s = 8 + kContainerSlotSize * static_cast<uint64_t>(i);
    TContainerEntry& e = dir->Entries[static_cast<size_t>(i)];
    // In a slot the length is at 0, the name at 1 to 20, the size at 21 and the offset at 25. The
    // limit keeps a damaged length from taking size bytes into the name.
    size_t len = std::min<size_t>(at(s), kMaxContainerNameChars);
    for (size_t c = 0; c < len; ++c) e.Name.push_back(static_cast<char>(at(s + 1 + c)));
    uint32_t size = 0, off = 0;
    for (int b = 3; b >= 0; --b) {
      size = (size << 8) | at(s + 21 + static_cast<uint64_t>(b));
      off = (off << 8) | at(s + 25 + static_cast<uint64_t>(b));
    }
    e.Size = I32(size);
    e.Offset = I32(off);
  }
  // With too large a count the answer is false although the directory is filled in, and
  // ContainerEntryView refuses such a directory as well.
  return dir->Count <= kMaxContainerEntries;
}

bool ContainerEntryView(ByteView container, const TContainerDirectory& dir, int index, ByteView* entry) {
  *entry = ByteView();
  if (dir.Count > kMaxContainerEntries || index < 0 || index >= dir.Count ||
      static_cast<size_t>(index) >= dir.Entries.size())
    return false;
  // The view still carries the container key. ReadContainerEntry removes it in a copy, while
  // TBaseBodyReader takes the key and removes it as it reads.
  const TContainerEntry& e = dir.Entries[static_cast<size_t>(index)];
  // Both fields are signed, so a stored value of 2^31 or more arrives negative and is refused
  // here, before the casts below.
  if (e.Size <= 0 || e.Offset < 0) return false;
  *entry = container.Sub(static_cast<uint64_t>(e.Offset), static_cast<uint64_t>(e.Size));
  return !entry->empty();
}

bool ReadContainerEntry(ByteView container, const TContainerDirectory& dir, int index, std::string& dest) {
  // Cleared before anything can fail, so the caller does not go on with an earlier entry's bytes.
  dest.clear();
  ByteView e;
  if (!ContainerEntryView(container, dir, index, &e)) return false;
  dest.resize(static_cast<size_t>(e.size()));
  for (uint64_t i = 0; i < e.size(); ++i) dest[static_cast<size_t>(i)] = static_cast<char>(e.data()[i] ^ dir.Key);
  return true;
}

bool BuildContainer(const std::vector<TContainerInput>& entries, uint8_t key, std::string& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    out.clear();
    return false;
  };
  if (entries.empty() || entries.size() > static_cast<size_t>(kMaxContainerEntries))
    return fail("a container holds 1 to 255 entries");
  out.assign(kContainerDirSize, '\0');
  out[0] = static_cast<char>(key);
  out[2] = static_cast<char>(entries.size() & 0xFF);
  out[3] = static_cast<char>(entries.size() >> 8);
  uint64_t offset = kContainerDirSize;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TContainerInput& e = entries[i];
    if (e.Name.empty() || e.Name.size() > kMaxContainerNameChars)
      return fail("entry name must have 1 to 20 characters: " + e.Name);
    if (e.Data.empty()) return fail("entry is empty: " + e.Name);
    // The reader takes sizes and offsets as signed 32-bit numbers, so every one must stay below
    // 2^31.
    if (offset + e.Data.size() >= (1ull << 31)) return fail("container would reach 2 GiB");
    size_t s = 8 + kContainerSlotSize * i;
    out[s] = static_cast<char>(e.Name.size());
    std::memcpy(&out[s + 1], e.Name.data(), e.Name.size());
    for (int b = 0; b < 4; ++b) {
      out[s + 21 + static_cast<size_t>(b)] = static_cast<char>((e.Data.size() >> (8 * b)) & 0xFF);
      out[s + 25 + static_cast<size_t>(b)] = static_cast<char>((offset >> (8 * b)) & 0xFF);
    }
    // The data follow the directory in entry order without gaps; the copy loop at the end relies
    // on the same order.
    offset += e.Data.size();
  }
  // Starts at 2 because byte 0 must remain the plain key. Unused slots, all zero until now, become
  // key bytes and decode to zero again.
  for (size_t i = 2; i < kContainerDirSize; ++i) out[i] = static_cast<char>(out[i] ^ key);
  out.resize(static_cast<size_t>(offset));
  char* at = out.data() + kContainerDirSize;
  for (const TContainerInput& e : entries)
    for (char c : e.Data) *at++ = static_cast<char>(c ^ static_cast<char>(key));
  return true;
}

// ---- Load errors ----

std::string BaseDamagedText(const std::string& fileName) {
  return "YTK-001 $YTK1109 " + ExtractFileName(fileName) + " $YTK0721";
}
std::string BaseTooNewText(const std::string& fileName) {
  return "YTK-002 $YTK1109 " + ExtractFileName(fileName) + " $YTK0477";
}
std::string BaseMissingText(const std::string& fileName) {
  return "YTK-003 $YTK1109 " + ExtractFileName(fileName) + " $YTK3749";
}

// Joins the messages with semicolons: "a" and then "b" give "a;b".
void AddLoadError(std::string& errors, const std::string& text) {
  if (!errors.empty()) errors += ";";
  errors += Trim(text);
}

// ---- Signature bases ----

ByteView TStreamBody::Window(uint64_t n) {
  // Fetches only when fewer than N bytes are left. The answer may hold more than N, and holds
  // fewer only once the reader has ended, so a short window means the end of the body.
  if (buf_.size() - pos_ < n && !end_) {
    // Dropping the used bytes before reading on keeps the buffer at about N bytes plus one piece,
    // however long the body is. It also moves the bytes, so earlier windows are no longer valid.
    buf_.erase(0, static_cast<size_t>(pos_));
    pos_ = 0;
    ByteView piece;
    while (buf_.size() < n) {
      if (!r_.Next(&piece)) {
        // Set for a damaged stream as well as for a complete one; whoever owns the reader learns
        // the difference from its Intact.
        end_ = true;
        break;
      }
      buf_.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(piece.size()));
    }
  }
  return ByteView(buf_).From(pos_);
}

TSignatureReader::TSignatureReader(TBodySource& body, int32_t count) : body_(body), left_(count) {
  // No writer makes a negative count: the header is damaged.
  if (count < 0) status_ = TBodyRead::kTruncated;
}

// Reads one record and keeps its name and KeyLow, which the next record may be coded against, so
// records can only be read in order. False with the status still complete means that the header's
// count was reached.
bool TSignatureReader::Next(TVirusDescr& r) {
  if (left_ <= 0 || status_ != TBodyRead::kComplete) return false;
  // The window is as large as the largest record, so a read that fails in it means that the body
  // ended inside the record.
  TBodyCursor c(body_.Window(kMaxSignatureRecordBytes));
  auto stop = [&](TBodyRead why) {
    status_ = why;
    return false;
  };
  uint8_t f1 = 0, f2 = 0;
  if (!c.U8(&f1)) return stop(TBodyRead::kTruncated);
  // Without the second flag byte f2 stays 0, which means a full KeyHigh unless the size is single,
  // and all four sums present.
  if ((f1 & kSigHasF2) && !c.U8(&f2)) return stop(TBodyRead::kTruncated);
  if (f1 & kSigSameName) {
    r.Name = prevName_;
  } else if (f1 & kSigPrefixName) {
    uint8_t l = 0, p = 0;
    const uint8_t* tail = nullptr;
    if (!c.U8(&l) || !c.U8(&p) || (l > 1 && !(tail = c.Take(l - 1u)))) return stop(TBodyRead::kTruncated);
    // L counts the new characters plus one. After "Trojan.A", L = 2, P = 7 and the character B
    // give "Trojan.B". A prefix longer than the previous name is cut to that name.
    r.Name.assign(prevName_, 0, std::min<size_t>(p, prevName_.size()));
    if (tail) r.Name.append(reinterpret_cast<const char*>(tail), l - 1u);
  } else {
    uint8_t l = 0;
    const uint8_t* name = nullptr;
    if (!c.U8(&l)) return stop(TBodyRead::kTruncated);
    // The writer refuses empty names, so a zero length here cannot be a record.
    if (l == 0) return stop(TBodyRead::kEndMark);
    if (!(name = c.Take(l))) return stop(TBodyRead::kTruncated);
    r.Name.assign(reinterpret_cast<const char*>(name), l);
  }
  auto key = [&](uint32_t* v) {
    if (f1 & kSigDeltaKey) {
      uint16_t d = 0;
      // Deltas have 16 bits and count up from the previous record's KeyLow; they are used for
      // KeyLow alone.
      if (!c.U16(&d)) return false;
      *v = prevKey_ + d;
      return true;
    }
    return c.U32(v);
  };
  if (!key(&r.KeyLow)) return stop(TBodyRead::kTruncated);
  if (f1 & kSigSingleSize) {
    r.KeyHigh = r.KeyLow;
  } else if (f2 & kSigF2ShortHigh) {
    uint16_t h = 0;
    if (!c.U16(&h)) return stop(TBodyRead::kTruncated);
    r.KeyHigh = h;
  } else if (!c.U32(&r.KeyHigh)) {
    return stop(TBodyRead::kTruncated);
  }
  prevKey_ = r.KeyLow;
  for (int s = 0; s < 4; ++s) {
    r.Sums[s] = 0;
    // The four flags are neighbouring bits, one per sum. A missing sum stays 0, which the matcher
    // takes as not compared.
    if (f2 & (kSigF2NoSum1 << s)) continue;
    if (!c.U32(&r.Sums[s])) return stop(TBodyRead::kTruncated);
  }
  // The caller may pass the same object again, as ReadSignatureBody does, so the previous record's
  // script must be cleared.
  r.ScriptID = 0;
  if (f1 & kSigHasScript) {
    uint32_t id = 0;
    if (!c.U32(&id)) return stop(TBodyRead::kTruncated);
    r.ScriptID = I32(id);
  }
  // The whole flag byte is kept, coding bits included. WriteSignatureBody takes only
  // kSigNoSuspicion from it and works out the others anew.
  r.Flags = f1;
  prevName_ = r.Name;
  // The body moves on only after a whole record, and the name has been copied by then, so no
  // pointer into the window is still needed.
  body_.Advance(c.Pos());
  --left_;
  return true;
}

TBodyRead TSignatureReader::ReadScripts(std::vector<TYTKScript>& scripts) {
  // The scripts lie behind the last record, so all records must have been read first. After a
  // failed record the position is unknown, and its status is passed on.
  if (status_ != TBodyRead::kComplete || left_ > 0) return status_;
  // The script section: an 18-byte block with the count at 10..13, absent when shorter.
  ByteView block = body_.Window(18);
  if (block.size() < 18) return TBodyRead::kComplete;
  uint32_t n = 0;
  block.U32(10, &n);
  body_.Advance(18);
  // A count of 2^31 or more turns negative and reads no script.
  for (int32_t i = 0; i < I32(n); ++i) {
    uint32_t id = 0;
    uint16_t len = 0;
    ByteView head = body_.Window(6);
    if (!head.U32(0, &id) || !head.U16(4, &len)) return TBodyRead::kTruncated;
    if (len == 0) return TBodyRead::kEndMark;
    // The text length is known only from the six bytes before it, hence a second, larger window.
    // It may move the buffer, but ID and length are already copied.
    ByteView whole = body_.Window(6u + len);
    const uint8_t* text = whole.Need(6, len);
    if (!text) return TBodyRead::kTruncated;
    TYTKScript s;
    s.ID = I32(id);
    s.Text.assign(reinterpret_cast<const char*>(text), len);
    scripts.push_back(std::move(s));
    body_.Advance(6u + len);
  }
  return TBodyRead::kComplete;
}

TBodyRead ReadSignatureBody(ByteView body, int32_t count, std::vector<TVirusDescr>& records,
                            std::vector<TYTKScript>& scripts) {
  // What was read before a failure stays in the two lists; the answer tells the caller whether
  // they are complete.
  TViewBody source(body);
  TSignatureReader reader(source, count);
  // A record takes at least a flag byte, a same-name flag and a delta key: 3 bytes.
  ReserveRecords(records, count, body.size(), 3);
  TVirusDescr r;
  while (reader.Next(r)) records.push_back(r);
  return reader.ReadScripts(scripts);
}

bool WriteSignatureBody(const std::vector<TVirusDescr>& records, const std::vector<TYTKScript>& scripts,
                        bool compact, std::string& body, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    body.clear();
    return false;
  };
  body.clear();
  body.reserve(records.size() * 40);  // about what a record takes, so the body grows seldom
  // The first delta counts from 0, so a first record with KeyLow up to 65535 already gets the
  // short form when compact is set.
  uint32_t prevKey = 0;
  std::string prevName;
  bool first = true;
  // The flag bytes come first in the stored record but are known last, so the other fields are
  // gathered here.
  std::string rest;
  for (const TVirusDescr& r : records) {
    if (r.Name.empty() || r.Name.size() > 255) return fail("signature name must have 1 to 255 characters: " + r.Name);
    uint8_t f1 = r.Flags & kSigNoSuspicion, f2 = 0;
    rest.clear();
    // The name.
    size_t common = 0;
    if (compact && !first) {
      while (common < r.Name.size() && common < prevName.size() && common < 255 && r.Name[common] == prevName[common])
        ++common;
    }
    if (compact && !first && r.Name == prevName) {
      f1 |= kSigSameName;
    } else if (compact && !first && common >= 2 && r.Name.size() - common <= 254) {
      // The prefix form takes one byte more than the plain one for its second length, so it pays
      // from two shared characters on. The rest is limited to 254 because its length is stored
      // plus one.
      f1 |= kSigPrefixName;
      rest.push_back(static_cast<char>(1 + r.Name.size() - common));
      rest.push_back(static_cast<char>(common));
      rest += r.Name.substr(common);
    } else {
      PutStr8(rest, r.Name);
    }
    // The keys.
    bool delta = compact && r.KeyLow >= prevKey && r.KeyLow - prevKey <= 0xFFFF;
    // A KeyLow below the previous one cannot be a delta, so records that are not sorted are still
    // written correctly, only longer.
    if (delta) {
      f1 |= kSigDeltaKey;
      PutU16(rest, static_cast<uint16_t>(r.KeyLow - prevKey));
    } else {
      PutU32(rest, r.KeyLow);
    }
    if (r.KeyLow == r.KeyHigh) {
      f1 |= kSigSingleSize;
    } else if (compact && r.KeyHigh <= 0xFFFF) {
      f2 |= kSigF2ShortHigh;
      PutU16(rest, static_cast<uint16_t>(r.KeyHigh));
    } else {
      PutU32(rest, r.KeyHigh);
    }
    for (int s = 0; s < 4; ++s) {
      if (r.Sums[s] == 0)
        f2 |= static_cast<uint8_t>(kSigF2NoSum1 << s);
      else
        PutU32(rest, r.Sums[s]);
    }
    if (r.ScriptID != 0) {
      f1 |= kSigHasScript;
      PutU32(rest, static_cast<uint32_t>(r.ScriptID));
    }
    // Must come before the first byte is written: the reader looks for the second flag byte only
    // when this bit is set.
    if (f2) f1 |= kSigHasF2;
    body.push_back(static_cast<char>(f1));
    if (f2) body.push_back(static_cast<char>(f2));
    body += rest;
    prevKey = r.KeyLow;
    prevName = r.Name;
    first = false;
  }
  // Without scripts the section is left out, which ReadScripts takes as a complete body.
  if (scripts.empty()) return true;
  std::string block(18, '\0');
  uint32_t n = static_cast<uint32_t>(scripts.size());
  for (int i = 0; i < 4; ++i) block[10 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  body += block;
  for (const TYTKScript& s : scripts) {
    if (s.ID == 0) return fail("script ID 0 means no script");
    // A zero length is the reader's end mark, so an empty text would cut off the scripts after it.
    if (s.Text.empty() || s.Text.size() > 0xFFFF) return fail("script text must have 1 to 65535 bytes");
    PutU32(body, static_cast<uint32_t>(s.ID));
    PutStr16(body, s.Text);
  }
  return true;
}

// ---- Neural base ----

bool ReadNeuroBody(ByteView body, int32_t count, std::vector<TYTKNeuro>& neuros) {
  TBodyCursor c(body);
  ReserveRecords(neuros, count, body.size(), 4);
  for (int32_t i = 0; i < count; ++i) {
    TYTKNeuro n;
    uint8_t l = 0;
    uint16_t m = 0;
    // The length is tested before the bytes are read, and an empty name or text counts as damage.
    // Entries already read stay in the list.
    if (!c.U8(&l) || l == 0 || !c.Bytes(l, &n.Name)) return false;
    if (!c.U16(&m) || m == 0 || !c.Bytes(m, &n.Text)) return false;
    neuros.push_back(std::move(n));
  }
  return true;
}

bool WriteNeuroBody(const std::vector<TYTKNeuro>& neuros, std::string& body, std::string* error) {
  body.clear();
  for (const TYTKNeuro& n : neuros) {
    // The same limits the reader enforces: nothing empty, and each length must fit its one-byte or
    // two-byte field.
    if (n.Name.empty() || n.Name.size() > 255 || n.Text.empty() || n.Text.size() > 0xFFFF) {
      if (error) *error = "neuro text needs a name of 1 to 255 and a text of 1 to 65535 bytes: " + n.Name;
      body.clear();
      return false;
    }
    PutStr8(body, n.Name);
    PutStr16(body, n.Text);
  }
  return true;
}

// ---- Known-files bases ----

TBodyRead ReadFileSignBody(ByteView body, int32_t count, std::vector<TFileSign>& pairs) {
  if (count < 0) return TBodyRead::kTruncated;
  TBodyCursor c(body);
  uint32_t prev = 0;
  // The smallest pair is one byte of size difference and four of checksum.
  ReserveRecords(pairs, count, body.size(), 5);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t b = 0;
    uint32_t d = 0;
    if (!c.U8(&b)) return TBodyRead::kTruncated;
    // The top two bits choose the width of the size difference: 6, 14 or 22 bits that begin in
    // this byte, or a full 32-bit number behind it.
    switch (b >> 6) {
      case 0:
        d = b & 63u;
        break;
      case 1: {
        uint8_t x = 0;
        if (!c.U8(&x)) return TBodyRead::kTruncated;
        // For example, the bytes 0x41 0x2C give 1 * 256 + 44 = 300.
        d = (b & 63u) * 256u + x;
        break;
      }
      case 2: {
        uint16_t w = 0;
        if (!c.U16(&w)) return TBodyRead::kTruncated;
        // For example, 0x81 followed by the word 0x86A0 gives 65536 + 34464 = 100000.
        d = (b & 63u) * 65536u + w;
        break;
      }
      default:
        if (!c.U32(&d)) return TBodyRead::kTruncated;
        break;
    }
    TFileSign p;
    // Each size builds on the one before, so pairs cannot be read out of order. Two files of equal
    // size have a difference of 0.
    p.Size = prev + d;
    if (!c.U32(&p.Checksum)) return TBodyRead::kTruncated;
    prev = p.Size;
    pairs.push_back(p);
  }
  return TBodyRead::kComplete;
}

std::string WriteFileSignBody(std::vector<TFileSign> pairs) {
  // Sorting makes the differences small and not negative. Being stable, it leaves pairs of equal
  // size in the order given. The list is taken by value, so the caller's own order is untouched.
  std::stable_sort(pairs.begin(), pairs.end(), [](const TFileSign& a, const TFileSign& b) { return a.Size < b.Size; });
  std::string body;
  uint32_t prev = 0;
  for (const TFileSign& p : pairs) {
    uint32_t d = p.Size - prev;
    // The limits 64, 2^14 and 2^22 are what 6, 14 and 22 bits can hold, so the high part leaves
    // the two top bits free for the width.
    if (d < 64) {
      body.push_back(static_cast<char>(d));
    } else if (d < (1u << 14)) {
      body.push_back(static_cast<char>(0x40 | (d >> 8)));
      body.push_back(static_cast<char>(d & 0xFF));
    } else if (d < (1u << 22)) {
      body.push_back(static_cast<char>(0x80 | (d >> 16)));
      PutU16(body, static_cast<uint16_t>(d & 0xFFFF));
    } else {
      body.push_back(static_cast<char>(0xC0));
      PutU32(body, d);
    }
    PutU32(body, p.Checksum);
    prev = p.Size;
  }
  return body;
}

}  // namespace ytk
