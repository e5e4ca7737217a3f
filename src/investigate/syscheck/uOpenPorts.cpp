// The open ports manager's list.
#include "investigate/syscheck/uOpenPorts.h"

#include "core/report/qReportHelpers.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

namespace {

// Lists the TCP and UDP ports with the programs behind them, for the window's grids, the report
// and the automatic quarantine. RefreshList fills the shared TIPPorts tables, settles each
// program's path and stores its check result in the row; the cells, both logs and
// QuarantineUnknown then read those rows, so it has to run first. A CheckResult of 0 marks a row
// as trusted in the HTML log. The report section keeps its tables for its lifetime, while
// AutoQuarantineOpenPorts uses local ones for a single pass.
std::string Port(uint16_t p) { return std::to_string(p); }

// A port whose program the system does not name (the idle process, a process gone) says so in
// words, in the window as in the report.
std::string ProgramCell(const TIPConnection& c) {
  return c.ProcessFile.empty() ? TranslateStr("$YTK7705") : c.ProcessFile;
}

}  // namespace

void TOpenPortsModel::RefreshList() {
  // The try surrounds both the read and the checks: an exception at one row leaves the rows after
  // it with the path and check result they had.
  try {
    Ports.Refresh();
    for (TIPPortInfo* rows : {&Ports.TcpConnections, &Ports.UdpConnections}) {
      for (TIPConnection& c : *rows) {
        // With no program name there is nothing to look up, so the row keeps the check result the
        // read gave it.
        if (c.ProcessFile.empty()) continue;
        // A name that is not found as it stands is replaced by what ResolveFile makes of it. This
        // comes before CheckFile, so the result belongs to the path that the grid and logs show.
        if (!Sys.FileExists(c.ProcessFile)) c.ProcessFile = Sys.ResolveFile(c.ProcessFile, ".exe", 0);
        c.CheckResult = Sys.CheckFile(c.ProcessFile);
      }
    }
  } catch (const std::exception&) {
    // The grids show what was read.
  }
  // Outside the try, so that a partly checked list is sorted too.
  TIPPorts::SortConnections(Ports.TcpConnections, 1);
  TIPPorts::SortConnections(Ports.UdpConnections, 1);
}

std::string TOpenPortsModel::TcpCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Ports.TcpConnections.size()) return {};
  const TIPConnection& c = Ports.TcpConnections[i];
  const bool anyHost = c.RemoteAddress == "0.0.0.0";
  switch (column) {
    case 0: return Port(c.LocalPort) + " ";
    case 1: return c.State;
    case 2: return anyHost ? "--" : c.RemoteAddress;
    case 3: return anyHost ? "--" : Port(c.RemotePort);
    case 4: return ProgramCell(c);
    // The description tells what a local port is commonly used for, so it is given for listening
    // ports and left empty in other states.
    case 5: return c.State == "LISTENING" ? c.PortDescription : std::string();
    case 6: return PortFlagsToText(c.PortFlags);
    default: return {};
  }
}

std::string TOpenPortsModel::UdpCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Ports.UdpConnections.size()) return {};
  const TIPConnection& c = Ports.UdpConnections[i];
  // UDP has no connection state or remote end, so the columns are numbered differently from
  // TcpCell: the program is column 1 here and column 4 there.
  switch (column) {
    case 0: return Port(c.LocalPort);
    case 1: return ProgramCell(c);
    case 2: return c.PortDescription;
    case 3: return PortFlagsToText(c.PortFlags);
    default: return {};
  }
}

void TOpenPortsModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  // The fixed markup is translated as written; machine text goes in escaped, after.
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  std::string header = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  for (const char* t : {"$YTK0783", "$YTK1051", "$YTK4021", "$YTK4022", "$YTK0797", "$YTK0802"})
    header += std::string(HtmlHeaderCell) + TranslateStr(t);
  list.push_back(header);
  auto rows = [&](const TIPPortInfo& table, bool tcp) {
    for (const TIPConnection& c : table) {
      // In the short form of the report, rows with a check result of 0 are left out.
      if (onlySuspicious && c.CheckResult == 0) continue;
      const std::string host = tcp ? c.RemoteAddress : "--";
      const std::string remotePort = tcp ? Port(c.RemotePort) : "--";
      // Windows reuses process ids, so the start time goes along with the PID to tell which
      // process the row meant. It is asked for only when the program is named.
      const TProcessIdentity process{c.PID, c.ProcessFile.empty() ? std::string() : Sys.ProcessStarted(c.PID)};
      // A port whose program the system did not name says so in words, with no link to
      // nothing; the idle process's "[0]" names no process either.
      const std::string pid = c.PID == 0 ? std::string() : "[" + std::to_string(c.PID) + "] ";
      // Without a name, PID 1234 gives "[1234] " and the words, and PID 0 gives the words alone. A
      // named program gets a link with its file facts as the hint, followed by the action links.
      const std::string program = c.ProcessFile.empty()
                                      ? pid + TranslateStr("$YTK7705")
                                      : "<a href=\"\" title=\"" +
                                            HtmlEscape(TranslateStr(FileInfoHtml(Sys.Facts(), c.ProcessFile, ", "))) +
                                            "\">[" + std::to_string(c.PID) + "] " + HtmlEscape(c.ProcessFile) + "</a>" +
                                            HTMLFileActionLinks(c.ProcessFile, &process, "32");
      list.push_back(std::string("<TR bgColor=") + (c.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal) +
                     "><TD>" + Port(c.LocalPort) + "<TD>" + HtmlCellText(c.State) + "<TD>" + HtmlCellText(host) +
                     "<TD>" + remotePort + "<TD>" + program + "<TD>" +
                     HtmlCellText(tcp ? c.PortDescription : TranslateStr(c.PortDescription)));
    }
  };
  list.push_back(TranslateStr(std::string("<TR bgColor=") + HtmlColorSection + "><TD colspan=7><b>$YTK0784"));
  rows(Ports.TcpConnections, true);
  list.push_back(TranslateStr(std::string("<TR bgColor=") + HtmlColorSection + "><TD colspan=7><b>$YTK0786"));
  rows(Ports.UdpConnections, false);
  // Counted over both tables without the filter, so the footer gives full totals in the short form
  // too: of 10 rows with 7 at result 0, three are printed and the footer still gets 10 and 7.
  size_t all = 0, trusted = 0;
  for (const TIPPortInfo* table : {&Ports.TcpConnections, &Ports.UdpConnections})
    for (const TIPConnection& c : *table) {
      ++all;
      if (c.CheckResult == 0) ++trusted;
    }
  list.push_back(TranslateStr(HtmlFooterRow(7, "$YTK0541", all, trusted)));
  list.push_back("</TABLE>");
}

void TOpenPortsModel::AddToXMLLog(std::vector<std::string>& list) {
  list.push_back(" <PORTS>");
  // Announces both tables at once; the lambda then steps once per row, so 12 TCP and 8 UDP rows
  // add 20 and use up 20.
  ManagerProgressAddMax(static_cast<int32_t>(Ports.TcpConnections.size() + Ports.UdpConnections.size()));
  auto rows = [&](const TIPPortInfo& table, const char* type) {
    for (const TIPConnection& c : table) {
      ManagerProgressStep(1);
      // No filter here: each row is written with its CheckResult, and a row without a program gets
      // an empty File.
      list.push_back("  <ITEM " + XmlAttr("File", c.ProcessFile) + "CheckResult=\"" + std::to_string(c.CheckResult) +
                     "\" PortType=\"" + type + "\" LocalPort=\"" + Port(c.LocalPort) + "\" RemotePort=\"" +
                     Port(c.RemotePort) + "\" " + XmlAttr("RemoteHost", c.RemoteAddress) +
                     FileInfoXmlAttrs(Sys.Facts(), c.ProcessFile, false) + "  />");
    }
  };
  rows(Ports.TcpConnections, "1");
  rows(Ports.UdpConnections, "2");
  list.push_back(" </PORTS>");
}

// Hands over the program of each named row whatever its CheckResult, so a program with three ports
// is passed three times. The code in the second argument differs between TCP and UDP.
void TOpenPortsModel::QuarantineUnknown() {
  for (const TIPConnection& c : Ports.TcpConnections)
    if (!c.ProcessFile.empty()) Sys.CopyToQuarantine(c.ProcessFile, "$YTK0978", "Quarantine");
  for (const TIPConnection& c : Ports.UdpConnections)
    if (!c.ProcessFile.empty()) Sys.CopyToQuarantine(c.ProcessFile, "$YTK0979", "Quarantine");
}

namespace {

class TOpenPortsSection : public TReportSection {
 public:
  void RefreshList() override {
    // The descriptions are loaded ahead of the read that builds the rows. The file name is
    // appended directly, so ProgramFolderLower has to end with a backslash.
    ports_.LoadPortDescriptions(RemovalSettings().ProgramFolderLower + "Base\\ports.ytk");
    model_.RefreshList();
  }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { model_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool) override { model_.AddToXMLLog(list); }

 private:
  // Declared before model_, whose initialiser uses it.
  TIPPorts ports_;
  TOpenPortsModel model_{ports_};
};

}  // namespace

std::unique_ptr<TReportSection> NewOpenPortsReportSection() { return std::make_unique<TOpenPortsSection>(); }

// Loads no port descriptions, since QuarantineUnknown uses just the program paths. The refresh
// must come first, as the tables start out local to this call.
void AutoQuarantineOpenPorts() {
  TIPPorts ports;
  TOpenPortsModel model(ports);
  model.RefreshList();
  model.QuarantineUnknown();
}

}  // namespace ytk
