// Report text helpers.
#include "core/qReportHelpers.h"

#include "core/QBase64.h"
#include "core/qText.h"
#include "core/qTranslate.h"

namespace ytk {

bool XMLBase64Mode = false;
bool HtmlLinksEnabled = false;

std::string EmptyToNbsp(std::string_view text) {
  return Trim(text).empty() ? std::string("&nbsp;") : std::string(text);
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') r.push_back(c);
  }
  return r;
}

namespace {

// & < > " ' as entities, the single quote as Apos. With ForXml every control character XML 1.0
// forbids (all below a blank but TAB, LF and CR) becomes a blank: not even a character
// reference may stand for those.
std::string EscapeMarkup(std::string_view text, const char* apos, bool forXml) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += apos; break;
      case '\t':
      case '\n':
      case '\r': r.push_back(c); break;
      default: r.push_back(forXml && static_cast<uint8_t>(c) < 0x20 ? ' ' : c); break;
    }
  }
  return r;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  if (XMLBase64Mode) return EncodeBase64(text);
  return EscapeMarkup(text, "&apos;", true);
}

// HTML 4 has no &apos;.
std::string HtmlEscape(std::string_view text) { return EscapeMarkup(text, "&#39;", false); }

std::string BoolToBitText(bool value) { return value ? "1" : "0"; }

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (c == ' ') {
      r.push_back('+');
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_') {
      r.push_back(c);
    } else {
      r.push_back('%');
      r.push_back(kHex[b >> 4]);
      r.push_back(kHex[b & 0xF]);
    }
  }
  return r;
}

namespace {

// A file name as a JavaScript string inside a link attribute. Three layers read it: the script
// language (quotes removed, so it cannot leave its '...' literal), JavaScript (backslashes
// doubled, so the string yields the name itself) and HTML (entities, so "&quot;" in a name
// cannot close the JavaScript string once the browser decodes the attribute).
std::string PrepareLinkName(const std::string& fileName) {
  std::string doubled;
  for (char c : fileName) {
    doubled.push_back(c);
    if (c == '\\') doubled.push_back(c);
  }
  std::string trimmed = Trim(doubled);
  std::string p;
  for (char c : trimmed)
    if (c != '\'' && c != '"') p.push_back(c);
  // Blanks that stood between quotes: a name of quotes and blanks names nothing.
  return Trim(p);
}

}  // namespace

std::string HTMLFileActionLinks(const std::string& fileName, bool withTerminate, const std::string& deleteKind) {
  if (!HtmlLinksEnabled) return {};
  const std::string prepared = PrepareLinkName(fileName);
  if (prepared.empty()) return {};
  const std::string p = HtmlEscape(prepared);
  const std::string b = HtmlEscape(PrepareLinkName(deleteKind));
  std::string r = TranslateFormat(
      "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_k(\"%s\")'>$YTK0018</a>, "
      " <a href='Javascript:add_scr_d(\"%s\",\"%s\")'>$YTK1084</a>, "
      " <a href='Javascript:add_scr_db(\"%s\")'>$YTK1094</a>",
      {p, p, b, p});
  if (withTerminate) r += TranslateFormat(",  <a href='Javascript:add_scr_t(\"%s\")'>$YTK1599</a>", {p});
  return r;
}

}  // namespace ytk
