// The registry clean-up after deletions: the references to deleted files and the clean-up
// database, each change backed up first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/qUserScriptIntf.h"
#include "engine/qRemovalSettings.h"

namespace ytk {

// The steps of the clean-up that other parts of the program supply, set at start-up: the print
// monitors and providers of the investigation subsystem's list, and the run of the clean-up
// database "exc" through the repair wizard's engine (check and fix level 2, with its own backup,
// every script, over the deleted files; the engine set-up gives it). A step left unset is
// skipped with a debug line.
struct TSysCleanHooks {
  std::function<void(const std::vector<std::string>& files)> DeletePrintExtensions;
  std::function<void(const std::vector<std::string>& files, const THostCommandHandler& commands,
                     const TSetupTextHandler& setup)>
      RunCleanupDatabase;
};
extern TSysCleanHooks SysCleanHooks;

// The backup ID of the clean-up's records, and the stem of its backup files.
inline constexpr const char* kSysCleanBackupID = "SYSCLEAN";

struct TCLSIDMatch {
  std::string ClassKey;  // the key name under CLSID, as listed
  uint32_t View = 0;     // the registry view it was found in
};
// The classes whose InprocServer32, LocalServer32 or LocalServer default value (a leading quote
// removed, trimmed, normalised) is one of Files, letter case aside: once per equal entry, in the
// native view and, on a 64-bit Windows, in the 32-bit one, where the system folder is SysWOW64.
// Each match is written to the debug log.
std::vector<TCLSIDMatch> FindCLSIDsByFiles(const std::vector<std::string>& files);

// Removes the registry references to deleted files (full paths): the COM classes they serve,
// their autorun entries and Winlogon notification packages, on the NT family the keys of the
// services they are the image of, their Winsock name-space and protocol entries and their print
// extensions; then runs the clean-up database. Every change is first recorded in a backup file
// of its own, "sysclean_N.zbk" in BackupFolder (with its closing separator; empty: today's
// Backup work folder of Settings), under the ID kSysCleanBackupID; a change that cannot be
// backed up is not made, and when no backup can be written at all nothing is done. An error
// ends the remaining steps with one level-10 line. False for an empty list or when no backup could be written;
// BackupFile receives the file's name (emptied again when nothing was changed).
bool ExecuteSysClean(const TRemovalSettings& settings, const std::vector<std::string>& files,
                     const THostCommandHandler& commands, const TSetupTextHandler& setup,
                     const std::string& backupFolder = {}, std::string* backupFile = nullptr);

}  // namespace ytk
