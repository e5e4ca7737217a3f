// The control-panel applet list: the ".cpl" files of the Windows folder, the system folders and
// the Windows folder's "DisabledCPL\", where disabling moves an applet. Files only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TCPLInfo {
  std::string CPLName;   // the file's name as found
  std::string FileName;  // the full path; follows the file when it moves
  std::string Descr, LegalCopyright;
  int32_t CheckResult = -1;
};
using TCPLInfoArray = std::vector<TCPLInfo>;

class TCPLList : public TExtListOf<TCPLInfo> {
 public:
  explicit TCPLList(TManagerSystem& sys = PlatformManagerSystem());

  // The folders, each with its trailing "\"; SysWow64Folder empty where Windows keeps none.
  std::string WindowsFolder, SystemFolder, SysWow64Folder;
  // ForceDeleteFile; tests give their own.
  std::function<bool(const std::string&)> DeleteFileFn;

  void Refresh();
  void ScanFolder(const std::string& folder);
  void AddItem(TCPLInfo entry);
  static int32_t GetStatus(const TCPLInfo& e);
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  std::string DisabledFolder() const;
  // True only when the file moved (a taken name moves nothing); FileName follows the file. A
  // 32-bit applet is enabled into SysWOW64 where there is one, any other into the system folder.
  bool SetEnabled(TCPLInfo& e, bool enable);
  bool Delete(const TCPLInfo& e);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0966"); }
  void CopyToQuarantine(int32_t i) { TExtListOf<TCPLInfo>::CopyToQuarantine(i, "$YTK0966"); }
};

// Whether the file is a PE image for the 32-bit x86 machine.
bool IsPE32File(const std::string& fileName);
// Moves a file without replacing one that exists at the target.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace ytk
