#include "app/startup/qInternalScript.h"

#include <cstring>

#include "core/text/qText.h"

namespace ytk::app {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

}  // namespace

bool AppendedScriptCheck(uint32_t a, uint32_t b, uint32_t c) { return c == a * 7u + b * 13u + 0x5A17C3E1u; }

uint8_t AppendedScriptScrambleByte(uint32_t position, uint16_t k1, uint16_t k2) {
  return static_cast<uint8_t>((k1 >> (position % 9)) + position * 31u + (k2 & 0xFFu));
}

bool ReadAppendedScriptWindow(std::string_view window, std::string* text) {
  const auto* w = reinterpret_cast<const uint8_t*>(window.data());
  // Candidates stop where a whole header no longer fits a full window; a shorter file has
  // fewer of them.
  const size_t last = kAppendedScriptWindow - kAppendedScriptHeader - 8;  // 61413
  for (size_t p = 0; p <= last && p + kAppendedScriptHeader <= window.size(); ++p) {
    if (w[p] != 'U' || !AppendedScriptCheck(U32(w + p + 1), U32(w + p + 5), U32(w + p + 9))) continue;
    const uint16_t k1 = U16(w + p + 13), k2 = U16(w + p + 15), len = U16(w + p + 17);
    std::string payload(len, '\0');
    const size_t start = p + kAppendedScriptHeader;
    const size_t have = std::min<size_t>(len, window.size() - start);
    std::memcpy(payload.data(), w + start, have);
    for (uint32_t i = 0; i < len; ++i)
      payload[i] = static_cast<char>(static_cast<uint8_t>(payload[i]) ^ AppendedScriptScrambleByte(i + 1, k1, k2));
    *text = Trim(payload);
    return true;
  }
  return false;
}

bool ReadAppendedScript(TStream& stream, std::string* text) {
  const int64_t size = stream.Size();
  if (size < 0) return false;
  const int64_t count = std::min<int64_t>(size, kAppendedScriptWindow);
  std::string window(static_cast<size_t>(count), '\0');
  if (!stream.Seek(size - count) || stream.Read(window.data(), window.size()) != count) return false;
  return ReadAppendedScriptWindow(window, text);
}

bool MakeAppendedScriptBlock(std::string_view script, uint32_t a, uint32_t b, uint16_t k1, uint16_t k2,
                             std::string* block) {
  if (script.size() > 0xFFFF) return false;
  std::string out = "U";
  Put32(out, a);
  Put32(out, b);
  Put32(out, a * 7u + b * 13u + 0x5A17C3E1u);
  Put16(out, k1);
  Put16(out, k2);
  Put16(out, static_cast<uint16_t>(script.size()));
  for (size_t i = 0; i < script.size(); ++i)
    out += static_cast<char>(static_cast<uint8_t>(script[i]) ^
                             AppendedScriptScrambleByte(static_cast<uint32_t>(i + 1), k1, k2));
  *block = std::move(out);
  return true;
}

std::vector<std::string> TakeScriptParams(std::string* script) {
  const size_t open = PosStr("//<PARAMS", *script);
  if (open == std::string::npos) return {};
  const size_t close = PosStr("PARAMS>", *script, open + 9);
  if (close == std::string::npos) return {};
  std::vector<std::string> lines;
  for (auto& line : SplitText(std::string_view(*script).substr(open + 9, close - open - 9), "\n")) {
    std::string item = Trim(line);
    if (!item.empty()) lines.push_back(std::move(item));
  }
  script->erase(open, close + 7 - open);
  return lines;
}

}  // namespace ytk::app
