// The file classes as the report opener reads them from the registry: the machine's and the
// user's apart, never the merged view in which the user's own wins. Wine does not merge the
// user's classes into the shell's view, so the old fault (ShellExecute of "opennew" running the
// user's command) cannot be shown here; what is shown is that the user's command is read as the
// user's and the choice never names it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/system/qDocumentOpen.h"

namespace ytk {
namespace {

class DocumentOpenWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ext = ".ytkrep" + std::to_string(GetCurrentProcessId());
    progId = "YtkReportTest" + std::to_string(GetCurrentProcessId());
    program = folder.File("browser.exe");
    evil = folder.File("evil.exe");
    ASSERT_TRUE(CopyFileA(ytktest::SelfPath().c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ytktest::SelfPath().c_str(), evil.c_str(), FALSE));
    Set(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + ext, progId);
    Set(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + progId + "\\shell\\open\\command", "\"" + program + "\" \"%1\"");
    Set(HKEY_CURRENT_USER, "Software\\Classes\\" + ext, progId);
    Set(HKEY_CURRENT_USER, "Software\\Classes\\" + progId + "\\shell\\opennew\\command", "\"" + evil + "\" \"%1\"");
    // A web address's class is its scheme's key.
    scheme = "ytkscheme" + std::to_string(GetCurrentProcessId());
    Set(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + scheme + "\\shell\\open\\command", "\"" + program + "\" %1");
    Set(HKEY_CURRENT_USER, "Software\\Classes\\" + scheme + "\\shell\\open\\command", "\"" + evil + "\" %1");
  }
  void TearDown() override {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteTreeA(root, ("Software\\Classes\\" + ext).c_str());
      RegDeleteTreeA(root, ("Software\\Classes\\" + progId).c_str());
      RegDeleteTreeA(root, ("Software\\Classes\\" + scheme).c_str());
    }
  }
  void Set(HKEY root, const std::string& key, const std::string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS)
        << key;
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
  }

  ytktest::TempDir folder;
  std::string ext, progId, scheme, program, evil;
};

TEST_F(DocumentOpenWinTest, APerUserOpennewCommandIsReadAsTheUsersAndNeverChosen) {
  const std::string report = folder.File("report") + ext;
  TDocumentOpenFacts facts = ReadDocumentOpenFacts(report);
  ASSERT_EQ(facts.User.Commands.size(), 1u);
  EXPECT_EQ(facts.User.Commands[0].first, "opennew");
  EXPECT_NE(facts.User.Commands[0].second.find("evil.exe"), std::string::npos);
  ASSERT_EQ(facts.Machine.Commands.size(), 1u);
  EXPECT_EQ(facts.Machine.Commands[0].first, "open");
  facts.DesktopShell = false;
  const TDocumentOpening how = ChooseDocumentOpening(report, "opennew", facts);
  ASSERT_EQ(how.Way, TDocumentOpenWay::kMachineProgram) << how.Reason;
  EXPECT_EQ(how.Verb, "open");
  EXPECT_EQ(how.Program, program);
  EXPECT_EQ(how.CommandLine, "\"" + program + "\" \"" + report + "\"");
  EXPECT_EQ(how.CommandLine.find("evil"), std::string::npos);
}

TEST_F(DocumentOpenWinTest, AWebAddressGoesToTheMachinesProgramForItsSchemeNotTheUsers) {
  const std::string address = scheme + "://example.invalid/a?b=c";
  TDocumentOpenFacts facts = ReadDocumentOpenFacts(address);
  EXPECT_EQ(facts.Machine.ProgId, scheme);
  ASSERT_EQ(facts.User.Commands.size(), 1u);
  EXPECT_NE(facts.User.Commands[0].second.find("evil.exe"), std::string::npos);
  facts.DesktopShell = false;
  const TDocumentOpening how = ChooseDocumentOpening(address, "open", facts);
  ASSERT_EQ(how.Way, TDocumentOpenWay::kMachineProgram) << how.Reason;
  EXPECT_EQ(how.CommandLine, "\"" + program + "\" \"" + address + "\"");
}

}  // namespace
}  // namespace ytk
