// The Active Setup list.
#include "investigate/extensions/qActiveSetup.h"

#include "core/registry/RegistryApi.h"
#include "core/system/qPathHelpers.h"
#include "core/files/qFileVersionInfo.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

bool ReadFileVersionTexts(const std::string& file, std::string& descr, std::string& copyright) {
#ifdef _WIN32
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(file, info)) return false;
  descr = VersionStringValue(info, "FileDescription");
  copyright = VersionStringValue(info, "LegalCopyright");
  return true;
#else
  (void)file;
  (void)descr;
  (void)copyright;
  return false;
#endif
}

namespace {

// A registry object of the item's view on HKEY_LOCAL_MACHINE.
void Machine(TRegistry& r, uint32_t view) {
  r.ExtraAccess = view;
  r.Access = kKeyAllAccess | view;
  r.SetRootKey(kHkeyLocalMachine);
}

}  // namespace

TASList::TASList(TManagerSystem& sys) : Sys(sys) {}

void TASList::Refresh() {
  Items.clear();
  // The 32-bit programs' components are a key of their own where Windows has a 32-bit side.
  const bool wow = !DefaultPathEnv().SysWow64Folder().empty();
  for (const char* suffix : {"", "-"}) {
    ReadBase(suffix, 0);
    if (wow) ReadBase(suffix, kKeyWow64_32Key);
  }
}

void TASList::ReadBase(const std::string& suffix, uint32_t view) {
  const std::string base = std::string(kActiveSetupComponents) + suffix;
  std::vector<std::string> names;
  try {
    TRegistry r;
    Machine(r, view);
    if (!r.OpenKeyReadOnly(base)) return;
    r.GetKeyNames(names);
  } catch (const ERegistryException&) {
    return;
  }
  ManagerProgressAddMax(static_cast<int32_t>(names.size()));
  for (const std::string& name : names) {
    ManagerProgressStep(1);
    try {
      TActiveSetupInfo rec;
      rec.BaseKey = base;
      rec.ComponentKey = Trim(name);
      rec.KeyName = name;
      rec.View = view;
      TRegistry r;
      Machine(r, view);
      if (!r.OpenKeyReadOnly(base + "\\" + name)) continue;
      rec.File = r.ValueExists("StubPath") ? r.ReadString("StubPath") : std::string();
      Add(std::move(rec));
    } catch (const ERegistryException& ex) {
      AddToDebugLog(std::string("ActiveSetup: component skipped: ") + ex.what());
    }
  }
}

int32_t TASList::Add(TActiveSetupInfo rec) {
  rec.File = Trim(rec.File);
  if (rec.File.empty()) return 0;
  rec.File = Sys.ResolveFile(rec.File, ".exe", rec.View);
  rec.CheckResult = Sys.CheckFile(rec.File);
  if (VersionTexts && !VersionTexts(rec.File, rec.Descr, rec.LegalCopyright)) {
    rec.Descr.clear();
    rec.LegalCopyright.clear();
  }
  Items.push_back(std::move(rec));
  return 1;
}

namespace {
// The trimmed name is for the list and the reports; a key whose name has blanks around it is
// reached only by its own spelling.
const std::string& RegistryName(const TActiveSetupInfo& rec) {
  return rec.KeyName.empty() ? rec.ComponentKey : rec.KeyName;
}
}  // namespace

bool TASList::SetEnabled(TActiveSetupInfo& rec, bool enable) {
  TRegistry r;
  Machine(r, rec.View);
  return SetTwinKeyEnabled(r, rec.BaseKey, RegistryName(rec), enable);
}

bool TASList::Delete(const TActiveSetupInfo& rec) {
  // An empty name would be the base key itself.
  if (RegistryName(rec).empty() || rec.BaseKey.empty()) return false;
  try {
    TRegistry r;
    Machine(r, rec.View);
    return r.DeleteKey("\\" + rec.BaseKey + "\\" + RegistryName(rec));
  } catch (const ERegistryException& ex) {
    AddToLog(std::string("$YTK4013 ") + ex.what(), kLogError);
    return false;
  }
}

void TASList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK0581", "$YTK0852", "CLSID"};
  t.Cells = [this](int32_t i) {
    const TActiveSetupInfo& e = Items[i];
    return "<TD>" + HtmlCellText(e.Descr) + "<TD>" + HtmlCellText(e.LegalCopyright) + "<TD>" +
           HtmlCellText(e.ComponentKey) + HTMLClassRemovalLink(e.ComponentKey);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TASList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  ManagerProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "ActiveSetup", [this](int32_t i) {
    const TActiveSetupInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(State(i)) + "\" " + XmlAttr("RegKey", e.BaseKey) +
           XmlAttr("CLSID", e.ComponentKey) + XmlAttr("Descr", e.Descr) + XmlAttr("LegalCopyright", e.LegalCopyright) +
           FileInfoXmlAttrs(Sys.Facts(), e.File, false) + "  ";
  });
  ManagerProgressStep(Count());
}

void TASList::QuarantineUnknown() {
  for (const TActiveSetupInfo& e : Items)
    if (e.CheckResult != 0) Sys.CopyToQuarantine(e.File, "$YTK0970", "Quarantine");
}

void TASList::CopyToQuarantine(int32_t i) {
  if (i < 0 || i >= Count()) return;
  Sys.CopyToQuarantine(Items[i].File, "$YTK0970", "Quarantine");
}

namespace {

class TActiveSetupSection : public TReportSection {
 public:
  void RefreshList() override { list_.Refresh(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { list_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { list_.AddToXMLLog(list, only); }

 private:
  TASList list_;
};

}  // namespace

std::unique_ptr<TReportSection> NewActiveSetupReportSection() { return std::make_unique<TActiveSetupSection>(); }

void AutoQuarantineActiveSetup() {
  TASList list;
  list.Refresh();
  list.QuarantineUnknown();
}

}  // namespace ytk
