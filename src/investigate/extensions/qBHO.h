// The browser extension list: helper objects, toolbars, browser extensions, URL search hooks and
// Explorer bars of the machine and the user, live and disabled (the "-" twin keys), each in the
// registry view it was found in. It reads and changes the registry and shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TBHOInfo {
  std::string RootKey;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
  std::string RegKey;   // ends in "-" when disabled
  std::string CLSID;    // the sub-key's or value's name, trimmed
  std::string FileName, Descr, LegalCopyright;
  int32_t CheckResult = -1;
  int32_t BHOType = 0;  // 1 helper object, 2 toolbar, 3 extension, 4 search hook, 5 Explorer bar
  uint32_t View = 0;    // the registry view every change of the entry uses
  std::string Name;     // the name as stored, which moves and deletes address
};
using TBHOInfoArray = std::vector<TBHOInfo>;

class TBHOList : public TExtListOf<TBHOInfo> {
 public:
  explicit TBHOList(TManagerSystem& sys = PlatformManagerSystem());

  // The places of kinds 1 to 5 below their roots (index 0 unused); tests lay fixtures elsewhere.
  std::string KindKeys[6];
  ytk::RootKey MachineRoot = kHkeyLocalMachine, UserRoot = kHkeyCurrentUser;

  void Refresh();
  void ScanRoot(ytk::RootKey root, const std::string& suffix, uint32_t view);
  void AddItem(TBHOInfo entry, int32_t kind);
  static int32_t GetStatus(const TBHOInfo& e) { return TwinState(e.RegKey); }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  // True only when the registration moved; RegKey follows it.
  bool SetEnabled(TBHOInfo& e, bool enable);
  bool Delete(const TBHOInfo& e);
  static std::string TypeName(int32_t kind);
  static bool IsKeyKind(int32_t kind) { return kind == 1 || kind == 3 || kind == 5; }

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0973"); }
};

}  // namespace ytk
