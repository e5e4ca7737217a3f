// The per-thread engine context: every engine object of a thread hangs here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/qThreadContext.h"
#include "core/report/qXMLLogger.h"
#include "engine/qVirFileList.h"
#include "engine/qRemovalSettings.h"
#include "engine/qScanContext.h"

namespace ytk {

class TYtkUserScriptIntf;
class TAntivirus;
class TFileSignCheck;
class TParserAR;
class TKMBase;
class TYTKDriver;
class TYTKDriverRK;
class TYTKDriverBC;
class TWizardNeuralNetwork;
class TKeyloggerBase;
class TRootkitBase;
class TOfficeMacroBase;
class TSystemCheck;
class TSystemIPU;
class TSystemRepair;
class TMemScanBase;
class TStdScripts;
class TBackupScripts;
class TYTKDecompress;
class TESSystem;
class TESUserScript;
struct TEngineObjects;

// A line scripts add to the script box of the system-check report (AddSyscheckMenu).
struct TScriptCmdDescr {
  std::string Caption;     // may hold message keys, translated when the report is written
  std::string Command;     // one script line
  int32_t InsertMode = 0;  // 1 right after the box's "begin", 0 before its "end."
};

// The thread context with the engine's objects: every thread's context is one of these once the
// engine is linked (the core part holds the log, progress, translation, flags and spool file).
// The engine objects join as their modules are built; the fields keep the system's names.
struct EngineContext : ThreadContext {
  EngineContext();
  ~EngineContext() override;
  int32_t EditionMode = 0;
  int32_t KeyloggerHunterBusy = 0;
  TYtkUserScriptIntf* UserScript = nullptr;  // the script host's object, when it has made one
  // Shared by every script object of the thread; emptied by the scan's start, the vulnerability
  // run and ClearSyscheckMenu.
  std::vector<TScriptCmdDescr> SysCheckMenu;
  std::unique_ptr<TVirFileList> VirFileList;
  TAntivirus* Antivirus = nullptr;          // not owned: the engine set-up creates and frees it
  TFileSignCheck* FileSignCheck = nullptr;  // not owned, likewise
  TParserAR* ParserAR = nullptr;            // not owned, likewise: the command-line rules
  // The driver-image base and the driver front-ends; not owned, likewise. The partner edition
  // has no base and no rootkit-detection front-end.
  TKMBase* KMBase = nullptr;
  TYTKDriver* Driver = nullptr;
  TYTKDriverRK* DriverRK = nullptr;
  TYTKDriverBC* DriverBC = nullptr;
  // The bases and the unpacker of the thread; not owned, likewise.
  TWizardNeuralNetwork* WizardNeuralNetwork = nullptr;
  TKeyloggerBase* KeyloggerBase = nullptr;
  TRootkitBase* RootkitBase = nullptr;
  TOfficeMacroBase* OfficeMacroBase = nullptr;
  TSystemCheck* SystemCheck = nullptr;
  TSystemIPU* SystemIPU = nullptr;
  TSystemRepair* SystemRepair = nullptr;
  TMemScanBase* MemScanBase = nullptr;
  TStdScripts* StdScripts = nullptr;
  TBackupScripts* BackupScripts = nullptr;
  TYTKDecompress* Decompress = nullptr;
  TESSystem* ESSystem = nullptr;
  TESUserScript* ESUserScript = nullptr;  // the expert-system rule runner; not owned, likewise
  std::string LastXMLReport;
  // The sections of XML lines the thread's searches collect for the system-check report.
  TXMLLogger XMLLogger;
  // What the unpacker may spend on one scanned file (qScanContext.h).
  TUnpackLimits UnpackLimits;
  // What InitThreadKernel made; the fields above point into it.
  std::unique_ptr<TEngineObjects> EngineObjects;
};

// The owner of what the engine set-up (engine/setup/qEngineSetup.h) made for a thread. Its own
// destructor frees the objects, so the context needs none of their types.
struct TEngineObjects {
  virtual ~TEngineObjects() = default;
  // The dictionary it owns, which the core part of the context points at.
  virtual const TTranslateIntf* Dictionary() const = 0;
};

// Process-wide values, written on the GUI thread at start-up and by start-up parameters.
// The system folder the engine set-up gives the driver front-ends for their images (empty when it
// gave none); driver images are written and deleted only there or inside the program folder.
extern std::string DriverImageFolderLower;
extern std::string BaseFolder;  // program folder + "BASE\"
extern std::string TempFolder;
extern std::vector<std::string> XMLFileInfoList;
extern std::vector<std::string> XMLDataList;

// The work folders' names; "Backup" is spelt one way everywhere.
inline constexpr const char* kQuarantineFolderName = "Quarantine";
inline constexpr const char* kInfectedFolderName = "Infected";
inline constexpr const char* kBackupFolderName = "Backup";

// The computer's name as Windows gives it (empty natively, where there is no such name).
std::string PlatformComputerName();

// Settings.WorkFolderRoot + Name + "\", then the computer's name when AddComputerNameFolder is
// on, then today's date as "2014-03-05" unless NoDate, normalised with a trailing "\". Creates
// nothing.
std::string GetWorkFolder(const TRemovalSettings& settings, const std::string& name, bool noDate);

// Makes Folder (a work folder GetWorkFolder gave, or one below it) below Settings.WorkFolderRoot
// without following a link on the way (core/files/qWorkPath.h). A link on the way is refused
// with one log line naming it (RefusalLogged set; so is a folder relative to no work folder
// root); any other failure (a file in the way) answers false without a line, for the caller's
// own. A folder outside WorkFolderRoot, which a caller named itself, is made as ForceFolders
// makes it.
bool ForceWorkFolder(const TRemovalSettings& settings, const std::string& folder, bool* refusalLogged = nullptr);
// The same below another root (the unpacked copies' folder).
bool ForceWorkFolderBelow(const std::string& root, const std::string& folder, bool* refusalLogged = nullptr);

// The calling thread's engine context.
EngineContext& Ctx();

}  // namespace ytk
