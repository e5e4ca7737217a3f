// The browser extension manager's window.
#include "investigate/extensions/uBHOManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

// Describes browser extensions to the shared manager form as rows of five columns. ColumnTitle,
// CellText, SetWidths and ColumnCount meet only through the column index, so a new or moved column
// must be changed in all four. The pointer here is handed to the shared helpers both for the
// visible window and for the quarantine step.
TBHOManager* BHOManagerForm = nullptr;

TBHOManager::TBHOManager() : TExtManagerForm<TBHOList>(TExtFormLayout{"BHOManager", "$YTK0397", "t_IEExt", 696, 480}) {
  FinishLayout();
  SetWidths({230, 150, 260, 220, 572});  // the file, its kind and its description in view
  WireCommands();
}

std::string TBHOManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK1062", "$YTK0581", "$YTK0852", "$YTK0338"};
  // An index outside 0 to 4 gives an empty title instead of reading past the array.
  return col >= 0 && col < 5 ? kTitles[col] : "";
}

std::string TBHOManager::CellText(int item, int col) const {
  const TBHOInfo& e = Model.Items[item];
  switch (col) {
    case 0: return FileOrMissing(e.FileName, e.CLSID);
    case 1: return TranslateStr(TBHOList::TypeName(e.BHOType));
    case 2: return e.Descr;
    case 3: return e.LegalCopyright;
    case 4: return e.RootKey + "\\" + e.RegKey;
    default: return {};
  }
}

bool ExecuteBHOManager() { return ExecuteManagerWindow(BHOManagerForm); }

void BHOManagerQuarantineStep() { RunManagerQuarantineStep(BHOManagerForm); }

}  // namespace ytk
