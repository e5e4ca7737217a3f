// Fuzzes the record readers of the smaller bases. Byte 0 picks the reader, bytes 1..8 are the
// two counts a crafted header may claim, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bases/qKMBase.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/bases/qVSEData.h"
#include "engine/bases/qYTKTranslate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::ByteView view(data, size);
  uint8_t which = 0;
  uint32_t count = 0, extra = 0;
  if (!view.U8(0, &which) || !view.U32(1, &count) || !view.U32(5, &extra)) return 0;
  ytk::ByteView body = view.From(9);
  int32_t n = static_cast<int32_t>(count);
  switch (which % 9) {
    case 0: { std::vector<ytk::TYTKTranslate> r; ytk::ReadLanguageBody(body, n, r); break; }
    case 1: { std::vector<ytk::TKeyloggerModule> r; ytk::ReadKeyloggerBody(body, n, r); break; }
    case 2: {
      std::vector<ytk::TRootkitDLLSetup> d;
      std::vector<ytk::TRootkitSetup> s;
      ytk::ReadRootkitBody(body, n, static_cast<int32_t>(extra), d, s);
      break;
    }
    case 3: { std::vector<ytk::TYTKSysChkScript> r; ytk::ReadSysChkScripts(body, n, r); break; }
    case 4: { std::vector<ytk::TYTKCustomScript> r; ytk::ReadCustomScripts(body, n, r); break; }
    case 5: { std::vector<ytk::TDriverRec> r; ytk::ReadDriverRecords(body, n, r); break; }
    case 6: {
      std::vector<ytk::TYTKCmdGroup> g;
      std::vector<ytk::TYTKCmdDescr> c;
      ytk::ReadVSERecords(body, n, g, c);
      break;
    }
    case 7: { std::vector<std::pair<uint16_t, ytk::TMemSign>> r; ytk::ReadMemSigns(body, n, r); break; }
    case 8: { std::vector<ytk::TMemDetectRec> r; ytk::ReadMemRules(body, n, r); break; }
  }
  return 0;
}
