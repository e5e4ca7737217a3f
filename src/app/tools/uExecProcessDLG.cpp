// The choice of a program to run.
#include "app/tools/uExecProcessDLG.h"

#include <memory>

#include "app/shared/uSmallDialogs.h"
#include "core/text/qText.h"

namespace ytk::app {

using namespace forms;

TExecProcessDLG::TExecProcessDLG() : TForm(nullptr, "ExecProcessDLG") {
  SetCaption("$YTK0278");
  HelpKeyword = "ZezaraVoded_Main";
  SetClientSize(420, 140);
  lbProgramm = new TLabel(this, "lbProgramm", "$YTK0797:");
  lbProgramm->SetBounds(12, 10, 396, 16);
  feProgramm = new TFilenameEdit(this, "feProgramm");
  feProgramm->SetBounds(12, 28, 396, 22);
  feProgramm->Filter = "$YTK0801";
  lbCmdLine = new TLabel(this, "lbCmdLine", "$YTK0351:");
  lbCmdLine->SetBounds(12, 58, 396, 16);
  edCmdLine = new TEdit(this, "edCmdLine");
  edCmdLine->SetBounds(12, 76, 396, 22);
  mbOk = new TBitBtn(this, "mbOk", TBitBtnKind::OK);
  mbOk->SetBounds(238, 108, 82, 25);
  bbCancel = new TBitBtn(this, "bbCancel", TBitBtnKind::Cancel, "$YTK0612");
  bbCancel->SetBounds(326, 108, 82, 25);
  // OK only once a program is named.
  feProgramm->OnChange = [this](TControl&) { mbOk->SetEnabled(!Trim(feProgramm->Text()).empty()); };
  mbOk->SetEnabled(false);
  PrepareSmallDialog(*this);
}

bool ExecuteExecProcess(std::string& program, std::string& commandLine) {
  auto dlg = std::make_unique<TExecProcessDLG>();
  dlg->feProgramm->SetText("");
  dlg->edCmdLine->SetText("");
  dlg->mbOk->SetEnabled(false);
  bool ok = dlg->ShowModal() == mrOk;
  program = Trim(dlg->feProgramm->Text());
  commandLine = Trim(dlg->edCmdLine->Text());
  return ok && !program.empty();
}

}  // namespace ytk::app
