// Run-time binding of the service-control and native functions, and system libraries from the
// system folder only.
#include "core/runtime/qBinding.h"

#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/net/NetAPIDef.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

std::string ModulePath(HMODULE m) {
  char buf[MAX_PATH];
  DWORD n = m ? GetModuleFileNameA(m, buf, MAX_PATH) : 0;
  return std::string(buf, n < MAX_PATH ? n : 0);
}

int WhereNetApiLies() {
  const std::string loaded = ModulePath(GetModuleHandleA("netapi32.dll"));
  if (loaded.empty()) return 2;
  char sys[MAX_PATH];
  UINT n = GetSystemDirectoryA(sys, MAX_PATH);
  return SameText(Folder(loaded), std::string(sys, n) + "\\") ? 0 : 1;
}

// --child=netapi HOW: loads NETAPI32 and answers where the loaded copy lies: 0 the system folder,
// 1 elsewhere, 2 not loaded. HOW is "program" (both users of NETAPI32 bind it, under the
// search order the program's main sets), "open" (the same after the search order was opened
// to the program's folder again: LoadSystemLibrary alone must hold) or "bare" (a plain load by
// name under the order main set).
const bool kNetApiRole = ytktest::RegisterChildRole("netapi", [](const std::vector<std::string>& args) {
  const std::string how = args.empty() ? "" : args[0];
  if (how == "open") SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (how == "bare") {
    LoadLibraryA("NETAPI32.DLL");
  } else {
    BindNetApi32();
    GetDomainName();
  }
  return WhereNetApiLies();
});

// --child=planted: the control: a plain load by name under the standard search order, which
// takes the program's folder first, finds the planted copy (answers 1).
const bool kPlantedRole = ytktest::RegisterChildRole("planted", [](const std::vector<std::string>&) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  LoadLibraryA("NETAPI32.DLL");
  return WhereNetApiLies();
});

DWORD RunSelf(const std::string& role) {
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=" + role;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 99;
  DWORD rc = 98;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &rc);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return rc;
}

TEST(Binding, APlantedSystemLibraryBesideTheProgramIsNotLoaded) {
  // Any DLL will do as the planted copy: the fixture library under the system library's name.
  const std::string self = ytktest::SelfPath();
  const std::string planted = Folder(self) + "NETAPI32.DLL";
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(Folder(self) + "ytkfixture.dll", bytes));
  ASSERT_TRUE(ytktest::WriteFileBytes(planted, bytes));
  const DWORD control = RunSelf("planted");
  const DWORD program = RunSelf("netapi program");
  const DWORD open = RunSelf("netapi open");
  const DWORD bare = RunSelf("netapi bare");
  DeleteFileA(planted.c_str());
  EXPECT_EQ(control, 1u) << "the planted copy must be found by the standard order, or this test proves nothing";
  // 0: from the system folder; 1: the planted copy was loaded; 2: none was.
  EXPECT_EQ(program, 0u);
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(bare, 0u);
}

TEST(Binding, SystemLibrariesAndTheirFunctions) {
  HMODULE advapi = LoadSystemLibrary("advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  EXPECT_EQ(advapi, GetModuleHandleA("advapi32.dll"));
  EXPECT_NE(BindProc<FARPROC>(advapi, "OpenSCManagerW"), nullptr);
  EXPECT_EQ(BindProc<FARPROC>(advapi, "YtkNoSuchFunction"), nullptr);
  EXPECT_EQ(BindProc<FARPROC>(nullptr, "OpenSCManagerW"), nullptr);
  EXPECT_EQ(LoadSystemLibrary("ytk-no-such-library.dll"), nullptr);
  // The test library lies beside the program, not in the system folder.
  EXPECT_EQ(LoadSystemLibrary("ytkfixture.dll"), nullptr);
}

TEST(Binding, CtlCodeFormula) {
  EXPECT_EQ(CtlCode(0x22, 0x800, 0, 0), 0x00222000u);  // FILE_DEVICE_UNKNOWN, METHOD_BUFFERED
  EXPECT_EQ(CtlCode(0x22, 0x801, 3, 3), 0x0022E007u);
  EXPECT_EQ(CtlCode(FILE_DEVICE_DISK, 0x12, METHOD_OUT_DIRECT, FILE_READ_ACCESS),
            static_cast<uint32_t>(CTL_CODE(FILE_DEVICE_DISK, 0x12, METHOD_OUT_DIRECT, FILE_READ_ACCESS)));
  EXPECT_TRUE(IsWindowsNT());
}

TEST(Binding, ServiceControlFunctionsAreBoundOnceAndWork) {
  ASSERT_TRUE(BindServiceControlApi());
  ASSERT_NE(pOpenSCManagerW, nullptr);
  EXPECT_NE(pDeleteService, nullptr);
  EXPECT_NE(pControlService, nullptr);
  OpenSCManagerWFn first = pOpenSCManagerW;
  EXPECT_TRUE(BindServiceControlApi());
  EXPECT_EQ(pOpenSCManagerW, first);
  // The bound pointers are the real functions: the manager opens.
  SC_HANDLE scm = pOpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE none = pOpenServiceW(scm, L"ytk-no-such-service", SERVICE_QUERY_STATUS);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_TRUE(pCloseServiceHandle(scm));
}

TEST(Binding, NativeFunctionsAndDriverWrappers) {
  ASSERT_TRUE(BindNtdllApi());
  EXPECT_NE(pNtQueryInformationProcess, nullptr);
  EXPECT_NE(pZwQueryKey, nullptr);
  // 64-bit prototypes: the basic information of our own process names our process id.
  PROCESS_BASIC_INFORMATION pbi{};
  ULONG len = 0;
  ASSERT_EQ(pNtQueryInformationProcess(GetCurrentProcess(), 0, &pbi, sizeof pbi, &len), 0);
  EXPECT_EQ(len, sizeof pbi);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pbi.UniqueProcessId), static_cast<uintptr_t>(GetCurrentProcessId()));
  // Nothing to load: some failure status, never success, and never the "missing" answer.
  wchar_t name[] = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ytk-no-such-driver";
  UNICODE_STRING key;
  key.Buffer = name;
  key.Length = static_cast<USHORT>(wcslen(name) * sizeof(wchar_t));
  key.MaximumLength = static_cast<USHORT>(key.Length + sizeof(wchar_t));
  NTSTATUS st = LoadDriverNT(&key);
  EXPECT_LT(st, 0);
  EXPECT_NE(st, 1);
  st = UnloadDriverNT(&key);
  EXPECT_LT(st, 0);
}

TEST(Binding, ThreadLocaleAndAffinity) {
  LCID before = GetThreadLocale();
  SetThreadLocaleNT(0x0419);  // Russian
  EXPECT_EQ(GetThreadLocale(), 0x0419u);
  SetThreadLocaleNT(before);
  EXPECT_EQ(GetThreadLocale(), before);

  DWORD_PTR processMask = 0, systemMask = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
  EXPECT_NE(SetProcessAffinityMaskNT(GetCurrentProcess(), processMask), 0);
  EXPECT_EQ(SetProcessAffinityMaskNT(GetCurrentProcess(), 0), 0);  // an empty mask is refused
}

}  // namespace
}  // namespace ytk
