// Windows only. The browser extension manager's window.
#pragma once

#include "investigate/extensions/qBHO.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TBHOManager : public TExtManagerForm<TBHOList> {
 public:
  TBHOManager();
  int ColumnCount() const override { return 5; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "$YTK0432"; }
  std::string ReportFileName() const override { return "ytk_ie_ext.htm"; }
  std::string WebSearchText(int item) override { return FileNamePart(Model.Items[item].FileName); }
  void CopyAt(int i) override { Model.CopyToQuarantine(i, "$YTK0973"); }
};

extern TBHOManager* BHOManagerForm;
bool ExecuteBHOManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void BHOManagerQuarantineStep();

}  // namespace ytk
#endif
