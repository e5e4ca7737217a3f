// Windows only. The Explorer extension manager's window.
#pragma once

#include "investigate/extensions/qExplorerExt.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TExplorerExtManager : public TExtManagerForm<TExplorerExtList> {
 public:
  TExplorerExtManager();
  int ColumnCount() const override { return 4; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "$YTK0434"; }
  std::string ReportFileName() const override { return "ytk_ie_ext.htm"; }
  std::string WebSearchText(int item) override { return FileNamePart(Model.Items[item].FileName); }
  void CopyAt(int i) override { Model.CopyToQuarantine(i, "$YTK0972"); }
};

extern TExplorerExtManager* ExplorerExtManagerForm;
bool ExecuteExplorerExtManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void ExplorerExtManagerQuarantineStep();

}  // namespace ytk
#endif
