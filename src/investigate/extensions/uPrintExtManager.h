// Windows only. The print extension manager's window.
#pragma once

#include "investigate/extensions/qPrintExt.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TPrintExtManager : public TExtManagerForm<TPrintExtList> {
 public:
  TPrintExtManager();
  int ColumnCount() const override { return 5; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "$YTK0435"; }
  std::string ReportFileName() const override { return "ytk_prn_ext.htm"; }
  std::string WebSearchText(int item) override { return FileNamePart(Model.Items[item].FileName); }
  void CopyAt(int i) override { Model.CopyToQuarantine(i); }
};

extern TPrintExtManager* PrintExtManagerForm;
bool ExecutePrintExtManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void PrintExtManagerQuarantineStep();

}  // namespace ytk
#endif
