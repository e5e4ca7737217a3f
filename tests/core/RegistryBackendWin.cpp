// The real registry as a test backend: a private key HKCU\Software\YtkTest\<pid>-<n>, deleted
// before and after each test.
#include <windows.h>

#include <aclapi.h>

#include <atomic>

#include "RegistryBackend.h"

namespace ytktest {

namespace {

std::atomic<int> g_counter{0};
constexpr const char* kTestRoot = "Software\\YtkTest";

class Win32Backend final : public RegistryBackend {
 public:
  Win32Backend() {
    base_ = std::string(kTestRoot) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++g_counter);
    Remove();
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr) == ERROR_SUCCESS)
      RegCloseKey(h);
  }
  ~Win32Backend() override {
    Remove();
    // The shared parent goes when the last test program's key has gone.
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestRoot);
  }

  ytk::IRegistryApi& Api() override { return ytk::Win32RegistryApi(); }
  const std::string& Base() const override { return base_; }

  bool RestrictKey(const std::string& path, uint32_t mask, std::string* why) override {
    if (!SetOwnAccess(path, mask)) {
      *why = "cannot set the key's access list";
      return false;
    }
    restricted_.push_back(path);
    HKEY h = nullptr;
    // Where the registry does not enforce access lists, the restriction shows no effect.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
      RegCloseKey(h);
      *why = "this registry does not enforce key access lists";
      return false;
    }
    return true;
  }

  bool MarkLink(const std::string&, std::string* why) override {
    *why = "link keys need the native API to create; not made in the test registry";
    return false;
  }

 private:
  // Grants the current user Mask (and, as owner, READ_CONTROL|WRITE_DAC for the clean-up).
  static bool SetOwnAccess(const std::string& path, uint32_t mask) {
    HANDLE tok = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &tok)) return false;
    char buf[256];
    DWORD len = 0;
    bool ok = GetTokenInformation(tok, TokenUser, buf, sizeof(buf), &len);
    CloseHandle(tok);
    if (!ok) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
    EXPLICIT_ACCESSA ea{};
    ea.grfAccessPermissions = mask;
    ea.grfAccessMode = SET_ACCESS;
    ea.grfInheritance = NO_INHERITANCE;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.TrusteeType = TRUSTEE_IS_USER;
    ea.Trustee.ptstrName = static_cast<LPSTR>(sid);
    PACL acl = nullptr;
    if (SetEntriesInAclA(1, &ea, nullptr, &acl) != ERROR_SUCCESS) return false;
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &h);
    if (rc == ERROR_SUCCESS) {
      SECURITY_DESCRIPTOR sd;
      InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
      SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
      rc = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, &sd);
      RegCloseKey(h);
    }
    LocalFree(acl);
    return rc == ERROR_SUCCESS;
  }

  void Remove() {
    for (const std::string& p : restricted_) SetOwnAccess(p, KEY_ALL_ACCESS);
    restricted_.clear();
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
  }

  std::string base_;
  std::vector<std::string> restricted_;
};

}  // namespace

std::unique_ptr<RegistryBackend> MakeWin32RegistryBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace ytktest
