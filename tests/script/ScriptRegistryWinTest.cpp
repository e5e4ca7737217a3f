// The registry and backup-file functions on the real registry (a scratch key of HKCU) and in the
// dated Backup work folder: file names, the header-only export of a missing key, the access-list
// reset, and the URL cache.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NativeRegistry.h"
#include "RegistryLinkTestUtil.h"
#include "UrlCacheTestUtil.h"
#include "UserScriptTestUtil.h"
#include "engine/qAVKernel.h"
#include "core/report/qReportHelpers.h"
#include "core/security/qNTSecurity.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/removal/qBackupEngine.h"

namespace ytktest {
namespace {

const std::string kScratch = "Software\\YtkScriptRegWinTest";

class ScriptRegistryWinTest : public ScriptWorkFolderTest {
 protected:
  void SetUp() override {
    ScriptWorkFolderTest::SetUp();
    RemoveScratch();
  }
  void TearDown() override {
    RemoveScratch();
    ScriptWorkFolderTest::TearDown();
  }
  // Through the native calls: the scratch key may hold a name with a NUL.
  static void RemoveScratch() {
    HKEY user = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &user) != ERROR_SUCCESS) return;
    NativeRegistry().DeleteTree(user, ytk::NameToWide(kScratch.substr(9)));
    RegCloseKey(user);
  }
  std::vector<std::string> BackupFiles() {
    std::vector<std::string> names;
    const std::filesystem::path folder = ytk::GetWorkFolder(removal_, ytk::kBackupFolderName, false);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A user may make a key of the own hive a link to a machine key: a script's change named below
// the link, or of the link key itself, never reaches the machine's key, and each refusal is one
// line naming the link. Deleting the link key removes the link alone.
TEST_F(ScriptRegistryWinTest, ALinkInTheUsersHiveNeverTakesAChangeIntoTheMachinesKey) {
  const std::wstring link = L"Software\\YtkL", victim = L"Software\\YtkVictim";
  auto cleanUp = [&] {
    DeleteUserRegistryLink(link);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, victim.c_str());
  };
  cleanUp();
  struct Tidy {
    std::function<void()> f;
    ~Tidy() { f(); }
  } tidy{cleanUp};
  auto machineValue = [&](const std::string& key, const std::string& name) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    return r.OpenKeyReadOnly(key) && r.ValueExists(name) ? r.ReadString(name) : std::string("(none)");
  };
  {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey("Software\\YtkVictim\\Sub", true));
    r.WriteString("keep", "v");
    ASSERT_TRUE(r.OpenKey("\\Software\\YtkVictim", false));
    r.WriteString("top", "t");
  }
  ASSERT_TRUE(MakeUserRegistryLink(link, L"\\Registry\\Machine\\Software\\YtkVictim"));
  // Reads follow the link, as Windows does: that is how the check would see the machine's data.
  ASSERT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', 'Software\\YtkL\\Sub', 'keep')"), "v");
  EXPECT_EQ(Out("OutRes := RegKeyIsLink('HKCU', 'Software\\YtkL\\Sub') + '|' + RegKeyIsLink('HKCU', 'Software')"),
            "\\Registry\\Machine\\Software\\YtkVictim|");

  const std::string refusal =
      "$YTK7880 HKEY_CURRENT_USER\\Software\\YtkL $YTK7881 \\Registry\\Machine\\Software\\YtkVictim";
  log.clear();
  ASSERT_TRUE(
      Run("begin\n"
          "  RegKeyParamDel('HKEY_CURRENT_USER', 'Software\\YtkL\\Sub', 'keep');\n"
          "  RegKeyStrParamWrite('HKCU', 'Software\\YtkL', 'top', 'changed');\n"
          "  RegKeyDel('HKEY_CURRENT_USER', 'Software\\YtkL\\Sub');\n"
          "end."));
  EXPECT_EQ(log, (std::vector<std::string>{refusal, refusal, refusal}));
  EXPECT_EQ(machineValue("Software\\YtkVictim\\Sub", "keep"), "v");
  EXPECT_EQ(machineValue("Software\\YtkVictim", "top"), "t");
  // Nor is the machine key's access list opened to everyone through the link.
  auto victimList = [] {
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring name = L"MACHINE\\Software\\YtkVictim\\Sub";
    if (GetNamedSecurityInfoW(name.data(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
      return std::string("(unreadable)");
    const std::string text = ytk::DaclSddlText(sd);
    LocalFree(sd);
    return text;
  };
  const std::string listBefore = victimList();
  EXPECT_EQ(Out("OutRes := BoolToStr(RegKeyResetSecurity('HKCU', 'Software\\YtkL\\Sub'), true)"), "False");
  EXPECT_EQ(victimList(), listBefore);

  log.clear();
  ASSERT_TRUE(Run("begin RegKeyDel('HKEY_CURRENT_USER', 'Software\\YtkL') end."));
  EXPECT_FALSE(UserRegistryLinkExists(link));
  EXPECT_EQ(machineValue("Software\\YtkVictim\\Sub", "keep"), "v") << "the link went, not its target";
  EXPECT_EQ(log, (std::vector<std::string>{
                     "$YTK7882 HKEY_CURRENT_USER\\Software\\YtkL $YTK7881 \\Registry\\Machine\\Software\\YtkVictim",
                     "$YTK0417 HKEY_CURRENT_USER\\Software\\YtkL", "$YTK7883 HKEY_CURRENT_USER\\Software\\YtkL"}));
}

TEST_F(ScriptRegistryWinTest, BackupFilesGetDatedNamesInTheBackupFolder) {
  ASSERT_TRUE(Run("begin RegKeyStrParamWrite('HKCU', '" + kScratch + "', 'v', 'a\"b') end."));
  // Within one second the second file gets "_01"; a key that does not exist still gives the
  // two header lines; a name with folders keeps its file-name part only. A loaded machine may
  // put the two exports into different seconds: the calls are then made again, on an empty
  // folder, until a pair shares its second.
  const std::string folder = ytk::GetWorkFolder(removal_, ytk::kBackupFolderName, false);
  std::vector<std::string> files;
  std::string first, second, none, out;
  for (int attempt = 0; attempt < 5 && second.empty(); ++attempt) {
    for (const std::string& f : BackupFiles()) DeleteFileA((folder + f).c_str());
    EXPECT_EQ(Out("OutRes := BoolToStr(BackupRegKey('HKCU', '" + kScratch + "', 'key'), true) + "
                  "BoolToStr(BackupRegKey('HKCU', '" + kScratch + "', 'key'), true) + "
                  "BoolToStr(BackupRegKey('HKCU', 'Software\\YtkNoSuchKey', 'none'), true) + "
                  "BoolToStr(BackupRegKey('XYZ', 'x', 'bad'), true) + "
                  "BoolToStr(SaveBackupData('', 'x.txt'), true) + "
                  "BoolToStr(SaveBackupData('line1'#13#10'line2', '..\\..\\out.txt'), true)"),
              "TrueTrueTrueFalseFalseTrue");
    files = BackupFiles();
    ASSERT_EQ(files.size(), 4u) << (files.empty() ? "" : files[0]);
    first.clear(), second.clear(), none.clear(), out.clear();
    for (const std::string& f : files) {
      if (f.rfind("key_", 0) == 0) (f.find("_01.reg") != std::string::npos ? second : first) = f;
      if (f.rfind("none_", 0) == 0) none = f;
      if (f.rfind("out_", 0) == 0) out = f;
    }
  }
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty()) << "five pairs of exports fell into different seconds: " << first;
  EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_01.reg");
  EXPECT_EQ(first.size(), std::string("key_20260102-030405.reg").size());
  EXPECT_EQ(FileText(folder + first),
            "REGEDIT4\r\n\r\n\r\n[HKEY_CURRENT_USER\\" + kScratch + "\\]\r\n\"v\"=\"a\\\"b\"\r\n");
  EXPECT_EQ(FileText(folder + none), "REGEDIT4\r\n\r\n");
  EXPECT_EQ(out.substr(out.size() - 4), ".txt");
  EXPECT_EQ(FileText(folder + out), "line1\r\nline2");
  EXPECT_EQ(Program("var L : TStringList; begin L := TStringList.Create;"
                    " OutRes := BoolToStr(SaveBackupDataSt(L, 'list.txt'), true); L.Add('a');"
                    " OutRes := OutRes + BoolToStr(SaveBackupDataSt(L, 'list.txt'), true) +"
                    " BoolToStr(SaveBackupDataSt(nil, 'list.txt'), true); L.Free end."),
            "FalseTrueFalse");
  EXPECT_EQ(BackupFiles().size(), 5u);
}

TEST_F(ScriptRegistryWinTest, ResetSecurityOpensAKeyAndDeletionWorks) {
  ASSERT_TRUE(Run("begin RegKeyCreate('HKCU', '" + kScratch + "\\Locked\\Inner') end."));
  EXPECT_EQ(Out("OutRes := BoolToStr(RegKeyResetSecurity('HKCU', '" + kScratch + "\\Locked'), true) + "
                "BoolToStr(RegKeyResetSecurity('HKCU', '" + kScratch + "\\Missing'), true) + "
                "BoolToStr(RegKeyResetSecurity('XYZ', 'x'), true)"),
            "TrueFalseFalse");
  ASSERT_TRUE(Run("begin RegKeyDel('HKEY_CURRENT_USER', '" + kScratch + "\\Locked') end."));
  HKEY h = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (kScratch + "\\Locked").c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  if (h) RegCloseKey(h);
}

// Names and texts the page lacks reach a script in the name-text form and go back whole: a value
// read and written again under another name the page lacks holds exactly what it held.
TEST_F(ScriptRegistryWinTest, ValuesThePageLacksAreReadAndWrittenBackWhole) {
  const std::wstring key = std::wstring(kScratch.begin(), kScratch.end()) + L"\\Names";
  const std::wstring command = L"\"C:\\x\\setup\u0101.com\" /s";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k, L"v\u0101", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  const std::string scriptKey = kScratch + "\\Names";
  EXPECT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', '" + scriptKey + "', 'v<U+0101>')"),
            "\"C:\\x\\setup<U+0101>.com\" /s");
  ASSERT_TRUE(Run("begin RegKeyStrParamWrite('HKCU', '" + scriptKey + "', 'w<U+0101>', RegKeyStrParamRead('HKCU', '" +
                  scriptKey + "', 'v<U+0101>')) end."));
  std::wstring back(64, L'\0');
  DWORD size = static_cast<DWORD>(back.size() * sizeof(wchar_t));
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"w\u0101", RRF_RT_REG_SZ, nullptr, back.data(), &size),
            ERROR_SUCCESS);
  back.resize(size / sizeof(wchar_t) - 1);
  EXPECT_EQ(back, command);
}

