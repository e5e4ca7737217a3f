// The open-ports table: the table readers over the IP Helper functions, owner names, the ports
// base and the sorting.
#include "engine/network/qIPPorts.h"

#include <algorithm>
#include <exception>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "engine/qFileReader.h"

namespace ytk {

namespace {

// Every table: a 32-bit row count, then the rows.
constexpr uint64_t kTableRowsOffset = 4;

// MIB_TCPROW (basic); the owner-PID and stack forms add the PID as a sixth field.
constexpr uint64_t kTcpRowState = 0;
constexpr uint64_t kTcpRowLocalAddr = 4;
// Ports take a whole 32-bit field, of which PortFromField uses the low 16 bits.
constexpr uint64_t kTcpRowLocalPort = 8;
constexpr uint64_t kTcpRowRemoteAddr = 12;
constexpr uint64_t kTcpRowRemotePort = 16;
constexpr uint64_t kTcpRowPid = 20;
// Equal to kTcpRowPid, since the PID directly follows the basic row.
constexpr uint64_t kTcpRowBasicSize = 20;
constexpr uint64_t kTcpRowPidSize = 24;
// MIB_UDPROW (basic); the owner-PID and stack forms add the PID.
constexpr uint64_t kUdpRowLocalAddr = 0;
constexpr uint64_t kUdpRowLocalPort = 4;
constexpr uint64_t kUdpRowPid = 8;
// As with TCP, the basic row ends where the PID begins.
constexpr uint64_t kUdpRowBasicSize = 8;
constexpr uint64_t kUdpRowPidSize = 12;

// The basic functions report the size they need; a table asking for more than this already
// has more rows than are taken over.
constexpr uint32_t kMaxBasicTableBytes = kMaxExtendedTableBytes;
// A table can grow between the size query and the read; a few tries cover a busy machine.
constexpr int kMaxTableAttempts = 4;

// Smallest record: flags, port and two empty texts.
constexpr uint64_t kMinPortRecordBytes = 7;

// An address field holds the bytes in network order: the first byte is the first number.
std::string DottedAddress(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) +
         "." + std::to_string(v >> 24);
}

// The low 16 bits of a port field, from network to host order.
uint16_t PortFromField(uint32_t v) { return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }

// Reduces a comparison to -1, 0 or 1, as std::string::compare promises just the sign of its
// result, not its size.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Used where there is no IP Helper library or the caller passes none. LoadIPHelper answers false,
// so Refresh returns before it calls a table function.
class TNoIPHelperApi : public IIPHelperApi {
 public:
  bool LoadIPHelper() override { return false; }
  bool HasStackExTables() override { return false; }
  bool HasExtendedTables() override { return false; }
  uint32_t GetTcpTable(void*, uint32_t*, bool) override { return kErrorNotSupported; }
  uint32_t GetUdpTable(void*, uint32_t*, bool) override { return kErrorNotSupported; }
  uint32_t AllocateAndGetTcpExTableFromStack(void**, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  uint32_t AllocateAndGetUdpExTableFromStack(void**, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  void FreeStackTable(void*) override {}
  uint32_t GetExtendedTcpTable(void*, uint32_t*, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
  uint32_t GetExtendedUdpTable(void*, uint32_t*, bool, uint32_t, uint32_t) override { return kErrorNotSupported; }
};

// Leaves both lists empty, so OwnerName finds no name and ProcessFile stays empty.
class TNoProcessOwnerSource : public IProcessOwnerSource {
 public:
  void GetProcessList(std::vector<TProcessInfo>& list) override { list.clear(); }
  bool ListNtProcesses(std::vector<TNtProcessName>& list) override {
    list.clear();
    return false;
  }
};

}  // namespace

std::string TcpStateText(int32_t code) {
  static const char* const kStates[] = {"???",        "CLOSED",   "LISTENING", "SYN_SENT",
                                        "SYN_RECEIVED", "ESTABLISHED", "FIN_WAIT", "FIN_WAIT2",
                                        "CLOSE_WAIT", "CLOSING",  "LAST_ACK",  "TIME_WAIT"};
  // The bound follows the table's length, so codes 0 to 11 have a text; 12 and negative codes give
  // an empty one.
  if (code < 0 || code >= static_cast<int32_t>(sizeof(kStates) / sizeof(kStates[0]))) return std::string();
  return kStates[code];
}

// The UDP bit has no entry in the table and adds no text: 0x19 (UDP, Trojan, Worm) gives "Trojan,
// Worm".
std::string PortFlagsToText(uint8_t flags) {
  static const struct {
    uint8_t Bit;
    const char* Text;
  } kTexts[] = {{kPortFlagVirus, "$YTK0955"}, {kPortFlagSpyware, "$YTK0999"}, {kPortFlagTrojan, "Trojan"},
                {kPortFlagWorm, "Worm"},      {kPortFlagBackdoor, "Backdoor"}, {kPortFlagRiskware, "Riskware"}};
  std::string text;
  for (const auto& t : kTexts)
    if (flags & t.Bit) AppendToDelimitedList(text, t.Text, ", ");
  return text;
}

// Appends to ports without clearing it, so a caller who wants a fresh list empties it first, as
// LoadPortDescriptions does. A negative count is answered like a body that ends too early.
TBodyRead ReadPortDescriptions(ByteView body, int32_t count, std::vector<TPortDescr>& ports) {
  if (count < 0) return TBodyRead::kTruncated;
  // The header's count is only a claim: never reserve more records than the body can hold.
  uint64_t fit = body.size() / kMinPortRecordBytes;
  // A body of 70 bytes holds at most ten records of seven bytes, so a count of a million reserves
  // room for ten.
  ports.reserve(ports.size() + static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), fit)));
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    TPortDescr d;
    // The texts start after one byte of flags and two of port. ReadLenPrefixed16 moves p on past
    // each text, so the name must be read before the description.
    uint64_t p = pos + 3;
    if (!body.U8(pos, &d.Flags) || !body.U16(pos + 1, &d.Port) || !ReadLenPrefixed16(body, p, d.Name) ||
        !ReadLenPrefixed16(body, p, d.Description))
      return TBodyRead::kTruncated;
    // Taken over once the whole record has been read; p is then the start of the next one.
    pos = p;
    ports.push_back(std::move(d));
  }
  return TBodyRead::kComplete;
}

