// Report texts for the HTML and XML reports: escaping, URL encoding, empty cells, bit texts, the
// table markup every report shares and the links that build a cure script.
#pragma once

#include <string>
#include <string_view>

namespace ytk {

// Process-wide: XML attribute texts are written as Base64 instead of escaped. Off until the
// start-up parameters switch it.
extern bool XMLBase64Mode;

// The text, or "&nbsp;" when it is blank after trimming (an HTML cell must not be empty).
std::string EmptyToNbsp(std::string_view text);
// The text without any CR or LF.
std::string RemoveLineBreaks(std::string_view text);
// In Base64 mode the Base64 of the bytes; else & < > " ' as entities, and every control
// character XML 1.0 forbids (all below a blank but TAB, LF and CR) as a blank, so a report
// stays well-formed whatever a file name or registry value holds.
std::string XmlEscape(std::string_view text);
// Text from the machine as HTML text or attribute value: & < > " ' as entities, and "$" as
// "&#36;" so that translating the page never expands a message key the machine text holds.
std::string HtmlEscape(std::string_view text);
// "1" or "0".
std::string BoolToBitText(bool value);
// Byte by byte: a blank as "+", Latin letters, digits, "-", "." and "_" as they are, every
// other byte as "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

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

// The file-action and delete-file links are written only while a system-check page is being
// written: they call the page's script functions, which other pages lack.
extern bool HtmlLinksEnabled;

// A name from the machine as the argument of a page link, which three layers read: the script
// line the page builds ("'" doubled inside its '...' literal), the JavaScript string in the
// link ("\\", "\"", "\'", and "\xNN" for "$" and control characters) and the single-quoted
// attribute (entities). The link thus yields the trimmed name itself, quotes kept. Empty for a
// name of quotes and blanks.
std::string ScriptLinkArg(std::string_view name);

// Links under a report row that add quarantine, delete and delete-at-boot lines (and, with
// WithTerminate, ending the process) to the page's cure script; DeleteKind ("32" or "64") is
// the delete line's second argument. Empty when the links are off or the name is blanks and
// quotes only. The markup is translated; the name is inserted after, untranslated.
std::string HTMLFileActionLinks(const std::string& fileName, bool withTerminate, const std::string& deleteKind);

}  // namespace ytk
