// The protocol list.
#include "investigate/extensions/qProtocols.h"

#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

void TProtocolList::Refresh() {
  Items.clear();
  for (const char* suffix : {"", "-"})
    for (uint32_t view : SoftwareViews()) ScanKey(suffix, view);
}

void TProtocolList::ScanKey(const std::string& suffix, uint32_t view) {
  const std::string base = ProtocolsKey + suffix;
  for (int32_t kind = 1; kind <= 2; ++kind) {
    const std::string level = kind == 1 ? "Filter" : "Handler";
    TRegistry r;
    UseRoot(r, Root, view);
    if (!r.OpenKeyReadOnly(base + "\\" + level)) continue;
    std::vector<std::string> names;
    r.GetKeyNames(names);
    r.CloseKey();
    for (const std::string& name : names) {
      TProtocolInfo e;
      e.RegKey = base;
      e.SubKey = level + "\\" + name;
      e.ProtocolName = name;
      e.View = view;
      const std::string where = base + "\\" + e.SubKey;
      TRegistry s;
      UseRoot(s, Root, view);
      if (!s.OpenKeyReadOnly(where)) continue;
      // A value of another type skips only this registration.
      if (s.ValueExists("CLSID") && !ReadTextValue(s, "CLSID", e.CLSID, where)) continue;
      if (s.ValueExists("") && !ReadTextValue(s, "", e.DefaultText, where)) continue;
      e.CLSID = Trim(e.CLSID);
      e.DefaultText = Trim(e.DefaultText);
      e.FileName = GetCLSIDFileName(e.CLSID, 1, view);
      if (!e.FileName.empty()) AddItem(e, kind);
    }
  }
}

void TProtocolList::AddItem(TProtocolInfo e, int32_t kind) {
  e.FileName = Trim(ViewPath(e.FileName, e.View));
  e.ProtocolKind = kind;
  if (SeenInNativeView(Items, e, [](const TProtocolInfo& a, const TProtocolInfo& b) {
        return SameText(a.RegKey, b.RegKey) && SameText(a.SubKey, b.SubKey) && SameText(a.FileName, b.FileName);
      }))
    return;
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

bool TProtocolList::SetEnabled(TProtocolInfo& e, bool enable) {
  TRegistry r;
  UseRoot(r, Root, e.View);
  return SetTwinKeyEnabled(r, e.RegKey, e.SubKey, enable);
}

bool TProtocolList::Delete(const TProtocolInfo& e) {
  if (e.ProtocolName.empty()) return true;
  try {
    TRegistry r;
    UseRoot(r, Root, e.View);
    r.DeleteKey(e.RegKey + "\\" + e.SubKey);
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4015 ") + ex.what(), kLogError);
  }
  return true;
}

std::string TProtocolList::KindText(const TProtocolInfo& e) {
  return (e.ProtocolKind == 1 ? "$YTK6200 " : e.ProtocolKind == 2 ? "$YTK6201 " : "") + e.ProtocolName;
}

void TProtocolList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK1062", "$YTK0581", "$YTK0852", "CLSID"};
  t.Cells = [this](int32_t i) {
    const TProtocolInfo& e = Items[i];
    // The kind with the scheme or MIME type it serves, as the window shows it: three handlers of
    // one file would otherwise read alike.
    const std::string kind = e.ProtocolKind == 1   ? "$YTK6200 " + HtmlEscape(e.ProtocolName)
                             : e.ProtocolKind == 2 ? "$YTK6201 " + HtmlEscape(e.ProtocolName)
                                                   : std::string("?");
    return "<TD>" + kind + "<TD>" + HtmlEscape(e.Descr + " (" + e.DefaultText + ")") + "<TD>" +
           HtmlCellText(e.LegalCopyright) + "<TD>" + HtmlCellText(e.CLSID) + HTMLClassRemovalLink(e.CLSID);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TProtocolList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  ExtProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "ProtocolExt", [this](int32_t i) {
    const TProtocolInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" " + XmlAttr("RegKey", e.RegKey + "\\" + e.SubKey) +
           XmlAttr("CLSID", e.CLSID) + XmlAttr("Descr", e.Descr) + XmlAttr("LegalCopyright", e.LegalCopyright) +
           FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
  ExtProgressStep(Count());
}

}  // namespace ytk
