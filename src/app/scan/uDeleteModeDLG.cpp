// The per-detection question.
#include "app/scan/uDeleteModeDLG.h"

#include <memory>

#include "app/shared/uSmallDialogs.h"

namespace ytk::app {

using namespace forms;

TDeleteModeDLG::TDeleteModeDLG() : TForm(nullptr, "DeleteModeDLG") {
  SetCaption("$YTK0533");
  SetClientSize(560, 198);
  Image1 = new TImage(this, "Image1");
  Image1->SetBounds(12, 12, 32, 32);
  Label1 = new TLabel(this, "Label1", "$YTK1109:");
  Label1->SetBounds(56, 12, 120, 16);
  lbFileName = new TLabel(this, "lbFileName");
  lbFileName->SetBounds(180, 12, 368, 16);
  Label2 = new TLabel(this, "Label2", "$YTK0533:");
  Label2->SetBounds(56, 34, 120, 16);
  lbVirusName = new TLabel(this, "lbVirusName");
  lbVirusName->SetBounds(180, 34, 368, 16);
  for (TLabel* l : {lbFileName, lbVirusName}) {
    l->AutoSize = false;
    TFont bold = l->Font();
    bold.Bold = true;
    l->SetFont(bold);
  }
  GroupBox1 = new TGroupBox(this, "GroupBox1", " $YTK0208 ");
  GroupBox1->SetBounds(56, 60, 492, 76);
  rbLog = new TRadioButton(GroupBox1, "rbLog", "$YTK1067");
  rbLog->SetBounds(12, 20, 468, 20);
  rbLog->SetChecked(true);
  rbDelete = new TRadioButton(GroupBox1, "rbDelete", "$YTK1084");
  rbDelete->SetBounds(12, 44, 468, 20);
  BitBtn1 = new TBitBtn(this, "BitBtn1", TBitBtnKind::OK);
  BitBtn1->SetBounds(288, 160, 82, 25);
  BitBtn2 = new TBitBtn(this, "BitBtn2", TBitBtnKind::Cancel, "$YTK0612");
  BitBtn2->SetBounds(376, 160, 82, 25);
  BitBtn3 = new TBitBtn(this, "BitBtn3", TBitBtnKind::No, "$YTK1053");
  BitBtn3->SetBounds(464, 160, 84, 25);
  PrepareSmallDialog(*this);
  SetSystemMenu(false);
}

int TDeleteModeDLG::Execute(const std::string& fileName, const std::string& threatName) {
  lbVirusName->SetCaption(threatName);
  lbFileName->SetCaption(fileName);
  const int result = ShowModal();
  if (result == mrOk) return rbDelete->Checked() ? 1 : 0;
  return result == mrNo ? 10 : 0;
}

int AskDeleteMode(const std::string& fileName, const std::string& threatName) {
  auto dlg = std::make_unique<TDeleteModeDLG>();
  return dlg->Execute(fileName, threatName);
}

}  // namespace ytk::app
