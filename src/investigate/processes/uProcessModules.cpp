// The process window's lower half: the module list of one process and the window's reports and
// quarantine, which walk the module lists of every process.
#include <algorithm>
#include <exception>

#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/files/qFileWriter.h"
#include "engine/qAVKernel.h"
#include "investigate/frame/qHTMLTemplate.h"
#include "investigate/processes/uProcessView.h"

namespace ytk {

namespace {

// The steps run from the inside out: line breaks go first, then markup characters are escaped, and
// the filler for an empty cell comes last, so that the filler itself is not escaped.
std::string Cell(const std::string& text) { return EmptyToNbsp(HtmlEscape(RemoveLineBreaks(text))); }
// A module handle (its load address) in hex, as the window and the kernel module table write
// addresses.
std::string HandleText(uint64_t handle) { return "0x" + HexText(handle, 16); }

// One entry per module file of the reports, keyed by the trimmed, lower-cased file.
class TMergedModules {
 public:
  // True when the module would be listed; Link is what UsedBy collects for this process.
  bool Add(const TProcessFileInfo& m, const std::string& link, const std::string& separator, bool onlySuspicious) {
    // "C:\A\x.dll" and "c:\a\X.DLL " give the same key and so share one entry.
    const std::string key = AnsiLowerCase(Trim(m.File));
    // The position found in keys_ is used as the index into Items, so the two must grow together
    // and Items must not be reordered before the last Add.
    auto hit = std::find(keys_.begin(), keys_.end(), key);
    if (hit == keys_.end()) {
      keys_.push_back(key);
      Items.push_back(m);
      // The first process to bring a file supplies the whole entry, its handle and check result
      // included. Later processes only extend UsedBy, so the handle shown is the load address in
      // that first process.
      Items.back().UsedBy = link;
    } else {
      TProcessFileInfo& e = Items[static_cast<size_t>(hit - keys_.begin())];
      // With the separator ", " and the links "4" and "120", UsedBy becomes "4, 120", in the order
      // the processes are walked.
      e.UsedBy += separator + link;
    }
    // The answer concerns the module passed in, not whether it was new: a file already merged from
    // an earlier process still makes this process count as having a listed module.
    return !onlySuspicious || m.CheckResult != 0;
  }
  TProcessInfoArray Items;

