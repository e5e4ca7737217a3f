// The Winsock provider manager's list.
#include "investigate/syscheck/uSPIView.h"

#include <algorithm>

#include "core/runtime/ByteView.h"
#include "core/text/qCompressedText.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

namespace {

// Reads the Winsock catalogues through the engine, judges the libraries behind them and hands the
// entries out as grid cells, XML items and quarantine copies. RefreshList is the centre: it runs
// the catalogue check, reloads the lists and stores a CheckResult in each entry whose file exists,
// 0 meaning vouched for. Commands that change an entry refresh afterwards even when the engine
// refused, so an index taken before a command may name another entry after it. The lists belong to
// the TLSPManager, which must outlive the model.
template <typename Info>
void Judge(TManagerSystem& sys, std::vector<Info>& list) {
  for (Info& i : list)
    if (i.FileExists) i.CheckResult = sys.CheckFile(i.LibraryPath);
}

}  // namespace

void TSPIModel::RefreshList() {
  Findings.clear();
  const int32_t n = Lsp.CheckCatalogs(Findings);
  // Empty lists count as findings but give the repair nothing to delete. With n = 3 and one empty
  // list Repairable is 2; with n = 1 and that one an empty list it is 0, although the memo still
  // reports a finding.
  Repairable = std::max(0, n - Lsp.EmptyLists);
  if (n <= 0) {
    Findings.push_back(TranslateStr("$YTK0463"));
  } else {
    Findings.push_back(TranslateStr("$YTK0117") + " - " + std::to_string(n));
    Findings.push_back(TranslateStr("$YTK0132"));
  }
  Lsp.Refresh();
  // Judging follows the reload because the verdicts are stored in the entries themselves.
  Judge(Sys, Lsp.ApiNameSpaces);
  Judge(Sys, Lsp.NameSpaces);
  Judge(Sys, Lsp.Protocols);
}

std::string TSPIModel::NameSpaceCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Lsp.NameSpaces.size()) return {};
  const TNameSpaceInfo& e = Lsp.NameSpaces[i];
  switch (column) {
    case 0: return e.DisplayString;
    // Returned as a key: the window translates this column alone, so names and paths are not put
    // through translation.
    case 1: return e.Enabled ? "$YTK0052" : "$YTK0468";
    case 2: return e.LibraryPath;
    case 3: return e.FileDescription;
    case 4: return "{" + PackedGuidToStr(ByteView(e.ProviderId.data(), e.ProviderId.size())) + "}";
    default: return {};
  }
}

std::string TSPIModel::ProtocolCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Lsp.Protocols.size()) return {};
  const TLSPProtocolInfo& e = Lsp.Protocols[i];
  switch (column) {
    case 0: return e.ProtocolName;
    case 1: return e.LibraryPath;
    case 2: return e.FileDescription;
    default: return {};
  }
}

// An index outside the list is not missing, it is simply false. NameSpaceCell answers the same
// index with empty text.
bool TSPIModel::NameSpaceMissing(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < Lsp.NameSpaces.size() && !Lsp.NameSpaces[i].FileExists;
}

bool TSPIModel::ProtocolMissing(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < Lsp.Protocols.size() && !Lsp.Protocols[i].FileExists;
}

bool TSPIModel::DeleteNameSpace(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= Lsp.NameSpaces.size()) return false;
  // Name spaces are deleted by provider id, protocols by their place in the list. The result is
  // kept before the refresh replaces the entry.
  const bool ok = Lsp.DeleteNameSpace(Lsp.NameSpaces[i].ProviderId);
  RefreshList();
  return ok;
}

bool TSPIModel::SetNameSpaceEnabled(int32_t i, bool enabled) {
  if (i < 0 || static_cast<size_t>(i) >= Lsp.NameSpaces.size()) return false;
  // The engine gets the bare index, so the list must not have been reloaded since the caller
  // picked the row.
  const bool ok = Lsp.SetNameSpaceEnabled(i, enabled) != 0;
  RefreshList();
  return ok;
}

bool TSPIModel::DeleteProtocol(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= Lsp.Protocols.size()) return false;
  const bool ok = Lsp.DeleteProtocol(i) != 0;
  RefreshList();
  return ok;
}

