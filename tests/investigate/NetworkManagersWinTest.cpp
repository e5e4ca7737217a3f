// The network and system managers under Wine: a Winsock catalogue under a scratch key through
// the window (red row, memo, off and on, repair with its backup, HTML then XML), the test's own
// sockets in the open ports list with a ports base of the test's, a service of the test's own
// through the service control manager, Active Setup in both views, the hosts window's deletion,
// the services window's pages and the real shares backend. The roles at the end show the
// windows for the screenshot helper.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../engine/EngineTestUtil.h"
#include "../engine/LSPFixture.h"
#include "../engine/LoopbackSockets.h"
#include "NoPersonWindowTest.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "TestUtil.h"
#include "core/net/NetAPIDef.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "investigate/extensions/uActiveSetup.h"
#include "investigate/extensions/uHostsManager.h"
#include "investigate/syscheck/uNetShares.h"
#include "investigate/syscheck/uOpenPorts.h"
#include "investigate/syscheck/uSPIView.h"
#include "investigate/syscheck/uServiceView.h"

namespace ytk {
namespace {

using namespace forms;

using QuietTest = ytktest::NoPersonWindowTest;

// ---- Winsock ----

class SPIWindowTest : public QuietTest {
 protected:
  // The process id keeps two runs at the same time on separate keys. base is declared before fx
  // because the initializer of fx builds its path from it.
  SPIWindowTest()
      : base("Software\\ytk-spi-test-" + std::to_string(GetCurrentProcessId())),
        fx(kHkeyCurrentUser, base + "\\Parameters") {}
  void SetUp() override {
    // Clean also runs before the test, so that keys left by an interrupted run with the same
    // process id cannot add entries to the catalogue.
    QuietTest::SetUp();
    Clean();
    fx.Catalogs("NameSpace_Catalog5", "Protocol_Catalog9");
    // Two bytes are enough: the test only needs Own32's file to exist, while gone.dll is named
    // below and never written.
    ASSERT_TRUE(ytktest::WriteFileBytes(tmp.File("own32.dll"), "MZ"));
    const std::string sys = "%SystemRoot%\\system32\\";
    fx.NameSpace("NameSpace_Catalog5", kLSPBits64, "000000000001", "Tcpip", sys + "mswsock.dll", 1);
    fx.NameSpace("NameSpace_Catalog5", kLSPBits64, "000000000002", "Gone", tmp.File("gone.dll"), 2);
    // The number jumps from 2 to 4 on purpose. The repair test relies on this gap to see the
    // entries numbered again from 1.
    fx.NameSpace("NameSpace_Catalog5", kLSPBits64, "000000000004", "Kept", sys + "ws2_32.dll", 4);
    fx.Count("NameSpace_Catalog5", kLSPBits64, 3);
    fx.NameSpace("NameSpace_Catalog5", kLSPBits32, "000000000001", "Own32", tmp.File("own32.dll"), 5);
    fx.Count("NameSpace_Catalog5", kLSPBits32, 1);
    fx.Protocol("Protocol_Catalog9", kLSPBits64, "000000000001", sys + "mswsock.dll", u"MSAFD Tcpip");
    fx.Count("Protocol_Catalog9", kLSPBits64, 1);
    fx.Count("Protocol_Catalog9", kLSPBits32, 0);
    trusting.OnCheckFile = [](const std::string& f, int32_t& result) {
      result = EndsText("\\mswsock.dll", f) ? 0 : -1;
    };
    // The checker is a global pointer, and trusting dies with the fixture. TearDown has to put the
    // saved pointer back, or the context would point at a destroyed object.
    saved = Ctx().FileSignCheck;
    Ctx().FileSignCheck = &trusting;
  }
  void TearDown() override {
    Ctx().FileSignCheck = saved;
    Clean();
    QuietTest::TearDown();
  }
  // base is the parent of both the Parameters key and the Empty key one test adds, so the deletion
  // starts above either catalogue.
  void Clean() {
    TRegistry r;
    r.SetRootKey(kHkeyCurrentUser);
    r.DeleteKey(base);
  }
  // Has to come before the first RefreshList, so that the window reads the scratch catalogue and
  // not the one it is set to by default.
  void Point(TSPIView& w) {
    w.Lsp.Root = kHkeyCurrentUser;
    w.Lsp.ParametersKey = fx.Params();
  }
  // Gives the index in NameSpaces, or -1 when no entry has the name. The grid row is one higher
  // because row 0 is the header. A refresh or a repair can move entries, so callers look the name
  // up again instead of keeping the index.
  static int Row(TSPIView& w, const std::string& name) {
    for (size_t i = 0; i < w.Lsp.NameSpaces.size(); ++i)
      if (w.Lsp.NameSpaces[i].DisplayString == name) return static_cast<int>(i);
    return -1;
  }

