// The scheduled task manager's window.
#include "investigate/extensions/uTaskScheduler.h"

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"

namespace ytk {

using namespace forms;

TTaskScheduler* TaskSchedulerForm = nullptr;

TParserAR& TaskCommandParser() {
  if (TParserAR* p = Ctx().ParserAR) return *p;
  static TParserAR none("");
  return none;
}

TTaskScheduler::TTaskScheduler()
    : TExtManagerForm<TTaskSchedulerJobs>(
          TExtFormLayout{"TaskScheduler", "$YTK0395", "t_TaskScheduler", 900, 524, false, false},
          TaskCommandParser()) {
  forms::TFont f;
  f.Height = -13;
  SetFont(f);
  sbRefreshPr->SetHint("$YTK0546");
  FinishLayout();
  Grid->PopupMenu = nullptr;
  // The columns share the window's width (the grid scrolls for longer texts); each is wider than
  // its title in either language.
  SetWidths({160, 130, 160, 130, 190, 136});
  WireCommands();
}

void TTaskScheduler::RefreshList() {
  AddToDebugLog("RefresTaskSchedulerJobsList");
  TExtManagerForm<TTaskSchedulerJobs>::RefreshList();
}

std::string TTaskScheduler::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0260", "$YTK0582", "$YTK0852", "$YTK0883", "$YTK0351"};
  return col >= 0 && col < 6 ? kTitles[col] : "";
}

std::string TTaskScheduler::CellText(int item, int col) const {
  const TTaskSchedulerJob& e = Model.Items[item];
  switch (col) {
    case 0: return Trim(e.FileName).empty() ? TranslateStr("$YTK1117") : Trim(e.FileName);
    case 1: return e.JobName;
    case 2: return e.Descr;
    case 3: return e.LegalCopyright;
    case 4: return e.TaskFolder;
    case 5: return Trim(e.FullCmd);  // the blanks around the task's pieces are no part of what runs
    default: return {};
  }
}

void TTaskScheduler::UpdateButtons(int item) { sbCopyToQurantine->SetEnabled(Model.CheckResult(item) != 0); }

void TTaskScheduler::DrawCell(int col, int row, const RECT& rect, int state) {
  if (row == 0 || !IsItemRow(row, Model.Count())) {
    TManagerForm::DrawCell(col, row, rect, state);
    return;
  }
  // A vouched-for row is green, selected or not; the grid keeps its own background.
  TCanvas* c = Grid->Canvas();
  if (Model.CheckResult(row - 1) == 0) c->Font.Color = clGreen;
  Grid->DrawCellText(rect, CellText(row - 1, col), 0, PathColumn(col) ? TCellEllipsis::Path : TCellEllipsis::End);
}

bool ExecuteTaskScheduler() {
  AddToDebugLog("TaskScheduler 0");
  return ExecuteManagerWindow(TaskSchedulerForm);
}

void TaskSchedulerQuarantineStep() { RunManagerQuarantineStep(TaskSchedulerForm); }

}  // namespace ytk
