// The script families' side on Windows: the message pump, the clock, the command line and
// environment, INI files through the profile functions, and the file-search class.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/files/qFileSearch.h"
#include "core/text/qText.h"
#include "engine/rootkits/qNativeProcessList.h"
#include "core/files/qFileChange.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/files/qFileNames.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qProcessKill.h"
#include "pascal/HostApi.h"
#include "pascal/Interpreter.h"
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

class TWin32ScriptPlatform final : public IScriptPlatform {
 public:
  void PumpMessages() override {
    // Asking the queue costs a round trip to the window system; a script calling functions in
    // a tight loop pumps every few milliseconds, which keeps the window and Stop just as alive.
    const DWORD now = GetTickCount();
    if (pumped_ && now - lastPump_ < kPumpIntervalMs) return;
    pumped_ = true;
    lastPump_ = now;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // the main loop still has to see it
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  uint32_t TickCount() override { return GetTickCount(); }
  static constexpr DWORD kPumpIntervalMs = 10;
  void SleepMs(uint32_t ms) override { ::Sleep(ms); }
  std::string CommandLine() override {
    const wchar_t* cl = GetCommandLineW();
    return cl ? TextFromWide(cl) : std::string();
  }
  std::string ProgramPath() override {
    return GetModuleFileNameN();
  }
  bool GetEnv(const std::string& name, std::string* value) override {
    std::vector<wchar_t> buf(32768);
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableW(NameToWide(name).c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    if (n >= buf.size()) return false;
    *value = TextFromWide(std::wstring_view(buf.data(), n));
    return true;
  }
  std::string TempFolder() override { return GetTempFolder(); }
  std::string WindowsFolder() override { return GetWindowsFolder(); }
  int32_t BootMode() override { return GetSystemMetrics(SM_CLEANBOOT); }
  // A 64-bit program runs only on 64-bit Windows: what scripts mean when they ask.
  bool Is64BitWindows() override { return sizeof(void*) == 8; }
  std::vector<TScriptProcess> Processes() override {
    std::vector<TProcessInfo> list;
    TPSAPIProcessInfo().GetProcessList(list);
    std::vector<TScriptProcess> out;
    for (const TProcessInfo& p : list) out.push_back({p.PID, p.ExeFileName});
    return out;
  }
  std::vector<TScriptProcess> NativeProcesses() override {
    TNativeProcessList list;
    GetNativeProcessList(list);
    std::vector<TScriptProcess> out;
    for (const TNativeProcess& p : list) out.push_back({p.Pid, p.Text});
    return out;
  }
  bool KillProcess(uint32_t pid) override { return TSysProcessInfo::KillProcess(pid); }
  TKillOutcome KillProcessIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt,
                             TProcessNow* now) override {
    return ::ytk::KillProcessIf(pid, isIt, now);
  }
  uint32_t OwnProcessId() override { return GetCurrentProcessId(); }
  void* StartProcess(const std::string& commandLine, int32_t showMode) override {
    // A file name in the line may be a name text the page cannot carry.
    std::wstring cmd = NameToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                        &si, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }
  bool WaitProcess(void* process, uint32_t ms) override {
    return WaitForSingleObject(static_cast<HANDLE>(process), ms) != WAIT_TIMEOUT;
  }
  void EndProcess(void* process) override { ::TerminateProcess(static_cast<HANDLE>(process), 0); }
  void CloseProcess(void* process) override { CloseHandle(static_cast<HANDLE>(process)); }

 private:
  bool pumped_ = false;
  DWORD lastPump_ = 0;
};

struct FileSearchData : pas::ObjectData {
  TFileSearch search;
};

FileSearchData& SearchOf(HostCall& c) {
  FileSearchData* d = c.instance ? c.instance->DataAs<FileSearchData>() : nullptr;
  if (!d) throw pas::ScriptError("Invalid class typecast", "EInvalidCast");
  return *d;
}

// The INI names as the profile functions take them: a name without a folder is in the Windows
// folder. The file is a name text and goes wide; sections, keys and values are texts of the
// machine's file, read and written whole (a "<U+XXXX>" the script holds is that character).
std::wstring IniText(const char* text) { return NameToWide(text); }

std::string ProfileString(const std::string& file, const std::string& section, const char* key,
                          const char* def, bool* ok) {
  std::vector<wchar_t> buf(65536);
  const DWORD n = GetPrivateProfileStringW(IniText(section.c_str()).c_str(), IniText(key).c_str(),
                                           IniText(def).c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                                           WidePath(file).c_str());
  *ok = true;
  return TextFromWide(std::wstring_view(buf.data(), n));
}

// Key or Value null erases, as the profile function does.
bool WriteProfileString(const std::string& file, const std::string& section, const char* key, const char* value) {
  const std::wstring k = key ? IniText(key) : std::wstring(), v = value ? IniText(value) : std::wstring();
  return WritePrivateProfileStringW(IniText(section.c_str()).c_str(), key ? k.c_str() : nullptr,
                                    value ? v.c_str() : nullptr, WidePath(file).c_str()) != 0;
}

bool KeyExists(const std::string& file, const std::string& section, const std::string& key) {
  // Two different defaults tell a missing key from one holding the default text.
  bool ok;
  const std::string a = ProfileString(file, section, key.c_str(), "\x01", &ok);
  const std::string b = ProfileString(file, section, key.c_str(), "\x02", &ok);
  return !(a == "\x01" && b == "\x02");
}

bool SectionExists(const std::string& file, const std::string& section) {
  std::vector<wchar_t> buf(65536);
  const std::wstring wideFile = WidePath(file), wideSection = IniText(section.c_str());
  const DWORD n = GetPrivateProfileSectionW(wideSection.c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                                            wideFile.c_str());
  if (n > 0) return true;
  // An empty section still has its header: it shows in the list of section names.
  const DWORD m = GetPrivateProfileSectionNamesW(buf.data(), static_cast<DWORD>(buf.size()), wideFile.c_str());
  for (const wchar_t* p = buf.data(); p < buf.data() + m && *p; p += wcslen(p) + 1)
    if (lstrcmpiW(p, wideSection.c_str()) == 0) return true;
  return false;
}

}  // namespace

