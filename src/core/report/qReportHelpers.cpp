// Report text helpers.
#include "core/report/qReportHelpers.h"

#include <array>

#include "core/text/QBase64.h"
#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"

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

// Characters that change how the text around them reads while showing nothing themselves: the
// bidi marks (the Arabic letter mark too), embeddings, overrides and isolates, and the
// zero-width ones. A page showing them
// as themselves would show "invoice<U+202E>txt.exe" as "invoiceexe.txt".
bool IsFormatChar(uint32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || (cp >= 0x200B && cp <= 0x200F) ||
         cp == 0x2060 || cp == 0xFEFF || cp == 0x061C;
}

// Code points a reference may stand for in both HTML and XML and show as themselves: not the
// controls (HTML reads a reference to 0x80..0x9F as a Windows-1252 letter, XML forbids most
// below a blank), not a surrogate, not a noncharacter, not a format character.
bool ShownByReference(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || IsFormatChar(cp)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  return cp <= 0x10FFFF;
}

// The "<U+XXXX>" form at Pos (Len bytes, code point Cp) as the page writes it.
void AppendNameForm(std::string& r, std::string_view text, size_t pos, size_t len, uint32_t cp) {
  if (!ShownByReference(cp)) {
    r += "&lt;";
    r += text.substr(pos + 1, len - 2);
    r += "&gt;";
    return;
  }
  r += "&#x";
  const int digits = cp > 0xFFFFF ? 6 : cp > 0xFFFF ? 5 : 4;
  AppendHexDigits(r, cp, digits);
  r.push_back(';');
}

// The format character (IsFormatChar) the page's bytes at Pos stand for, with its length in
// bytes; 0 when none. Of the single-byte pages only the Hebrew and Arabic ones carry any (the
// marks U+200C..U+200F); the UTF-8 page carries them all; double-byte pages carry none.
size_t PageFormatCharAt(std::string_view text, size_t pos, uint32_t* cp) {
  static const uint32_t page = AnsiCodePage();
  const auto b = static_cast<uint8_t>(text[pos]);
  if (b < 0x80) return 0;
  if (page == 65001) {
    if (b == 0xD8 && text.size() - pos >= 2 && static_cast<uint8_t>(text[pos + 1]) == 0x9C) {
      *cp = 0x061C;
      return 2;
    }
    if ((b != 0xE2 && b != 0xEF) || text.size() - pos < 3) return 0;
    const auto b1 = static_cast<uint8_t>(text[pos + 1]), b2 = static_cast<uint8_t>(text[pos + 2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    *cp = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return IsFormatChar(*cp) ? 3 : 0;
  }
  static const std::array<uint16_t, 128> table = [] {
    std::array<uint16_t, 128> t{};
    for (int v = 0x80; v < 0x100; ++v) {
      const std::u16string u = LossyPageToUtf16(std::string(1, static_cast<char>(v)));
      if (u.size() == 1 && IsFormatChar(u[0])) t[v - 0x80] = u[0];
    }
    return t;
  }();
  if (table[b - 0x80] == 0) return 0;
  *cp = table[b - 0x80];
  return 1;
}

void AppendVisibleForm(std::string& r, uint32_t cp) {
  r += "&lt;U+";
  AppendHexDigits(r, cp, 4);
  r += "&gt;";
}

// How TAB, LF, CR and DEL are written: a browser shows each as a blank or nothing, and an XML
// reader turns the first three of an attribute into blanks, so "tab" + TAB + "x" would read as
// another value's "tab x".
enum class TLayoutChars {
  References,  // XML: "&#x9;", which every reader takes back as the character
  Visible,     // a name on the page: its visible form, "<U+0009>"
  Kept         // a text whose layout is its content (a hosts line in <pre>): TAB, LF, CR as they are
};

// & < > " ' as entities, the single quote as Apos, a name's "<U+XXXX>" as AppendNameForm writes
// it, a format character as its visible form, TAB, LF, CR and DEL as Layout says. Every other
// character below a blank is written as the text of its form, "<U+0000>": a browser shows none
// of them, XML 1.0 forbids them, not even as a reference, and a name that holds one (a Run value
// "YtkUpd" + NUL) must not read as its genuine twin. The codec reads the form back as that
// character.
std::string EscapeMarkup(std::string_view text, const char* apos, const char* dollar, TLayoutChars layout) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t cp = 0;
    size_t len = 0;
    if (static_cast<uint8_t>(c) >= 0x80 && (len = PageFormatCharAt(text, i, &cp)) != 0) {
      AppendVisibleForm(r, cp);
      i += len - 1;
      continue;
    }
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<':
        len = NameCharFormAt(text, i, &cp);
        if (len == 0) {
          r += "&lt;";
        } else {
          AppendNameForm(r, text, i, len, cp);
          i += len - 1;
        }
        break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += apos; break;
      case '$': r += dollar; break;
      case '\t':
      case '\n':
      case '\r':
      case '\x7F':
        if (layout == TLayoutChars::References) {
          r += "&#x";
          AppendHexByte(r, static_cast<uint8_t>(c));
          r.push_back(';');
        } else if (layout == TLayoutChars::Visible || c == '\x7F') {
          AppendVisibleForm(r, static_cast<uint8_t>(c));
        } else {
          r.push_back(c);
        }
        break;
      default:
        if (static_cast<uint8_t>(c) < 0x20) AppendVisibleForm(r, static_cast<uint8_t>(c));
        else r.push_back(c);
        break;
    }
  }
  return r;
}

}  // namespace

