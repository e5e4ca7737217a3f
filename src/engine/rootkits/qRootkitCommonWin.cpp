// The rootkit checks' seam over the running system.
#include <windows.h>

#include "core/runtime/qBinding.h"
#include "core/files/qDirectFileCopy.h"
#include "core/system/qKernelMode.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

namespace {

// Keeps no state of its own: each call asks Windows or a shared helper afresh, so two calls may
// differ when the system changes in between.
class TSystemKernel : public IKernelInfo {
 public:
  bool Modules(std::vector<TKernelModule>& list) override { return QuerySystemModules(list); }
  bool Syscalls(TSyscallList& list) override { return GetSyscallList(list); }
  uint32_t ProcessorCount() override {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // Keeps the promise of at least 1 for callers that loop over processors.
    return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
  }
  uint64_t AffinityMask() override {
    DWORD_PTR process = 0, system = 0;
    // 0 means that the mask could not be read; the system mask is fetched only because the call
    // demands a place for it.
    return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? process : 0;
  }
  bool SetAffinityMask(uint64_t mask) override {
    // In a 32-bit build the cast keeps only the lower 32 bits of the mask.
    return SetProcessAffinityMaskNT(GetCurrentProcess(), static_cast<DWORD_PTR>(mask)) != 0;
  }
  std::string ResolveFile(const std::string& text, const std::string& defaultExt) override {
    return ResolveFileFromCommand(text, defaultExt);
  }
  bool FileExists(const std::string& fileName) override {
    const DWORD attrs = GetFileAttributesN(fileName);
    // A folder of that name does not count as a file. Reading attributes does not open the file's
    // data, so a file locked by another process is still found.
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::string SystemFolder() override { return GetSystemFolder(); }
  int32_t CheckFile(const std::string& fileName) override {
    TFileSignCheck* check = Ctx().FileSignCheck;
    return check ? check->CheckFile(fileName, true) : -1;
  }
  bool DirectCopyFile(const std::string& source, TWorkFile& target) override {
    // The qualifier is needed: without it the name would mean this member, which would call itself
    // without end.
    return ytk::DirectCopyFile(source, target);
  }
  std::string FileXmlAttrs(const std::string& fileName) override {
    return fileName.empty() ? std::string() : FileInfoXmlAttrs(fileName, true);
  }
};

}  // namespace

IKernelInfo& PlatformKernelInfo() {
  static TSystemKernel system;
  return system;
}

}  // namespace ytk
