// The Explorer extension manager's window.
#include "investigate/extensions/uExplorerExtManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

TExplorerExtManager* ExplorerExtManagerForm = nullptr;

TExplorerExtManager::TExplorerExtManager() : TExtManagerForm<TExplorerExtList>(TExtFormLayout{"ExplorerExtManager", "$YTK0399", "t_ExplorerExt", 696, 480}) {
  FinishLayout();
  SetWidths({230, 150, 260, 220});  // the file, its kind and its description in view
  WireCommands();
}

std::string TExplorerExtManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0451", "$YTK0581", "$YTK0852"};
  // The bound 4 must follow the array's length; other indexes give an empty title.
  return col >= 0 && col < 4 ? kTitles[col] : "";
}

std::string TExplorerExtManager::CellText(int item, int col) const {
  const TExplorerExtInfo& e = Model.Items[item];
  switch (col) {
    case 0: return FileOrMissing(e.FileName, e.CLSID);
    case 1: return e.ExtName;
    case 2: return e.Descr;
    case 3: return e.LegalCopyright;
    default: return {};
  }
}

bool ExecuteExplorerExtManager() { return ExecuteManagerWindow(ExplorerExtManagerForm); }

void ExplorerExtManagerQuarantineStep() { RunManagerQuarantineStep(ExplorerExtManagerForm); }

}  // namespace ytk
