// Fuzzes the container: directory, every entry, and the lookup and listing over the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bases/qContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::ByteView view(data, size);
  ytk::TContainerDirectory dir;
  if (ytk::ReadContainerDirectory(view, &dir)) {
    std::string entry;
    for (int i = 0; i < dir.Count; ++i) ytk::ReadContainerEntry(view, dir, i, entry);
  }
  ytk::SetContainerSource([view](ytk::ByteView* v) {
    *v = view;
    return true;
  });
  std::vector<std::string> list;
  ytk::ListContainerFiles("main*.ytk", list);
  std::string d;
  ytk::LoadContainerFile(d, list.empty() ? "daily.ytk" : list.front());
  ytk::ResetContainerSource();
  return 0;
}
