// The question asked for one detected file whose category says "ask": log it, delete it, or
// stop the scan. It waits for a person, so an unattended run must not use that mode.
#pragma once

#include <string>

#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TDeleteModeDLG : public forms::TForm {
 public:
  TDeleteModeDLG();
  // 1 when closed with OK and rbDelete chosen, 10 with BitBtn3 (stop), otherwise 0 (log).
  int Execute(const std::string& fileName, const std::string& threatName);
  forms::TLabel *Label1, *lbFileName, *Label2, *lbVirusName;
  forms::TGroupBox* GroupBox1;
  forms::TRadioButton *rbLog, *rbDelete;
  forms::TBitBtn *BitBtn1, *BitBtn2, *BitBtn3;
  forms::TImage* Image1;
};

// Makes, asks and frees the dialog: 0 log, 1 delete, 10 stop.
int AskDeleteMode(const std::string& fileName, const std::string& threatName);

}  // namespace ytk::app
