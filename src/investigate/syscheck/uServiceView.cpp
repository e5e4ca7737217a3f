// The services and drivers manager's list.
#include "investigate/syscheck/uServiceView.h"

#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "engine/report/qReportFileFacts.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

// Lists services or drivers from the registry or the service control manager, judges their files
// and gives the list out as grid text, HTML, XML and quarantine copies. The constructor ties the
// manager calls to Services on Windows; elsewhere it leaves them unset, which is why the methods
// test them before use. RefreshList fills Services.Services, and the other methods address it by
// index, with CheckResult 0 meaning vouched for. A successful Start or Stop, and a Delete that
// gets past its checks, reload the list, so older indexes may then be wrong.
TServiceModel::TServiceModel(TServiceManager& services, TManagerSystem& sys) : Services(services), Sys(sys) {
#ifdef _WIN32
  // These lambdas hold this, so a copied or moved model would still call into the old object.
  ScmLoad = [this](int kind, int state) { Services.LoadFromSCM(kind, state); };
  ScmStart = [this](const std::string& n) { return Services.StartService(n); };
  ScmStop = [this](const std::string& n) { return Services.StopService(n); };
  ScmDelete = [this](const std::string& n) { return Services.DeleteService(n); };
#endif
}

// Does not check the index: callers must have compared it with Count().
std::string TServiceModel::File(int32_t i) const {
  return TServiceManager::ResolveImageFile(Services.Services[i].ImagePath, ".exe");
}

namespace {

// Start 0 (boot), 1 (system) or 2 (automatic) in the service's key.
bool StartsWithWindows(const std::string& name) {
  TRegistry r;
  r.RootKey = kHkeyLocalMachine;
  if (!r.OpenKeyReadOnly(std::string(kServicesRegistryKey) + "\\" + name) || !r.ValueExists("Start")) return false;
  try {
    // The cast makes a negative value large, so -1 becomes 4294967295 and fails the test instead
    // of passing as small.
    return static_cast<uint32_t>(r.ReadInteger("Start")) <= 2;
  } catch (const std::exception&) {
    // A Start value that cannot be read as a number counts as not automatic.
    return false;
  }
}

}  // namespace

void TServiceModel::RefreshList() {
  if (ByRegistry) {
    Services.LoadFromRegistry(Kind);
  } else if (ScmLoad) {
    ScmLoad(Kind, StateFilter);
    if (WithStoppedAutoStart && StateFilter == 0) {
      // The second load fills the same array, so the first list is moved aside. If the first load
      // gives 80 entries and the second 60, of which 5 have a Start of 0 to 2, the merged list has
      // 85.
      TServiceArray list = std::move(Services.Services);
      ScmLoad(Kind, 1);
      for (TServiceInfo& s : Services.Services)
        if (StartsWithWindows(s.Name)) list.push_back(std::move(s));
      Services.Services = std::move(list);
    }
  } else {
    // With no source to ask, the list is emptied so that no old entries remain.
    Services.Services.clear();
  }
  ManagerProgressAddMax(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    ManagerProgressStep(1);
    // A 64-bit program sees the real system folder: no redirection to switch.
    const std::string f = File(i);
    // An entry whose file cannot be resolved or found is not judged and keeps the CheckResult it
    // was loaded with.
    if (!f.empty() && Sys.FileExists(f)) Services.Services[i].CheckResult = Sys.CheckFile(f);
  }
  // A reload brings the entries in the source's order, so the chosen sort is applied again. A
  // negative SortColumn leaves that order alone.
  if (SortColumn >= 0) Services.Sort(SortColumn);
}

void TServiceModel::Sort(int32_t column) {
  SortColumn = column;
  Services.Sort(column);
}

std::string TServiceModel::CellText(int32_t i, int column) const {
  if (i < 0 || i >= Count()) return {};
  const TServiceInfo& s = Services.Services[i];
  switch (column) {
    case 0: return s.Name;
    case 1: return s.DisplayName;
    case 2: return TranslateStr(s.StateText);
    case 3: return s.ImagePath;
    case 4: return s.Group;
    case 5: return s.Dependencies;
    default: return {};
  }
}

// The conditions run left to right: the index is checked before the entry is read, and an unset
// ScmStart is not called. The list is reloaded only on success, to show the new state.
bool TServiceModel::Start(int32_t i) {
  if (i < 0 || i >= Count() || !ScmStart || !ScmStart(Services.Services[i].Name)) return false;
  RefreshList();
  return true;
}

bool TServiceModel::Stop(int32_t i) {
  if (i < 0 || i >= Count() || !ScmStop || !ScmStop(Services.Services[i].Name)) return false;
  RefreshList();
  return true;
}

// For a blank name the path built in Delete would end at the Services key itself, and "A\\B" would
// reach a key inside A. "Spooler" passes.
bool TServiceModel::DeletableName(const std::string& name) {
  return !Trim(name).empty() && name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
}