// A key whose access list denies some rights to everyone, as malware locks its own.
void LockKey(const std::string& key, const char* sddl) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const char value[] = "old";
  RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
  EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  LocalFree(sd);
  RegCloseKey(k);
}

// A value write the system refuses (a key that denies setting values) is named with the place
// and the system's reason at the error level, and not logged as written.
TEST_F(ScriptRegistryWinTest, AWriteTheSystemRefusesIsNamedWithItsReason) {
  const std::string key = kScratch + "\\Locked";
  LockKey(key, "D:(D;;0x2;;;WD)(A;;KA;;;WD)");
  std::vector<std::pair<std::string, int32_t>> lines;
  ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
  ASSERT_TRUE(Run("begin RegKeyStrParamWrite('HKCU', '" + key + "', 'v', 'new') end."));
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{
                       {"$YTK5501 HKEY_CURRENT_USER\\" + key + "\\v ($YTK5502)", ytk::kLogError}}));
  EXPECT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', '" + key + "', 'v')"), "old");
}

// A key that denies reading is no backup: the export answers false and says why, and a missing
// key still gives its header-only backup. Deleted with an engine installed, the locked key is
// recorded once its access list is open, and its undo brings it back.
TEST_F(ScriptRegistryWinTest, AnUnreadableKeyIsBackedUpOnlyOnceItIsOpen) {
  const std::string key = kScratch + "\\Unreadable";
  LockKey(key, "D:(D;;KR;;;WD)(A;;KA;;;WD)");
  std::vector<std::pair<std::string, int32_t>> lines;
  ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
  EXPECT_EQ(Out("OutRes := BoolToStr(BackupRegKey('HKCU', '" + key + "', 'locked'), true) + BoolToStr(BackupRegKey('HKCU', '" +
                kScratch + "\\Missing', 'missing'), true)"),
            "FalseTrue");
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{
                       {"$YTK5505 HKEY_CURRENT_USER\\" + key, ytk::kLogError}}));
  ytk::TQBackupEngine engine;
  engine.SetBackupID("LOCKED");
  script.SetBackupEngine(&engine);
  ASSERT_TRUE(Run("begin RegKeyDel('HKCU', '" + key + "') end."));
  script.SetBackupEngine(nullptr);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &h), ERROR_FILE_NOT_FOUND);
  engine.Restore("LOCKED", false);
  EXPECT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', '" + key + "', 'v')"), "old");
}

