// The native process lists and the hidden-process search over the running system.
#include <windows.h>

#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/runtime/qBinding.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/rootkits/qNativeProcessList.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

namespace {

constexpr ULONG kSystemProcessInformation = 5;
constexpr ULONG kSystemHandleInformation = 16;
// The one status that makes Query try again with a larger buffer; any other, success or failure,
// ends its loop.
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kFirstProcessBufferBytes = 100000;
constexpr ULONG kFirstHandleBufferBytes = 500000;
// A real system's tables stay far below this; doubling stops here.
constexpr ULONG kMaxQueryBufferBytes = 256u << 20;
// More top-level windows than any desktop holds: the walk stops if the chain loops.
constexpr uint32_t kMaxWindows = 100000;
// Enough for the longest stub form that ParseSyscallStub knows: 3 + 5 + 8 + 2 + 2 + 1 + 2 + 1 = 24
// bytes with the test, the jump and the int 2Eh tail.
constexpr uint64_t kStubBytes = 32;

using QueryFn = LONG(NTAPI*)(ULONG infoClass, PVOID info, ULONG length, PULONG returned);

// Looked up anew for each list in the ntdll.dll already mapped into this process, so a hook there
// affects the answer. Both callers test the result for null.
QueryFn LoadedQuery() {
  return BindProc<QueryFn>(GetModuleHandleA("ntdll.dll"), "ZwQuerySystemInformation");
}

// The query with a buffer doubled while the system says it is too small. Status of the last call.
LONG Query(QueryFn query, ULONG infoClass, ULONG firstBytes, std::vector<uint8_t>& buf, bool traced) {
  ULONG size = firstBytes;
  for (;;) {
    // Every round starts from zeroed memory, because the parsers get the whole buffer and not just
    // the part the system filled.
    buf.assign(size, 0);
    ULONG returned = 0;
    if (traced) AddToDebugLog("SHP: QSI[1]");
    const LONG status = query(infoClass, buf.data(), size, &returned);
    if (traced) AddToDebugLog("SHP: QSI[2] - " + std::to_string(returned));
    // The limit is tested before the doubling, so the last try may exceed it once: from 500000 the
    // size reaches 256000000, still under 268435456, and the next call uses 512000000. If that is
    // too small as well, the mismatch status goes back and the callers take it as a failure.
    if (status != kStatusInfoLengthMismatch || size >= kMaxQueryBufferBytes) return status;
    size *= 2;
  }
}

// Shared by the hooked and the unhooked list, which differ only in the function passed in. The
// list is cleared first, so a failure leaves it empty.
bool ProcessListBy(QueryFn query, TNativeProcessList& list) {
  list.clear();
  if (!query) return false;
  std::vector<uint8_t> buf;
  if (Query(query, kSystemProcessInformation, kFirstProcessBufferBytes, buf, false) != 0) return false;
  TNativeProcessList found;
  // The image-name pointers in the records are absolute addresses into buf, so its address goes
  // along and buf must not be resized between the query and this call. Records read before a
  // broken chain are kept.
  ParseProcessInformation(ByteView(buf.data(), buf.size()), reinterpret_cast<uintptr_t>(buf.data()), found);
  for (TNativeProcess& p : found) {
    const std::string full = GetProcessFullImageName(p.Pid);
    if (!full.empty()) p.Text = full;
    list.push_back(std::move(p));
  }
  return true;
}

// Executable memory holding one system call of our own making, sealed before it runs.
class TOwnSyscall {
 public:
  // The code lives only as long as this object: a function from Make must not be called after it
  // is gone.
  ~TOwnSyscall() {
    if (mem_) VirtualFree(mem_, 0, MEM_RELEASE);
  }
  // Call it once per object, since mem_ keeps track of a single block. Null when the memory cannot
  // be had or sealed; the destructor frees whatever was allocated.
  QueryFn Make(uint32_t number) {
    // mov r10, rcx; mov eax, number; syscall; ret
    uint8_t code[] = {0x4C, 0x8B, 0xD1, 0xB8, 0, 0, 0, 0, 0x0F, 0x05, 0xC3};
    // The operand of mov eax is little-endian and starts at byte 4: number 0x1234 is stored as 34
    // 12 00 00.
    for (int i = 0; i < 4; ++i) code[4 + i] = static_cast<uint8_t>(number >> (8 * i));
    // Writable now and executable only after the copy, so the page is never both at once, which
    // some process policies forbid.
    mem_ = VirtualAlloc(nullptr, sizeof code, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!mem_) return nullptr;
    memcpy(mem_, code, sizeof code);
    DWORD old = 0;
    if (!VirtualProtect(mem_, sizeof code, PAGE_EXECUTE_READ, &old)) return nullptr;
    // Windows requires this after code is written to memory, or the processor could run stale
    // bytes.
    FlushInstructionCache(GetCurrentProcess(), mem_, sizeof code);
    return reinterpret_cast<QueryFn>(mem_);
  }

