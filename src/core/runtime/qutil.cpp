// The portable half of qutil: paths, root keys, time texts and the OEM code page.
// The folder and shell helpers are in qutilWin.cpp.
#include "core/runtime/qutil.h"

#include <chrono>
#include <cstdio>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Windows-1251 -> code page 866. Generated once from the two code pages; the characters 866
// lacks map to a look-alike (quotes, dashes, box corners) or "?".
constexpr uint8_t kWin1251ToCp866[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x3F, 0x3F, 0x27, 0x3F, 0x22, 0x3A, 0xC5, 0xD8, 0x3F, 0x25, 0x3F, 0x3C, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x27, 0x27, 0x22, 0x22, 0x07, 0x2D, 0x2D, 0x3F, 0x54, 0x3F, 0x3E, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xF6, 0xF7, 0x3F, 0xFD, 0x3F, 0xB3, 0x15, 0xF0, 0x63, 0xF2, 0x3C, 0xBF, 0x2D, 0x52, 0xF4,
    0xF8, 0x2B, 0x49, 0x69, 0x3F, 0xE7, 0x14, 0xFA, 0xF1, 0xFC, 0xF3, 0x3E, 0x3F, 0x3F, 0x3F, 0xF5,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
};

struct RootKeyName {
  RootKey key;
  const char* longName;
  const char* shortName;  // nullptr: no short form
};
constexpr RootKeyName kRootKeyNames[] = {
    {kHkeyClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {kHkeyCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {kHkeyUsers, "HKEY_USERS", "HKUS"},
    {kHkeyPerformanceData, "HKEY_PERFORMANCE_DATA", nullptr},
    {kHkeyCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {kHkeyDynData, "HKEY_DYN_DATA", nullptr},
};

// One "\\" -> "\" pass, without ReplaceAll's whole-text rule: that rule would leave a bare
// "\\" as it is and the network-path step would then make "\\\" of it.
// By character: on a double-byte page the second half of a character may be 5C.
std::string CollapseDoubleBackslashes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = AnsiCharLength(s, i);
    out.append(s, i, len);
    if (len == 1 && s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    i += len;
  }
  return out;
}

// The text ends in a "\\" that is a character by itself.
bool EndsInBackslash(std::string_view s) { return !s.empty() && FindLastCharOf(s, "\\") == s.size() - 1; }

bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty() || pattern == text) return std::string(text);
  size_t pos = PosStr(pattern, text);
  if (pos == std::string::npos) return std::string(text);
  std::string out;
  size_t from = 0;
  while (pos != std::string::npos) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + pattern.size();
    pos = PosStr(pattern, text, from);
  }
  out.append(text.substr(from));
  return out;
}

std::string NormalizeFolderPath(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.empty()) return s;
  if (!EndsInBackslash(s)) s += (s.size() == 1 && IsLatinLetter(s[0])) ? ":\\" : "\\";
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return "\\" + CollapseDoubleBackslashes(s);
  return CollapseDoubleBackslashes(s);
}

std::string NormalizePathNoTrailingSlash(std::string_view path) {
  std::string s = NormalizeFolderPath(path);
  while (EndsInBackslash(s)) s.pop_back();
  return s;
}

namespace {
size_t LastPathSeparator(std::string_view path) { return FindLastCharOf(path, "\\/:"); }
}  // namespace

std::string ExtractFileName(std::string_view path) {
  const size_t p = LastPathSeparator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
  const size_t p = LastPathSeparator(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

RootKey StrToRootKey(std::string_view name) {
  std::string n = AnsiUpperCase(Trim(name));
  for (const RootKeyName& r : kRootKeyNames) {
    if (n == r.longName || (r.shortName && n == r.shortName)) return r.key;
  }
  return 0;
}

std::string RootKeyToStr(uint64_t key) {
  // Both the sign-extended HKEY and its bare 32-bit code name the same key.
  uint64_t high = key >> 32;
  if (high != 0 && high != 0xFFFFFFFFu) return std::string();
  uint32_t code = static_cast<uint32_t>(key);
  for (const RootKeyName& r : kRootKeyNames) {
    if (code == static_cast<uint32_t>(r.key)) return r.longName;
  }
  return std::string();
}

namespace {

std::tm LocalTimeOf(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

double LocalDateTimeNow() {
  // Days from 1899-12-30, the dates' epoch, to 1970-01-01.
  constexpr double kUnixEpochDays = 25569.0;
  const auto now = std::chrono::system_clock::now();
  const std::tm tm = LocalTimeOf(std::chrono::system_clock::to_time_t(now));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const auto ymd = std::chrono::year_month_day(std::chrono::year(tm.tm_year + 1900),
                                               std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                               std::chrono::day(static_cast<unsigned>(tm.tm_mday)));
  const double days = static_cast<double>(std::chrono::sys_days(ymd).time_since_epoch().count());
  // A leap second counts as the last second of its minute.
  const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  const double dayPart = (static_cast<double>(tm.tm_hour * 3600 + tm.tm_min * 60 + sec) * 1000.0 +
                          static_cast<double>(ms)) / 86400000.0;
  return kUnixEpochDays + days + dayPart;
}

std::string MillisecondsToTimeStr(int64_t ms, bool withMs) {
  // A time of day or a time left is never negative: a late estimate shows zero.
  if (ms < 0) ms = 0;
  const long long hours = ms / 3600000;
  const int minutes = static_cast<int>((ms % 3600000) / 60000);
  const int seconds = static_cast<int>((ms % 60000) / 1000);
  char buf[64];
  if (withMs)
    std::snprintf(buf, sizeof buf, "%.2lld:%.2d:%.2d.%.3d", hours, minutes, seconds, static_cast<int>(ms % 1000));
  else
    std::snprintf(buf, sizeof buf, "%.2lld:%.2d:%.2d", hours, minutes, seconds);
  return buf;
}

std::string Win1251ToCP866(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kWin1251ToCp866[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace ytk
