// The found-threats window: the calling thread's found-threats list as a grid whose rows are
// marked and then quarantined, deleted (with a registry clean-up when asked) or saved.
#pragma once

#include "engine/qUserScriptIntf.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/Menus.h"
#include "forms/Dialogs.h"
#include "forms/StdCtrls.h"

namespace ytk {
class TVirFileList;
}

namespace ytk::app {

class TExtLogView : public forms::TForm {
 public:
  TExtLogView();
  // Shows the list modally; an empty list gives the "$YTK1037" box and no window.
  void Execute(TSetupTextHandler settings, THostCommandHandler commands);

  forms::TDrawGrid* dgLog;
  forms::TBitBtn *mbCopyToQurantine, *mbDelete, *mbSaveAsCSV, *mbOk;
  forms::TPopupMenu* PopupMenu1;
  forms::TMenuItem *N4, *N3, *Keylogger1, *N1, *N2, *N8, *N9, *N7;
  forms::TTimer* Timer1;
  forms::TSaveDialog* SaveDialog;

  void ResizeGrid();
  void ToggleRow(int row);
  void MarkWhere(int kind, bool notKind);  // kind 0: every record
  void MarkAll(int how);                    // 0 none, 1 all, 2 invert
  void mbCopyToQurantineClick();
  void mbDeleteClick();
  void mbSaveAsCSVClick();
  void Timer1Timer();

 private:
  TVirFileList& List();
  void DrawCell(int col, int row, const RECT& rect);
  TSetupTextHandler settings_;
  THostCommandHandler commands_;
};

// The one window of the program, made on first use (GUI thread); freed by FreeExtLogView.
bool ExecuteExtLogView(TSetupTextHandler settings, THostCommandHandler commands);
TExtLogView* ExtLogView();
void FreeExtLogView();

}  // namespace ytk::app
