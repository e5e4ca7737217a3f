// The script list windows.
#include "script/uScriptListDLG.h"

#include <windows.h>

#include <memory>

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/rules/qESUserScript.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"
#include "script/qUserScripting.h"
#include "script/uRunScript.h"

namespace ytk {

using namespace forms;

namespace {

const TScriptListKind kRepairKind{"SysRepair", "$YTK0143", "System_Restore", "mbRunRepair", "$YTK0187", false,
                                  "mbClose", "$YTK0266", "", true, false, "$YTK0146", true};
const TScriptListKind kStdKind{"StdScriptsDLG", "$YTK1048", "t_stdscripts", "mbRunScripts", "$YTK0188", true,
                               "sbCancel", "$YTK0266", "$YTK0192: ", false, false, "$YTK0995", false};
const TScriptListKind kBackupKind{"BackupScriptsDLG", "$YTK1186", "t_Backup", "mbRunScripts", "$YTK1187", true,
                                  "mbCancel", "$YTK0266", "$YTK1173: ", false, true, "$YTK1169", false};

// Reloads the engine context's base, or a base of the window's own when the context has none.
template <class Base>
bool LoadInto(Base* shared, std::vector<TYTKSysChkScript>& scripts) {
  std::unique_ptr<Base> own;
  if (!shared) {
    own = std::make_unique<Base>(BaseFolder);
    shared = own.get();
  }
  const bool ok = shared->LoadBase();
  scripts = shared->Scripts;
  return ok;
}

}  // namespace

TScriptListDLG::TScriptListDLG(const TScriptListKind& kind) : TForm(nullptr, kind.formName), kind_(kind) {
  SetCaption(kind.caption);
  HelpKeyword = kind.helpKeyword;
  SetClientSize(460, 320);
  MinWidth = 400;
  MinHeight = 200;
  Position = TFormPosition::ScreenCenter;
  KeyPreview = true;
  pnButtons = new TPanel(this, "pnButtons");
  pnButtons->SetBounds(0, 280, 460, 40);
  pnButtons->SetAlign(TAlign::Bottom);
  mbRun = new TBitBtn(pnButtons, kind.runName, TBitBtnKind::Custom, kind.runCaption);
  mbRun->SetBounds(8, 7, 234, 26);
  mbStopScript = nullptr;
  if (kind.hasStop) {
    mbStopScript = new TBitBtn(pnButtons, "mbStopScript", TBitBtnKind::Abort, "$YTK0597");
    mbStopScript->SetBounds(246, 7, 100, 26);
    mbStopScript->SetHint("$YTK0600");
    mbStopScript->ModalResult = mrNone;  // the stop picture only: Stop leaves the window open
    mbStopScript->OnClick = [this](TControl&) { StopClick(); };
    mbStopScript->SetEnabled(false);
    SetRunPicture(mbStopScript, SharedPictures().Stop);
  }
  mbClose = new TBitBtn(pnButtons, kind.closeName, TBitBtnKind::Cancel, kind.closeCaption);
  mbClose->SetBounds(352, 7, 100, 26);
  if (kind.hasStop) SetRunPicture(mbClose, SharedPictures().Cancel);
  // Through Close, and not while a script runs.
  mbClose->ModalResult = mrNone;
  mbClose->OnClick = [this](TControl&) {
    if (!running_) Close();
  };
  cbRepairScriptList = new TCheckListBox(this, "cbRepairScriptList");
  cbRepairScriptList->SetBounds(0, 0, 460, 280);
  cbRepairScriptList->SetAlign(TAlign::Client);
  mbRun->OnClick = [this](TControl&) { RunClick(); };
  // Closing under a running script would free the window its loop still walks.
  KeepOpenWhile(*this, [this] { return running_; });
  TranslateForm(*this);
}

void TScriptListDLG::FillScriptList() {
  cbRepairScriptList->Clear();
  LoadScripts(scripts_);  // a base that cannot be loaded gives an empty list
  std::vector<std::string> lines;
  for (size_t i = 0; i < scripts_.size(); ++i)
    lines.push_back(std::to_string(i + 1) + ". " + TranslateStr(ExpandCompressedText(scripts_[i].Name)));
  // An empty window would look like a list still loading: it says there is nothing to run.
  const bool none = scripts_.empty();
  if (none) lines.push_back(TranslateStr("$YTK3309"));
  cbRepairScriptList->SetItems(lines);
  cbRepairScriptList->SetEnabled(!none);
  mbRun->SetEnabled(!none);
}

bool TScriptListDLG::Execute() {
  if (mbStopScript) mbStopScript->SetEnabled(false);
  FillScriptList();
  struct LogOn {
    ~LogOn() {
      if (TYtkUserScript* s = MainUserScript()) s->SetLogEnabled(true);
    }
  } logOn;
  return ShowModal() == mrOk;
}

void TScriptListDLG::RunClick() {
  // A second run would re-enter the script object that a pumping script is still using.
  if (running_) return;
  running_ = true;
  mbRun->SetEnabled(false);
  if (mbStopScript) mbStopScript->SetEnabled(true);
  std::unique_ptr<THourglass> hourglass;
  if (kind_.hourglass) hourglass = std::make_unique<THourglass>();
  struct Restore {
    TScriptListDLG* self;
    ~Restore() {
      self->mbRun->SetEnabled(true);
      if (self->mbStopScript) self->mbStopScript->SetEnabled(false);
      self->running_ = false;
    }
  } restore{this};

  std::vector<int> checked;
  for (int i = 0; i < cbRepairScriptList->ItemCount() && i < static_cast<int>(scripts_.size()); ++i)
    if (cbRepairScriptList->Checked(i)) checked.push_back(i);
  if (checked.empty()) {
    TransMessageDlg("$YTK0482", mtError, mbOK, 0);
    return;
  }
  if (TransMessageDlg(Question(static_cast<int>(checked.size())), mtConfirmation, mbYesNo, 0) != mrYes) return;
  TYtkUserScript* script = MainUserScript();
  if (!script) {
    AddToLog("$YTK0681: no script object", kLogError);
    return;
  }
  EngineContext& ctx = Ctx();
  if (kind_.hasStop) ctx.StopFlag = 0;
  struct LogBack {
    TYtkUserScript* script;
    bool on;
    ~LogBack() {
      if (on) script->SetLogEnabled(true);
    }
  } logBack{script, kind_.logOffDuringRun};
  if (kind_.logOffDuringRun && !DebugMode) script->SetLogEnabled(false);
  bool stopped = false;
  for (int i : checked) {
    if (static_cast<size_t>(i) >= scripts_.size()) break;
    const std::string line = cbRepairScriptList->Item(i);
    const bool named = kind_.logPrefix[0] != 0;
    if (named) AddToLog(kind_.logPrefix + line, kLogInfo);
    std::string text = ExpandCompressedText(scripts_[static_cast<size_t>(i)].Script);
    struct Wipe {
      std::string& text;
      ~Wipe() { WipeScriptText(text); }
    } wipe{text};
    // A text that does not compile only costs its own run; an error or a stop inside a run ends
    // the list, so no later script runs on what that one left half done.
    if (!script->ExecuteScriptText("", text, false, named ? line : std::string()) && script->LastRunFailed()) {
      if (!script->LastRunStopped) TransMessageDlg("$YTK0681: " + script->LastRunError, mtError, mbOK, 0);
      return;
    }
    if (kind_.hasStop && ctx.StopFlag) {
      stopped = true;
      break;
    }
  }
  if (!stopped || kind_.endAlways) TransMessageDlg(kind_.endMessage, mtInformation, mbOK, 0);
}

void TScriptListDLG::StopClick() {
  if (TYtkUserScript* s = MainUserScript()) s->RequestAbort();
  Ctx().StopFlag = 1;
}

TSysRepair::TSysRepair() : TScriptListDLG(kRepairKind) {}
std::string TSysRepair::Question(int checked) const { return "$YTK1293 " + std::to_string(checked); }
bool TSysRepair::LoadScripts(std::vector<TYTKSysChkScript>& scripts) {
  return LoadInto(Ctx().SystemRepair, scripts);
}

TStdScriptsDLG::TStdScriptsDLG() : TScriptListDLG(kStdKind) {}
std::string TStdScriptsDLG::Question(int) const { return "$YTK0188 ?"; }
bool TStdScriptsDLG::LoadScripts(std::vector<TYTKSysChkScript>& scripts) {
  return LoadInto(Ctx().StdScripts, scripts);
}

TBackupScriptsDLG::TBackupScriptsDLG() : TScriptListDLG(kBackupKind) {}
std::string TBackupScriptsDLG::Question(int checked) const {
  return "$YTK1174: " + std::to_string(checked) + ". $YTK0849 ?";
}
bool TBackupScriptsDLG::LoadScripts(std::vector<TYTKSysChkScript>& scripts) {
  return LoadInto(Ctx().BackupScripts, scripts);
}

bool ExecuteSysRepair() {
  auto w = std::make_unique<TSysRepair>();
  return w->Execute();
}
bool ExecuteStdScripts() {
  auto w = std::make_unique<TStdScriptsDLG>();
  return w->Execute();
}
bool ExecuteBackupScripts() {
  auto w = std::make_unique<TBackupScriptsDLG>();
  return w->Execute();
}

}  // namespace ytk
