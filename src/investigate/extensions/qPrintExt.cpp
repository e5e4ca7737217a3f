// The print extension list.
#include "investigate/extensions/qPrintExt.h"

#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

// Lists the spooler's monitors and providers and removes their registrations, either singly or by
// the file they load. Refresh runs ScanKey for the live keys and then the "-" twins, and AddItem
// resolves and judges each file before storing the entry. For the engine's clean-up,
// InstallPrintExtCleanup must have set the hook first; DeletePrintExtensionsOf then builds and
// scans a list of its own, so lists held elsewhere do not change. Deleting alters the registry but
// not Items.
void TPrintExtList::Refresh() {
  Items.clear();
  ScanKey("");
  ScanKey("-");
}

void TPrintExtList::ScanKey(const std::string& suffix) {
  for (int32_t kind = 1; kind <= 2; ++kind) {
    const std::string key = (kind == 1 ? MonitorsKey : ProvidersKey) + suffix;
    TRegistry r;
    UseRoot(r, Root, 0);
    // A missing key skips this kind only, so providers are read even where there is no monitors'
    // key.
    if (!r.OpenKeyReadOnly(key)) continue;
    std::vector<std::string> names;
    r.GetKeyNames(names);
    r.CloseKey();
    for (const std::string& name : names) {
      TRegistry s;
      UseRoot(s, Root, 0);
      if (!s.OpenKeyReadOnly(key + "\\" + name)) continue;
      TPrintExtInfo e;
      e.RegKey = key;
      e.ExtName = name;
      const std::string where = key + "\\" + name;
      if (kind == 1) {
        e.DisplayName = name;
        // A monitor names its DLL in "Driver" and is shown under its sub-key's name. Without that
        // value there is no file to judge and the entry is left out.
        if (!ReadTextValue(s, "Driver", e.FileName, where)) continue;
      } else {
        // For a provider the value called "Name" holds the DLL, not a title. It is required, while
        // a missing "DisplayName" leaves only an empty text.
        if (!ReadTextValue(s, "Name", e.FileName, where)) continue;
        ReadTextValue(s, "DisplayName", e.DisplayName, where);
      }
      AddItem(e, kind);
    }
  }
}

void TPrintExtList::AddItem(TPrintExtInfo e, int32_t kind) {
  // The resolved path is what gets stored, and DeleteByFileName compares against it, so a bare
  // registered name can match a full path.
  e.FileName = ResolveInSystemFolders(e.FileName, 0);
  e.ExtKind = kind;
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

bool TPrintExtList::SetEnabled(TPrintExtInfo& e, bool enable) {
  TRegistry r;
  UseRoot(r, Root, 0);
  return SetTwinKeyEnabled(r, e.RegKey, e.ExtName, enable);
}

// An empty name returns at once, as the path would otherwise point at the key that holds all the
// entries. Registry errors are logged and the result is still true.
bool TPrintExtList::Delete(const TPrintExtInfo& e) {
  if (e.ExtName.empty()) return true;
  try {
    TRegistry r;
    UseRoot(r, Root, 0);
    r.DeleteKey(e.RegKey + "\\" + e.ExtName);
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4012 ") + ex.what(), kLogError);
  }
  return true;
}

void TPrintExtList::DeleteByFileName(const std::string& fileName) {
  const std::string f = AnsiLowerCase(fileName);
  // An empty name would match every entry whose file is unknown and delete its registration.
  if (f.empty()) return;
  for (const TPrintExtInfo& e : Items)
    if (AnsiLowerCase(e.FileName) == f) Delete(e);
}

void TPrintExtList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK1062", "$YTK0453", "$YTK0581", "$YTK0852"};
  t.Cells = [this](int32_t i) {
    const TPrintExtInfo& e = Items[i];
    // ScanKey produces only kinds 1 and 2; "?" covers an entry added with another number.
    const char* kind = e.ExtKind == 1 ? "$YTK0443" : e.ExtKind == 2 ? "$YTK0805" : "?";
    return std::string("<TD>") + kind + "<TD>" + HtmlCellText(e.DisplayName) + "<TD>" + HtmlCellText(e.Descr) +
           "<TD>" + HtmlCellText(e.LegalCopyright);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TPrintExtList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  if (Count() > 0) ExtProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "PrintEXT", [this](int32_t i) {
    const TPrintExtInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" " + XmlAttr("RegKey", e.RegKey) +
           XmlAttr("Descr", e.Descr) + XmlAttr("LegalCopyright", e.LegalCopyright) +
           FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
  ExtProgressStep(Count());
}

void TPrintExtList::QuarantineUnknown() {
  for (const TPrintExtInfo& e : Items) {
    // Only a CheckResult of 0 exempts a file; the initial -1 does not, so an entry left without a
    // verdict is copied too.
    if (e.CheckResult == 0 || Trim(e.FileName).empty()) continue;
    Sys.CopyToQuarantine(Sys.ResolveFile(e.FileName, ".dll", 0), "$YTK0976", "Quarantine");
  }
}

void DeletePrintExtensionsOf(const std::vector<std::string>& files) {
  TPrintExtList list;
  // One scan serves all the files, and since Refresh reads the "-" keys as well, disabled
  // registrations are removed too.
  list.Refresh();
  for (const std::string& f : files) list.DeleteByFileName(f);
}

void InstallPrintExtCleanup() { SysCleanHooks.DeletePrintExtensions = DeletePrintExtensionsOf; }

}  // namespace ytk
