// The script object: runs one script text at a time in our interpreter against the system's
// function library, and carries the state the function families keep between calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/qxml.h"
#include "core/system/qProcessKill.h"
#include "engine/qUserScriptIntf.h"
#include "pascal/Interpreter.h"

namespace ytk {

class TRegistry;

struct TScriptProcess {
  uint32_t PID = 0;
  std::string ExeFileName;  // the image path (or name), lower case
};

// What the script families ask of the running system; natively a null form answers "nothing".
class IScriptPlatform {
 public:
  virtual ~IScriptPlatform() = default;
  // Dispatches the GUI thread's pending messages so the window and its Stop buttons stay alive.
  virtual void PumpMessages() = 0;
  virtual uint32_t TickCount() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // The process command line as the system gives it (program path first).
  virtual std::string CommandLine() = 0;
  virtual std::string ProgramPath() = 0;
  // False when the variable is not set.
  virtual bool GetEnv(const std::string& name, std::string* value) = 0;
  virtual std::string TempFolder() = 0;
  // The Windows folder the system reports (GetWindowsDirectory); empty where there is none.
  virtual std::string WindowsFolder() = 0;
  // GetSystemMetrics(SM_CLEANBOOT): 0 normal start, 1 safe mode, 2 safe mode with networking.
  virtual int32_t BootMode() = 0;
  virtual bool Is64BitWindows() = 0;
  // The processes the process-information API lists, and those of the system's own list.
  virtual std::vector<TScriptProcess> Processes() = 0;
  virtual std::vector<TScriptProcess> NativeProcesses() = 0;
  // Ends the process with exit code 0 (once more with the debug privilege on failure).
  virtual bool KillProcess(uint32_t pid) = 0;
  // Ends process PID only when IsIt says yes to what it is now (KillProcessIf); Now receives
  // what was read.
  virtual TKillOutcome KillProcessIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt,
                                     TProcessNow* now) = 0;
  virtual uint32_t OwnProcessId() = 0;
  // A program started with CommandLine and the window show mode; null when it could not be.
  virtual void* StartProcess(const std::string& commandLine, int32_t showMode) = 0;
  // True once the process has ended; waits at most Ms.
  virtual bool WaitProcess(void* process, uint32_t ms) = 0;
  virtual void EndProcess(void* process) = 0;
  virtual void CloseProcess(void* process) = 0;
};
IScriptPlatform& ScriptPlatform();
// Tests install a recording platform; null restores the system's.
void SetScriptPlatformForTest(IScriptPlatform* platform);

// The database update the main program gives the scripts (ExecuteAVUpdate, ExecuteAVUpdateEx):
// the silent update (source, mode, proxy, user, password) and the connection's description,
// which never holds the password. Unset: the two functions are not available.
struct TDatabaseUpdateHooks {
  // Error receives the reason of a failure.
  std::function<bool(const std::string& url, int mode, const std::string& proxy, const std::string& user,
                     const std::string& password, std::string* error)>
      Run;
  std::function<std::string(int mode, const std::string& proxy, const std::string& user, const std::string& password)>
      ConnectionText;
};
void SetDatabaseUpdateHooks(TDatabaseUpdateHooks hooks);
const TDatabaseUpdateHooks& DatabaseUpdateHooks();

// The families of the function library, each answered by one handler of the script object.
enum class TScriptFamily : uint8_t {
  kGeneral,
  kPause,
  kBuffer,
  kFileSearch,
  kProcess,
  kRegistry,
  kShutdown,
  kServices,
  kHost,
  kBackupXml,
  kFiles,
  kNetwork,
  kEnvironment,
};

class TYtkUserScript;
// One function of the library: reads its arguments from Call and sets Call's result; its family
// gives it the family's common frame (message pump, stop check, how a failure is reported).
using TScriptHandler = void (*)(TYtkUserScript& script, pas::HostCall& call);

