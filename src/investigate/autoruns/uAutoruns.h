// The autoruns manager's list: the engine's autorun catalogue, judged, filtered by the category
// tree's location id and sorted by file, with its report table, XML section and quarantine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/autoruns/qAutoruns.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

// The category tree: text (a message key or a plain name), location id, depth (0 top level).
struct TAutorunCategory {
  const char* Text;
  int32_t Id;
  int32_t Depth;
};
const std::vector<TAutorunCategory>& AutorunCategories();
// Whether an entry of location LocationId belongs to tree node Id: major (id / 10000 mod 100),
// middle (id / 100 mod 100) and minor (id mod 100) each 0 in the node or equal.
bool AutorunLocationMatches(int32_t id, int32_t locationId);

class TAutorunsModel : public TManagerList {
 public:
  explicit TAutorunsModel(TAutorunManager& catalogue, TManagerSystem& sys = PlatformManagerSystem())
      : Catalogue(catalogue), Sys(sys) {}

  // Options the window's controls give: the selected tree node (-1 none) and the good filter.
  int32_t SelectedId = 10000;
  bool GoodFilter = false;

  // Re-reads the catalogue and judges every entry; ShowAll (the report) shows every category
  // whatever the tree says, else the view follows SelectedId and GoodFilter.
  void RefreshList(bool showAll);
  // The view: copies of the entries of node Id (without the vouched for ones when
  // OnlyNotVouched), in ordinal order of their files.
  void Filter(int32_t id, bool onlyNotVouched);
  const std::vector<TAutorunItem>& View() const { return View_; }

  int32_t Count() const override { return static_cast<int32_t>(View_.size()); }
  std::string File(int32_t i) const override { return View_[i].FileName; }
  int32_t CheckResult(int32_t i) const override { return View_[i].CheckResult; }
  int32_t State(int32_t i) const override { return TAutorunManager::GetStatus(View_[i]); }

  // The commands on view entry I; true when the catalogue made the change (the list is then
  // read again). An index outside the view does nothing.
  bool Enable(int32_t i);
  bool Disable(int32_t i);
  // State 0 enabled, 1 disabled, -1 nothing (the icon click and the space key).
  bool Toggle(int32_t i);
  bool Delete(int32_t i);
  bool Restore(int32_t i);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  // Every view entry whose resolved file exists and is not vouched for, without a question.
  void QuarantineUnknown();
  // The current row's stored file (after the window's question).
  void CopyToQuarantine(int32_t i);

  // Texts of an entry's kind: the grid's (empty for other kinds), the report's ("?" for
  // others) and the XML type.
  static std::string KindText(const TAutorunItem& item, bool forReport);
  static std::string XmlType(int32_t kind);
  static std::string StateText(int32_t state);
  // A registry entry of the native (64-bit) view.
  static bool Is64(const TAutorunItem& item);

  TAutorunManager& Catalogue;
  TManagerSystem& Sys;

 private:
  bool Changed(bool ok);
  std::vector<TAutorunItem> View_;
};

}  // namespace ytk

#ifdef _WIN32
#include <memory>

#include "engine/autoruns/qParserAR.h"
#include "forms/ComCtrls.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk {

// The autoruns window: the category tree left, the list right.
class TAutoruns : public TManagerForm {
 public:
  TAutoruns();
  ~TAutoruns() override;
  // "Autoruns 0", the list read, shown modally; true for OK.
  bool Execute();
  // The model's refresh with the tree's node and the good filter read into it.
  void RefreshList(bool showAll);

  TManagerList& List() override { return *Model; }
  int ColumnCount() const override { return 4; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  void UpdateButtons(int item) override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model->AddToHTMLLog(list, onlySuspicious);
  }
  std::string ReportTitleKey() const override { return "$YTK0038"; }
  std::string ReportFileName() const override { return "ytk_autorun.htm"; }

  forms::TTreeView* tvNavigator;
  forms::TSplitter* Splitter1;
  forms::TSpeedButton* mbGoodFilter;
  forms::TMenuItem* Regedit1;
  std::unique_ptr<TParserAR> OwnParser;  // when the thread has no command-line rules
  std::unique_ptr<TAutorunManager> Catalogue;
  std::unique_ptr<TAutorunsModel> Model;

 private:
  void ApplyFilter();
  void Switch(int item);
};

// The global open function; the window lives in AutorunsForm while it runs.
extern TAutoruns* AutorunsForm;
bool ExecuteAutoruns();

}  // namespace ytk
#endif
