// The Explorer extension list: the approved shell extensions (values) and the folder column
// handlers (sub-keys) of the machine, live and disabled, in each registry view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TExplorerExtInfo {
  std::string RegKey;  // ends in "-" when disabled
  int32_t ExtKind = 0;  // 1 approved extension, 2 column handler
  std::string CLSID;    // the value's or sub-key's name, trimmed
  std::string FileName;
  std::string ExtName;  // an approved value's text; "ColumnHandler"
  std::string Descr, LegalCopyright;
  int32_t CheckResult = -1;
  uint32_t View = 0;
  std::string Name;  // as stored
};
using TExplorerExtInfoArray = std::vector<TExplorerExtInfo>;

class TExplorerExtList : public TExtListOf<TExplorerExtInfo> {
 public:
  explicit TExplorerExtList(TManagerSystem& sys = PlatformManagerSystem());

  std::string ApprovedKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  std::string ColumnHandlersKey = "SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers";
  ytk::RootKey Root = kHkeyLocalMachine;

  void Refresh();
  void ScanKey(const std::string& suffix, uint32_t view);
  void AddItem(TExplorerExtInfo entry);
  static std::string ResolveFile(const std::string& text, uint32_t view) { return ResolveInSystemFolders(text, view); }
  static int32_t GetStatus(const TExplorerExtInfo& e) { return TwinState(e.RegKey); }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  bool SetEnabled(TExplorerExtInfo& e, bool enable);
  // False for an entry without identifier; else true.
  bool Delete(const TExplorerExtInfo& e);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0972"); }
};

}  // namespace ytk
