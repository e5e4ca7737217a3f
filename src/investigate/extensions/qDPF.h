// The downloaded program files list: the browser's register of downloaded distribution units,
// live and disabled, each with its class's file and the address it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TDPFInfo {
  std::string RegKey;  // the units' key, "-" appended when disabled
  std::string CLSID;   // the unit's sub-key name, trimmed
  std::string FileName, Descr, LegalCopyright;
  int32_t CheckResult = -1;
  std::string CodeBase;  // from the web page: only ever shown as text
  uint32_t View = 0;
  std::string Name;  // as stored
};
using TDPFInfoArray = std::vector<TDPFInfo>;

class TDPFList : public TExtListOf<TDPFInfo> {
 public:
  explicit TDPFList(TManagerSystem& sys = PlatformManagerSystem()) : TExtListOf<TDPFInfo>(sys) {}

  std::string UnitsKey = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units";
  ytk::RootKey Root = kHkeyLocalMachine;

  void Refresh();
  void ScanKey(const std::string& suffix, uint32_t view);
  void AddItem(TDPFInfo entry);
  static int32_t GetStatus(const TDPFInfo& e) { return TwinState(e.RegKey); }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  bool SetEnabled(TDPFInfo& e, bool enable);
  bool Delete(const TDPFInfo& e);
  // The cure-script link that removes the unit where it lives now.
  static std::string RemovalLink(const TDPFInfo& e);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0971"); }
  void CopyToQuarantine(int32_t i) { TExtListOf<TDPFInfo>::CopyToQuarantine(i, "$YTK0967"); }
};

}  // namespace ytk