  std::string base;
  ytktest::TempDir tmp;
  ytktest::LSPFixture fx;
  TFileSignCheck trusting{""};
  TFileSignCheck* saved = nullptr;
};

// A catalogue the registry keeps without entries (on Windows a broken network stack) is a
// finding, in the memo and the report, that the repair does not claim; one the registry does
// not keep at all (Wine's) is not judged. No button that acts on a row is live before a row is
// chosen.
TEST_F(SPIWindowTest, AnEmptyCatalogueIsAFindingAnAbsentOneIsNot) {
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, "EN");
  ASSERT_TRUE(lang.Loaded());
  // Both catalogue keys are created here but no entry is added, which is the state that has to be
  // reported as a finding.
  ytktest::LSPFixture empty(kHkeyCurrentUser, base + "\\Empty");
  empty.Catalogs("NameSpace_Catalog5", "Protocol_Catalog9");
  empty.Count("NameSpace_Catalog5", kLSPBits32, 0);
  empty.Count("Protocol_Catalog9", kLSPBits32, 0);
  // One state of the registry and what the window should make of it. A null note means that no
  // note text is compared, and repair is the expected state of the full repair button.
  struct Case {
    const char* name;
    std::string params;
    bool filled;
    std::vector<std::string> findings;  // the memo's lines before its summary
    const char* note;
    bool repair;
  };
  // The filled case has to stay last: the clicks after the loop work on the catalogue that the
  // last refresh left in the window. NoCatalogue is a key that no fixture creates.
  const Case kCases[] = {
      {"not kept", fx.Params() + "\\NoCatalogue", false, {}, "$YTK8353", false},
      {"kept and empty",
       empty.Params(),
       false,
       {TranslateStr("$YTK8350"), TranslateStr("$YTK8351")},
       "$YTK7706",
       false},
      {"filled", fx.Params(), true, {}, nullptr, true},
  };
  TSPIView w;
  w.Lsp.Root = kHkeyCurrentUser;
  w.Show();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    w.Lsp.ParametersKey = c.params;
    w.RefreshList();
    ASSERT_EQ(w.Lsp.NameSpaces.empty(), !c.filled);
    ASSERT_EQ(w.Lsp.Protocols.empty(), !c.filled);
    // The refresh of the case before must not leave a row chosen either, since the same window
    // serves all three cases.
    for (forms::TBitBtn* b : {w.mbDeleteNameSpace, w.BitBtn2, w.BitBtn3, w.mbQuarantine, w.BitBtn7, w.BitBtn5})
      EXPECT_FALSE(b->Enabled()) << b->Name() << " before a row is chosen";
    EXPECT_EQ(w.pnNameSpacesNote->Visible(), !c.filled);
    EXPECT_EQ(w.pnProtocolsNote->Visible(), !c.filled);
    if (c.note) {
      EXPECT_EQ(w.lbNameSpacesNote->Caption(), TranslateStr(c.note));
      EXPECT_EQ(w.lbProtocolsNote->Caption(), TranslateStr(c.note));
    }
    EXPECT_EQ(w.mbFullAutoRepair->Enabled(), c.repair);
    // The report is built for the filled case too, but its lines are not compared: the exact texts
    // below belong to the two cases without entries.
    std::vector<std::string> html;
    w.AddToHTMLLog(html, false);
    const std::vector<std::string> memo = w.mmLSPErrors->Lines();
    if (c.filled) continue;
    // The expected memo is the findings and then a summary. With no finding it is the single line
    // $YTK0463; with two findings it is four lines: both findings, the $YTK0117 text followed by "
    // - 2", and $YTK0132.
    std::vector<std::string> want = c.findings;
    if (want.empty()) {
      want.push_back(TranslateStr("$YTK0463"));
    } else {
      want.push_back(TranslateStr("$YTK0117") + " - " + std::to_string(c.findings.size()));
      want.push_back(TranslateStr("$YTK0132"));
    }
    EXPECT_EQ(memo, want);
    // The report's findings table says what the memo says.
    auto at = std::find(html.begin(), html.end(), std::string("<TABLE ") + HtmlTableAttrs + "><pre>");
    // Has to stop the test on failure, because the comparison below starts one line after the
    // table's opening.
    ASSERT_NE(at, html.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, std::min(html.end(), at + 1 + static_cast<long>(want.size()))), want);
  }
  // A filled catalogue: the row buttons come with the chosen row.
  ASSERT_TRUE(w.dgLSPList->ClickCell(0, 1));
  for (forms::TBitBtn* b : {w.mbDeleteNameSpace, w.BitBtn2, w.BitBtn3, w.mbQuarantine})
    EXPECT_TRUE(b->Enabled()) << b->Name();
  EXPECT_FALSE(w.BitBtn7->Enabled()) << "the protocol list has no row chosen";
}

