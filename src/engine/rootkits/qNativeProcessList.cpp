// The readers of the process and handle information buffers and of system-call stubs.
#include "engine/rootkits/qNativeProcessList.h"

#include <cstring>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// SYSTEM_PROCESS_INFORMATION, 64-bit layout.
constexpr uint64_t kProcNextOffset = 0x00;
constexpr uint64_t kProcImageNameLength = 0x38;
constexpr uint64_t kProcImageNameBuffer = 0x40;
constexpr uint64_t kProcUniqueProcessId = 0x50;
constexpr uint64_t kProcMinRecordBytes = 0x58;
// The system has far fewer processes; more records means the chain loops.
constexpr uint32_t kMaxProcessRecords = 65536;
// SYSTEM_HANDLE_INFORMATION, 64-bit layout: the count padded to 8 bytes, then 24-byte entries
// whose first field is the 16-bit owner.
constexpr uint64_t kHandleFirstEntry = 8;
constexpr uint64_t kHandleEntryBytes = 24;
// Identifiers up to this are the idle and system processes.
constexpr uint32_t kMaxSystemPid = 10;

}  // namespace

int FindNativePid(const TNativeProcessList& list, uint32_t pid) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Pid == pid) return static_cast<int>(i);
  return -1;
}

bool ParseProcessInformation(ByteView buffer, uint64_t bufferAddress, TNativeProcessList& out) {
  uint64_t at = 0;
  for (uint32_t n = 0; n < kMaxProcessRecords; ++n) {
    if (!buffer.Need(at, kProcMinRecordBytes)) return false;
    uint32_t next = 0;
    uint16_t nameBytes = 0;
    uint64_t nameAddress = 0, pid = 0;
    buffer.U32(at + kProcNextOffset, &next);
    buffer.U16(at + kProcImageNameLength, &nameBytes);
    buffer.U64(at + kProcImageNameBuffer, &nameAddress);
    buffer.U64(at + kProcUniqueProcessId, &pid);
    if (nameBytes != 0) {
      // The name lies in the buffer; one that points elsewhere is not read.
      const ByteView name = nameAddress >= bufferAddress ? buffer.Sub(nameAddress - bufferAddress, nameBytes & ~1u)
                                                         : ByteView();
      std::u16string wide;
      for (uint64_t i = 0; i + 1 < name.size(); i += 2) {
        uint16_t c = 0;
        name.U16(i, &c);
        wide.push_back(static_cast<char16_t>(c));
      }
      if (!name.empty()) out.push_back({NameFromUtf16(wide), static_cast<uint32_t>(pid)});
    }
    if (next == 0) return true;
    at += next;
  }
  return false;
}

bool ParseHandleOwners(ByteView buffer, std::vector<uint32_t>& pids) {
  uint32_t count = 0;
  if (!buffer.U32(0, &count)) return false;
  if (!buffer.Need(kHandleFirstEntry, uint64_t{count} * kHandleEntryBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t pid = 0;
    buffer.U16(kHandleFirstEntry + kHandleEntryBytes * i, &pid);
    pids.push_back(pid);
  }
  return true;
}

void AddHiddenCandidate(uint32_t pid, const TNativeProcessList& reference, const TPidText& firstModule,
                        const TPidText& imagePath, TNativeProcessList& list) {
  if (pid <= kMaxSystemPid || FindNativePid(reference, pid) >= 0 || FindNativePid(list, pid) >= 0) return;
  const std::string module = firstModule(pid);
  list.push_back({module.empty() ? imagePath(pid) : LowerCaseName(module), pid});
}

void DropPassingCandidates(TNativeProcessList& list, const TNativeProcessList& referenceNow,
                           const std::function<bool(uint32_t pid)>& running) {
  TNativeProcessList kept;
  for (TNativeProcess& p : list)
    if (FindNativePid(referenceNow, p.Pid) < 0 && running(p.Pid)) kept.push_back(std::move(p));
  list = std::move(kept);
}

bool ParseSyscallStub(ByteView code, uint32_t* number) {
  // mov r10, rcx; mov eax, imm32
  const uint8_t* p = code.Need(0, 8);
  if (!p || std::memcmp(p, "\x4C\x8B\xD1\xB8", 4) != 0) return false;
  static const char kDirect[] = "\x0F\x05\xC3";
  static const char kChecked[] = "\xF6\x04\x25\x08\x03\xFE\x7F\x01\x75\x03\x0F\x05\xC3\xCD\x2E\xC3";
  const uint8_t* direct = code.Need(8, sizeof kDirect - 1);
  const uint8_t* checked = code.Need(8, sizeof kChecked - 1);
  const bool known = (checked && std::memcmp(checked, kChecked, sizeof kChecked - 1) == 0) ||
                     (direct && std::memcmp(direct, kDirect, sizeof kDirect - 1) == 0);
  if (!known) return false;
  code.U32(4, number);
  return true;
}

}  // namespace ytk
