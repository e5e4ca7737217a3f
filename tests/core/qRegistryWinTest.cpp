// The registry class on the real registry only: the two views and link keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "NativeRegistry.h"
#include "RegistryBackend.h"
#include "core/registry/qRegistry.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// Puts RegistryExtraAccess back on scope exit. ASSERT_ and GTEST_SKIP return from the test body,
// so a restoring line at its end would be missed on those paths and the view bits would carry over
// into later tests.
struct ExtraAccessScope {
  uint32_t saved = RegistryExtraAccess;
  ~ExtraAccessScope() { RegistryExtraAccess = saved; }
};

// Asks Win32 directly, so the answer does not depend on TRegistry or on RegistryExtraAccess. The
// path is relative to HKLM, and a key that exists but cannot be opened for reading also counts as
// absent.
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
  // Goes from the leaves up: the trees first, then the two leaf keys, then the YtkTest parents.
  // RegDeleteKeyExA refuses a key that still has subkeys, so a parent in use by another process's
  // leaf stays. Results are ignored because the keys may well not exist.
  auto cleanUp = [&] {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key32.c_str());
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key32.c_str(), KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\YtkTest", KEY_WOW64_64KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\YtkTest", KEY_WOW64_64KEY, 0);
  };
  // Process ids are reused, so a run that was cut short may have left keys under this very name.
  cleanUp();
  {
    RegistryExtraAccess = 0;
    TRegistry native;
    native.RootKey = kHkeyLocalMachine;
    if (!native.OpenKey(key + "\\Sub", true)) GTEST_SKIP() << "HKLM\\Software is not writable here";
    native.WriteString("view", "64");
  }
  // From here the same path is opened with the 32-bit view bit. With separate views, key + "\\Sub"
  // now exists twice, holding "64" in one and "32" in the other.
  RegistryExtraAccess = kKeyWow64_32Key;
  TRegistry r32;
  r32.RootKey = kHkeyLocalMachine;
  ASSERT_TRUE(r32.OpenKey(key + "\\Sub", true));
  r32.WriteString("view", "32");
  r32.CloseKey();
  // Finding the leaf under Wow6432Node through the 64-bit view proves that the second OpenKey made
  // a key of its own. Without that, both opens reached one key, and the check that the twin
  // survives would mean nothing.
  bool separate = RawExists(key32, KEY_WOW64_64KEY);
  if (separate) {
    // The leading backslash makes the path start at the root key. The key still holds Sub, so the
    // deletion has to take a whole subtree.
    EXPECT_TRUE(r32.DeleteKey("\\" + key));
    EXPECT_FALSE(RawExists(key, KEY_WOW64_32KEY));
    EXPECT_TRUE(RawExists(key + "\\Sub", KEY_WOW64_64KEY)) << "the native view's twin stays";
  }
  // Must come before the skip below, which returns from the test.
  cleanUp();
  if (!separate) GTEST_SKIP() << "this registry keeps no separate 32-bit view of HKLM\\Software";
}

