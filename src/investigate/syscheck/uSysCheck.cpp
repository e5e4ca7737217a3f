// The system-check report writer.
#include "investigate/syscheck/uSysCheck.h"

#include <exception>

#include "archive/ZipWriter.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "investigate/extensions/qActiveSetup.h"
#include "investigate/syscheck/qExtensionSections.h"
#include "investigate/frame/qHTMLTemplate.h"
#include "investigate/extensions/qHostsFile.h"
#include "investigate/frame/qManagerFrame.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/syscheck/uNetShares.h"
#include "investigate/syscheck/uOpenPorts.h"
#include "investigate/processes/uProcessView.h"
#include "investigate/syscheck/uSPIView.h"
#include "investigate/syscheck/uServiceView.h"

namespace ytk {

// Writes the system-check report: an HTML page, on request an XML file and a zip archive with
// both. WriteSysCheckReport() fills two lists of lines side by side, first the headers, then each
// enabled section in the order of SysCheckSections(), then the wizards, the findings and the
// collected file data, and saves them at the end. Files, progress, repainting and machine facts go
// through the callbacks of the shared TSysCheckHost. The busy flag and the global link switch are
// set for one run and reset by TWriterEnd however it ends. ExecuteSysCheckScript() is the entry
// for scripts and turns bit masks into options.
bool SysCheckSaveIPToLog = false;

// There is no default label, so a compiler can point out a section id that has no case. A value
// outside the enumeration counts as switched off.
bool TSysCheckOptions::Section(TSysCheckSection s) const {
  switch (s) {
    case TSysCheckSection::Process: return Process;
    case TSysCheckSection::KernelObjects: return KernelModules;
    case TSysCheckSection::Service: return Service;
    case TSysCheckSection::Autoruns: return Autorun;
    case TSysCheckSection::BHO: return IEExt;
    case TSysCheckSection::ExplorerExt: return ExplorerExt;
    case TSysCheckSection::PrintExt: return PrintExt;
    case TSysCheckSection::TaskScheduler: return TaskScheduler;
    case TSysCheckSection::SPI: return SPI;
    case TSysCheckSection::OpenPorts: return OpenPorts;
    case TSysCheckSection::DPF: return DPF;
    case TSysCheckSection::CPL: return CPL;
    case TSysCheckSection::ActiveSetup: return AS;
    case TSysCheckSection::Hosts: return Hosts;
    case TSysCheckSection::Protocols: return Protocols;
    case TSysCheckSection::NetShares: return Share;
  }
  return false;
}

const std::vector<TSysCheckSectionRow>& SysCheckSections() {
  using S = TSysCheckSection;
  // The row order is the order of the sections in the report. Titles hold text keys that are
  // translated when the heading is added; the third column goes to the debug log as it stands.
  // Built once, so the returned reference stays valid.
  static const std::vector<TSysCheckSectionRow> kRows = {
      {S::Process, "Process", "Process [2]", "<H2 align=center>$YTK1038</H2>"},
      {S::KernelObjects, "KernelObjects", "KernelObjects [3]", "<H2 align=center>$YTK0430</H2>"},
      {S::Service, "Service", "Service [4]", "<H2 align=center>$YTK1001</H2>"},
      {S::Autoruns, "Autoruns", "Autoruns [5]", "<H2 align=center>$YTK0038</H2>"},
      {S::BHO, "BHOManager", "BHOManager [6]", "<H2 align=center>$YTK0433</H2>"},
      {S::ExplorerExt, "ExplorerExtManager", "ExplorerExtManager [7]", "<H2 align=center>$YTK0434</H2>"},
      {S::PrintExt, "PrintExtManager", "PrintExtManager [8]", "<H2 align=center>$YTK0436</H2>"},
      {S::TaskScheduler, "TaskScheduler", "TaskScheduler [9]", "<H2 align=center>$YTK0261</H2>"},
      {S::SPI, "SPI", "SPI [10]", "<H2 align=center>$YTK0465</H2>"},
      {S::OpenPorts, "NetOpenPorts", "NetOpenPorts [11]", "<H2 align=center>$YTK0785</H2>"},
      {S::DPF, "DPFManager", "DPFManager [12]", "<H2 align=center>$YTK0389 (DPF)</H2>"},
      {S::CPL, "CPLManager", "CPLManager [13]", "<H2 align=center>$YTK0067</H2>"},
      {S::ActiveSetup, "ActiveSetupManager", "ActiveSetupManager [14]", "<H2 align=center>$YTK0800</H2>"},
      {S::Hosts, "Hosts", "Hosts [15]", "<H2 align=center>$YTK1111</H2>"},
      {S::Protocols, "ProtocolManager", "ProtocolManager [16]", "<H2 align=center>$YTK0872</H2>"},
      {S::NetShares, "NetShares", "NetShares [17]", "<H2 align=center>$YTK0562</H2>"},
  };
  return kRows;
}

namespace {

// The autoruns section: every category.
class TAutorunsSection : public TReportSection {
 public:
  explicit TAutorunsSection(TParserAR& parser) : catalogue_(parser), model_(catalogue_) {}
  void RefreshList() override { model_.RefreshList(true); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { model_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { model_.AddToXMLLog(list, only); }

 private:
  // Must stay ahead of model_, which is constructed from it.
  TAutorunManager catalogue_;
  TAutorunsModel model_;
};

// The processes: modules under each process or merged, the process items filtered only for the
// filter modes below 11.
class TProcessSection : public TReportSection {
 public:
  // The mode is 0 without libraries, 1 for libraries with ProcessMode 0, and 2 for any other
  // ProcessMode.
  TProcessSection(IProcessSources& sources, const TSysCheckOptions& o)
      : model_(sources), mode_(!o.ProcessLib ? 0 : o.ProcessMode == 0 ? 1 : 2), filterProcesses_(o.XmlFilterMode < 11) {}
  void RefreshList() override {
    AddToDebugLog("ProcessList [2C]");
    // The report goes on without the processes rather than stop.
    try {
      model_.RefreshList();
    } catch (const std::exception& ex) {
      // The section is still written after this, from whatever the model holds at that point.
      AddToDebugLog(std::string("ProcessList: ") + ex.what());
    }
    AddToDebugLog("ProcessList [2CE]");
  }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override {
    AddToDebugLog("ProcessList [2H]");
    model_.AddToHTMLLog(list, only, mode_);
  }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override {
    // The two flags filter separately. With XML filter mode 12 and filtering on, the first is
    // false and the second true, so the process items are all written while the other filter still
    // applies.
    model_.AddToXMLLog(list, only && filterProcesses_, only);
  }

 private:
  TProcessModel model_;
  int32_t mode_;
  bool filterProcesses_;
};

}  // namespace

std::unique_ptr<TReportSection> NewProcessReportSection(IProcessSources& sources, const TSysCheckOptions& options) {
  return std::make_unique<TProcessSection>(sources, options);
}

// The kernel modules, those only the rootkit driver reports among them.
class TKernelSection : public TReportSection {
 public:
  explicit TKernelSection(IKernelSources& sources) : model_(sources) {}
  void RefreshList() override { model_.RefreshList(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { model_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { model_.AddToXMLLog(list, only); }

 private:
  TKernelModulesModel model_;
};

// The managers of the sections, one row per manager built so far.
std::unique_ptr<TReportSection> NewReportSection(TSysCheckSection id, const TSysCheckOptions& options) {
  // A null result is allowed: the writer notes in the debug log that the section is not available
  // and goes on. Outside Windows the process and kernel sections end that way through the default
  // case.
  switch (id) {
#ifdef _WIN32
    case TSysCheckSection::Process: return NewProcessReportSection(PlatformProcessSources(), options);
    case TSysCheckSection::KernelObjects: return std::make_unique<TKernelSection>(PlatformKernelSources());
#endif
    case TSysCheckSection::Service: return NewServiceReportSection(options.ServiceMode);
    case TSysCheckSection::SPI: return NewSPIReportSection();
    case TSysCheckSection::OpenPorts: return NewOpenPortsReportSection();
    case TSysCheckSection::ActiveSetup: return NewActiveSetupReportSection();
    case TSysCheckSection::Hosts: return NewHostsReportSection();
    case TSysCheckSection::NetShares: return NewNetSharesReportSection();
    case TSysCheckSection::Autoruns:
      // Without an autoruns parser in the context there is nothing to build the section from, so
      // it counts as not available.
      if (TParserAR* p = Ctx().ParserAR) return std::make_unique<TAutorunsSection>(*p);
      return nullptr;
    case TSysCheckSection::BHO:
    case TSysCheckSection::ExplorerExt:
    case TSysCheckSection::PrintExt:
    case TSysCheckSection::TaskScheduler:
    case TSysCheckSection::DPF:
    case TSysCheckSection::CPL:
    // These seven sections share one factory, which tells them apart by the id.
    case TSysCheckSection::Protocols: return NewExtensionReportSection(id);
    default: return nullptr;
  }
}

namespace {

void Debug(const std::string& text) { AddToDebugLog("SysCheck: " + text); }

std::string BoolText(bool v) { return v ? "True" : "False"; }

// Replaces the extension, or appends one if the name has none. A dot counts only after the last
// slash: C:\logs\a.htm gives C:\logs\a.xml, while C:\logs.d\report gives C:\logs.d\report.xml and
// the folder name stays whole.
std::string WithExtension(const std::string& file, const std::string& ext) {
  const size_t slash = file.find_last_of("\\/");
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return file.substr(0, dot) + ext;
  return file + ext;
}

// Joins the lines byte for byte with no conversion, so the text must already be in the code page
// that the header names.
std::string AnsiText(const std::vector<std::string>& list) {
  std::string r;
  for (const std::string& l : list) r += l + "\r\n";
  return r;
}

// The line ends are added before the conversion, so they pass through WriteListUtf8() with the
// text.
std::string Utf8Text(const std::vector<std::string>& list) {
  std::string r;
  std::vector<std::string> lines;
  for (const std::string& l : list) lines.push_back(l + "\r\n");
  WriteListUtf8(r, lines);
  return r;
}

bool StopRequested() { return ThreadCtx().StopFlag != 0; }

// Does nothing on a thread without a progress object; the same goes for ProgressStep().
void ProgressAddMax(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->AddMax(n);
}
void ProgressStep(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->Step(n);
}

// Set while a report is being written. A second call is refused, for example one that arrives
// through host.ProcessMessages() in the middle of a run.
bool g_busy = false;

// Whatever way the writer ends: links off, the bar back to 0, the guard released.
struct TWriterEnd {
  TSysCheckHost& host;
  ~TWriterEnd() {
    HtmlLinksEnabled = false;
    if (host.ProgressBar) host.ProgressBar(0, kSysCheckSections);
    g_busy = false;
  }
};

}  // namespace

TSysCheckHost& SysCheckHost() {
  // Created on the first call and handed out by reference, so a callback replaced by a caller
  // stays replaced for later reports.
  static TSysCheckHost host = PlatformSysCheckHost();
  return host;
}

// Returns false when another report is running or a stop comes before saving, and true once the
// page and any requested XML are saved, even if the archive is skipped or fails. Throws when the
// page or the XML cannot be written. The settings and commands handlers are only passed on to the
// wizards.
bool WriteSysCheckReport(const TSysCheckOptions& o, const std::string& fileName, bool addScript,
                         const TSetupTextHandler& settings, const THostCommandHandler& commands) {
  TSysCheckHost& host = SysCheckHost();
  if (g_busy) {
    AddToLog("$YTK3114", kLogWarning);
    return false;
  }
  g_busy = true;
  // Created after the busy test on purpose: in a refused call its destructor would release the
  // guard of the report still running.
  TWriterEnd end{host};
  // A stop stays set until the next scan starts, so a script may call the report under one:
  // the log says why nothing was written.
  auto stopped = [&]() {
    if (!StopRequested()) return false;
    Debug("Emergency stop !");
    AddToLog("$YTK3115", kLogWarning);
    return true;
  };
  TReportTexts texts;
  std::vector<std::string> page, xml;
  // Translates the line on its way into the page. Text that must stay as it is goes to
  // page.push_back() directly.
  auto add = [&page](const std::string& line) { page.push_back(TranslateStr(line)); };
  // Without a machine callback the header is filled from a default TSysCheckMachine.
  const TSysCheckMachine m = host.Machine ? host.Machine() : TSysCheckMachine{};

  // Must be the first line of the XML, and the encoding it names must match the bytes made at the
  // end, where the same Utf8Xml flag chooses the conversion.
  xml.push_back(o.Utf8Xml ? "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                          : "<?xml version=\"1.0\" encoding=\"" + CodePageCharset(m.AnsiCodePage) + "\" ?>");
  // The numbered debug lines between the header parts show how far the header got if one of them
  // fails.
  Debug("Create XML report header [0]");
  std::string address;
  if (SysCheckSaveIPToLog) {
    Debug("Create XML report header [1]");
    address = " IP=\"" + XmlEscapeText(m.IP) + "\"";
  }
  std::string root = "<YTK Version=\"4.43\" LogDate=\"" + XmlEscapeText(m.LogDate) + "\" WinDir=\"" +
                     XmlEscapeText(m.WinDir) + "\"";
  Debug("Create XML report header [2]");
  root += " OS_MjVer=\"" + std::to_string(m.MajorVersion) + "\" OS_MiVer=\"" + std::to_string(m.MinorVersion) +
          "\" OS_Build=\"" + std::to_string(m.BuildNumber) + "\"";
  Debug("Create XML report header [3]");
  root += " OS_ProductName=\"" + XmlEscape(m.ProductName) + "\"";
  Debug("Create XML report header [4]");
  root += " BootMode=\"" + std::to_string(m.BootMode) + "\" OS_CSDV=\"" + XmlEscape(m.CSDVersion) + "\"";
  Debug("Create XML report header [5]");
  root += " ProfileDir=\"" + XmlEscape(m.ProfileDir) + "\"";
  Debug("Create XML report header [6]");
  root += " Session=\"" + XmlEscape(m.Session) + "\"";
  Debug("Create XML report header [7]");
  root += " Domain=\"" + XmlEscape(m.Domain) + "\"";
  Debug("Create XML report header [8]");
  root += " IsWow64=\"" + BoolText(m.Is64BitWindows) + "\" IsAdmin=\"" + BoolText(m.IsAdmin) + "\"";
  Debug("Create XML report header [9]");
  root += " Base64Mode=\"" + BoolText(XMLBase64Mode) + "\" IsSRDisabled=\"" + BoolText(m.IsSRDisabled) + "\"";
  Debug("Create XML report header [10]");
  root += " MainDBDate=\"" + XmlEscapeText(m.MainDBDate) + "\" CompHash=\"" + XmlEscapeText(m.CompHash) + "\"";
  Debug("Create XML report header [11]");
  // Without an address the tag just ends in extra spaces, which XML allows there.
  xml.push_back(root + " " + address + " " + ">");

  Debug("Create HTML SL");
  // 65001 is the Windows code page number for UTF-8. It depends on the same flag as the conversion
  // of the page, so the declared charset and the bytes agree.
  const std::vector<std::string> head = ReportPageHead(o.Utf8Html ? 65001 : m.AnsiCodePage);
  page.insert(page.end(), head.begin(), head.end());

  // The XML follows the page's filter unless the mode overrides it: 1 and 11 write everything, 2
  // and 12 filter. With HideGoodFiles set and mode 1, the page is filtered and the XML is
  // complete.
  bool filter = o.HideGoodFiles;
  switch (o.XmlFilterMode) {
    case 1:
    case 11: filter = false; break;
    case 2:
    case 12: filter = true; break;
    default: break;
  }

  if (addScript) page.insert(page.end(), ReportScript.begin(), ReportScript.end());
  // Set before any section is written, so that links appear only on a page that also carries the
  // script.
  HtmlLinksEnabled = addScript;
  page.insert(page.end(), ReportBodyStart.begin(), ReportBodyStart.end());
  Debug("Start SysCheck [1]");
  add(HtmlReportTitle);
  add(HtmlReportVersionLine());
  // What the report shows of a machine depends on the rights it was written with.
  if (!m.IsAdmin) add(HtmlNoAdminNotice);

  int32_t bar = 0;
  // The host's bar takes an absolute position, so the count is kept here; the thread's progress
  // object takes increments instead.
  auto barStep = [&]() {
    ++bar;
    if (host.ProgressBar) host.ProgressBar(bar, kSysCheckSections);
  };
  if (host.ProgressBar) host.ProgressBar(0, kSysCheckSections);
  // Each section is worth 100 units, matching the step at the end of the loop.
  ProgressAddMax(kSysCheckSections * 100);

  for (const TSysCheckSectionRow& row : SysCheckSections()) {
    // The shares follow the protocols without a stop check of their own.
    if (row.Id != TSysCheckSection::NetShares && stopped()) return false;
    if (row.Id != TSysCheckSection::TaskScheduler && host.ProcessMessages) {
      // Windows repaint here, in the language's own texts.
      TKeyTextsAsWritten plain;
      // The text guard lives only in this block, so the section's own texts are again collected as
      // report texts.
      host.ProcessMessages();
    }
    // A section that is switched off moves neither the bar nor the progress.
    if (!o.Section(row.Id)) continue;
    // Both sections are left out when the machine is not an NT system.
    if ((row.Id == TSysCheckSection::KernelObjects || row.Id == TSysCheckSection::Service) && !m.IsNT) continue;
    Debug(row.Progress);
    std::unique_ptr<TReportSection> s = host.NewSection ? host.NewSection(row.Id, o) : nullptr;
    if (!s) {
      Debug(std::string(row.Name) + " not available in this build");
    } else {
      // The list is read once and then serves both outputs, so it must come before them. The page
      // filters by HideGoodFiles, the XML by its own flag.
      s->RefreshList();
      add(row.Title);
      s->AddToHTMLLog(page, o.HideGoodFiles);
      if (o.XMLRep) s->AddToXMLLog(xml, filter);
    }
    // Also counted for a section that is not available, since it was switched on.
    barStep();
    ProgressStep(100);
  }

  // The last point where a stop discards the report; from here on it is only looked at after the
  // files are saved.
  if (stopped()) return false;
  if (o.ExtCheck) {
    Debug("ESC Wizard");
    TKeyTextsAsWritten plain;  // the wizard's window
    if (host.RunWizard) host.RunWizard("ESC", commands, settings);
  }
  if (o.NetDiag) {
    Debug("NET Wizard");
    TKeyTextsAsWritten plain;
    if (host.RunWizard) host.RunWizard("NET", commands, settings);
  }

  const std::vector<TVirusRec> noThreats;
  // An empty list takes the place of a missing one, so the code below needs no null test.
  const std::vector<TVirusRec>& threats = Ctx().VirFileList ? Ctx().VirFileList->Items : noThreats;
  if (o.AddLastLog) {
    Debug("Sysp. files HTML info");
    add("<H2 align=center>$YTK1598</H2>");
    add(std::string("<TABLE ") + HtmlTableAttrs + ">");
    add(std::string("<TR ") + HtmlHeaderRowAttrs + ">" + HtmlHeaderCell + "$YTK1109" + HtmlHeaderCell + "$YTK0581" +
        HtmlHeaderCell + "$YTK1062");
    static const char* kKindKeys[] = {"", "$YTK0150", "$YTK0739", "$YTK0740", "$YTK3303", "$YTK0725"};
    for (const TVirusRec& v : threats) {
      // Kinds 1 to 5 have a text. Any other value, such as 0 or 7, leaves the cell blank instead
      // of reading past the table.
      const char* kind = v.Kind >= 1 && v.Kind <= 5 ? kKindKeys[v.Kind] : "";
      TFileFactsSource& facts = host.Facts ? *host.Facts() : PlatformManagerSystem().Facts();
      // The file facts are looked up by the normalized path, while the cell shows the path as
      // recorded. The tooltip text is translated first and escaped afterwards, since it sits
      // inside an attribute.
      add(std::string("<TR bgColor=") + HtmlColorNormal + "><TD><a title=\"" +
          HtmlEscape(TranslateStr(FileInfoHtml(facts, NormalizePath(v.File), ", "))) + "\" href=\"\">" +
          EmptyToNbsp(HtmlEscape(v.File)) + "</a>" + HTMLFileActionLinks(v.File, nullptr, "32") + "<TD>" + kind +
          "<TD>" + HtmlEscape(v.Descr));
    }
    // A header alone would read as a table cut off.
    if (threats.empty()) add(std::string("<TR bgColor=") + HtmlColorTrusted + "><TD colspan=3>$YTK8355");
    add("</TABLE>");
    add("<BR><HR></B></I>");
    // The log's long lines wrap at the page's edge instead of running off it.
    add("<PRE style=\"white-space:pre-wrap;word-wrap:break-word\">");
    std::vector<std::string> log;
    if (ThreadCtx().Logger) ThreadCtx().Logger->GetLogLines(log);
    // Escaped so that markup in a log line shows as text, and pushed directly so that add() does
    // not translate it.
    for (const std::string& l : log) page.push_back(HtmlEscape(l));
    add("<br> $YTK0323");
  }
  if (addScript) {
    add("<br>");
    // The text areas for the script and the file list are written only with the page script, like
    // the links.
    add("<b>$YTK0352</b><form name=\"ScriptForm\"> <textarea rows=10 cols=80 name=\"CureScript\"></textarea></form>");
    add("$YTK0216:<br>" + RecommendedActions());
    add("<b>$YTK1040</b><form name=\"FilesForm\"> <textarea rows=10 cols=80 name=\"FileList\"></textarea></form>");
  }
  add("</BODY></HTML>");

  if (o.XMLRep && !threats.empty()) {
    Debug("Sysp. files XML info");
    xml.push_back(" <SuspFiles>");
    TFileFactsSource& facts = host.Facts ? *host.Facts() : PlatformManagerSystem().Facts();
    for (const TVirusRec& v : threats) {
      // Kind 1 is listed on the page but left out of the XML, so the element can be empty even
      // though there are findings.
      if (v.Kind == 1) continue;
      xml.push_back("  <ITEM File=\"" + XmlEscape(v.File) + "\" VirType=\"" + std::to_string(v.Kind) + "\" Descr=\"" +
                    XmlEscape(v.Descr) + "\" " + FileInfoXmlAttrs(facts, v.File, false) + " />");
    }
    xml.push_back(" </SuspFiles>");
  }
  if (o.XMLRep && !XMLFileInfoList.empty()) {
    Debug("Script files XML info");
    // Each entry counts 10 units and each tenth entry steps 100: 30 entries add 300 and step at 0,
    // 10 and 20. Windows repaint at the same pace.
    ProgressAddMax(static_cast<int32_t>(XMLFileInfoList.size()) * 10);
    xml.push_back(" <ScriptFiles>");
    for (size_t i = 0; i < XMLFileInfoList.size(); ++i) {
      xml.push_back(XMLFileInfoList[i]);
      if (i % 10 == 0) {
        if (host.ProcessMessages) {
          TKeyTextsAsWritten plain;
          host.ProcessMessages();
        }
        ProgressStep(100);
      }
    }
    xml.push_back(" </ScriptFiles>");
  }
  if (o.XMLRep) xml.insert(xml.end(), XMLDataList.begin(), XMLDataList.end());
  Ctx().XMLLogger.SaveToStrings(xml);
  // Both lists are finished before any bytes are made from them. The closing XML tag is added
  // later and has no text key in it.
  texts.Finish(page);
  texts.Finish(xml);
  texts.End();

  // Kept in a variable because the archive below stores the same bytes again.
  const std::string pageBytes = o.Utf8Html ? Utf8Text(page) : AnsiText(page);
  Debug(o.Utf8Html ? "Save HTML log (unicode)" : "Save HTML log (ASCII)");
  // Also covers a host with no WriteFile at all, so the later calls can use the callback without
  // testing it.
  if (!host.WriteFile || !host.WriteFile(fileName, pageBytes))
    throw std::runtime_error(TranslateStr("$YTK4006") + " " + fileName);
  Debug("Save HTML log complete, file = \"" + fileName + "\"");

  xml.push_back("</YTK>");
  // Made even when no XML file is wanted, because the archive contains the XML in any case.
  const std::string xmlBytes = o.Utf8Xml ? Utf8Text(xml) : AnsiText(xml);
  const std::string xmlFile = WithExtension(fileName, ".xml");
  if (o.XMLRep) {
    if (!host.WriteFile(xmlFile, xmlBytes)) throw std::runtime_error(TranslateStr("$YTK4006") + " " + xmlFile);
    Debug(std::string(o.Utf8Xml ? "Save UTF XML log complete" : "Save ASCII XML log complete") + ", file = \"" +
          xmlFile + "\"");
  }
  // Kept in memory for later use whether or not the XML was saved to a file.
  Ctx().LastXMLReport = AnsiText(xml);
  HtmlLinksEnabled = false;

  // The page and the XML are saved: a stop now skips only the archive.
  if (StopRequested()) {
    Debug("Emergency stop !");
    if (o.ZipArchive) AddToLog("$YTK3116", kLogWarning);
    return true;
  }
  if (o.ZipArchive) {
    try {
      Debug("Save archive ... ");
      const std::string zipFile = WithExtension(fileName, ".zip");
      // Removed first, so that a failed write does not leave the archive of an earlier report
      // under this name.
      if (host.RemoveFile) host.RemoveFile(zipFile);
      Debug("Save archive start, file = \"" + zipFile + "\"");
      archive::ZipWriter zip;
      // The names inside the archive are fixed and do not depend on the report's file name.
      zip.Add("ytk_sysinfo.htm", ByteView(pageBytes));
      zip.Add("ytk_sysinfo.xml", ByteView(xmlBytes));
      barStep();
      if (host.WriteFile(zipFile, zip.Finish())) Debug("Save archive complete, file = \"" + zipFile + "\"");
    } catch (...) {
      // The page and the XML are written; the archive is a convenience.
    }
  }
  return true;
}

// Reads the sections from checkMode and the output settings from reportParams, then runs the
// writer. Nothing is returned and exceptions do not leave this function, so a calling script
// learns of a failure only from the log.
void ExecuteSysCheckScript(const std::string& fileName, uint32_t checkMode, bool scanAllServices,
                           uint32_t reportParams, const TSetupTextHandler& settings,
                           const THostCommandHandler& commands) {
  AddToDebugLog("ExecuteSysCheckScript [0-1]");
  try {
    TSysCheckOptions o;
    o.ZipArchive = true;
    // Tests one bit, counted from 0: a checkMode of 5 has bits 0 and 2 set and selects the
    // processes and the services.
    auto bit = [](uint32_t v, int n) { return ((v >> n) & 1u) != 0; };
    o.Process = bit(checkMode, 0);
    o.ProcessLib = bit(checkMode, 1);
    o.Service = bit(checkMode, 2);
    o.KernelModules = bit(checkMode, 3);
    o.Autorun = bit(checkMode, 4);
    o.SPI = bit(checkMode, 5);
    o.OpenPorts = bit(checkMode, 6);
    o.IEExt = bit(checkMode, 7);
    o.ExplorerExt = bit(checkMode, 8);
    o.PrintExt = bit(checkMode, 9);
    o.TaskScheduler = bit(checkMode, 10);
    o.Hosts = bit(checkMode, 11);
    o.Protocols = bit(checkMode, 12);
    o.DPF = bit(checkMode, 13);
    o.CPL = bit(checkMode, 14);
    o.AS = bit(checkMode, 15);
    o.ExtCheck = bit(checkMode, 16);
    o.Share = bit(checkMode, 17);
    o.NetDiag = bit(checkMode, 18);
    // Mode 1 lists all services; otherwise the default of the options stays.
    if (scanAllServices) o.ServiceMode = 1;
    AddToDebugLog("ExecuteSysCheckScript [0-2]");
    o.HideGoodFiles = bit(reportParams, 0);
    if (bit(reportParams, 1)) o.XmlFilterMode = 1;
    // Tested after bit 1, so mode 2 wins when both bits are set.
    if (bit(reportParams, 2)) o.XmlFilterMode = 2;
    if (bit(reportParams, 6)) o.XmlFilterMode += 10;
    // The archive is on by default for scripts, and this bit turns it off.
    if (bit(reportParams, 5)) o.ZipArchive = false;
    o.Utf8Html = bit(reportParams, 6);
    o.Utf8Xml = bit(reportParams, 7);
    WriteSysCheckReport(o, fileName, o.AddScript, settings, commands);
    TSysCheckHost& host = SysCheckHost();
    AddToDebugLog("ExecuteSysCheckScript [0-3]");
    // Bits 3 and 4 remove the page and the XML after the writer is done. The archive was built
    // from memory and is not affected, so it can be the one file a run leaves behind.
    if (bit(reportParams, 3)) {
      if (host.RemoveFile) host.RemoveFile(fileName);
      AddToDebugLog("ExecuteSysCheckScript DeleteFile " + fileName);
    }
    AddToDebugLog("ExecuteSysCheckScript [0-4]");
    if (bit(reportParams, 4)) {
      const std::string xmlFile = WithExtension(fileName, ".xml");
      if (host.RemoveFile) host.RemoveFile(xmlFile);
      AddToDebugLog("ExecuteSysCheckScript DeleteFile " + xmlFile);
    }
  } catch (const std::exception& ex) {
    // A failed write of the page or the XML ends here, and the removals above are then skipped.
    AddToDebugLog(std::string("SysCheck exception: ") + ex.what());
  } catch (...) {
    AddToDebugLog("SysCheck exception: unknown");
  }
}

#ifndef _WIN32
// The host for systems other than Windows sets only the section factory and the file operations.
// The other callbacks stay empty, which is why the writer tests each of them before a call.
TSysCheckHost PlatformSysCheckHost() {
  TSysCheckHost h;
  h.NewSection = NewReportSection;
  h.WriteFile = [](const std::string& f, const std::string& bytes) { return WriteFileReplacing(f, bytes); };
  // The result of the removal is ignored, so a file that does not exist is no error.
  h.RemoveFile = [](const std::string& f) { std::remove(f.c_str()); };
  return h;
}
#endif

}  // namespace ytk
