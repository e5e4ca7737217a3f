// Fuzzes the PE loader: headers, section table, imports, exports and relocation over any bytes.
#include <cstddef>
#include <cstdint>

#include "core/pe/qPELoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::TPEImageLoader pe;
  if (!pe.LoadFromMemory(data, size)) return 0;
  ytk::TImportList imports;
  pe.GetImportList(imports);
  ytk::TExportList exports;
  pe.GetExportList(exports);
  for (const ytk::TExportItem& e : exports) pe.RvaToOffset(e.Rva);
  pe.FindSectionByName(".text");
  pe.CheckImage();
  pe.Relocate(pe.ImageBase() + 0x10000);
  pe.Relocate(0);
  return 0;
}
