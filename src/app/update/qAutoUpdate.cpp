// The updater's portable half: the mirror's key and the password forms.
#include "app/update/qAutoUpdate.h"

#include "core/text/qHex.h"
#include "core/text/qText.h"

namespace ytk::app {

// The mirror's key; its private half signs the descriptors on the mirror, never here.
const char* const kDefaultUpdateKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAow0M/AxZVEnr8OoLLt0zjAgZHrrkQD7MTjVWxpllkBSZ95JTi1tOP/nkDoKa"
    "0GjkdfxI7WQP8ArdfQVdtZVaNziTWY2OIl/KF42HJ4ghHp7sd5m+EpQoXymK2spcNNoFE2rudDfUz9tkin15meXb6TPHXeQG/uCdyp0L"
    "FSbIeWapnsI5ZuInoZksWycQt95O6URaIr28mqHoOvXES+FBzttOYW0eRxmxnPZP/B4Tjt//LlY3J7qrpYtWWwQK135YQ5pYpPN0fGJZ"
    "cugYyvWYC/YddxXO7w2geuog55V1eIW9kkw7xdpA3mzFGClHbV9o8AtNiJ7ZwI0IAfjjWkokWQIDAQAB";

namespace {

constexpr size_t kPasswordPositions = 64;

// A position-keyed mapping of its own: add a key byte and rotate by the position; reversible.
uint8_t MapByte(uint8_t b, size_t pos) {
  const uint8_t key = static_cast<uint8_t>(0x5A + pos * 37);
  const uint8_t r = static_cast<uint8_t>(pos % 7 + 1);
  const uint8_t x = static_cast<uint8_t>(b + key);
  return static_cast<uint8_t>((x << r) | (x >> (8 - r)));
}
uint8_t UnmapByte(uint8_t b, size_t pos) {
  const uint8_t key = static_cast<uint8_t>(0x5A + pos * 37);
  const uint8_t r = static_cast<uint8_t>(pos % 7 + 1);
  const uint8_t x = static_cast<uint8_t>((b >> r) | (b << (8 - r)));
  return static_cast<uint8_t>(x - key);
}

}  // namespace

std::string ScramblePassword(const std::string& password) {
  std::string out;
  out.reserve(kPasswordPositions * 2);
  for (size_t i = 0; i < kPasswordPositions; ++i) {
    const uint8_t b = i < password.size() ? static_cast<uint8_t>(password[i]) : 0;
    AppendHexByte(out, MapByte(b, i));
  }
  return out;
}

std::string UnscramblePassword(const std::string& stored) {
  const std::string s = Trim(stored);
  if (s.size() != kPasswordPositions * 2) return s;
  std::string out;
  for (size_t i = 0; i < kPasswordPositions; ++i) {
    const int hi = HexDigitValue(s[2 * i]), lo = HexDigitValue(s[2 * i + 1]);
    // Not digits after all: a typed password of that length.
    if (hi < 0 || lo < 0) return s;
    const uint8_t b = UnmapByte(static_cast<uint8_t>(hi * 16 + lo), i);
    if (b == 0) break;
    out += static_cast<char>(b);
  }
  return out;
}

}  // namespace ytk::app
