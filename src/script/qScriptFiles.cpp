// The file and quarantine-search family of the script library: the rules that need no system
// (mask lists, the day-date texts and their test, the version-item texts); the work on files is
// qScriptFilesWin.cpp.
#include "script/qUserScripting.h"

#include <cstdio>

#include "core/files/qFileVersionInfo.h"
#include "core/text/qText.h"

namespace ytk {

std::vector<std::string> ScriptMaskList(const std::string& text, bool blanksSeparate) {
  std::string t = Trim(text);
  for (char& ch : t)
    if (ch == ';') ch = ',';
  if (blanksSeparate) {
    for (size_t p = t.find("  "); p != std::string::npos; p = t.find("  ")) t.erase(p, 1);
    for (char& ch : t)
      if (ch == ' ') ch = ',';
  }
  std::vector<std::string> masks;
  size_t start = 0;
  for (;;) {
    const size_t comma = t.find(',', start);
    const std::string piece = AnsiLowerCase(Trim(t.substr(start, comma == std::string::npos ? std::string::npos
                                                                                            : comma - start)));
    if (!piece.empty()) masks.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return masks;
}

int64_t ScriptDayNumber(int year, int month, int day) {
  // Days since 1899-12-30 of a proleptic Gregorian date (the system's date numbering).
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 1970-01-01 is day 25569
}

int64_t ScriptParseDayDate(const std::string& text) {
  const std::string t = Trim(text);
  int d = 0, m = 0, y = 0;
  char tail = 0;
  if (std::sscanf(t.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) != 3) return 0;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return 0;
  return ScriptDayNumber(y, m, d);
}

bool ScriptDatesPass(int64_t created, int64_t changed, int64_t earliest, int64_t latest) {
  // Either day may satisfy each bound: a file made long ago but changed recently is taken.
  if (earliest != 0 && created < earliest && changed < earliest) return false;
  if (latest != 0 && created > latest && changed > latest) return false;
  return true;
}

std::string ScriptVersionItem(const TFileVersionInfo* info, int64_t type,
                              const std::function<std::string(const char*)>& text) {
  auto four = [](uint32_t ms, uint32_t ls) {
    char b[64];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    return std::string(b);
  };
  auto two = [](uint32_t ms, uint32_t ls) {
    return std::to_string(static_cast<int32_t>(ms)) + "." + std::to_string(static_cast<int32_t>(ls));
  };
  if (type == 10) return std::to_string(info ? static_cast<int32_t>(info->FileVersionMS) : 0);
  if (!info) return std::string();
  switch (type) {
    case 1: return text("CompanyName");
    case 2: return text("FileDescription");
    case 3: {
      const std::string s = text("FileVersion");
      return !s.empty() || !info->HasFixedInfo ? s : four(info->FileVersionMS, info->FileVersionLS);
    }
    case 4: return text("InternalName");
    case 5: return text("LegalCopyright");
    case 6: {
      const std::string s = text("ProductVersion");
      return !s.empty() || !info->HasFixedInfo ? s : four(info->ProductVersionMS, info->ProductVersionLS);
    }
    case 7: return text("ProductName");
    case 8: return info->HasFixedInfo ? two(info->FileVersionMS, info->FileVersionLS) : std::string();
    case 9: return info->HasFixedInfo ? two(info->ProductVersionMS, info->ProductVersionLS) : std::string();
    default: return std::string();
  }
}

}  // namespace ytk
