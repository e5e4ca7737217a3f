// Windows only. The downloaded program files manager's window.
#pragma once

#include "investigate/extensions/qDPF.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TDPFManager : public TExtManagerForm<TDPFList> {
 public:
  TDPFManager();
  int ColumnCount() const override { return 4; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "Downloaded Program Files"; }
  std::string ReportFileName() const override { return "ytk_dpf.htm"; }
  void CopyAt(int i) override { Model.CopyToQuarantine(i); }
};

extern TDPFManager* DPFManagerForm;
bool ExecuteDPFManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void DPFManagerQuarantineStep();

}  // namespace ytk
#endif