struct TScriptLibraryEntry {
  TScriptFamily family;
  const char* declaration;  // registered exactly as written; methods belong to TFileSearch
  TScriptHandler handler = nullptr;
};
// The rows of the library (qScriptFunctionList.h), in their order: the functions and the three
// TFileSearch methods.
const std::vector<TScriptLibraryEntry>& ScriptLibrary();

// Splits a command line as the system's program-parameter rules do: blanks separate, double
// quotes group and are removed, a backslash is an ordinary character.
std::vector<std::string> SplitParamStr(const std::string& commandLine);
// Decimal, or hexadecimal after "$" or "0x"; leading blanks allowed; 32-bit range; else Def.
int32_t StrToIntDefImpl(const std::string& s, int32_t def);

// --- registry, shutdown, self-guard, backup-file and XML-list families (qScriptRegistry.cpp) ---
// The start-up option UAC_VirtualStore: key deletions under HKLM\SOFTWARE go to the current
// user's VirtualStore copy instead.
extern bool ScriptVirtualStore;
// ExitWindowsEx with the flags; the seam that keeps tests from ending the session.
using TScriptExitWindows = bool (*)(uint32_t flags);
extern TScriptExitWindows ScriptExitWindows;
// The bytes of a hexadecimal list "01, 02,zz": each piece's low byte, up to the first piece
// that is not a hexadecimal number.
std::string ParseRegBinaryList(const std::string& text);
// "<Name>_YYYYMMDD-HHNNSS[_NN]<Ext>" in Folder that does not exist yet; Exists tells.
std::string UniqueBackupFileName(const std::string& folder, const std::string& stem, const std::string& ext,
                                 const std::tm& now, const std::function<bool(const std::string&)>& exists);
// Saves Text as a new file of the backup name's stem (its file-name part only) in the dated
// Backup work folder; false when the folder or the file cannot be written.
bool SaveBackupText(const std::string& backupName, const std::string& defaultExt, const std::string& text);
// The SC_Ext_AddItemSt line.
std::string ScriptXmlItemLine(int64_t code, const std::string (&x)[4]);

// --- file and quarantine-search family (qScriptFiles.cpp, qScriptFilesWin.cpp) ---
// The lower-cased, trimmed, non-empty pieces of a mask text split at "," and ";" (and, with
// BlanksSeparate, at blanks).
std::vector<std::string> ScriptMaskList(const std::string& text, bool blanksSeparate);
// Days since 1899-12-30.
int64_t ScriptDayNumber(int year, int month, int day);
// "DD.MM.YYYY" as a day number; 0 for an empty or unreadable text.
int64_t ScriptParseDayDate(const std::string& text);
// Each bound (0: none) is met by the creation day or the last-write day.
bool ScriptDatesPass(int64_t created, int64_t changed, int64_t earliest, int64_t latest);
struct TFileVersionInfo;
// GetFileVersion's item Type of a version resource (null: none); Text gives a string value.
std::string ScriptVersionItem(const TFileVersionInfo* info, int64_t type,
                              const std::function<std::string(const char*)>& text);

// Raised by a function whose family, or a piece the function needs, is not part of this build:
// a script error that names it, never a silent success.
struct NotBuiltError : pas::ScriptError {
  explicit NotBuiltError(const std::string& name) : ScriptError(name + " is not available in this build") {}
};

// Statements one run of a database script may take: a shipped script that loops must not hold
// the scan for good.
inline constexpr uint64_t kDatabaseScriptMaxSteps = 10000000;

class TYtkUserScript : public TYtkUserScriptIntf {
 public:
  TYtkUserScript();
  ~TYtkUserScript() override;
  TYtkUserScript(const TYtkUserScript&) = delete;
  TYtkUserScript& operator=(const TYtkUserScript&) = delete;

