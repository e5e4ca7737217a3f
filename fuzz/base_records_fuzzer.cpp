// Fuzzes the record readers of the signature, neural and known-files bases. The first four
// bytes are the header's record count (as a crafted base may claim anything), the rest the body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bases/qBaseFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::ByteView view(data, size);
  uint32_t count = 0;
  if (!view.U32(0, &count)) return 0;
  ytk::ByteView body = view.From(4);
  std::vector<ytk::TVirusDescr> records;
  std::vector<ytk::TYTKScript> scripts;
  ytk::ReadSignatureBody(body, static_cast<int32_t>(count), records, scripts);
  std::vector<ytk::TYTKNeuro> neuros;
  ytk::ReadNeuroBody(body, static_cast<int32_t>(count), neuros);
  std::vector<ytk::TFileSign> pairs;
  ytk::ReadFileSignBody(body, static_cast<int32_t>(count), pairs);
  return 0;
}
