// XML log sections: kept in first-use order, written as one element each.
#include "core/report/qXMLLogger.h"

#include "core/text/qHex.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Collects trimmed XML lines under named sections and writes each section as one element around
// its lines. Adding and deleting build the stored name by the same steps, so both reach the same
// section whatever the letter case or outer blanks. Saving copies names and lines as stored and
// escapes nothing.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsXmlElementName(std::string_view name) {
  if (name.empty() || !(IsAsciiLetter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string XmlSectionName(std::string_view name) {
  std::string r;
  for (char c : name) {
    if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
      r.push_back(c);
    } else {
      r.push_back('_');
      AppendHexByte(r, static_cast<uint8_t>(c));
    }
  }
  // The empty test comes first, so r[0] is read only when it exists: "1 A" has become "1_20A" here
  // and ends as "_1_20A".
  if (r.empty() || !(IsAsciiLetter(r[0]) || r[0] == '_')) r.insert(r.begin(), '_');
  return r;
}

namespace {

// Upper-casing must precede the encoding: a small Cyrillic letter already turned into hex digits
// would no longer match its capital.
std::string SectionKey(std::string_view section) { return XmlSectionName(AnsiUpperCase(Trim(section))); }

}  // namespace

int32_t TXMLLogger::AddLine(std::string_view section, std::string_view text) {
  std::string line = Trim(text);
  if (line.empty()) return 0;
  std::string name = SectionKey(section);
  for (Section& s : sections_) {
    if (s.name == name) {
      s.lines.push_back(std::move(line));
      return 1;
    }
  }
  sections_.push_back(Section{std::move(name), {std::move(line)}});
  return 1;
}

bool TXMLLogger::DeleteSection(std::string_view section) {
  const std::string name = SectionKey(section);
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == name) {
      // The erase invalidates the iterator, so the loop must end here; AddLine keeps names unique,
      // so no second match is left.
      sections_.erase(it);
      return true;
    }
  }
  return false;
}

void TXMLLogger::SaveToStrings(std::vector<std::string>& list) const {
  for (const Section& s : sections_) {
    list.push_back(" <" + s.name + ">");
    for (const std::string& line : s.lines) list.push_back("  " + line);
    list.push_back(" </" + s.name + ">");
  }
}

}  // namespace ytk
