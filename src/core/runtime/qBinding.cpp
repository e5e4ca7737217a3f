// Run-time binding of the optional service-control and native functions, and the wrappers.
#include "core/runtime/qBinding.h"

#include <mutex>

namespace ytk {

// Looks up service-control and native functions at run time and keeps them in process-wide
// pointers, so a missing export need not stop the program from starting. The native set is bound
// during static initialization, the service-control set when its bind function is called. One lock
// covers both bind functions, but reading a pointer takes no lock. The driver wrappers bind again
// when their pointer is null, while the kernel32 wrappers look their function up on each call.
OpenSCManagerWFn pOpenSCManagerW = nullptr;
OpenServiceWFn pOpenServiceW = nullptr;
EnumServicesStatusWFn pEnumServicesStatusW = nullptr;
QueryServiceConfigWFn pQueryServiceConfigW = nullptr;
CloseServiceHandleFn pCloseServiceHandle = nullptr;
StartServiceWFn pStartServiceW = nullptr;
CreateServiceWFn pCreateServiceW = nullptr;
DeleteServiceFn pDeleteService = nullptr;
ControlServiceFn pControlService = nullptr;

// Constant initialization to null happens before any dynamic initialization, so it cannot wipe out
// what the start-up binding stores here.
NtQueryInformationFileFn pNtQueryInformationFile = nullptr;
NtQueryInformationProcessFn pNtQueryInformationProcess = nullptr;
ZwLoadDriverFn pZwLoadDriver = nullptr;
ZwUnloadDriverFn pZwUnloadDriver = nullptr;
ZwQueryKeyFn pZwQueryKey = nullptr;
NtOpenKeyFn pNtOpenKey = nullptr;
NtCreateKeyFn pNtCreateKey = nullptr;
NtDeleteKeyFn pNtDeleteKey = nullptr;
NtQueryValueKeyFn pNtQueryValueKey = nullptr;
NtSetValueKeyFn pNtSetValueKey = nullptr;
NtDeleteValueKeyFn pNtDeleteValueKey = nullptr;
RtlOpenCurrentUserFn pRtlOpenCurrentUser = nullptr;
RtlNtStatusToDosErrorFn pRtlNtStatusToDosError = nullptr;

namespace {

// A function-local static is ready at first use, which the binding during static initialization
// relies on.
std::mutex& BindLock() {
  static std::mutex m;
  return m;
}

template <typename Fn>
void Bind(HMODULE lib, const char* name, Fn& out) {
  out = BindProc<Fn>(lib, name);
}

template <typename Fn>
Fn KernelFunction(const char* name) {
  return BindProc<Fn>(GetModuleHandleA("kernel32.dll"), name);
}

// pDeleteService and pControlService are not part of this test, so code that calls them must check
// them itself even after a successful bind.
bool ServiceControlBound() {
  return pOpenSCManagerW && pOpenServiceW && pEnumServicesStatusW && pQueryServiceConfigW &&
         pCloseServiceHandle && pStartServiceW && pCreateServiceW;
}

// The native functions are wanted from the start (process and file queries).
const bool g_ntdllBoundAtStart = BindNtdllApi();

}  // namespace

// The flag limits the search to the System32 folder, so a DLL of the same name beside the program
// or in the current folder is not picked up.
HMODULE LoadSystemLibrary(const std::string& fileName) {
  return LoadLibraryExA(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool BindServiceControlApi() {
  std::lock_guard<std::mutex> lock(BindLock());
  // This one pointer marks the whole set as bound: once it is set, later calls skip the loading
  // and only report, and while it is null each call tries again.
  if (!pOpenSCManagerW) {
    // Loaded once and kept for the life of the process: the pointers stay valid.
    HMODULE lib = LoadSystemLibrary("advapi32.dll");
    if (!lib) return false;
    Bind(lib, "OpenSCManagerW", pOpenSCManagerW);
    Bind(lib, "OpenServiceW", pOpenServiceW);
    Bind(lib, "EnumServicesStatusW", pEnumServicesStatusW);
    Bind(lib, "QueryServiceConfigW", pQueryServiceConfigW);
    Bind(lib, "CloseServiceHandle", pCloseServiceHandle);
    Bind(lib, "StartServiceW", pStartServiceW);
    Bind(lib, "CreateServiceW", pCreateServiceW);
    Bind(lib, "DeleteService", pDeleteService);
    Bind(lib, "ControlService", pControlService);
  }
  return ServiceControlBound();
}

bool BindNtdllApi() {
  std::lock_guard<std::mutex> lock(BindLock());
  HMODULE lib = LoadSystemLibrary("ntdll.dll");
  Bind(lib, "NtQueryInformationFile", pNtQueryInformationFile);
  Bind(lib, "NtQueryInformationProcess", pNtQueryInformationProcess);
  Bind(lib, "ZwLoadDriver", pZwLoadDriver);
  Bind(lib, "ZwUnloadDriver", pZwUnloadDriver);
  Bind(lib, "ZwQueryKey", pZwQueryKey);
  Bind(lib, "NtOpenKey", pNtOpenKey);
  Bind(lib, "NtCreateKey", pNtCreateKey);
  Bind(lib, "NtDeleteKey", pNtDeleteKey);
  Bind(lib, "NtQueryValueKey", pNtQueryValueKey);
  Bind(lib, "NtSetValueKey", pNtSetValueKey);
  Bind(lib, "NtDeleteValueKey", pNtDeleteValueKey);
  Bind(lib, "RtlOpenCurrentUser", pRtlOpenCurrentUser);
  Bind(lib, "RtlNtStatusToDosError", pRtlNtStatusToDosError);
  // The result speaks for this one function only; the other pointers need their own null check.
  return pNtQueryInformationFile != nullptr;
}

NTSTATUS LoadDriverNT(UNICODE_STRING* serviceKey) {
  // BindNtdllApi takes the lock itself and the mutex is not recursive, so this must not be called
  // with the lock held.
  if (!pZwLoadDriver) BindNtdllApi();
  return pZwLoadDriver ? pZwLoadDriver(serviceKey) : 1;
}

NTSTATUS UnloadDriverNT(UNICODE_STRING* serviceKey) {
  if (!pZwUnloadDriver) BindNtdllApi();
  return pZwUnloadDriver ? pZwUnloadDriver(serviceKey) : 1;
}

void SetThreadLocaleNT(LCID locale) {
  using SetThreadLocaleFn = BOOL(WINAPI*)(LCID);
  if (auto fn = KernelFunction<SetThreadLocaleFn>("SetThreadLocale")) fn(locale);
}

int32_t SetProcessAffinityMaskNT(HANDLE process, DWORD_PTR mask) {
  using SetProcessAffinityMaskFn = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
  auto fn = KernelFunction<SetProcessAffinityMaskFn>("SetProcessAffinityMask");
  // A missing function gives the same 0 as a call that failed, so the caller cannot tell the two
  // apart.
  return fn ? fn(process, mask) : 0;
}

}  // namespace ytk
