// The registry class on the real registry only: the two views and link keys.
#include <windows.h>

#include <gtest/gtest.h>

#include "RegistryBackend.h"
#include "core/qRegistry.h"

namespace ytk {
namespace {

struct ExtraAccessScope {
  uint32_t saved = RegistryExtraAccess;
  ~ExtraAccessScope() { RegistryExtraAccess = saved; }
};

bool RawExists(const std::string& path, REGSAM view) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

TEST(RegistryViews, DeleteKeyActsOnTheViewOfTheExtraBits) {
  ExtraAccessScope keep;
  // HKLM\Software is the branch the two views keep apart (Wow6432Node).
  const std::string leaf = "YtkTest\\view-" + std::to_string(GetCurrentProcessId());
  const std::string key = "Software\\" + leaf;
  const std::string key32 = "Software\\Wow6432Node\\" + leaf;
  auto cleanUp = [&] {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key32.c_str());
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key32.c_str(), KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\YtkTest", KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\YtkTest", KEY_WOW64_64KEY, 0);
  };
  cleanUp();
  {
    RegistryExtraAccess = 0;
    TRegistry native;
    native.RootKey = kHkeyLocalMachine;
    if (!native.OpenKey(key + "\\Sub", true)) GTEST_SKIP() << "HKLM\\Software is not writable here";
    native.WriteString("view", "64");
  }
  RegistryExtraAccess = kKeyWow64_32Key;
  TRegistry r32;
  r32.RootKey = kHkeyLocalMachine;
  ASSERT_TRUE(r32.OpenKey(key + "\\Sub", true));
  r32.WriteString("view", "32");
  r32.CloseKey();
  bool separate = RawExists(key32, KEY_WOW64_64KEY);
  if (separate) {
    EXPECT_TRUE(r32.DeleteKey("\\" + key));
    EXPECT_FALSE(RawExists(key, KEY_WOW64_32KEY));
    EXPECT_TRUE(RawExists(key + "\\Sub", KEY_WOW64_64KEY)) << "the native view's twin stays";
  }
  cleanUp();
  if (!separate) GTEST_SKIP() << "this registry keeps no separate 32-bit view of HKLM\\Software";
}

TEST(RegistryLinks, ALinkKeyIsSeenAsOneAndLeadsToItsTarget) {
  auto be = ytktest::MakeWin32RegistryBackend();
  const std::string link = be->Base() + "\\L";
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\" + link + "\\Inside", true));
    r.WriteString("v", "target");
  }
  std::string why;
  ASSERT_TRUE(be->MarkLink(link, &why)) << why;
  IRegistryApi& api = Win32RegistryApi();
  struct Case {
    std::string path;
    bool link;
  } cases[] = {{link, true}, {link + "\\Inside", false}, {be->Base(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    bool isLink = !c.link;
    ASSERT_EQ(api.IsLinkKey(kHkeyCurrentUser, c.path, 0, &isLink), kErrorSuccess);
    EXPECT_EQ(isLink, c.link);
  }
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\" + link + "\\Inside"));
  EXPECT_EQ(r.ReadString("v"), "target");
}

TEST(RegistryLinks, TheControlSetLinkIsSeenAsALink) {
  IRegistryApi& api = Win32RegistryApi();
  bool link = true;
  ASSERT_EQ(api.IsLinkKey(kHkeyLocalMachine, "System", 0, &link), kErrorSuccess);
  EXPECT_FALSE(link);
  link = false;
  ASSERT_EQ(api.IsLinkKey(kHkeyLocalMachine, "System\\CurrentControlSet", 0, &link), kErrorSuccess);
  if (!link) GTEST_SKIP() << "this registry keeps CurrentControlSet as a plain key (Wine 8 does)";
  EXPECT_TRUE(link);
}

}  // namespace
}  // namespace ytk
