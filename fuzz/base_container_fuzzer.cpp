// Fuzzes the container: directory, every entry, the lookup and listing over the input, and the
// signature bases loaded from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bases/qAntivirus.h"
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
  // The signature bases are read while they stream in, before their checksum is known.
  ytk::TAntivirus av("/nonexistent/");
  av.LoadBases();
  ytk::ResetContainerSource();
  return 0;
}
