// Fuzzes the version block reader: every string it keeps must come from inside the block.
#include <cstddef>
#include <cstdint>

#include "core/files/qFileVersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::TFileVersionInfo info;
  ytk::ParseVersionInfo(ytk::ByteView(data, size), info);
  uint64_t kept = 0;
  for (const ytk::TVersionStringTable& table : info.StringTables) {
    for (const auto& [name, text] : table.Values) kept += (name.size() + text.size()) * 2;
  }
  if (kept > size) __builtin_trap();
  if (info.Translations.size() * 4 > size) __builtin_trap();
  (void)info.StringValue("CompanyName");
  (void)ytk::FileVersionText(info);
  return 0;
}
