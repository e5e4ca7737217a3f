// Windows only. The control-panel applet manager's window.
#pragma once

#include "investigate/extensions/qCPLExt.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TCPLManager : public TExtManagerForm<TCPLList> {
 public:
  TCPLManager();
  int ColumnCount() const override { return 4; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "$YTK0066"; }
  std::string ReportFileName() const override { return "ytk_cpl_ext.htm"; }
  void CopyAt(int i) override { Model.CopyToQuarantine(i); }
};

extern TCPLManager* CPLManagerForm;
bool ExecuteCPLManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void CPLManagerQuarantineStep();

}  // namespace ytk
#endif
