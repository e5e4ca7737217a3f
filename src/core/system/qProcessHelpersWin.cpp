// Process, window, handle, privilege, WOW64 and driver-loading helpers over the Windows API.
#include <windows.h>
#include <winternl.h>

#include <psapi.h>

#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/runtime/qBinding.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk {

namespace {

// PROCESS_BASIC_INFORMATION (48 bytes on x64): PebBaseAddress at 8, UniqueProcessId at 32.
constexpr size_t kPbiSize = 48;
constexpr size_t kPbiPeb = 8;
constexpr size_t kPbiPid = 32;
// PEB -> ProcessParameters; RTL_USER_PROCESS_PARAMETERS -> ImagePathName, CommandLine (64-bit).
constexpr uint64_t kPebParameters = 0x20;
constexpr uint64_t kParamsImagePath = 0x60;
constexpr uint64_t kParamsCommandLine = 0x70;
constexpr uint64_t kParamsBytes = 0x80;
// Longer texts in the process parameters are damaged ones.
constexpr uint16_t kMaxPebTextBytes = 10000;
// One remote FreeLibrary per reference; a DLL loaded more often than this is not ours to free.
constexpr int kMaxUnloadRounds = 10000;
constexpr DWORD kRemoteWaitMs = 5000;
constexpr ULONG kFileNameInformation = 9;
constexpr ULONG kKeyNameInformation = 3;
constexpr DWORD kMaxPathChars = 32768;

bool ReadRemote(HANDLE process, uint64_t address, void* buf, size_t size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), buf, size, &got) && got == size;
}

bool BasicInfo(HANDLE process, uint8_t (&pbi)[kPbiSize]) {
  if (!pNtQueryInformationProcess) BindNtdllApi();
  if (!pNtQueryInformationProcess) return false;
  ULONG returned = 0;
  return pNtQueryInformationProcess(process, 0, pbi, kPbiSize, &returned) >= 0;
}

// The counted UTF-16 text at `field` of the process parameters; false when any read fails.
bool ReadPebText(HANDLE process, const uint8_t (&pbi)[kPbiSize], uint64_t field, std::string& out) {
  uint64_t peb = 0, params = 0;
  memcpy(&peb, pbi + kPbiPeb, 8);
  uint8_t p[kParamsBytes];
  if (!peb || !ReadRemote(process, peb + kPebParameters, &params, 8) || !params ||
      !ReadRemote(process, params, p, sizeof p))
    return false;
  uint16_t length = 0;
  uint64_t buffer = 0;
  memcpy(&length, p + field, 2);
  memcpy(&buffer, p + field + 8, 8);
  if (length == 0 || length > kMaxPebTextBytes) return false;
  std::wstring text(length / 2, L'\0');
  if (!ReadRemote(process, buffer, text.data(), (length / 2) * 2)) return false;
  // The image path is a name, the command line a text that names files: both without loss.
  out = field == kParamsImagePath ? NameFromWide(std::wstring_view(text.data(), text.size()))
                                  : TextFromWide(std::wstring_view(text.data(), text.size()));
  return true;
}

// The native name of a registry key through pZwQueryKey (KeyNameInformation).
std::string NativeKeyName(HKEY key) {
  if (!pZwQueryKey) BindNtdllApi();
  if (!pZwQueryKey) return std::string();
  std::vector<uint8_t> buf(4 + 2 * kMaxPathChars, 0);
  ULONG returned = 0;
  if (pZwQueryKey(key, kKeyNameInformation, buf.data(), static_cast<ULONG>(buf.size()), &returned) < 0)
    return std::string();
  ULONG bytes = 0;
  memcpy(&bytes, buf.data(), 4);
  if (bytes > buf.size() - 4) return std::string();
  return NameFromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(buf.data() + 4), bytes / 2));
}

