// The autoruns window.
#include <windows.h>

#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/system/qSysHelpers.h"
#include "core/runtime/qTranslate.h"
#include "core/registry/qRootKey.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/autoruns/uAutoruns.h"

namespace ytk {

using namespace forms;

TAutoruns* AutorunsForm = nullptr;

TAutoruns::TAutoruns() : TManagerForm("Autoruns", "$YTK0391", "t_Autorun", 960, 550) {
  TParserAR* parser = Ctx().ParserAR;
  if (!parser) {
    OwnParser = std::make_unique<TParserAR>("");
    parser = OwnParser.get();
  }
  Catalogue = std::make_unique<TAutorunManager>(*parser);
  Model = std::make_unique<TAutorunsModel>(*Catalogue);
  sbQuarantineAll->SetHint("$YTK0369");
  mbGoodFilter = new TSpeedButton(TopPanel, "mbGoodFilter", "$YTK3106");
  mbGoodFilter->SetBounds(960 - 106, 3, 100, 26);
  mbGoodFilter->SetHint("$YTK0315");
  mbGoodFilter->GroupIndex = 1;
  mbGoodFilter->AllowAllUp = true;
  tvNavigator = new TTreeView(this, "tvNavigator");
  tvNavigator->SetAlign(TAlign::Left);
  // Wide enough for the deepest captions ("ShellServiceObjectDelayLoad").
  tvNavigator->SetBounds(0, 32, 260, 518);
  Splitter1 = new TSplitter(this, "Splitter1", TAlign::Left);
  new TMenuItem(GridPopup, "N1", "-");
  Regedit1 = new TMenuItem(GridPopup, "Regedit1", "$YTK0609");
  FinishLayout();
  // File, kind, location and type show at the opening size; a long location is cut.
  Grid->SetColWidth(0, 200);
  Grid->SetColWidth(1, 170);
  Grid->SetColWidth(2, 240);
  Grid->SetColWidth(3, 50);

  std::vector<TTreeNode*> level(3, nullptr);
  TTreeNode* first = nullptr;
  for (const TAutorunCategory& c : AutorunCategories()) {
    TTreeNode* parent = c.Depth > 0 ? level[c.Depth - 1] : nullptr;
    TTreeNode* n = tvNavigator->AddChild(parent, TranslateStr(c.Text), c.Id);
    level[c.Depth] = n;
    if (!first) first = n;
  }
  for (TTreeNode* r : tvNavigator->Roots()) r->Expand(false);
  tvNavigator->Select(first);

  tvNavigator->OnChange = [this](TControl&, TTreeNode*) { ApplyFilter(); };
  mbGoodFilter->OnClick = [this](TControl&) { ApplyFilter(); };
  sbRefreshPr->OnClick = [this](TControl&) {
    RefreshList(false);
    Invalidate();
  };
  mbEnableItem->OnClick = [this](TControl&) {
    if (Model->Enable(CurrentItem())) ListChanged();
    Grid->Invalidate();
  };
  mbDisableItem->OnClick = [this](TControl&) {
    if (Model->Disable(CurrentItem())) ListChanged();
    Grid->Invalidate();
  };
  mbDeleteItem->OnClick = [this](TControl&) {
    if (Model->Delete(CurrentItem())) ListChanged();
  };
  mbRepairItem->OnClick = [this](TControl&) {
    if (Model->Restore(CurrentItem())) ListChanged();
  };
  Grid->OnMouseDown = [this](TControl&, int, int, int x, int) {
    // The state icon: the first pixels of column 0.
    if (Grid->Col() == 0 && x >= 2 && x <= 11) Switch(CurrentItem());
    Grid->Invalidate();
  };
  Grid->OnKeyPress = [this](TControl&, char& key) {
    if (key == ' ') Switch(CurrentItem());
  };
  auto copy = [this]() {
    const int i = CurrentItem();
    if (i < 0) return;
    const std::string q = TranslateStr("$YTK0359 ") + Model->File(i) + TranslateStr(" $YTK0090 ?");
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) Model->CopyToQuarantine(i);
  };
  sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
  N3->OnClick = [copy](TMenuItem&) { copy(); };
  sbQuarantineAll->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0368"), mtConfirmation, mbYesNo, 0) == mrYes) Model->QuarantineUnknown();
  };
  Regedit1->OnClick = [this](TMenuItem&) {
    const int i = CurrentItem();
    if (i < 0) return;
    const TAutorunItem& e = Model->View()[i];
    if (e.ItemType != kAutorunRegValue && e.ItemType != kAutorunListItem) return;
    std::string path = e.Root + "\\" + e.Key;
    // The editor shows the native view: an entry of the 32-bit view is opened where that view
    // lies in it, or the user is told why it cannot be.
    if (e.View & kKeyWow64_32Key) {
      const std::string wow = Wow64EditorKeyPath(path);
      if (!wow.empty()) {
        const std::string key = wow.substr(wow.find('\\') + 1);
        TRegistry r;
        r.SetRootKey(StrToRootKey(wow.substr(0, wow.find('\\'))));
        if (!r.OpenKeyReadOnly(key)) {
          TransMessageDlg(TranslateStr("$YTK6217 ") + path, mtInformation, mbOK, 0);
          return;
        }
        path = wow;
      }
    }
    OpenRegeditAt(true, path, e.ValueName);
  };
}

