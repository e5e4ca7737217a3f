// Resources many windows share: the check-state pictures of the scan-area trees, the button
// pictures and the save dialog of the manager reports. A form that is never shown.
#pragma once

#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace ytk::app {

// Pictures of ilButtons, by index.
enum TButtonPicture {
  bpSave = 0,
  bpRefresh = 1,
  bpLookUp = 2,  // reputation look-up
  bpQuarantine = 3,
  bpEnable = 4,
  bpDisable = 5,
  bpDelete = 6,
  bpRepair = 7,
  bpQuarantineAll = 8,
  bpCount = 9,
};

class TGUIShared : public forms::TForm {
 public:
  TGUIShared();
  ~TGUIShared() override;
  // Picture n shows check state n (0 none, 1 unchecked, 2 checked, 3 partly, 4 this folder only).
  forms::TImageList* ilStateImageList;
  // The button pictures, indexed by TButtonPicture.
  forms::TImageList* ilButtons;
  // One picture each (index 0), for the run buttons of the tool windows.
  forms::TImageList* imgStart;
  forms::TImageList* imgPause;
  forms::TImageList* imgStop;
  forms::TImageList* imgCancel;
  forms::TSaveDialog* HTMLSaveDialog;
};

// From start-up to the end of the program (main.cpp makes and frees it).
extern TGUIShared* GUIShared;

}  // namespace ytk::app
