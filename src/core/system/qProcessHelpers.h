// Helpers that look into processes, windows and handles, enable privileges, deal with WOW64 and
// register, load and unload kernel-driver services.
#pragma once

#include <cstdint>
#include <string>

#include "core/registry/RegistryApi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ytk {

// Portable parts.

// "HKLM\SYSTEM\x" -> "\Registry\Machine\SYSTEM\x", "HKCU\x" -> "\Registry\User\x"; another root
// word is dropped ("HKU\x" -> "x"); a path without "\" comes back unchanged.
std::string RegPathToNative(const std::string& keyPath);
// True when the path lies in `systemFolder` (with its closing "\") and not in one of the
// sub-folders WOW64 leaves alone (catroot, catroot2, drivers\etc, logfiles, spool).
bool IsWow64RedirectedPathIn(const std::string& path, const std::string& systemFolder);
// The machine-specific name from its inputs: the low 32 bits of the system drive's size and the
// computer name. A seed of 0 gives "" (the formula divides by it).
std::string MachineSpecificNameFrom(int32_t length, int32_t seed, uint32_t driveSize,
                                    const std::string& computerName);

// A running process as a report row found it: an id alone may have passed to another process
// since, so a line that ends it names its start time too (ProcessStartedText).
struct TProcessIdentity {
  uint32_t Pid = 0;
  std::string Started;
};
// A process's creation time (a FILETIME: 100 ns since 1601, UTC) as "YYYY-MM-DD HH:MM:SS.fffffff"
// UTC, to the unit the system keeps; empty for 0.
std::string ProcessStartedText(uint64_t fileTime);

// The jump to write at Address to reach Target: E9 rel32 90 (6 bytes) when Target lies within
// rel32's reach of the next instruction, else FF 25 00000000 and Target as 64 bits (14 bytes).
std::string JumpPatchBytes(uint64_t address, uint64_t target);

// The service key of a kernel driver under HKLM\SYSTEM\CurrentControlSet\Services: ImagePath
// "\??\" + the file, Type 1, Start, ErrorControl 0. 0 on success, 1 when the key cannot be
// opened; raises ERegistryException when a value cannot be written. The driver file must lie in
// a folder only administrators can write, or it can be swapped before the load.
int32_t RegisterDriverService(IRegistryApi& api, const std::string& driverFile,
                              const std::string& serviceName, const std::string& displayName,
                              uint32_t startType);
int32_t RegisterDriverService(const std::string& driverFile, const std::string& serviceName,
                              const std::string& displayName, uint32_t startType);
// Deletes the service key with its sub-keys; always 0. An empty name deletes nothing.
int32_t DeleteDriverService(IRegistryApi& api, const std::string& serviceName);
int32_t DeleteDriverService(const std::string& serviceName);

#ifdef _WIN32

FARPROC GetKernel32Proc(const char* name);

// Frees the module in another 64-bit process until FreeLibrary fails (all its references).
// False for a 32-bit target, or when the process cannot be opened or a thread there fails.
bool UnloadModuleFromProcess(uint32_t pid, uint64_t moduleHandle);
int32_t CountProcessWindows(uint32_t pid, bool onlyVisible);
// E9 rel32 + 90 at `address` of the own process; false when the target is beyond rel32 reach
// or the page cannot be written.
bool WriteJumpPatch(void* address, const void* target);
uint32_t GetWindowProcessId(HWND window);
std::string GetWindowTextStr(HWND window);
// The first window below Parent, at any depth, of the class (letter case aside); null when none.
HWND FindDescendantWindow(HWND parent, const char* className);

// From the process environment block: "?" when it cannot be read.
std::string GetProcessImagePathByHandle(HANDLE process);
std::string GetProcessImagePath(uint32_t pid);
// Empty when it cannot be read.
std::string GetProcessCommandLine(uint32_t pid);
uint32_t GetProcessIdByHandle(HANDLE process);
// The creation time of the process as ProcessStartedText; empty when it cannot be read.
std::string GetProcessStartedText(HANDLE process);
std::string GetProcessStartedText(uint32_t pid);
// QueryFullProcessImageNameW; empty on failure.
std::string GetProcessImageNameByHandle(HANDLE process);
std::string GetProcessFullImageName(uint32_t pid);

// Path on its volume without the drive ("\Windows\x.log"); empty on failure.
std::string GetFileNameByHandle(HANDLE file);
// "HKCU\...", "HKCR\...", "HKLM\..." or the native name; empty on failure.
std::string GetRegKeyNameByHandle(HKEY key);
// The native path of the current user's hive with a closing "\"; empty when unknown.
std::string CurrentUserKeyPrefix();

// lastError receives GetLastError after AdjustTokenPrivileges (0 for an unknown name).
bool SetTokenPrivilege(const std::string& name, bool enable, uint32_t* lastError);
// True only when the privilege is really held and now enabled (or removed).
bool EnablePrivilege(const std::string& name, bool enable);
// Membership of BUILTIN\Administrators that counts (an unelevated token's deny-only group does not).
bool IsUserAdmin();

bool CallIsWow64Process(HANDLE process, BOOL* wow64);
bool IsProcessWow64(HANDLE process);
// The own process is a 32-bit one on 64-bit Windows: never for this 64-bit program.
bool IsWow64();
std::string GetSysWow64Folder();
// File-system redirection exists only for WOW64 processes; in this 64-bit program these answer
// False and change nothing.
bool DisableFsRedirection(void** cell);
bool RevertFsRedirection(void* cell);
bool DisableWow64Redirection();
bool RevertWow64Redirection();
bool IsWow64RedirectedPath(const std::string& path);

// NTSTATUS of ZwLoadDriver / ZwUnloadDriver for the service; 1 when the function is missing.
int32_t LoadDriverByService(const std::string& serviceName);
int32_t UnloadDriverByService(const std::string& serviceName);
// A lower-case name of `length` characters that differs between machines and seeds.
std::string MachineSpecificName(int32_t length, int32_t seed);

#endif

// Windows only. Starts the program FileName (a full path) itself, with Parameters apart from its
// name: no shell verb is read, so no file class (the user's own included) decides what runs.
// False when it could not be started; Error receives GetLastError.
bool RunProgram(const std::string& fileName, const std::string& parameters, const std::string& folder, int32_t showCmd,
                uint32_t* error = nullptr);

}  // namespace ytk
