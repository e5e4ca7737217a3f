// The Windows side of the registry family: the session end and a key's access list kept across
// a reset.
#include "script/qScriptFunctions.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

#include "core/security/qNTSecurity.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"

namespace ytk {

bool Win32ExitWindows(uint32_t flags) { return ExitWindowsEx(flags, 0) != 0; }

// The key's access list as a self-relative descriptor, for RestoreRegKeySecurity.
bool SaveRegKeySecurity(RootKey root, const std::string& key, std::string* saved) {
  const std::string object = RegKeySecurityObjectName(root, key);
  if (object.empty()) return false;
  std::wstring name = NameToWide(object);
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(name.data(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const DWORD size = GetSecurityDescriptorLength(sd);
  saved->assign(static_cast<const char*>(sd), size);
  LocalFree(sd);
  return size > 0;
}

bool RestoreRegKeySecurity(RootKey root, const std::string& key, const std::string& saved) {
  if (saved.empty()) return false;
  std::string copy = saved;
  PSECURITY_DESCRIPTOR sd = copy.data();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorControl(sd, &control, &revision))
    return false;
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const std::string object = RegKeySecurityObjectName(root, key);
  if (object.empty()) return false;
  std::wstring name = NameToWide(object);
  return SetNamedSecurityInfoW(name.data(), SE_REGISTRY_KEY, what, nullptr, nullptr, present ? dacl : nullptr,
                               nullptr) == ERROR_SUCCESS;
}

uint32_t ScriptLastError() { return GetLastError(); }

}  // namespace ytk
