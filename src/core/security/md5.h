// MD5 (RFC 1321) of buffers, texts, streams and files, and the digest's text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/qStream.h"

namespace ytk {

// 88 bytes: state, message length in bits (low word first), the block being filled.
struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2];
  uint8_t Buffer[64];
};

using TMD5Digest = std::array<uint8_t, 16>;

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, size_t count);
// Pads, writes the digest and fills the context with zeros.
void MD5Final(TMD5Digest& digest, TMD5Context& context);

void MD5OfBuffer(const void* data, size_t count, TMD5Digest& digest);
// Over the bytes of the text, no terminator.
void MD5OfString(std::string_view text, TMD5Digest& digest);
// The whole stream from position 0 (see ReadStreamBlocks); the position is kept. False on a read
// error, the digest then being all zeros.
bool MD5OfStream(TStream& stream, TMD5Digest& digest);
// The file, opened with full sharing. False when it cannot be opened or read (digest all zeros).
bool MD5OfFile(const std::string& fileName, TMD5Digest& digest);

// 32 upper-case hexadecimal digits.
std::string MD5DigestToHex(const TMD5Digest& digest);

}  // namespace ytk
