// The autoruns manager's list.
#include "investigate/autoruns/uAutoruns.h"

#include <algorithm>

#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

// The number packs three two-digit parts, and the last value is the depth, equal to how many of
// the lower parts are set: 10000 has 0, 10100 has 1, 10201 has 2. Children follow their parent,
// but the rows are not sorted by number, so keep new rows next to their parent. The table is built
// on the first call and the reference stays valid afterwards.
const std::vector<TAutorunCategory>& AutorunCategories() {
  static const std::vector<TAutorunCategory> kTree = {
      {"$YTK0038", 10000, 0},
      {"$YTK0692", 10100, 1},
      {"$YTK0909", 10200, 1},
      {"Run*", 10201, 2},
      {"$YTK0958", 10202, 2},
      {"ShellServiceObjectDelayLoad", 10203, 2},
      {"TerminalServer", 10204, 2},
      {"SharedTaskScheduler", 10205, 2},
      {"ShellExecuteHooks", 10206, 2},
      {"AppInit_DLLs", 10207, 2},
      {"Windows Scripting Host", 10208, 2},
      {"$YTK0017", 10209, 2},
      {"Network", 10210, 2},
      {"RemoteAccess", 10211, 2},
      {"TimeProviders", 10212, 2},
      {"WinTrust", 10213, 2},
      {"OpenGLDrivers", 10214, 2},
      {"Drivers32", 10215, 2},
      {"Drivers32\\TerminalServer", 10216, 2},
      {"Drivers", 10217, 2},
      {"ASR", 10218, 2},
      {"WOW\\Boot", 10219, 2},
      {"WUDF", 10220, 2},
      {"IOProcs", 10221, 2},
      {"CPLS", 10222, 2},
      {"i8042prt", 10223, 2},
      {"RouteManagers", 10224, 2},
      {"ASP.NET", 10225, 2},
      {"AppCertDlls", 10226, 2},
      {"Shell Extensions\\Approved", 10227, 2},
      {"WinLogon", 20000, 0},
      {"WinLogon", 20100, 1},
      {"GPExtensions", 20200, 1},
      {"Service Ext", 70000, 0},
      {"ServiceDll", 70100, 1},
      {"Performance DLL", 70200, 1},
      {"EventLog DLL", 70300, 1},
      {"NetworkProvider DLL", 70400, 1},
      {"RAS", 80000, 0},
      {"PPP", 80100, 1},
      {"EAP", 80200, 1},
      {"LSA", 90000, 0},
      {"Authentication Packages", 90100, 1},
      {"Notification Packages", 90200, 1},
      {"Security Packages", 90300, 1},
      {"MPR Services", 30000, 0},
      {"Utility Manager", 40000, 0},
      {"Security Providers", 50000, 0},
      {"Cryptography", 100000, 0},
      {"Defaults\\Provider", 100100, 1},
      {"Protect\\Provider", 100200, 1},
      {"Quick Launch", 110000, 0},
      {"MSConfig", 120000, 0},
      {"StartupReg", 120100, 1},
  };
  return kTree;
}

// A zero part in id matches anything in that position. 10200 splits into 1, 2 and 0, so it takes
// 10201 and 10217 but not 10100, and 0 takes every location. For 100100 the first part is 10.
bool AutorunLocationMatches(int32_t id, int32_t locationId) {
  const int32_t major = id / 10000 % 100, middle = id / 100 % 100, minor = id % 100;
  return (major == 0 || major == locationId / 10000 % 100) && (middle == 0 || middle == locationId / 100 % 100) &&
         (minor == 0 || minor == locationId % 100);
}

namespace {

// A thread may have no progress object, and then both helpers do nothing.
void ProgressAddMax(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->AddMax(n);
}
void ProgressStep(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->Step(n);
}

bool IsRegistryKind(int32_t kind) {
  return kind == kAutorunRegValue || kind == kAutorunListItem || kind == kAutorunMultiItem;
}

}  // namespace