TEST_F(SPIWindowTest, RedRowMemoSwitchRepairAndReports) {
  TSPIView w;
  Point(w);
  w.Show();
  w.RefreshList();
  // The three 64-bit entries and the single 32-bit one share one list.
  ASSERT_EQ(w.Lsp.NameSpaces.size(), 4u);
  const int gone = Row(w, "Gone");
  ASSERT_GE(gone, 0);
  EXPECT_TRUE(w.Model.NameSpaceMissing(gone)) << "drawn red";
  EXPECT_EQ(w.Lsp.NameSpaces[gone].CheckResult, -1);
  const int own32 = Row(w, "Own32");
  ASSERT_GE(own32, 0);
  EXPECT_FALSE(w.Model.NameSpaceMissing(own32)) << "a 32-bit entry with its own full path is found";
  EXPECT_EQ(w.Lsp.NameSpaces[Row(w, "Tcpip")].CheckResult, 0);
  const std::vector<std::string> memo = w.mmLSPErrors->Lines();
  // One finding already makes three lines: the finding itself, the count and the closing line
  // checked below.
  ASSERT_GE(memo.size(), 3u);
  EXPECT_NE(std::find_if(memo.begin(), memo.end(), [](const std::string& l) { return l.find("gone.dll") != std::string::npos; }),
            memo.end());
  EXPECT_EQ(memo.back(), TranslateStr("$YTK0132"));

  // Off and on again through the buttons, each followed by the refresh.
  const int kept = Row(w, "Kept");
  // Entry index to grid row: index 0 is drawn in row 1, under the header.
  ASSERT_TRUE(w.dgLSPList->ClickCell(0, kept + 1));
  w.BitBtn2->Click();
  // The click refreshed the list, so the index in kept may be out of date and the entry is looked
  // up by name. The model's cell holds the text key, not the translated text, so no language has
  // to be loaded.
  EXPECT_EQ(w.Model.NameSpaceCell(Row(w, "Kept"), 1), "$YTK0468");
  ASSERT_TRUE(w.dgLSPList->ClickCell(0, Row(w, "Kept") + 1));
  w.BitBtn3->Click();
  EXPECT_EQ(w.Model.NameSpaceCell(Row(w, "Kept"), 1), "$YTK0052");

  // HTML first, then XML: the verdicts of the refresh are still there.
  std::vector<std::string> html, xml;
  // The order matters to the test: building the HTML must not use up or reset the verdicts that
  // the XML is then built from.
  w.AddToHTMLLog(html, true);
  w.AddToXMLLog(xml, true);
  // The search text runs from the end of the file name into the attribute after it, so it would
  // match an entry for mswsock.dll, whose check gave 0.
  for (const std::string& l : xml) EXPECT_EQ(l.find("mswsock.dll\" CheckResult"), std::string::npos) << l;
  EXPECT_NE(std::find_if(xml.begin(), xml.end(), [](const std::string& l) { return l.find("SPINaim=\"Gone\"") != std::string::npos; }),
            xml.end());

  // The repair writes its backup, then removes only the entry whose file is missing.
  ASSERT_TRUE(w.Model.FullAutoRepair(tmp.Path()));
  // The repair was called on the model and not through the window's button, so the window's rows
  // are brought up by hand.
  w.Rows();
  // The middle of the backup's name is left open, and own32.dll in the same folder does not match
  // the pattern.
  bool backup = false;
  for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
    if (StartsText("SPI_", e.path().filename().string()) && EndsText(".reg", e.path().filename().string())) backup = true;
  EXPECT_TRUE(backup);
  // Entries 1, 2 and 4 went in and entry 2 was removed: Tcpip stays 000000000001 and Kept moves
  // from 000000000004 to 000000000002.
  EXPECT_EQ(fx.Keys("NameSpace_Catalog5", kLSPBits64), (std::vector<std::string>{"000000000001", "000000000002"}))
      << "renumbered";
  // The 32-bit catalogue had nothing missing, so its only entry has to keep its place.
  EXPECT_EQ(fx.Keys("NameSpace_Catalog5", kLSPBits32), std::vector<std::string>{"000000000001"});
  EXPECT_EQ(Row(w, "Gone"), -1);
  EXPECT_GE(Row(w, "Kept"), 0);
}

// ---- Report pages ----

// Each language base gives the page its own date form; the stored form stays the Russian one.
TEST(ReportPageDates, EachLanguageWritesItsOwnForm) {
  for (const auto& [code, text] : {std::pair<const char*, const char*>{"EN", "2014-03-05 12:00:00"},
                                   std::pair<const char*, const char*>{"RU", "05.03.2014 12:00:00"}}) {
    SCOPED_TRACE(code);
    ytktest::ProgramLanguage language(YTK_DEFAULT_DB, code);
    ASSERT_TRUE(language.Loaded());
    // The number counts days from 30 December 1899: day 41703 is 5 March 2014, and the fraction .5
    // is noon.
    EXPECT_EQ(PageDateTimeText(41703.5), text);
    EXPECT_EQ(ReportDateTimeText(41703.5), "05.03.2014 12:00:00");
  }
}

