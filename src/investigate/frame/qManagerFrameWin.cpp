// The machine the managers read on Windows.
#include <windows.h>

#include "core/files/qFileVersionInfo.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

namespace {

// Answers the managers' questions about the machine by passing them on to the kernel, file and
// process helpers. It holds no data of its own: the known-files check is taken from Ctx and the
// quarantine settings from RemovalSettings at each call. PlatformManagerSystem hands out the one
// shared object through the base class.
class TWinManagerSystem : public TManagerSystem {
 public:
  std::string ResolveFile(const std::string& command, const std::string& defaultExt, uint32_t view) override {
    return ResolveFileFromCommand(command, defaultExt, view);
  }
  std::string ProcessStarted(uint32_t pid) override { return GetProcessStartedText(pid); }
  int32_t CheckFile(const std::string& fileName) override {
    TFileSignCheck* check = Ctx().FileSignCheck;
    // Without a check object the answer is -1, so no file counts as vouched for.
    return check ? check->CheckFile(fileName, true) : -1;
  }
  bool FileExists(const std::string& fileName) override {
    const DWORD a = GetFileAttributesN(fileName);
    // A folder of that name does not count as a file.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  void CopyToQuarantine(const std::string& fileName, const std::string& reason, const std::string& store) override {
    CopyToInfected(RemovalSettings(), fileName, reason, store);
  }
  TFileFactsSource& Facts() override { return PlatformFileFacts(); }
  void VersionTexts(const std::string& fileName, std::string& descr, std::string& copyright) override {
    // Cleared first, so a file without version data does not leave the caller's earlier texts in
    // place.
    descr.clear();
    copyright.clear();
    TFileVersionInfo v;
    if (fileName.empty() || !ReadFileVersionInfo(fileName, v)) return;
    descr = VersionStringValue(v, "FileDescription");
    copyright = VersionStringValue(v, "LegalCopyright");
  }
};

}  // namespace

TManagerSystem& PlatformManagerSystem() {
  static TWinManagerSystem system;
  return system;
}

}  // namespace ytk
