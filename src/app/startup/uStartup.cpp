// The start-up decisions: language, language settings, plain translation file, exit code.
#include "app/startup/uStartup.h"

#include <fstream>
#include <sstream>

#include "core/files/qNameStream.h"
#include "core/text/qText.h"
#include "engine/bases/qYTKTranslate.h"

namespace ytk::app {

std::string WithExtension(const std::string& file, const std::string& ext) {
  size_t dot = file.find_last_of(".\\/:");
  if (dot == std::string::npos || file[dot] != '.') return file + ext;
  return file.substr(0, dot) + ext;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A settings or translation file larger than this is not a hand-written text file.
constexpr std::streamoff kMaxTextFileBytes = 16 * 1024 * 1024;

bool ReadTextFile(const std::string& fileName, std::string& text) {
  text.clear();
  if (fileName.empty()) return false;
  std::ifstream in(NameStreamPath(fileName), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxTextFileBytes) return false;
  in.seekg(0, std::ios::beg);
  text.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(text.data(), size)) {
    text.clear();
    return false;
  }
  return true;
}

TIniText::TIniText(const std::string& text) {
  std::map<std::string, std::string>* section = nullptr;
  for (const std::string& raw : TextLines(text)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t end = line.find(']');
      if (end == std::string::npos) continue;
      section = &sections_[AnsiLowerCase(Trim(line.substr(1, end - 1)))];
      continue;
    }
    size_t eq = line.find('=');
    if (!section || eq == std::string::npos) continue;
    std::string key = AnsiLowerCase(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The first of two equal keys is the one the system's ini reader finds.
    section->emplace(key, value);
  }
}

TIniText TIniText::FromFile(const std::string& fileName) {
  std::string text;
  if (!ReadTextFile(fileName, text)) return TIniText();
  return TIniText(text);
}

std::string TIniText::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  auto s = sections_.find(AnsiLowerCase(section));
  if (s == sections_.end()) return def;
  auto k = s->second.find(AnsiLowerCase(key));
  return k == s->second.end() ? def : k->second;
}

int TIniText::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int32_t v = 0;
  return TryStrToInt(ReadString(section, key, ""), &v) ? v : def;
}

std::string ChooseLanguageCode(const std::vector<std::string>& params, const TIniText& loc,
                               const std::string& localeLanguageId) {
  for (const std::string& p : params) {
    if (StartsText("LANG=", p)) {
      std::string code = Trim(AnsiUpperCase(p.substr(5)));
      if (!code.empty()) return code;
      break;
    }
  }
  std::string code = Trim(AnsiUpperCase(loc.ReadString("Main", "Lang", "")));
  if (!code.empty()) return code;
  // "0419": the hexadecimal language identifier, read as the decimal number 419.
  int32_t id = 0;
  if (TryStrToInt(Trim(localeLanguageId.substr(0, 20)), &id) && id == 419) return "RU";
  return "EN";
}

TLanguageChoice ChooseAvailableLanguage(const std::vector<std::string>& params, const TIniText& loc,
                                        const std::string& localeLanguageId,
                                        const std::function<bool(const std::string& code)>& available) {
  TLanguageChoice c;
  c.Code = ChooseLanguageCode(params, loc, localeLanguageId);
  if (available(c.Code)) return c;
  std::string asked;
  for (const std::string& p : params) {
    if (StartsText("LANG=", p) && !Trim(p.substr(5)).empty()) {
      asked = "LANG=" + Trim(p.substr(5));
      break;
    }
  }
  if (asked.empty()) asked = "[Main] Lang=" + Trim(loc.ReadString("Main", "Lang", ""));
  std::string fallback = ChooseLanguageCode({}, TIniText(), localeLanguageId);
  if (!available(fallback)) fallback = "EN";
  // No language base at all (no database container): nothing to fall back on, and the
  // container's own line says why.
  if (!available(fallback)) return c;
  c.Code = fallback;
  c.Note = asked + ": $YTK7410 " + c.Code;
  return c;
}

bool WantsSelfGuard(const std::vector<std::string>& params) {
  for (const std::string& p : params) {
    std::string up = AnsiUpperCase(p);
    if (up == "YG=1" || up == "YG=Y") return true;
  }
  return false;
}

TLanguageSettings ReadLanguageSettings(const TIniText& loc, const std::string& code) {
  TLanguageSettings s;
  s.FontName = Trim(loc.ReadString(code, "Font", ""));
  int charset = loc.ReadInteger(code, "Charset", 204);
  s.Charset = static_cast<uint8_t>(charset >= 0 && charset <= 255 ? charset : 204);
  s.ThreadLocale = loc.ReadInteger(code, "ThreadLocale", -1);
  s.TxtLocDB = Trim(loc.ReadString(code, "TxtLocDB", ""));
  return s;
}

std::string CodePageMismatchLine(uint8_t charset, uint32_t systemPage, bool textsBeyondAscii) {
  const uint32_t page = CharsetCodePage(charset);
  if (!textsBeyondAscii || page == 0 || page == systemPage) return std::string();
  return "$YTK6050 " + std::to_string(page) + ", $YTK6051 " + std::to_string(systemPage) + ". $YTK6052";
}

bool TTxtLocTable::Load(const std::string& fileName) {
  lines_.clear();
  std::string text;
  if (!ReadTextFile(fileName, text)) return false;
  LoadText(text);
  return true;
}

void TTxtLocTable::LoadText(const std::string& text) {
  lines_.clear();
  for (const std::string& line : TextLines(text)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    lines_.emplace(AnsiUpperCase(line.substr(0, eq)), line.substr(eq + 1));
  }
}

std::string TTxtLocTable::Translate(const std::string& text) const {
  std::string result = text;
  // A value that leads back to its own key would expand for ever.
  for (int n = 0; n < kMaxKeysPerText; ++n) {
    size_t at = PosStr("$YTK", result);
    if (at == std::string::npos) break;
    std::string key = result.substr(at + 1, 7);
    std::string value;
    auto it = lines_.find(AnsiUpperCase(key));
    if (it != lines_.end() && it->second.size() >= 2) {
      value = it->second.substr(1, it->second.size() - 2);
      // The escapes in the file format's order, each everywhere before the next.
      value = ReplaceAll(ReplaceAll(value, "\\n", "\r\n"), "\\N", "\r\n");
      value = ReplaceAll(value, "\\\"", "\"");
      value = ReplaceAll(value, "\\\\", "\\");
    } else if (it != lines_.end()) {
      value.clear();
    } else {
      value = "[?" + key + "?]";
    }
    result.replace(at, std::min<size_t>(8, result.size() - at), KeyTextForThread(value));
  }
  return result;
}

int ScanExitCode(int32_t threatsFound, int32_t suspiciousFound, bool scanFailed, bool scanUnfinished) {
  if (threatsFound > 0) return kExitThreat;
  if (scanFailed) return kExitScanFailed;
  if (scanUnfinished) return kExitScanUnfinished;
  return suspiciousFound > 0 ? kExitSuspicious : kExitClean;
}

}  // namespace ytk::app
