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
std::string EscapeMarkup(std::string_view text, const char* apos, const char* dollar, bool forXml) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += apos; break;
      case '$': r += dollar; break;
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
  return EscapeMarkup(text, "&apos;", "$", true);
}

// HTML 4 has no &apos;.
std::string HtmlEscape(std::string_view text) { return EscapeMarkup(text, "&#39;", "&#36;", false); }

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

std::string ScriptLinkArg(std::string_view name) {
  const std::string t = Trim(name);
  // A name of quotes and blanks names nothing.
  if (t.find_first_not_of(" \t'\"") == std::string::npos) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string js;
  js.reserve(t.size() * 2);
  for (char c : t) {
    const uint8_t b = static_cast<uint8_t>(c);
    switch (c) {
      case '\\': js += "\\\\"; break;
      case '"': js += "\\\""; break;
      // Doubled for the script's '...' literal, then escaped for the JavaScript string.
      case '\'': js += "\\'\\'"; break;
      default:
        // "$" so that the page's translation never expands a key that a name holds.
        if (c == '$' || b < 0x20 || b == 0x7F) {
          js += "\\x";
          js.push_back(kHex[b >> 4]);
          js.push_back(kHex[b & 0xF]);
        } else {
          js.push_back(c);
        }
    }
  }
  return HtmlEscape(js);
}

std::string HTMLFileActionLinks(const std::string& fileName, bool withTerminate, const std::string& deleteKind) {
  if (!HtmlLinksEnabled) return {};
  const std::string p = ScriptLinkArg(fileName);
  if (p.empty()) return {};
  const std::string b = ScriptLinkArg(deleteKind);
  std::string r = TranslateFormat(
      "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_k(\"%s\")'>$YTK0018</a>, "
      " <a href='Javascript:add_scr_d(\"%s\",\"%s\")'>$YTK1084</a>, "
      " <a href='Javascript:add_scr_db(\"%s\")'>$YTK1094</a>",
      {p, p, b, p});
  if (withTerminate) r += TranslateFormat(",  <a href='Javascript:add_scr_t(\"%s\")'>$YTK1599</a>", {p});
  return r;
}

}  // namespace ytk
