#include "engine/qAutoruns.h"

#include <gtest/gtest.h>

#include "../core/PathEnvFake.h"
#include "core/RegistryApi.h"
#include "core/qRegistry.h"
#include "engine/qParserAR.h"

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
  AutorunManagerTest() : parser(""), cat(parser) {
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
  // The same place read again through the 32-bit view, in other case: merged.
  ytk::RegistryExtraAccess = ytk::kKeyWow64_32Key;
  TAutorunItem again = RunValue("RUNDLL32.EXE X.DLL,Entry");
  again.Key = "software\\microsoft\\windows\\currentversion\\run";
  cat.AddAutorunItem(again, 10201, kRun);
  EXPECT_EQ(cat.Count(), 2);
  // Another location is another item; the view is kept in the item.
  cat.AddAutorunItem(RunValue("C:\\Windows\\system32\\x.dll"), 10202, kRun);
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.Items[2].View, ytk::kKeyWow64_32Key);
  // Texts without a file add nothing.
  cat.AddAutorunItem(RunValue(""), 10201, kRun);
  cat.AddAutorunItem(RunValue("notepad /x"), 10201, kRun);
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

}  // namespace
