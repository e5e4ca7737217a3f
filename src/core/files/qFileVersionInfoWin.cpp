// The platform's version reader: GetFileVersionInfoW hands over the block, our reader walks it.
#include <windows.h>

#include <vector>

#include "core/files/qFileVersionInfo.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"

namespace ytk {

bool ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info) {
  info = TFileVersionInfo{};
  DWORD handle = 0;
  const std::wstring wide = WidePath(fileName);
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
  if (size == 0 || size > kMaxVersionInfoBufferBytes) return false;
  std::vector<uint8_t> buffer(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, buffer.data())) return false;
  const TVersionInfoStatus st = ParseVersionInfo(ByteView(buffer.data(), buffer.size()), info);
  // A damaged block still gives what was read before the damage, as the reader's queries would.
  return st != TVersionInfoStatus::kNotVersionInfo && (info.HasFixedInfo || !info.StringTables.empty());
}

std::string VersionStringValue(const TFileVersionInfo& info, std::string_view name) {
  const std::u16string text = info.StringValue(name);
  if (text.empty()) return {};
  // Whole, and a "<U+XXXX>" the resource spells out stays literal text: "Micr<U+006F>soft" is
  // never shown as the maker it imitates.
  return TextFromUtf16(text);
}

}  // namespace ytk
