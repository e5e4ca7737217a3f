// Fuzzes the compiled-help container reader: header, listing chunks, section names, control
// data and reset table, then every file extracted (LZX sections decoded once).
#include <cstddef>
#include <cstdint>

#include "archive/ArcCommon.h"
#include "engine/unpack/qCHMUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::TCHMUnpacker chm;
  if (!chm.Open(ytk::ByteView(data, size))) return 0;
  for (const ytk::TCHMDirItem& item : chm.Items) {
    ytk::archive::NullSink sink;
    chm.ExtractItem(sink, item);
    if (sink.count > item.Length) __builtin_trap();
  }
  return 0;
}