// Writes the fields in the order ReadPortDescriptions takes them. The record count is not part of
// the body, so the caller has to keep it in the header. After a failure the body holds the records
// before the refused one and must not be used.
bool WritePortDescriptions(const std::vector<TPortDescr>& ports, std::string& body, std::string* error) {
  body.clear();
  for (const TPortDescr& d : ports) {
    // The lengths are stored in 16 bits: 65536 would be written as 0 and the reader would take the
    // text for the next fields.
    if (d.Name.size() > 0xFFFF || d.Description.size() > 0xFFFF) {
      if (error) *error = "port " + std::to_string(d.Port) + ": name and description have at most 65535 bytes";
      return false;
    }
    body.push_back(static_cast<char>(d.Flags));
    PutU16(body, d.Port);
    PutU16(body, static_cast<uint16_t>(d.Name.size()));
    body += d.Name;
    PutU16(body, static_cast<uint16_t>(d.Description.size()));
    body += d.Description;
  }
  return true;
}

TIPPorts::TIPPorts() {
#ifdef _WIN32
  api_ = NewSystemIPHelperApi();
  owners_ = NewSystemProcessOwnerSource();
#else
  api_ = std::make_unique<TNoIPHelperApi>();
  owners_ = std::make_unique<TNoProcessOwnerSource>();
#endif
}

// Takes ownership of both objects. A null one is replaced, so the other methods can use api_ and
// owners_ without testing them.
TIPPorts::TIPPorts(std::unique_ptr<IIPHelperApi> api, std::unique_ptr<IProcessOwnerSource> owners)
    : api_(std::move(api)), owners_(std::move(owners)) {
  if (!api_) api_ = std::make_unique<TNoIPHelperApi>();
  if (!owners_) owners_ = std::make_unique<TNoProcessOwnerSource>();
}

bool TIPPorts::Refresh() {
  // Leaves before a reader has cleared its array, which is what keeps the old rows when the
  // library cannot be loaded.
  if (!api_->LoadIPHelper()) return false;
  try {
    // The choice rests on which functions exist, not on whether they succeed: when the extended
    // read fails, the older ones are not tried and the array stays empty.
    if (api_->HasExtendedTables()) ReadTcpExtended();
    else if (api_->HasStackExTables()) ReadTcpStackEx();
    else ReadTcpBasic();
    if (api_->HasExtendedTables()) ReadUdpExtended();
    else if (api_->HasStackExTables()) ReadUdpStackEx();
    else ReadUdpBasic();
  } catch (const std::exception& e) {
    // An exception from the TCP half also skips the UDP half, so UdpConnections then keeps the
    // rows of the previous refresh.
    AddToLog(std::string("$YTK3728 ") + e.what(), kLogError);
  }
  return true;
}

