// What start-up decides before any window exists: the language and its settings file, the
// plain translation file that may replace the language base, and the process's exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/qTranslate.h"

namespace ytk::app {

// A whole hand-written text file (settings, translations, profiles, scripts) of at most 16 MiB;
// false (and Text empty) when it cannot be read or is larger.
bool ReadTextFile(const std::string& fileName, std::string& text);
// The file name with its extension replaced (or Ext appended when it has none).
std::string WithExtension(const std::string& file, const std::string& ext);
// The lines of a text, ended by LF or CR LF; a last line without its end counts.
std::vector<std::string> TextLines(const std::string& text);

// An ini file as the language settings file is read: section and key names without regard to
// letter case, values trimmed and freed of one pair of enclosing double quotes. A file that
// cannot be read reads as empty.
class TIniText {
 public:
  TIniText() = default;
  explicit TIniText(const std::string& text);
  static TIniText FromFile(const std::string& fileName);
  // Default when the section or the key is not there.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;  // lower-case names
};

// The language code: the first parameter whose upper-cased text begins with "LANG=" gives the
// rest; else the settings file's [Main] Lang; else the system locale's language identifier
// (LOCALE_ILANGUAGE, hexadecimal digits read as a decimal number): 419 gives "RU", anything else
// (409, a failed read) "EN". Every source is upper-cased and trimmed; an empty one passes on.
std::string ChooseLanguageCode(const std::vector<std::string>& params, const TIniText& loc,
                               const std::string& localeLanguageId);

// The same for languages that can be shown: a code that Available rejects (no language base
// of that name: "DE", "English") gives way to the system locale's language, or "EN" when that
// is not available either, and Note names what was asked for and what is used instead.
struct TLanguageChoice {
  std::string Code;
  std::string Note;  // empty when the language asked for is used
};
TLanguageChoice ChooseAvailableLanguage(const std::vector<std::string>& params, const TIniText& loc,
                                        const std::string& localeLanguageId,
                                        const std::function<bool(const std::string& code)>& available);

// The first parameter that reads "YG=1" or "YG=Y" (any letter case) asks for the self-guard.
bool WantsSelfGuard(const std::vector<std::string>& params);

// The settings of the chosen language's section of the settings file.
struct TLanguageSettings {
  std::string FontName;     // empty: the forms' own font
  uint8_t Charset = 204;
  int ThreadLocale = -1;    // applied when 0 or more
  std::string TxtLocDB;     // plain translation file; empty: none
};
TLanguageSettings ReadLanguageSettings(const TIniText& loc, const std::string& code);

// The line the log gets once when the language's texts, in the code page of its character set,
// hold letters beyond ASCII and the system's ANSI page is another: the controls Windows draws
// take their texts by the system's page. Empty when the texts show as they are.
std::string CodePageMismatchLine(uint8_t charset, uint32_t systemPage, bool textsBeyondAscii);

// The plain translation file: lines "YTK0063="Text"", each value enclosed in one character at
// each end, with the escapes \n, \" and \\.
class TTxtLocTable {
 public:
  // Empties the table and reads the file; false when it could not be read.
  bool Load(const std::string& fileName);
  void LoadText(const std::string& text);
  // Every "$YTK" key of Text replaced by its value, or by "[?YTKnnnn?]" when the table has none;
  // keys inside values are expanded in turn.
  std::string Translate(const std::string& text) const;
  size_t Count() const { return lines_.size(); }

 private:
  std::map<std::string, std::string> lines_;  // key without "$", upper case -> raw value
};

// The process's exit code: 1 when a threat was found, whatever else happened; else 3 when the
// run could not check what it was asked to (no scan area, a scan area or file that is not
// there, a start-up script that cannot be read or run, bases that cannot load, a start
// refused); else 4 when a scan was ended before it finished (Stop, the watchdog); else 2 when a
// suspicious file was found; else 0. So neither a run that never happened nor a cut-short one
// is taken for a clean one.
enum TExitCode : int {
  kExitClean = 0,
  kExitThreat = 1,
  kExitSuspicious = 2,
  kExitScanFailed = 3,
  kExitScanUnfinished = 4
};
int ScanExitCode(int32_t threatsFound, int32_t suspiciousFound, bool scanFailed, bool scanUnfinished = false);

}  // namespace ytk::app
