// Report texts for the HTML and XML reports: escaping, URL encoding, empty cells, bit texts.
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
// "1" or "0".
std::string BoolToBitText(bool value);
// Byte by byte: a blank as "+", Latin letters, digits, "-", "." and "_" as they are, every
// other byte as "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

}  // namespace ytk
