// A plain text viewer.
#pragma once

#include <string>
#include <vector>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TTxtLogView : public forms::TForm {
 public:
  TTxtLogView();
  forms::TMemo* TextMemo;
};

// Shows the lines; the caption is the translation of Caption.
void ExecuteTxtLogView(const std::vector<std::string>& lines, const std::string& caption);

}  // namespace ytk::app
