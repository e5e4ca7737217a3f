#include "engine/unpack/UnRAR.h"

namespace ytk {

archive::TRAROpenArchiveEx RAROpenArchiveEx = nullptr;
archive::TRARCloseArchive RARCloseArchive = nullptr;
archive::TRARReadHeaderEx RARReadHeaderEx = nullptr;
archive::TRARProcessFile RARProcessFile = nullptr;

dllunit::TImportArray RarImportTable() {
  return {
      {"RAROpenArchiveEx", reinterpret_cast<void**>(&RAROpenArchiveEx)},
      {"RARCloseArchive", reinterpret_cast<void**>(&RARCloseArchive)},
      {"RARReadHeaderEx", reinterpret_cast<void**>(&RARReadHeaderEx)},
      {"RARProcessFile", reinterpret_cast<void**>(&RARProcessFile)},
  };
}

void UnbindRarEntryPoints() {
  RAROpenArchiveEx = nullptr;
  RARCloseArchive = nullptr;
  RARReadHeaderEx = nullptr;
  RARProcessFile = nullptr;
}

}  // namespace ytk
