// Batch runs of the system-check and vulnerability script bases, the repair-wizard engine that
// checks and fixes through a wizard database with a registry backup, and the two calls through
// which scripts report a suspicious file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/qUserScriptIntf.h"

namespace ytk {

// What the runners need from the layers around them, set at start-up (tests replace them).
struct TScriptRunHooks {
  // A fresh script object of the script host for one run; empty (or null answered): the runs
  // log that no script host is there and do nothing.
  std::function<std::unique_ptr<TYtkUserScriptIntf>()> NewUserScript;
  // Lets the window handle its pending messages; empty: the platform's message pump.
  std::function<void()> PumpMessages;
  // Chooses the wizard's 64-bit main block; empty: whether the system has a WOW64 folder.
  std::function<bool()> Is64BitWindows;
};
extern TScriptRunHooks ScriptRunHooks;

// ScriptRunHooks.PumpMessages, or the platform's message pump when that is empty.
void PumpEngineMessages();

// The main block appended to every wizard script, for 64-bit Windows or not.
std::string WizardMainBlock(bool is64Bit);
// Which main block the wizard runs append: ScriptRunHooks.Is64BitWindows, else whether the
// system has a WOW64 folder.
bool WizardIs64BitWindows();
// The backup file of the wizard database DBName (its file name; the extension is dropped):
// Backup\<name>.zbk in the backup work folder, without the date level.
std::string WizardBackupFileName(const std::string& dbName);
// The backup id under which a repair of the wizard database DBName's script Id is recorded:
// the name without folder and extension, upper-cased, "." and the id ("TSW.12"). The wizard
// window undoes by it, whichever run made the repair.
std::string WizardBackupID(const std::string& dbName, int32_t id);
// The one gate every repair passes before it changes anything: whether File, its backup, can be
// written where it is to be (the folder is made when missing). False, with the one line that
// says nothing is repaired automatically, where it cannot.
bool RepairBackupReady(const std::string& file);
// Writes the engine's records to File; false, with a log line, when they could not be. A file
// that was there but could not be read is kept beside it as File + ".bad", since its records
// may be another run's only undo.
bool WriteWizardBackup(const TQBackupEngine& engine, const std::string& file, bool unreadableOld);

// Every script of "syscheck.ytk" (EV) or "sysipu.ytk" (IPU), with progress and status through
// the host commands; the stop flag ends the run, the pause flag holds it. The scripts' cure lines
// join those already in the thread's SysCheckMenu. Fix: the scripts get "FIX" as AFileName and
// repair what they find; the registry changes of script number n are recorded under
// "SYSCHECK.n" (or "SYSIPU.n") and added to Backup\syscheck.zbk (sysipu.zbk), written after each
// script that recorded anything. Where that file cannot be written nothing is repaired.
void ExecuteSysChkEV(const THostCommandHandler& commands, bool fix = false);
void ExecuteSysChkIPU(const THostCommandHandler& commands, bool fix = false);

// Runs the wizard database ADBName (its file name only) with check level 1 to 3: -1 for another
// level or a database that does not load, else the number of scripts whose level reached the
// check level. Those at or above FixLevel (below 0: none) are repaired. Fix answers 1 when its
// read-back found the change made: logged as fixed, reported Fixed="1"; 2 when it changed
// nothing and only offered the report's cure line: logged as offered, reported Fixed="0"
// Offered="1"; anything else: a level-10 line says it was not repaired. Every finding becomes an
// ITEM of the XML section "WIZARD-<NAME>". With backup, a run that repairs first checks that
// Backup\<db>.zbk can be written, as the batch runs do, and repairs nothing where it cannot (one
// line says so); the repairs' records join those of the file, written after each repair that
// recorded anything (also after a stop).
// A negative CheckID runs every script, else only the one with that Id. DeletedFiles: what each
// script's SysCleanGetFilesList gives (the clean-up database judges its entries by it).
int32_t ExecuteWizard(const std::string& dbName, int32_t checkLevel, int32_t fixLevel,
                      const THostCommandHandler& commands, const TSetupTextHandler& setup, bool useBackup,
                      int32_t checkID, const std::vector<std::string>& deletedFiles = {});

// The registry clean-up's run of the clean-up database "exc" (check and fix level 2, backup)
// over the files the deletion removed.
void RunCleanupWizard(const std::vector<std::string>& deletedFiles, const THostCommandHandler& commands,
                      const TSetupTextHandler& setup);

// Windows only. A script's report of a suspicious file (or the file of a class ID): logged and
// added to the found threats unless the known-files check trusts it; quarantined when the scan
// quarantines suspicious files. AFileList: comma-separated masks that mark the file as a known
// component of AVirus.
bool AddEvAlarmByName(const std::string& name, const std::string& virus, const std::string& fileList);
bool AddEvAlarmByCLSID(const std::string& clsid, const std::string& virus, const std::string& fileList);

}  // namespace ytk