// Replaces the first occurrence of `what` (ignoring case) by `with`.
void ReplaceFirstText(std::string& s, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  const size_t at = PosText(what, s);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

uint64_t RemoteModuleBase(HANDLE process, const char* baseName) {
  std::vector<HMODULE> mods(1025);
  DWORD needed = 0;
  if (!EnumProcessModulesEx(process, mods.data(), static_cast<DWORD>(mods.size() * sizeof(HMODULE)),
                            &needed, LIST_MODULES_64BIT))
    return 0;
  mods.resize(std::min<size_t>(mods.size(), needed / sizeof(HMODULE)));
  wchar_t name[MAX_PATH];
  const std::wstring want = NameToWide(baseName);
  for (HMODULE m : mods)
    if (GetModuleBaseNameW(process, m, name, MAX_PATH) && lstrcmpiW(name, want.c_str()) == 0)
      return reinterpret_cast<uintptr_t>(m);
  return 0;
}

}  // namespace

FARPROC GetKernel32Proc(const char* name) { return BindProc<FARPROC>(GetModuleHandleA("kernel32.dll"), name); }

bool UnloadModuleFromProcess(uint32_t pid, uint64_t moduleHandle) {
  FARPROC freeLibrary = GetKernel32Proc("FreeLibrary");
  HMODULE ownKernel32 = GetModuleHandleA("kernel32.dll");
  if (!freeLibrary || !ownKernel32) return false;
  HANDLE h = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                             PROCESS_VM_READ | PROCESS_VM_WRITE,
                         FALSE, pid);
  if (!h) return false;
  bool ok = false;
  // Our FreeLibrary address means nothing in a 32-bit process.
  if (IsProcessWow64(h)) {
    AddToDebugLog("UnloadModuleFromProcess: process " + std::to_string(pid) + " is a 32-bit one");
  } else if (const uint64_t remoteKernel32 = RemoteModuleBase(h, "kernel32.dll")) {
    // FreeLibrary in the target, where kernel32 may lie elsewhere.
    const uint64_t start = remoteKernel32 + (reinterpret_cast<uintptr_t>(freeLibrary) -
                                             reinterpret_cast<uintptr_t>(ownKernel32));
    for (int round = 0; round < kMaxUnloadRounds; ++round) {
      HANDLE t = CreateRemoteThread(h, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(start),
                                    reinterpret_cast<LPVOID>(moduleHandle), 0, nullptr);
      if (!t) break;
      const bool ended = WaitForSingleObject(t, kRemoteWaitMs) == WAIT_OBJECT_0;
      DWORD code = 1;
      GetExitCodeThread(t, &code);
      CloseHandle(t);
      if (!ended) break;
      if (code == 0) {  // FreeLibrary failed: no reference is left
        ok = true;
        break;
      }
    }
  }
  CloseHandle(h);
  return ok;
}

int32_t CountProcessWindows(uint32_t pid, bool onlyVisible) {
  struct Ctx {
    uint32_t pid;
    bool onlyVisible;
    int32_t count;
  } ctx = {pid, onlyVisible, 0};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        Ctx* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == c->pid && (!c->onlyVisible || IsWindowVisible(w))) ++c->count;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.count;
}

bool WriteJumpPatch(void* address, const void* target) {
  const std::string patch = JumpPatchBytes(reinterpret_cast<uintptr_t>(address), reinterpret_cast<uintptr_t>(target));
  // E9 reaches only +-2 GiB; a caller that planned six bytes must not get fourteen.
  if (patch.size() != 6) return false;
  DWORD old = 0;
  if (!VirtualProtect(address, patch.size(), PAGE_EXECUTE_READWRITE, &old)) return false;
  SIZE_T written = 0;
  const bool ok = WriteProcessMemory(GetCurrentProcess(), address, patch.data(), patch.size(), &written) &&
                  written == patch.size();
  VirtualProtect(address, patch.size(), old, &old);
  FlushInstructionCache(GetCurrentProcess(), address, patch.size());
  return ok;
}

