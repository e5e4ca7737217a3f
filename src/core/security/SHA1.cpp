// SHA-1 after FIPS 180-1.
#include "core/security/SHA1.h"

#include <cstring>

#include "core/text/qHex.h"

namespace ytk {

static_assert(sizeof(TSHA1Context) == 96, "the context keeps the system's layout");

namespace {

constexpr uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

void Zero(TSHA1Digest& d) { d.fill(0); }

void AddBits(TSHA1Context& c, uint64_t bits) {
  uint64_t total = ((static_cast<uint64_t>(c.LengthHi) << 32) | c.LengthLo) + bits;
  c.LengthHi = static_cast<uint32_t>(total >> 32);
  c.LengthLo = static_cast<uint32_t>(total);
}

}  // namespace

void SHA1Init(TSHA1Context& context) {
  std::memset(&context, 0, sizeof context);
  context.State[0] = 0x67452301;
  context.State[1] = 0xEFCDAB89;
  context.State[2] = 0x98BADCFE;
  context.State[3] = 0x10325476;
  context.State[4] = 0xC3D2E1F0;
}

void SHA1Transform(TSHA1Context& context) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* b = context.Buffer + 4 * i;
    w[i] = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
  }
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = context.State[0], b = context.State[1], c = context.State[2], d = context.State[3],
           e = context.State[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  context.State[0] += a;
  context.State[1] += b;
  context.State[2] += c;
  context.State[3] += d;
  context.State[4] += e;
  std::memset(context.Buffer, 0, sizeof context.Buffer);
  std::memset(w, 0, sizeof w);
}

void SHA1Update(TSHA1Context& context, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  AddBits(context, static_cast<uint64_t>(count) << 3);
  while (count) {
    size_t used = context.Index & 63;
    size_t take = 64 - used < count ? 64 - used : count;
    std::memcpy(context.Buffer + used, p, take);
    context.Index = static_cast<uint32_t>(used + take);
    p += take;
    count -= take;
    if (context.Index == 64) {
      SHA1Transform(context);
      context.Index = 0;
    }
  }
}

void SHA1Final(TSHA1Context& context, TSHA1Digest& digest) {
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(context.LengthHi >> (24 - 8 * i));
    length[4 + i] = static_cast<uint8_t>(context.LengthLo >> (24 - 8 * i));
  }
  size_t used = context.Index & 63;
  static const uint8_t kPadding[64] = {0x80};
  SHA1Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  SHA1Update(context, length, 8);
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(context.State[i / 4] >> (24 - 8 * (i % 4)));
  std::memset(&context, 0, sizeof context);
}

bool SHA1OfStream(TStream& stream, TSHA1Digest& digest) {
  TSHA1Context c;
  SHA1Init(c);
  if (!ReadStreamBlocks(stream, [&c](const uint8_t* d, size_t n) { SHA1Update(c, d, n); })) {
    Zero(digest);
    return false;
  }
  SHA1Final(c, digest);
  return true;
}

bool SHA1OfFile(const std::string& fileName, TSHA1Digest& digest) {
  TSharedFileStream f;
  if (!f.Open(fileName)) {
    Zero(digest);
    return false;
  }
  return SHA1OfStream(f, digest);
}

std::string SHA1DigestToHex(const TSHA1Digest& digest) { return BytesToHex(digest.data(), digest.size()); }

}  // namespace ytk