namespace {

// Bytes above 0x7F that the ANSI code page leaves without a character (0x98 of Windows-1251,
// 0x81 of Windows-1252): Windows reads each as the C1 control of its value, but the XML
// declaration's decoder (iconv, and so xmllint) rejects them, and the whole file with them.
const std::array<bool, 128>& UnassignedHighBytes() {
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    for (int b = 0x80; b < 0x100; ++b) {
      const std::u16string u = LossyPageToUtf16(std::string(1, static_cast<char>(b)));
      t[b - 0x80] = u.size() != 1 || u[0] == u'?' || u[0] == 0xFFFD || (u[0] >= 0x80 && u[0] <= 0x9F);
    }
    return t;
  }();
  return table;
}

}  // namespace

std::string XmlEscape(std::string_view text) { return XMLBase64Mode ? EncodeBase64(text) : XmlEscapeText(text); }

std::string XmlEscapeText(std::string_view text) {
  const std::string r = EscapeMarkup(text, "&apos;", "$", TLayoutChars::References);
  const std::array<bool, 128>& unassigned = UnassignedHighBytes();
  bool any = false;
  for (char c : r) any = any || (static_cast<uint8_t>(c) >= 0x80 && unassigned[static_cast<uint8_t>(c) - 0x80]);
  if (!any) return r;
  std::string out;
  for (char c : r) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x80 && unassigned[b - 0x80]) {
      // The character Windows reads the byte as, by reference: the file stays readable.
      out += "&#x";
      AppendHexByte(out, b);
      out.push_back(';');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// HTML 4 has no &apos;.
std::string HtmlEscape(std::string_view text) { return EscapeMarkup(text, "&#39;", "&#36;", TLayoutChars::Visible); }

std::string HtmlEscapeLayout(std::string_view text) { return EscapeMarkup(text, "&#39;", "&#36;", TLayoutChars::Kept); }

std::string NameFormsAsReferences(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = 0;
    const size_t len = text[i] == '<' ? NameCharFormAt(text, i, &cp) : 0;
    if (len == 0) {
      r.push_back(text[i]);
    } else {
      AppendNameForm(r, text, i, len, cp);
      i += len - 1;
    }
  }
  return r;
}

TReportTexts::TReportTexts() {
  const uint32_t page = CharsetCodePage(Charset);
  saved_ = ThreadCtx().KeyTextPage;
  converting_ = page != 0 && page != AnsiCodePage();
  ThreadCtx().KeyTextPage = converting_ ? page : 0;
}

void TReportTexts::Finish(std::vector<std::string>& lines) const {
  if (!converting_) return;
  for (std::string& l : lines)
    if (l.find("<U+") != std::string::npos) l = NameFormsAsReferences(l);
}

void TReportTexts::End() {
  if (ended_) return;
  ended_ = true;
  ThreadCtx().KeyTextPage = saved_;
}

namespace {
struct TCharsetName {
  uint32_t Page;
  const char* Name;
};
// The single-byte pages of the ISO and KOI families and the East Asian multi-byte pages go by
// the names browsers know them by; the Windows pages by "windows-" and the number.
constexpr TCharsetName kCharsetNames[] = {
    {65001, "utf-8"},       {932, "shift_jis"},     {936, "gbk"},           {949, "euc-kr"},
    {950, "big5"},          {866, "ibm866"},        {20866, "koi8-r"},      {21866, "koi8-u"},
    {28591, "iso-8859-1"},  {28592, "iso-8859-2"},  {28593, "iso-8859-3"},  {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},  {28596, "iso-8859-6"},  {28597, "iso-8859-7"},  {28598, "iso-8859-8"},
    {28599, "iso-8859-9"},  {28603, "iso-8859-13"}, {28605, "iso-8859-15"}, {54936, "gb18030"},
    {20932, "euc-jp"},      {10000, "macintosh"},   {10007, "x-mac-cyrillic"},
};
// Other names mail programs label texts with.
constexpr TCharsetName kCharsetAliases[] = {
    {65001, "utf8"},        {20127, "us-ascii"},    {20127, "ascii"},       {28591, "latin1"},
    {936, "gb2312"},        {932, "sjis"},          {932, "x-sjis"},        {932, "shift-jis"},
    {949, "ks_c_5601-1987"}, {50220, "iso-2022-jp"}, {866, "cp866"},        {20866, "koi8r"},
};
}  // namespace

