// Quarantine by list: files or masks typed or pasted one per line, each with an optional reason
// after ">", copied into the quarantine store without a scan.
#pragma once

#include <string>
#include <vector>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TQurantineByList : public forms::TForm {
 public:
  TQurantineByList();
  forms::TGroupBox *gbFileList, *gbLog;
  forms::TMemo *mmFileList, *mmLog;
  forms::TBitBtn *mbStart, *mbCancel;
  void mbStartClick();
};

// The untranslated log of one run over Lines: the start line, one line per stored copy, the end
// line.
std::vector<std::string> QuarantineByListLines(const std::vector<std::string>& lines);

// Opens the window on a fresh list and frees it after.
void ExecuteQuarantineByList();

}  // namespace ytk::app