// The cache is the whole prefix's, and other programs download into it meanwhile: what the
// clear must empty is the entries this test planted, and the count must see them.
TEST_F(ScriptRegistryWinTest, UrlCacheIsEmptyAfterAClear) {
  UrlCacheTurn turn;
  ASSERT_TRUE(turn.Held());
  OwnUrlCacheEntries own;
  std::string why;
  if (!own.Plant(2, &why)) GTEST_SKIP() << why;
  EXPECT_GE(std::atoi(Out("OutRes := IntToStr(GetIECacheItemsCount)").c_str()), 2);
  EXPECT_EQ(Out("OutRes := BoolToStr(ClearIECache, true)"), "True");
  EXPECT_EQ(own.Present(), 0);
}

// A value read through the 32-bit view of a 64-bit Windows (HKLM\Software is redirected there):
// the report's line for it names the view, and deletes that value, not the native one of the
// same name.
TEST_F(ScriptRegistryWinTest, ValueDeletionActsInTheViewItNames) {
  auto put = [&](REGSAM view, const char* data) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kScratch.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(strlen(data) + 1));
    RegCloseKey(k);
  };
  auto has = [&](REGSAM view) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kScratch.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
    const bool r = RegQueryValueExA(k, "v", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return r;
  };
  auto clean = [&] {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kScratch.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kScratch.c_str(), KEY_WOW64_64KEY, 0);
  };
  clean();
  put(KEY_WOW64_64KEY, "native");
  put(KEY_WOW64_32KEY, "wow");
  ASSERT_TRUE(has(KEY_WOW64_64KEY) && has(KEY_WOW64_32KEY));
  ASSERT_TRUE(Run("begin RegKeyParamDel('HKLM','" + kScratch + "','v', KEY_WOW64_32KEY); end."));
  EXPECT_FALSE(has(KEY_WOW64_32KEY));
  EXPECT_TRUE(has(KEY_WOW64_64KEY)) << "the native value of the same name stays";
  put(KEY_WOW64_32KEY, "wow");
  ASSERT_TRUE(Run("begin RegKeyParamDel('HKLM','" + kScratch + "','v'); end."));
  EXPECT_FALSE(has(KEY_WOW64_64KEY)) << "without a view: the program's own";
  EXPECT_TRUE(has(KEY_WOW64_32KEY));
  clean();
}

