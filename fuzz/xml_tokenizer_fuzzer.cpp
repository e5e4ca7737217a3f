// Tokenizes arbitrary text and walks the tree the way callers do.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/files/qxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::TXMLParser parser;
  parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const ytk::TXMLToken*> work;
  if (parser.Root()) work.push_back(parser.Root());
  while (!work.empty()) {
    const ytk::TXMLToken* t = work.back();
    work.pop_back();
    (void)t->GetText();
    (void)t->GetAttrInt("a", 0);
    (void)t->GetAttrFloat("b", 0);
    for (int32_t i = 0; i < t->Children.Count(); ++i) work.push_back(t->Children.GetItem(i));
  }
  (void)parser.FindPath("a\\b");
  return 0;
}
