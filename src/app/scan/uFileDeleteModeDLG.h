// The delete-mode question asked before files are deleted.
#pragma once

#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TFileDeleteModeDLG : public forms::TForm {
 public:
  TFileDeleteModeDLG();
  forms::TRadioButton *rbDelete, *rbHDelete;
  forms::TCheckBox* cbQuarantine;
  forms::TBitBtn *bbOk, *bbCancel;
};

// Mode 0 cancelled, 1 delete, 2 delete and remove the registry references to the deleted files;
// QuarantineFirst is the box's state, also after a cancel (callers stop on mode 0).
void ExecuteFileDeleteMode(int& mode, bool& quarantineFirst);

}  // namespace ytk::app
