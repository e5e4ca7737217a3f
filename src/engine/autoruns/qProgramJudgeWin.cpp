// The Windows half of what a program is: its version resource, and the TCP table's owners.
#include "engine/autoruns/qProgramJudge.h"

#include <windows.h>

#include "core/files/qFileVersionInfo.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"
#include "engine/autoruns/qRunResolver.h"

namespace ytk {

bool VersionResourceNamesSecurityOrWindows(const std::string& file, bool countWindows) {
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(file, info)) return false;
  const std::string company = VersionStringValue(info, "CompanyName");
  const std::string product = VersionStringValue(info, "ProductName");
  return VersionTextsNameSecurity(company, product, VersionStringValue(info, "FileDescription")) ||
         (countWindows && VersionTextsNameWindows(company, product));
}

std::string ProcessImagePath(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  std::string image;
  if (!h) return image;
  std::wstring buf(32768, L'\0');
  DWORD n = static_cast<DWORD>(buf.size());
  if (QueryFullProcessImageNameW(h, 0, buf.data(), &n)) image = NameFromWide(std::wstring_view(buf.data(), n));
  CloseHandle(h);
  return image;
}

}  // namespace ytk