uint32_t GetWindowProcessId(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

HWND FindDescendantWindow(HWND parent, const char* className) {
  struct Search {
    const char* name;
    HWND found;
  } search{className, nullptr};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        // Read whole: a best-fit copy of another program's class name could pass for the one
        // looked for.
        wchar_t name[64] = {};
        GetClassNameW(w, name, static_cast<int>(std::size(name)));
        const std::wstring wanted(s->name, s->name + std::strlen(s->name));
        if (lstrcmpiW(name, wanted.c_str()) != 0) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string GetWindowTextStr(HWND window) {
  wchar_t buf[256] = {};
  const int n = GetWindowTextW(window, buf, 255);
  // Any program's title: its characters whole, and a "<U+XXXX>" it holds stays literal.
  return n > 0 ? TextFromWide(std::wstring_view(buf, static_cast<size_t>(n))) : std::string();
}

std::string GetProcessImagePathByHandle(HANDLE process) {
  uint8_t pbi[kPbiSize] = {};
  std::string text;
  if (!BasicInfo(process, pbi) || !ReadPebText(process, pbi, kParamsImagePath, text)) return "?";
  return text;
}

std::string GetProcessImagePath(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return "?";
  std::string text = GetProcessImagePathByHandle(h);
  CloseHandle(h);
  return text;
}

std::string GetProcessCommandLine(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return std::string();
  uint8_t pbi[kPbiSize] = {};
  std::string text;
  uint64_t reported = 0;
  if (BasicInfo(h, pbi)) memcpy(&reported, pbi + kPbiPid, 8);
  if (reported != pid || !ReadPebText(h, pbi, kParamsCommandLine, text)) text.clear();
  CloseHandle(h);
  return text;
}

uint32_t GetProcessIdByHandle(HANDLE process) { return GetProcessId(process); }

std::string GetProcessImageNameByHandle(HANDLE process) {
  std::wstring buf(kMaxPathChars, L'\0');
  DWORD size = kMaxPathChars;
  if (!QueryFullProcessImageNameW(process, 0, buf.data(), &size)) return std::string();
  return NameFromWide(std::wstring_view(buf.data(), size));
}

std::string GetProcessStartedText(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::string();
  return ProcessStartedText((uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime);
}

std::string GetProcessStartedText(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return std::string();
  std::string started = GetProcessStartedText(h);
  CloseHandle(h);
  return started;
}

std::string GetProcessFullImageName(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return std::string();
  std::string name = GetProcessImageNameByHandle(h);
  CloseHandle(h);
  return name;
}

std::string GetFileNameByHandle(HANDLE file) {
  if (!pNtQueryInformationFile) BindNtdllApi();
  if (!pNtQueryInformationFile) return std::string();
  std::vector<uint8_t> buf(4 + 2 * kMaxPathChars, 0);
  IO_STATUS_BLOCK io = {};
  if (pNtQueryInformationFile(file, &io, buf.data(), static_cast<ULONG>(buf.size()), kFileNameInformation) < 0)
    return std::string();
  ULONG bytes = 0;
  memcpy(&bytes, buf.data(), 4);
  if (bytes > buf.size() - 4) return std::string();
  return NameFromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(buf.data() + 4), bytes / 2));
}

std::string CurrentUserKeyPrefix() {
  static std::once_flag once;
  static std::string prefix;
  std::call_once(once, [] {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    const std::string name = NativeKeyName(k);
    RegCloseKey(k);
    if (name.size() > 8 && SameText(name.substr(name.size() - 8), "Software"))
      prefix = name.substr(0, name.size() - 8);
  });
  return prefix;
}

std::string GetRegKeyNameByHandle(HKEY key) {
  std::string name = NativeKeyName(key);
  if (name.empty()) return name;
  ReplaceFirstText(name, CurrentUserKeyPrefix(), "HKCU\\");
  ReplaceFirstText(name, "\\REGISTRY\\MACHINE\\SOFTWARE\\Classes\\", "HKCR\\");
  ReplaceFirstText(name, "\\REGISTRY\\MACHINE\\", "HKLM\\");
  return name;
}

bool SetTokenPrivilege(const std::string& name, bool enable, uint32_t* lastError) {
  if (lastError) *lastError = 0;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp = {};
  bool ok = false;
  if (LookupPrivilegeValueA(nullptr, name.c_str(), &tp.Privileges[0].Luid)) {
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : SE_PRIVILEGE_REMOVED;
    ok = AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) != 0;
    if (lastError) *lastError = GetLastError();
  }
  CloseHandle(token);
  return ok;
}

