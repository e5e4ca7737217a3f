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

class TXMLLogger {
 public:
  // Appends the trimmed Text to the section named Section (trimmed, upper case), creating the
  // section at the end of the list. Text must already be XML (callers escape their values with
  // XmlEscape). 0 when nothing was added: an empty text, or a section name that is not an XML
  // name (logged, since it would break the report); else 1.
  int32_t AddLine(std::string_view section, std::string_view text);
  // Removes the section (trimmed, upper case) with its lines; true when there was one to
  // remove, false when it was missing (nothing changes then).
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
