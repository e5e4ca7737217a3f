// Active Setup: the installed components of the machine that run a command once per user at
// logon, enabled and disabled ("-" twin key), in the native and the 32-bit registry view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "investigate/frame/qManagerFrame.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

inline constexpr char kActiveSetupComponents[] = "Software\\Microsoft\\Active Setup\\Installed Components";

struct TActiveSetupInfo {
  std::string BaseKey;       // kActiveSetupComponents, with "-" for a disabled component
  std::string ComponentKey;  // the subkey's name, trimmed
  // The subkey's name as the registry spells it, blanks kept; empty: ComponentKey.
  std::string KeyName;
  std::string File;          // the file StubPath runs, resolved
  std::string Descr;
  std::string LegalCopyright;
  int32_t CheckResult = -1;
  uint32_t View = 0;  // 0 native, kKeyWow64_32Key: read from (and changed in) the 32-bit view
};
using TASInfoArray = std::vector<TActiveSetupInfo>;

// The file's description and copyright from its version information; false when it has none.
using TVersionTextsReader = std::function<bool(const std::string& file, std::string& descr, std::string& copyright)>;
// The platform's reader (none natively).
bool ReadFileVersionTexts(const std::string& file, std::string& descr, std::string& copyright);

class TASList : public TManagerList {
 public:
  explicit TASList(TManagerSystem& sys = PlatformManagerSystem());

  // Enabled components of both views first, then the disabled ones.
  void Refresh();
  // 1 added, 0 not (no StubPath).
  int32_t Add(TActiveSetupInfo rec);
  static int32_t GetStatus(const TActiveSetupInfo& rec) { return TwinState(rec.BaseKey); }
  // True only when the key moved; BaseKey then names its new place.
  bool SetEnabled(TActiveSetupInfo& rec, bool enable);
  // The component's key with its subkeys, in its view.
  bool Delete(const TActiveSetupInfo& rec);

  int32_t Count() const override { return static_cast<int32_t>(Items.size()); }
  std::string File(int32_t i) const override { return Items[i].File; }
  int32_t CheckResult(int32_t i) const override { return Items[i].CheckResult; }
  int32_t State(int32_t i) const override { return GetStatus(Items[i]); }

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown();
  void CopyToQuarantine(int32_t i);

  TASInfoArray Items;
  TManagerSystem& Sys;
  TVersionTextsReader VersionTexts = ReadFileVersionTexts;

 private:
  void ReadBase(const std::string& suffix, uint32_t view);
};

// The system-check section and the automatic quarantine step.
std::unique_ptr<TReportSection> NewActiveSetupReportSection();
void AutoQuarantineActiveSetup();

}  // namespace ytk
