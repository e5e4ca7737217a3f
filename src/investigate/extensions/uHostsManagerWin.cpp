// The hosts window.
#include <windows.h>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "forms/qTranslateForms.h"
#include "investigate/extensions/uHostsManager.h"

namespace ytk {

using namespace forms;

// Shows the hosts file one line to a row and deletes a line after a question. Row numbers are used
// directly as indexes into Hosts.Records, so each change is saved, loaded again and then announced
// to the grid.
THostsManager* HostsManagerForm = nullptr;

THostsManager::THostsManager(const std::string& path)
    : TManagerForm("HostsManager", "$YTK0401", "t_HostsManager", 700, 457), Hosts(path.empty() ? THostsFile() : THostsFile(path)) {
  for (TSpeedButton* b : {sbRefreshPr, sbVyxRep, sbCopyToQurantine, sbQuarantineAll, mbEnableItem, mbDisableItem,
                          mbRepairItem})
    b->SetVisible(false);
  mbDeleteItem->SetHint("$YTK1096");
  mbDeleteItem->SetBounds(50, 3, 44, 26);
  FinishLayout();
  Grid->PopupMenu = nullptr;
  Grid->SetColWidth(0, 669);
  mbDeleteItem->OnClick = [this](TControl&) {
    const int i = CurrentItem();
    // Without a current row there is no record to quote in the question.
    if (i < 0) return;
    const std::string q = TranslateStr("$YTK1091") + " \"" + Hosts.Records[i].Line + "\" ?";
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) DeleteCurrent();
  };
}

TColor THostsManager::RowColour(int item) const {
  return Hosts.Records[item].IsComment ? static_cast<TColor>(GetSysColor(COLOR_GRAYTEXT)) : clDefault;
}

void THostsManager::DeleteCurrent() {
  const int i = CurrentItem();
  // The file is written only when the line was really removed from the records.
  if (i >= 0 && Hosts.DeleteHostsLine(i)) {
    Hosts.SaveHosts();
    RefreshList();
  }
}

void THostsManager::RefreshList() {
  // The records must be loaded first, because the row count is taken from them.
  Hosts.LoadHosts();
  ListChanged();
}

bool THostsManager::Execute() {
  RefreshList();
  return ShowModal() == mrOk;
}

bool ExecuteHostsManager() {
  return RunManagerWindow<THostsManager>(HostsManagerForm, [](THostsManager& w) { return w.Execute(); });
}

}  // namespace ytk
