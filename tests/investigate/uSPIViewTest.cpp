// The Winsock provider list over catalogues laid out on the in-memory registry: the memo lines,
// the verdicts, the switch off and on, the XML section after the HTML tables, quarantine.
#include "core/files/qFileNames.h"
#include "investigate/syscheck/uSPIView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../engine/LSPFixture.h"
#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"

namespace ytk {
namespace {

constexpr char kNs[] = "NameSpace_Catalog5";
constexpr char kProto[] = "Protocol_Catalog9";

class NoApiPlatform final : public ILSPPlatform {
 public:
  explicit NoApiPlatform(TFileFactsSource& facts) : facts_(facts) {}
  TFileFactsSource& FileFacts() override { return facts_; }
  bool EnumNameSpaceProviders(std::vector<TLSPApiNameSpace>*) override { return false; }
  bool ReadVersionTexts(const std::string& f, std::string* d, std::string* c) override {
    *d = "descr of " + ExtractFileName(f);
    *c = "(c) <x>";
    return true;
  }

 private:
  TFileFactsSource& facts_;
};

class SPIModelTest : public ::testing::Test {
 protected:
  SPIModelTest()
      : prev_(SetDefaultRegistryApi(&mem)),
        fx(kHkeyLocalMachine, kWinsockParametersKey),
        lsp(std::make_unique<NoApiPlatform>(sys.facts)),
        model(lsp, sys) {
    InitLogSystem();
    fs.wow64.clear();
    fx.Catalogs(kNs, kProto);
    for (const char* f : {"a.dll", "b.dll", "mswsock.dll"}) fs.AddFile(Sys(f));
    // The one file that passes the check, given in lower case. The other libraries get -1, whether
    // they exist or not.
    sys.vouched = {AnsiLowerCase(Sys("mswsock.dll"))};
  }
  // Puts the former registry back before mem, a member of this fixture, is destroyed; otherwise
  // the default would point to a dead object.
  ~SPIModelTest() override { SetDefaultRegistryApi(prev_); }
  static std::string Sys(const std::string& f) { return "C:\\Windows\\system32\\" + f; }
  // Entries 1, 2 and 4, the second one's library missing.
  void Broken() {
    // gone.dll is never added to the fake file system, which makes entry 2 the missing one. The
    // last argument of entry 4 leaves it switched off.
    fx.NameSpace(kNs, kLSPBits32, "000000000001", "Tcpip", Sys("mswsock.dll"), 1);
    fx.NameSpace(kNs, kLSPBits32, "000000000002", "Gone", Sys("gone.dll"), 2);
    fx.NameSpace(kNs, kLSPBits32, "000000000004", "Other", Sys("a.dll"), 4, false);
    // The stored count equals the three entries present, so what is inconsistent here is the gap
    // at number 3 and the missing file, not the total.
    fx.Count(kNs, kLSPBits32, 3);
    fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("mswsock.dll"), u"MSAFD Tcpip");
    fx.Protocol(kProto, kLSPBits32, "000000000002", Sys("b.dll"), u"Layered <b>");
    fx.Count(kProto, kLSPBits32, 2);
  }

  // Declared first because prev_ installs it as the default registry and the fixture's later
  // members are built after that. Keep the declaration order: the members are initialised in it,
  // whatever the constructor's list says.
  MemRegistryApi mem;
  IRegistryApi* prev_;
  ytktest::FakePathEnv fs;
  ytktest::FakeManagerSystem sys;
  ytktest::LSPFixture fx;
  TLSPManager lsp;
  TSPIModel model;
};

TEST_F(SPIModelTest, ConsistentCatalogueGivesOneMemoLine) {
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "Tcpip", Sys("mswsock.dll"), 1);
  fx.Count(kNs, kLSPBits32, 1);
  fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("mswsock.dll"), u"MSAFD Tcpip");
  fx.Count(kProto, kLSPBits32, 1);
  model.RefreshList();
  EXPECT_EQ(model.Findings, std::vector<std::string>{"$YTK0463"});
  ASSERT_EQ(lsp.NameSpaces.size(), 1u);
  EXPECT_EQ(lsp.NameSpaces[0].CheckResult, 0);
}