TEST(RegistryLinks, ALinkKeyIsSeenAsOneAndLeadsToItsTarget) {
  auto be = ytktest::MakeWin32RegistryBackend();
  const std::string link = be->Base() + "\\L";
  {
    TRegistry r;
    // Creates the key and its child while L is still a plain key; it is marked as a link only
    // afterwards.
    ASSERT_TRUE(r.OpenKey("\\" + link + "\\Inside", true));
    r.WriteString("v", "target");
  }
  std::string why;
  ASSERT_TRUE(be->MarkLink(link, &why)) << why;
  IRegistryApi& api = Win32RegistryApi();
  struct Case {
    std::string path;
    // Only the link itself may report true: neither a key reached through it nor the key above it
    // counts as one.
    bool link;
  } cases[] = {{link, true}, {link + "\\Inside", false}, {be->Base(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts at the opposite of the expected answer, so a call that reports success without
    // writing the flag fails the test.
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

// Run values and a key named as malware names them through the native calls, to hide them behind
// a genuine name that the Win32 calls reach instead: each is listed whole, reads its own data and
// is deleted alone.
TEST(RegistryCountedNames, NamesHoldingANulPlantedNativelyAreReachedWhole) {
  using namespace std::string_literals;
  ytktest::NativeRegistry nt;
  ASSERT_TRUE(nt.Usable());
  auto be = ytktest::MakeWin32RegistryBackend();
  HKEY base = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, NameToWide(be->Base()).c_str(), 0, KEY_ALL_ACCESS, &base), ERROR_SUCCESS);
  struct Planted {
    std::wstring name;
    std::wstring data;
  };
  // The s suffix takes the length from the literal, so the NUL stays in the name; built from a
  // plain pointer, "YtkUpd\0" would end up equal to "YtkUpd".
  const std::vector<Planted> values = {
      {L"YtkUpd", L"C:\\genuine\\ytkupd.exe"}, {L"YtkUpd\0"s, L"C:\\test\\nul-tail.exe"}, {L"\0hidden"s, L"C:\\test\\hidden.exe"}};
  for (const Planted& v : values) ASSERT_TRUE(nt.SetString(base, v.name, v.data));
  HKEY evil = nt.CreateKey(base, L"\0evil"s);
  ASSERT_NE(evil, nullptr);
  HKEY inner = nt.CreateKey(evil, L"inner");
  ASSERT_NE(inner, nullptr);
  RegCloseKey(inner);
  RegCloseKey(evil);
  // Plain neighbours of the key with the NUL, which must outlive its deletion below.
  for (const wchar_t* sib : {L"sib1", L"sib2"}) {
    HKEY h = nt.CreateKey(base, sib);
    ASSERT_NE(h, nullptr);
    RegCloseKey(h);
  }

  TRegistry r;
  r.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(r.OpenKey("\\" + be->Base(), false));
  std::vector<std::string> names;
  r.GetValueNames(names);
  // Enumeration order is not guaranteed. Sorted, the name starting with NUL comes first, and
  // "YtkUpd" precedes "YtkUpd\0" as its prefix.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\0hidden"s, "YtkUpd", "YtkUpd\0"s}));
  for (const Planted& v : values) {
    SCOPED_TRACE(VisibleControlChars(NameFromWide(v.name)));
    EXPECT_EQ(r.ReadString(NameFromWide(v.name)), NameFromWide(v.data));
  }
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(VisibleControlChars(NameFromWide(values[i].name)));
    EXPECT_TRUE(r.DeleteValue(NameFromWide(values[i].name)));
    // After pass i, values 0 to i are gone and the later ones remain. At i = 0 "YtkUpd" is deleted
    // while "YtkUpd\0" must stay; at i = 1 a name cut at its NUL would look for the value already
    // deleted.
    for (size_t j = 0; j < values.size(); ++j) EXPECT_EQ(nt.ValueExists(base, values[j].name), j > i) << j;
  }

  bool link = true;
  EXPECT_EQ(r.Api().IsLinkKey(kHkeyCurrentUser, be->Base() + "\\\0evil"s, 0, &link), kErrorSuccess);
  EXPECT_FALSE(link);
  // Without a leading backslash the path is taken from the open key, and here the NUL sits in a
  // component that is not the last.
  EXPECT_TRUE(r.KeyExists("\0evil\\inner"s));
  EXPECT_TRUE(r.DeleteKey("\\" + be->Base() + "\\\0evil"s));
  EXPECT_FALSE(nt.KeyExists(base, L"\0evil"s));
  EXPECT_TRUE(nt.KeyExists(base, L"sib1"));
  EXPECT_TRUE(nt.KeyExists(base, L"sib2"));
  RegCloseKey(base);
}

// Right below a root there is no key the Win32 calls can open first: the root's own key takes
// the name.
TEST(RegistryCountedNames, AKeyHoldingANulRightBelowTheUserRoot) {
  using namespace std::string_literals;
  const std::string name = "\0ytk-root-"s + std::to_string(GetCurrentProcessId());
  // Walks the direct subkeys of HKCU until the call fails, for whatever reason. The name is built
  // from the returned length, not up to the first NUL. That length overwrites len, so it is set
  // again on each pass; 256 holds the longest key name, 255 characters, and its terminator.
  auto listed = [&] {
    for (DWORD i = 0;; ++i) {
      wchar_t buf[256];
      DWORD len = 256;
      if (RegEnumKeyExW(HKEY_CURRENT_USER, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
      if (NameFromWide(std::wstring_view(buf, len)) == name) return true;
    }
  };
  TRegistry r;
  r.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(r.OpenKey("\\" + name, true));
  r.WriteString("v\0"s, "x");
  r.CloseKey();
  EXPECT_TRUE(listed());
  ASSERT_TRUE(r.OpenKeyReadOnly("\\" + name));
  EXPECT_EQ(r.ReadString("v\0"s), "x");
  // Shows that the value was stored under the two-character name and not under "v".
  EXPECT_FALSE(r.ValueExists("v"));
  r.CloseKey();
  EXPECT_TRUE(r.DeleteKey("\\" + name));
  EXPECT_FALSE(listed());
}

// The classes root has no key of its own: a name with a NUL right below it is looked up as the
// merged view reads it, in the machine's classes when the user's lack it.
TEST(RegistryCountedNames, AKeyHoldingANulRightBelowTheClassesRoot) {
  using namespace std::string_literals;
  ytktest::NativeRegistry nt;
  ASSERT_TRUE(nt.Usable());
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS, &classes) != ERROR_SUCCESS)
    GTEST_SKIP() << "HKLM\\Software\\Classes is not writable here";
  const std::wstring name = L"\0ytk-classes-"s + std::to_wstring(GetCurrentProcessId());
  HKEY k = nt.CreateKey(classes, name);
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(nt.SetString(k, L"v", L"machine"));
  RegCloseKey(k);
  TRegistry r;
  r.SetRootKey(kHkeyClassesRoot);
  ASSERT_TRUE(r.OpenKeyReadOnly(NameFromWide(name)));
  EXPECT_EQ(r.ReadString("v"), "machine");
  r.CloseKey();
  // One more character after the NUL-bearing name must not match, so the whole name has to be
  // compared.
  EXPECT_FALSE(r.KeyExists(NameFromWide(name) + "x"));
  EXPECT_TRUE(r.DeleteKey(NameFromWide(name)));
  // The key was deleted through the classes root; this looks in the machine's branch, where it was
  // planted.
  EXPECT_FALSE(nt.KeyExists(classes, name));
  // A failed EXPECT_ does not stop the test, so this removes the key if DeleteKey left it behind.
  nt.DeleteTree(classes, name);
  RegCloseKey(classes);
}

}  // namespace
}  // namespace ytk
