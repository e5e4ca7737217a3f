// The open-ports table on Windows: the IP Helper library and the process lists behind the
// readers.
#include <windows.h>

#include <vector>

#include "core/runtime/qBinding.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/network/IPHelperDef.h"
#include "engine/network/qIPPorts.h"

namespace ytk {

namespace {

constexpr ULONG kSystemProcessInformation = 5;
// The cast makes the value negative, so it compares equal to the signed status the query returns.
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kNtListStartBytes = 100000;
// A real process list is a few hundred KiB; stop doubling far beyond that.
constexpr ULONG kMaxNtListBytes = 64u << 20;

// SYSTEM_PROCESS_INFORMATION in its 64-bit layout.
constexpr size_t kSpiNextEntryOffset = 0x00;
constexpr size_t kSpiImageNameLength = 0x38;  // UNICODE_STRING: Length u16, MaximumLength u16, Buffer
// The two 16-bit lengths end at 0x3C; the 64-bit pointer is aligned to 8 bytes, so it starts at
// 0x40.
constexpr size_t kSpiImageNameBuffer = 0x40;
constexpr size_t kSpiUniqueProcessId = 0x50;
// The process ID is the last field read: 0x50 plus its 8 bytes gives 0x58.
constexpr size_t kSpiMinEntryBytes = 0x58;

using NtQuerySystemInformationFn = LONG(NTAPI*)(ULONG infoClass, PVOID info, ULONG length, PULONG returned);

class TSystemIPHelperApi : public IIPHelperApi {
 public:
  // The qualifier is needed: unqualified, the name would find this method and recurse without end.
  // The same holds for the forwards below.
  bool LoadIPHelper() override { return ytk::LoadIPHelper(); }
  bool HasStackExTables() override { return ytk::HasStackExTables(); }
  bool HasExtendedTables() override { return ytk::HasExtendedTables(); }
  uint32_t GetTcpTable(void* table, uint32_t* size, bool order) override {
    // DWORD and uint32_t are distinct types, so the size goes through a local. It is copied back
    // on failure too, which is how a caller learns the size to allocate.
    DWORD s = *size;
    DWORD rc = ytk::GetTcpTable(table, &s, order);
    *size = s;
    return rc;
  }
  uint32_t GetUdpTable(void* table, uint32_t* size, bool order) override {
    DWORD s = *size;
    DWORD rc = ytk::GetUdpTable(table, &s, order);
    *size = s;
    return rc;
  }
  // The table is allocated on the process heap, so it must be released through FreeStackTable,
  // which frees from that same heap.
  uint32_t AllocateAndGetTcpExTableFromStack(void** table, bool order, uint32_t flags, uint32_t family) override {
    return ytk::AllocateAndGetTcpExTableFromStack(table, order, GetProcessHeap(), flags, family);
  }
  uint32_t AllocateAndGetUdpExTableFromStack(void** table, bool order, uint32_t flags, uint32_t family) override {
    return ytk::AllocateAndGetUdpExTableFromStack(table, order, GetProcessHeap(), flags, family);
  }
  void FreeStackTable(void* table) override {
    if (table) HeapFree(GetProcessHeap(), 0, table);
  }
  uint32_t GetExtendedTcpTable(void* table, uint32_t* size, bool order, uint32_t family,
                               uint32_t tableClass) override {
    DWORD s = *size;
    DWORD rc = ytk::GetExtendedTcpTable(table, &s, order, family, static_cast<int>(tableClass), 0);
    *size = s;
    return rc;
  }
  uint32_t GetExtendedUdpTable(void* table, uint32_t* size, bool order, uint32_t family,
                               uint32_t tableClass) override {
    DWORD s = *size;
    DWORD rc = ytk::GetExtendedUdpTable(table, &s, order, family, static_cast<int>(tableClass), 0);
    *size = s;
    return rc;
  }
};


// False means the routine was not found or the query failed, and the list is then empty. True can
// still come with entries left out, since those without a usable name are skipped.
bool QueryNtProcesses(std::vector<TNtProcessName>& list) {
  list.clear();
  auto query = BindProc<NtQuerySystemInformationFn>(GetModuleHandleA("ntdll.dll"), "ZwQuerySystemInformation");
  if (!query) return false;
  std::vector<uint8_t> buf;
  ULONG size = kNtListStartBytes;
  LONG status;
  for (;;) {
    buf.assign(size, 0);
    ULONG returned = 0;
    status = query(kSystemProcessInformation, buf.data(), size, &returned);
    // The limit is tested before doubling, so the last attempt may exceed it: 51,200,000 is still
    // below 67,108,864, so 102,400,000 is tried, and nothing larger.
    if (status != kStatusInfoLengthMismatch || size >= kMaxNtListBytes) break;
    size *= 2;
  }
  if (status < 0) return false;
  // The entries are the system's, but every offset and name is still kept inside the buffer.
  const uintptr_t base = reinterpret_cast<uintptr_t>(buf.data());
  size_t pos = 0;
  for (;;) {
    // The first test keeps the unsigned subtraction from wrapping when an offset has led past the
    // end.
    if (pos > buf.size() || buf.size() - pos < kSpiMinEntryBytes) break;
    const uint8_t* e = buf.data() + pos;
    ULONG next;
    USHORT nameBytes;
    ULONGLONG nameBuffer, pid;
    memcpy(&next, e + kSpiNextEntryOffset, sizeof next);
    memcpy(&nameBytes, e + kSpiImageNameLength, sizeof nameBytes);
    memcpy(&nameBuffer, e + kSpiImageNameBuffer, sizeof nameBuffer);
    memcpy(&pid, e + kSpiUniqueProcessId, sizeof pid);
    // The name pointer is an absolute address inside buf, so buf must not be resized during the
    // walk. With 100,000 bytes, a 20-byte name at offset 99,990 is refused because only 10 remain.
    if (nameBytes != 0 && nameBuffer >= base && nameBuffer - base <= buf.size() &&
        nameBytes <= buf.size() - (nameBuffer - base)) {
      TNtProcessName p;
      // The length is in bytes and no terminator is relied on: 22 bytes give 11 characters.
      p.Name = NameFromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(nameBuffer)), nameBytes / 2));
      p.PID = static_cast<uint32_t>(pid);
      list.push_back(std::move(p));
    }
    if (next == 0) break;
    // The offset counts from the current entry, not from the buffer's start: 0x180 read at 0x200
    // leads to 0x380.
    pos += next;
  }
  return true;
}

class TSystemProcessOwnerSource : public IProcessOwnerSource {
 public:
  void GetProcessList(std::vector<TProcessInfo>& list) override { ProcessInfo.GetProcessList(list); }
  bool ListNtProcesses(std::vector<TNtProcessName>& list) override { return QueryNtProcesses(list); }

  // The NT line is the only one this program runs on, so the PSAPI enumerator.
  TPSAPIProcessInfo ProcessInfo;
};

}  // namespace

std::unique_ptr<IIPHelperApi> NewSystemIPHelperApi() { return std::make_unique<TSystemIPHelperApi>(); }

std::unique_ptr<IProcessOwnerSource> NewSystemProcessOwnerSource() {
  return std::make_unique<TSystemProcessOwnerSource>();
}

}  // namespace ytk
