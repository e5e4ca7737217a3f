#include "engine/autoruns/qAutoruns.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "../core/PathEnvFake.h"
#include "AutorunSystemFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "engine/autoruns/qParserAR.h"

namespace {

using ytk::TAutorunItem;
using ytk::TAutorunManager;

TEST(AutorunActionText, CodesAndDefault) {
  auto p = ytk::ParseAutorunActionText("GetStatus=1|enable=1|DISABLE=2|Delete=11|Restore=x|DefVal=a=b c|Enable=3");
  EXPECT_EQ(p.EnableCode, 1);  // the first piece of a name counts
  EXPECT_EQ(p.DisableCode, 2);
  EXPECT_EQ(p.DeleteCode, 11);
  EXPECT_EQ(p.RestoreCode, 0);  // not a number
  EXPECT_EQ(p.DefVal, "a=b c");
  auto none = ytk::ParseAutorunActionText("");
  EXPECT_EQ(none.EnableCode + none.DisableCode + none.DeleteCode + none.RestoreCode, 0);
  EXPECT_EQ(none.DefVal, "");
  EXPECT_EQ(ytk::ParseAutorunActionText("Delete=268|DefVal=").DeleteCode, 12);  // stored in 8 bits
}

class AutorunManagerTest : public ::testing::Test {
 protected:
  AutorunManagerTest() : parser(""), cat(parser, &sys) {
    fs.AddFile("C:\\Windows\\system32\\rundll32.exe");
    fs.AddFile("C:\\Windows\\system32\\x.dll");
  }
  ~AutorunManagerTest() override { ytk::RegistryExtraAccess = 0; }
  static TAutorunItem RunValue(const std::string& value) {
    TAutorunItem i;
    i.ItemType = ytk::kAutorunRegValue;
    i.Root = "HKEY_LOCAL_MACHINE";
    i.Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    i.ValueName = "v";
    i.Value = value;
    i.FileName = value;
    return i;
  }
  ytktest::FakePathEnv fs;
  ytktest::FakeAutorunSystem sys;  // its keys are shared by both views
  ytk::TParserAR parser;
  TAutorunManager cat;
};

TEST_F(AutorunManagerTest, OneItemPerFileAndNoDuplicates) {
  const char* kRun = "GetStatus=1|Enable=1|Disable=1|Delete=1";
  cat.AddAutorunItem(RunValue("rundll32.exe x.dll,Entry"), 10201, kRun);
  ASSERT_EQ(cat.Count(), 2);
  EXPECT_EQ(cat.Items[0].FileName, "C:\\Windows\\system32\\rundll32.exe");
  EXPECT_EQ(cat.Items[1].FileName, "C:\\Windows\\system32\\x.dll");
  for (const TAutorunItem& i : cat.Items) {
    EXPECT_EQ(i.CheckResult, -1);
    EXPECT_EQ(i.Value, "rundll32.exe x.dll,Entry");
    EXPECT_EQ(i.LocationId, 10201);
    EXPECT_EQ(i.CfgParams.EnableCode, 1);
    EXPECT_EQ(i.CfgParams.DeleteCode, 1);
    EXPECT_EQ(i.View, 0u);
  }
  // The same place of a key both views share, read again through the 32-bit view, in other
  // case: merged.
  const uint32_t view32 = ytk::kKeyWow64_32Key;
  TAutorunItem again = RunValue("RUNDLL32.EXE X.DLL,Entry");
  again.Key = "software\\microsoft\\windows\\currentversion\\run";
  cat.AddAutorunItem(again, 10201, kRun, view32);
  EXPECT_EQ(cat.Count(), 2);
  // Another location is another item; the view is kept in the item.
  cat.AddAutorunItem(RunValue("C:\\Windows\\system32\\x.dll"), 10202, kRun, view32);
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.Items[2].View, ytk::kKeyWow64_32Key);
  // Texts without a file add nothing.
  cat.AddAutorunItem(RunValue(""), 10201, kRun, view32);
  cat.AddAutorunItem(RunValue("notepad /x"), 10201, kRun, view32);
  EXPECT_EQ(cat.Count(), 3);
}

TEST_F(AutorunManagerTest, ClassifiedTextCarriesItsClass) {
  parser.Rules = {{ytk::kParRuleClass, 4, "*rundll32.exe *", ""}};
  cat.AddAutorunItem(RunValue("C:\\Windows\\system32\\rundll32.exe x.dll,Entry"), 10201, "");
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.Items[0].CheckResult, 4);
  EXPECT_EQ(cat.Items[0].FileName, "C:\\Windows\\system32\\rundll32.exe x.dll,Entry");
  EXPECT_EQ(cat.Items[1].CheckResult, -1);
}

