// The process stage over the running system.
#include <windows.h>

#include <algorithm>

#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/pe/qPELoader.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/files/qFileNames.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/network/qIPPorts.h"
#include "engine/qAVKernel.h"
#include "engine/rules/qProcessScan.h"

namespace ytk {

namespace {

// Enough for any image's sections and gaps; a walk past it ends.
constexpr int kMaxRegions = 65536;

bool Readable(const MEMORY_BASIC_INFORMATION& m) {
  if (m.State != MEM_COMMIT || (m.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
  return (m.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

class TSystemProcessMemory : public IProcessMemory {
 public:
  explicit TSystemProcessMemory(HANDLE h) : h_(h) {}
  ~TSystemProcessMemory() override { CloseHandle(h_); }
  TSystemProcessMemory(const TSystemProcessMemory&) = delete;
  TSystemProcessMemory& operator=(const TSystemProcessMemory&) = delete;

  // Region by region: one unreadable page (a guard page, a gap between sections) would make a
  // single read of the whole range fail.
  uint64_t Read(uint64_t address, uint8_t* buffer, uint64_t size) override {
    uint64_t done = 0;
    uint64_t at = address;
    const uint64_t end = address + size;
    for (int n = 0; at < end && n < kMaxRegions; ++n) {
      MEMORY_BASIC_INFORMATION m{};
      if (!VirtualQueryEx(h_, reinterpret_cast<LPCVOID>(at), &m, sizeof m)) break;
      const uint64_t regionEnd = reinterpret_cast<uint64_t>(m.BaseAddress) + m.RegionSize;
      if (regionEnd <= at) break;
      const uint64_t take = std::min(regionEnd, end) - at;
      if (Readable(m)) {
        SIZE_T got = 0;
        if (ReadProcessMemory(h_, reinterpret_cast<LPCVOID>(at), buffer + (at - address), static_cast<SIZE_T>(take),
                              &got))
          done += got;
      }
      at += take;
    }
    return done;
  }

  uint64_t MappingSize(uint64_t address) override {
    MEMORY_BASIC_INFORMATION m{};
    if (!VirtualQueryEx(h_, reinterpret_cast<LPCVOID>(address), &m, sizeof m)) return 0;
    const PVOID base = m.AllocationBase;
    if (!base) return 0;
    uint64_t at = reinterpret_cast<uint64_t>(base);
    for (int n = 0; n < kMaxRegions; ++n) {
      if (!VirtualQueryEx(h_, reinterpret_cast<LPCVOID>(at), &m, sizeof m) || m.AllocationBase != base) break;
      const uint64_t next = reinterpret_cast<uint64_t>(m.BaseAddress) + m.RegionSize;
      if (next <= at) break;
      at = next;
    }
    return at > address ? at - address : 0;
  }

 private:
  HANDLE h_;
};

class TSystemProcessScanSystem : public IProcessScanSystem {
 public:
  void ListProcesses(std::vector<TProcessInfo>& list) override { info_.GetProcessList(list); }
  void ListModules(uint32_t pid, std::vector<TModuleInfo>& list) override { info_.GetModuleList(list, pid); }
  bool SearchHidden(TNativeProcessList& list) override { return SearchHiddenProcesses(list); }
  uint32_t OwnPid() override { return GetCurrentProcessId(); }
  int32_t CountWindows(uint32_t pid, bool onlyVisible) override { return CountProcessWindows(pid, onlyVisible); }
  std::unique_ptr<IProcessMemory> OpenProcess(uint32_t pid) override {
    HANDLE h = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!h) return nullptr;
    return std::make_unique<TSystemProcessMemory>(h);
  }
  bool FileFacts(const std::string& path, TProcessFileFacts& facts) override {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (path.empty() || !GetFileAttributesExN(path, &d)) return false;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    facts.Attributes = d.dwFileAttributes;
    facts.Size = (uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow;
    return true;
  }
  std::string WindowsFolder() override { return GetWindowsFolder(); }
  bool TcpRows(uint32_t pid, std::vector<TProcessTcpRow>& rows) override {
    rows.clear();
    TIPPorts ports;
    if (!ports.Refresh()) return false;
    for (const TIPConnection& c : ports.TcpConnections)
      if (c.PID == pid) rows.push_back({static_cast<uint32_t>(c.StateCode), c.RemotePort});
    return true;
  }
  bool IsAutorun(const std::string& path) override {
    TParserAR* parser = Ctx().ParserAR;
    if (!parser) return false;
    TAutorunManager autoruns(*parser);
    autoruns.Refresh();
    return autoruns.IsAutorun(path);
  }
  int32_t CheckKnownFile(const std::string& path) override {
    TFileSignCheck* known = Ctx().FileSignCheck;
    return known ? known->CheckFile(path, true) : -1;
  }
  std::string ImageFile(const std::string& path) override { return SystemImagePathToFile(path, GetWindowsFolder()); }
  bool LoadImage(const std::string& path, TPEImageLoader& image) override { return image.LoadFromFile(path); }

 private:
  TPSAPIProcessInfo info_;
};

}  // namespace

bool EndDetectedProcess(uint32_t pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  const bool ended = TSysProcessInfo::KillProcess(pid);
  if (h) {
    if (ended) WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  return ended;
}

std::unique_ptr<IProcessScanSystem> NewSystemProcessScanSystem() {
  return std::make_unique<TSystemProcessScanSystem>();
}

}  // namespace ytk
