// The access-list reset through advapi32: administrators and SYSTEM get full control.
#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "core/RegistryApi.h"
#include "core/qBinding.h"
#include "core/qNTSecurity.h"
#include "core/qRegistry.h"
#include "core/qText.h"

namespace ytk {

namespace {

// SE_REGISTRY_WOW64_32KEY of SE_OBJECT_TYPE: the key as the 32-bit view sees it.
constexpr int kSeRegistryWow64_32Key = 12;

using SetNamedSecurityInfoWFn = DWORD(WINAPI*)(LPWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
                                               PACL);

// Sets the two-entry list on the object; both entries are inherited by what lies below, so a
// whole key tree or folder can then be deleted.
bool ResetSecurity(const std::string& name, SE_OBJECT_TYPE type, DWORD fullAccess) {
  std::wstring wname = AnsiToWide(name);
  if (wname.empty()) return false;
  HMODULE lib = LoadSystemLibrary("advapi32.dll");
  if (!lib) return false;
  auto setInfo = BindProc<SetNamedSecurityInfoWFn>(lib, "SetNamedSecurityInfoW");
  bool ok = false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr, system = nullptr;
  PACL acl = nullptr;
  if (setInfo &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins) &&
      AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system)) {
    EXPLICIT_ACCESSW ea[2] = {};
    PSID sids[2] = {admins, system};
    for (int i = 0; i < 2; ++i) {
      ea[i].grfAccessPermissions = fullAccess;
      ea[i].grfAccessMode = SET_ACCESS;
      ea[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
      ea[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
      ea[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_ALIAS : TRUSTEE_IS_USER;
      ea[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    if (SetEntriesInAclW(2, ea, nullptr, &acl) == ERROR_SUCCESS) {
      ok = setInfo(wname.data(), type, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                   nullptr, acl, nullptr) == ERROR_SUCCESS;
    }
  }
  if (acl) LocalFree(acl);
  if (system) FreeSid(system);
  if (admins) FreeSid(admins);
  FreeLibrary(lib);
  return ok;
}

}  // namespace

bool FSResetSecurity(const std::string& fileName) { return ResetSecurity(fileName, SE_FILE_OBJECT, FILE_ALL_ACCESS); }

bool RegKeyResetSecurity(RootKey root, const std::string& keyPath) {
  // The same view as the delete that follows, which opens with the extra bits.
  SE_OBJECT_TYPE type = (RegistryExtraAccess & kKeyWow64_32Key) ? static_cast<SE_OBJECT_TYPE>(kSeRegistryWow64_32Key)
                                                                 : SE_REGISTRY_KEY;
  return ResetSecurity(RegKeySecurityObjectName(root, keyPath), type, KEY_ALL_ACCESS);
}

}  // namespace ytk
