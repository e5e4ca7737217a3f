// The protocol manager's window.
#include "investigate/extensions/uProtocolManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

// Null whenever no window is open: ExecuteManagerWindow refuses to open a second one while this is
// set, and WithManagerWindow resets it once the window is freed.
TProtocolManager* ProtocolManagerForm = nullptr;

TProtocolManager::TProtocolManager()
    : TExtManagerForm<TProtocolList>(
          TExtFormLayout{"ProtocolManager", "$YTK0396", "t_protokolmgr", 960, 480, true, false}) {
  FinishLayout();
  // The description, which tells the handlers of one file apart, lies in view at opening.
  SetWidths({400, 177, 277, 200, 369});
  // The handlers are set on Grid and on buttons the base class made, so this runs last, when the
  // layout is complete.
  WireCommands();
}

std::string TProtocolManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK1062", "$YTK0581", "$YTK0852", "$YTK0802"};
  return col >= 0 && col < 5 ? kTitles[col] : "";
}

std::string TProtocolManager::CellText(int item, int col) const {
  // The index is not checked here; a caller must pass 0 to Count() - 1, and not a title or blank
  // row.
  const TProtocolInfo& e = Model.Items[item];
  switch (col) {
    case 0: return FileOrMissing(e.FileName, e.CLSID);
    case 1: return TranslateStr(TProtocolList::KindText(e));
    case 2: return e.Descr;
    case 3: return e.LegalCopyright;
    case 4: return e.DefaultText;
    default: return {};
  }
}

bool ExecuteProtocolManager() { return ExecuteManagerWindow(ProtocolManagerForm); }

void ProtocolManagerQuarantineStep() { RunManagerQuarantineStep(ProtocolManagerForm); }

}  // namespace ytk