// ---- Open ports ----

TEST_F(QuietTest, OwnSocketsWithPidFileAndPortsBase) {
  ytktest::LoopbackSockets sockets;
  // Port 0 is never a bound port, so a zero here means there is no socket to look for, and the
  // searches below would be pointless.
  ASSERT_NE(sockets.TcpPort, 0);
  ASSERT_NE(sockets.ClientPort, 0);
  ASSERT_NE(sockets.UdpPort, 0);
  ytktest::TempDir dir;
  std::string body, error;
  // The base describes the listener's port alone. The name and kind expected in its row below can
  // therefore come only from this entry.
  ASSERT_TRUE(WritePortDescriptions({{sockets.TcpPort, kPortFlagTrojan, "ytk", "the test's listener"}}, body, &error))
      << error;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("ports.ytk"), ytktest::PackBase(body, 1)));
  TNetOpenPorts w(dir.File("ports.ytk"));
  w.LoadPortDescriptions();
  w.RefreshList();
  EXPECT_FALSE(w.Timer1->Enabled()) << "no refresh timer in a window nobody sees";
  // Both ports are compared because the local port alone is not unique: an accepted connection has
  // the same local port as its listener. The listener is sought with remote port 0, the client
  // with the listener's port. Gives -1 when no row fits.
  auto find = [](const TIPPortInfo& rows, uint16_t port, uint16_t remotePort) -> int32_t {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].LocalPort == port && rows[i].RemotePort == remotePort) return static_cast<int32_t>(i);
    return -1;
  };
  // Windows paths ignore letter case, and the system may spell the path differently from the
  // program, so both sides are lowered before comparing.
  const std::string self = AnsiLowerCase(ytktest::SelfPath());
  const int32_t listener = find(w.Ports.TcpConnections, sockets.TcpPort, 0);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(w.Model.TcpCell(listener, 1), "LISTENING");
  EXPECT_EQ(w.Model.TcpCell(listener, 5), "ytk") << "the entry's name";
  EXPECT_EQ(w.Model.TcpCell(listener, 6), "Trojan");
  EXPECT_TRUE(TOpenPortsModel::Dangerous(w.Ports.TcpConnections[listener]));
  // Wine names no owner for a listener whose descriptor only the wineserver holds; the
  // connected client and the UDP socket it does name.
  const TIPConnection& l = w.Ports.TcpConnections[listener];
  if (l.PID != 0) {
    EXPECT_EQ(AnsiLowerCase(l.ProcessFile), self);
  }
  const int32_t client = find(w.Ports.TcpConnections, sockets.ClientPort, sockets.TcpPort);
  ASSERT_GE(client, 0);
  EXPECT_EQ(w.Ports.TcpConnections[client].PID, GetCurrentProcessId());
  EXPECT_EQ(AnsiLowerCase(w.Ports.TcpConnections[client].ProcessFile), self);
  EXPECT_EQ(w.Model.TcpCell(client, 5), "") << "a description only while listening";
  const int32_t udp = find(w.Ports.UdpConnections, sockets.UdpPort, 0);
  ASSERT_GE(udp, 0);
  EXPECT_EQ(w.Ports.UdpConnections[udp].PID, GetCurrentProcessId());
  EXPECT_EQ(AnsiLowerCase(w.Ports.UdpConnections[udp].ProcessFile), self);
  // The refresh timer has to follow the window's visibility both ways: started by showing it,
  // stopped by hiding it.
  w.Show();
  EXPECT_TRUE(w.Timer1->Enabled());
  w.Hide();
  EXPECT_FALSE(w.Timer1->Enabled());
}

// ---- Services ----

