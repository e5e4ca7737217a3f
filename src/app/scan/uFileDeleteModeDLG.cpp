// The delete-mode question.
#include "app/scan/uFileDeleteModeDLG.h"

#include <memory>

#include "app/shared/uSmallDialogs.h"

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

}  // namespace ytk::app
