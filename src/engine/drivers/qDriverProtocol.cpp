// Protocol v1 of the kernel drivers: request buffers, the registration check and the replies.
#include "engine/drivers/qDriverProtocol.h"

#include <algorithm>

namespace ytk::driverv1 {

namespace {

// Overwrites four bytes of Buf at Offset (Buf is long enough).
void SetU32(std::string& buf, size_t offset, uint32_t v) {
  // The shifts fix the byte order whatever the host's own is: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) buf[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The registration constants: each random number travels increased by its own.
struct TClientConstants {
  uint32_t C1, C2;
};
// Client and driver side both take these from ConstantsOf, so a changed value changes the request
// and its check together; a driver built separately must carry the same numbers.
constexpr TClientConstants kMainClient = {0x17, 0x2B};
constexpr TClientConstants kRootkitClient = {0x0B, 0x35};

TClientConstants ConstantsOf(TClientKind kind) {
  return kind == TClientKind::kMain ? kMainClient : kRootkitClient;
}

}  // namespace

TRequest DwordRequest(uint32_t function, uint32_t value, uint32_t outSize) {
  return PaddedDwordRequest(function, value, kDwordBytes, outSize);
}

TRequest PaddedDwordRequest(uint32_t function, uint32_t value, uint32_t inSize, uint32_t outSize) {
  // The buffer is at least four bytes even for a smaller inSize, so the write at offset 0 stays
  // inside it.
  TRequest r{function, std::string(std::max(inSize, kDwordBytes), '\0'), outSize};
  SetU32(r.In, 0, value);
  return r;
}

// The index lies at offset 0 and the address at offset 4; the other 93 of the 101 bytes stay zero.
TRequest SetServiceEntryRequest(uint32_t index, uint32_t address) {
  TRequest r = PaddedDwordRequest(kFnSetServiceEntry, index, kServiceEntryRequestBytes, kServiceEntryRequestBytes);
  SetU32(r.In, 4, address);
  return r;
}

TRequest DebugQueryRequest(const std::u16string& text) {
  return {kFnDebugQuery, Utf16Bytes(text.substr(0, kMaxDebugQueryChars)), kDwordBytes};
}

TRequest KernelMemoryRequest(uint32_t function, uint32_t address, uint32_t length) {
  // The function number also decides the reply size: the block read gets 5001 bytes, and any other
  // number gets the 500001 of the plain read.
  const uint32_t out = function == kFnReadKernelMemoryBlock ? kReadBlockReplyBytes : kReadKernelMemoryReplyBytes;
  TRequest r = PaddedDwordRequest(function, address, kMemoryRequestBytes, out);
  // Address and length fill the first eight of the ten bytes, and the last two stay zero.
  SetU32(r.In, 4, length);
  return r;
}

// Builds an eight-byte header of address and length with the data right behind it, so three bytes
// of data give an input of 11 bytes. The length is not compared with kMaxWriteKernelBytes here;
// that limit is left to the caller.
TRequest WriteKernelMemoryRequest(uint32_t address, ByteView data) {
  TRequest r{kFnWriteKernelMemory, std::string(), kLongReplyBytes};
  PutU32(r.In, address);
  PutU32(r.In, static_cast<uint32_t>(data.size()));
  r.In.append(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(data.size()));
  return r;
}

TRequest DispatchTableRequest(const std::u16string& objectName) {
  return {kFnGetDriverDispatchTable, Utf16Bytes(objectName) + std::string(2, '\0'), kDispatchTableReplyBytes};
}

// The two kinds use different formulas, so a check value made for one driver does not in general
// pass the other. For the main kind, pid 1 with both random numbers 0 gives 0x01000193 ^
// 0x59544B31 = 0x58544AA2.
uint32_t ClientCheck(TClientKind kind, uint32_t pid, uint32_t r1, uint32_t r2) {
  // Unsigned 32-bit arithmetic, wrapping; the driver computes the same.
  if (kind == TClientKind::kMain) return ((pid ^ r1) * 0x01000193u + r2) ^ 0x59544B31u;
  return ((pid + r2) * 0x9E3779B1u) ^ (r1 << 7) ^ 0x59544B52u;
}

TRequest RegisterClientRequest(TClientKind kind, uint32_t function, uint32_t pid, uint32_t r1, uint32_t r2) {
  const TClientConstants c = ConstantsOf(kind);
  TRequest r{function, std::string(), kLongReplyBytes};
  PutU32(r.In, pid);
  PutU32(r.In, ClientCheck(kind, pid, r1, r2));
  // The check value above covers the plain random numbers, while the shifted ones travel: for the
  // main kind an r1 of 0x10 is sent as 0x27.
  PutU32(r.In, r1 + c.C1);
  PutU32(r.In, r2 + c.C2);
  return r;
}

bool AcceptClient(TClientKind kind, ByteView in, uint32_t* pid) {
  uint32_t p = 0, check = 0, a = 0, b = 0;
  if (in.size() != kClientRequestBytes || !in.U32(0, &p) || !in.U32(4, &check) || !in.U32(8, &a) ||
      !in.U32(12, &b))
    return false;
  const TClientConstants c = ConstantsOf(kind);
  // Undoes the shift of RegisterClientRequest. A field smaller than its constant wraps to a huge
  // number, as 0x05 - 0x17 gives 0xFFFFFFEE, and the bound test below then rejects it.
  const uint32_t r1 = a - c.C1, r2 = b - c.C2;
  if (r1 >= kClientRandomBound || r2 >= kClientRandomBound || ClientCheck(kind, p, r1, r2) != check) return false;
  if (pid) *pid = p;
  return true;
}

uint32_t ReplyDword(ByteView reply, uint64_t offset) {
  uint32_t v = 0;
  return reply.U32(offset, &v) ? v : 0;
}

TIDTRegister ReadIDTRegister(ByteView reply) {
  TIDTRegister idt;
  // A short reply gives a zero limit and base together, never a limit without its base.
  if (reply.size() < kIDTRegisterBytes) return idt;
  reply.U16(0, &idt.Limit);
  reply.U32(2, &idt.Base);
  return idt;
}

TDispatchTable ReadDispatchTable(ByteView reply) {
  TDispatchTable t{};
  for (size_t i = 0; i < kIrpMajorCount; ++i)
    if (!reply.U32(4 * i, &t[i])) break;
  return t;
}

std::vector<TPMProcess> ReadProcessTable(ByteView table) {
  std::vector<TPMProcess> list;
  for (uint32_t i = 0; i < kProcessEntries; ++i) {
    const uint64_t at = uint64_t{i} * kProcessEntryBytes;
    TPMProcess p;
    if (!table.U32(at, &p.Pid)) break;
    // A free entry is skipped and does not end the scan, because used entries can follow it. Index
    // keeps the position in the table, so it can differ from the position in the returned list.
    if (p.Pid == kFreeProcessEntry) continue;
    p.Index = i;
    // For entry 3 the record starts at byte 96 and its name covers bytes 104 to 119.
    p.Name = ReadProcessName(table.Sub(at + kProcessNameOffset, kProcessNameBytes));
    list.push_back(std::move(p));
  }
  return list;
}

std::vector<TPMModule> ReadModuleTable(ByteView table) {
  std::vector<TPMModule> list;
  for (uint32_t i = 0; i < kModuleEntries; ++i) {
    TPMModule m;
    if (!table.U32(uint64_t{i} * kModuleEntryBytes, &m.Base) || !table.U32(uint64_t{i} * kModuleEntryBytes + 4, &m.Size))
      break;
    // A zero base marks an empty entry, so later modules are still read after a gap.
    if (m.Base != 0) list.push_back(m);
  }
  return list;
}

std::string ReadProcessName(ByteView reply) {
  const uint64_t n = std::min<uint64_t>(reply.size(), kProcessNameReplyBytes);
  std::string s = reply.Str(0, n);
  // Without a zero byte find gives npos and the whole text is kept, which is how a name that fills
  // its field comes through.
  return s.substr(0, s.find('\0'));
}

std::u16string ReadPath(ByteView reply) {
  std::u16string s = Utf16FromBytes(reply.Sub(0, std::min<uint64_t>(reply.size(), 2 * kMaxPathChars)));
  return s.substr(0, s.find(u'\0'));
}

std::string DwordBytes(uint32_t value) {
  std::string s;
  PutU32(s, value);
  return s;
}

std::string IDTRegisterBytes(TIDTRegister idt) {
  std::string s;
  PutU16(s, idt.Limit);
  PutU32(s, idt.Base);
  return s;
}

std::string DispatchTableBytes(const TDispatchTable& table) {
  std::string s;
  for (uint32_t a : table) PutU32(s, a);
  return s;
}

std::string ProcessTableBytes(const std::vector<TPMProcess>& processes) {
  std::string t(kProcessTableBytes, '\0');
  // Free entries need this marker because a zeroed one would be read back as a used entry with
  // process identifier 0.
  for (uint32_t i = 0; i < kProcessEntries; ++i) SetU32(t, size_t{i} * kProcessEntryBytes, kFreeProcessEntry);
  for (const TPMProcess& p : processes) {
    if (p.Index >= kProcessEntries) continue;
    const size_t at = size_t{p.Index} * kProcessEntryBytes;
    SetU32(t, at, p.Pid);
    // Clearing the field first keeps the tail of a longer name from surviving when two processes
    // carry the same Index. Both replacements put in as many bytes as they take out, so later
    // entries do not move.
    t.replace(at + kProcessNameOffset, kProcessNameBytes, std::string(kProcessNameBytes, '\0'));
    t.replace(at + kProcessNameOffset, std::min<size_t>(p.Name.size(), kProcessNameBytes), p.Name, 0,
              std::min<size_t>(p.Name.size(), kProcessNameBytes));
  }
  return t;
}

std::string ModuleTableBytes(const std::vector<TPMModule>& modules) {
  std::string t(kModuleTableBytes, '\0');
  // Modules are placed by their order in the list, and those past the 1024th are left out.
  for (size_t i = 0; i < modules.size() && i < kModuleEntries; ++i) {
    SetU32(t, i * kModuleEntryBytes, modules[i].Base);
    SetU32(t, i * kModuleEntryBytes + 4, modules[i].Size);
  }
  return t;
}

std::string PathBytes(const std::u16string& path) {
  std::string s = Utf16Bytes(path.substr(0, kMaxPathChars));
  // A path of 500 characters takes 1000 bytes and gets its terminator, filling the 1002; one of
  // 501 characters fills the reply alone, and ReadPath then stops at its length limit.
  if (s.size() + 2 <= kPathReplyBytes) s.append(2, '\0');
  return s;
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string s;
  s.reserve(text.size() * 2);
  for (char16_t c : text) PutU16(s, static_cast<uint16_t>(c));
  return s;
}

std::u16string Utf16FromBytes(ByteView bytes) {
  std::u16string s;
  s.reserve(static_cast<size_t>(bytes.size() / 2));
  uint16_t c = 0;
  // The loop ends when two whole bytes can no longer be read, so five bytes give two characters.
  for (uint64_t i = 0; bytes.U16(i, &c); i += 2) s.push_back(static_cast<char16_t>(c));
  return s;
}

}  // namespace ytk::driverv1
