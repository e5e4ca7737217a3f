// MD5 after RFC 1321.
#include "core/security/md5.h"

#include <cstring>

#include "core/text/qHex.h"

namespace ytk {

static_assert(sizeof(TMD5Context) == 88, "the context keeps the system's layout");

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr uint8_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Zero(TMD5Digest& d) { d.fill(0); }

}  // namespace

void MD5Init(TMD5Context& context) {
  std::memset(&context, 0, sizeof context);
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
}

void MD5Update(TMD5Context& context, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = (context.Count[0] >> 3) & 63;
  uint64_t bits = (static_cast<uint64_t>(context.Count[1]) << 32 | context.Count[0]) +
                  (static_cast<uint64_t>(count) << 3);
  context.Count[0] = static_cast<uint32_t>(bits);
  context.Count[1] = static_cast<uint32_t>(bits >> 32);
  while (count) {
    size_t take = 64 - used < count ? 64 - used : count;
    std::memcpy(context.Buffer + used, p, take);
    used += take;
    p += take;
    count -= take;
    if (used == 64) {
      Transform(context.State, context.Buffer);
      used = 0;
    }
  }
}

void MD5Final(TMD5Digest& digest, TMD5Context& context) {
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(context.Count[0] >> (8 * i));
    length[4 + i] = static_cast<uint8_t>(context.Count[1] >> (8 * i));
  }
  size_t used = (context.Count[0] >> 3) & 63;
  static const uint8_t kPadding[64] = {0x80};
  MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  MD5Update(context, length, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(context.State[i / 4] >> (8 * (i % 4)));
  std::memset(&context, 0, sizeof context);
}

void MD5OfBuffer(const void* data, size_t count, TMD5Digest& digest) {
  TMD5Context c;
  MD5Init(c);
  MD5Update(c, data, count);
  MD5Final(digest, c);
}

void MD5OfString(std::string_view text, TMD5Digest& digest) { MD5OfBuffer(text.data(), text.size(), digest); }

bool MD5OfStream(TStream& stream, TMD5Digest& digest) {
  TMD5Context c;
  MD5Init(c);
  if (!ReadStreamBlocks(stream, [&c](const uint8_t* d, size_t n) { MD5Update(c, d, n); })) {
    Zero(digest);
    return false;
  }
  MD5Final(digest, c);
  return true;
}

bool MD5OfFile(const std::string& fileName, TMD5Digest& digest) {
  TSharedFileStream f;
  if (!f.Open(fileName)) {
    Zero(digest);
    return false;
  }
  return MD5OfStream(f, digest);
}

std::string MD5DigestToHex(const TMD5Digest& digest) { return BytesToHex(digest.data(), digest.size()); }

}  // namespace ytk
