// The registry reference helpers over the real registry API. Their places are fixed paths under
// HKCR, HKLM and HKCU, so the predefined roots are moved into a scratch key of HKCU: the real
// calls (tree deletes, default values, letter case) run without touching the places themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

// Installs itself as the default registry API while it lives and forwards each call to the real
// one. A predefined root is swapped for a subkey of the scratch key, while another handle passes
// unchanged, because it was opened through this object and already points inside the scratch key.
class ScratchRootsApi final : public IRegistryApi {
 public:
  // Members are initialised in the order real_, base_, prev_, so the object can already serve
  // calls when SetDefaultRegistryApi publishes it. The process id in the name keeps test programs
  // that run at the same time out of each other's keys.
  ScratchRootsApi()
      : base_("Software\\YtkTest-" + std::to_string(GetCurrentProcessId()) + "-kernel"),
        prev_(SetDefaultRegistryApi(this)) {
    // Clears what an earlier run with the same process id may have left if it ended before its
    // destructor. Normally the key is absent, so the result is ignored.
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
  }
  ~ScratchRootsApi() override {
    // The previous API goes back first, so that no later registry call can reach this object once
    // it is gone.
    SetDefaultRegistryApi(prev_);
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
  }
  // Looks with plain Win32 calls rather than through the redirected API, so the answer does not
  // depend on the mapping. An open that fails for whatever reason counts as absent.
  bool ScratchExists(const std::string& root, const std::string& path) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\" + root + "\\" + path).c_str(), 0, KEY_READ, &h) != 0) {
      return false;
    }
    RegCloseKey(h);
    return true;
  }

  // Base and Sub must both be given the original handle: together they turn a root plus path into
  // HKCU plus scratch path. Mapping only one of them would reach a wrong key.
  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override {
    return real_.OpenKey(Base(base), Sub(base, sub), access, out);
  }
  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out, bool* created) override {
    return real_.CreateKey(Base(base), Sub(base, sub), access, out, created);
  }
  // A predefined root was never opened here, so closing it just reports success.
  int32_t CloseKey(RegKey key) override { return IsRoot(key) ? kErrorSuccess : real_.CloseKey(key); }
  int32_t FlushKey(RegKey key) override { return OnKey(key, [&](RegKey k) { return real_.FlushKey(k); }); }
  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override {
    return real_.DeleteKey(Base(base), Sub(base, sub), viewBits);
  }
  int32_t DeleteValue(RegKey key, const std::string& name) override {
    return OnKey(key, [&](RegKey k) { return real_.DeleteValue(k, name); });
  }
  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override {
    return OnKey(key, [&](RegKey k) { return real_.QueryInfoKey(k, info); });
  }
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override {
    return OnKey(key, [&](RegKey k) { return real_.EnumKey(k, index, name); });
  }
  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override {
    return OnKey(key, [&](RegKey k) { return real_.EnumValue(k, index, name); });
  }
  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) override {
    return OnKey(key, [&](RegKey k) { return real_.QueryValue(k, name, type, data, size); });
  }
  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) override {
    return OnKey(key, [&](RegKey k) { return real_.SetValue(k, name, type, data, size); });
  }
  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    return real_.IsLinkKey(Base(base), Sub(base, sub), viewBits, isLink);
  }
  int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                      RegLinkSeen* link) override {
    return real_.OpenKeyAsIs(Base(base), Sub(base, sub), access, create, out, link);
  }
  int32_t DeleteKeyOf(RegKey key) override { return real_.DeleteKeyOf(key); }

 private:
  // These names become the first level under the scratch key and are what ScratchExists expects as
  // its root. Null marks a handle that needs no mapping.
  static const char* RootName(RegKey key) {
    if (key == kHkeyClassesRoot) return "HKCR";
    if (key == kHkeyLocalMachine) return "HKLM";
    if (key == kHkeyCurrentUser) return "HKCU";
    return nullptr;
  }
  static bool IsRoot(RegKey key) { return RootName(key) != nullptr; }
  static RegKey Base(RegKey key) { return IsRoot(key) ? kHkeyCurrentUser : key; }
  // For HKLM and "SOFTWARE\\X" this gives base_ + "\\HKLM\\SOFTWARE\\X". An empty sub gives the
  // scratch root itself, without a trailing backslash.
  std::string Sub(RegKey key, const std::string& sub) const {
    if (!IsRoot(key)) return sub;
    const std::string root = base_ + "\\" + RootName(key);
    return sub.empty() ? root : root + "\\" + sub;
  }
  // Calls on a root's own handle go to the scratch root, opened for the call.
  template <typename Call>
  int32_t OnKey(RegKey key, Call call) {
    if (!IsRoot(key)) return call(key);
    RegKey k = 0;
    // Creates rather than opens, so that the first call on a root works before anything was put
    // under it.
    int32_t rc = real_.CreateKey(kHkeyCurrentUser, Sub(key, ""), kKeyAllAccess, &k, nullptr);
    if (rc != kErrorSuccess) return rc;
    rc = call(k);
    // The temporary handle is closed on success and failure alike, and the caller gets the result
    // of its own call, not of the close.
    real_.CloseKey(k);
    return rc;
  }

  IRegistryApi& real_ = Win32RegistryApi();
  std::string base_;
  IRegistryApi* prev_;
};

