// XML log sections: kept in first-use order, written as one element each.
#include "core/qXMLLogger.h"

#include "core/qLogSystem.h"
#include "core/qText.h"

namespace ytk {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsXmlElementName(std::string_view name) {
  if (name.empty() || !(IsAsciiLetter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

int32_t TXMLLogger::AddLine(std::string_view section, std::string_view text) {
  std::string line = Trim(text);
  if (line.empty()) return 0;
  std::string name = AnsiUpperCase(Trim(section));
  // Names come from scripts and database names too; one with "<", "&" or a blank in it would
  // make the whole report unreadable.
  if (!IsXmlElementName(name)) {
    AddToLog("XML log: section name \"" + name + "\" is not an XML name; line dropped", kLogError);
    return 0;
  }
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
  const std::string name = AnsiUpperCase(Trim(section));
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == name) {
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
