// Resources many windows share: the check-state pictures of the scan-area trees and the save
// dialog of the manager reports. A form that is never shown.
#pragma once

#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace ytk::app {

class TGUIShared : public forms::TForm {
 public:
  TGUIShared();
  // Picture n shows check state n (0 none, 1 unchecked, 2 checked, 3 partly, 4 this folder only).
  forms::TImageList* ilStateImageList;
  forms::TSaveDialog* HTMLSaveDialog;
};

// From start-up to the end of the program (main.cpp makes and frees it).
extern TGUIShared* GUIShared;

}  // namespace ytk::app
