// Translation of message keys and the language values.
#include "core/runtime/qTranslate.h"

#include "core/runtime/qThreadContext.h"

namespace ytk {

std::string LanguageCode = "RU";
std::string FontName;
uint8_t Charset = 204;

const char* const VersionText = "$YTK0935 4.43 $YTK1304 23.02.2014";

uint32_t CharsetCodePage(uint8_t charset) {
  struct TPage {
    uint8_t Charset;
    uint32_t Page;
  };
  static constexpr TPage kPages[] = {{0, 1252},   {128, 932},  {129, 949},  {134, 936},  {136, 950},
                                     {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                                     {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  for (const TPage& p : kPages)
    if (p.Charset == charset) return p.Page;
  return 0;
}

TKeyTextsAsWritten::TKeyTextsAsWritten() : saved_(ThreadCtx().KeyTextPage) { ThreadCtx().KeyTextPage = 0; }

TKeyTextsAsWritten::~TKeyTextsAsWritten() { ThreadCtx().KeyTextPage = saved_; }

std::string TranslateStr(const std::string& text) {
  TTranslateIntf* t = ThreadCtx().Translate;
  return t ? t->TranslateText(text) : text;
}

std::string TranslateFormat(std::string_view fixed, std::initializer_list<std::string_view> texts) {
  // Each piece between placeholders is translated on its own, so no key can take in a
  // neighbour's bytes, and a translation that holds "%s" is never filled.
  std::string r;
  auto next = texts.begin();
  size_t from = 0;
  for (;;) {
    const size_t at = fixed.find("%s", from);
    r += TranslateStr(std::string(fixed.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
    if (at == std::string_view::npos) break;
    if (next == texts.end()) {
      r += "%s";
    } else {
      r += *next;
      ++next;
    }
    from = at + 2;
  }
  return r;
}

void TranslateStrings(std::vector<std::string>* list) {
  if (!list) return;
  for (std::string& s : *list) s = TranslateStr(s);
}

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
  // A valid code is ASCII letters and digits only, which no code page lowers otherwise.
  std::string code = LanguageCode;
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string url = folder + "ytk_" + code + ".chm";
  if (!topic.empty()) url += "::/" + topic + ".htm";
  return url;
}

}  // namespace ytk