TServiceModel::TDeleteAnswer TServiceModel::Delete(int32_t i) {
  if (i < 0 || i >= Count()) return TDeleteAnswer::kNoItem;
  // A vouched-for service is refused before anything is touched, so the verdict must come from an
  // earlier RefreshList.
  if (CheckResult(i) == 0) return TDeleteAnswer::kVouchedFor;
  // A copy, because RefreshList below replaces the entry it comes from.
  const std::string name = Services.Services[i].Name;
  // The key below is deleted with its whole tree: a name that is not one key's own would take
  // the Services key, or another service's, with it.
  if (!DeletableName(name)) {
    AddToLog("$YTK3119 \"" + name + "\"", kLogError);
    return TDeleteAnswer::kBadName;
  }
  // The manager is asked first, but its refusal does not stop the key's deletion: an entry listed
  // from the registry may be unknown to it.
  const bool byScm = ScmDelete && ScmDelete(name);
  try {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    r.DeleteKey("\\" + std::string(kServicesRegistryKey) + "\\" + name);
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4014 ") + ex.what(), kLogError);
  }
  RefreshList();
  return byScm ? TDeleteAnswer::kDeleted : TDeleteAnswer::kKeyOnly;
}

void TServiceModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, bool driverLinks) {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  std::string header = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  // The drivers' table names its first column for what it lists.
  for (const char* t : {Kind == 0 ? "$YTK0998" : "$YTK1603", "$YTK0581", "$YTK1051", "$YTK1109", "$YTK0199", "$YTK0245"})
    header += std::string(HtmlHeaderCell) + t;
  list.push_back(header);
  int32_t trusted = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TServiceInfo& s = Services.Services[i];
    // Counted before the filter, so the footer sums up the whole list. With 100 entries, 90 of
    // them vouched for, a suspicious-only table has 10 rows but its footer still gets 100 and 90.
    if (s.CheckResult == 0) ++trusted;
    if (onlySuspicious && s.CheckResult == 0) continue;
    // The links and the tooltip need the resolved file, while the cell shows ImagePath as the
    // service has it.
    const std::string file = File(i);
    list.push_back(std::string("<TR bgColor=") + (s.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal) +
                   "><TD>" + HtmlCellText(s.Name) + HTMLServiceLinks(s.Name, driverLinks) + "<TD>" +
                   HtmlCellText(s.DisplayName) + "<TD>" + EmptyToNbsp(s.StateText) + "<TD><a title=\"" +
                   HtmlEscape(TranslateStr(FileInfoHtml(Sys.Facts(), file, ", "))) + "\" href=\"\">" +
                   HtmlCellText(s.ImagePath) + "</a>" + HTMLFileActionLinks(file, nullptr, "32") + "<TD>" +
                   HtmlCellText(s.Group) + "<TD>" + HtmlCellText(s.Dependencies));
  }
  // The drivers table is a table of its own on the page: its summary names it.
  list.push_back(HtmlFooterRow(7, Kind == 0 ? "$YTK1001" : "$YTK0237", Count(), trusted));
  list.push_back("</TABLE>");
  // Resolves the keys of header and footer in one pass. It goes over the whole list, including
  // lines the caller had already put there.
  TranslateStrings(&list);
}

void TServiceModel::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  const std::string tag = Kind == 0 ? "Service" : "Drivers";
  list.push_back(" <" + tag + ">");
  ManagerProgressAddMax(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    ManagerProgressStep(1);
    const TServiceInfo& s = Services.Services[i];
    if (onlySuspicious && s.CheckResult == 0) continue;
    // File carries the raw ImagePath, but the file facts are read from the resolved path, as
    // ImagePath need not be a plain file name.
    list.push_back("  <ITEM " + XmlAttr("File", s.ImagePath) + XmlAttr("Name", s.Name) + "CheckResult=\"" +
                   std::to_string(s.CheckResult) + "\" Type=\"" + std::to_string(static_cast<uint32_t>(s.ServiceType)) +
                   "\" State=\"" + std::to_string(s.CurrentState) + "\" " + FileInfoXmlAttrs(Sys.Facts(), File(i), false) +
                   "  />");
  }
  list.push_back(" </" + tag + ">");
}

void TServiceModel::QuarantineUnknown() {
  for (int32_t i = 0; i < Count(); ++i) {
    if (CheckResult(i) == 0) continue;
    const std::string f = File(i);
    // The existence test is made here, as the verdict alone does not say that the file is there.
    if (Sys.FileExists(f)) Sys.CopyToQuarantine(f, "$YTK0977", "Quarantine");
  }
}

// Copies the chosen entry whatever its verdict, unlike QuarantineUnknown, which passes over the
// vouched-for ones.
void TServiceModel::CopyToQuarantine(int32_t i) {
  if (i < 0 || i >= Count()) return;
  Sys.CopyToQuarantine(File(i), "$YTK0987", "Quarantine");
}

#ifndef _WIN32
// There is no service control manager to ask.
std::unique_ptr<TReportSection> NewServiceReportSection(int32_t) { return nullptr; }
void AutoQuarantineServices(int32_t) {}
#endif

}  // namespace ytk