  bool ExecuteScriptText(const std::string& fileName, const std::string& scriptText, bool checkOnly,
                         const std::string& scriptName) override;
  std::string OutRes() const override { return OutResult; }
  void SetQuarantineFolder(const std::string& folder) override { QuarantineFolder = folder; }
  void SetCommandHandler(THostCommandHandler handler) override { CommandHandler = std::move(handler); }
  void SetSetupHandler(TSetupTextHandler handler) override { SetupHandler = std::move(handler); }
  bool SendCommandNoResult(int32_t kind, const std::string& name, const std::string& param) override;
  void SetBackupEngine(TQBackupEngine* engine) override { BackupEngine = engine; }
  // Every registration of the class (braces optional) in the registry view chosen at start-up;
  // the approval value is offered to the backup engine first.
  void DelCLSID(const std::string& clsid) override;
  // Every run starts its DeletedFiles with these.
  void SetDeletedFiles(const std::vector<std::string>& files) override { PresetDeletedFiles = files; }
  // The browser-extension removal of an id (braces optional); backed up like DelCLSID.
  void DelBHO(const std::string& id);

  // No handler: false and Result untouched. Otherwise the trimmed, upper-cased name is sent with
  // Result set to Null first; the handler's answer.
  bool SendCommand(int32_t kind, const std::string& name, const std::string& param, THostValue& result);
  void SetLogEnabled(bool value) { LogEnabled = value; }
  // A log line (level 1 unless given) while LogEnabled is set.
  void ScriptLog(const std::string& text, int32_t level = 1) const;
  std::string QueryScanPath();
  // The Stop buttons: the running script ends silently at its next look at the request.
  void RequestAbort() { AbortRequested = true; }

  bool LogEnabled = true;
  // Statements a run may take before it is ended with a log line; 0: no limit.
  uint64_t MaxSteps = 0;
  THostCommandHandler CommandHandler;
  TSetupTextHandler SetupHandler;
  TQBackupEngine* BackupEngine = nullptr;
  std::string QuarantineFolder;
  std::vector<std::string> BcDeleteFiles;  // kept sorted, no duplicates
  std::vector<std::string> BcDeleteRegKeys, BcDeleteServices, BcDeleteServiceKeys, BcDisableServices,
      BcQuarantineFiles, BcQuarantineServices, BcCopyPairs;
  std::string BcLogFile;
  std::string LastCheckText;
  bool AbortRequested = false;
  bool Running = false;
  std::vector<uint8_t> Buffer;
  std::string LastErrorMessage;
  std::string LastErrorPos;
  // The last run compiled but did not reach its end: the error that ended it ("row:col" where it
  // left the script, empty when not known), or a stop request. ExecuteScriptText answered false.
  std::string LastRunError;
  std::string LastRunErrorPos;
  bool LastRunStopped = false;
  // The run-time error or stop of the last run, as opposed to a text that did not compile.
  bool LastRunFailed() const { return LastRunStopped || !LastRunError.empty(); }
  std::vector<TScriptProcess> ProcessList;
  std::vector<std::string> DeletedFiles, PresetDeletedFiles;
  std::vector<std::string> QuarantinedFiles;
  std::string OutResult;
  // SC_ functions: the document read by SC_INIT and the node SC_SelectNode chose.
  std::unique_ptr<TXMLParser> XmlParser;
  TXMLToken* XmlNode = nullptr;
  // WMI_ functions: the locator, services, result, enumerator and current object.
  std::shared_ptr<struct TScriptWmi> Wmi;