// Rebuilds the catalogue, rates each entry and then fills the view. Without showAll and with no
// category selected (SelectedId below 0), the view stays empty.
void TAutorunsModel::RefreshList(bool showAll) {
  AddToDebugLog("Autoruns RI");
  View_.clear();
  Catalogue.Refresh();
  ProgressAddMax(Catalogue.Count());
  for (TAutorunItem& item : Catalogue.Items) {
    ProgressStep(1);
    // The resolved path serves only the check; the entry keeps the file name as it was found.
    const std::string resolved = Sys.ResolveFile(item.FileName, ".exe", item.View);
    // A negative result means not rated yet; a rating that is already there is kept.
    if (item.CheckResult < 0) item.CheckResult = Sys.CheckFile(resolved);
    // An entry holding its location's default counts as vouched for.
    const std::string def = AnsiLowerCase(Trim(item.CfgParams.DefVal));
    // Both sides are trimmed and lowercased before comparing. An empty default is left out, or an
    // entry with an empty file name would match a location that has no default.
    if (item.CheckResult != 0 && !def.empty() && def == AnsiLowerCase(Trim(item.FileName))) item.CheckResult = 0;
  }
  if (showAll)
    Filter(0, false);
  else if (SelectedId >= 0)
    Filter(SelectedId, GoodFilter);
}

// The view holds copies of the catalogue's entries, so row numbers used elsewhere in this class
// refer to the view and change with each call. With onlyNotVouched set, entries rated 0 are left
// out.
void TAutorunsModel::Filter(int32_t id, bool onlyNotVouched) {
  View_.clear();
  for (const TAutorunItem& item : Catalogue.Items) {
    if (!AutorunLocationMatches(id, item.LocationId)) continue;
    if (onlyNotVouched && item.CheckResult == 0) continue;
    View_.push_back(item);
  }
  // Neighbour swaps until none is left: a stable ordinal order.
  std::stable_sort(View_.begin(), View_.end(),
                   [](const TAutorunItem& a, const TAutorunItem& b) { return a.FileName < b.FileName; });
}

// Success rebuilds the list, so a row number held by the caller may then point at another entry.
// After a failure the view is left as it was.
bool TAutorunsModel::Changed(bool ok) {
  if (ok) RefreshList(false);
  return ok;
}

// Only a row in state 0 can be enabled, and the range is tested first because State is asked about
// that row. The rebuild in Changed starts after the catalogue call has returned, so the reference
// into the view holds throughout that call.
bool TAutorunsModel::Enable(int32_t i) {
  if (i < 0 || i >= Count() || State(i) != 0) return false;
  return Changed(Catalogue.Enable(View_[i]));
}

bool TAutorunsModel::Disable(int32_t i) {
  if (i < 0 || i >= Count() || State(i) != 1) return false;
  return Changed(Catalogue.Disable(View_[i]));
}

bool TAutorunsModel::Toggle(int32_t i) {
  if (i < 0 || i >= Count()) return false;
  // The state is read once and a single action follows from it; any state other than 0 or 1
  // changes nothing.
  const int32_t s = State(i);
  if (s == 0) return Enable(i);
  if (s == 1) return Disable(i);
  return false;
}

bool TAutorunsModel::Delete(int32_t i) {
  // A DeleteCode of 0 means the entry's location offers no deletion, so nothing is attempted.
  if (i < 0 || i >= Count() || View_[i].CfgParams.DeleteCode == 0) return false;
  return Changed(Catalogue.Delete(View_[i]));
}

bool TAutorunsModel::Restore(int32_t i) {
  // Whether restoring is possible depends on RestoreCode alone; the row's state is not asked.
  if (i < 0 || i >= Count() || View_[i].CfgParams.RestoreCode == 0) return false;
  return Changed(Catalogue.Restore(View_[i]));
}

// The texts are translation keys, not finished words. An ini entry adds the name of its file,
// escaped only for the report because that goes into HTML. An unknown kind gives "?" in a report
// and nothing otherwise.
std::string TAutorunsModel::KindText(const TAutorunItem& item, bool forReport) {
  switch (item.ItemType) {
    case kAutorunRegValue:
    case kAutorunListItem:
    case kAutorunMultiItem: return "$YTK0338";
    case kAutorunShortcut: return "$YTK1158";
    case kAutorunFile: return "$YTK1114";
    case kAutorunIniValue: return "$YTK1109 " + (forReport ? HtmlEscape(ExtractFileName(item.Root)) : ExtractFileName(item.Root));
    default: return forReport ? "?" : "";
  }
}

