// The names of the registry's root keys.
#include "core/registry/qRootKey.h"

#include "core/text/qText.h"

namespace ytk {

namespace {

struct RootKeyName {
  RootKey key;
  const char* longName;
  const char* shortName;  // nullptr: no short form
};
constexpr RootKeyName kRootKeyNames[] = {
    {kHkeyClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {kHkeyCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {kHkeyUsers, "HKEY_USERS", "HKUS"},
    {kHkeyPerformanceData, "HKEY_PERFORMANCE_DATA", nullptr},
    {kHkeyCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {kHkeyDynData, "HKEY_DYN_DATA", nullptr},
};

}  // namespace

RootKey StrToRootKey(std::string_view name) {
  std::string n = AnsiUpperCase(Trim(name));
  for (const RootKeyName& r : kRootKeyNames) {
    if (n == r.longName || (r.shortName && n == r.shortName)) return r.key;
  }
  return 0;
}

std::string RootKeyToStr(uint64_t key) {
  // Both the sign-extended HKEY and its bare 32-bit code name the same key.
  uint64_t high = key >> 32;
  if (high != 0 && high != 0xFFFFFFFFu) return std::string();
  uint32_t code = static_cast<uint32_t>(key);
  for (const RootKeyName& r : kRootKeyNames) {
    if (code == static_cast<uint32_t>(r.key)) return r.longName;
  }
  return std::string();
}

}  // namespace ytk
