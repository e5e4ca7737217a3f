// The choice of a program to run, with its command line.
#pragma once

#include <string>

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TExecProcessDLG : public forms::TForm {
 public:
  TExecProcessDLG();
  forms::TLabel *lbProgramm, *lbCmdLine;
  forms::TFilenameEdit* feProgramm;
  forms::TEdit* edCmdLine;
  forms::TBitBtn *mbOk, *bbCancel;
};

// True when closed with OK and a program was named; both outputs are the trimmed texts, set
// also after a cancel.
bool ExecuteExecProcess(std::string& program, std::string& commandLine);

}  // namespace ytk::app
