// Optional operating-system functions bound at run time, the device-control code formula and
// thin wrappers for driver loading, thread locale and processor affinity. A function that is
// missing leaves its pointer null and switches its feature off.
#pragma once

#include <cstdint>

namespace ytk {

// The device I/O control code of the Windows driver model. (windows.h has a macro of the
// system's name, so the formula is called CtlCode here.)
constexpr uint32_t CtlCode(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

// The program runs on 64-bit Windows only, which is always of the NT line.
constexpr bool IsWindowsNT() { return true; }

}  // namespace ytk

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>

#include <string>

namespace ytk {

// A system library by its bare name, from the system folder only: never a copy of that name
// planted beside the program or in the current folder. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const std::string& fileName);

// The function Name of Library as a pointer of type Fn; null when the library or the function
// is missing. Every run-time binding of the program goes through this one cast.
template <typename Fn>
Fn BindProc(HMODULE library, const char* name) {
  return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

// Service control (advapi32.dll), with their true 64-bit prototypes: the wide forms, as service
// names and image paths are machine names.
using OpenSCManagerWFn = SC_HANDLE(WINAPI*)(LPCWSTR machine, LPCWSTR database, DWORD access);
using OpenServiceWFn = SC_HANDLE(WINAPI*)(SC_HANDLE manager, LPCWSTR name, DWORD access);
using EnumServicesStatusWFn = BOOL(WINAPI*)(SC_HANDLE manager, DWORD type, DWORD state,
                                            LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                                            LPDWORD needed, LPDWORD returned, LPDWORD resume);
using QueryServiceConfigWFn = BOOL(WINAPI*)(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config,
                                            DWORD bufSize, LPDWORD needed);
using CloseServiceHandleFn = BOOL(WINAPI*)(SC_HANDLE handle);
using StartServiceWFn = BOOL(WINAPI*)(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
using CreateServiceWFn = SC_HANDLE(WINAPI*)(SC_HANDLE manager, LPCWSTR name, LPCWSTR displayName,
                                            DWORD access, DWORD type, DWORD start, DWORD errorControl,
                                            LPCWSTR binaryPath, LPCWSTR loadOrderGroup, LPDWORD tagId,
                                            LPCWSTR dependencies, LPCWSTR startName, LPCWSTR password);
using DeleteServiceFn = BOOL(WINAPI*)(SC_HANDLE service);
using ControlServiceFn = BOOL(WINAPI*)(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);

// Native functions (ntdll.dll). Lengths and information classes are ULONG; handles and
// pointers are 64-bit, the driver service key a counted Unicode string (16 bytes here).
using NtQueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE file, PIO_STATUS_BLOCK status, PVOID info,
                                                  ULONG length, ULONG infoClass);
using NtQueryInformationProcessFn = NTSTATUS(NTAPI*)(HANDLE process, ULONG infoClass, PVOID info,
                                                     ULONG length, PULONG returned);
using ZwLoadDriverFn = NTSTATUS(NTAPI*)(UNICODE_STRING* serviceKey);
using ZwUnloadDriverFn = NTSTATUS(NTAPI*)(UNICODE_STRING* serviceKey);
using ZwQueryKeyFn = NTSTATUS(NTAPI*)(HANDLE key, ULONG infoClass, PVOID info, ULONG length,
                                      PULONG resultLength);
// The counted registry calls: a key or value name is a UNICODE_STRING, so a name that holds a
// NUL (which the Win32 calls end at) is reached whole.
using NtOpenKeyFn = NTSTATUS(NTAPI*)(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
using NtCreateKeyFn = NTSTATUS(NTAPI*)(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                                       ULONG titleIndex, PUNICODE_STRING keyClass, ULONG options,
                                       PULONG disposition);
using NtDeleteKeyFn = NTSTATUS(NTAPI*)(HANDLE key);
using NtQueryValueKeyFn = NTSTATUS(NTAPI*)(HANDLE key, PUNICODE_STRING name, ULONG infoClass, PVOID info,
                                           ULONG length, PULONG resultLength);
using NtSetValueKeyFn = NTSTATUS(NTAPI*)(HANDLE key, PUNICODE_STRING name, ULONG titleIndex, ULONG type,
                                         PVOID data, ULONG size);
using NtDeleteValueKeyFn = NTSTATUS(NTAPI*)(HANDLE key, PUNICODE_STRING name);
using RtlOpenCurrentUserFn = NTSTATUS(NTAPI*)(ACCESS_MASK access, PHANDLE key);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS status);

// Process-wide, null until bound; named after the function each holds with a "p" in front, so
// that a call of the system's own function never reaches a pointer that may be null. Written by
// the binding calls below (under a lock), read by everyone after: test before calling.
extern OpenSCManagerWFn pOpenSCManagerW;
extern OpenServiceWFn pOpenServiceW;
extern EnumServicesStatusWFn pEnumServicesStatusW;
extern QueryServiceConfigWFn pQueryServiceConfigW;
extern CloseServiceHandleFn pCloseServiceHandle;
extern StartServiceWFn pStartServiceW;
extern CreateServiceWFn pCreateServiceW;
extern DeleteServiceFn pDeleteService;
extern ControlServiceFn pControlService;

extern NtQueryInformationFileFn pNtQueryInformationFile;
extern NtQueryInformationProcessFn pNtQueryInformationProcess;
extern ZwLoadDriverFn pZwLoadDriver;
extern ZwUnloadDriverFn pZwUnloadDriver;
extern ZwQueryKeyFn pZwQueryKey;
extern NtOpenKeyFn pNtOpenKey;
extern NtCreateKeyFn pNtCreateKey;
extern NtDeleteKeyFn pNtDeleteKey;
extern NtQueryValueKeyFn pNtQueryValueKey;
extern NtSetValueKeyFn pNtSetValueKey;
extern NtDeleteValueKeyFn pNtDeleteValueKey;
extern RtlOpenCurrentUserFn pRtlOpenCurrentUser;
extern RtlNtStatusToDosErrorFn pRtlNtStatusToDosError;

// Binds the nine service-control functions on the first call; later calls only recompute the
// answer. True when all but DeleteService and ControlService are bound.
bool BindServiceControlApi();
// Binds the native functions (again on every call). True when NtQueryInformationFile is bound.
// Runs once when the program starts.
bool BindNtdllApi();

// NTSTATUS of ZwLoadDriver / ZwUnloadDriver for the driver's service key
// ("\Registry\Machine\System\CurrentControlSet\Services\Name"); 1 when the function is missing.
NTSTATUS LoadDriverNT(UNICODE_STRING* serviceKey);
NTSTATUS UnloadDriverNT(UNICODE_STRING* serviceKey);

// SetThreadLocale of kernel32.dll when it is there; nothing otherwise.
void SetThreadLocaleNT(LCID locale);
// SetProcessAffinityMask's answer, or 0 when the function is missing.
int32_t SetProcessAffinityMaskNT(HANDLE process, DWORD_PTR mask);

}  // namespace ytk
#endif  // _WIN32