void TIPPorts::ReadOwners(TOwnerLists& owners) {
  owners_->GetProcessList(owners.Processes);
  // The NT line always: the native list names processes the enumerator cannot open.
  owners_->ListNtProcesses(owners.Native);
}

// The enumerator's entry wins; the native list answers for a PID the first list lacks. A PID in
// neither gives an empty name.
std::string TIPPorts::OwnerName(const TOwnerLists& owners, uint32_t pid) {
  for (const TProcessInfo& p : owners.Processes)
    if (p.PID == pid) return p.ExeFileName;
  for (const TNtProcessName& p : owners.Native)
    if (p.PID == pid) return p.Name;
  return std::string();
}

// Turns a raw table into rows. The callers clear rows beforehand, and tcp and hasPid must describe
// the table's real layout, because they choose the row size and the field offsets.
void TIPPorts::TakeRows(ByteView table, bool tcp, bool hasPid, const TOwnerLists* owners, TIPPortInfo& rows) const {
  uint32_t count = 0;
  // A count of 65536 or more drops the whole table instead of cutting it short.
  if (!table.U32(0, &count) || count == 0 || count >= kMaxTableRows) return;
  uint64_t rowSize = tcp ? (hasPid ? kTcpRowPidSize : kTcpRowBasicSize) : (hasPid ? kUdpRowPidSize : kUdpRowBasicSize);
  // The count was read, so the table has at least four bytes and the subtraction cannot wrap.
  uint64_t fit = (table.size() - kTableRowsOffset) / rowSize;
  // The smaller number wins: 100 bytes of 24-byte rows hold (100 - 4) / 24 = 4 rows, even if the
  // count says 10.
  uint64_t n = std::min<uint64_t>(count, fit);
  rows.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    // n was limited by the table's size, so this row lies wholly inside it and the field reads
    // below need no check of their own.
    ByteView r = table.Sub(kTableRowsOffset + i * rowSize, rowSize);
    uint32_t state = 0, localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, pid = 0;
    TIPConnection c;
    if (tcp) {
      r.U32(kTcpRowState, &state);
      r.U32(kTcpRowLocalAddr, &localAddr);
      r.U32(kTcpRowLocalPort, &localPort);
      r.U32(kTcpRowRemoteAddr, &remoteAddr);
      r.U32(kTcpRowRemotePort, &remotePort);
      if (hasPid) r.U32(kTcpRowPid, &pid);
      c.RemoteAddress = DottedAddress(remoteAddr);
      c.RemotePort = PortFromField(remotePort);
      c.StateCode = static_cast<int32_t>(state);
      c.State = TcpStateText(c.StateCode);
    } else {
      r.U32(kUdpRowLocalAddr, &localAddr);
      r.U32(kUdpRowLocalPort, &localPort);
      if (hasPid) r.U32(kUdpRowPid, &pid);
      // UDP has no connection state or remote end, so the text is fixed while StateCode and the
      // remote fields keep their defaults.
      c.State = "LISTENING";
    }
    c.LocalAddress = DottedAddress(localAddr);
    c.LocalPort = PortFromField(localPort);
    c.PID = pid;
    // Owners is null for the basic tables, which carry no PID to look up.
    if (owners) c.ProcessFile = OwnerName(*owners, pid);
    c.CheckResult = -1;
    rows.push_back(std::move(c));
  }
}

// The basic functions: a zero-filled buffer, a new one of twice the reported size while the
// call asks for more.
bool TIPPorts::ReadBasicTable(bool tcp, std::string& buffer) {
  uint32_t size = kBasicTableStartBytes;
  for (int attempt = 0; attempt < kMaxTableAttempts; ++attempt) {
    buffer.assign(size, '\0');
    // The call overwrites got with the size it needs, so size keeps the buffer's real length.
    uint32_t got = size;
    uint32_t rc = tcp ? api_->GetTcpTable(buffer.data(), &got, true) : api_->GetUdpTable(buffer.data(), &got, true);
    if (rc == 0) return true;
    // Stops on errors other than a buffer that is too small. The upper limit on got also bounds
    // the next buffer to 4 MiB.
    if (rc != kErrorInsufficientBuffer || got == 0 || got > kMaxBasicTableBytes) return false;
    // Twice the need leaves room for growth: a reported 12000 gives 24000 bytes on the next try.
    size = got * 2;
  }
  return false;
}

