// The protocol list: the URL layer's MIME filters and protocol handlers of the machine, live and
// disabled, each with the file of its class; a registration whose class has no file is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TProtocolInfo {
  std::string RegKey;  // the protocols key, "-" appended when disabled
  std::string SubKey;  // "Filter\<name>" or "Handler\<name>"
  std::string ProtocolName;
  std::string CLSID;
  std::string FileName, Descr, LegalCopyright;
  std::string DefaultText;
  int32_t CheckResult = -1;
  int32_t ProtocolKind = 0;  // 1 filter, 2 handler
  uint32_t View = 0;
};
using TProtocolInfoArray = std::vector<TProtocolInfo>;

class TProtocolList : public TExtListOf<TProtocolInfo> {
 public:
  explicit TProtocolList(TManagerSystem& sys = PlatformManagerSystem()) : TExtListOf<TProtocolInfo>(sys) {}

  std::string ProtocolsKey = "SOFTWARE\\Classes\\PROTOCOLS";
  ytk::RootKey Root = kHkeyLocalMachine;

  void Refresh();
  void ScanKey(const std::string& suffix, uint32_t view);
  void AddItem(TProtocolInfo entry, int32_t kind);
  static int32_t GetStatus(const TProtocolInfo& e) { return TwinState(e.RegKey); }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }
  bool SetEnabled(TProtocolInfo& e, bool enable);
  bool Delete(const TProtocolInfo& e);
  // The grid's kind cell, a key and the name: "$YTK6200 <mime>" (protocol) or "$YTK6201 <scheme>" (handler).
  static std::string KindText(const TProtocolInfo& e);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0974"); }
};

}  // namespace ytk
