// Forced deletion on Windows: the real file system behind the deletion and the deletion of a
// file found infected.
#include <windows.h>

#include <exception>

#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/qAVKernel.h"
#include "engine/qUserScriptIntf.h"
#include "engine/removal/qYTKKernelDelete.h"
#include "engine/removal/qYTKKernelQuarantine.h"

namespace ytk {

namespace {

// Every change goes through the changing calls of core/files, each reaching the object Hold found
// at the name without a link on the way and changing it through its own handle: the name is
// only how it is reached.
class TWin32RemovalFileSystem final : public IRemovalFileSystem {
 public:
  TObjectCheck Hold(const std::string& name, const TFileIdentity* found) override {
    held_ = TFileIdentity();
    shared_ = false;
    TReached r;
    TReachAsk ask;
    ask.Expected = found;
    const TObjectCheck c = Reach(Win32FileSystemApi(), name, ask, &r);
    if (c == TObjectCheck::kSame) {
      held_ = r.Id;
      shared_ = r.SharedName();
    }
    return c;
  }
  bool HeldIsShared() override { return shared_; }
  bool Exists(const std::string& name) override { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }
  bool SetAttributes(const std::string& name, uint32_t attributes) override {
    return SetAttributesAt(name, attributes, Held()) == TObjectCheck::kSame;
  }
  bool Delete(const std::string& name) override { return DeleteFileAt(name, Held()) == TObjectCheck::kSame; }
  bool ResetSecurity(const std::string& name, std::string* saved) override {
    return FSResetSecurityKeeping(name, saved, Held());
  }
  bool RestoreSecurity(const std::string& name, const std::string& saved) override {
    return FSRestoreSecurity(name, saved, Held());
  }
  bool Rename(const std::string& from, const std::string& to) override {
    // Only within its folder, where a bare name leaves no path to follow.
    if (!SameText(ExtractFilePath(from), ExtractFilePath(to))) return false;
    return RenameAt(from, ExtractFileName(to), Held()) == TObjectCheck::kSame;
  }
  bool ScheduleDelete(const std::string& name) override {
    // A restart entry is a name, which Windows follows at the next start: it is made only while
    // the name leads to the object, with no link on the way.
    return CheckNoFollow(name, Held()) == TObjectCheck::kSame &&
           MoveFileExN(name, std::string(), MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  }

 private:
  const TFileIdentity* Held() const { return held_.Known ? &held_ : nullptr; }

  TFileIdentity held_;
  bool shared_ = false;
};

}  // namespace

IRemovalFileSystem& Win32RemovalFileSystem() {
  static TWin32RemovalFileSystem fs;
  return fs;
}

bool DeleteInfectedFile(TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                        int32_t scriptId, bool unregisterDll, const TFileIdentity* found) {
  IRemovalFileSystem& fs = RemovalFileSystem();
  // Not the file the scan read: neither copied, nor listed, nor its cure script run.
  if (!Trim(fileName).empty() && fs.Exists(fileName)) {
    const TObjectCheck check = fs.Hold(fileName, found);
    if (check != TObjectCheck::kSame && check != TObjectCheck::kMissing) {
      LogObjectRefusal("$YTK7800", fileName, check);
      return false;
    }
  }
  // The copy comes first, while the file still has its own attributes for the side file.
  if (settings.CopyDeletedToInfected) {
    TQuarantineResult q;
    CopyToInfected(settings, fileName, reason, kInfectedFolderName, &q, found);
    if (q.Outcome == TQuarantineOutcome::kNotTheFound) return false;
    if (q.Outcome == TQuarantineOutcome::kFailed && fs.Exists(fileName)) {
      AddToLog(">>> " + fileName + ": $YTK3738", kLogError);
      return false;
    }
  }
  // Listed for the registry clean-up only once it is really going.
  bool listed = false;
  for (const std::string& f : settings.DeletedFilesList) listed = listed || SameText(f, fileName);
  if (!listed && !Trim(fileName).empty()) settings.DeletedFilesList.push_back(fileName);
  if (fs.Hold(fileName, found) == TObjectCheck::kSame && !fs.HeldIsShared())
    fs.SetAttributes(fileName, FILE_ATTRIBUTE_ARCHIVE);
  // The signature database's unregistration only logs: the file is never loaded.
  if (unregisterDll && Ctx().Antivirus) Ctx().Antivirus->UnregisterDll(fileName);
  const bool result = ForceDeleteFile(settings, fileName, found);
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
