// Forced deletion and deletion at restart over the file-system interface, and the Windows 9x
// restart-file form.
#include <exception>

#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernelDelete.h"
#include "engine/removal/qYTKKernelReferences.h"

namespace ytk {

namespace {

#ifndef _WIN32
// The native tree has no file system to delete in.
class TNoFileSystem final : public IRemovalFileSystem {
 public:
  bool Exists(const std::string&) override { return false; }
  bool SetAttributes(const std::string&, uint32_t) override { return false; }
  bool Delete(const std::string&) override { return false; }
  bool ResetSecurity(const std::string&, std::string*) override { return false; }
  bool RestoreSecurity(const std::string&, const std::string&) override { return false; }
  bool Rename(const std::string&, const std::string&) override { return false; }
  bool ScheduleDelete(const std::string&) override { return false; }
};
#endif

IRemovalFileSystem* g_override = nullptr;

}  // namespace

IRemovalFileSystem& RemovalFileSystem() {
  if (g_override) return *g_override;
#ifdef _WIN32
  return Win32RemovalFileSystem();
#else
  static TNoFileSystem none;
  return none;
#endif
}

IRemovalFileSystem* SetRemovalFileSystem(IRemovalFileSystem* fs) {
  IRemovalFileSystem* prev = g_override;
  g_override = fs;
  return prev;
}

bool DeleteOnReboot(const std::string& fileName, const TFileIdentity* found) {
  IRemovalFileSystem& fs = RemovalFileSystem();
  // A restart entry for a file that is not there only makes the user restart for nothing.
  if (Trim(fileName).empty() || !fs.Exists(fileName)) return false;
  const TObjectCheck check = fs.Hold(fileName, found);
  if (check == TObjectCheck::kMissing) return false;
  if (check != TObjectCheck::kSame) {
    LogObjectRefusal("$YTK7806", fileName, check);
    return false;
  }
  return fs.ScheduleDelete(fileName);
}

bool ForceDeleteFile(TRemovalSettings& settings, const std::string& fileName, const TFileIdentity* found) {
  IRemovalFileSystem& fs = RemovalFileSystem();
  bool result = false;
  try {
    const TObjectCheck check =
        Trim(fileName).empty() || !fs.Exists(fileName) ? TObjectCheck::kMissing : fs.Hold(fileName, found);
    if (check != TObjectCheck::kSame && check != TObjectCheck::kMissing) {
      LogObjectRefusal("$YTK7800", fileName, check);
      return false;
    }
    if (check == TObjectCheck::kSame) {
      const bool shared = fs.HeldIsShared();
      if (!shared) fs.SetAttributes(fileName, 0);
      result = fs.Delete(fileName);
      if (!result) {
        std::string saved;
        const bool reset = !shared && fs.ResetSecurity(fileName, &saved);
        result = fs.Delete(fileName);
        if (!result) {
          // In use, not protected: it keeps the list it had, also under its ".bak" name.
          if (reset) fs.RestoreSecurity(fileName, saved);
          const bool ownScheduled = fs.ScheduleDelete(fileName);
          const std::string bak = ChangeFileExt(fileName, ".bak");
          bool renamed = fs.Rename(fileName, bak);
          if (!renamed && fs.Exists(fileName)) renamed = fs.Rename(fileName, bak);
          // Only a restart entry for the name the file now has makes it go; a file merely moved
          // aside stays on the disk for good.
          result = renamed && fs.ScheduleDelete(bak);
          if (result || (ownScheduled && !renamed)) {
            AddToLog(">>>$YTK0214 " + fileName + " $YTK0514", kLogWarning);
            settings.RebootNeeded = true;
          } else {
            AddToLog("$YTK2100 " + (renamed ? bak : fileName), kLogError);
          }
        }
      }
    }
  } catch (const std::exception& e) {
    AddToDebugLog(std::string("$YTK0686 ") + e.what());
  }
  try {
    DelWinlogonNotifyByFileName(fileName);
  } catch (const std::exception& e) {
    AddToDebugLog(std::string("$YTK0686 ") + e.what());
  }
  return result;
}

void AddWininitDeleteLine(std::vector<std::string>& lines, const std::string& fileName) {
  const std::string entry = "NUL=" + fileName;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (AnsiLowerCase(Trim(lines[i])) == "[rename]") {
      lines.insert(lines.begin() + static_cast<ptrdiff_t>(i) + 1, entry);
      return;
    }
  }
  lines.push_back("[rename]");
  lines.push_back(entry);
}

}  // namespace ytk
