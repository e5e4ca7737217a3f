// The control-panel applet manager's window.
#include "investigate/extensions/uCPLManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

TCPLManager* CPLManagerForm = nullptr;

TCPLManager::TCPLManager() : TExtManagerForm<TCPLList>(TExtFormLayout{"CPLManager", "$YTK0392", "t_CPL", 696, 453}) {
  // F1 reaches the window only while no control has the focus.
  KeyPreview = false;
  FinishLayout();
  SetWidths({200, 260, 200, 293});  // the applet and its description in view
  WireCommands();
}

std::string TCPLManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0582", "$YTK0852", "$YTK0778"};
  return col >= 0 && col < 4 ? kTitles[col] : "";
}

std::string TCPLManager::CellText(int item, int col) const {
  const TCPLInfo& e = Model.Items[item];
  switch (col) {
    case 0: return e.CPLName;
    case 1: return e.Descr;
    case 2: return e.LegalCopyright;
    case 3: return e.FileName;
    default: return {};
  }
}

bool ExecuteCPLManager() { return ExecuteManagerWindow(CPLManagerForm); }

void CPLManagerQuarantineStep() { RunManagerQuarantineStep(CPLManagerForm); }

}  // namespace ytk
