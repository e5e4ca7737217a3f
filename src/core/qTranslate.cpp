// Translation of message keys and the language values.
#include "core/qTranslate.h"

#include "core/qText.h"
#include "core/qThreadContext.h"

namespace ytk {

// Translates message texts through the calling thread's translator, leaving them unchanged when
// there is none. Help file paths are built from the process-wide LanguageCode, which is checked
// first.
std::string LanguageCode = "RU";
std::string FontName;
uint8_t Charset = 204;

const char* const VersionText = "$YTK0935 4.43 $YTK1304 23.02.2014";

std::string TranslateStr(const std::string& text) {
  TTranslateIntf* t = ThreadCtx().Translate;
  return t ? t->TranslateText(text) : text;
}

void TranslateStrings(std::vector<std::string>* list) {
  if (!list) return;
  for (std::string& s : *list) s = TranslateStr(s);
}

// ASCII letters and digits only, so the code cannot bring a separator or a dot into the help
// file's name.
bool IsValidLanguageCode(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::string HelpTopicUrl(const std::string& programFolder, const std::string& topic) {
  if (!IsValidLanguageCode(LanguageCode)) return std::string();
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  // Folder "C:\App", code "RU" and topic "intro" give "C:\App\ytk_ru.chm::/intro.htm".
  std::string url = folder + "ytk_" + AnsiLowerCase(LanguageCode) + ".chm";
  if (!topic.empty()) url += "::/" + topic + ".htm";
  return url;
}

}  // namespace ytk
