// The open ports list over rows the test lays out: the grid cells, the red rule from the first
// row on, the report table with and without known-clean rows, the XML section and quarantine.
#include "investigate/syscheck/uOpenPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"

namespace ytk {
namespace {

// Tests TOpenPortsModel over connection rows written by hand. Row builds a connection, NoIPHelper
// and NoOwners keep TIPPorts from reading the machine's real tables, and FakeManagerSystem says
// which files exist and which are vouched for. RefreshList sorts the rows inside ports and stores
// a check result in each; the cells, the HTML and XML reports and the quarantine then go through
// those same rows. A test must therefore refresh first, and can look at the results directly in
// ports.
TIPConnection Row(uint16_t local, const std::string& state, const std::string& remote, uint16_t remotePort,
                  uint32_t pid, const std::string& file, const std::string& descr, uint8_t flags) {
  TIPConnection c;
  c.LocalAddress = "0.0.0.0";
  c.LocalPort = local;
  c.RemoteAddress = remote;
  c.RemotePort = remotePort;
  c.State = state;
  c.PID = pid;
  c.ProcessFile = file;
  c.PortDescription = descr;
  c.PortFlags = flags;
  return c;
}

// No IP Helper: Refresh leaves the rows the test laid out.
class NoIPHelper final : public IIPHelperApi {
 public:
  // With the library reported as absent, a refresh has no tables to read. The remaining functions
  // return an error as well, so none of them could fill in a row.
  bool LoadIPHelper() override { return false; }
  bool HasStackExTables() override { return false; }
  bool HasExtendedTables() override { return false; }
  uint32_t GetTcpTable(void*, uint32_t*, bool) override { return kErrorNotSupported; }
  uint32_t GetUdpTable(void*, uint32_t*, bool) override { return kErrorNotSupported; }
  uint32_t AllocateAndGetTcpExTableFromStack(void**, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  uint32_t AllocateAndGetUdpExTableFromStack(void**, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  void FreeStackTable(void*) override {}
  uint32_t GetExtendedTcpTable(void*, uint32_t*, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  uint32_t GetExtendedUdpTable(void*, uint32_t*, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
};
// Names no processes, so the program files in the rows are just those given to Row.
class NoOwners final : public IProcessOwnerSource {
 public:
  void GetProcessList(std::vector<TProcessInfo>&) override {}
  bool ListNtProcesses(std::vector<TNtProcessName>&) override { return false; }
};

class OpenPortsTest : public ::testing::Test {
 protected:
  OpenPortsTest() : ports(std::make_unique<NoIPHelper>(), std::make_unique<NoOwners>()), model(ports, sys) {
    InitLogSystem();
    // These paths are in lower case while the rows write C:\fx, so the lookup has to ignore case
    // for svc.exe to come out as known.
    sys.files = {"c:\\fx\\svc.exe", "c:\\fx\\trojan.exe"};
    sys.vouched = {"c:\\fx\\svc.exe"};
    // The ports are out of order on purpose (445, 31337, 135), and the rows cover no flag, the
    // trojan flag and the spyware flag.
    ports.TcpConnections = {
        Row(445, "ESTABLISHED", "10.0.0.2", 5000, 4, "C:\\fx\\svc.exe", "SMB", 0),
        Row(31337, "LISTENING", "0.0.0.0", 0, 66, "C:\\fx\\trojan.exe", "Back <Orifice>", kPortFlagTrojan),
        Row(135, "LISTENING", "0.0.0.0", 0, 4, "C:\\fx\\svc.exe", "RPC", kPortFlagSpyware),
    };
    ports.UdpConnections = {Row(53, "LISTENING", "", 0, 0, "", "$YTK0001", 0)};
  }
  // model is built from ports and sys, so both must stay declared before it.
  TIPPorts ports;
  ytktest::FakeManagerSystem sys;
  TOpenPortsModel model;
};

TEST_F(OpenPortsTest, GridCellsAfterTheRefreshSortedByLocalPort) {
  model.RefreshList();  // without the library the tables are not read again: the rows stay
  ASSERT_EQ(ports.TcpConnections.size(), 3u);
  struct Case {
    int32_t row;
    std::vector<std::string> cells;
    bool red;
  } cases[] = {
      {0, {"135 ", "LISTENING", "--", "--", "C:\\fx\\svc.exe", "RPC", "$YTK0999"}, false},
      {1, {"445 ", "ESTABLISHED", "10.0.0.2", "5000", "C:\\fx\\svc.exe", "", ""}, false},
      // Red from the first rows on: the rule is the flags, not the row.
      {2, {"31337 ", "LISTENING", "--", "--", "C:\\fx\\trojan.exe", "Back <Orifice>", "Trojan"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<std::string> cells;
    for (int col = 0; col < 7; ++col) cells.push_back(model.TcpCell(c.row, col));
    EXPECT_EQ(cells, c.cells);
    // The model's row number and the index into TcpConnections agree because the sort is done in
    // place.
    EXPECT_EQ(TOpenPortsModel::Dangerous(ports.TcpConnections[c.row]), c.red);
  }
  EXPECT_EQ(model.TcpCell(3, 0), "");
  // The UDP cell has no blank after the number, unlike the TCP cells above.
  EXPECT_EQ(model.UdpCell(0, 0), "53");
  EXPECT_EQ(model.UdpCell(0, 1), "$YTK7705") << "the window says what the report says of a port without a program";
  // Index 0 is now port 135, which was laid out last; its program is the vouched one.
  EXPECT_EQ(ports.TcpConnections[0].CheckResult, 0);
  EXPECT_EQ(ports.TcpConnections[2].CheckResult, -1);
  EXPECT_EQ(ports.UdpConnections[0].CheckResult, -1) << "a row without a file is not judged";
}

TEST_F(OpenPortsTest, ReportTableAndXml) {
  model.RefreshList();
  std::vector<std::string> html;
  model.AddToHTMLLog(html, true);
  // With true the two svc.exe rows are left out, which leaves one row in each section. The summary
  // still counts four rows, two of them known. The remote address of a listening TCP port is
  // written as stored here, not as dashes.
  EXPECT_EQ(html, (std::vector<std::string>{
                      "<TABLE cellSpacing=1 cellPadding=2 width=\"100%\" bgColor=#ffffff border=0>",
                      "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0783<TD align=center><b>"
                      "<font color=White>$YTK1051<TD align=center><b><font color=White>$YTK4021<TD align=center>"
                      "<b><font color=White>$YTK4022<TD align=center><b><font color=White>$YTK0797<TD "
                      "align=center><b><font color=White>$YTK0802",
                      "<TR bgColor=\"#ffc06d\"><TD colspan=7><b>$YTK0784",
                      "<TR bgColor=\"#ffc06d\"><TD>31337<TD>LISTENING<TD>0.0.0.0<TD>0<TD><a href=\"\" "
                      "title=\"&#36;YTK0676\">[66] C:\\fx\\trojan.exe</a><TD>Back &lt;Orifice&gt;",
                      "<TR bgColor=\"#ffc06d\"><TD colspan=7><b>$YTK0786",
                      // A port without a named program says so, with no link to nothing and no
                      // "[0]" of the idle process.
                      "<TR bgColor=\"#ffc06d\"><TD>53<TD>LISTENING<TD>--<TD>--<TD>$YTK7705<TD>&#36;YTK0001",
                      // Every row counts, listed or not.
                      "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 4, $YTK0586 - 2",
                      "</TABLE>",
                  }));
  html.clear();
  model.AddToHTMLLog(html, false);
  // The eight lines above and the two svc.exe rows.
  EXPECT_EQ(html.size(), 10u) << "the known-clean rows come back";

  std::vector<std::string> xml;
  model.AddToXMLLog(xml);
  // Four rows between the opening and closing tags.
  ASSERT_EQ(xml.size(), 6u) << "every row, vouched for or not";
  // PortType is 1 for TCP and 2 for UDP, and the rows follow in that order, so the UDP row is at
  // index 4.
  EXPECT_EQ(xml[1],
            "  <ITEM File=\"C:\\fx\\svc.exe\" CheckResult=\"0\" PortType=\"1\" LocalPort=\"135\" RemotePort=\"0\" "
            "RemoteHost=\"0.0.0.0\"   />");
  EXPECT_EQ(xml[4], "  <ITEM File=\"\" CheckResult=\"-1\" PortType=\"2\" LocalPort=\"53\" RemotePort=\"0\" "
                    "RemoteHost=\"\"   />");

  // The report reads the rows straight from ports, so clearing them takes effect without another
  // refresh.
  ports.TcpConnections.clear();
  ports.UdpConnections.clear();
  html.clear();
  model.AddToHTMLLog(html, false);
  EXPECT_EQ(html.size(), 6u) << "empty tables: the header, the two section rows and the summary";
  EXPECT_EQ(html[4], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 0, $YTK0586 - 0");
}

TEST_F(OpenPortsTest, QuarantinePassesEveryOwnerFile) {
  model.RefreshList();
  model.QuarantineUnknown();
  // One copy for each row with a file, in order of local port: svc.exe owns 135 and 445 and is
  // passed twice, vouched for or not. The UDP row has no file and adds nothing.
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\fx\\svc.exe|$YTK0978|Quarantine",
                                                  "C:\\fx\\svc.exe|$YTK0978|Quarantine",
                                                  "C:\\fx\\trojan.exe|$YTK0978|Quarantine"}));
}

}  // namespace
}  // namespace ytk