// An empty name writes the key's default value. A failed ASSERT_TRUE leaves only this helper, not
// the test that called it.
void Put(RootKey root, const std::string& key, const std::string& name, const std::string& text) {
  TRegistry r;
  r.SetRootKey(root);
  ASSERT_TRUE(r.OpenKey(key, true)) << key;
  r.WriteString(name, text);
}

const std::string kNotifyKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";

TEST(YTKKernelWin, NotifyPackageWithBareSystemDllIsDeletedWithItsTree) {
  ScratchRootsApi reg;
  const std::string system = NormalizeFolderPath(GetSystemFolder());
  // The match below rests on a system file that really exists, so this is checked before any key
  // is written.
  ASSERT_NE(GetFileAttributesA((system + "kernel32.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  Put(kHkeyLocalMachine, kNotifyKey + "\\pkg", "DllName", "KERNEL32.DLL");
  // Two more levels under the package: a plain key delete fails on a key with subkeys, so only a
  // tree delete passes.
  Put(kHkeyLocalMachine, kNotifyKey + "\\pkg\\deeper\\still", "x", "y");
  Put(kHkeyLocalMachine, kNotifyKey + "\\keep", "DllName", "user32.dll");

  // The value holds a bare upper-case name and the argument is a full path, so the match must
  // place the bare name in the system folder and ignore letter case.
  DelWinlogonNotifyByFileName(system + "kernel32.dll");
  EXPECT_FALSE(reg.ScratchExists("HKLM", kNotifyKey + "\\pkg"));
  EXPECT_TRUE(reg.ScratchExists("HKLM", kNotifyKey + "\\keep"));
  // An empty file name must match no package.
  DelWinlogonNotifyByFileName("");
  EXPECT_TRUE(reg.ScratchExists("HKLM", kNotifyKey + "\\keep"));
}

TEST(YTKKernelWin, ServerFileAndExtensionOnRealKeys) {
  ScratchRootsApi reg;
  const std::string a = "{0A0A0A0A-0000-0000-0000-00000000000A}";
  const std::string b = "{0B0B0B0B-0000-0000-0000-00000000000B}";
  // The server path is a single space, which must count as no path, so the lookup goes on through
  // TreatAs to b and returns its server command unchanged, quotes and arguments included.
  Put(kHkeyClassesRoot, "CLSID\\" + a + "\\InprocServer32", "", " ");
  Put(kHkeyClassesRoot, "CLSID\\" + a + "\\TreatAs", "", b);
  Put(kHkeyClassesRoot, "CLSID\\" + b + "\\localserver32", "", "\"C:\\b.exe\" -Embedding");
  EXPECT_EQ(GetCLSIDFileName(a, 1), "\"C:\\b.exe\" -Embedding");
  // The same id without braces and in lower case must still be found.
  EXPECT_TRUE(CLSIDExists("0a0a0a0a-0000-0000-0000-00000000000a"));

  const std::string id = "{0C0C0C0C-0000-0000-0000-00000000000C}";
  // The toolbar key exists but holds another id, so the false result comes from comparing value
  // names, not from a missing key.
  Put(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar", "{other}", "");
  EXPECT_FALSE(BHOExists(id));
  Put(kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", id, "");
  // Cuts the first and last character, so the 38 characters of the id become 36 without braces.
  EXPECT_TRUE(BHOExists(id.substr(1, id.size() - 2)));
}

}  // namespace
}  // namespace ytk
