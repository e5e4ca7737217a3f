// Base64 encoding and the lenient decoder.
#include "core/text/QBase64.h"

#include <array>
#include <cstdint>

namespace ytk {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Stands for a missing character of the last group; it is what makes a lone leftover character
// decode to v * 4 + 15.
constexpr uint8_t kPad = 255;
// Must lie outside 0..63 so that no decoded value is mistaken for it. kPad is never stored in the
// table either, so only Finish can put it in a group.
constexpr uint8_t kNotInAlphabet = 254;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNotInAlphabet;
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The three bytes of a group; sums, not ors, so the pad value carries into the first byte.
void DecodeGroup(const uint8_t g[4], uint8_t out[3]) {
  // The casts keep the low 8 bits. "TWFu" has the values 19, 22, 5, 46: 76 + 1 = 77, 352 + 1 = 353
  // or 97, 320 + 46 = 366 or 110, which is "Man".
  out[0] = static_cast<uint8_t>((g[0] << 2) + (g[1] >> 4));
  out[1] = static_cast<uint8_t>((g[1] << 4) + (g[2] >> 2));
  out[2] = static_cast<uint8_t>((g[2] << 6) + g[3]);
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The casts to uint8_t come first because a plain char may be signed, and a byte above 127
    // would then spread its sign over the other two.
    uint32_t v = (static_cast<uint8_t>(data[i]) << 16) | (static_cast<uint8_t>(data[i + 1]) << 8) |
                 static_cast<uint8_t>(data[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  size_t rest = data.size() - i;
  if (rest) {
    // The bits of the absent bytes stay 0: "M" (77) gives 19 and 16, so "TQ==".
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<uint8_t>(data[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

void TBase64Decoder::Feed(std::string_view text, std::string& out) {
  uint8_t bytes[3];
  for (char c : text) {
    uint8_t v = kDecode[static_cast<uint8_t>(c)];
    // "=" is skipped like any other foreign character, so text after padding is still decoded,
    // into the same running group.
    if (v == kNotInAlphabet) continue;
    // group_ and n_ outlive the call, so a group may be split between two pieces.
    group_[n_++] = v;
    if (n_ == 4) {
      DecodeGroup(group_, bytes);
      out.append(reinterpret_cast<const char*>(bytes), 3);
      n_ = 0;
    }
  }
}

void TBase64Decoder::Finish(std::string& out) {
  if (n_) {
    uint8_t bytes[3];
    for (int k = n_; k < 4; ++k) group_[k] = kPad;
    DecodeGroup(group_, bytes);
    // Only bytes free of padding are kept, except for a lone character, whose single byte takes
    // 255 >> 4 = 15 from it.
    out.append(reinterpret_cast<const char*>(bytes), n_ == 3 ? 2 : 1);
  }
  n_ = 0;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  TBase64Decoder d;
  d.Feed(text, out);
  d.Finish(out);
  return out;
}

}  // namespace ytk
