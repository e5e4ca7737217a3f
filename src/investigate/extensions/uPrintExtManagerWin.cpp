// The print extension manager's window.
#include "investigate/extensions/uPrintExtManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

TPrintExtManager* PrintExtManagerForm = nullptr;

TPrintExtManager::TPrintExtManager() : TExtManagerForm<TPrintExtList>(TExtFormLayout{"PrintExtManager", "$YTK0400", "t_PrintExt", 696, 455}) {
  FinishLayout();
  sbRefreshPr->SetHint("$YTK0544");
  SetWidths({280, 110, 277, 220, 378});
  WireCommands();
}

std::string TPrintExtManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK1062", "$YTK0453", "$YTK0582", "$YTK0852"};
  // Indexes outside 0 to 4 give an empty title.
  return col >= 0 && col < 5 ? kTitles[col] : "";
}

std::string TPrintExtManager::CellText(int item, int col) const {
  const TPrintExtInfo& e = Model.Items[item];
  switch (col) {
    // A name of blanks alone counts as missing and shows the "$YTK1117" text; otherwise the
    // trimmed name is shown.
    case 0: return Trim(e.FileName).empty() ? TranslateStr("$YTK1117") : Trim(e.FileName);
    case 1: return TranslateStr(e.ExtKind == 1 ? "$YTK0443" : e.ExtKind == 2 ? "$YTK0805" : "");
    case 2: return e.DisplayName;
    case 3: return e.Descr;
    case 4: return e.LegalCopyright;
    default: return {};
  }
}

bool ExecutePrintExtManager() { return ExecuteManagerWindow(PrintExtManagerForm); }

void PrintExtManagerQuarantineStep() { RunManagerQuarantineStep(PrintExtManagerForm); }

}  // namespace ytk
