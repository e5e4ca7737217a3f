// The downloaded program files manager's window.
#include "investigate/extensions/uDPFManager.h"

#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

// Describes downloaded program files to the shared manager form in four columns, the last being
// the entry's CodeBase. Titles, cell texts and widths are tied only by the column index and must
// be changed together. Unlike its sibling managers' grids, this one has its popup menu taken away.
TDPFManager* DPFManagerForm = nullptr;

TDPFManager::TDPFManager() : TExtManagerForm<TDPFList>(TExtFormLayout{"DPFManager", "$YTK0389 (DPF)", "", 696, 480, true, true, true}) {
  FinishLayout();
  Grid->PopupMenu = nullptr;
  SetWidths({461, 177, 277, 529});
  WireCommands();
}

std::string TDPFManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0581", "$YTK0852", "$YTK0034"};
  // Outside 0 to 3 the title is empty, as CellText is.
  return col >= 0 && col < 4 ? kTitles[col] : "";
}

std::string TDPFManager::CellText(int item, int col) const {
  const TDPFInfo& e = Model.Items[item];
  switch (col) {
    case 0: return FileOrMissing(e.FileName, e.CLSID);
    case 1: return e.Descr;
    case 2: return e.LegalCopyright;
    case 3: return e.CodeBase;
    default: return {};
  }
}

bool ExecuteDPFManager() { return ExecuteManagerWindow(DPFManagerForm); }

void DPFManagerQuarantineStep() { RunManagerQuarantineStep(DPFManagerForm); }

}  // namespace ytk