class OwnServiceTest : public QuietTest {
 protected:
  void SetUp() override {
    QuietTest::SetUp();
    // The process id keeps the name apart from services of other runs, since the service database
    // is shared by the whole machine.
    name = "ytktest" + std::to_string(GetCurrentProcessId());
    // Full access to the service control manager needs administrator rights; without them the test
    // ends here.
    scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    // The path is quoted because the service control manager would otherwise try to split it at
    // each space.
    const std::string image = "\"" + ytktest::SelfPath() + "\" --child=none";
    // Demand start means that the system does not launch the test program as a service at boot,
    // should a run end before its cleanup.
    SC_HANDLE s = CreateServiceA(scm, name.c_str(), "ytk test service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, image.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(s, nullptr) << GetLastError();
    // DeleteService only marks a service, and it goes when the last handle to it is closed. A
    // handle kept here would leave it registered after the deletion the test checks.
    CloseServiceHandle(s);
    saved = Ctx().FileSignCheck;
  }
  void TearDown() override {
    Ctx().FileSignCheck = saved;
    // A test may have deleted the service itself; opening it then fails and there is nothing to
    // do.
    if (SC_HANDLE s = OpenServiceA(scm, name.c_str(), SERVICE_ALL_ACCESS)) {
      DeleteService(s);
      CloseServiceHandle(s);
    }
    if (scm) CloseServiceHandle(scm);
    QuietTest::TearDown();
  }
  // Asks the service control manager, while KeyExists asks the registry, so a deletion is
  // confirmed from both sides. The handle is closed at once, or the question itself would hold a
  // deleted service in place.
  bool Registered() {
    SC_HANDLE s = OpenServiceA(scm, name.c_str(), SERVICE_QUERY_STATUS);
    if (s) CloseServiceHandle(s);
    return s != nullptr;
  }
  bool KeyExists() {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    return r.KeyExists(std::string(kServicesRegistryKey) + "\\" + name);
  }
  // Gives the row of the test's service, or -1. The row is good only until the list changes, so it
  // is sought again after each refresh.
  int32_t Find(const TServiceModel& m) {
    for (int32_t i = 0; i < m.Count(); ++i)
      if (SameText(m.Services.Services[i].Name, name)) return i;
    return -1;
  }
  std::string name;
  SC_HANDLE scm = nullptr;
  TFileSignCheck* saved = nullptr;
};

// One service goes through three rounds: no checker gives -1, a base that knows the file gives 0
// and makes Delete refuse, and with the checker gone again the same Delete succeeds.
TEST_F(OwnServiceTest, ListedNotVouchedForAndDeletedOnlyWithoutTheBase) {
  TServiceManager list;
  TServiceModel m(list);
  m.Kind = 0;
  // The value 2 takes in all states. The test's service is never started, so a filter for running
  // services would leave it out.
  m.StateFilter = 2;
  Ctx().FileSignCheck = nullptr;
  m.RefreshList();
  int32_t i = Find(m);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m.CheckResult(i), -1);
  EXPECT_EQ(AnsiLowerCase(m.File(i)), AnsiLowerCase(ytktest::SelfPath()));

  // A known-files base that holds the test program's own size and checksum.
  ytktest::TempDir dir;
  TFileSignCheck known(dir.Path());
  uint32_t sum = 0, size = 0;
  ASSERT_TRUE(known.ComputeFileChecksum(ytktest::SelfPath(), sum, size));
  // Mind the order: ComputeFileChecksum fills the checksum first and the size second, while a
  // record of the base is size and then checksum.
  const std::string sign = WriteFileSignBody({{size, sum}});
  // The container has to be in place before LoadBases and stays until the test ends.
  ytktest::ScopedContainer container(ytktest::Container({{"signf001.ytk", ytktest::PackBase(sign, 1)}}));
  ASSERT_TRUE(known.LoadBases()) << known.LoadErrors;
  Ctx().FileSignCheck = &known;
  // The list is read again after each change of the checker, so that the verdict comes from the
  // checker now set.
  m.RefreshList();
  i = Find(m);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m.CheckResult(i), 0);
  EXPECT_EQ(m.Delete(i), TServiceModel::TDeleteAnswer::kVouchedFor);
  // A refusal has to leave the service whole, both in the manager's list and in the registry.
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(KeyExists());

  // Also detaches the context from known, which is a local of this test.
  Ctx().FileSignCheck = nullptr;
  m.RefreshList();
  i = Find(m);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m.Delete(i), TServiceModel::TDeleteAnswer::kDeleted);
  EXPECT_FALSE(Registered());
  EXPECT_FALSE(KeyExists());
  // No refresh comes before this search: Delete itself has to take the row out of the model.
  EXPECT_EQ(Find(m), -1);
}

TEST_F(QuietTest, ServicesWindowRegistryPageForcesAllStates) {
  TServiceView w;
  w.Show();
  w.RefreshList();
  EXPECT_GT(w.Model->Count(), 0);
  // Nothing to start, stop or delete before a service is chosen.
  for (TControl* b : {w.sbStartService, w.mbStopService, w.mbKillService}) EXPECT_FALSE(b->Enabled()) << b->Name();
  ASSERT_TRUE(w.Grid->ClickCell(0, 1));
  EXPECT_TRUE(w.sbStartService->Enabled());
  EXPECT_TRUE(w.mbKillService->Enabled());
  w.pcService->SelectPage(1);
  // The registry page sets the state filter to 2 and locks it, so the list there cannot be
  // narrowed by state.
  EXPECT_EQ(w.cbServiceStatus->ItemIndex(), 2);
  EXPECT_FALSE(w.cbServiceStatus->Enabled());
  EXPECT_FALSE(w.sbStartService->Enabled());
  EXPECT_FALSE(w.mbStopService->Enabled());
  EXPECT_FALSE(w.mbKillService->Enabled()) << "no row of this page is chosen yet";
  EXPECT_TRUE(w.Model->ByRegistry);
  EXPECT_GT(w.Model->Count(), 0);
  ASSERT_TRUE(w.dgServiceByReg->ClickCell(0, 1));
  EXPECT_TRUE(w.mbKillService->Enabled());
  EXPECT_FALSE(w.sbStartService->Enabled()) << "the registry's services are not started from here";
  w.pcService->SelectPage(0);
  EXPECT_TRUE(w.cbServiceStatus->Enabled());
  EXPECT_TRUE(w.sbStartService->Enabled()) << "the row chosen on this page before";
}

