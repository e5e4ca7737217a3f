// The keylogger search without Windows: where a module of a name belongs, the score and its
// line, and the texts a reported module leaves in the log and the XML report.
#include <gtest/gtest.h>

#include <string>

#include "../core/PathEnvFake.h"
#include "common/TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/report/qReportHelpers.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qNeuralNetwork.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

TEST(KeyloggerFolderVerdict, JudgesTheModulesPlaceByItsName) {
  ytktest::FakePathEnv env;
  env.AddFile("C:\\Windows\\system32\\user32.dll");
  env.AddFile("C:\\Windows\\explorer.exe");
  env.AddFile("C:\\Windows\\system32\\comctl32.dll");
  env.AddFile("C:\\Windows\\SysWOW64\\wow.dll");
  env.wow64 = "C:\\Windows\\SysWOW64\\";
  TKeyloggerBase base("");
  // listed.dll is the one name here without a file in the environment, so it is known but has no
  // expected place. evil.dll is left out and counts as unknown even inside the system folder.
  for (const char* n : {"user32.dll", "explorer.exe", "comctl32.dll", "listed.dll", "wow.dll"})
    base.ModuleNames.push_back({n, 0});
  struct Case {
    const char* name;
    const char* file;
    std::string verdict;
  } cases[] = {
      {"in the system folder", "C:\\WINDOWS\\System32\\USER32.DLL", ""},
      {"system name elsewhere", "C:\\Temp\\user32.dll", kVerdictWrongFolder},
      {"in the Windows folder", "c:\\windows\\explorer.exe", ""},
      {"Windows name in the system folder", "C:\\Windows\\system32\\explorer.exe", kVerdictWrongFolder},
      {"unknown name", "C:\\Windows\\system32\\evil.dll", kVerdictUnknownName},
      {"listed, found nowhere", "C:\\Temp\\listed.dll", kVerdictNoFolder},
      {"amd64 side-by-side store", "C:\\Windows\\WinSxS\\amd64_microsoft.windows.x_1\\comctl32.dll", ""},
      {"x86 side-by-side store", "C:\\Windows\\winsxs\\x86_Microsoft.Windows.x_1\\listed.dll", ""},
      {"other side-by-side folder", "C:\\Windows\\WinSxS\\amd64_vendor.x_1\\comctl32.dll", kVerdictWrongFolder},
      // A 64-bit process never expects a module in SysWOW64.
      {"only in SysWOW64", "C:\\Windows\\SysWOW64\\wow.dll", kVerdictNoFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyloggerFolderVerdict(c.file, base, env), c.verdict);
  }
}

TEST(KeyloggerReportTexts, NumbersTheFindingsOrSaysThereAreNone) {
  using Lines = std::vector<std::pair<std::string, int32_t>>;
  // Empty findings still give a third line, at info level where the two before it are warnings.
  EXPECT_EQ(KeyloggerReportLines("c:\\x.dll", kVerdictUnknownName, ""),
            (Lines{{"c:\\x.dll --> $YTK0726", kLogWarning}, {"c:\\x.dll>>> $YTK0720 ", kLogWarning},
                   {" $YTK1063", kLogInfo}}));
  // Findings arrive as one text, are split at the line break and numbered from 1, and each becomes
  // a warning of its own.
  EXPECT_EQ(KeyloggerReportLines("c:\\x.dll", kVerdictWrongFolder, "$YTK0902: $YTK0334\r\n$YTK0590"),
            (Lines{{"c:\\x.dll --> $YTK0727", kLogWarning},
                   {"c:\\x.dll>>> $YTK0720 ", kLogWarning},
                   {"  1. $YTK0902: $YTK0334", kLogWarning},
                   {"  2. $YTK0590", kLogWarning}}));
}

