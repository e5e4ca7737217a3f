// The choice of a file to delete.
#include "app/scan/uSelectDeletedFile.h"

#include <memory>

#include "app/shared/uSmallDialogs.h"
#include "core/text/qText.h"

namespace ytk::app {

using namespace forms;

TSelectDeletedFile::TSelectDeletedFile() : TForm(nullptr, "SelectDeletedFile") {
  SetCaption("$YTK0611");
  HelpKeyword = "t_delaydel";
  SetClientSize(420, 92);
  lbFile = new TLabel(this, "lbFile", "$YTK1109:");
  lbFile->SetBounds(12, 10, 396, 16);
  feFile = new TFilenameEdit(this, "feFile");
  feFile->SetBounds(12, 28, 396, 22);
  // A name the dialog hands back in quotes (as some shells do) arrives without them.
  feFile->OnAfterDialog = [](TControl&, std::string& name, bool&) { name = ReplaceAll(name, "\"", ""); };
  bbOk = new TBitBtn(this, "bbOk", TBitBtnKind::OK);
  bbOk->SetBounds(238, 60, 82, 25);
  bbCancel = new TBitBtn(this, "bbCancel", TBitBtnKind::Cancel, "$YTK0612");
  bbCancel->SetBounds(326, 60, 82, 25);
  PrepareSmallDialog(*this);
}

std::string ExecuteSelectDeletedFile() {
  try {
    auto dlg = std::make_unique<TSelectDeletedFile>();
    dlg->feFile->SetText("");
    if (dlg->ShowModal() == mrOk) return Trim(dlg->feFile->Text());
  } catch (...) {
    // The question has no answer then: nothing is deleted.
  }
  return std::string();
}

}  // namespace ytk::app
