// Lists of running processes, the modules of a process, loaded kernel drivers and the titles of
// top-level windows, through ToolHelp snapshots or PSAPI; and ending a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ytk {

struct TProcessInfo {
  uint32_t PID = 0;
  uint32_t ParentPID = 0;      // ToolHelp only
  uint32_t Threads = 0;        // ToolHelp only
  uint32_t PriorityClass = 0;  // 0 when the process cannot be opened
  std::string ExeFileName;     // name text, lower case (its "<U+XXXX>" forms kept), never trimmed
  int32_t FoundBy = 0;         // 0 here; the hidden-process search sets 1, 2 or 3
};

struct TModuleInfo {
  uint64_t Handle = 0;  // the module handle, which is its base address
  uint32_t Size = 0;
  std::string FileName;
};

struct TDriverInfo {
  uint64_t ImageBase = 0;
  std::string FileName;  // kernel form as the system reports it, exact
};

#ifdef _WIN32

// True on the Windows NT line (the only one this program runs on).
bool IsNTPlatform();

// Each list operation replaces the list's content. An empty list means nothing could be read.
class TSysProcessInfo {
 public:
  virtual ~TSysProcessInfo() = default;
  // Appends the title of each visible, unowned, titled window among the siblings of `window`
  // (all top-level windows when it is one; a null window means the desktop's children).
  virtual void GetWindowTitles(HWND window, std::vector<std::string>& list);
  virtual void GetProcessList(std::vector<TProcessInfo>& list) = 0;
  // The modules of a process in the system's order (main executable first). The 32-bit modules
  // of a WOW64 process are listed too.
  virtual void GetModuleList(std::vector<TModuleInfo>& list, uint32_t pid) = 0;
  virtual void GetDriverList(std::vector<TDriverInfo>& list) = 0;
  // TerminateProcess with exit code 0; once more after enabling SeDebugPrivilege on failure.
  static bool KillProcess(uint32_t pid);
};

class TToolHelpProcessInfo : public TSysProcessInfo {
 public:
  void GetProcessList(std::vector<TProcessInfo>& list) override;
  void GetModuleList(std::vector<TModuleInfo>& list, uint32_t pid) override;
  // ToolHelp has no driver list: always empty.
  void GetDriverList(std::vector<TDriverInfo>& list) override { list.clear(); }
};

class TPSAPIProcessInfo : public TSysProcessInfo {
 public:
  // Processes that refuse query-and-read access are still listed through a limited query, so a
  // protected process never looks hidden to the comparison with other lists. The System
  // process (no modules, no image) is left out.
  void GetProcessList(std::vector<TProcessInfo>& list) override;
  void GetModuleList(std::vector<TModuleInfo>& list, uint32_t pid) override;
  void GetDriverList(std::vector<TDriverInfo>& list) override;
};

// FileName of the first module of the process; empty when none.
std::string GetProcessMainModule(uint32_t pid);

#endif

}  // namespace ytk
