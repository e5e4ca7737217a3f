// The autorun catalogue.
#include "engine/qAutoruns.h"

#include "core/RegistryApi.h"
#include "core/qLogSystem.h"
#include "core/qRegistry.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/qParserAR.h"

namespace ytk {

TAutorunItemCfgParams ParseAutorunActionText(const std::string& text) {
  TAutorunItemCfgParams p;
  bool seen[5] = {false, false, false, false, false};
  static const char* const kNames[5] = {"enable", "disable", "delete", "restore", "defval"};
  for (const std::string& piece : SplitText(text, "|")) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(piece.substr(0, eq)), value = piece.substr(eq + 1);
    for (int i = 0; i < 5; ++i) {
      if (seen[i] || !SameText(name, kNames[i])) continue;
      seen[i] = true;
      if (i == 4) {
        p.DefVal = value;
      } else {
        int64_t n = 0;
        uint8_t code = TryStrToInt64(value, &n) ? static_cast<uint8_t>(n & 0xFF) : 0;
        uint8_t* fields[4] = {&p.EnableCode, &p.DisableCode, &p.DeleteCode, &p.RestoreCode};
        *fields[i] = code;
      }
    }
  }
  return p;
}

bool TAutorunManager::IsDuplicate(const TAutorunItem& n) const {
  for (const TAutorunItem& i : Items)
    if (i.LocationId == n.LocationId && SameText(i.FileName, n.FileName) && SameText(i.Key, n.Key) &&
        SameText(i.ValueName, n.ValueName) && SameText(i.Value, n.Value) && SameText(i.Root, n.Root))
      return true;
  return false;
}

void TAutorunManager::AddAutorunItem(const TAutorunItem& item, int32_t locationId, const std::string& actionText) {
  TAutorunItem a = item;
  a.LocationId = locationId;
  a.CfgParams = ParseAutorunActionText(actionText);
  a.View = RegistryExtraAccess & kKeyWow64_32Key;
  Parser.ParseCommandLine(a.FileName, true);
  for (const TParserARResult& r : Parser.Results) {
    a.FileName = r.Text;
    if (IsDuplicate(a)) continue;
    a.CheckResult = r.Number >= 1 ? r.Number : -1;
    Items.push_back(a);
  }
}

int32_t TAutorunManager::GetStatus(const TAutorunItem& item) {
  switch (item.CfgParams.EnableCode) {
    case 1:
    case 3:
      return !item.Key.empty() && item.Key.back() == '-' ? 0 : 1;
    case 2: {
      size_t slash = item.Key.find_last_of("\\/");
      std::string folder = NormalizePathNoTrailingSlash(slash == std::string::npos ? "" : item.Key.substr(0, slash + 1));
      return !folder.empty() && folder.back() == '-' ? 0 : 1;
    }
    default:
      return -1;
  }
}

bool TAutorunManager::IsAutorun(const std::string& name) const {
  for (const TAutorunItem& i : Items)
    if (ContainsText(Trim(i.FileName), name)) return true;
  return false;
}

}  // namespace ytk
