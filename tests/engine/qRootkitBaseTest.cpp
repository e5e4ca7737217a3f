// The keylogger and rootkit bases read from the container.
#include "engine/bases/qRootkitBase.h"

#include <gtest/gtest.h>

#include "BaseFixtures.h"

namespace ytk {
namespace {

using ytktest::BaseFile;

// Wraps the records as a base file whose declared count matches them. EXPECT is used because the
// ASSERT macros return without a value and cannot stand in a function that returns a string.
std::string KeyloggerFile(const std::vector<TKeyloggerModule>& m) {
  std::string body;
  EXPECT_TRUE(WriteKeyloggerBody(m, body, nullptr));
  return BaseFile(body, static_cast<int32_t>(m.size()));
}

// Passes two counts, the DLL records first and the settings second, because one body holds both
// lists.
std::string RootkitFile(const std::vector<TRootkitDLLSetup>& d, const std::vector<TRootkitSetup>& s) {
  std::string body;
  EXPECT_TRUE(WriteRootkitBody(d, s, body, nullptr));
  return BaseFile(body, static_cast<int32_t>(d.size()), static_cast<uint32_t>(s.size()));
}

using KeyloggerBase = ytktest::ContainerTest;
using RootkitBase = ytktest::ContainerTest;

// Names are trimmed on the way in and duplicates are kept: "user32.dll" stands at 0 and 2 with
// numbers 1 and 3, and IndexOf answers the first. The second load replaces the list, so the size
// is 3 and not 6.
TEST_F(KeyloggerBase, LooksUpNamesWithoutCaseAndReloadsWithoutDoubling) {
  Install({{"keylogger.ytk", KeyloggerFile({{" user32.dll ", 1}, {"kernel32.dll", 2}, {"user32.dll", 3}})}});
  TKeyloggerBase b(Base());
  ASSERT_TRUE(b.LoadBase());
  ASSERT_TRUE(b.LoadBase());
  ASSERT_EQ(b.ModuleNames.size(), 3u);
  EXPECT_EQ(b.ModuleNames[0].Name, "user32.dll");
  EXPECT_EQ(b.ModuleNames[2].Number, 3);
  EXPECT_EQ(b.IndexOf("USER32.DLL"), 0);
  EXPECT_EQ(b.IndexOf("KERNEL32.dll"), 1);
  EXPECT_EQ(b.IndexOf("evil.dll"), -1);
}

TEST_F(KeyloggerBase, BadRecordsEndTheReadKeepingWhatCameBefore) {
  std::string body;
  ASSERT_TRUE(WriteKeyloggerBody({{"a.dll", 1}}, body, nullptr));
  body.push_back('\0');  // a record with an empty name
  // The declared count of 2 makes the reader go on to the bad record. The load then fails, but
  // a.dll stays in the list, so false does not mean empty.
  Install({{"keylogger.ytk", BaseFile(body, 2)}});
  TKeyloggerBase b(Base());
  EXPECT_FALSE(b.LoadBase());
  EXPECT_EQ(b.ModuleNames.size(), 1u);
}

TEST_F(KeyloggerBase, MissingOrTooNewFails) {
  Install({{"other.ytk", KeyloggerFile({{"a.dll", 1}})}});
  TKeyloggerBase b(Base());
  EXPECT_FALSE(b.LoadBase());
  std::string body;
  ASSERT_TRUE(WriteKeyloggerBody({{"a.dll", 1}}, body, nullptr));
  // The body is the valid one from above, so the failure comes from the 4.5 in the header, and it
  // comes before any record is stored.
  Install({{"keylogger.ytk", BaseFile(body, 1, 0, 4.5)}});
  EXPECT_FALSE(b.LoadBase());
  EXPECT_TRUE(b.ModuleNames.empty());
}

TEST_F(RootkitBase, SettingsAreFoundByTrimmedUpperCaseName) {
  Install({{"rootkit.ytk",
            RootkitFile({{" ntdll.dll ", "NtOpenProcess,NtClose", "", "x", ""}},
                        {{"no_scan_krnl_exp", "A,B"}, {"EMPTY", ""}, {"IRP01", "  keeps blanks"}})}});
  TRootkitBase b(Base());
  ASSERT_TRUE(b.LoadBase());
  ASSERT_EQ(b.DLLSetups.size(), 1u);
  EXPECT_EQ(b.DLLSetups[0].DllName, "ntdll.dll");
  EXPECT_EQ(b.DLLSetups[0].IncludeExports, "NtOpenProcess,NtClose");
  // The output is overwritten even when the name is absent, so a caller cannot tell a missing
  // setting from an empty one, nor keep a default in v.
  std::string v = "sentinel";
  b.GetSetupValue("  No_Scan_Krnl_Exp ", v);
  EXPECT_EQ(v, "A,B");
  b.GetSetupValue("empty", v);
  EXPECT_EQ(v, "");
  b.GetSetupValue("irp01", v);
  EXPECT_EQ(v, "  keeps blanks");
  v = "sentinel";
  b.GetSetupValue("absent", v);
  EXPECT_EQ(v, "");
}

// The names are tried in the order rootkit.ytk, rk.ytk, checkrk.ytk, and the first that loads ends
// the search. The files are not merged: with both rk and checkrk present there is one DLL record.
TEST_F(RootkitBase, FallsBackToTheNextFileOnlyWhenOneFails) {
  std::string rk = RootkitFile({{"rk.dll", "", "", "", ""}}, {});
  std::string check = RootkitFile({{"check.dll", "", "", "", ""}}, {});
  struct Row {
    const char* name;
    std::vector<TContainerInput> entries;
    bool ok;
    const char* first;
  } rows[] = {
      {"rk when rootkit is missing", {{"rk.ytk", rk}, {"checkrk.ytk", check}}, true, "rk.dll"},
      {"check only when both fail", {{"checkrk.ytk", check}}, true, "check.dll"},
      {"none", {{"other.ytk", rk}}, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Install(r.entries);
    TRootkitBase b(Base());
    EXPECT_EQ(b.LoadBase(), r.ok);
    if (r.ok) {
      ASSERT_EQ(b.DLLSetups.size(), 1u);
      EXPECT_EQ(b.DLLSetups[0].DllName, r.first);
      EXPECT_TRUE(b.LoadBase());
      EXPECT_EQ(b.DLLSetups.size(), 1u);
    }
  }
}

TEST(RootkitBody, NegativeSettingCountAndCutRecordsFail) {
  std::string body;
  ASSERT_TRUE(WriteRootkitBody({{"a.dll", "", "", "", ""}}, {{"N", "V"}}, body, nullptr));
  std::vector<TRootkitDLLSetup> d;
  std::vector<TRootkitSetup> s;
  // The DLL records are read before the settings count is rejected, so one is already in d when
  // the call fails.
  EXPECT_FALSE(ReadRootkitBody(body, 1, -1, d, s));
  EXPECT_EQ(d.size(), 1u);
  d.clear();
  // Dropping the last byte cuts into the value "V". The incomplete setting is not added, so s
  // stays empty.
  EXPECT_FALSE(ReadRootkitBody(ByteView(body).Sub(0, body.size() - 1), 1, 1, d, s));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(WriteRootkitBody({{"", "", "", "", ""}}, {}, body, nullptr));
}

}  // namespace
}  // namespace ytk
