// The access-list reset through advapi32: administrators and SYSTEM get full control.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/registry/RegistryApi.h"
#include "core/runtime/qBinding.h"
#include "core/security/qNTSecurity.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/files/qWorkFile.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// What the reset sets: the list and, by PROTECTED_DACL_SECURITY_INFORMATION, nothing inherited
// from the parent; full control for files and folders, and for keys.
constexpr SECURITY_INFORMATION kResetInfo = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
constexpr DWORD kFileResetAccess = FILE_ALL_ACCESS;
constexpr DWORD kKeyResetAccess = KEY_ALL_ACCESS;

// The two-entry list: administrators and SYSTEM with full access, both inherited by what lies
// below, so a whole key tree or folder can then be deleted.
class TAdminSystemAcl {
 public:
  explicit TAdminSystemAcl(DWORD fullAccess) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins_) ||
        !AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system_))
      return;
    EXPLICIT_ACCESSW ea[2] = {};
    PSID sids[2] = {admins_, system_};
    for (int i = 0; i < 2; ++i) {
      ea[i].grfAccessPermissions = fullAccess;
      ea[i].grfAccessMode = SET_ACCESS;
      ea[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
      ea[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
      ea[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_ALIAS : TRUSTEE_IS_USER;
      ea[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
    }
    if (SetEntriesInAclW(2, ea, nullptr, &acl_) != ERROR_SUCCESS) acl_ = nullptr;
  }
  ~TAdminSystemAcl() {
    if (acl_) LocalFree(acl_);
    if (system_) FreeSid(system_);
    if (admins_) FreeSid(admins_);
  }
  TAdminSystemAcl(const TAdminSystemAcl&) = delete;
  TAdminSystemAcl& operator=(const TAdminSystemAcl&) = delete;
  PACL Acl() const { return acl_; }
  PSID Admins() const { return admins_; }

 private:
  PSID admins_ = nullptr;
  PSID system_ = nullptr;
  PACL acl_ = nullptr;
};

// The file or folder itself, reached without a link or junction on the way, and no file whose
// other names in a folder of others would take the list too; invalid otherwise.
HANDLE OpenObjectItself(const std::string& name, DWORD access, const TFileIdentity* expected,
                        TObjectCheck* check = nullptr) {
  TNoFollowHandle h;
  const TObjectCheck c = OpenWholeObject(name, access, expected, &h);
  if (check) *check = c;
  return c == TObjectCheck::kSame ? h.Release() : INVALID_HANDLE_VALUE;
}

// The owner and list of an open object as self-relative descriptor bytes.
bool SaveSecurity(HANDLE h, std::string* saved) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  saved->assign(static_cast<const char*>(sd), GetSecurityDescriptorLength(sd));
  LocalFree(sd);
  return true;
}

}  // namespace

bool FSResetSecurity(const std::string& fileName, TObjectCheck* check, const TFileIdentity* expected) {
  if (check) *check = TObjectCheck::kNotOpened;
  TAdminSystemAcl acl(kFileResetAccess);
  if (!acl.Acl()) return false;
  HANDLE h = OpenObjectItself(fileName, READ_CONTROL | WRITE_DAC, expected, check);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetSecurityInfo(h, SE_FILE_OBJECT, kResetInfo, nullptr, nullptr, acl.Acl(), nullptr) == ERROR_SUCCESS;
  CloseHandle(h);
  return ok;
}

