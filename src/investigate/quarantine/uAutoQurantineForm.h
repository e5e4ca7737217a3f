// Windows only. The automatic quarantine's window: the categories, the progress bar and Start.
#pragma once

#include "investigate/quarantine/uAutoQurantine.h"
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk {

class TAutoQurantine : public forms::TForm {
 public:
  TAutoQurantine();
  // Modal; true when closed with OK.
  bool Execute();
  TAutoQuarantineOptions Options() const;
  // The run over the ticked categories; the final box only while the window is visible. False
  // when refused.
  bool mbStartClick();

  std::vector<std::pair<forms::TCheckBox*, bool TAutoQuarantineOptions::*>> Boxes;
  forms::TGroupBox* GroupBox1;
  forms::TComboBox* cbServiceMode;
  forms::TProgressBar* ProgressBar;
  forms::TBitBtn *mbStart, *mbCancel;
};

extern TAutoQurantine* AutoQurantineForm;
void ShowAutoQuarantine();

}  // namespace ytk
