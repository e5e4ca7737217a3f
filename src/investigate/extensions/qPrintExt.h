// The print extension list: the spooler's monitors and providers, live and disabled, each with
// the DLL it loads. The engine's clean-up after deletions removes the registrations of deleted
// files through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TPrintExtInfo {
  std::string RegKey;  // the monitors' or providers' key, "-" appended when disabled
  std::string ExtName;
  std::string DisplayName;
  std::string FileName, Descr, LegalCopyright;
  int32_t CheckResult = -1;
  int32_t ExtKind = 0;  // 1 monitor, 2 provider
};
using TPrintExtInfoArray = std::vector<TPrintExtInfo>;

class TPrintExtList : public TExtListOf<TPrintExtInfo> {
 public:
  explicit TPrintExtList(TManagerSystem& sys = PlatformManagerSystem()) : TExtListOf<TPrintExtInfo>(sys) {}

  std::string MonitorsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
  std::string ProvidersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers";
  ytk::RootKey Root = kHkeyLocalMachine;

  void Refresh();
  void ScanKey(const std::string& suffix);
  void AddItem(TPrintExtInfo entry, int32_t kind);
  static int32_t GetStatus(const TPrintExtInfo& e) { return TwinState(e.RegKey); }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  bool SetEnabled(TPrintExtInfo& e, bool enable);
  bool Delete(const TPrintExtInfo& e);
  // Deletes every registration whose file is FileName (letter case aside, whole paths only).
  void DeleteByFileName(const std::string& fileName);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  // A registered bare name is looked for as a DLL before it is copied.
  void QuarantineUnknown();
  void CopyToQuarantine(int32_t i) { TExtListOf<TPrintExtInfo>::CopyToQuarantine(i, "$YTK0973"); }
};

// The clean-up step of the engine: the machine's list read once, the registrations of each file
// deleted. InstallPrintExtCleanup points the engine's hook at it (start-up).
void DeletePrintExtensionsOf(const std::vector<std::string>& files);
void InstallPrintExtCleanup();

}  // namespace ytk
