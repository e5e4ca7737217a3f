// The catalogue's registry operations on the real registry, under a scratch key of HKCU.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"

namespace {

class AutorunWinTest : public ::testing::Test {
 protected:
  AutorunWinTest() : parser(""), cat(parser) {
    ytk::InitLogSystem();
    key = "Software\\ytk-autorun-test-" + std::to_string(GetCurrentProcessId()) + "\\Run";
  }
  ~AutorunWinTest() override {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    r.DeleteKey("Software\\ytk-autorun-test-" + std::to_string(GetCurrentProcessId()));
  }
  DWORD Type(const std::string& k, const std::string& name) {
    DWORD type = 0;
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, k.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) type = 0;
    RegCloseKey(h);
    return type;
  }
  std::string key;
  ytk::TParserAR parser;
  ytk::TAutorunManager cat;
};

TEST_F(AutorunWinTest, RunValueRoundTripKeepsTypeAndNeighbour) {
  {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteExpandString("v", "%SystemRoot%\\x.exe");
    r.WriteString("n", "C:\\n.exe");
  }
  ytk::TAutorunItem i;
  i.ItemType = ytk::kAutorunRegValue;
  i.Root = "HKEY_CURRENT_USER";
  i.Key = key;
  i.ValueName = "v";
  i.Value = i.FileName = "%SystemRoot%\\x.exe";
  cat.AddAutorunItem(i, 10201, "GetStatus=1|Enable=1|Disable=1|Delete=1|Restore=1|DefVal=C:\\d.exe");
  ASSERT_EQ(cat.Count(), 1);
  ytk::TAutorunItem& it = cat.Items[0];
  EXPECT_TRUE(ytk::SameText(it.FileName.substr(1), ":\\windows\\x.exe")) << it.FileName;

  ASSERT_TRUE(cat.Disable(it));
  EXPECT_EQ(ytk::TAutorunManager::GetStatus(it), 0);
  EXPECT_EQ(Type(key, "v"), 0u);
  EXPECT_EQ(Type(key + "-", "v"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_FALSE(cat.Disable(it));
  ASSERT_TRUE(cat.Enable(it));
  EXPECT_EQ(ytk::TAutorunManager::GetStatus(it), 1);
  EXPECT_EQ(Type(key, "v"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(Type(key + "-", "v"), 0u);
  EXPECT_EQ(Type(key, "n"), static_cast<DWORD>(REG_SZ));

  ASSERT_TRUE(cat.Delete(it));
  EXPECT_EQ(Type(key, "v"), 0u);
  ASSERT_TRUE(cat.Restore(it));
  EXPECT_EQ(Type(key, "v"), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Type(key, "n"), static_cast<DWORD>(REG_SZ));
}

// A Run entry under %APPDATA% of a profile folder the ANSI page lacks names its own file, is
// known as the autorun of that file and not of the twin the best fit names, and is disabled and
// deleted in its place.
TEST_F(AutorunWinTest, ARunEntryUnderAProfileOutsideThePageNamesItsOwnFile) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring base = std::wstring(temp) + L"ytk-appdata-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring profile = base + L"\u014D\u014D\u014D", twin = base + L"ooo";
  for (const std::wstring& f : {profile, twin}) {
    ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
    HANDLE h = CreateFileW((f + L"\\run.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  wchar_t saved[32768] = {};
  const DWORD had = GetEnvironmentVariableW(L"APPDATA", saved, 32768);
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", profile.c_str()));
  {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteExpandString("v", "%APPDATA%\\run.exe");
  }
  ytk::TAutorunItem i;
  i.ItemType = ytk::kAutorunRegValue;
  i.Root = "HKEY_CURRENT_USER";
  i.Key = key;
  i.ValueName = "v";
  i.Value = i.FileName = "%APPDATA%\\run.exe";
  cat.AddAutorunItem(i, 10201, "GetStatus=1|Enable=1|Disable=1|Delete=1|Restore=1");
  const std::string file = ytk::NameFromWide(profile + L"\\run.exe");
  ASSERT_EQ(cat.Count(), 1);
  ytk::TAutorunItem& it = cat.Items[0];
  EXPECT_EQ(it.FileName, file);
  EXPECT_TRUE(cat.IsAutorun(file));
  EXPECT_FALSE(cat.IsAutorun(ytk::NameFromWide(twin + L"\\run.exe")));
  ASSERT_TRUE(cat.Disable(it));
  EXPECT_EQ(Type(key + "-", "v"), static_cast<DWORD>(REG_EXPAND_SZ));
  ASSERT_TRUE(cat.Enable(it));
  ASSERT_TRUE(cat.Delete(it));
  EXPECT_EQ(Type(key, "v"), 0u);
  SetEnvironmentVariableW(L"APPDATA", had ? saved : nullptr);
  for (const std::wstring& f : {profile, twin}) {
    EXPECT_NE(GetFileAttributesW((f + L"\\run.exe").c_str()), INVALID_FILE_ATTRIBUTES) << "no file is touched";
    DeleteFileW((f + L"\\run.exe").c_str());
    RemoveDirectoryW(f.c_str());
  }
}

// The system tells a key the two views share from one the 32-bit programs have of their own.
TEST_F(AutorunWinTest, TheSystemTellsASharedKeyFromARedirectedOne) {
  {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKey(key, true));
  }
  ytk::IAutorunSystem& sys = ytk::DefaultAutorunSystem();
  EXPECT_TRUE(sys.KeySharedByBothViews("HKEY_CURRENT_USER", key)) << "HKCU\\Software is shared";
  if (ytk::DefaultPathEnv().SysWow64Folder().empty()) GTEST_SKIP() << "this prefix keeps no 32-bit side";
  EXPECT_FALSE(sys.KeySharedByBothViews("HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion"))
      << "HKLM\\Software has a 32-bit twin";
}

}  // namespace
