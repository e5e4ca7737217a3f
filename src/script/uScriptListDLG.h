// The three script list windows of one design: the repair scripts (TSysRepair), the standard
// scripts (TStdScriptsDLG) and the backup scripts (TBackupScriptsDLG). Each lists the scripts of
// its base and runs the checked ones, in order, on the thread's main script object.
#pragma once

#include <string>
#include <vector>

#include "engine/bases/qScriptBases.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk {

// What tells the three windows apart.
struct TScriptListKind {
  const char* formName;
  const char* caption;
  const char* helpKeyword;
  const char* runName;
  const char* runCaption;
  bool hasStop;           // a Stop button, which also ends the run between scripts
  const char* closeName;
  const char* closeCaption;
  const char* logPrefix;  // the log line before each script (empty: none); it also names the script
  bool logOffDuringRun;   // script logging off unless DEBUG
  bool hourglass;
  const char* endMessage;
  bool endAlways;         // the end message also after a stop
};

class TScriptListDLG : public forms::TForm {
 public:
  // Fills the list (reloading the base), shows the window modally, then switches the main
  // script object's logging on, whatever it was. True only for the OK result, never given.
  bool Execute();
  void FillScriptList();
  // "N. caption" for every script of the base.
  std::vector<std::string> ListLines() const { return cbRepairScriptList->Items(); }
  bool RunActive() const { return running_; }

  forms::TCheckListBox* cbRepairScriptList;
  forms::TPanel* pnButtons;
  forms::TBitBtn* mbRun;
  forms::TBitBtn* mbStopScript;  // null in the repair window
  forms::TBitBtn* mbClose;

 protected:
  explicit TScriptListDLG(const TScriptListKind& kind);
  // The question before a run of Checked scripts.
  virtual std::string Question(int checked) const = 0;
  // The base of the engine context (reloaded), or one of the window's own.
  virtual bool LoadScripts(std::vector<TYTKSysChkScript>& scripts) = 0;

 private:
  void RunClick();
  void StopClick();
  const TScriptListKind& kind_;
  // The window's copy: nothing that reloads the shared base can move it under a run.
  std::vector<TYTKSysChkScript> scripts_;
  bool running_ = false;
};

class TSysRepair : public TScriptListDLG {
 public:
  TSysRepair();

 protected:
  std::string Question(int checked) const override;
  bool LoadScripts(std::vector<TYTKSysChkScript>& scripts) override;
};

class TStdScriptsDLG : public TScriptListDLG {
 public:
  TStdScriptsDLG();

 protected:
  std::string Question(int checked) const override;
  bool LoadScripts(std::vector<TYTKSysChkScript>& scripts) override;
};

class TBackupScriptsDLG : public TScriptListDLG {
 public:
  TBackupScriptsDLG();

 protected:
  std::string Question(int checked) const override;
  bool LoadScripts(std::vector<TYTKSysChkScript>& scripts) override;
};

// Each creates its window, runs Execute and frees it.
bool ExecuteSysRepair();
bool ExecuteStdScripts();
bool ExecuteBackupScripts();

}  // namespace ytk