TEST(KeyloggerReportTexts, XmlItemKeepsCaptionsWithQuotesInsideTheAttribute) {
  // The mode is global and the expected item is plain escaped text, so it is switched off here.
  // The check below is an EXPECT, which goes on after a failure, so the restore at the end is
  // still reached.
  const bool saved = XMLBase64Mode;
  XMLBase64Mode = false;
  const std::string item = KeyloggerXmlItem("c:\\a&b.dll", "$YTK0702: 4 c:\\p.exe ($YTK0566 = \"Say \"hi\"\")",
                                            "Size=\"10\"");
  // File and verdict are escaped by the function, but the last argument is ready attribute text:
  // the quotes of Size="10" must come through unchanged.
  EXPECT_EQ(item,
            "<ITEM File=\"c:\\a&amp;b.dll\"  Verdict=\"$YTK0702: 4 c:\\p.exe ($YTK0566 = &quot;Say "
            "&quot;hi&quot;&quot;)\" Size=\"10\"/>");
  XMLBase64Mode = saved;
}

TEST(KeyloggerScore, FormatsWithTwoDecimals) {
  EXPECT_EQ(FormatKeyloggerScore(0), "0.00");
  EXPECT_EQ(FormatKeyloggerScore(100), "100.00");
  // The double nearest to 7.005 lies just below it, so two decimals give 7.00 and not 7.01.
  EXPECT_EQ(FormatKeyloggerScore(7.005), "7.00");
  EXPECT_EQ(FormatKeyloggerScore(42.5), "42.50");
}

// Counts what the score hands the network.
class RecordingNetwork : public TWizardNeuralNetwork {
 public:
  // Only keeps the lines and does not pass them to the base class, so the network under test gets
  // no definition from this call.
  void LoadDefinition(const std::string&, const std::vector<std::string>& lines) override { loaded = lines; }
  std::vector<std::string> loaded;
};

class KeyloggerScoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t l) { log.emplace_back(t, l); });
    saved_ = Ctx().Antivirus;
    Ctx().Antivirus = &av_;
  }
  void TearDown() override {
    // av_ dies with the fixture, so the global pointer has to leave it here.
    Ctx().Antivirus = saved_;
    InitLogSystem();
  }
  TAntivirus av_{""};
  TAntivirus* saved_ = nullptr;
  std::vector<std::pair<std::string, int32_t>> log;
};

TEST_F(KeyloggerScoreFile, RunsTheNetworkWhenTheDefinitionIsThereElseMinusOne) {
  const std::string dll = ytktest::DataFile(YTK_TEST_DATA, "plain.dll");
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("text.dll"), "not a PE image at all, only some text"));

  RecordingNetwork net;
  // -1 means that no score could be made, and it leaves no log line. A score of 0 is a real result
  // and is logged.
  EXPECT_EQ(KeyloggerProbability(dll, true, net), -1) << "no definition";
  EXPECT_TRUE(log.empty());

  av_.Neuros.push_back({"Keylogger", "[Inputs]\r\nsize"});
  EXPECT_EQ(KeyloggerProbability(dir.File("text.dll"), true, net), -1) << "no PE image";
  EXPECT_TRUE(log.empty());

  EXPECT_EQ(KeyloggerProbability(dll, true, net), 0);
  EXPECT_FALSE(net.loaded.empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, dll + ">>> $YTK0498 0.00% $YTK0792");
  EXPECT_EQ(log[0].second, kLogWarning);

  log.clear();
  // The false argument turns off the log line but not the score. No network is passed here, so the
  // default one does the work.
  EXPECT_EQ(KeyloggerProbability(dll, false), 0);
  EXPECT_TRUE(log.empty());
}

TEST(KeyloggerScoreInputs, NamesEveryInputInOrderWithoutP16) {
  TPEImageLoader pe;
  ASSERT_TRUE(pe.LoadFromFile(ytktest::DataFile(YTK_TEST_DATA, "plain.dll")));
  const auto in = KeyloggerScoreInputs(pe);
  std::vector<std::string> names;
  for (const auto& [n, v] : in) names.push_back(n);
  // Compared as a list because the order counts too: 24 names, with P15 followed directly by P17.
  EXPECT_EQ(names, (std::vector<std::string>{"size", "IC", "EC", "F1", "F2", "F3", "User32", "P1", "P2", "P3",
                                             "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11", "P12", "P13", "P14",
                                             "P15", "P17", "P18"}));
  EXPECT_EQ(in[0].second, static_cast<double>(pe.Image().size()));
}

}  // namespace
}  // namespace ytk
