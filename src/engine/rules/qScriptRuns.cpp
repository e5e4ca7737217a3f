// Batch runs of database scripts and the repair-wizard engine.
#include "engine/rules/qScriptRuns.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qScriptBases.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/rules/qESUserScript.h"

#ifdef _WIN32
#include "core/files/qFileChange.h"
#include "core/files/qNameFile.h"
#include "core/system/qProcessHelpers.h"
#include "forms/Application.h"
#endif

namespace ytk {

TScriptRunHooks ScriptRunHooks;

namespace {

bool Is64BitWindowsNow() {
  if (ScriptRunHooks.Is64BitWindows) return ScriptRunHooks.Is64BitWindows();
#ifdef _WIN32
  return !GetSysWow64Folder().empty();
#else
  return false;
#endif
}

void AfterScript(bool is64Bit) {
#ifdef _WIN32
  if (is64Bit) RevertWow64Redirection();
#else
  (void)is64Bit;
#endif
}

std::unique_ptr<TYtkUserScriptIntf> NewUserScript() {
  std::unique_ptr<TYtkUserScriptIntf> s = ScriptRunHooks.NewUserScript ? ScriptRunHooks.NewUserScript() : nullptr;
  if (!s) AddToLog("$YTK3719", kLogError);
  return s;
}

void Send(TYtkUserScriptIntf& s, const char* command, const std::string& param) {
  s.SendCommandNoResult(1, command, param);
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The engine that records a run's repairs, with the records File already holds, so that one
// run's repairs never cost the undo of an earlier one. UnreadableOld: File was there but could
// not be read.
std::unique_ptr<TQBackupEngine> OpenRunBackup(const std::string& file, bool* unreadableOld) {
  auto backup = std::make_unique<TQBackupEngine>();
  *unreadableOld = false;
  if (DefaultPathEnv().FileExists(file) && !LoadBackupFile(*backup, file)) {
    *unreadableOld = true;
    backup = std::make_unique<TQBackupEngine>();  // no half-loaded records
  }
  return backup;
}

// Whether File can be written where it is to be: a repair whose backup could not be kept must
// not be made.
// The probe is made new and never opens what already lies at its name: a link planted there must
// not lead the administrator's write elsewhere.
bool BackupWritable(const std::string& file) {
#ifdef _WIN32
  const std::string probe = file + "." + std::to_string(GetCurrentProcessId()) + ".probe";
  TReached made;
  if (CreateFileAt(probe, &made) != TObjectCheck::kSame) return false;
  return made.Api->Delete(made.Object) == kFsOk;
#else
  const std::string probe = file + ".probe";
  std::FILE* f = std::fopen(probe.c_str(), "wbx");
  if (!f) return false;
  const bool closed = std::fclose(f) == 0;
  std::remove(probe.c_str());
  return closed;
#endif
}

// A fixing run's backup past the one gate (RepairBackupReady), written after every script that
// recorded something. Where File cannot be written the run gets no engine: it repairs nothing,
// and the gate's one line says so.
class TRepairBackup {
 public:
  explicit TRepairBackup(std::string file) : file_(std::move(file)) {
    engine_ = OpenRunBackup(file_, &unreadableOld_);
    if (!RepairBackupReady(file_)) engine_.reset();
    saved_ = engine_ ? engine_->Records().size() : 0;
  }
  // Null where no repair may be made.
  TQBackupEngine* Engine() const { return engine_.get(); }
  // Writes the records added since the last write (Always: also none, when this run has not
  // written the file yet); false when that failed, after which no further repair may be made.
  bool Save(bool always = false) {
    if (!engine_) return true;
    if (engine_->Records().size() == saved_ && !(always && !written_)) return true;
    if (!WriteWizardBackup(*engine_, file_, unreadableOld_)) return false;
    unreadableOld_ = false;
    written_ = true;
    saved_ = engine_->Records().size();
    return true;
  }

 private:
  std::string file_;
  std::unique_ptr<TQBackupEngine> engine_;
  bool unreadableOld_ = false;
  bool written_ = false;
  size_t saved_ = 0;
};

// What a wizard script's Fix answered: 1 its change was made and read back, 2 it changed nothing
// and only offered the report's cure line; anything else is no repair.
enum class TFixOutcome { NotRepaired, Repaired, Offered };

TFixOutcome FixOutcome(const std::string& answer) {
  int32_t n = 0;
  if (!TryStrToInt(answer, &n)) return TFixOutcome::NotRepaired;
  if (n == 1) return TFixOutcome::Repaired;
  if (n == 2) return TFixOutcome::Offered;
  return TFixOutcome::NotRepaired;
}

void ExecuteSysChk(const THostCommandHandler& commands, bool ipu, bool fix) {
  std::unique_ptr<TYtkUserScriptIntf> script = NewUserScript();
  if (!script) return;
  EngineContext& ctx = Ctx();
  // The cure lines of both bases stay together for the report: the scan starts the list afresh.
  std::unique_ptr<TScriptBase> own;
  TScriptBase* base = ipu ? static_cast<TScriptBase*>(ctx.SystemIPU) : ctx.SystemCheck;
  if (!base) {
    if (ipu)
      own = std::make_unique<TSystemIPU>(BaseFolder);
    else
      own = std::make_unique<TSystemCheck>(BaseFolder);
    base = own.get();
  }
  base->LoadBase();
  script->SetQuarantineFolder(GetWorkFolder(RemovalSettings(), kQuarantineFolderName, false));
  script->SetCommandHandler(commands);
  // A repairing run tells its scripts by the mode word the wizard scripts know, and files each
  // script's registry changes under "<BASE>.<number>" in the base's backup file.
  const std::string stem = ipu ? "sysipu" : "syscheck";
  std::unique_ptr<TRepairBackup> repairBackup = fix ? std::make_unique<TRepairBackup>(WizardBackupFileName(stem)) : nullptr;
  TQBackupEngine* backup = repairBackup ? repairBackup->Engine() : nullptr;
  if (!backup) fix = false;
  // Written after every script that recorded something, so that what one script repaired can be
  // undone even when a later one ends the run; a backup that cannot be written ends the repairs.
  auto saveBackup = [&] {
    if (repairBackup && !repairBackup->Save()) fix = false;
  };
  try {
    const int32_t count = static_cast<int32_t>(base->Scripts.size());
    Send(*script, "MAIN-PROGRESS-POS", "0");
    Send(*script, "MAIN-PROGRESS-MAX", std::to_string(count));
    if (ctx.Progress) ctx.Progress->AddMax(count);
    for (int32_t i = 0; i < count; ++i) {
      if (ctx.Progress) ctx.Progress->Step(1);
      if (ctx.StopFlag) break;
      if (ctx.PauseFlag) {
        Send(*script, "MAIN-STATUSBAR", "$YTK0701");
        while (ctx.PauseFlag && !ctx.StopFlag) PumpEngineMessages();
        if (ctx.StopFlag) break;
        Send(*script, "MAIN-STATUSBAR", "$YTK0965");
      }
      SleepBeforeItem();
      Send(*script, "MAIN-PROGRESS-POS", std::to_string(i));
      const TYTKSysChkScript& rec = base->Scripts[static_cast<size_t>(i)];
      const std::string name = ExpandCompressedText(rec.Name);
      Send(*script, "MAIN-STATUSBAR", "$YTK0747 " + name);
      std::string text = ExpandCompressedText(rec.Script);
      if (backup) backup->SetBackupID(WizardBackupID(stem, i + 1));
      script->SetBackupEngine(fix ? backup : nullptr);
      if (!script->ExecuteScriptText(fix ? "FIX" : "", text, false, name)) {
        if (ipu) {
          AddToLog("$YTK0664 " + std::to_string(i), kLogError);
        } else {
          AddToLog("$YTK0664 " + std::to_string(i) + " \"" + name + "\"", kLogError);
          AddToLog(text, kLogPlain);
        }
      }
      saveBackup();
      WipeScriptText(text);
      if (i % 5 == 0) PumpEngineMessages();
    }
    if (!ipu) Send(*script, "MAIN-STATUSBAR", "");
  } catch (const std::exception& e) {
    AddToDebugLog(std::string("Script base run ended: ") + e.what());
  }
  script->SetBackupEngine(nullptr);
  // Also after a stop or an error: the repairs already made must stay undoable.
  saveBackup();
}

}  // namespace

bool RepairBackupReady(const std::string& file) {
#ifdef _WIN32
  const std::string folder = ExtractFilePath(file);
  if (!folder.empty()) ForceWorkFolder(RemovalSettings(), folder);
#endif
  if (BackupWritable(file)) return true;
  AddToLog("$YTK5509 " + file, kLogError);
  return false;
}

bool WriteWizardBackup(const TQBackupEngine& engine, const std::string& file, bool unreadableOld) {
  if (unreadableOld) {
    const std::string bad = file + ".bad";
    std::remove(bad.c_str());
    if (std::rename(file.c_str(), bad.c_str()) != 0)
      AddToLog("$YTK3720 " + file, kLogError);
  }
  if (SaveBackupFile(engine, file)) return true;
  AddToLog("$YTK3721 " + file, kLogError);
  return false;
}

bool WizardIs64BitWindows() { return Is64BitWindowsNow(); }

std::string WizardBackupFileName(const std::string& dbName) {
  return NormalizeFolderPath(GetWorkFolder(RemovalSettings(), kBackupFolderName, true)) +
         WithoutExtension(Trim(ExtractFileName(dbName))) + ".zbk";
}

std::string WizardBackupID(const std::string& dbName, int32_t id) {
  return AnsiUpperCase(Trim(WithoutExtension(Trim(ExtractFileName(dbName))))) + "." + std::to_string(id);
}

void PumpEngineMessages() {
  if (ScriptRunHooks.PumpMessages) {
    ScriptRunHooks.PumpMessages();
    return;
  }
#ifdef _WIN32
  forms::Application().ProcessMessages();
#endif
}

std::string WizardMainBlock(bool is64Bit) {
  const std::string check = is64Bit ? "Check64" : "Check";
  const std::string fix = is64Bit ? "Fix64" : "Fix";
  return " begin if AFilename = 'FIX' then OutRes := IntToStr(" + fix +
         ") else if AFilename = 'SUPERFIX' then begin SetupYTK('ExtDelete=Y');OutRes := IntToStr(" + fix +
         "); end else OutRes := IntToStr(" + check + "); end.";
}

void ExecuteSysChkEV(const THostCommandHandler& commands, bool fix) { ExecuteSysChk(commands, false, fix); }
void ExecuteSysChkIPU(const THostCommandHandler& commands, bool fix) { ExecuteSysChk(commands, true, fix); }

int32_t ExecuteWizard(const std::string& dbName, int32_t checkLevel, int32_t fixLevel,
                      const THostCommandHandler& commands, const TSetupTextHandler& setup, bool useBackup,
                      int32_t checkID, const std::vector<std::string>& deletedFiles) {
  EngineContext& ctx = Ctx();
  const std::string stem = WithoutExtension(Trim(ExtractFileName(dbName)));
  const std::string section = "WIZARD-" + AnsiUpperCase(Trim(stem));
  ctx.XMLLogger.DeleteSection(section);
  // Only the file name: a name from a script must not reach outside the base and backup folders.
  if (checkLevel < 1 || checkLevel > 3) return -1;
  const std::string db = stem + ".ytk";

  TCustomScripts base;
  if (!base.LoadBase(BaseFolder + db)) return -1;
  std::unique_ptr<TYtkUserScriptIntf> script = NewUserScript();
  if (!script) return -1;

  // A run that repairs with a backup passes the gate of every fixing run first; one that cannot
  // keep its backup repairs nothing: its Fixes still run, under a registry that refuses every
  // change, so that a line only offered for the report's script is still offered. Without a
  // backup asked for, the caller (a technician's own script) takes the repairs as they come.
  std::unique_ptr<TRepairBackup> repairBackup;
  bool offerOnly = false;
  if (useBackup && fixLevel >= 0) {
    repairBackup = std::make_unique<TRepairBackup>(WizardBackupFileName(db));
    offerOnly = !repairBackup->Engine();
  }
  TQBackupEngine* backup = repairBackup ? repairBackup->Engine() : nullptr;
  if (fixLevel < 0) fixLevel = INT32_MAX;

  const bool is64Bit = Is64BitWindowsNow();
  int32_t result = 0;
  int32_t repairs = 0;
  bool stopped = false;
  script->SetQuarantineFolder(GetWorkFolder(RemovalSettings(), kQuarantineFolderName, false));
  script->SetCommandHandler(commands);
  script->SetDeletedFiles(deletedFiles);
  // The main block's SUPERFIX branch hands "ExtDelete=Y" to this handler.
  script->SetSetupHandler(setup);
  try {
    const int32_t count = static_cast<int32_t>(base.Scripts.size());
    Send(*script, "MAIN-PROGRESS-POS", "0");
    Send(*script, "MAIN-PROGRESS-MAX", std::to_string(count));
    if (ctx.Progress) ctx.Progress->AddMax(count);
    for (int32_t i = 0; i < count; ++i) {
      const TYTKCustomScript& rec = base.Scripts[static_cast<size_t>(i)];
      if (checkID >= 0 && rec.Id != checkID) continue;
      if (ctx.Progress) ctx.Progress->Step(1);
      if (ctx.StopFlag) {
        stopped = true;
        break;
      }
      Send(*script, "MAIN-PROGRESS-POS", std::to_string(i));
      std::string text = Trim(ExpandCompressedText(rec.Script)) + "\r\n" + WizardMainBlock(is64Bit);
      const std::string name = TranslateStr(ExpandCompressedText(rec.Name));
      if (i % 5 == 0) Send(*script, "MAIN-STATUSBAR", "$YTK0747 " + name);
      const uint32_t savedAccess = RegistryExtraAccess;
      auto restore = [&] {
        script->SetBackupEngine(backup);
        RegistryExtraAccess = savedAccess;
        AfterScript(is64Bit);
      };
      script->SetBackupEngine(backup);
      try {
        if (script->ExecuteScriptText("CHECK", text, false, name)) {
          restore();
          const std::string level = script->OutRes();
          AddToDebugLog(db + " = " + std::to_string(rec.Id) + " = " + level);
          int32_t n = 0;
          if (!TryStrToInt(level, &n)) n = 0;
          if (n > 0 && n >= checkLevel) {
            ++result;
            AddToLog(" >> " + name, kLogWarning);
            TFixOutcome outcome = TFixOutcome::NotRepaired;
            // Filed under the script's own id, so that the wizard window can undo this repair.
            if (backup) backup->SetBackupID(WizardBackupID(db, rec.Id));
            if (n >= fixLevel) {
              // Fix answers 1 only when its read-back shows the change: a write that was refused
              // or had no effect must not read as repaired, nor a line only offered.
              bool ran;
              if (offerOnly) {
                TQBackupEngine none;
                ScopedRegistryBackup refuseAll(none, [] { return false; });
                ran = script->ExecuteScriptText("FIX", text, false, name);
              } else {
                ran = script->ExecuteScriptText("FIX", text, false, name);
              }
              if (ran) {
                restore();
                outcome = FixOutcome(script->OutRes());
              }
              // Nothing could change: the gate's line already says why nothing was repaired.
              if (offerOnly && outcome != TFixOutcome::Offered) outcome = TFixOutcome::NotRepaired;
              if (outcome == TFixOutcome::Repaired) {
                ++repairs;
                AddToLog(" >>> " + name + " - $YTK1600", kLogWarning);
              } else if (outcome == TFixOutcome::Offered) {
                AddToLog(" >>> " + name + " - $YTK7501", kLogInfo);
              } else if (!offerOnly) {
                AddToLog(" >>> " + name + " - $YTK5700", kLogError);
              }
              // What this repair changed is undoable before the next one starts; a backup that
              // cannot be written ends the repairs, not the offers.
              if (repairBackup && !repairBackup->Save()) offerOnly = true;
            }
            ctx.XMLLogger.AddLine(section, "<ITEM ID=\"" + std::to_string(rec.Id) + "\" Level=\"" + XmlEscape(level) +
                                               "\" Fixed=\"" + (outcome == TFixOutcome::Repaired ? "1" : "0") +
                                               (outcome == TFixOutcome::Offered ? "\" Offered=\"1" : "") + "\" />");
          }
        }
      } catch (const std::exception&) {
        restore();
        AddToDebugLog("Error, script id = " + std::to_string(rec.Id));
      }
      WipeScriptText(text);
      SleepBeforeItem();
      Send(*script, "MAIN-PROGRESS-POS", std::to_string(i));
      if (i % 5 == 0) PumpEngineMessages();
    }
  } catch (const std::exception& e) {
    AddToDebugLog(std::string("Wizard run ended: ") + e.what());
  }
  if (!stopped) Send(*script, "MAIN-STATUSBAR", "");
  script->SetBackupEngine(nullptr);
  // Also after a stop or an error, and after a repair that did not take whole: whatever it
  // changed must stay undoable. A run that repaired leaves its backup file even where its
  // repairs recorded nothing.
  if (repairBackup) repairBackup->Save(repairs > 0);
  return result;
}

void RunCleanupWizard(const std::vector<std::string>& deletedFiles, const THostCommandHandler& commands,
                      const TSetupTextHandler& setup) {
  ExecuteWizard("exc", 2, 2, commands, setup, true, -1, deletedFiles);
}

}  // namespace ytk
