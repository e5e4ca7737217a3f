// The rootkit checks' shared seam, found-threats entries and XML sections.
#include "engine/rootkits/qRootkitCommon.h"

#include <memory>

#include "core/report/qReportHelpers.h"
#include "core/report/qXMLLogger.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"

namespace ytk {

// The running system (qRootkitCommonWin.cpp); natively a machine without kernel or files.
IKernelInfo& PlatformKernelInfo();

#ifndef _WIN32
namespace {
// Lists come back empty with false, so a check sees a failed query and not a kernel without
// modules. Only CheckFile does real work, through the thread's known-files check.
class TNoKernel : public IKernelInfo {
 public:
  bool Modules(std::vector<TKernelModule>& list) override {
    list.clear();
    return false;
  }
  bool Syscalls(TSyscallList& list) override {
    list.clear();
    return false;
  }
  uint32_t ProcessorCount() override { return 1; }
  uint64_t AffinityMask() override { return 1; }
  bool SetAffinityMask(uint64_t) override { return false; }
  std::string ResolveFile(const std::string& text, const std::string&) override { return text; }
  bool FileExists(const std::string&) override { return false; }
  std::string SystemFolder() override { return std::string(); }
  int32_t CheckFile(const std::string& fileName) override {
    TFileSignCheck* check = Ctx().FileSignCheck;
    // Without a known-files check the answer is -1, which is not the 0 of a trusted file.
    return check ? check->CheckFile(fileName, true) : -1;
  }
  bool DirectCopyFile(const std::string&, TWorkFile&) override { return false; }
  std::string FileXmlAttrs(const std::string&) override { return std::string(); }
};
}  // namespace

IKernelInfo& PlatformKernelInfo() {
  // Made on first use and kept until the program ends, so the reference handed out stays valid.
  static TNoKernel none;
  return none;
}
#endif

namespace {
// Not owned: whoever sets it keeps the object alive until it is replaced.
IKernelInfo* g_kernelInfo = nullptr;
}  // namespace

// Chosen anew at every call, so an override takes effect with the next one.
IKernelInfo& KernelInfo() { return g_kernelInfo ? *g_kernelInfo : PlatformKernelInfo(); }

IKernelInfo* SetKernelInfo(IKernelInfo* info) {
  IKernelInfo* old = g_kernelInfo;
  g_kernelInfo = info;
  return old;
}

void AddRootkitThreat(const std::string& file, const std::string& descr) {
  EngineContext& c = Ctx();
  // The list is made with the first finding; until then the pointer may be null.
  if (!c.VirFileList) c.VirFileList = std::make_unique<TVirFileList>();
  c.VirFileList->Add(file, descr, kRootkitThreatKind, 0);
}

TXMLLogger& RootkitXml() { return Ctx().XMLLogger; }

std::string XmlAttr(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + XmlEscape(value) + "\"";
}

// The fields are reset first, so after a failure Size is 0 and InKernel is false for every
// address. The kernel is taken from the first module, which relies on the order that
// IKernelInfo::Modules promises.
bool TKernelSnapshot::Read(IKernelInfo& info) {
  Modules.clear();
  Base = 0;
  Size = 0;
  if (!info.Modules(Modules) || Modules.empty()) return false;
  Base = Modules[0].ImageBase;
  Size = Modules[0].ImageSize;
  return true;
}

}  // namespace ytk