// These are fixed words rather than translation keys, so the XML reads the same in any language.
std::string TAutorunsModel::XmlType(int32_t kind) {
  switch (kind) {
    case kAutorunRegValue:
    case kAutorunListItem:
    case kAutorunMultiItem: return "REG";
    case kAutorunShortcut: return "LNK";
    case kAutorunFile: return "FILE";
    case kAutorunIniValue: return "INI";
    default: return "?";
  }
}

std::string TAutorunsModel::StateText(int32_t state) {
  switch (state) {
    case -1: return "--";
    case 0: return "$YTK0604";
    case 1: return "$YTK0052";
    default: return "?";
  }
}

// A file, shortcut or ini entry gives false whatever its View holds.
bool TAutorunsModel::Is64(const TAutorunItem& item) { return IsRegistryKind(item.ItemType) && item.View == 0; }

// The layout's callbacks get row numbers of the view and read it through this, so the view must
// not be refilled while the table is being written.
void TAutorunsModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK1051", "$YTK0407", "$YTK0080"};
  t.FooterKey = "$YTK0542";
  t.RowColour = [this](int32_t i) -> std::string {
    const int32_t c = View_[i].CheckResult;
    // A rating of 0 gets the trusted colour and 3 the warning colour; all others, unrated ones
    // included, look normal.
    return c == 0 ? HtmlColorTrusted : c == 3 ? HtmlColorWarning : HtmlColorNormal;
  };
  t.Cells = [this](int32_t i) {
    const TAutorunItem& e = View_[i];
    // KindText escapes its own file name, while root, key and value name come from the system and
    // are escaped here.
    std::string r = "<TD>" + StateText(State(i)) + "<TD>" + KindText(e, true) + "<TD>" +
                    HtmlEscape(e.Root + ", " + e.Key + ", " + e.ValueName);
    if (!e.UnquotedStarts.empty()) r += "<BR>$YTK8000 " + HtmlEscape(e.UnquotedStarts);
    // The link needs a DeleteCode of exactly 1 and all three parts of the value's address. Items
    // of kind kAutorunMultiItem get none, since those arguments name a whole value and not one
    // item in it.
    if ((e.ItemType == kAutorunRegValue || e.ItemType == kAutorunListItem) && e.CfgParams.DeleteCode == 1 &&
        !e.Root.empty() && !e.Key.empty() && !e.ValueName.empty())
      r += HTMLRegValueLink(e.Root, e.Key, e.ValueName, e.View);
    return r;
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

// Rows are written from the view, so the filter in force also limits the XML.
void TAutorunsModel::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  AddManagerXmlSection(list, *this, onlySuspicious, "AUTORUN", [this](int32_t i) {
    const TAutorunItem& e = View_[i];
    return "Enabled=\"" + std::to_string(State(i)) + "\" Type=\"" + XmlType(e.ItemType) + "\" " +
           FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + " " + XmlAttr("X1", e.Root) + XmlAttr("X2", e.Key) +
           XmlAttr("X3", e.ValueName) + XmlAttr("X4", e.Value) + "Is64=\"" + (Is64(e) ? "1" : "0") + "\" ";
  });
}

// Works on the filtered view, not on the whole catalogue, and takes each entry not rated 0. The
// name is resolved as in RefreshList, and entries whose file is not on disk are passed over.
void TAutorunsModel::QuarantineUnknown() {
  for (const TAutorunItem& e : View_) {
    if (e.CheckResult == 0) continue;
    const std::string f = Sys.ResolveFile(e.FileName, ".exe", e.View);
    if (Sys.FileExists(f)) Sys.CopyToQuarantine(f, "$YTK0969 ", "Quarantine");
  }
}

void TAutorunsModel::CopyToQuarantine(int32_t i) {
  if (i < 0 || i >= Count()) return;
  Sys.CopyToQuarantine(View_[i].FileName, "$YTK0984 ", "Quarantine");
}

}  // namespace ytk
