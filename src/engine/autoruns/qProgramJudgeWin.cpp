// The Windows half of what a program is: its version resource, and the TCP table's owners.
#include "engine/autoruns/qProgramJudge.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/files/qFileVersionInfo.h"
#include "core/security/qSignCheck.h"
#include "core/security/wintrust.h"
#include "core/text/qText.h"
#include "engine/autoruns/qRunResolver.h"
#include "engine/network/qIPPorts.h"

namespace ytk {

bool VersionResourceNamesSecurityOrWindows(const std::string& file, bool countWindows) {
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(file, info)) return false;
  const std::string company = VersionStringValue(info, "CompanyName");
  const std::string product = VersionStringValue(info, "ProductName");
  return VersionTextsNameSecurity(company, product, VersionStringValue(info, "FileDescription")) ||
         (countWindows && VersionTextsNameWindows(company, product));
}

bool SignerNamesSecurityOrWindows(const std::string& file, bool countWindows) {
  // Only a signature the trust provider accepts names anyone.
  if (!CheckFileInCatalog(file, 2)) return false;
  TCheckResult r;
  if (!GetFileSignInfo(file, r)) return false;
  const std::string& subject = r.Signer.SubjectName;
  return VersionTextsNameSecurity(subject, "", "") || (countWindows && VersionTextsNameWindows(subject, subject));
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

uint32_t ListeningTcpPid(uint16_t port) {
  std::unique_ptr<IIPHelperApi> api = NewSystemIPHelperApi();
  if (!api->LoadIPHelper() || !api->HasExtendedTables()) return 0;
  constexpr uint32_t kOwnerPidListener = 3;  // TCP_TABLE_OWNER_PID_LISTENER
  struct Family {
    uint32_t id, rowBytes, portAt, pidAt;
  };
  // MIB_TCPROW_OWNER_PID and MIB_TCP6ROW_OWNER_PID: the local port in network order.
  for (const Family f : {Family{2, 24, 8, 20}, Family{23, 56, 20, 52}}) {
    std::string buf(64 * 1024, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
      uint32_t size = static_cast<uint32_t>(buf.size());
      const uint32_t rc = api->GetExtendedTcpTable(buf.data(), &size, false, f.id, kOwnerPidListener);
      if (rc == ERROR_INSUFFICIENT_BUFFER && size > buf.size() && size < (64u << 20)) {
        buf.assign(size, '\0');
        continue;
      }
      if (rc != NO_ERROR) break;
      uint32_t count = 0;
      std::memcpy(&count, buf.data(), 4);
      const uint64_t fit = (std::min<uint64_t>(size, buf.size()) - 4) / f.rowBytes;
      for (uint64_t i = 0; i < std::min<uint64_t>(count, fit); ++i) {
        const char* row = buf.data() + 4 + i * f.rowBytes;
        uint32_t p = 0, pid = 0;
        std::memcpy(&p, row + f.portAt, 4);
        std::memcpy(&pid, row + f.pidAt, 4);
        if (((p & 0xFF) << 8 | ((p >> 8) & 0xFF)) == port && pid != 0) return pid;
      }
      break;
    }
  }
  return 0;
}

}  // namespace ytk
