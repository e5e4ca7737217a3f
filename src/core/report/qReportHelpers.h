// Report texts for the HTML and XML reports: escaping, URL encoding, empty cells, bit texts, the
// table markup every report shares and the links that build a cure script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"

namespace ytk {

// Process-wide: XML attribute texts are written as Base64 instead of escaped. Off until the
// start-up parameters switch it.
extern bool XMLBase64Mode;

// The text, or "&nbsp;" when it is blank after trimming (an HTML cell must not be empty).
std::string EmptyToNbsp(std::string_view text);
// The text without any CR or LF.
std::string RemoveLineBreaks(std::string_view text);
// In Base64 mode the Base64 of the bytes; else & < > " ' as entities, TAB, LF, CR and DEL as
// character references (an attribute keeps them so), every other control character (a NUL of
// a registry name among them) as the escaped text of its form
// "<U+0000>", which XML 1.0 allows and the name codec reads back as that character, a byte the
// ANSI code page has no character for as a reference to the C1 control Windows reads it as, and
// a name's "<U+XXXX>" as HtmlEscape writes it, so a report stays well-formed whatever a file name
// or registry value holds.
std::string XmlEscape(std::string_view text);
// The same escapes whatever the Base64 mode, for values the report names in plain text (the
// root element's folder, dates and hash).
std::string XmlEscapeText(std::string_view text);
// Text from the machine as HTML text or attribute value: & < > " ' as entities, "$" as "&#36;"
// so that translating the page never expands a message key the machine text holds, and every
// control character, TAB, LF, CR and DEL included, as the escaped text of its form (visibly,
// never as itself: "tab" + TAB + "x" does not pass for "tab x"). A
// name's "<U+XXXX>" (NameCharFormAt) becomes the reference "&#xXXXX;", so the page shows the
// character the ANSI page lacks; a form of a code point that no page shows as itself (a control,
// a lone surrogate, a noncharacter) stays escaped as the codec wrote it, "&lt;U+D800&gt;", and
// keeps naming the one code unit the name holds.
std::string HtmlEscape(std::string_view text);
// As HtmlEscape, but TAB, LF and CR stay as they are: a text whose layout is its content, shown
// in <pre> (a line of the hosts file).
std::string HtmlEscapeLayout(std::string_view text);
// A page's own text with each "<U+XXXX>" form in it written as HtmlEscape writes it, every other
// byte as it is: the interface texts of a report page built under TReportTexts.
std::string NameFormsAsReferences(std::string_view text);
// "1" or "0".
std::string BoolToBitText(bool value);
// Byte by byte: a blank as "+", Latin letters, digits, "-", "." and "_" as they are, every
// other byte as "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// The name a page's charset declaration gives the bytes of a code page ("windows-1251",
// "utf-8" for 65001, "shift_jis" for 932, ...); "windows-" and the number for a page without a
// better known name.
std::string CodePageCharset(uint32_t codePage);
// The reverse, for a charset a text is labelled with (a mail header's, any letter case): those
// names, "utf8", "us-ascii", "gb2312" and a few more that mail programs write, and "windows-",
// "cp" and a number; 0 for a name not known.
uint32_t CodePageOfCharsetName(std::string_view name);

// A report page (and its XML) being built on this thread. When the interface language's code
// page (Charset) is not the system's, the page cannot carry both the language's texts and the
// machine's names in the page it declares: for the life of this object every key text comes as a
// name text of the system's page (KeyTextForThread), and Finish writes the "<U+XXXX>" forms left
// in the page's markup as references. In the same page nothing changes, byte for byte.
class TReportTexts {
 public:
  TReportTexts();
  ~TReportTexts() { End(); }
  TReportTexts(const TReportTexts&) = delete;
  TReportTexts& operator=(const TReportTexts&) = delete;
  bool Converting() const { return converting_; }
  // Each line through NameFormsAsReferences while converting; untouched otherwise.
  void Finish(std::vector<std::string>& lines) const;
  // Key texts as they are from here on (before the page is saved: an error box must not get them
  // converted).
  void End();

 private:
  uint32_t saved_ = 0;
  bool converting_ = false;
  bool ended_ = false;
};

// Table markup of every report table. The colour texts carry their own double quotes.
inline constexpr char HtmlTableAttrs[] = "cellSpacing=1 cellPadding=2 width=\"100%\" bgColor=#ffffff border=0";
inline constexpr char HtmlHeaderRowAttrs[] = "BgColor=\"#0000FF\"";
inline constexpr char HtmlHeaderCell[] = "<TD align=center><b><font color=White>";
// A row whose file the known-files check does not vouch for.
inline constexpr char HtmlColorNormal[] = "\"#ffc06d\"";
// A row with check result 0.
inline constexpr char HtmlColorTrusted[] = "\"#00CC66\"";
inline constexpr char HtmlColorDanger[] = "\"#FF7C80\"";
inline constexpr char HtmlColorWarning[] = "\"#FFFF99\"";
inline constexpr char HtmlColorSection[] = "\"#ffc06d\"";
inline constexpr char HtmlColorFooter[] = "\"#00CC66\"";
// The summary row under a report table, one style for all of them: "<what> - 12, trusted - 3"
// (what a message key or text, the "trusted" key untranslated), spanning span cells.
std::string HtmlFooterRow(int span, const std::string& what, size_t count, size_t trusted);

// The file-action and delete-file links are written only while a system-check page is being
// written: they call the page's script functions, which other pages lack.
extern bool HtmlLinksEnabled;

// A text as the body of a '...' literal of the script language: "'" doubled, and a control
// character (a line break among them) as '#N' between two literals, so the script reads the
// very bytes of the text.
std::string PascalLiteralBody(std::string_view text);
// A text as the content of a "..." JavaScript string that stands in a javascript: link inside
// a single-quoted HTML attribute. The browser takes the entities of the attribute, drops raw
// tabs and line breaks from the link and percent-decodes it before it runs it; so every ASCII
// character but letters, digits and plain marks goes in as "\xNN" ("%", quotes, "$", "#" and
// control characters among them) and a backslash as "\\". The bytes are read as characters of
// CodePage (the page's, which is the ANSI one), and every character beyond ASCII goes in as
// "\uXXXX" (a pair of them beyond the BMP): the link is ASCII, so no charset the page is read
// in, and no trail byte of a double-byte page that looks like a backslash, changes it.
std::string JsLinkString(std::string_view text, uint32_t codePage = AnsiCodePage());
// A name from the machine as the argument of a page link that the page's script puts between
// the quotes of a script literal: the name through PascalLiteralBody, then JsLinkString, so the
// cure line names the name character for character, its blanks at either end and a NUL inside
// included. Empty only for an empty name.
std::string ScriptLinkArg(std::string_view name, uint32_t codePage = AnsiCodePage());

// Links under a report row that add quarantine, delete and delete-at-boot lines to the page's
// cure script; DeleteKind ("32" or "64") is the delete line's second argument. With Process (the
// process that runs the file, its start time known) also a line that ends that one process,
// by its id, image and start time: a reused id or another process of the image ends nothing.
// Empty when the links are off or the name is empty. The markup is translated; the name is
// inserted after, untranslated.
std::string HTMLFileActionLinks(const std::string& fileName, const TProcessIdentity* process,
                                const std::string& deleteKind);

}  // namespace ytk