 private:
  std::vector<std::string> keys_;
};

// The row and its cells are left without closing tags, which HTML allows. Titles such as
// "$YTK0304" stay as keys here and are translated with the rest of the list at the end of the
// report.
std::string HtmlHeader(const std::vector<const char*>& titles) {
  std::string h = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  for (const char* t : titles) h += std::string(HtmlHeaderCell) + t;
  return h;
}

// The 6 matches the six titles given to each header in this file; a column added to a table has to
// change both.
std::string Footer(const char* key, size_t n, size_t trusted) {
  return HtmlFooterRow(6, key, n, trusted);
}

}  // namespace

// The result may be a translation key or the window's own text, so the caller has to translate it
// before showing it. An unknown column gives an empty string.
std::string WindowCellText(const TWindowRec& w, int32_t column) {
  switch (column) {
    case 0: return "0x" + HexText(w.Handle, 6);
    case 1: return w.Title.empty() ? "$YTK0524" : w.Title;
    case 2: return w.Visible ? "$YTK0102" : "$YTK0492";
    case 3:
      // Windows parks a minimized window off the screen, so its coordinates would say nothing
      // useful and a fixed text takes their place.
      if (w.Minimized) return "$YTK4020";
      // Right and bottom are edges, not a width and a height: a window at 10,20 that is 800 wide
      // and 600 high reads "10,20 810,620".
      return std::to_string(w.Left) + "," + std::to_string(w.Top) + " " + std::to_string(w.Right) + "," +
             std::to_string(w.Bottom);
    case 4: return w.ClassName.empty() ? "$YTK0525" : w.ClassName;
    default: return {};
  }
}

// Only the file name of the module survives, so modules of the same name from different folders
// share one target in the given folder.
std::string ModuleDumpFile(const std::string& folder, const std::string& moduleFile) {
  std::string name = ExtractFileName(moduleFile);
  // The last dot decides: "a.b.dll" becomes "a.b.mem", and a name without a dot is kept whole
  // before ".mem" is added.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return NormalizeFolderPath(folder) + name + ".mem";
}

// Images of the administrator's reading: in an open program folder a "DMP" link planted there
// would lead the write anywhere, so they go where the stores go, made as those are.
std::string DumpFolder(const TRemovalSettings& settings) { return GetWorkFolder(settings, "DMP", true); }

// The folder is made first, and the && keeps the write from being tried when that fails. False
// therefore means either step failed, and the caller reports it.
bool WriteDumpFile(const TRemovalSettings& settings, const std::string& file, const std::string& image) {
  return ForceWorkFolder(settings, ExtractFilePath(file)) && WriteFileReplacing(file, image);
}

// Replaces the model's single current module list, so whatever held the previous process's modules
// is out of date afterwards. Standard exceptions end here: the caller gets a shorter or empty
// list, not an error.
void TProcessModel::RefreshModuleList(uint32_t pid, bool sort) {
  Modules.clear();
  ModulesPid = pid;
  ModulesCaption = std::to_string(pid);
  try {
    std::vector<TModuleInfo> list;
    // A failed enumeration drops even a partial list and goes on with none, so the caption stays
    // the bare process id.
    try {
      Sources.Modules(pid, list);
    } catch (const std::exception&) {
      list.clear();
    }
    TqProgress* progress = ThreadCtx().Progress.get();
    if (progress) progress->AddMax(static_cast<int32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      if (progress) progress->Step(1);
      // The first module is taken as the program itself, which gives a caption like "1234
      // C:\App\app.exe".
      if (i == 0) ModulesCaption += " " + list[i].FileName;
      TProcessFileInfo r;
      r.Name = ExtractFileName(list[i].FileName);
      r.Handle = list[i].Handle;
      r.ModuleSize = static_cast<int32_t>(list[i].Size);
      r.File = NormalizePath(list[i].FileName);
      // Handle and File must be set by now: ReadFacts looks the file up by its path and also tests
      // the handle. "--" is what the MD5 column gets when hashing is off.
      ReadFacts(r, "--");
      Modules.push_back(std::move(r));
    }
    // Sorting can move the program's own file away from index 0. The reports and the quarantine
    // pass false because their loops skip index 0 as the process itself.
    if (sort) SortModules(ModuleSortColumn);
  } catch (const std::exception& ex) {
    // The modules gathered before the failure stay in the list.
    AddToDebugLog(std::string("DLL List Error: ") + ex.what());
  }
}

// The index counts modules from 0, not grid rows. The column order has to agree with the titles in
// DrawModuleCell and the widths in BuildDetails.
std::string TProcessModel::ModuleCellText(int32_t index, int32_t column) const {
  if (index < 0 || index >= static_cast<int32_t>(Modules.size())) return {};
  const TProcessFileInfo& r = Modules[index];
  switch (column) {
    case 0: return r.Name;
    case 1: return "0x" + HexText(r.Handle, 16);
    case 2: return r.Descr;
    case 3: return r.LegalCopyright;
    case 4: return r.MD5;
    case 5: return r.File;
    case 6: return std::to_string(r.ModuleSize);
    default: return {};
  }
}

// Works on the list last loaded by RefreshModuleList. With the frame it makes a complete table;
// without it, bare rows that AddToHTMLLog puts beneath a process row. The result says whether at
// least one row was written.
bool TProcessModel::AddDllsToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, bool withFrame) {
  TFileFactsSource& facts = Sources.Facts();
  if (withFrame) {
    list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
    list.push_back(HtmlHeader({"$YTK0304", "$YTK6202", "$YTK0581", "$YTK0852", "MD5", "$YTK0382"}));
  }
  bool wrote = false;
  size_t trusted = 0;
  for (const TProcessFileInfo& m : Modules) {
    // Counted before the filter, so the footer's totals cover the rows left out as well.
    if (m.CheckResult == 0) ++trusted;
    if (onlySuspicious && m.CheckResult == 0) continue;
    wrote = true;
    // The tooltip is translated before it is escaped, so that a quote brought in by a translation
    // cannot end the attribute early.
    list.push_back(std::string("<TR bgColor=") + (m.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal) +
                   "><TD><a title=\"" + HtmlEscape(TranslateStr(FileInfoHtml(facts, m.File, ", "))) + "\" href=\"\">" +
                   HtmlEscape(m.File) + "</a>" + HTMLFileActionLinks(m.File, nullptr, "32") + "<TD>" +
                   HandleText(m.Handle) + "<TD>" + Cell(m.Descr) + "<TD>" + Cell(m.LegalCopyright) + "<TD>" +
                   EmptyToNbsp(HtmlEscape(m.MD5)) + "<TD>$YTK0522");
  }
  if (withFrame) {
    list.push_back(Footer("$YTK0540", Modules.size(), trusted));
    list.push_back("</TABLE>");
  }
  TranslateStrings(&list);
  return wrote;
}

