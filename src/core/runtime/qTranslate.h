// Translation of message keys, the language values, the version text and help topics.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// What the thread's translation dictionary offers; the engine's dictionary implements it.
class TTranslateIntf {
 public:
  virtual ~TTranslateIntf() = default;
  // Every message key of Text replaced by the current language's text.
  virtual std::string TranslateText(const std::string& text) = 0;
};

// Process-wide values of the language, written at start-up.
extern std::string LanguageCode;  // "RU" at start
extern std::string FontName;      // empty at start
extern uint8_t Charset;           // 204 at start

// The ANSI code page whose bytes a font character set draws (204: 1251), the page a language's
// texts are written in; 0 for the default and the symbol sets and a number Windows does not know.
uint32_t CharsetCodePage(uint8_t charset);

// A key's text in the page the thread's report is built in: KeyTextForThread, core/text/qText.h.

// Key texts as the language has them for the life of this object, even while a report page is
// built: the log, a window or a box that the report's thread reaches draws them by the
// language's own character set.
class TKeyTextsAsWritten {
 public:
  TKeyTextsAsWritten();
  ~TKeyTextsAsWritten();
  TKeyTextsAsWritten(const TKeyTextsAsWritten&) = delete;
  TKeyTextsAsWritten& operator=(const TKeyTextsAsWritten&) = delete;

 private:
  uint32_t saved_;
};

// Program version and date, as the About window and scripts show it.
extern const char* const VersionText;

// Text with its message keys translated by the calling thread's dictionary; unchanged on a
// thread that has none.
std::string TranslateStr(const std::string& text);
// Fixed text with its message keys translated, then each "%s" of it replaced, in order, by the
// next of Texts, which are never translated: machine text (a file named "$YTK0018.dll", a
// provider's name) keeps its bytes. A "%s" without a text stays as it is.
std::string TranslateFormat(std::string_view fixed, std::initializer_list<std::string_view> texts);
// Each line replaced by its translation; a null list is ignored.
void TranslateStrings(std::vector<std::string>* list);

// A language code may reach a file name (the help file), so only letters and digits pass.
bool IsValidLanguageCode(const std::string& code);
// The help file of the current language inside ProgramFolder ("...\ytk_ru.chm"), and with a
// topic its page ("...\ytk_ru.chm::/t_klass_spy.htm"). Empty when LanguageCode is not valid.
std::string HelpTopicUrl(const std::string& programFolder, const std::string& topic);

}  // namespace ytk
