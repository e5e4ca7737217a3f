// Windows only. The scheduled task manager's window: one row per file a job or task runs,
// refresh, delete (the whole job), quarantine and the report; no enable or disable.
#pragma once

#include "investigate/extensions/qTaskScheduler.h"

#ifdef _WIN32
#include "investigate/frame/qExtensionManagerForm.h"

namespace ytk {

// The thread's command-line rules, or an empty rule set where the thread has none.
TParserAR& TaskCommandParser();

class TTaskScheduler : public TExtManagerForm<TTaskSchedulerJobs> {
 public:
  TTaskScheduler();
  void RefreshList() override;
  int ColumnCount() const override { return 6; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  bool StateIcons() const override { return false; }
  void UpdateButtons(int item) override;
  std::string ReportTitleKey() const override { return "$YTK0261"; }
  std::string ReportFileName() const override { return "ytk_task_shed.htm"; }
  void CopyAt(int i) override { Model.CopyToQuarantine(i); }

 protected:
  void DrawCell(int col, int row, const RECT& rect, int state) override;
};

extern TTaskScheduler* TaskSchedulerForm;
bool ExecuteTaskScheduler();
void TaskSchedulerQuarantineStep();

}  // namespace ytk
#endif