// Run values and a key planted through the native calls with a NUL in their names, beside the
// genuine names the Win32 calls would reach instead: each cure line, as the report writes its
// literal, deletes exactly its own value or key, and the backup taken first brings it back.
TEST_F(ScriptRegistryWinTest, CureLinesOfNamesHoldingANulActOnThemAlone) {
  using namespace std::string_literals;
  ytktest::NativeRegistry nt;
  ASSERT_TRUE(nt.Usable());
  HKEY base = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ytk::NameToWide(kScratch).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &base, nullptr),
            ERROR_SUCCESS);
  const std::vector<std::wstring> values = {L"YtkUpd", L"YtkUpd\0"s, L"\0hidden"s, L"YtkUpd "};
  for (const std::wstring& v : values) ASSERT_TRUE(nt.SetString(base, v, L"C:\\" + std::to_wstring(v.size()) + L".exe"));
  const std::vector<std::wstring> keys = {L"\0evil"s, L"sib1", L"sib2"};
  for (size_t i = 0; i < keys.size(); ++i) {
    HKEY h = nt.CreateKey(base, keys[i]);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(nt.SetString(h, L"v", L"key" + std::to_wstring(i)));
    RegCloseKey(h);
  }
  auto lit = [](const std::wstring& text) { return "'" + ytk::PascalLiteralBody(ytk::NameFromWide(text)) + "'"; };

  ytk::TQBackupEngine engine(ytk::DefaultRegistryApi());
  engine.SetBackupID("NULNAMES");
  script.SetBackupEngine(&engine);
  for (size_t i = values.size(); i-- > 1;) {
    SCOPED_TRACE(ytk::VisibleControlChars(ytk::NameFromWide(values[i])));
    ASSERT_TRUE(Run("begin RegKeyParamDel('HKCU', " + lit(ytk::NameToWide(kScratch)) + ", " + lit(values[i]) + "); end."));
    for (size_t j = 0; j < values.size(); ++j) EXPECT_EQ(nt.ValueExists(base, values[j]), j < i) << j;
  }
  ASSERT_TRUE(Run("begin RegKeyDel('HKCU', " + lit(ytk::NameToWide(kScratch) + L"\\" + keys[0]) + "); end."));
  EXPECT_FALSE(nt.KeyExists(base, keys[0]));
  EXPECT_TRUE(nt.KeyExists(base, keys[1]));
  EXPECT_TRUE(nt.KeyExists(base, keys[2]));
  script.SetBackupEngine(nullptr);

  engine.Restore("NULNAMES", true);
  for (const std::wstring& v : values) {
    SCOPED_TRACE(ytk::VisibleControlChars(ytk::NameFromWide(v)));
    EXPECT_EQ(nt.String(base, v), L"C:\\" + std::to_wstring(v.size()) + L".exe");
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(ytk::VisibleControlChars(ytk::NameFromWide(keys[i])));
    ASSERT_TRUE(nt.KeyExists(base, keys[i]));
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKeyReadOnly(kScratch + "\\" + ytk::NameFromWide(keys[i])));
    EXPECT_EQ(r.ReadString("v"), "key" + std::to_string(i)) << "its own value back";
  }
  RegCloseKey(base);
}

}  // namespace
}  // namespace ytktest
