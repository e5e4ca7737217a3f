// Run-time binding of the optional service-control and native functions, and the wrappers.
#include "core/qBinding.h"

#include <mutex>

namespace ytk {

// Holds pointers to advapi32 and ntdll functions, looked up at run time and null until bound. The
// native group is bound during static initialization, the service group by the first
// BindServiceControlApi call, both under one mutex. Null here is constant initialization, so it
// comes before that start-up bind and cannot erase it. The driver wrappers bind again when their
// pointer is missing; the kernel32 wrappers look their function up on each call.
OpenSCManagerAFn OpenSCManagerA = nullptr;
OpenServiceAFn OpenServiceA = nullptr;
EnumServicesStatusAFn EnumServicesStatusA = nullptr;
QueryServiceConfigAFn QueryServiceConfigA = nullptr;
CloseServiceHandleFn CloseServiceHandle = nullptr;
StartServiceAFn StartServiceA = nullptr;
CreateServiceAFn CreateServiceA = nullptr;
DeleteServiceFn DeleteService = nullptr;
ControlServiceFn ControlService = nullptr;

NtQueryInformationFileFn NtQueryInformationFile = nullptr;
NtQueryInformationProcessFn NtQueryInformationProcess = nullptr;
ZwLoadDriverFn ZwLoadDriver = nullptr;
ZwUnloadDriverFn ZwUnloadDriver = nullptr;
ZwQueryKeyFn ZwQueryKey = nullptr;

namespace {

// Function-local, so the mutex is ready for a bind that runs during static initialization.
std::mutex& BindLock() {
  static std::mutex m;
  return m;
}

template <typename Fn>
void Bind(HMODULE lib, const char* name, Fn& out) {
  // A null module also clears the pointer, so nothing stale survives a failed load.
  out = lib ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

template <typename Fn>
Fn KernelFunction(const char* name) {
  HMODULE k = GetModuleHandleA("kernel32.dll");
  return k ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k, name))) : nullptr;
}

// DeleteService and ControlService are not tested: true promises nothing about them, so check
// those two before a call.
bool ServiceControlBound() {
  return OpenSCManagerA && OpenServiceA && EnumServicesStatusA && QueryServiceConfigA &&
         CloseServiceHandle && StartServiceA && CreateServiceA;
}

// The native functions are wanted from the start (process and file queries).
const bool g_ntdllBoundAtStart = BindNtdllApi();

}  // namespace

bool BindServiceControlApi() {
  std::lock_guard<std::mutex> lock(BindLock());
  // OpenSCManagerA doubles as the already-bound mark; while it is null, each call loads and binds
  // again.
  if (!OpenSCManagerA) {
    // Loaded once and kept for the life of the process: the pointers stay valid.
    HMODULE lib = LoadLibraryA("advapi32.dll");
    if (!lib) return false;
    Bind(lib, "OpenSCManagerA", OpenSCManagerA);
    Bind(lib, "OpenServiceA", OpenServiceA);
    Bind(lib, "EnumServicesStatusA", EnumServicesStatusA);
    Bind(lib, "QueryServiceConfigA", QueryServiceConfigA);
    Bind(lib, "CloseServiceHandle", CloseServiceHandle);
    Bind(lib, "StartServiceA", StartServiceA);
    Bind(lib, "CreateServiceA", CreateServiceA);
    Bind(lib, "DeleteService", DeleteService);
    Bind(lib, "ControlService", ControlService);
  }
  return ServiceControlBound();
}

bool BindNtdllApi() {
  std::lock_guard<std::mutex> lock(BindLock());
  HMODULE lib = LoadLibraryA("ntdll.dll");
  Bind(lib, "NtQueryInformationFile", NtQueryInformationFile);
  Bind(lib, "NtQueryInformationProcess", NtQueryInformationProcess);
  Bind(lib, "ZwLoadDriver", ZwLoadDriver);
  Bind(lib, "ZwUnloadDriver", ZwUnloadDriver);
  Bind(lib, "ZwQueryKey", ZwQueryKey);
  // Reports on NtQueryInformationFile alone; the other four may still be null.
  return NtQueryInformationFile != nullptr;
}

NTSTATUS LoadDriverNT(UNICODE_STRING* serviceKey) {
  if (!ZwLoadDriver) BindNtdllApi();
  return ZwLoadDriver ? ZwLoadDriver(serviceKey) : 1;
}

NTSTATUS UnloadDriverNT(UNICODE_STRING* serviceKey) {
  if (!ZwUnloadDriver) BindNtdllApi();
  return ZwUnloadDriver ? ZwUnloadDriver(serviceKey) : 1;
}

void SetThreadLocaleNT(LCID locale) {
  using SetThreadLocaleFn = BOOL(WINAPI*)(LCID);
  if (auto fn = KernelFunction<SetThreadLocaleFn>("SetThreadLocale")) fn(locale);
}

int32_t SetProcessAffinityMaskNT(HANDLE process, DWORD_PTR mask) {
  using SetProcessAffinityMaskFn = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
  auto fn = KernelFunction<SetProcessAffinityMaskFn>("SetProcessAffinityMask");
  // 0 is also the API's own failure result, so a missing function reads as a failed call.
  return fn ? fn(process, mask) : 0;
}

}  // namespace ytk
