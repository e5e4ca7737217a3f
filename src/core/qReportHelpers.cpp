// Report text helpers.
#include "core/qReportHelpers.h"

#include "core/QBase64.h"
#include "core/qText.h"

namespace ytk {

bool XMLBase64Mode = false;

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

std::string XmlEscape(std::string_view text) {
  if (XMLBase64Mode) return EncodeBase64(text);
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': r.push_back(c); break;
      default:
        // Not even a character reference may stand for these in XML 1.0.
        r.push_back(static_cast<uint8_t>(c) < 0x20 ? ' ' : c);
        break;
    }
  }
  return r;
}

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

}  // namespace ytk