// The owner tables: the size first, then the table, only while it stays within 2 MiB.
bool TIPPorts::ReadExtendedTable(bool tcp, std::string& buffer) {
  uint32_t cls = tcp ? kTcpTableOwnerPidAll : kUdpTableOwnerPid;
  uint32_t size = 0;
  // With no buffer and size 0 the call is expected to report kErrorInsufficientBuffer and the
  // needed size; another answer ends the loop below at its first check.
  uint32_t rc = tcp ? api_->GetExtendedTcpTable(nullptr, &size, true, kAfInet, cls)
                    : api_->GetExtendedUdpTable(nullptr, &size, true, kAfInet, cls);
  for (int attempt = 0; attempt < kMaxTableAttempts; ++attempt) {
    // Judges the size query on the first pass and the failed read of the previous pass afterwards,
    // so another error is not retried.
    if (rc != kErrorInsufficientBuffer || size == 0 || size > kMaxExtendedTableBytes) return false;
    buffer.assign(size, '\0');
    uint32_t got = size;
    rc = tcp ? api_->GetExtendedTcpTable(buffer.data(), &got, true, kAfInet, cls)
             : api_->GetExtendedUdpTable(buffer.data(), &got, true, kAfInet, cls);
    if (rc == 0) return true;
    // Room to spare: while other programs open and close connections the table grows again
    // between two calls, and a buffer of exactly the last size would keep missing it.
    size = std::min<uint32_t>(got + got / 2 + 4096, static_cast<uint32_t>(kMaxExtendedTableBytes));
  }
  return false;
}

// Clearing comes first, so a failed read shows an empty list and not old rows. This table gives no
// PIDs, which leaves PID 0 and ProcessFile empty.
void TIPPorts::ReadTcpBasic() {
  TcpConnections.clear();
  std::string buffer;
  if (!ReadBasicTable(true, buffer)) return;
  TakeRows(buffer, true, false, nullptr, TcpConnections);
  AssignPortDescriptions(TcpConnections, true);
}

void TIPPorts::ReadUdpBasic() {
  UdpConnections.clear();
  std::string buffer;
  if (!ReadBasicTable(false, buffer)) return;
  TakeRows(buffer, false, false, nullptr, UdpConnections);
  AssignPortDescriptions(UdpConnections, false);
}

void TIPPorts::ReadTcpExtended() {
  TcpConnections.clear();
  TOwnerLists owners;
  // The owners are listed before the table is fetched, so a process that starts in between can
  // appear with its PID but no name.
  ReadOwners(owners);
  std::string buffer;
  if (!ReadExtendedTable(true, buffer)) return;
  TakeRows(buffer, true, true, &owners, TcpConnections);
  AssignPortDescriptions(TcpConnections, true);
}

void TIPPorts::ReadUdpExtended() {
  UdpConnections.clear();
  TOwnerLists owners;
  // Read anew here and not shared with the TCP half, so the names are close in time to this table.
  ReadOwners(owners);
  std::string buffer;
  if (!ReadExtendedTable(false, buffer)) return;
  TakeRows(buffer, false, true, &owners, UdpConnections);
  AssignPortDescriptions(UdpConnections, false);
}

namespace {

// The stack tables come from the system's heap with no size; their row count sizes them.
ByteView StackTableView(const void* table, uint64_t rowSize) {
  ByteView head(table, kTableRowsOffset);
  uint32_t count = 0;
  // With too large a count just the four count bytes are exposed; TakeRows reads the same count
  // and drops the table.
  if (!head.U32(0, &count) || count >= kMaxTableRows) return head;
  // The count is below 65536 here, so the size stays under 1.6 MiB even with 24-byte rows, and
  // TakeRows finds room for exactly count rows.
  return ByteView(table, kTableRowsOffset + count * rowSize);
}

}  // namespace

void TIPPorts::ReadTcpStackEx() {
  TcpConnections.clear();
  TOwnerLists owners;
  ReadOwners(owners);
  void* table = nullptr;
  if (api_->AllocateAndGetTcpExTableFromStack(&table, true, 0, kAfInet) != 0 || !table) return;
  // Frees the table on leaving the method, also when TakeRows throws and Refresh catches it. The
  // rows hold copies of the values, so they outlive the table.
  struct TRelease {
    IIPHelperApi* Api;
    void* Table;
    ~TRelease() { Api->FreeStackTable(Table); }
  } release{api_.get(), table};
  TakeRows(StackTableView(table, kTcpRowPidSize), true, true, &owners, TcpConnections);
  AssignPortDescriptions(TcpConnections, true);
}

