// Windows only. The protocol manager's window.
#pragma once

#include "investigate/extensions/qProtocols.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

class TProtocolManager : public TExtManagerForm<TProtocolList> {
 public:
  TProtocolManager();
  int ColumnCount() const override { return 5; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  std::string ReportTitleKey() const override { return "$YTK0432"; }
  std::string ReportFileName() const override { return "ytk_protocol.htm"; }
  void CopyAt(int i) override { Model.CopyToQuarantine(i, "$YTK0974"); }
};

extern TProtocolManager* ProtocolManagerForm;
bool ExecuteProtocolManager();
// Automatic quarantine's step: the list read and its unknown files copied, nothing shown.
void ProtocolManagerQuarantineStep();

}  // namespace ytk
#endif
