// The process stage of a scan: the image of every running process and every module loaded
// anywhere through the single-file check, the processes that hide from the ordinary list, and
// the extended check of a process: its facts collected and judged by the expert-system rules
// and the memory-scan detection rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "engine/rootkits/qNativeProcessList.h"
#include "engine/rules/qProcessFacts.h"

namespace ytk {

class TPEImageLoader;
class TScriptBase;
class TMemScanBase;
class TESUserScript;

// At most this much of a process image is read for the first memory scan.
inline constexpr uint32_t kProcessFirstReadBytes = 2000000;
// Processes whose image file is larger are checked only when they hide.
inline constexpr uint64_t kProcessMaxFileBytes = 1000000;
// An image in memory this much larger than the module size the list reports hides a part.
inline constexpr uint32_t kProcessImageSlackBytes = 2000;
// The second read never takes more than this, whatever the target's own header claims.
inline constexpr uint64_t kProcessMaxReadBytes = 64ull << 20;

// An opened process whose memory can be read.
class IProcessMemory {
 public:
  virtual ~IProcessMemory() = default;
  // Copies what is committed and readable of [Address, Address + Size) into Buffer (the rest
  // stays as it is); the number of bytes copied.
  virtual uint64_t Read(uint64_t address, uint8_t* buffer, uint64_t size) = 0;
  // Bytes of the mapping that begins at Address (the whole image as it was mapped); 0 unknown.
  virtual uint64_t MappingSize(uint64_t address) = 0;
};

struct TProcessFileFacts {
  uint32_t Attributes = 0;  // FILE_ATTRIBUTE_* bits
  uint64_t Size = 0;
};

// What the process stage asks of the system; the real one on Windows, a fake in tests.
class IProcessScanSystem {
 public:
  virtual ~IProcessScanSystem() = default;
  virtual void ListProcesses(std::vector<TProcessInfo>& list) = 0;
  // The system's order: the image first.
  virtual void ListModules(uint32_t pid, std::vector<TModuleInfo>& list) = 0;
  // The processes hidden from the ordinary list; false when the search could not run.
  virtual bool SearchHidden(TNativeProcessList& list) = 0;
  virtual uint32_t OwnPid() = 0;
  virtual int32_t CountWindows(uint32_t pid, bool onlyVisible) = 0;
  // Opened for query and read only, never inheritable; null when it cannot be opened.
  virtual std::unique_ptr<IProcessMemory> OpenProcess(uint32_t pid) = 0;
  // False when the file does not exist.
  virtual bool FileFacts(const std::string& path, TProcessFileFacts& facts) = 0;
  virtual std::string WindowsFolder() = 0;
  // The TCP rows the process owns; false when the tables cannot be read.
  virtual bool TcpRows(uint32_t pid, std::vector<TProcessTcpRow>& rows) = 0;
  // True when an autorun location names the path (read afresh).
  virtual bool IsAutorun(const std::string& path) = 0;
  // The known-files verdict: 0 trusted, else unknown.
  virtual int32_t CheckKnownFile(const std::string& path) = 0;
  // The file an image or module path the system gives names (SystemImagePathToFile): a path
  // that names no file any more is checked as it stands, never read as a command line.
  virtual std::string ImageFile(const std::string& path) = 0;
  virtual bool LoadImage(const std::string& path, TPEImageLoader& image) = 0;
};

#ifdef _WIN32
// The running system: PSAPI lists, the hidden-process search, the known-files base, the
// autorun catalogue and the IP Helper tables of the calling thread's engine.
std::unique_ptr<IProcessScanSystem> NewSystemProcessScanSystem();
// Ends a process whose image was detected and waits (at most 5 s) until it is gone, so that its
// file is no longer in use when it is deleted. False when it could not be ended.
bool EndDetectedProcess(uint32_t pid);
#endif

// What the scan run lends the process stage.
struct TProcessScanHost {
  // The single-file check: -1 not checked, 0 clean, 1 detected, 2 suspicious. Pid is the
  // running process whose image the file is, 0 for none.
  std::function<int(const std::string& file, bool treat, uint32_t pid)> ScanFile;
  std::function<void()> Pump;
  std::function<void(const std::string& text)> ShowStatus;
  // Adds to the count of items the stage will check (the progress bar's estimate).
  std::function<void(int64_t items)> AddToEstimate;
  std::function<void()> ItemDone;
};

class TProcessScanner {
 public:
  TProcessScanner(IProcessScanSystem& sys, TProcessScanHost host);

  // The whole stage. Always true.
  bool ScanProcesses(bool treat);
  // The extended check of one process (nothing unless ExtEv, nothing for the own process).
  // False when it ended early; errors end only this process's check.
  bool CheckProcessExt(const std::string& path, uint32_t pid, bool hidden);

  bool ExtEv = false;
  int32_t HeuristicLevel = 2;
  // The rule bases and the runner; the engine context's when left null.
  const TScriptBase* Rules = nullptr;
  TESUserScript* Runner = nullptr;
  TMemScanBase* MemScan = nullptr;
  // The facts of the process checked last (kept for whoever looks after the check).
  TTokenList ProcessFacts;

 private:
  bool CheckProcessExtSteps(const std::string& path, uint32_t pid, bool hidden);
  void Pump() {
    if (host_.Pump) host_.Pump();
  }
  void ShowStatus(const std::string& text) {
    if (host_.ShowStatus) host_.ShowStatus(text);
  }
  IProcessScanSystem& sys_;
  TProcessScanHost host_;
};

// "FILE.Packed" over the image file's section table: an executable section mapped 1.2 times
// larger than it is in the file (the first such ends the test), no sections, no executable
// section (a file without sections gets the fact twice).
void AddPackedFacts(TTokenList& facts, const TPEImageLoader& file);
// "DLL." + the upper-cased name without folder and extension.
std::string ModuleFactName(const std::string& modulePath);

}  // namespace ytk
