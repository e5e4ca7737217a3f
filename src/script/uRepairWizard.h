// The troubleshooting wizard: runs the check part of every script of a category's base, lists
// the problems at or above the chosen level, fixes the checked ones with every registry change
// recorded in the category's backup file, and undoes fixes per script: those of the category, and
// those the scan's system check, vulnerability check and clean-up after deletions recorded.
#pragma once

#include <string>
#include <vector>

#include "engine/bases/qScriptBases.h"
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk {

class TRepairWizard : public forms::TForm {
 public:
  TRepairWizard();

  // Selects the first category and the second level, switches the main script object's logging
  // off while the window is shown and on again after. True only for the OK result, never given.
  bool Execute();

  // The base file of category Index ("tsw.ytk", ...); empty for another index.
  static std::string CategoryBaseName(int index);
  // Backup\<base>.zbk in the backup work folder, where the engine's wizard run keeps it too.
  std::string BackupFileName() const;
  // The base name without extension, upper-cased, "." and the script id.
  std::string BackupID(int32_t scriptId) const;

  void SearchProblems();
  // The checked problems' fixes; the lines whose Fix answered that its change took are marked
  // for FixedLines.
  void FixProblems();
  void LoadUndoList();
  void UndoChecked();
  // True while a search or a fix runs (the window then refuses to close).
  bool Busy() const { return busy_; }

  TCustomScripts Scripts;
  std::string BaseName;
  int Threshold = 2;
  bool StopRequested = false;
  // Of the last search: the checks of the category, and those whose check part ran to its end.
  int ChecksTotal = 0, ChecksRun = 0;
  // Of the last fixing: the lines of clProblems that were fixed (Fix answered 1).
  std::vector<int> FixedLines;

  forms::TPanel* pnTop;
  forms::TLabel *lbCategory, *lbLevel;
  forms::TComboBox *cbCategory, *cbLevel;
  forms::TPageControl* PageControl1;
  forms::TTabSheet *tsCheckFix, *tsUndo;
  forms::TBitBtn *mbStart, *mbStop, *mbFixProblems, *mbCancel, *mbUndo, *mbClose;
  forms::TCheckListBox *clProblems, *clUndo;
  forms::TPanel* pReboot;
  forms::TLinkLabel* lbReboot;
  forms::TProgressBar* ProgressBar;
  forms::TPopupMenu* pmListMenu;
  forms::TMenuItem *pmSelectAll, *pmUnSelectAll, *pmInvertSelect;

 private:
  void StartClick();
  void FixClick();
  void UndoClick();
  void PageChange();
  void CategoryChange();
  void RebootClick();
  void ProblemsChecked();
  void UndoListChecked();
  void SetChecks(int how);  // 0 none, 1 all, 2 invert
  void TakeChoices();
  void LoadBase();
  // While a loop runs, nothing that reloads Scripts can be reached.
  void SetBusy(bool on);
  // The lines of the scan's backup file of Stem, after the category's own: each script of its
  // base (Names, Ids) that has records there, by the file's date, Label and the script's name,
  // then each other backup id of the file by itself (a script an update took out of its base).
  void AddScanUndoLines(const std::string& stem, const std::string& label, const std::vector<std::string>& names,
                        const std::vector<int32_t>& ids);
  struct UndoLine {
    std::string File, ID;
  };
  std::vector<size_t> problemIndex_;  // the script index of each line of clProblems
  std::vector<UndoLine> undoLines_;   // the backup file and id of each line of clUndo
  bool busy_ = false;
};

// Creates the wizard, shows it and frees it.
bool ExecuteRepairWizard();

}  // namespace ytk