TEST_F(SPIModelTest, MissingLibraryIsFlaggedListedAndQuarantined) {
  Broken();
  model.RefreshList();
  ASSERT_EQ(lsp.NameSpaces.size(), 3u);
  ASSERT_GE(model.Findings.size(), 3u);
  EXPECT_EQ(model.Findings.back(), "$YTK0132");
  // The memo ends with a line for the count and a closing line, so the findings number two fewer
  // than the lines: five lines would give " - 3".
  const std::string count = model.Findings[model.Findings.size() - 2];
  EXPECT_EQ(count, "$YTK0117 - " + std::to_string(model.Findings.size() - 2));
  EXPECT_NE(std::find_if(model.Findings.begin(), model.Findings.end(),
                         [](const std::string& l) { return l.find("gone.dll") != std::string::npos; }),
            model.Findings.end());
  EXPECT_TRUE(model.NameSpaceMissing(1));
  EXPECT_FALSE(model.NameSpaceMissing(0));
  EXPECT_EQ(lsp.NameSpaces[1].CheckResult, -1);
  EXPECT_EQ(lsp.NameSpaces[0].CheckResult, 0);
  EXPECT_EQ(model.NameSpaceCell(0, 1), "$YTK0052");
  EXPECT_EQ(model.NameSpaceCell(2, 1), "$YTK0468");
  EXPECT_EQ(model.NameSpaceCell(0, 3), "descr of mswsock.dll");
  // The first three groups are little-endian numbers and the rest goes byte by byte, so the bytes
  // 01 to 10 (hex) stored in order print like this.
  EXPECT_EQ(model.NameSpaceCell(0, 4), "{04030201-0605-0807-090A-0B0C0D0E0F10}");
  EXPECT_EQ(model.ProtocolCell(1, 0), "Layered <b>");

  // The HTML tables check the catalogue again without losing the verdicts the XML reports.
  std::vector<std::string> html, xml;
  model.AddToHTMLLog(html, true);
  model.AddToXMLLog(xml, true);
  // The vouched-for mswsock.dll is left out of both catalogues. SPIType is 1 for a name space
  // entry and 3 for a protocol, and the missing gone.dll has empty version texts although the
  // platform would answer for any file.
  EXPECT_EQ(xml, (std::vector<std::string>{
                     " <SPI>",
                     "  <ITEM File=\"C:\\Windows\\system32\\gone.dll\" CheckResult=\"-1\" SPIType=\"1\" "
                     "SPINaim=\"Gone\" Descr=\"\" LegalCopyright=\"\"   />",
                     "  <ITEM File=\"C:\\Windows\\system32\\a.dll\" CheckResult=\"-1\" SPIType=\"1\" "
                     "SPINaim=\"Other\" Descr=\"descr of a.dll\" LegalCopyright=\"(c) &lt;x&gt;\"   />",
                     "  <ITEM File=\"C:\\Windows\\system32\\b.dll\" CheckResult=\"-1\" SPIType=\"3\" "
                     "SPINaim=\"Layered &lt;b&gt;\" Descr=\"descr of b.dll\" LegalCopyright=\"(c) &lt;x&gt;\"   />",
                     " </SPI>",
                 }));

  // Takes the same three files as the filtered XML, name spaces before protocols. The missing
  // gone.dll is requested as well.
  model.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{Sys("gone.dll") + "|$YTK1743|Quarantine",
                                                  Sys("a.dll") + "|$YTK1743|Quarantine",
                                                  Sys("b.dll") + "|$YTK1743|Quarantine"}));
}

TEST_F(SPIModelTest, SwitchOffAndOnShowsAfterTheRefresh) {
  Broken();
  model.RefreshList();
  ASSERT_TRUE(model.SetNameSpaceEnabled(0, false));
  // The cell is read without a refresh by the test, so SetNameSpaceEnabled itself has to bring the
  // list up to date.
  EXPECT_EQ(model.NameSpaceCell(0, 1), "$YTK0468");
  ASSERT_TRUE(model.SetNameSpaceEnabled(0, true));
  EXPECT_EQ(model.NameSpaceCell(0, 1), "$YTK0052");
  // Three entries have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(model.SetNameSpaceEnabled(3, true)) << "no entry there";
  // A folder made of blanks counts as none. The three entries checked next show that nothing was
  // repaired.
  EXPECT_FALSE(model.FullAutoRepair("  ")) << "no repair without a backup folder";
  EXPECT_EQ(lsp.NameSpaces.size(), 3u);
}

}  // namespace
}  // namespace ytk