// ---- Active Setup ----

TEST_F(QuietTest, ActiveSetupInBothViews) {
  if (DefaultPathEnv().SysWow64Folder().empty()) GTEST_SKIP() << "no 32-bit side in this prefix";
  const std::string comp = "{ytk-as-" + std::to_string(GetCurrentProcessId()) + "}";
  // Creates the component's key in one registry view. View 0 adds no access flag and so means the
  // process's own view; kKeyWow64_32Key means the 32-bit one.
  auto put = [&](uint32_t view, const std::string& stub) {
    TRegistry r;
    r.ExtraAccess = view;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(std::string(kActiveSetupComponents) + "\\" + comp, true));
    r.WriteString("StubPath", stub);
  };
  // The parent key is a parameter because a component that is switched off lives under the same
  // path with "-" at its end.
  auto exists = [&](uint32_t view, const std::string& base) {
    TRegistry r;
    r.ExtraAccess = view;
    r.SetRootKey(kHkeyLocalMachine);
    return r.KeyExists(base + "\\" + comp);
  };
  // The two views get different commands under one component name, so that each can be told apart
  // when read back.
  put(0, "%SystemRoot%\\system32\\native.exe");
  put(kKeyWow64_32Key, "%SystemRoot%\\system32\\wow.exe");
  std::string native;
  {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    if (r.OpenKeyReadOnly(std::string(kActiveSetupComponents) + "\\" + comp)) native = r.ReadString("StubPath");
  }
  // Where both views are one key, the second write replaced the first, and the value read is the
  // wow.exe command. The skip then has to remove that single key itself, because the deletions at
  // the end are not reached.
  if (!EndsText("native.exe", native)) {
    TASList none;
    TActiveSetupInfo rec;
    rec.BaseKey = kActiveSetupComponents;
    rec.ComponentKey = comp;
    none.Delete(rec);
    GTEST_SKIP() << "this prefix keeps one registry view for Active Setup";
  }
  TASList list;
  list.Refresh();
  // These pointers lead into list.Items, so the list must not be refreshed while they are in use.
  std::vector<TActiveSetupInfo*> mine;
  for (TActiveSetupInfo& i : list.Items)
    if (i.ComponentKey == comp) mine.push_back(&i);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]->View, 0u);
  EXPECT_TRUE(EndsText("\\system32\\native.exe", mine[0]->File)) << mine[0]->File;
  EXPECT_EQ(mine[1]->View, kKeyWow64_32Key);
  // The same %SystemRoot%\system32 text has to lead to syswow64 for the 32-bit entry, as it would
  // for a 32-bit program, while the native entry keeps system32.
  EXPECT_TRUE(EndsText("\\syswow64\\wow.exe", AnsiLowerCase(mine[1]->File))) << mine[1]->File;
  // Switching the 32-bit one off moves it in its own view only.
  ASSERT_TRUE(list.SetEnabled(*mine[1], false));
  EXPECT_TRUE(exists(kKeyWow64_32Key, std::string(kActiveSetupComponents) + "-"));
  EXPECT_FALSE(exists(kKeyWow64_32Key, kActiveSetupComponents));
  EXPECT_TRUE(exists(0, kActiveSetupComponents));
  // This record was switched off above, so Delete has to find its key under the "-" path, in the
  // 32-bit view; the last check confirms that it is gone from there.
  EXPECT_TRUE(list.Delete(*mine[1]));
  EXPECT_TRUE(list.Delete(*mine[0]));
  EXPECT_FALSE(exists(0, kActiveSetupComponents));
  EXPECT_FALSE(exists(kKeyWow64_32Key, std::string(kActiveSetupComponents) + "-"));
}

// ---- Hosts ----