std::string TProcessModel::HtmlProcessRow(const TProcessFileInfo& p) const {
  // A hidden level of 2 or 3 outranks a good check result: Hidden 3 with CheckResult 0 still gets
  // the danger colour, while Hidden 1 is coloured by the check alone.
  const char* colour = p.Hidden > 1 ? HtmlColorDanger : p.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal;
  std::string status = p.Hidden == 2 ? "$YTK0239" : p.Hidden == 3 ? "?" : "";
  if (!status.empty()) status += ",";
  status += FileInfoHtml(Sources.Facts(), p.File, ",<br>");
  const std::string cmd = p.CmdLine.empty() ? "" : "<BR>" + HtmlEscape(p.CmdLine);
  const std::string pid = std::to_string(p.PID);
  // Windows reuses process ids, so the start time goes along with the id to tell this process from
  // a later one.
  const TProcessIdentity identity{p.PID, p.Started};
  // The anchor "proc_" plus the id is the target of the links that AddToHTMLLog collects in
  // UsedBy; both spellings must change together.
  return std::string("<TR bgColor=") + colour + "><TD><a name=\"proc_" + pid + "\"></a>" + HtmlEscape(p.File) +
         HTMLFileActionLinks(p.File, &identity, "32") + "<TD>" + pid + "<TD>" + Cell(p.Descr) + "<TD>" +
         Cell(p.LegalCopyright) + "<TD>" + EmptyToNbsp(HtmlEscape(p.MD5)) + "<TD>" + status + "<br>$YTK0351: " + cmd;
}

// Mode 1 puts each process's modules under its row, mode 2 gathers them in a second table with one
// row per file, and other values list processes alone. Modes 1 and 2 leave the model holding the
// modules of the last process walked. The result only says whether there were processes.
bool TProcessModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, int32_t moduleMode) {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  list.push_back(HtmlHeader({"$YTK0307", "PID", "$YTK0581", "$YTK0852", "MD5", "$YTK6216"}));
  TMergedModules merged;
  size_t trusted = 0;
  for (const TProcessFileInfo& p : Processes) {
    if (p.CheckResult == 0) ++trusted;
    const std::string row = HtmlProcessRow(p);
    bool added = false;
    if (moduleMode == 1) {
      RefreshModuleList(p.PID, false);
      std::vector<std::string> lines;
      // One listed module is enough to bring in the process row, even if the process file itself
      // has CheckResult 0.
      if (AddDllsToHTMLLog(lines, onlySuspicious, false)) {
        list.push_back(row);
        list.insert(list.end(), lines.begin(), lines.end());
        added = true;
      }
    } else if (moduleMode == 2) {
      RefreshModuleList(p.PID, false);
      const std::string pid = std::to_string(p.PID);
      bool listed = false;
      // Starts at 1 because the first module is the process file, which has its own row. Add
      // stands left of the || so that it runs for each module; the other way round, merging would
      // stop at the first listed one.
      for (size_t i = 1; i < Modules.size(); ++i)
        listed = merged.Add(Modules[i], "<a href=\"#proc_" + pid + "\">" + pid + "</a>", ", ", onlySuspicious) || listed;
      if (listed) {
        list.push_back(row);
        added = true;
      }
    }
    if (!added && (!onlySuspicious || p.CheckResult != 0)) list.push_back(row);
  }
  list.push_back(Footer("$YTK0538", Processes.size(), trusted));
  list.push_back("</TABLE>");
  if (moduleMode == 2) {
    TProcessInfoArray& m = merged.Items;
    // Sorting waits until the last Add, since it breaks the pairing between Items and the keys.
    std::stable_sort(m.begin(), m.end(), [](const TProcessFileInfo& a, const TProcessFileInfo& b) {
      return AnsiLowerCase(a.File) < AnsiLowerCase(b.File);
    });
    list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
    list.push_back(HtmlHeader({"$YTK0304", "$YTK6202", "$YTK0581", "$YTK0852", "MD5", "$YTK0321"}));
    size_t clean = 0;
    TFileFactsSource& facts = Sources.Facts();
    for (const TProcessFileInfo& e : m) {
      if (e.CheckResult == 0) ++clean;
      if (onlySuspicious && e.CheckResult == 0) continue;
      // UsedBy goes in unescaped because it holds the link markup built above from process ids.
      list.push_back(std::string("<TR bgColor=") + (e.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal) +
                     "><TD><a href=\"\" title=\"" + HtmlEscape(TranslateStr(FileInfoHtml(facts, e.File, ", "))) +
                     "\">" + HtmlEscape(e.File) + "</a>" + HTMLFileActionLinks(e.File, nullptr, "32") + "<TD>" +
                     HandleText(e.Handle) + "<TD>" + Cell(e.Descr) + "<TD>" + Cell(e.LegalCopyright) + "<TD>" +
                     EmptyToNbsp(HtmlEscape(e.MD5)) + "<TD>" + EmptyToNbsp(e.UsedBy));
    }
    list.push_back(Footer("$YTK0540", m.size(), clean));
    list.push_back("</TABLE>");
  }
  TranslateStrings(&list);
  return !Processes.empty();
}

