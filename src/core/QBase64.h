// Base64 with the standard alphabet and "=" padding; the decoder is lenient, as mail needs.
#pragma once

#include <string>
#include <string_view>

namespace ytk {

// 4 characters for every 3 bytes or part of them, padded with "=", no line breaks.
std::string EncodeBase64(std::string_view data);

// Every character outside the alphabet is passed over ("=", blanks and line breaks included);
// full groups of four give 3 bytes. A tail of 2 or 3 characters gives 1 or 2 bytes, a single
// leftover character one byte of value (v * 4 + 15) mod 256, as the stored texts expect.
std::string DecodeBase64(std::string_view text);

}  // namespace ytk