TAutoruns::~TAutoruns() = default;

void TAutoruns::Switch(int item) {
  if (item >= 0 && Model->Toggle(item)) ListChanged();
}

void TAutoruns::ApplyFilter() {
  TTreeNode* n = tvNavigator->Selected();
  if (!n) return;
  Model->SelectedId = static_cast<int32_t>(n->Data);
  Model->GoodFilter = mbGoodFilter->Down();
  Model->Filter(Model->SelectedId, Model->GoodFilter);
  ListChanged();
}

void TAutoruns::RefreshList(bool showAll) {
  THourglass wait;
  TTreeNode* n = tvNavigator->Selected();
  Model->SelectedId = n ? static_cast<int32_t>(n->Data) : -1;
  Model->GoodFilter = mbGoodFilter->Down();
  Model->RefreshList(showAll);
  ListChanged();
}

bool TAutoruns::Execute() {
  AddToDebugLog("Autoruns 0");
  RefreshList(false);
  return ShowModal() == mrOk;
}

std::string TAutoruns::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0407", "$YTK0080", "$YTK1062"};
  return col >= 0 && col < 4 ? kTitles[col] : "";
}

std::string TAutoruns::CellText(int item, int col) const {
  const TAutorunItem& e = Model->View()[item];
  switch (col) {
    case 0: return e.FileName;
    case 1: return TranslateStr(TAutorunsModel::KindText(e, false));
    case 2: return e.Root + ", " + e.Key + ", " + e.ValueName;
    case 3: return TAutorunsModel::Is64(e) ? "x64" : "x32";
    default: return {};
  }
}

void TAutoruns::UpdateButtons(int item) {
  TManagerForm::UpdateButtons(item);
  const TAutorunItem& e = Model->View()[item];
  mbRepairItem->SetEnabled(e.CfgParams.RestoreCode > 0);
  mbDeleteItem->SetEnabled(e.CfgParams.DeleteCode > 0);
}

bool ExecuteAutoruns() {
  // One window at a time: a second open while the first pumps messages is refused.
  if (AutorunsForm) return false;
  bool r = false;
  try {
    AutorunsForm = new TAutoruns();
    r = AutorunsForm->Execute();
  } catch (...) {
    delete AutorunsForm;
    AutorunsForm = nullptr;
    throw;
  }
  delete AutorunsForm;
  AutorunsForm = nullptr;
  return r;
}

}  // namespace ytk
