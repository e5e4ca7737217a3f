// The choice of a single file to delete.
#pragma once

#include <string>

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TSelectDeletedFile : public forms::TForm {
 public:
  TSelectDeletedFile();
  forms::TLabel* lbFile;
  forms::TFilenameEdit* feFile;
  forms::TBitBtn *bbOk, *bbCancel;
};

// The trimmed file name when closed with OK, else empty (an error while it runs too).
std::string ExecuteSelectDeletedFile();

}  // namespace ytk::app
