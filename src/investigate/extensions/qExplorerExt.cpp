// The Explorer extension list.
#include "investigate/extensions/qExplorerExt.h"

#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

// Gathers two differently stored kinds of Explorer extension into one Items list and changes them
// in the registry. Refresh calls ScanKey for the live keys and then for their "-" twins; ScanKey
// sets ExtKind to 1 for a registry value or 2 for a sub-key, and AddItem resolves the path, drops
// repeats and judges the file. SetEnabled and Delete choose the registry operation by ExtKind, so
// a wrong kind would make them look for the wrong sort of item. The report methods only read
// Items.
TExplorerExtList::TExplorerExtList(TManagerSystem& sys) : TExtListOf<TExplorerExtInfo>(sys) {}

void TExplorerExtList::Refresh() {
  Items.clear();
  // Live keys are read in every view before any disabled one: with two views, ScanKey runs four
  // times.
  for (const char* suffix : {"", "-"})
    for (uint32_t view : SoftwareViews()) ScanKey(suffix, view);
}

void TExplorerExtList::ScanKey(const std::string& suffix, uint32_t view) {
  TRegistry r;
  UseRoot(r, Root, view);
  const std::string approved = ApprovedKey + suffix;
  // The two halves are independent: if this key does not open, the column handlers are still read.
  // The key stays open through the loop because the type and text of each value are read from it.
  if (r.OpenKeyReadOnly(approved)) {
    std::vector<std::string> names;
    r.GetValueNames(names);
    ExtProgressAddMax(static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
      ExtProgressStep(1);
      TExplorerExtInfo e;
      e.RegKey = approved;
      e.Name = name;
      e.CLSID = Trim(name);
      e.View = view;
      e.ExtKind = 1;
      // Approved entries are resolved here with ".dll" and again in AddItem by the list's own
      // ResolveFile; column handlers go through the second step only.
      e.FileName = Sys.ResolveFile(GetCLSIDFileName(e.CLSID, 1, view), ".dll", view);
      // A value of another type (binary, as some installers write) is listed without a name.
      const TRegDataType t = r.GetDataType(name);
      if (t == rdString || t == rdExpandString) e.ExtName = r.ReadStringDef(name, "");
      AddItem(e);
    }
  }
  r.CloseKey();
  // The same registry object serves both halves, so its root and view are set again before the
  // second key is opened.
  UseRoot(r, Root, view);
  const std::string columns = ColumnHandlersKey + suffix;
  if (r.OpenKeyReadOnly(columns)) {
    std::vector<std::string> names;
    r.GetKeyNames(names);
    ExtProgressAddMax(static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
      ExtProgressStep(1);
      TExplorerExtInfo e;
      e.RegKey = columns;
      e.Name = name;
      e.CLSID = Trim(name);
      e.View = view;
      e.ExtKind = 2;
      // A fixed label, so the HTML report does not show its text for a nameless entry here.
      e.ExtName = "ColumnHandler";
      e.FileName = GetCLSIDFileName(e.CLSID, 1, view);
      AddItem(e);
    }
  }
}

void TExplorerExtList::AddItem(TExplorerExtInfo e) {
  e.FileName = ResolveFile(e.FileName, e.View);
  // RegKey is part of the comparison, so a live entry and its disabled twin are both kept.
  if (SeenInNativeView(Items, e, [](const TExplorerExtInfo& a, const TExplorerExtInfo& b) {
        return a.ExtKind == b.ExtKind && SameText(a.RegKey, b.RegKey) && SameText(a.Name, b.Name) &&
               SameText(a.FileName, b.FileName);
      }))
    return;
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

bool TExplorerExtList::SetEnabled(TExplorerExtInfo& e, bool enable) {
  TRegistry r;
  UseRoot(r, Root, e.View);
  return e.ExtKind == 1 ? SetTwinValueEnabled(r, e.RegKey, e.Name, enable)
                        : SetTwinKeyEnabled(r, e.RegKey, e.Name, enable);
}

// The test is on the trimmed identifier, so a value named by a single space is refused too. A
// registry error is logged and still gives true; exceptions of other types reach the caller.
bool TExplorerExtList::Delete(const TExplorerExtInfo& e) {
  if (e.CLSID.empty()) return false;
  try {
    TRegistry r;
    UseRoot(r, Root, e.View);
    if (e.ExtKind == 1) {
      // Only the one value goes; the key is shared by all approved extensions. If it does not
      // open, nothing is deleted and the result is still true.
      if (r.OpenKey(e.RegKey, false)) r.DeleteValue(e.Name);
    } else {
      r.DeleteKey(e.RegKey + "\\" + e.Name);
    }
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4010 ") + ex.what(), kLogError);
  }
  return true;
}

void TExplorerExtList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK0451", "$YTK0581", "$YTK0852", "CLSID"};
  t.Cells = [this](int32_t i) {
    const TExplorerExtInfo& e = Items[i];
    return "<TD>" + (e.ExtName.empty() ? std::string("$YTK0452") : HtmlCellText(e.ExtName)) + "<TD>" +
           HtmlCellText(e.Descr) + "<TD>" + HtmlCellText(e.LegalCopyright) + "<TD>" + HtmlCellText(e.CLSID) +
           HTMLClassRemovalLink(e.CLSID);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TExplorerExtList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  AddManagerXmlSection(list, *this, onlySuspicious, "ExplorerExt", [this](int32_t i) {
    const TExplorerExtInfo& e = Items[i];
    // The two numbers are written directly since their digits need no escaping; the text fields go
    // through XmlAttr.
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" ExtType=\"" + std::to_string(e.ExtKind) + "\" " +
           XmlAttr("ExtName", e.ExtName) + XmlAttr("RegKey", e.RegKey) + XmlAttr("CLSID", e.CLSID) +
           XmlAttr("Descr", e.Descr) + XmlAttr("LegalCopyright", e.LegalCopyright) +
           FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
}

}  // namespace ytk