bool TProcessModel::AddToXMLLog(std::vector<std::string>& list, bool onlySuspiciousProcesses,
                                bool onlySuspiciousModules) {
  list.push_back(" <PROCESS>");
  TqProgress* progress = ThreadCtx().Progress.get();
  if (progress) progress->AddMax(static_cast<int32_t>(Processes.size()));
  TFileFactsSource& facts = Sources.Facts();
  TMergedModules merged;
  // Line breaks are taken out of the version texts, so that one item stays on one line.
  auto text = [](const std::string& t) { return XmlEscape(RemoveLineBreaks(t)); };
  for (const TProcessFileInfo& p : Processes) {
    if (progress) progress->Step(1);
    const std::string line = "  <ITEM PID=\"" + std::to_string(p.PID) + "\" File=\"" + XmlEscape(p.File) +
                             "\" CheckResult=\"" + std::to_string(p.CheckResult) + "\" Descr=\"" + text(p.Descr) +
                             "\" LegalCopyright=\"" + text(p.LegalCopyright) + "\" Hidden=\"" +
                             std::to_string(p.Hidden) + "\"  CmdLine=\"" + XmlEscape(p.CmdLine) + "\" " +
                             FileInfoXmlAttrs(facts, p.File, false) + " />";
    RefreshModuleList(p.PID, false);
    bool listed = false;
    for (size_t i = 1; i < Modules.size(); ++i)
      listed = merged.Add(Modules[i], std::to_string(p.PID), ",", onlySuspiciousModules) || listed;
    // A process with CheckResult 0 is still written when one of its modules is listed, so the
    // reader can find the ids named in UsedBy.
    if (!onlySuspiciousProcesses || p.CheckResult != 0 || listed) list.push_back(line);
  }
  list.push_back(" </PROCESS>");
  list.push_back(" <DLL>");
  // Items keep the order in which the walk first met them; unlike the HTML table, they are not
  // sorted.
  for (const TProcessFileInfo& e : merged.Items) {
    if (onlySuspiciousModules && e.CheckResult == 0) continue;
    list.push_back("  <ITEM File=\"" + XmlEscape(e.File) + "\" CheckResult=\"" + std::to_string(e.CheckResult) +
                   "\"  Descr=\"" + text(e.Descr) + "\"  LegalCopyright=\"" + text(e.LegalCopyright) +
                   "\"  UsedBy=\"" + XmlEscape(e.UsedBy) + "\" Hidden=\"0\" " + FileInfoXmlAttrs(facts, e.File, false) +
                   " />");
  }
  list.push_back(" </DLL>");
  return !Processes.empty();
}

void TProcessModel::QuarantineUnknown(bool withModules) {
  for (const TProcessFileInfo& p : Processes) {
    // A result of -1, which ReadFacts sets when checking is off, also differs from 0, so unchecked
    // files are copied too.
    if (p.CheckResult != 0) Sources.CopyToQuarantine(p.File, "$YTK0975", "Quarantine");
    if (!withModules) continue;
    RefreshModuleList(p.PID, false);
    // Index 0 is the process file, already dealt with above.
    for (size_t i = 1; i < Modules.size(); ++i)
      if (Modules[i].CheckResult != 0) Sources.CopyToQuarantine(Modules[i].File, "$YTK0975", "Quarantine");
  }
}

}  // namespace ytk