void TIPPorts::ReadUdpStackEx() {
  UdpConnections.clear();
  TOwnerLists owners;
  ReadOwners(owners);
  void* table = nullptr;
  if (api_->AllocateAndGetUdpExTableFromStack(&table, true, 0, kAfInet) != 0 || !table) return;
  struct TRelease {
    IIPHelperApi* Api;
    void* Table;
    ~TRelease() { Api->FreeStackTable(Table); }
  } release{api_.get(), table};
  // The row size given to the view has to match the one TakeRows derives from its two flags, here
  // 12 bytes for UDP with a PID; a larger one would let it read past the table.
  TakeRows(StackTableView(table, kUdpRowPidSize), false, true, &owners, UdpConnections);
  AssignPortDescriptions(UdpConnections, false);
}

// Matches the local port, not the remote one. Rows without a match keep an empty description and
// flags 0, so this expects freshly read rows.
void TIPPorts::AssignPortDescriptions(TIPPortInfo& rows, bool isTcp) const {
  if (rows.empty() || PortDescriptions.empty()) return;
  for (TIPConnection& c : rows) {
    for (const TPortDescr& d : PortDescriptions) {
      bool udp = (d.Flags & kPortFlagUdp) != 0;
      // The protocols agree when exactly one of the two is true: an entry with the UDP bit fits
      // when isTcp is false, one without it when isTcp is true.
      if (d.Port == c.LocalPort && udp != isTcp) {
        c.PortDescription = d.Name;
        c.PortFlags = d.Flags;
        // The first entry wins, so the order of the base decides between duplicates.
        break;
      }
    }
  }
}

bool TIPPorts::LoadPortDescriptions(const std::string& fileName) {
  // Emptied before the file is read, so a failed load leaves no descriptions from an earlier base.
  // Rows already in the tables keep theirs.
  PortDescriptions.clear();
  std::string stream;
  if (!ReadWholeFile(fileName, kMaxPortsBaseBytes, stream)) {
    AddToLog("$YTK3729 " + fileName, kLogError);
    return false;
  }
  TBaseHeader h;
  // The order matters: the stream is unwrapped in place before its header can be read, and MagicOk
  // is valid just after that read.
  if (!UnpackBaseStream(stream, 0) || !ReadBaseHeader(stream, &h) || !h.MagicOk) {
    AddToDebugLog("Ports base is damaged or no base file: " + fileName);
    return true;
  }
  // A base that ends early is still used up to its last whole record; the shortfall is logged and
  // the answer stays true.
  if (ReadPortDescriptions(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, PortDescriptions) !=
      TBodyRead::kComplete)
    AddToDebugLog("Ports base ends before its " + std::to_string(h.RecordCount) + " records: " + fileName);
  return true;
}

int TIPPorts::CompareConnections(const TIPConnection& a, const TIPConnection& b, int column) {
  switch (column) {
    case 0: return Sign(a.LocalAddress.compare(b.LocalAddress));
    // Both ports are 16 bits wide, so the difference fits an int: 80 - 443 = -363 gives -1.
    case 1: return Sign(static_cast<int>(a.LocalPort) - static_cast<int>(b.LocalPort));
    case 2: return Sign(a.RemoteAddress.compare(b.RemoteAddress));
    case 3: return Sign(static_cast<int>(a.RemotePort) - static_cast<int>(b.RemotePort));
    case 4: return Sign(a.State.compare(b.State));
    case 5: return Sign(a.ProcessFile.compare(b.ProcessFile));
    case 6: return Sign(a.PortDescription.compare(b.PortDescription));
    default: return 0;
  }
}

// After pass i, rows[i] holds the smallest of the rows from i on. Equal rows can change places:
// 2a, 2b, 1 becomes 1, 2b, 2a. The number of comparisons grows with the square of the row count.
void TIPPorts::SortConnections(TIPPortInfo& rows, int column) {
  if (rows.size() < 2) return;
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    for (size_t j = i + 1; j < rows.size(); ++j)
      if (CompareConnections(rows[i], rows[j], column) > 0) std::swap(rows[i], rows[j]);
}

}  // namespace ytk