IScriptPlatform& Win32ScriptPlatform() {
  static TWin32ScriptPlatform platform;
  return platform;
}

void LibFindFirst(TYtkUserScript&, HostCall& c) {
  c.result = Value(SearchOf(c).search.FindFirst(ExpandFolderMacros(c.args[0].AsString())));
}
void LibFindNext(TYtkUserScript&, HostCall& c) { c.result = Value(SearchOf(c).search.FindNext()); }
void LibFindClose(TYtkUserScript&, HostCall& c) { c.result = Value(SearchOf(c).search.FindClose()); }
void LibFound(TYtkUserScript&, HostCall& c) { c.result = Value(SearchOf(c).search.Found()); }
void LibISDir(TYtkUserScript&, HostCall& c) { c.result = Value(SearchOf(c).search.ISDir()); }
void LibFileName(TYtkUserScript&, HostCall& c) { c.result = Value(SearchOf(c).search.FileName()); }
void LibFileAttr(TYtkUserScript&, HostCall& c) {
  c.result = Value(static_cast<int64_t>(SearchOf(c).search.FileAttr()));
}
void LibFileTime(TYtkUserScript&, HostCall& c) { c.result = Value::DateTime(SearchOf(c).search.FileTime()); }
void LibFileLastWriteTime(TYtkUserScript&, HostCall& c) {
  c.result = Value::DateTime(SearchOf(c).search.FileLastWriteTime());
}
void LibFileLastAccessTime(TYtkUserScript&, HostCall& c) {
  c.result = Value::DateTime(SearchOf(c).search.FileLastAccessTime());
}

void LibINIStrParamRead(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string file = a[0].AsString(), section = a[1].AsString();
  bool ok;
  c.result = Value(ProfileString(file, section, a[2].AsString().c_str(), a[3].AsString().c_str(), &ok));
}

void LibINIStrParamWrite(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string file = a[0].AsString(), section = a[1].AsString();
  c.result = Value(WriteProfileString(file, section, a[2].AsString().c_str(), a[3].AsString().c_str()));
}

void LibINISectionExists(TYtkUserScript&, HostCall& c) {
  const std::string file = c.args[0].AsString(), section = c.args[1].AsString();
  c.result = Value(SectionExists(file, section));
}

void LibINIEraseSection(TYtkUserScript&, HostCall& c) {
  const std::string file = c.args[0].AsString(), section = c.args[1].AsString();
  WriteProfileString(file, section, nullptr, nullptr);
  c.result = Value(!SectionExists(file, section));
}

void LibINIEraseParam(TYtkUserScript&, HostCall& c) {
  const std::string file = c.args[0].AsString(), section = c.args[1].AsString(), key = c.args[2].AsString();
  WriteProfileString(file, section, key.c_str(), nullptr);
  c.result = Value(!KeyExists(file, section, key));
}

uint32_t SwitchErrorBoxesOff() { return SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }
void RestoreErrorBoxes(uint32_t mode) { SetErrorMode(mode); }

void ClearFileAttributes(const std::string& fileName) { SetAttributesAt(fileName, 0); }

// Gives every TFileSearch object its search state; called once the class is registered.
void AttachFileSearchData(pas::ClassInfo* cls) {
  cls->makeData = [] { return std::make_unique<FileSearchData>(); };
}

}  // namespace ytk