bool FSResetSecurityKeeping(const std::string& fileName, std::string* saved, const TFileIdentity* expected) {
  saved->clear();
  TAdminSystemAcl acl(kFileResetAccess);
  if (!acl.Acl()) return false;
  TObjectCheck check = TObjectCheck::kNotOpened;
  HANDLE h = OpenObjectItself(fileName, READ_CONTROL | WRITE_DAC, expected, &check);
  if (h == INVALID_HANDLE_VALUE) {
    if (check != TObjectCheck::kNotOpened) return false;
    // A list that denies even its change to us: take ownership for the administrators (the
    // take-ownership privilege grants WRITE_OWNER), as owners may always change the list.
    HANDLE owner = OpenObjectItself(fileName, READ_CONTROL | WRITE_OWNER, expected);
    if (owner == INVALID_HANDLE_VALUE) return false;
    const bool taken = SaveSecurity(owner, saved) &&
                       SetSecurityInfo(owner, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, acl.Admins(), nullptr,
                                       nullptr, nullptr) == ERROR_SUCCESS;
    CloseHandle(owner);
    if (!taken) return false;
    h = OpenObjectItself(fileName, READ_CONTROL | WRITE_DAC, expected);
    if (h == INVALID_HANDLE_VALUE) {
      FSRestoreSecurity(fileName, *saved, expected);
      return false;
    }
  } else if (!SaveSecurity(h, saved)) {
    CloseHandle(h);
    return false;
  }
  const bool ok = SetSecurityInfo(h, SE_FILE_OBJECT, kResetInfo, nullptr, nullptr, acl.Acl(), nullptr) == ERROR_SUCCESS;
  CloseHandle(h);
  return ok;
}

bool FSRestoreSecurity(const std::string& fileName, const std::string& saved, const TFileIdentity* expected) {
  if (saved.empty()) return false;
  std::string sdBytes = saved;  // the API wants a writable pointer
  PSECURITY_DESCRIPTOR sd = sdBytes.data();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!IsValidSecurityDescriptor(sd) || !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !GetSecurityDescriptorControl(sd, &control, &revision))
    return false;
  HANDLE h = OpenObjectItself(fileName, READ_CONTROL | WRITE_DAC | WRITE_OWNER, expected);
  const bool withOwner = h != INVALID_HANDLE_VALUE;
  if (!withOwner) h = OpenObjectItself(fileName, READ_CONTROL | WRITE_DAC, expected);
  if (h == INVALID_HANDLE_VALUE) return false;
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  bool ok = SetSecurityInfo(h, SE_FILE_OBJECT, what, nullptr, nullptr, present ? dacl : nullptr, nullptr) ==
            ERROR_SUCCESS;
  // Giving the file back to another owner needs the restore privilege; the list is what counts.
  if (ok && withOwner && owner)
    SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
  CloseHandle(h);
  return ok;
}

bool RegKeyResetSecurity(RootKey root, const std::string& keyPath) {
  if (keyPath.empty()) return false;
  // The key itself, in the same view as the delete that follows: a reset by name would open
  // whatever a registry link on the way points to and open that key's list to everyone.
  IRegistryApi& api = Win32RegistryApi();
  RegKey h = 0;
  if (api.OpenKeyAsIs(root, keyPath, WRITE_DAC | (RegistryExtraAccess & kKeyWow64Res), false, &h, nullptr) !=
      kErrorSuccess)
    return false;
  TAdminSystemAcl acl(kKeyResetAccess);
  const bool ok = acl.Acl() && SetSecurityInfo(reinterpret_cast<HANDLE>(h), SE_REGISTRY_KEY, kResetInfo, nullptr,
                                               nullptr, acl.Acl(), nullptr) == ERROR_SUCCESS;
  api.CloseKey(h);
  return ok;
}

std::string ResetSecurityDescriptorText(bool forKey) {
  TAdminSystemAcl acl(forKey ? kKeyResetAccess : kFileResetAccess);
  if (!acl.Acl()) return std::string();
  // The descriptor the reset sets: the list and kResetInfo.
  SECURITY_DESCRIPTOR sd;
  std::string text;
  if (InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) && SetSecurityDescriptorDacl(&sd, TRUE, acl.Acl(), FALSE) &&
      (!(kResetInfo & PROTECTED_DACL_SECURITY_INFORMATION) ||
       SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))) {
    text = DaclSddlText(&sd);
  }
  return text;
}

std::string DaclSddlText(const void* securityDescriptor) {
  char* sddl = nullptr;
  if (!securityDescriptor ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorA(const_cast<void*>(securityDescriptor), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
    return std::string();
  }
  std::string text = sddl;
  LocalFree(sddl);
  return text;
}

std::string WorkFolderDescriptorText() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kWorkFolderSddl, SDDL_REVISION_1, &sd, nullptr))
    return std::string();
  std::string text = DaclSddlText(sd);
  LocalFree(sd);
  return text;
}

}  // namespace ytk
