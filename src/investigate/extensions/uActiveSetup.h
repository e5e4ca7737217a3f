// Windows only: the Active Setup window on the manager frame.
#pragma once

#include "investigate/extensions/qActiveSetup.h"

#ifdef _WIN32
#include "investigate/frame/qManagerForm.h"

namespace ytk {

class TActiveSetupManager : public TManagerForm {
 public:
  TActiveSetupManager();
  bool Execute();
  void RefreshList();
  void QuarantineUnknown() { Model.QuarantineUnknown(); }
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) { Model.AddToXMLLog(list, onlySuspicious); }

  TManagerList& List() override { return Model; }
  int ColumnCount() const override { return 3; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model.AddToHTMLLog(list, onlySuspicious);
  }
  std::string ReportTitleKey() const override { return "$YTK0429"; }
  std::string ReportFileName() const override { return "ytk_as.htm"; }

  TASList Model;

 private:
  void Switch(bool enable);
};

extern TActiveSetupManager* ActiveSetupManagerForm;
bool ExecuteActiveSetupManager();

}  // namespace ytk
#endif