// A blank folder returns false without calling the engine. The refresh runs either way, so
// Findings and Repairable describe what is left.
bool TSPIModel::FullAutoRepair(const std::string& folder) {
  // Without a folder the engine would repair without a backup.
  const bool ok = !Trim(folder).empty() && Lsp.BackupAndRepair(folder);
  RefreshList();
  return ok;
}

// Copying leaves the catalogues as they are, so there is no refresh and the caller's index stays
// good.
void TSPIModel::CopyNameSpaceToQuarantine(int32_t i) {
  if (i >= 0 && static_cast<size_t>(i) < Lsp.NameSpaces.size())
    Sys.CopyToQuarantine(Lsp.NameSpaces[i].LibraryPath, "$YTK0982", "Quarantine");
}

void TSPIModel::CopyProtocolToQuarantine(int32_t i) {
  if (i >= 0 && static_cast<size_t>(i) < Lsp.Protocols.size())
    Sys.CopyToQuarantine(Lsp.Protocols[i].LibraryPath, "$YTK0983", "Quarantine");
}

void TSPIModel::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  list.push_back(" <SPI>");
  ManagerProgressAddMax(static_cast<int32_t>(Lsp.NameSpaces.size() + Lsp.ApiNameSpaces.size() + Lsp.Protocols.size()));
  auto item = [&](const std::string& file, int32_t check, const char* type, const std::string& name,
                  const std::string& descr, const std::string& copyright) {
    // The step comes before the filter, so skipped entries count too. With 4 name spaces, 2 API
    // entries and 6 protocols the maximum grows by 12, reached by 4 + 6 single steps and one step
    // of 2.
    ManagerProgressStep(1);
    if (onlySuspicious && check == 0) return;
    list.push_back("  <ITEM " + XmlAttr("File", file) + "CheckResult=\"" + std::to_string(check) + "\" SPIType=\"" +
                   type + "\" " + XmlAttr("SPINaim", name) + XmlAttr("Descr", descr) +
                   XmlAttr("LegalCopyright", copyright) + FileInfoXmlAttrs(Sys.Facts(), file, false) + "  />");
  };
  for (const TNameSpaceInfo& e : Lsp.NameSpaces)
    item(e.LibraryPath, e.CheckResult, "1", e.DisplayString, e.FileDescription, e.LegalCopyright);
  for (const TLSPProtocolInfo& e : Lsp.Protocols)
    item(e.LibraryPath, e.CheckResult, "3", e.ProtocolName, e.FileDescription, e.LegalCopyright);
  // The API list is counted, not written.
  ManagerProgressStep(static_cast<int32_t>(Lsp.ApiNameSpaces.size()));
  list.push_back(" </SPI>");
}

// Works from the verdicts RefreshList stored, so that must have run before. A library named by
// several entries is passed on once for each of them.
void TSPIModel::QuarantineUnknown() {
  ManagerProgressAddMax(static_cast<int32_t>(Lsp.NameSpaces.size() + Lsp.ApiNameSpaces.size() + Lsp.Protocols.size()));
  auto copy = [&](const std::string& file, int32_t check) {
    ManagerProgressStep(1);
    if (check != 0 && !Trim(file).empty()) Sys.CopyToQuarantine(file, "$YTK1743", "Quarantine");
  };
  for (const TNameSpaceInfo& e : Lsp.NameSpaces) copy(e.LibraryPath, e.CheckResult);
  for (const TNameSpaceInfo& e : Lsp.ApiNameSpaces) copy(e.LibraryPath, e.CheckResult);
  for (const TLSPProtocolInfo& e : Lsp.Protocols) copy(e.LibraryPath, e.CheckResult);
}

namespace {

class TSPISection : public TReportSection {
 public:
  void RefreshList() override { model_.RefreshList(); }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override { model_.AddToHTMLLog(list, only); }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override { model_.AddToXMLLog(list, only); }

 private:
  // Declared before model_, which keeps a reference to it: members are destroyed in reverse order,
  // so the manager goes last.
  TLSPManager lsp_;
  TSPIModel model_{lsp_};
};

}  // namespace

std::unique_ptr<TReportSection> NewSPIReportSection() { return std::make_unique<TSPISection>(); }

// Uses a manager of its own, so the lists of an open window are not touched.
void AutoQuarantineSPI() {
  TLSPManager lsp;
  TSPIModel model(lsp);
  model.RefreshList();
  model.QuarantineUnknown();
}

}  // namespace ytk