TEST_F(QuietTest, HostsWindowDeletesTheChosenLineAfterTheQuestion) {
  ytktest::TempDir dir;
  const std::string file = dir.File("hosts");
  // The comment line counts as a record too, which makes three. Grid row 3, under the header, is
  // therefore the Evil.com line.
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "# Mine\r\n127.0.0.1 LocalHost\r\n6.6.6.6 Evil.com # x\r\n"));
  {
    THostsManager w(file);
    w.Show();
    w.RefreshList();
    ASSERT_EQ(w.Hosts.Records.size(), 3u);
    EXPECT_FALSE(w.mbDeleteItem->Enabled()) << "no line is chosen at opening";
    ASSERT_TRUE(w.Grid->ClickCell(0, 3));
    // The answer is queued before the click, because the click opens the question and waits for
    // its result. No must leave all three records.
    QueueModalResult(mrNo);
    w.mbDeleteItem->Click();
    EXPECT_EQ(w.Hosts.Records.size(), 3u);
    QueueModalResult(mrYes);
    w.mbDeleteItem->Click();
    EXPECT_EQ(w.Hosts.Records.size(), 2u);
  }
  std::string bytes;
  // The file is read after the window is gone, so this checks what reached the disk: the chosen
  // line went with its trailing comment, and the other two are unchanged to the byte.
  ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "# Mine\r\n127.0.0.1 LocalHost\r\n");
  EXPECT_NE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // The window leaves the hosts file read-only, and Windows refuses to delete such a file, so the
  // attribute is cleared for the removal of the temporary folder.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---- Open functions ----

TEST_F(QuietTest, OpenFunctionsRunOneWindowAtATime) {
  THostsManager first;
  // Setting the global by hand stands for an open window. It has to be cleared again before first
  // is destroyed.
  HostsManagerForm = &first;
  EXPECT_FALSE(ExecuteHostsManager()) << "a second window is refused while one is open";
  EXPECT_EQ(HostsManagerForm, &first);
  HostsManagerForm = nullptr;
  // The shares window closes with its OK button; its variable is cleared after.
  QueueModalResult(mrOk);
  ExecuteNetShares();
  EXPECT_EQ(NetSharesForm, nullptr);
}

// ---- Shares ----

// The network lists as a test sets them, with the status the system gave for the shares.
class FakeSharesNet : public TCustomMSNetInfo {
 public:
  TNetShareInfoArray shares;
  TNetSessionInfoArray sessions;
  TNetFileInfoArray files;
  uint32_t status = 0;
  void GetShares(TNetShareInfoArray& l) override { l = shares; }
  // The status is what separates an empty list from a refused one, since GetShares gives no rows
  // in both cases.
  uint32_t SharesStatus() const override { return status; }
  void GetSessions(TNetSessionInfoArray& l) override { l = sessions; }
  bool DeleteSession(const TNetSessionInfo&) override { return false; }
  void GetOpenFiles(TNetFileInfoArray& l) override { l = files; }
  bool CloseOpenFile(const TNetFileInfo&) override { return false; }
};

// An empty shares list says whether the machine shares nothing or the system refused the list,
// and shows no row; the close buttons wait for a session or an open file.
TEST_F(QuietTest, SharesWindowTellsNoSharesFromARefusedListAndDisablesCloseWithoutARow) {
  // The expected notes are English literals, so the English base has to be loaded before the
  // window makes its texts.
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, "EN");
  ASSERT_TRUE(lang.Loaded());
  struct Row {
    const char* name;
    TNetShareInfoArray shares;
    uint32_t status;
    bool withSessionAndFile;
    std::string note;
    int shareRows;
  };
  // Row counts include the header: one share makes 2, none makes 1. The last case has a session
  // and a file beside a refused shares list, so a failure of one list must not empty the others.
  const Row kRows[] = {
      {"shares listed", {{"C$", "Default share", "C:\\", 0}}, 0, true, "", 2},
      {"no shares", {}, 0, false, "This computer shares no folders or printers", 1},
      {"the system refused", {}, 5, false, "The system refused to list the shares (error 5)", 1},
      {"the server service stopped", {}, 2114, true, "The system refused to list the shares (error 2114)", 1},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
    // window.
    FakeSharesNet net;
    net.shares = r.shares;
    net.status = r.status;
    if (r.withSessionAndFile) {
      net.sessions = {{"PC2", "user", 1, 10, 2}};
      net.files = {{7, 1, 0, "C:\\x.txt", "user", ""}};
    }
    TNetShares w(&net);
    w.RefreshList();
    EXPECT_EQ(w.lbSharesNote->Caption(), r.note);
    EXPECT_EQ(w.pnSharesNote->Visible(), !r.note.empty());
    EXPECT_EQ(w.dgNetShares->RowCount(), r.shareRows);
    const int others = r.withSessionAndFile ? 2 : 1;
    EXPECT_EQ(w.dgNetSessions->RowCount(), others);
    EXPECT_EQ(w.dgNetFiles->RowCount(), others);
    // Nothing is chosen at opening; a chosen session or file brings its button.
    EXPECT_FALSE(w.mbCloseSession->Enabled());
    EXPECT_FALSE(w.mbCloaseFile->Enabled());
    // The click is sent even when the grid holds only its header. Row 1 does not exist then, and
    // the button has to stay disabled.
    for (TDrawGrid* g : {w.dgNetSessions, w.dgNetFiles}) {
      g->SetRow(1);
      g->OnClick(*g);
    }
    EXPECT_EQ(w.mbCloseSession->Enabled(), r.withSessionAndFile);
    EXPECT_EQ(w.mbCloaseFile->Enabled(), r.withSessionAndFile);
    // The report's table says what the window says.
    std::vector<std::string> html;
    w.AddToHTMLLog(html);
    std::string page;
    // The lines are joined with line breaks so that the search below can also require the note to
    // end its line.
    for (const std::string& l : html) page += l + "\n";
    if (r.note.empty()) {
      EXPECT_EQ(page.find("colspan=3"), std::string::npos) << page;
    } else {
      EXPECT_NE(page.find("<TD colspan=3>" + r.note + "\n"), std::string::npos) << page;
    }
  }
}

