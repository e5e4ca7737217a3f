// The request layouts of the program's kernel drivers, protocol v1: every number a 32-bit
// little-endian field, addresses included, as the drivers of the 32-bit kernel take them. Both
// sides live here: what the front-ends send and read, and what a driver reads and answers (the
// simulated driver of the tests speaks through the same functions). A widened layout for a
// 64-bit kernel goes beside this one, never into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/runtime/qBinding.h"

namespace ytk::driverv1 {

// CTL_CODE(FILE_DEVICE_UNKNOWN, fn, METHOD_BUFFERED, FILE_ANY_ACCESS) = 0x222000 + 4 * (fn - 0x800).
constexpr uint32_t kDeviceTypeUnknown = 0x22;
constexpr uint32_t RequestCode(uint32_t function) { return CtlCode(kDeviceTypeUnknown, function, 0, 0); }
// The function number a control code carries.
constexpr uint32_t FunctionOfCode(uint32_t code) { return (code >> 2) & 0xFFF; }

// ---- The main driver ----
constexpr uint32_t kFnGetSDTAddress = 0x800;
constexpr uint32_t kFnGetServiceTableAddress = 0x801;
constexpr uint32_t kFnGetServiceCount = 0x802;
constexpr uint32_t kFnGetServiceEntry = 0x803;
constexpr uint32_t kFnSetServiceEntry = 0x804;
constexpr uint32_t kFnDebugQuery = 0x805;
constexpr uint32_t kFnReadKernelMemory = 0x806;
constexpr uint32_t kFnWriteKernelMemory = 0x807;
constexpr uint32_t kFnGetSysenterAddress = 0x808;
constexpr uint32_t kFnRegisterClient = 0x809;
constexpr uint32_t kFnGetDriverDispatchTable = 0x80A;
constexpr uint32_t kFnSetSysenterAddress = 0x810;
constexpr uint32_t kFnGetIDTRegister = 0x811;
constexpr uint32_t kFnReadKernelMemoryBlock = 0x812;
// The partner product's driver takes the same requests with every function number moved up.
constexpr uint32_t kPartnerFunctionShift = 16;

// Buffer sizes of the main driver's requests.
constexpr uint32_t kDwordBytes = 4;
constexpr uint32_t kServiceEntryRequestBytes = 101;  // SetServiceEntry in and out
constexpr uint32_t kShortReplyBytes = 101;           // SetSysenterAddress's reply, and the guard's
constexpr uint32_t kClientRequestBytes = 16;
constexpr uint32_t kLongReplyBytes = 501;  // RegisterClient's and WriteKernelMemory's replies
constexpr uint32_t kMemoryRequestBytes = 10;
constexpr uint32_t kReadKernelMemoryReplyBytes = 500001;
constexpr uint32_t kReadBlockReplyBytes = 5001;
constexpr uint32_t kDispatchTableReplyBytes = 5001;
constexpr uint32_t kIDTRegisterBytes = 6;  // 16-bit limit, 32-bit base
constexpr uint32_t kWriteHeaderBytes = 8;
// Limits the drivers' buffers set.
constexpr uint32_t kMaxWriteKernelBytes = 501;
constexpr uint32_t kMaxReadBlockBytes = 5001;
constexpr uint32_t kMaxDebugQueryChars = 249;    // 501 bytes of UTF-16 with the terminator
constexpr uint32_t kMaxObjectNameChars = 2499;   // 5000 bytes of UTF-16 with the terminator
// One routine address per kind of I/O request, IRP_MJ_CREATE (0) to IRP_MJ_PNP (27).
constexpr size_t kIrpMajorCount = 28;
constexpr uint32_t kDispatchTableBytes = kIrpMajorCount * 4;
using TDispatchTable = std::array<uint32_t, kIrpMajorCount>;

struct TIDTRegister {
  uint16_t Limit = 0;
  uint32_t Base = 0;
};

// ---- The rootkit-detection driver ----
constexpr uint32_t kFnRKGetProcessTable = 0x801;
constexpr uint32_t kFnRKGetProcessId = 0x802;
constexpr uint32_t kFnRKGetProcessName = 0x803;
constexpr uint32_t kFnRKGetProcessPath = 0x804;
constexpr uint32_t kFnRKKillProcess = 0x805;
constexpr uint32_t kFnRKGetModuleTable = 0x806;
constexpr uint32_t kFnRKGetModulePath = 0x807;
constexpr uint32_t kFnRKRegisterClient = 0x810;
constexpr uint32_t kFnRKStopDriver = 0x811;

constexpr uint32_t kProcessTableBytes = 8192;
constexpr uint32_t kProcessEntryBytes = 32;
constexpr uint32_t kProcessEntries = 255;  // the last 32 bytes are not used
constexpr uint32_t kProcessNameOffset = 8;
constexpr uint32_t kProcessNameBytes = 16;
constexpr uint32_t kFreeProcessEntry = 0xFFFFFFFF;
constexpr uint32_t kProcessNameReplyBytes = 17;
constexpr uint32_t kPathReplyBytes = 1002;
constexpr uint32_t kMaxPathChars = 501;
constexpr uint32_t kModuleTableBytes = 8200;
constexpr uint32_t kModuleEntryBytes = 8;
constexpr uint32_t kModuleEntries = 1024;  // the last 8 bytes are not used

struct TPMProcess {
  uint32_t Index = 0;  // the entry's position: what the requests name
  uint32_t Pid = 0;
  std::string Name;  // up to the first zero byte
};
struct TPMModule {
  uint32_t Base = 0;
  uint32_t Size = 0;
};

// ---- The self-guard driver ----
constexpr uint32_t kFnSGProtectProcess = 0x810;
constexpr uint32_t kFnSGMarkProcess = 0x811;
constexpr uint32_t kFnSGStopGuard = 0x815;
constexpr uint32_t kFnSGSetTrustedRun = 0x816;
constexpr uint32_t kSGProcessRequestBytes = 101;

// ---- One request ----
// Function is the driver's own number; a front-end may shift it before it builds the code.
struct TRequest {
  uint32_t Function = 0;
  std::string In;
  uint32_t OutSize = 0;
};

// A request whose input is one dword (and whose reply, for the four-byte queries, comes back in
// the same four bytes).
TRequest DwordRequest(uint32_t function, uint32_t value, uint32_t outSize);
// A request whose input is the dword padded with zeros to InSize bytes.
TRequest PaddedDwordRequest(uint32_t function, uint32_t value, uint32_t inSize, uint32_t outSize);
TRequest SetServiceEntryRequest(uint32_t index, uint32_t address);
// The text as UTF-16 without its terminator, cut at kMaxDebugQueryChars.
TRequest DebugQueryRequest(const std::u16string& text);
// ReadKernelMemory (kFnReadKernelMemory) or ReadKernelMemoryBlock (kFnReadKernelMemoryBlock).
TRequest KernelMemoryRequest(uint32_t function, uint32_t address, uint32_t length);
TRequest WriteKernelMemoryRequest(uint32_t address, ByteView data);
// The object name as UTF-16 with its terminator.
TRequest DispatchTableRequest(const std::u16string& objectName);

// ---- The registration handshake ----
// The client announces its process identifier with two random numbers below kClientRandomBound
// and a check value of all three, so that the driver serves only a program that knows the
// formula. It keeps out the casual caller, not an attacker who reads this file: the device's
// access list is what protects it. Each driver has its own formula and constants.
constexpr uint32_t kClientRandomBound = 0x10000;
enum class TClientKind { kMain, kRootkit };
uint32_t ClientCheck(TClientKind kind, uint32_t pid, uint32_t r1, uint32_t r2);
// 16 bytes: [0] PID, [4] the check value, [8] R1 + C1, [12] R2 + C2.
TRequest RegisterClientRequest(TClientKind kind, uint32_t function, uint32_t pid, uint32_t r1, uint32_t r2);
// The driver's side: true, with the PID, when In is a well-formed registration of that kind.
bool AcceptClient(TClientKind kind, ByteView in, uint32_t* pid);

// ---- Reading the replies ----
// The dword at Offset, 0 when the reply is shorter.
uint32_t ReplyDword(ByteView reply, uint64_t offset = 0);
TIDTRegister ReadIDTRegister(ByteView reply);
// As many whole entries as the reply holds, at most kIrpMajorCount; the rest stay 0.
TDispatchTable ReadDispatchTable(ByteView reply);
// The used entries of a process table, in table order.
std::vector<TPMProcess> ReadProcessTable(ByteView table);
// The non-empty entries of a module table, in table order.
std::vector<TPMModule> ReadModuleTable(ByteView table);
// The bytes up to the first zero, at most kProcessNameReplyBytes.
std::string ReadProcessName(ByteView reply);
// UTF-16 up to the first zero character, at most kMaxPathChars characters.
std::u16string ReadPath(ByteView reply);

// ---- Building the replies (the driver's side) ----
std::string DwordBytes(uint32_t value);
std::string IDTRegisterBytes(TIDTRegister idt);
std::string DispatchTableBytes(const TDispatchTable& table);
// Entries are placed at their Index; every other entry is free. Indexes past the table are
// dropped.
std::string ProcessTableBytes(const std::vector<TPMProcess>& processes);
std::string ModuleTableBytes(const std::vector<TPMModule>& modules);
// UTF-16 of the text, with a terminator only when it fits.
std::string PathBytes(const std::u16string& path);

// UTF-16 code units as little-endian bytes, and back (an odd last byte is dropped).
std::string Utf16Bytes(const std::u16string& text);
std::u16string Utf16FromBytes(ByteView bytes);

}  // namespace ytk::driverv1
