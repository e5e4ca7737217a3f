// The delete-mode question.
#include "app/scan/uFileDeleteModeDLG.h"

#include <memory>
#include <vector>

#include "app/shared/uSmallDialogs.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/qTranslateForms.h"

namespace ytk::app {

using namespace forms;

TFileDeleteModeDLG::TFileDeleteModeDLG() : TForm(nullptr, "FileDeleteModeDLG") {
  SetCaption("$YTK0926");
  SetClientSize(360, 124);
  rbDelete = new TRadioButton(this, "rbDelete", "$YTK1082");
  rbDelete->SetBounds(12, 10, 336, 20);
  rbHDelete = new TRadioButton(this, "rbHDelete", "$YTK1083");
  rbHDelete->SetBounds(12, 34, 336, 20);
  rbHDelete->SetChecked(true);
  cbQuarantine = new TCheckBox(this, "cbQuarantine", "$YTK0374");
  cbQuarantine->SetBounds(12, 62, 336, 20);
  bbOk = new TBitBtn(this, "bbOk", TBitBtnKind::OK);
  bbOk->SetBounds(178, 92, 82, 25);
  bbCancel = new TBitBtn(this, "bbCancel", TBitBtnKind::Cancel, "$YTK0612");
  bbCancel->SetBounds(266, 92, 82, 25);
  PrepareSmallDialog(*this);
}

void ExecuteFileDeleteMode(int& mode, bool& quarantineFirst) {
  mode = 0;
  quarantineFirst = false;
  auto dlg = std::make_unique<TFileDeleteModeDLG>();
  bool ok = dlg->ShowModal() == mrOk;
  quarantineFirst = dlg->cbQuarantine->Checked();
  if (ok) mode = dlg->rbDelete->Checked() ? 1 : 2;
}

void DeleteCheckedFiles(TListView& list, const std::function<void(const std::string&)>& log,
                        const THostCommandHandler& commands, const TSetupTextHandler& setup) {
  if (TransMessageDlg("$YTK0164", mtConfirmation, mbYesNo, 0) != mrYes) return;
  int mode = 0;
  bool quarantineFirst = false;
  ExecuteFileDeleteMode(mode, quarantineFirst);
  if (mode == 0) return;
  TRemovalSettings& settings = RemovalSettings();
  std::vector<std::string> deleted;
  for (int i = 0; i < list.Count();) {
    TListItem* item = list.Item(i);
    if (!item->Checked()) {
      ++i;
      continue;
    }
    const std::string path = item->Caption();
    deleted.push_back(path);
    if (quarantineFirst && !QuarantineBeforeDeletion(settings, path)) {
      log("$YTK2101 " + path);
      ++i;
      continue;
    }
    // Gone now, or only moved aside for the restart: the removal chain says which by the
    // restart it asks for.
    const bool rebootBefore = settings.RebootNeeded;
    settings.RebootNeeded = false;
    const bool ok = ForceDeleteFile(settings, path);
    const bool goneNow = ok && !settings.RebootNeeded;
    settings.RebootNeeded = settings.RebootNeeded || rebootBefore;
    if (goneNow) {
      log("$YTK1109 " + path + " $YTK1104");
      list.Delete(item);
    } else {
      ++i;
    }
  }
  if (mode == 2 && !deleted.empty()) ExecuteSysClean(settings, deleted, commands, setup);
}

}  // namespace ytk::app