 private:
  void* mem_ = nullptr;
};

// False only when the process is known to be gone: an identifier no process has, or an ended one.
bool ProcessRuns(uint32_t pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // OpenProcess sets this error for an identifier without a process. Any other, such as access
  // denied, means that something is there, so the process counts as running.
  if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process handle is signalled once the process has ended, even while other handles keep its
  // object alive. The zero timeout makes this a test without waiting.
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

}  // namespace

bool GetNativeProcessList(TNativeProcessList& list) { return ProcessListBy(LoadedQuery(), list); }

bool GetNativeProcessListUnhooked(TNativeProcessList& list) {
  list.clear();
  // Logged by fail to show how far the work got.
  int step = 1;
  const auto fail = [&](const std::string& why) {
    AddToDebugLog("$YTK3604 \"" + why + "\", $YTK1147 = " + std::to_string(step));
    return false;
  };
  TPEImageLoader ntdll;
  step = 3;
  // The stub parser and the record layouts are for 64-bit code only, so a 32-bit image is refused
  // here.
  if (!ntdll.LoadFromFile(GetSystemFolder() + "ntdll.dll") || !ntdll.Is64()) return fail("ntdll.dll not loaded");
  step = 5;
  TExportList exports;
  ntdll.GetExportList(exports);
  uint32_t rva = 0;
  // A forwarded export has no code in this image and is passed over; rva then stays 0, which the
  // next lines take as not found.
  for (const TExportItem& e : exports)
    if (e.Name == "ZwQuerySystemInformation" && e.Forwarder.empty()) rva = e.Rva;
  const uint64_t off = rva ? ntdll.RvaToOffset(rva) : 0;
  if (off == 0) return fail("ZwQuerySystemInformation not exported");
  AddToDebugLog("ZwQuerySystemInformation = " + HexText(rva, 16));
  uint32_t number = 0;
  if (!ParseSyscallStub(ntdll.Image().Sub(off, kStubBytes), &number)) return fail("unknown system call stub");
  step = 6;
  // Must stay in scope until ProcessListBy returns, because query points into its memory.
  TOwnSyscall call;
  QueryFn query = call.Make(number);
  if (!query) return fail("no executable memory");
  step = 7;
  return ProcessListBy(query, list);
}

// The handle table is read before the reference list, so a process started between the two is
// already in the reference. One that ended in between, or that opened a window later, can still
// become a candidate; the second look at the end removes it.
bool SearchHiddenProcesses(TNativeProcessList& list) {
  list.clear();
  QueryFn query = LoadedQuery();
  if (!query) return false;
  AddToDebugLog("SHP: ZwQuerySystemInformation = " + HexText(reinterpret_cast<uintptr_t>(query), 16));
  std::vector<uint8_t> buf;
  const LONG status = Query(query, kSystemHandleInformation, kFirstHandleBufferBytes, buf, true);
  AddToDebugLog("SHP: QSI OK");
  if (status != 0) return false;
  AddToDebugLog("SHP: [1]");
  TNativeProcessList reference;
  // Without the unhooked list every process would look hidden; the loaded one is second best.
  if (!GetNativeProcessListUnhooked(reference) && !GetNativeProcessList(reference)) {
    AddToDebugLog("SHP:  Error = no process list to compare with");
    return false;
  }
  TPSAPIProcessInfo processes;
  const TPidText firstModule = [&](uint32_t pid) {
    std::vector<TModuleInfo> modules;
    processes.GetModuleList(modules, pid);
    return modules.empty() ? std::string() : modules[0].FileName;
  };
  const TPidText imagePath = [](uint32_t pid) { return GetProcessImagePath(pid); };
  const auto test = [&](uint32_t pid) { AddHiddenCandidate(pid, reference, firstModule, imagePath, list); };
  AddToDebugLog("SHP: [2]");
  std::vector<uint32_t> owners;
  ParseHandleOwners(ByteView(buf.data(), buf.size()), owners);
  // An owner appears once for each of its handles; AddHiddenCandidate passes over the ones already
  // listed.
  for (uint32_t pid : owners) test(pid);
  AddToDebugLog("SHP: [3]");
  HWND w = GetTopWindow(nullptr);
  AddToDebugLog("SHP: [4]");
  for (uint32_t n = 0; w && n < kMaxWindows; ++n, w = GetWindow(w, GW_HWNDNEXT)) test(GetWindowProcessId(w));
  // The second look costs another process list, so it is taken only when there are candidates. If
  // neither list can be read, now is empty and only ProcessRuns can drop a candidate.
  if (!list.empty()) {
    TNativeProcessList now;
    if (!GetNativeProcessListUnhooked(now)) GetNativeProcessList(now);
    DropPassingCandidates(list, now, ProcessRuns);
  }
  AddToDebugLog("SHP: OK");
  return true;
}

}  // namespace ytk