bool EnablePrivilege(const std::string& name, bool enable) {
  uint32_t err = 0;
  return SetTokenPrivilege(name, enable, &err) && err == 0;
}

bool IsUserAdmin() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &admins))
    return false;
  // CheckTokenMembership honours the group's attributes: the deny-only Administrators group of
  // an unelevated token does not count.
  BOOL member = FALSE;
  const bool ok = CheckTokenMembership(nullptr, admins, &member) != 0;
  FreeSid(admins);
  return ok && member;
}

bool CallIsWow64Process(HANDLE process, BOOL* wow64) {
  using Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetKernel32Proc("IsWow64Process")));
  return fn && fn(process, wow64);
}

bool IsProcessWow64(HANDLE process) {
  BOOL wow = FALSE;
  return CallIsWow64Process(process, &wow) && wow;
}

bool IsWow64() { return IsProcessWow64(GetCurrentProcess()); }

std::string GetSysWow64Folder() {
  using Fn = UINT(WINAPI*)(LPWSTR, UINT);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetKernel32Proc("GetSystemWow64DirectoryW")));
  if (!fn) return std::string();
  wchar_t buf[MAX_PATH + 1] = {};
  const UINT n = fn(buf, MAX_PATH + 1);
  if (n < 1 || n > MAX_PATH) return std::string();
  std::string s = NameFromWide(std::wstring_view(buf, n));
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

bool DisableFsRedirection(void** cell) {
  if (!IsWow64()) return false;
  using Fn = BOOL(WINAPI*)(PVOID*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetKernel32Proc("Wow64DisableWow64FsRedirection")));
  return fn && fn(cell);
}

bool RevertFsRedirection(void* cell) {
  if (!IsWow64()) return false;
  using Fn = BOOL(WINAPI*)(PVOID);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetKernel32Proc("Wow64RevertWow64FsRedirection")));
  return fn && fn(cell);
}

bool DisableWow64Redirection() {
  void* cell = nullptr;
  return DisableFsRedirection(&cell);
}

bool RevertWow64Redirection() { return RevertFsRedirection(nullptr); }

bool IsWow64RedirectedPath(const std::string& path) {
  return IsWow64() && IsWow64RedirectedPathIn(path, GetSystemFolder());
}

namespace {

int32_t CallDriverFunction(const std::string& serviceName, bool load) {
  std::wstring key = NameToWide("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + serviceName);
  UNICODE_STRING u;
  u.Buffer = key.data();
  u.Length = u.MaximumLength = static_cast<USHORT>(key.size() * 2);
  return load ? LoadDriverNT(&u) : UnloadDriverNT(&u);
}

}  // namespace

int32_t LoadDriverByService(const std::string& serviceName) { return CallDriverFunction(serviceName, true); }
int32_t UnloadDriverByService(const std::string& serviceName) { return CallDriverFunction(serviceName, false); }

std::string MachineSpecificName(int32_t length, int32_t seed) {
  const std::string sys = GetSystemFolder();
  uint32_t driveSize = 0;
  if (sys.size() >= 2 && sys[1] == ':') {
    ULARGE_INTEGER total = {};
    if (GetDiskFreeSpaceExA(sys.substr(0, 3).c_str(), nullptr, &total, nullptr))
      driveSize = static_cast<uint32_t>(total.QuadPart);
  }
  char name[200] = {};
  DWORD n = sizeof name;
  std::string computer = GetComputerNameA(name, &n) ? std::string(name, n) : std::string();
  return MachineSpecificNameFrom(length, seed, driveSize, computer);
}

bool RunProgram(const std::string& fileName, const std::string& parameters, const std::string& folder, int32_t showCmd,
                uint32_t* error) {
  const std::wstring file = NameToWide(fileName), dir = NameToWide(folder);
  std::wstring cmd = L"\"" + file + L"\"" + (parameters.empty() ? std::wstring() : L" " + NameToWide(parameters));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showCmd);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(file.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    if (error) *error = GetLastError();
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace ytk
