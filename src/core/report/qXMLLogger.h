// Named sections of XML lines that a thread's searches collect for the system-check report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// True for a name the report can write as an element name: an ASCII letter or "_" first, then
// ASCII letters, digits, "_", "-" and ".". Colons are left out, as no namespace is declared.
bool IsXmlElementName(std::string_view name);
// A section name as such an element name: every other byte as "_" and two hex digits, and "_"
// in front of a name that would start with a digit, "-" or "."; "_" for an empty name. Names
// come from scripts and wizard databases too ("WIZARD-" and a run's name with blanks or
// Cyrillic letters), and their lines must reach the report.
std::string XmlSectionName(std::string_view name);

class TXMLLogger {
 public:
  // Appends the trimmed Text to the section named Section (trimmed, upper case), creating the
  // section at the end of the list; the name is written as XmlSectionName makes it. Text must
  // already be XML (callers escape their values with XmlEscape). 0 for an empty text, else 1.
  int32_t AddLine(std::string_view section, std::string_view text);
  // Removes the section (trimmed, upper case, as AddLine names it) with its lines; true when
  // there was one to remove, false when it was missing (nothing changes then).
  bool DeleteSection(std::string_view section);
  // Appends " <NAME>", each line after two blanks, and " </NAME>" for every section in order.
  void SaveToStrings(std::vector<std::string>& list) const;
  void Clear() { sections_.clear(); }

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Section> sections_;
};

}  // namespace ytk
