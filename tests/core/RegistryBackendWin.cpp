// The real registry as a test backend: a private key HKCU\Software\YtkTest\<pid>-<n>, deleted
// before and after each test, and real link keys whose targets are siblings of that key.
#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <vector>

#include "NativeRegistry.h"
#include "RegistryBackend.h"
#include "core/security/qUserSID.h"

namespace ytktest {

namespace {

std::atomic<int> g_counter{0};
constexpr const char* kTestRoot = "Software\\YtkTest";

class Win32Backend final : public RegistryBackend {
 public:
  Win32Backend() {
    base_ = kTestRoot;
    base_.append("\\").append(std::to_string(GetCurrentProcessId()));
    base_.append("-").append(std::to_string(++g_counter));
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

  // The key's tree moves to a sibling of the scratch key, and the key becomes a link to it: the
  // same paths still reach the same content, now through the link.
  bool MarkLink(const std::string& path, std::string* why) override {
    const std::string target = base_ + ".link" + std::to_string(targets_.size());
    targets_.push_back(target);
    const std::string sid = ytk::GetCurrentUserSid();
    if (sid.empty()) {
      *why = "cannot read the user's SID for the link's target path";
      return false;
    }
    // RegDeleteTreeA with a sub-key name deletes that key too.
    if (!CopyTree(path, target) || RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str()) != ERROR_SUCCESS) {
      *why = "cannot move the key's tree to the link's target";
      return false;
    }
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS,
                        nullptr, &h, nullptr) != ERROR_SUCCESS) {
      *why = "RegCreateKeyExA refuses REG_OPTION_CREATE_LINK here";
      return false;
    }
    links_.push_back(path);
    // The target is a kernel path, stored without a closing NUL.
    std::wstring dest = Wide("\\Registry\\User\\" + sid + "\\" + target);
    LONG rc = RegSetValueExW(h, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(dest.data()),
                             static_cast<DWORD>(dest.size() * sizeof(wchar_t)));
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) {
      *why = "cannot write the link's SymbolicLinkValue";
      return false;
    }
    return true;
  }

 private:
  // The paths here are ASCII.
  static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  static bool CopyTree(const std::string& from, const std::string& to) {
    HKEY src = nullptr, dst = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, from.c_str(), 0, KEY_READ, &src);
    if (rc == ERROR_SUCCESS)
      rc = RegCreateKeyExA(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &dst, nullptr);
    if (rc == ERROR_SUCCESS) rc = RegCopyTreeA(src, nullptr, dst);
    if (dst) RegCloseKey(dst);
    if (src) RegCloseKey(src);
    return rc == ERROR_SUCCESS;
  }

  // Every Win32 delete opens the key it is given through the link, so deleting would reach the
  // target; NtDeleteKey on a handle opened with REG_OPTION_OPEN_LINK removes the link itself.
  static void DeleteLink(const std::string& path) {
    using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
    auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    HKEY h = nullptr;
    if (!ntDeleteKey ||
        RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &h) != ERROR_SUCCESS)
      return;
    ntDeleteKey(h);
    RegCloseKey(h);
  }

  // The current user's token (TOKEN_USER) in Buf; false when it cannot be read.
  static bool ReadTokenUser(std::vector<char>* buf) {
    HANDLE tok = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &tok)) return false;
    buf->assign(256, '\0');
    DWORD len = 0;
    bool ok = GetTokenInformation(tok, TokenUser, buf->data(), static_cast<DWORD>(buf->size()), &len);
    CloseHandle(tok);
    return ok;
  }

  // Grants the current user Mask (and, as owner, READ_CONTROL|WRITE_DAC for the clean-up).
  static bool SetOwnAccess(const std::string& path, uint32_t mask) {
    std::vector<char> buf;
    if (!ReadTokenUser(&buf)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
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
    // Links first, so the tree delete below never reaches through one.
    for (const std::string& p : links_) DeleteLink(p);
    links_.clear();
    // Through the native calls: a test's key may hold a name with a NUL.
    HKEY user = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &user) == ERROR_SUCCESS) {
      ytktest::NativeRegistry().DeleteTree(user, std::wstring(base_.begin() + 9, base_.end()));
      RegCloseKey(user);
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
    for (const std::string& t : targets_) {
      RegDeleteTreeA(HKEY_CURRENT_USER, t.c_str());
      RegDeleteKeyA(HKEY_CURRENT_USER, t.c_str());
    }
    targets_.clear();
  }

  std::string base_;
  std::vector<std::string> restricted_;
  std::vector<std::string> links_;    // link keys made by MarkLink, below base_
  std::vector<std::string> targets_;  // their targets, siblings of base_
};

}  // namespace

std::unique_ptr<RegistryBackend> MakeWin32RegistryBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace ytktest
