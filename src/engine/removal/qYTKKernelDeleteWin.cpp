// Forced deletion on Windows: the real file system behind the deletion and the deletion of a
// file found infected.
#include <windows.h>

#include <exception>

#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/qAVKernel.h"
#include "engine/qUserScriptIntf.h"
#include "engine/removal/qYTKKernelDelete.h"
#include "engine/removal/qYTKKernelQuarantine.h"

namespace ytk {

namespace {

class TWin32RemovalFileSystem final : public IRemovalFileSystem {
 public:
  bool Exists(const std::string& name) override { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }
  bool SetAttributes(const std::string& name, uint32_t attributes) override {
    return SetFileAttributesN(name, attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
  }
  bool Delete(const std::string& name) override { return DeleteFileN(name) != 0; }
  bool ResetSecurity(const std::string& name, std::string* saved) override { return FSResetSecurityKeeping(name, saved); }
  bool RestoreSecurity(const std::string& name, const std::string& saved) override {
    return FSRestoreSecurity(name, saved);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return MoveFileN(from, to) != 0;
  }
  bool ScheduleDelete(const std::string& name) override {
    return MoveFileExN(name, std::string(), MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  }
};

}  // namespace

IRemovalFileSystem& Win32RemovalFileSystem() {
  static TWin32RemovalFileSystem fs;
  return fs;
}

bool DeleteInfectedFile(const std::string& fileName, const std::string& reason, int32_t scriptId, bool unregisterDll) {
  IRemovalFileSystem& fs = RemovalFileSystem();
  // The copy comes first, while the file still has its own attributes for the side file.
  if (CopyDeletedToInfected) {
    TQuarantineResult q;
    CopyToInfected(fileName, reason, kInfectedFolderName, &q);
    if (q.Outcome == TQuarantineOutcome::kFailed && fs.Exists(fileName)) {
      AddToLog(">>> " + fileName + ": $YTK3738", kLogError);
      return false;
    }
  }
  // Listed for the registry clean-up only once it is really going.
  bool listed = false;
  for (const std::string& f : DeletedFilesList) listed = listed || SameText(f, fileName);
  if (!listed && !Trim(fileName).empty()) DeletedFilesList.push_back(fileName);
  fs.SetAttributes(fileName, FILE_ATTRIBUTE_ARCHIVE);
  // The signature database's unregistration only logs: the file is never loaded.
  if (unregisterDll && Ctx().Antivirus) Ctx().Antivirus->UnregisterDll(fileName);
  const bool result = ForceDeleteFile(fileName);
  // -1 is the code of findings that no signature record made.
  if (scriptId != 0 && scriptId != -1 && Ctx().UserScript) {
    const std::string text = Ctx().Antivirus ? Ctx().Antivirus->GetScript(scriptId) : std::string();
    try {
      Ctx().UserScript->ExecuteScriptText(fileName, text, false, "");
    } catch (const std::exception& e) {
      AddToDebugLog(std::string("$YTK0686 ") + e.what());
    }
  }
  return result;
}

}  // namespace ytk
