// The downloaded program files list.
#include "investigate/extensions/qDPF.h"

#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

// Scans the browser's distribution units into Items, from which they can be disabled, deleted or
// reported. Refresh empties Items and runs ScanKey over the live key and its "-" twin in each
// registry view; ScanKey hands what it reads to AddItem, which settles the path, drops repeats and
// judges the file. An entry keeps its RegKey, Name and View, and later changes use these to find
// the unit again. Delete leaves Items as it was, so the list needs a new Refresh afterwards.
void TDPFList::Refresh() {
  Items.clear();
  for (const char* suffix : {"", "-"})
    for (uint32_t view : SoftwareViews()) ScanKey(suffix, view);
}

void TDPFList::ScanKey(const std::string& suffix, uint32_t view) {
  const std::string key = UnitsKey + suffix;
  TRegistry r;
  UseRoot(r, Root, view);
  if (!r.OpenKeyReadOnly(key)) return;
  std::vector<std::string> names;
  r.GetKeyNames(names);
  r.CloseKey();
  ExtProgressAddMax(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) {
    ExtProgressStep(1);
    TDPFInfo e;
    e.RegKey = key;
    e.Name = name;
    // The class lookup takes the trimmed text, while Name keeps the stored spelling that registry
    // paths need: " {A}" gives the CLSID "{A}".
    e.CLSID = Trim(name);
    e.View = view;
    TRegistry d;
    UseRoot(d, Root, view);
    const std::string info = key + "\\" + name + "\\DownloadInformation";
    // A unit whose sub-key does not open is still listed, with an empty CodeBase.
    if (d.OpenKeyReadOnly(info)) ReadTextValue(d, "CODEBASE", e.CodeBase, info);
    e.FileName = GetCLSIDFileName(e.CLSID, 1, view);
    AddItem(e);
  }
}

void TDPFList::AddItem(TDPFInfo e) {
  // Must come before the comparison, which includes the path: the same unit with a different file
  // in another view stays a separate entry.
  e.FileName = ViewPath(e.FileName, e.View);
  if (SeenInNativeView(Items, e, [](const TDPFInfo& a, const TDPFInfo& b) {
        return SameText(a.RegKey, b.RegKey) && SameText(a.Name, b.Name) && SameText(a.FileName, b.FileName);
      }))
    return;
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

bool TDPFList::SetEnabled(TDPFInfo& e, bool enable) {
  TRegistry r;
  UseRoot(r, Root, e.View);
  return SetTwinKeyEnabled(r, e.RegKey, e.Name, enable);
}

// A failed deletion goes to the debug log and the result is still true, so true does not prove
// that the unit is gone.
bool TDPFList::Delete(const TDPFInfo& e) {
  try {
    TRegistry r;
    UseRoot(r, Root, e.View);
    if (!e.Name.empty()) r.DeleteKey(e.RegKey + "\\" + e.Name);
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("Distribution unit not deleted: ") + ex.what());
  }
  return true;
}

std::string TDPFList::RemovalLink(const TDPFInfo& e) {
  if (GetStatus(e) == 1) return HTMLDPFRemovalLink(e.CLSID);
  std::string key = e.RegKey + "\\" + e.CLSID;
  // A quote of the name would end the script's text: doubled, as the script language reads it.
  std::string quoted;
  for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  // With an empty identifier the path would name no unit, so there is no link.
  return e.CLSID.empty() ? std::string() : HTMLScriptLineLink(" RegKeyDel('HKLM','" + quoted + "');", 1);
}

void TDPFList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK0581", "$YTK0852", "CLSID", "$YTK0033"};
  t.Cells = [this](int32_t i) {
    const TDPFInfo& e = Items[i];
    return "<TD>" + HtmlCellText(e.Descr) + "<TD>" + HtmlCellText(e.LegalCopyright) + "<TD>" +
           HtmlCellText(e.CLSID) + RemovalLink(e) + "<TD>" + HtmlCellText(e.CodeBase);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TDPFList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  // The whole count is announced even when onlySuspicious is set, and one step of the same size at
  // the end matches it.
  if (Count() > 0) ExtProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "DPF", [this](int32_t i) {
    const TDPFInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" " + XmlAttr("RegKey", e.RegKey) +
           XmlAttr("CLSID", e.CLSID) + XmlAttr("CodeBase", e.CodeBase) + XmlAttr("Descr", e.Descr) +
           XmlAttr("LegalCopyright", e.LegalCopyright) + FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
  ExtProgressStep(Count());
}

}  // namespace ytk
