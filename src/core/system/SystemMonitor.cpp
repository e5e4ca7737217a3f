// Process, module, driver and window lists through ToolHelp and PSAPI.
#include "core/system/SystemMonitor.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr int kMaxTitleChars = 201;
// Paths of the W functions may be this long; the ANSI buffers of old cut them.
constexpr DWORD kMaxPathChars = 32768;
// Far more processes, modules or drivers than a system has; the buffers grow up to this.
constexpr DWORD kMaxListEntries = 1u << 20;

std::string ModuleFileName(HANDLE process, HMODULE module) {
  std::wstring buf(kMaxPathChars, L'\0');
  const DWORD n = GetModuleFileNameExW(process, module, buf.data(), kMaxPathChars);
  // Exact, blanks included: "evil.dll " loaded through "\\?\" is another file than "evil.dll".
  return n ? NameFromWide(std::wstring_view(buf.data(), n)) : std::string();
}

// EnumProcessModulesEx with a buffer grown to what the call reports it needs.
std::vector<HMODULE> ProcessModules(HANDLE process) {
  std::vector<HMODULE> mods(1025);
  for (;;) {
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, mods.data(), static_cast<DWORD>(mods.size() * sizeof(HMODULE)),
                              &needed, LIST_MODULES_ALL))
      return {};
    const size_t count = needed / sizeof(HMODULE);
    if (count <= mods.size()) {
      mods.resize(count);
      return mods;
    }
    if (count > kMaxListEntries) return {};
    mods.resize(count + 16);
  }
}

uint32_t PriorityOf(uint32_t pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  const uint32_t p = GetPriorityClass(h);
  CloseHandle(h);
  return p;
}

}  // namespace

bool IsNTPlatform() {
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
}

void TSysProcessInfo::GetWindowTitles(HWND window, std::vector<std::string>& list) {
  HWND w = window ? GetWindow(window, GW_HWNDFIRST) : GetTopWindow(nullptr);
  wchar_t title[kMaxTitleChars];
  for (; w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER) != nullptr) continue;
    const int n = GetWindowTextW(w, title, kMaxTitleChars);
    if (n <= 0) continue;
    // Another program's text: its characters whole, and a "<U+XXXX>" it holds stays literal.
    const std::string t = Trim(TextFromWide(std::wstring_view(title, static_cast<size_t>(n))));
    if (!t.empty()) list.push_back(t);
  }
}

bool TSysProcessInfo::KillProcess(uint32_t pid) {
  auto attempt = [pid] {
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) return false;
    const bool ok = TerminateProcess(h, 0) != 0;
    CloseHandle(h);
    return ok;
  };
  if (attempt()) return true;
  EnablePrivilege("SeDebugPrivilege", true);
  return attempt();
}

void TToolHelpProcessInfo::GetProcessList(std::vector<TProcessInfo>& list) {
  list.clear();
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W e = {};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    TProcessInfo p;
    p.PID = e.th32ProcessID;
    p.ParentPID = e.th32ParentProcessID;
    p.Threads = e.cntThreads;
    p.ExeFileName = LowerCaseName(NameFromWide(e.szExeFile));
    p.PriorityClass = PriorityOf(p.PID);
    list.push_back(std::move(p));
    e.dwSize = sizeof e;
  }
  CloseHandle(snap);
}

void TToolHelpProcessInfo::GetModuleList(std::vector<TModuleInfo>& list, uint32_t pid) {
  list.clear();
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
  if (snap == INVALID_HANDLE_VALUE) return;
  MODULEENTRY32W e = {};
  e.dwSize = sizeof e;
  for (BOOL ok = Module32FirstW(snap, &e); ok; ok = Module32NextW(snap, &e)) {
    TModuleInfo m;
    m.Handle = reinterpret_cast<uintptr_t>(e.hModule);
    m.Size = e.modBaseSize;
    m.FileName = NameFromWide(e.szExePath);
    list.push_back(std::move(m));
    e.dwSize = sizeof e;
  }
  CloseHandle(snap);
}

void TPSAPIProcessInfo::GetProcessList(std::vector<TProcessInfo>& list) {
  list.clear();
  std::vector<DWORD> pids(1025);
  DWORD bytes = 0;
  for (;;) {
    const DWORD size = static_cast<DWORD>(pids.size() * sizeof(DWORD));
    if (!EnumProcesses(pids.data(), size, &bytes)) return;
    // A full buffer may mean more processes than it holds.
    if (bytes < size || pids.size() >= kMaxListEntries) break;
    pids.resize(pids.size() * 2);
  }
  pids.resize(bytes / sizeof(DWORD));
  for (DWORD pid : pids) {
    if (pid == 0) continue;
    TProcessInfo p;
    p.PID = pid;
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (h) {
      const std::vector<HMODULE> mods = ProcessModules(h);
      if (!mods.empty() && mods[0]) {
        p.ExeFileName = ModuleFileName(h, mods[0]);
        if (p.ExeFileName.empty()) p.ExeFileName = GetProcessImageNameByHandle(h);
      }
    } else {
      h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
      if (h) p.ExeFileName = GetProcessImageNameByHandle(h);
    }
    p.ExeFileName = LowerCaseName(p.ExeFileName);
    if (!h) continue;
    p.PriorityClass = GetPriorityClass(h);
    CloseHandle(h);
    // The System process has neither modules nor an image name.
    if (p.ExeFileName.empty()) continue;
    list.push_back(std::move(p));
  }
}

void TPSAPIProcessInfo::GetModuleList(std::vector<TModuleInfo>& list, uint32_t pid) {
  list.clear();
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return;
  for (HMODULE mod : ProcessModules(h)) {
    if (!mod) continue;
    TModuleInfo m;
    m.Handle = reinterpret_cast<uintptr_t>(mod);
    MODULEINFO mi = {};
    if (GetModuleInformation(h, mod, &mi, sizeof mi)) m.Size = mi.SizeOfImage;
    m.FileName = ModuleFileName(h, mod);
    list.push_back(std::move(m));
  }
  CloseHandle(h);
}

void TPSAPIProcessInfo::GetDriverList(std::vector<TDriverInfo>& list) {
  list.clear();
  std::vector<LPVOID> bases(1025);
  DWORD bytes = 0;
  for (;;) {
    const DWORD size = static_cast<DWORD>(bases.size() * sizeof(LPVOID));
    if (!EnumDeviceDrivers(bases.data(), size, &bytes)) return;
    if (bytes <= size || bytes / sizeof(LPVOID) > kMaxListEntries) break;
    bases.resize(bytes / sizeof(LPVOID) + 16);
  }
  bases.resize(std::min<size_t>(bases.size(), bytes / sizeof(LPVOID)));
  std::wstring buf(kMaxPathChars, L'\0');
  for (LPVOID base : bases) {
    TDriverInfo d;
    d.ImageBase = reinterpret_cast<uintptr_t>(base);
    const DWORD n = GetDeviceDriverFileNameW(base, buf.data(), kMaxPathChars);
    if (n) d.FileName = NameFromWide(std::wstring_view(buf.data(), n));
    list.push_back(std::move(d));
  }
}

std::string GetProcessMainModule(uint32_t pid) {
  TPSAPIProcessInfo info;
  std::vector<TModuleInfo> list;
  info.GetModuleList(list, pid);
  return list.empty() ? std::string() : list[0].FileName;
}

}  // namespace ytk
