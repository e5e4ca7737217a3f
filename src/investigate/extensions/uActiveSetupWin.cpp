// The Active Setup window.
#include <windows.h>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/extensions/uActiveSetup.h"

namespace ytk {

using namespace forms;

TActiveSetupManager* ActiveSetupManagerForm = nullptr;

TActiveSetupManager::TActiveSetupManager()
    : TManagerForm("ActiveSetupManager", "$YTK0388", "t_Active_Setup", 900, 479) {
  sbRefreshPr->OnClick = [this](TControl&) { RefreshList(); };
  mbRepairItem->SetVisible(false);
  sbQuarantineAll->SetHint("$YTK0370");
  mbEnableItem->SetHint("$YTK0889");
  mbDisableItem->SetHint("$YTK0241");
  mbDeleteItem->SetHint("$YTK1096");
  FinishLayout();
  Grid->SetColWidth(0, 461);
  Grid->SetColWidth(1, 209);
  // Every column in view at the opening size.
  Grid->SetColWidth(2, 200);
  mbEnableItem->OnClick = [this](TControl&) { Switch(true); };
  mbDisableItem->OnClick = [this](TControl&) { Switch(false); };
  mbDeleteItem->OnClick = [this](TControl&) {
    const int i = CurrentItem();
    if (i < 0) return;
    Model.Delete(Model.Items[i]);
    RefreshList();
  };
  auto copy = [this]() {
    const int i = CurrentItem();
    if (i < 0 || Model.CheckResult(i) == 0) return;
    const std::string q = TranslateStr("$YTK0359 ") + Model.File(i) + TranslateStr(" $YTK0090 ?");
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) Model.CopyToQuarantine(i);
  };
  sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
  N3->OnClick = [copy](TMenuItem&) { copy(); };
  sbQuarantineAll->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0368"), mtConfirmation, mbYesNo, 0) == mrYes) Model.QuarantineUnknown();
  };
}

void TActiveSetupManager::Switch(bool enable) {
  const int i = CurrentItem();
  if (i < 0 || Model.State(i) != (enable ? 0 : 1)) return;
  // The list is not read again: the record follows its key.
  if (Model.SetEnabled(Model.Items[i], enable)) ListChanged();
}

void TActiveSetupManager::RefreshList() {
  AddToDebugLog("ActiveSetupManager RI");
  THourglass wait;
  Model.Refresh();
  ListChanged();
}

bool TActiveSetupManager::Execute() {
  AddToDebugLog("ActiveSetupManager 0");
  RefreshList();
  return ShowModal() == mrOk;
}

std::string TActiveSetupManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0581", "$YTK0852"};
  return col >= 0 && col < 3 ? kTitles[col] : "";
}

std::string TActiveSetupManager::CellText(int item, int col) const {
  const TActiveSetupInfo& e = Model.Items[item];
  switch (col) {
    case 0: return e.File.empty() ? TranslateStr("$YTK1117, ") + e.ComponentKey : Trim(e.File);
    case 1: return e.Descr;
    case 2: return e.LegalCopyright;
    default: return {};
  }
}

bool ExecuteActiveSetupManager() {
  return RunManagerWindow<TActiveSetupManager>(ActiveSetupManagerForm, [](TActiveSetupManager& w) { return w.Execute(); });
}

}  // namespace ytk
