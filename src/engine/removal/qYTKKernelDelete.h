// Forced deletion, deletion at restart and the deletion of a file found infected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/qFileIdentity.h"
#include "engine/qRemovalSettings.h"

namespace ytk {

// What deletion asks of the file system: the real one on Windows, fakes in tests.
class IRemovalFileSystem {
 public:
  virtual ~IRemovalFileSystem() = default;
  // Holds the object at Name for the calls on it that follow: reached without a link or
  // junction and, when Found is known, the object the scan read; those calls then change that
  // object only. The default, a file system of bare names, has no links.
  virtual TObjectCheck Hold(const std::string& name, const TFileIdentity* found) {
    (void)found;
    return Exists(name) ? TObjectCheck::kSame : TObjectCheck::kMissing;
  }
  // The held object has more than one name and lies in a folder others can change: its other
  // names may be anyone's files, so only this name may go, attributes and access list untouched.
  virtual bool HeldIsShared() { return false; }
  virtual bool Exists(const std::string& name) = 0;  // as a file or folder
  virtual bool SetAttributes(const std::string& name, uint32_t attributes) = 0;
  virtual bool Delete(const std::string& name) = 0;
  // Sets an access list on the object itself (a link or junction is not followed) that gives
  // the administrators and SYSTEM full control and nobody else anything, taking ownership when
  // needed; Saved receives the descriptor it had.
  virtual bool ResetSecurity(const std::string& name, std::string* saved) = 0;
  virtual bool RestoreSecurity(const std::string& name, const std::string& saved) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Registers the name for deletion at the next restart.
  virtual bool ScheduleDelete(const std::string& name) = 0;
};
// The real file system on Windows; natively an empty one, where no file exists.
IRemovalFileSystem& RemovalFileSystem();
// Windows only. The real one, which RemovalFileSystem answers when no test replaced it.
IRemovalFileSystem& Win32RemovalFileSystem();
// Replaces it for tests; null restores the default. Answers the previous override.
IRemovalFileSystem* SetRemovalFileSystem(IRemovalFileSystem* fs);

// Deletes the file whatever its attributes or access list; when it still cannot go, schedules
// it for the next restart, moves it aside to its ".bak" name (scheduled too) and sets
// Settings.RebootNeeded. True when deleted, or moved aside with its deletion at restart
// registered. When no restart entry for the name it has now could be made, an error line and
// False, and RebootNeeded is left as it was. A missing file answers False, and nothing is
// scheduled.
// Winlogon notification packages naming the file are removed in every case but one: when the
// name leads through a link or junction, or is no longer the object Found (the identity the
// scan read, when known), one line says so, the answer is False and nothing is touched.
// Never raises.
bool ForceDeleteFile(TRemovalSettings& settings, const std::string& fileName, const TFileIdentity* found = nullptr);
// Registers an existing file for deletion at the next restart; true when registered. A restart
// entry is a name, which Windows follows then: it is made only for a name reached without a
// link (and that is the object Found, when known); otherwise one line and False.
bool DeleteOnReboot(const std::string& fileName, const TFileIdentity* found = nullptr);
// The Windows 9x form of DeleteOnReboot (a restart file of plain lines, unreachable on 64-bit
// Windows): "NUL=" + FileName directly below the first "[rename]" line (any letter case and
// blanks), so the newest entry comes first; without one, both lines are appended.
void AddWininitDeleteLine(std::vector<std::string>& lines, const std::string& fileName);

// Windows only. Deletes a file found infected: copies it to the "Infected" store when
// Settings.CopyDeletedToInfected (and does nothing more when that copy fails and the file is
// there), records it in Settings.DeletedFilesList (once, any letter case), forces its deletion
// and runs the cure script ScriptID (0 or -1: none) through the thread's script object with the
// file's name.
// UnregisterDll never loads the file. Found, when known, is the object the scan read: nothing
// is done to another. The result of ForceDeleteFile.
bool DeleteInfectedFile(TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                        int32_t scriptId, bool unregisterDll, const TFileIdentity* found = nullptr);

}  // namespace ytk