TEST_F(AutorunManagerTest, StatusByCode) {
  struct Case {
    uint8_t code;
    const char* key;
    int want;
  } cases[] = {
      {0, "Run", -1},          {1, "Run", 1},       {1, "Run-", 0},
      {2, "C:\\Startup\\a.lnk", 1}, {2, "C:\\Startup-\\a.lnk", 0}, {2, "a-", 1},
      {3, "windows", 1},       {3, "windows-", 0},  {11, "Run-", -1},
  };
  for (const Case& c : cases) {
    TAutorunItem i;
    i.CfgParams.EnableCode = c.code;
    i.Key = c.key;
    EXPECT_EQ(TAutorunManager::GetStatus(i), c.want) << int(c.code) << " " << c.key;
  }
}

TEST_F(AutorunManagerTest, IsAutorunIgnoresCaseAndEmptyNames) {
  cat.AddAutorunItem(RunValue("c:\\windows\\system32\\x.dll"), 10201, "");
  ASSERT_EQ(cat.Count(), 1);
  EXPECT_TRUE(cat.IsAutorun("C:\\WINDOWS\\SYSTEM32\\X.DLL"));
  EXPECT_TRUE(cat.IsAutorun("x.dll"));
  EXPECT_FALSE(cat.IsAutorun(""));
  EXPECT_FALSE(cat.IsAutorun("y.dll"));
}

class AutorunRegistryTest : public AutorunManagerTest {
 protected:
  AutorunRegistryTest() : prev_(ytk::SetDefaultRegistryApi(&mem)) { ytk::InitLogSystem(); }
  ~AutorunRegistryTest() override { ytk::SetDefaultRegistryApi(prev_); }
  void Put(const std::string& key, const std::string& name, const std::string& text, ytk::TRegDataType type) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(key, true));
    if (type == ytk::rdExpandString) r.WriteExpandString(name, text);
    else if (type == ytk::rdMultiString) r.WriteMultiString(name, text);
    else r.WriteString(name, text);
  }
  // "type:text", or "" when the value or key is missing.
  std::string Get(const std::string& key, const std::string& name) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    if (!r.OpenKeyReadOnly(key) || !r.ValueExists(name)) return "";
    ytk::TRegDataType t = r.GetDataType(name);
    std::string v = t == ytk::rdMultiString ? r.ReadMultiString(name) : r.ReadString(name);
    return std::to_string(int(t)) + ":" + v;
  }
  bool KeyExists(const std::string& key) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    return r.KeyExists(key);
  }
  // Run values Name = File, each listed in the catalogue as an item that may be deleted.
  void RunItems(std::initializer_list<std::pair<const char*, const char*>> items) {
    for (const auto& [name, file] : items) {
      TAutorunItem i = RunValue(file);
      Put(i.Key, name, file, ytk::rdString);
      i.ValueName = name;
      cat.AddAutorunItem(i, 10201, "Enable=1|Disable=1|Delete=1");
    }
    ASSERT_EQ(cat.Count(), static_cast<int>(items.size()));
  }
  ytk::MemRegistryApi mem;

 private:
  ytk::IRegistryApi* prev_;
};

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(AutorunRegistryTest, DisableEnableKeepTypeAndNeighbours) {
  Put(kRun, "v", "%SystemRoot%\\x.dll", ytk::rdExpandString);
  Put(kRun, "other", "C:\\o.exe", ytk::rdString);
  TAutorunItem i = RunValue("%SystemRoot%\\x.dll");
  i.CfgParams = ytk::ParseAutorunActionText("Enable=1|Disable=1|Delete=1|Restore=1|DefVal=C:\\d.exe");
  ASSERT_TRUE(cat.Disable(i));
  EXPECT_EQ(i.Key, kRun + "-");
  EXPECT_EQ(TAutorunManager::GetStatus(i), 0);
  EXPECT_EQ(Get(kRun, "v"), "");
  EXPECT_EQ(Get(kRun + "-", "v"), "2:%SystemRoot%\\x.dll");
  EXPECT_FALSE(cat.Disable(i));
  ASSERT_TRUE(cat.Enable(i));
  EXPECT_EQ(i.Key, kRun);
  EXPECT_EQ(TAutorunManager::GetStatus(i), 1);
  EXPECT_EQ(Get(kRun, "v"), "2:%SystemRoot%\\x.dll");
  EXPECT_EQ(Get(kRun + "-", "v"), "");
  EXPECT_EQ(Get(kRun, "other"), "1:C:\\o.exe");
  EXPECT_FALSE(cat.Enable(i));

  ASSERT_TRUE(cat.Restore(i));
  EXPECT_EQ(Get(kRun, "v"), "2:C:\\d.exe");
  ASSERT_TRUE(cat.Delete(i));
  EXPECT_EQ(Get(kRun, "v"), "");
  EXPECT_EQ(Get(kRun, "other"), "1:C:\\o.exe");

  TAutorunItem none = i;
  none.CfgParams = {};
  EXPECT_EQ(TAutorunManager::GetStatus(none), -1);
  EXPECT_FALSE(cat.Disable(none));
  EXPECT_FALSE(cat.Delete(none));
  EXPECT_FALSE(cat.Restore(none));
}

