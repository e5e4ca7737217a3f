// Base64 with the standard alphabet and "=" padding; the decoder is lenient, as mail needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ytk {

// 4 characters for every 3 bytes or part of them, padded with "=", no line breaks.
std::string EncodeBase64(std::string_view data);

// Every character outside the alphabet is passed over ("=", blanks and line breaks included);
// full groups of four give 3 bytes. A tail of 2 or 3 characters gives 1 or 2 bytes, a single
// leftover character one byte of value (v * 4 + 15) mod 256, as the stored texts expect.
std::string DecodeBase64(std::string_view text);

// DecodeBase64 in pieces, for texts that are never held whole: the bytes of the pieces fed in
// turn and then Finish are those of DecodeBase64 of the pieces joined.
class TBase64Decoder {
 public:
  // Appends the bytes of every group the text completes.
  void Feed(std::string_view text, std::string& out);
  // Appends the bytes of the characters left over (a tail of 1 to 3) and starts afresh.
  void Finish(std::string& out);

 private:
  uint8_t group_[4] = {};
  int n_ = 0;
};

}  // namespace ytk
