// The browser extension list.
#include "investigate/extensions/qBHO.h"

#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

TBHOList::TBHOList(TManagerSystem& sys) : TExtListOf<TBHOInfo>(sys) {
  KindKeys[1] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
  KindKeys[2] = "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
  KindKeys[3] = "Software\\Microsoft\\Internet Explorer\\Extensions";
  KindKeys[4] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
  KindKeys[5] = "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars";
}

void TBHOList::Refresh() {
  Items.clear();
  for (ytk::RootKey root : {MachineRoot, UserRoot})
    for (const char* suffix : {"", "-"})
      for (uint32_t view : SoftwareViews()) ScanRoot(root, suffix, view);
}

void TBHOList::ScanRoot(ytk::RootKey root, const std::string& suffix, uint32_t view) {
  TBHOInfo base;
  base.RootKey = RootKeyToStr(root);
  base.View = view;
  for (int32_t kind = 1; kind <= 5; ++kind) {
    if (kind == 3 && root != MachineRoot) continue;
    const std::string key = KindKeys[kind] + suffix;
    TRegistry r;
    UseRoot(r, root, view);
    if (!r.OpenKeyReadOnly(key)) continue;
    std::vector<std::string> names;
    if (kind == 2 || kind == 4)
      r.GetValueNames(names);
    else
      r.GetKeyNames(names);
    r.CloseKey();
    ExtProgressAddMax(static_cast<int32_t>(names.size()));
    for (const std::string& name : names) {
      ExtProgressStep(1);
      if (kind == 2 && (name.empty() || name.find('{') == std::string::npos)) continue;
      if (kind == 4 && name.empty()) continue;
      TBHOInfo e = base;
      e.RegKey = key;
      e.Name = name;
      e.CLSID = Trim(name);
      if (kind != 3) {
        e.FileName = GetCLSIDFileName(e.CLSID, 1, view);
      } else {
        TRegistry s;
        UseRoot(s, root, view);
        if (!s.OpenKeyReadOnly(key + "\\" + name)) continue;
        const std::string where = key + "\\" + name;
        bool ok = true;
        if (s.ValueExists("ClsidExtension"))
          e.FileName = GetCLSIDFileName(e.CLSID, 1, view);
        else if (s.ValueExists("Exec"))
          ok = ReadTextValue(s, "Exec", e.FileName, where);
        else if (s.ValueExists("Script"))
          ok = ReadTextValue(s, "Script", e.FileName, where);
        if (!ok) continue;
      }
      AddItem(e, kind);
    }
  }
}

void TBHOList::AddItem(TBHOInfo e, int32_t kind) {
  e.FileName = ViewPath(e.FileName, e.View);
  e.BHOType = kind;
  if (SeenInNativeView(Items, e, [](const TBHOInfo& a, const TBHOInfo& b) {
        return a.BHOType == b.BHOType && a.RootKey == b.RootKey && SameText(a.RegKey, b.RegKey) &&
               SameText(a.Name, b.Name) && SameText(a.FileName, b.FileName);
      }))
    return;
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

bool TBHOList::SetEnabled(TBHOInfo& e, bool enable) {
  TRegistry r;
  UseRoot(r, StrToRootKey(e.RootKey), e.View);
  return IsKeyKind(e.BHOType) ? SetTwinKeyEnabled(r, e.RegKey, e.Name, enable)
                              : SetTwinValueEnabled(r, e.RegKey, e.Name, enable);
}

bool TBHOList::Delete(const TBHOInfo& e) {
  try {
    TRegistry r;
    UseRoot(r, StrToRootKey(e.RootKey), e.View);
    if (IsKeyKind(e.BHOType)) {
      if (!e.Name.empty()) r.DeleteKey(e.RegKey + "\\" + e.Name);
    } else if (r.OpenKey(e.RegKey, false)) {
      r.DeleteValue(e.Name);
    }
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4007 ") + ex.what(), kLogError);
  }
  return true;
}

std::string TBHOList::TypeName(int32_t kind) {
  switch (kind) {
    case 1: return "BHO";
    case 2: return "$YTK0689";
    case 3: return "$YTK0440";
    case 4: return "URLSearchHook";
    case 5: return "Explorer Bar";
    default: return "?";
  }
}

void TBHOList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK1062", "$YTK0581", "$YTK0852", "CLSID"};
  t.Cells = [this](int32_t i) {
    const TBHOInfo& e = Items[i];
    return "<TD>" + TypeName(e.BHOType) + "<TD>" + HtmlCellText(e.Descr) + "<TD>" + HtmlCellText(e.LegalCopyright) +
           "<TD>" + HtmlCellText(e.CLSID) + HTMLBHORemovalLink(e.CLSID);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TBHOList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  ExtProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "BHO", [this](int32_t i) {
    const TBHOInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" BHOType=\"" + std::to_string(e.BHOType) + "\" " +
           XmlAttr("RegKey", e.RootKey + "\\" + e.RegKey) + XmlAttr("CLSID", e.CLSID) + XmlAttr("Descr", e.Descr) +
           XmlAttr("LegalCopyright", e.LegalCopyright) + FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
  ExtProgressStep(Count());
}

}  // namespace ytk