  // Registry workers; all false for an unknown root text or an empty key.
  bool RegWriteBinary(const std::string& root, const std::string& key, const std::string& param,
                      const std::string& hexList);
  bool RegEnumKeys(const std::string& root, const std::string& key, std::vector<std::string>& list);
  bool RegEnumValues(const std::string& root, const std::string& key, std::vector<std::string>& list);
  bool RegKeyExactExists(const std::string& root, const std::string& key);
  void VirtualStoreRedirect(std::string& root, std::string& key) const;
  // The backup steps, in the registry view given: each records the old state in BackupEngine
  // when one is installed and recording. True when it recorded something or nothing records;
  // false when the record could not be made, and the change must then not be made.
  bool BackupValue(const std::string& root, const std::string& key, const std::string& param, uint32_t view = 0);
  // Before a value that exists is deleted.
  bool BackupExistingValue(const std::string& root, const std::string& key, const std::string& param,
                           uint32_t view = 0);
  bool BackupKey(const std::string& root, const std::string& key, uint32_t view = 0);
  bool BackupMissingKey(const std::string& root, const std::string& key, uint32_t view = 0);

  // What the library's functions share: the families' frames and workers.
  // Runs Fn in the frame of its family.
  void CallFamily(TScriptFamily family, TScriptHandler fn, pas::HostCall& call);
  bool RegKeyDel(const std::string& root, const std::string& key);
  // One value written through Write, its key created when missing and the old state recorded
  // first; false, with a level-10 line naming the place and the reason, when the change is
  // refused or fails.
  bool RegWriteValue(const std::string& root, const std::string& key, const std::string& param,
                     const std::function<void(TRegistry&)>& write);
  bool RegParamDelete(const std::string& root, const std::string& key, const std::string& param, uint32_t view);
  bool RegKeyMake(const std::string& rootText, const std::string& key);
  // Whether a backup engine is installed and recording.
  bool BackupRecording() const;
  // The records made since Mark go again: they belong to a change that did not happen.
  size_t BackupMark() const;
  void DropBackupSince(size_t mark);
  // qScriptServices.cpp
  std::string ServiceFile(const std::string& name);
  void DelWinlogonNotify(const std::string& fileName);
  bool DeleteServiceKey(const std::string& name, bool deleteFile);
  void RegisterLibrary(const std::string& fileName, const std::string& scriptName);
  // Whether Text compiles as a script of its own against this object's library; why not.
  bool CompilesAlone(std::string_view text, std::string* why) const { return interp_.CompilesAlone(text, why); }
  void CheckAbort() const;
  void CallGeneralFunction(pas::HostCall& call, TScriptHandler fn);
  // Every process whose path holds Name (a full path: that image), but the system's critical
  // processes, which only their PID ends.
  bool TerminateProcessByName(const std::string& name);
  // The process a report row found: its id, its image and (when given) its start time must all
  // still be what the row saw.
  bool TerminateFoundProcess(uint32_t pid, const std::string& image, const std::string& started);
  // Runs Text on a fresh object with this one's command handler (and settings handler when
  // asked); its result, false when it raised.
  bool RunNested(const std::string& text, bool withSetupHandler);
  // BC_Activate, BC_Execute or BC_DeActivate over the thread's boot-time cleaner, its lines
  // headed by Name; false without one.
  enum TBootCleanerStep { kBootCleanerActivate, kBootCleanerExecute, kBootCleanerDeactivate };
  bool RunBootCleaner(const std::string& name, TBootCleanerStep step);
  bool RunProgramAndWait(std::string fileName, const std::string& params, int32_t mode, int64_t waitTime,
                         bool terminate);
  int32_t SearchSign(const std::string& sign, int64_t rel, int64_t len);
  void SendSimple(const char* command, const std::string& param = std::string());
  int64_t QueryCount(const char* command);

 private:
  pas::Interpreter interp_;
};

// Creates the calling thread's main script object and stores it in the engine context, and lets
// the engine's batch runs create script objects: each inherits the handlers the thread's main
// object has at that moment and the database scripts' step limit. True.
bool InitUserScript();
// A fresh object for one of the engine's batch runs, as InitUserScript lets the engine make.
std::unique_ptr<TYtkUserScriptIntf> NewDatabaseScriptObject();
// The calling thread's main script object; null before InitUserScript.
TYtkUserScript* MainUserScript();

}  // namespace ytk
