// The Windows side of the registry family: the session end and a key's access list kept across
// a reset.
#include "script/qScriptFunctions.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/registry/qRootKey.h"
#include "core/security/qNTSecurity.h"
#include "core/text/qText.h"

namespace ytk {

bool Win32ExitWindows(uint32_t flags) { return ExitWindowsEx(flags, 0) != 0; }

namespace {

// The key itself, opened as the registry class opens a key it changes (a registry link on the
// way is never followed), in the view of the delete that follows; 0 when it cannot be.
RegKey OpenKeyItself(RootKey root, const std::string& key, uint32_t access) {
  RegKey h = 0;
  if (key.empty() || Win32RegistryApi().OpenKeyAsIs(root, key, access | (RegistryExtraAccess & kKeyWow64Res), false, &h,
                                                    nullptr) != kErrorSuccess)
    return 0;
  return h;
}

}  // namespace

// The key's access list as a self-relative descriptor, for RestoreRegKeySecurity.
bool SaveRegKeySecurity(RootKey root, const std::string& key, std::string* saved) {
  const RegKey h = OpenKeyItself(root, key, READ_CONTROL);
  if (!h) return false;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  const DWORD rc = GetSecurityInfo(reinterpret_cast<HANDLE>(h), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, &dacl, nullptr, &sd);
  Win32RegistryApi().CloseKey(h);
  if (rc != ERROR_SUCCESS) return false;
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
  const RegKey h = OpenKeyItself(root, key, WRITE_DAC);
  if (!h) return false;
  const bool ok = SetSecurityInfo(reinterpret_cast<HANDLE>(h), SE_REGISTRY_KEY, what, nullptr, nullptr,
                                  present ? dacl : nullptr, nullptr) == ERROR_SUCCESS;
  Win32RegistryApi().CloseKey(h);
  return ok;
}

uint32_t ScriptLastError() { return GetLastError(); }

}  // namespace ytk