std::string CodePageCharset(uint32_t codePage) {
  for (const TCharsetName& n : kCharsetNames)
    if (n.Page == codePage) return n.Name;
  return "windows-" + std::to_string(codePage);
}

uint32_t CodePageOfCharsetName(std::string_view name) {
  std::string lower;
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  for (const TCharsetName& n : kCharsetNames)
    if (lower == n.Name) return n.Page;
  for (const TCharsetName& n : kCharsetAliases)
    if (lower == n.Name) return n.Page;
  for (const char* prefix : {"windows-", "cp-", "cp"}) {
    const std::string_view p(prefix);
    if (lower.size() <= p.size() || lower.compare(0, p.size(), p) != 0) continue;
    uint32_t page = 0;
    for (size_t i = p.size(); i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9' || page > 99999) return 0;
      page = page * 10 + static_cast<uint32_t>(lower[i] - '0');
    }
    return page;
  }
  return 0;
}

std::string BoolToBitText(bool value) { return value ? "1" : "0"; }

std::string UrlEncode(std::string_view text) {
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
      AppendHexByte(r, b);
    }
  }
  return r;
}

std::string PascalLiteralBody(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (c == '\'') {
      r += "''";
    } else if (b < 0x20 || b == 0x7F) {
      // A literal may not hold a line break: the character stands between two literals.
      r += "'#" + std::to_string(b) + "'";
    } else {
      r.push_back(c);
    }
  }
  return r;
}

std::string JsLinkString(std::string_view text, uint32_t codePage) {
  static constexpr std::string_view kPlain = " -_.,:;()[]{}/+=!@~*^|";
  const std::u16string chars = CodePageToUtf16(text, codePage);
  std::string js;
  js.reserve(chars.size() * 2);
  for (const char16_t u : chars) {
    const char c = static_cast<char>(u);
    if (u >= 0x80) {
      // The link holds no byte a charset could read otherwise: a trail byte of a double-byte
      // page may be a backslash or a quote of its own.
      js += "\\u";
      AppendHexDigits(js, u, 4);
    } else if (c == '\\') {
      js += "\\\\";
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kPlain.find(c) != std::string_view::npos) {
      js.push_back(c);
    } else {
      js += "\\x";
      AppendHexByte(js, static_cast<uint8_t>(u));
    }
  }
  // Nothing of the attribute's markup is left; the entities only state the last layer.
  return HtmlEscape(js);
}

std::string ScriptLinkArg(std::string_view name, uint32_t codePage) {
  // Untrimmed: Windows keeps "YtkUpd" and "YtkUpd " apart and runs either, so the link of the
  // one with the blank must not name the other.
  if (name.empty()) return {};
  return JsLinkString(PascalLiteralBody(name), codePage);
}

std::string HTMLFileActionLinks(const std::string& fileName, const TProcessIdentity* process,
                                const std::string& deleteKind) {
  if (!HtmlLinksEnabled) return {};
  const std::string p = ScriptLinkArg(fileName);
  if (p.empty()) return {};
  const std::string b = ScriptLinkArg(deleteKind);
  // A list of links reads as one sentence: every caption in lower case.
  std::string r = TranslateFormat(
      "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_k(\"%s\")'>$YTK0018</a>, "
      " <a href='Javascript:add_scr_d(\"%s\",\"%s\")'>$YTK7704</a>, "
      " <a href='Javascript:add_scr_db(\"%s\")'>$YTK1094</a>",
      {p, p, b, p});
  if (process && process->Pid != 0 && !process->Started.empty())
    r += TranslateFormat(",  <a href='Javascript:add_scr_t(\"%s\",\"%s\",\"%s\")'>$YTK1599</a>",
                         {p, std::to_string(process->Pid), ScriptLinkArg(process->Started)});
  return r;
}

std::string HtmlFooterRow(int span, const std::string& what, size_t count, size_t trusted) {
  return std::string("<TR bgColor=") + HtmlColorFooter + "><TD colspan=" + std::to_string(span) + ">" + what + " - " +
         std::to_string(count) + ", $YTK0586 - " + std::to_string(trusted);
}

}  // namespace ytk
