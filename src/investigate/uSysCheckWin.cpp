// The system-check report's host on Windows: the machine's facts, the managers, the wizards.
#include <windows.h>

#include "core/qFileIO.h"
#include "core/qProcessHelpers.h"
#include "core/qRegistry.h"
#include "core/qSysHelpers.h"
#include "core/qPathHelpers.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rules/qScriptRuns.h"
#include "forms/Application.h"
#include "investigate/uSysCheck.h"

namespace ytk {

namespace {

struct TOsVersionW {
  ULONG Size, Major, Minor, Build, Platform;
  WCHAR CSDVersion[128];
};

// RtlGetVersion tells the truth where GetVersionEx answers for a program without a
// compatibility manifest.
void ReadVersion(TSysCheckMachine& m) {
  TOsVersionW v{};
  v.Size = sizeof v;
  using Fn = LONG(WINAPI*)(TOsVersionW*);
  HMODULE nt = GetModuleHandleA("ntdll.dll");
  Fn f = nt ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(nt, "RtlGetVersion"))) : nullptr;
  if (!f || f(&v) != 0) return;
  m.MajorVersion = v.Major;
  m.MinorVersion = v.Minor;
  m.BuildNumber = v.Build;
  m.IsNT = v.Platform == VER_PLATFORM_WIN32_NT;
  char sp[256] = {};
  WideCharToMultiByte(CP_ACP, 0, v.CSDVersion, -1, sp, sizeof sp - 1, nullptr, nullptr);
  m.CSDVersion = sp;
}

std::string Env(const char* name) {
  char buf[1024];
  const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

TSysCheckMachine ReadMachine() {
  TSysCheckMachine m;
  SYSTEMTIME t;
  GetLocalTime(&t);
  m.LogDate = FormatReportDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  m.WinDir = GetWindowsFolder();
  if (!m.WinDir.empty() && m.WinDir.back() != '\\') m.WinDir += '\\';
  ReadVersion(m);
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  try {
    if (r.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) m.ProductName = r.ReadString("ProductName");
    if (r.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore") &&
        r.ValueExists("DisableSR"))
      m.IsSRDisabled = r.ReadInteger("DisableSR") == 1;
  } catch (const ERegistryException&) {
  }
  m.BootMode = GetSystemMetrics(SM_CLEANBOOT);
  m.ProfileDir = Env("USERPROFILE");
  m.Session = Env("SESSIONNAME");
  m.Domain = GetDomainName();
  m.Is64BitWindows = true;  // a 64-bit program runs only there
  m.IsAdmin = IsUserAdmin();
  m.CompHash = GetComputerHash();
  if (SysCheckSaveIPToLog) m.IP = GetComputerIP();
  m.AnsiCodePage = GetACP();
  return m;
}

}  // namespace

TSysCheckHost PlatformSysCheckHost() {
  TSysCheckHost h;
  h.Machine = ReadMachine;
  h.NewSection = NewReportSection;
  h.RunWizard = [](const std::string& db, const THostCommandHandler& commands, const TSetupTextHandler& setup) {
    // Fix level 0 repairs what the wizard finds: the registry backup keeps the way back.
    ExecuteWizard(db, 3, 0, commands, setup, true, -1);
  };
  h.ProcessMessages = [] { Application().ProcessMessages(); };
  h.WriteFile = [](const std::string& f, const std::string& bytes) { return WriteFileReplacing(f, bytes); };
  h.RemoveFile = [](const std::string& f) { DeleteFileA(f.c_str()); };
  return h;
}

}  // namespace ytk
