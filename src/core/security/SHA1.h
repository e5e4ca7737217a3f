// SHA-1 (FIPS 180-1) of streams and files, and the digest's text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/qStream.h"

namespace ytk {

// 96 bytes: state, message length in bits (high word, then low), the block being filled and
// the number of bytes in it.
struct TSHA1Context {
  uint32_t State[5];
  uint32_t LengthHi;
  uint32_t LengthLo;
  uint8_t Buffer[64];
  uint32_t Index;
};

using TSHA1Digest = std::array<uint8_t, 20>;

void SHA1Init(TSHA1Context& context);
void SHA1Update(TSHA1Context& context, const void* data, size_t count);
// Pads (0x80, zeros, the 64-bit big-endian bit length), writes the digest (state words most
// significant byte first) and fills the context with zeros.
void SHA1Final(TSHA1Context& context, TSHA1Digest& digest);
// Compresses the 64-byte block in Buffer into the state, then fills Buffer with zeros.
void SHA1Transform(TSHA1Context& context);

// The whole stream from position 0 (see ReadStreamBlocks); the position is kept. False on a read
// error, the digest then being all zeros.
bool SHA1OfStream(TStream& stream, TSHA1Digest& digest);
// The file, opened with full sharing. False when it cannot be opened or read (digest all zeros).
bool SHA1OfFile(const std::string& fileName, TSHA1Digest& digest);

// 40 upper-case hexadecimal digits.
std::string SHA1DigestToHex(const TSHA1Digest& digest);

}  // namespace ytk