// Runs against the real system, so only the status is checked: which shares exist depends on the
// machine.
TEST(NetSharesWin, RealBackend) {
  TNTMSNetInfo net;
  TNetShareInfoArray shares;
  net.GetShares(shares);
  if (net.LastStatus == 50) GTEST_SKIP() << "NetShareEnum answers 50 under Wine";
  EXPECT_EQ(net.LastStatus, 0u);
}

// --child=<window> <ready file> <done file> <CODE>: the window in language CODE, shown until
// Done appears, for tools/forms-screenshot.

template <typename Form, typename Prepare>
bool ShotRole(const char* name, Prepare prepare) {
  // prepare is captured by value because the role runs long after ShotRole has returned.
  return ytktest::RegisterChildRole(name, [prepare](const std::vector<std::string>& args) {
    // The arguments are the ready file, the done file and the language code. With fewer than three
    // the role ends with 2 and shows nothing.
    if (args.size() < 3) return 2;
    // The language is loaded before the window is constructed and outlives it.
    ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
    InitLogSystem();
    Form w;
    prepare(w);
    return ytktest::ShowUntilDone(w, args[0], args[1]);
  });
}

// The constant is there for its initializer: it registers the role during static initialization,
// before main looks at the command line.
const bool kSpiShot = ShotRole<TSPIView>("spi", [](TSPIView& w) { w.RefreshList(); });
const bool kPortsShot = ShotRole<TNetOpenPorts>("ports", [](TNetOpenPorts& w) { w.RefreshList(); });
const bool kHostsShot = ShotRole<THostsManager>("hosts", [](THostsManager& w) { w.RefreshList(); });
const bool kSharesShot = ShotRole<TNetShares>("shares", [](TNetShares& w) { w.RefreshList(); });
// A fresh prefix has no Active Setup component: two samples of the role's own stand in the
// prefix's own place for as long as the window is shown.
const char* const kSampleComponents[][3] = {
    {"{5B1C2F3A-0D4E-4A7B-9C1D-2E3F4A5B6C7D}", "ytk sample component",
     "C:\\windows\\system32\\rundll32.exe setupapi.dll,InstallHinfSection DefaultInstall 128 ytk-sample.inf"},
    {"ytk.sample.user", "ytk sample per-user setup", "\"C:\\windows\\system32\\regsvr32.exe\" /s ytk-sample.dll"},
};
// Written out instead of using ShotRole because the samples have to be removed again after the
// window closes, and a prepare step has no place for that.
int ShowActiveSetup(const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  InitLogSystem();
  // Ties the sample keys to the scope. The object is declared before the window, so the keys exist
  // when RefreshList reads them, and they are deleted after the window is destroyed.
  struct TSamples {
    TSamples() {
      for (const auto& c : kSampleComponents) {
        TRegistry r;
        r.SetRootKey(kHkeyLocalMachine);
        // A sample whose key cannot be created is passed over, and the window is still shown with
        // what there is.
        if (!r.OpenKey(std::string(kActiveSetupComponents) + "\\" + c[0], true)) continue;
        r.WriteString("", c[1]);
        r.WriteString("StubPath", c[2]);
      }
    }
    ~TSamples() {
      TRegistry r;
      r.SetRootKey(kHkeyLocalMachine);
      for (const auto& c : kSampleComponents) r.DeleteKey(std::string(kActiveSetupComponents) + "\\" + c[0]);
    }
  } samples;
  TActiveSetupManager w;
  w.RefreshList();
  return ytktest::ShowUntilDone(w, args[0], args[1]);
}
const bool kASShot = ytktest::RegisterChildRole("activesetup", ShowActiveSetup);
const bool kServicesShot = ShotRole<TServiceView>("services", [](TServiceView& w) { w.RefreshList(); });

}  // namespace
}  // namespace ytk