TEST_F(AutorunRegistryTest, DeleteNeverCreatesKeys) {
  TAutorunItem i = RunValue("x.dll");
  i.Key = "SOFTWARE\\Missing";
  for (uint8_t code : {1, 11, 12}) {
    i.CfgParams.DeleteCode = code;
    EXPECT_FALSE(cat.Delete(i)) << int(code);
  }
  EXPECT_FALSE(KeyExists("SOFTWARE\\Missing"));
}

TEST_F(AutorunRegistryTest, ListElementsWhole) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  struct Case {
    const char* list;
    const char* element;
    bool ok;
    const char* want;
  } cases[] = {
      {"a.dll b.dll", "a.dll", true, "a:b.dll"},
      {"a.dll b.dll", "B.DLL", true, "a:a.dll"},
      {"xa.dll a.dll,c.dll", "a.dll", true, "a:xa.dll c.dll"},
      {"a.dll, b.dll", "b.dll", true, "a:a.dll"},
      {"a.dll, b.dll; c.dll", "b.dll", true, "a:a.dll, c.dll"},
      {"xa.dll", "a.dll", false, "a:xa.dll"},
      {"a.dll", "", false, "a:a.dll"},
  };
  for (const Case& c : cases) {
    Put(key, "AppInit_DLLs", c.list, ytk::rdExpandString);
    TAutorunItem i = RunValue(c.element);
    i.Key = key;
    i.ValueName = "AppInit_DLLs";
    i.CfgParams.DeleteCode = 11;
    EXPECT_EQ(cat.Delete(i), c.ok) << c.list << " - " << c.element;
    std::string want = c.want;
    EXPECT_EQ(Get(key, "AppInit_DLLs"), "2" + want.substr(1)) << c.list << " - " << c.element;
  }
}

TEST_F(AutorunRegistryTest, MultiStringElements) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
  std::string multi = std::string("msv1_0") + '\0' + "xmsv" + '\0' + "msv" + '\0';
  Put(key, "Authentication Packages", multi, ytk::rdMultiString);
  TAutorunItem i = RunValue("msv");
  i.Key = key;
  i.ValueName = "Authentication Packages";
  i.CfgParams.DeleteCode = 12;
  ASSERT_TRUE(cat.Delete(i));
  EXPECT_EQ(Get(key, "Authentication Packages"), std::string("5:msv1_0") + '\0' + "xmsv" + '\0' + '\0');
  EXPECT_FALSE(cat.Delete(i));

  std::string big;
  for (int n = 0; n < 500; ++n) big += "pkg" + std::to_string(n) + '\0';
  ASSERT_GT(big.size(), 2048u);
  Put(key, "Big", big, ytk::rdMultiString);
  i.ValueName = "Big";
  i.Value = "pkg1";
  EXPECT_FALSE(cat.Delete(i));
  EXPECT_EQ(Get(key, "Big"), "5:" + big + '\0');
}

TEST_F(AutorunRegistryTest, DeleteByFileName) {
  RunItems({{"v", "C:\\a\\x.exe"}, {"w", "C:\\a\\y.exe"}});
  EXPECT_FALSE(cat.DeleteByFileName(""));
  EXPECT_FALSE(cat.DeleteByFileName("z.exe"));
  EXPECT_EQ(Get(kRun, "v"), "1:C:\\a\\x.exe");
  EXPECT_EQ(Get(kRun, "w"), "1:C:\\a\\y.exe");
  EXPECT_TRUE(cat.DeleteByFileName("C:\\A\\X.EXE"));
  EXPECT_EQ(Get(kRun, "v"), "");
  EXPECT_EQ(Get(kRun, "w"), "1:C:\\a\\y.exe");
}

TEST_F(AutorunRegistryTest, DeleteByExactFileNameLeavesLongerNamesAlone) {
  RunItems({{"v", "C:\\a\\x.exe"}, {"bak", "C:\\a\\x.exe.bak"}});
  EXPECT_FALSE(cat.DeleteByFileName("", true));
  EXPECT_FALSE(cat.DeleteByFileName("x.exe", true));
  EXPECT_TRUE(cat.DeleteByFileName(" c:\\A\\x.EXE ", true));
  EXPECT_EQ(Get(kRun, "v"), "");
  EXPECT_EQ(Get(kRun, "bak"), "1:C:\\a\\x.exe.bak");
}

}  // namespace
