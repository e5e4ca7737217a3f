// The open-ports table over a scripted IP Helper: generation choice, table layouts, size rules
// and owner names; the ports base reader; flag texts and sorting.
#include "engine/network/qIPPorts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EngineTestUtil.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "engine/qAVKernel.h"

using namespace ytk;

namespace {

// The tests run the open-ports table against two fakes that share one TFakeState with the test
// body. A test writes rows as TRow, Table packs them into the bytes the system would return,
// Refresh decodes them through the fake helper, and the test compares the resulting arrays and,
// where the choice of function matters, the log of calls. A second group packs port records into a
// base file, loads it and checks which rows receive which description. The last tests need no
// fakes and compare flag texts, state names and sort orders with fixed tables.
struct TRow {
  uint32_t State = 0;  // TCP only
  const char* Local = "0.0.0.0";
  uint16_t LocalPort = 0;
  const char* Remote = "0.0.0.0";
  uint16_t RemotePort = 0;
  uint32_t Pid = 0;
};

uint32_t AddressField(const char* dotted) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
  return a | (b << 8) | (c << 16) | (d << 24);  // network order in memory
}

// The system's port field: network order in the low 16 bits; the high half is not cleared by
// every system, so the tests fill it with noise.
uint32_t PortField(uint16_t port) { return 0xABCD0000u | ((port & 0xFF) << 8) | (port >> 8); }

// A MIB table: row count, then rows (TCP: state, local, port, remote, port[, pid];
// UDP: local, port[, pid]).
std::string Table(const std::vector<TRow>& rows, bool tcp, bool pid, uint32_t count = UINT32_MAX) {
  std::string t;
  // An explicit count lets a test claim more rows than it supplies. UINT32_MAX is taken as "use
  // the real number", so that one value can't be claimed.
  PutU32(t, count == UINT32_MAX ? static_cast<uint32_t>(rows.size()) : count);
  for (const TRow& r : rows) {
    if (tcp) PutU32(t, r.State);
    PutU32(t, AddressField(r.Local));
    PutU32(t, PortField(r.LocalPort));
    if (tcp) {
      PutU32(t, AddressField(r.Remote));
      PutU32(t, PortField(r.RemotePort));
    }
    // A TCP row takes 24 bytes with the PID and 20 without; a UDP row takes 12 or 8. The size sums
    // in the tests below rest on these numbers plus the 4-byte count. Without the column, a Pid
    // set in a TRow is simply dropped.
    if (pid) PutU32(t, r.Pid);
  }
  return t;
}

// Shared by pointer because TIPPorts owns the fakes, while the test still has to change the script
// and read the counters after handing them over. By default the library loads and offers only the
// basic tables.
struct TFakeState {
  bool Load = true, Stack = false, Extended = false;
  std::string TcpBasic, UdpBasic, TcpStack, UdpStack, TcpOwner, UdpOwner;
  // Sizes the extended TCP function reports, one per call (then the table's own size).
  std::vector<uint32_t> TcpOwnerSizes;
  // It replaces only a successful answer, after the table has been copied. The buffer then holds
  // valid rows that the reader has to discard because of the code alone.
  uint32_t TcpOwnerRc = 0;  // answer of a call with a big enough buffer
  // One text per table call, in call order, holding the arguments as they arrived. Tests compare
  // the whole list, so an extra or reordered call fails them too.
  std::vector<std::string> Calls;
  int Allocated = 0, Freed = 0;
  std::vector<TProcessInfo> Processes;
  std::vector<TNtProcessName> Native;
};

// Follows the size protocol of the system functions: no buffer, or one that is too small, gets the
// needed size and an error, and nothing is copied. On success the size stays as the caller passed
// it, so it may be larger than the table.
uint32_t Copy(const std::string& table, void* buf, uint32_t* size) {
  if (!buf || *size < table.size()) {
    *size = static_cast<uint32_t>(table.size());
    return kErrorInsufficientBuffer;
  }
  std::memcpy(buf, table.data(), table.size());
  return 0;
}

class TFakeIPHelper : public IIPHelperApi {
 public:
  explicit TFakeIPHelper(std::shared_ptr<TFakeState> s) : s_(std::move(s)) {}
  bool LoadIPHelper() override { return s_->Load; }
  // Tied to Load, so a test that turns the library off needn't also clear the generation flags.
  bool HasStackExTables() override { return s_->Load && s_->Stack; }
  bool HasExtendedTables() override { return s_->Load && s_->Extended; }
  uint32_t GetTcpTable(void* t, uint32_t* size, bool order) override {
    // Logged before Copy runs, because Copy may overwrite the size and the log must show what the
    // caller offered.
    s_->Calls.push_back("GetTcpTable " + std::to_string(*size) + Order(order));
    return Copy(s_->TcpBasic, t, size);
  }
  uint32_t GetUdpTable(void* t, uint32_t* size, bool order) override {
    s_->Calls.push_back("GetUdpTable " + std::to_string(*size) + Order(order));
    return Copy(s_->UdpBasic, t, size);
  }
  uint32_t AllocateAndGetTcpExTableFromStack(void** t, bool order, uint32_t flags, uint32_t family) override {
    // There is no size to log here: these functions allocate the table themselves and hand over
    // the pointer, which the caller must return through FreeStackTable.
    s_->Calls.push_back("TcpStack " + std::to_string(flags) + " " + std::to_string(family) + Order(order));
    return Alloc(s_->TcpStack, t);
  }
  uint32_t AllocateAndGetUdpExTableFromStack(void** t, bool order, uint32_t flags, uint32_t family) override {
    s_->Calls.push_back("UdpStack " + std::to_string(flags) + " " + std::to_string(family) + Order(order));
    return Alloc(s_->UdpStack, t);
  }
  void FreeStackTable(void* t) override {
    // Counted against Allocated, so a table that is never returned shows up as a difference. The
    // free matches the malloc in Alloc.
    ++s_->Freed;
    std::free(t);
  }
  uint32_t GetExtendedTcpTable(void* t, uint32_t* size, bool order, uint32_t family, uint32_t cls) override {
    s_->Calls.push_back("ExtTcp " + std::to_string(*size) + " " + std::to_string(family) + " " + std::to_string(cls) +
                        Order(order));
    // Scripted sizes come before the real table. Each call uses up one of them and is refused
    // whatever buffer it brought, which imitates a table that changes between two calls.
    if (!s_->TcpOwnerSizes.empty()) {
      *size = s_->TcpOwnerSizes.front();
      s_->TcpOwnerSizes.erase(s_->TcpOwnerSizes.begin());
      return kErrorInsufficientBuffer;
    }
    uint32_t rc = Copy(s_->TcpOwner, t, size);
    // The scripted code applies only once the buffer was large enough; a refusal from Copy passes
    // through so that the reader can still learn the size.
    return rc == 0 ? s_->TcpOwnerRc : rc;
  }
  uint32_t GetExtendedUdpTable(void* t, uint32_t* size, bool order, uint32_t family, uint32_t cls) override {
    s_->Calls.push_back("ExtUdp " + std::to_string(*size) + " " + std::to_string(family) + " " + std::to_string(cls) +
                        Order(order));
    return Copy(s_->UdpOwner, t, size);
  }

 private:
  static std::string Order(bool order) { return order ? " sorted" : " unsorted"; }
  uint32_t Alloc(const std::string& table, void** t) {
    // A table the test didn't script counts as a failed call: a nonzero answer, no pointer written
    // and nothing added to Allocated.
    if (table.empty()) return 1;
    *t = std::malloc(table.size());
    std::memcpy(*t, table.data(), table.size());
    ++s_->Allocated;
    return 0;
  }
  std::shared_ptr<TFakeState> s_;
};

// Serves both process lists from the shared state, so that the test decides which list knows a
// PID. The native list never reports failure here.
class TFakeOwners : public IProcessOwnerSource {
 public:
  explicit TFakeOwners(std::shared_ptr<TFakeState> s) : s_(std::move(s)) {}
  void GetProcessList(std::vector<TProcessInfo>& list) override { list = s_->Processes; }
  bool ListNtProcesses(std::vector<TNtProcessName>& list) override {
    list = s_->Native;
    return true;
  }

 private:
  std::shared_ptr<TFakeState> s_;
};

// Sets up the owners the tests rely on. PID 100 is in both lists, with a full path in one and a
// bare name in the other; 4 and 200 are in the native list only; 300 is in neither.
class IPPortsTest : public ::testing::Test {
 protected:
  IPPortsTest() : s(std::make_shared<TFakeState>()) {
    TProcessInfo p;
    p.PID = 100;
    p.ExeFileName = "c:\\windows\\system32\\svchost.exe";
    s->Processes.push_back(p);
    // 100 twice: the enumerator's name wins over the native one.
    s->Native = {{"System", 4}, {"svchost.exe", 100}, {"hidden.exe", 200}};
  }
  // Each call builds a new table object with new fakes, but they all work on the same state. The
  // call log, the counters and the unused scripted sizes therefore carry over unless the test
  // resets them.
  std::unique_ptr<TIPPorts> Ports() {
    return std::make_unique<TIPPorts>(std::make_unique<TFakeIPHelper>(s), std::make_unique<TFakeOwners>(s));
  }
  std::shared_ptr<TFakeState> s;
};

// The three rows cover the three owner cases (PID in both lists, in the native list only, in
// neither) and a state without a text. The ports also test the byte order: 443 is 0x01BB and is
// stored as 0xABCDBB01, so a reader that forgets to swap, or keeps the high half, gets another
// number.
const std::vector<TRow> kTcpRows = {
    {2, "0.0.0.0", 80, "0.0.0.0", 0, 100},
    {5, "10.0.0.2", 49152, "93.184.216.34", 443, 200},
    {12, "127.0.0.1", 5000, "127.0.0.1", 5001, 300},
};
const std::vector<TRow> kUdpRows = {{0, "192.168.1.5", 53, "", 0, 100}};

TEST_F(IPPortsTest, ExtendedTablesGiveEveryFieldAndTheOwnerFromEitherList) {
  // Both newer generations are offered, but the stack tables stay unscripted, so reading them
  // would fail as well as show in the log.
  s->Extended = s->Stack = true;
  s->TcpOwner = Table(kTcpRows, true, true);
  s->UdpOwner = Table(kUdpRows, false, true);
  auto p = Ports();
  ASSERT_TRUE(p->Refresh());
  ASSERT_EQ(p->TcpConnections.size(), 3u);
  const TIPConnection& a = p->TcpConnections[0];
  EXPECT_EQ(a.LocalAddress, "0.0.0.0");
  EXPECT_EQ(a.LocalPort, 80);
  EXPECT_EQ(a.State, "LISTENING");
  EXPECT_EQ(a.StateCode, 2);
  EXPECT_EQ(a.PID, 100u);
  EXPECT_EQ(a.ProcessFile, "c:\\windows\\system32\\svchost.exe");
  EXPECT_EQ(a.CheckResult, -1);
  const TIPConnection& b = p->TcpConnections[1];
  EXPECT_EQ(b.LocalAddress, "10.0.0.2");
  EXPECT_EQ(b.LocalPort, 49152);
  EXPECT_EQ(b.RemoteAddress, "93.184.216.34");
  EXPECT_EQ(b.RemotePort, 443);
  EXPECT_EQ(b.State, "ESTABLISHED");
  EXPECT_EQ(b.ProcessFile, "hidden.exe");  // only the native list knows it
  const TIPConnection& c = p->TcpConnections[2];
  EXPECT_EQ(c.State, "");  // 12, the delete state
  EXPECT_EQ(c.PID, 300u);
  EXPECT_EQ(c.ProcessFile, "");  // in neither list: the PID stays
  ASSERT_EQ(p->UdpConnections.size(), 1u);
  const TIPConnection& u = p->UdpConnections[0];
  EXPECT_EQ(u.LocalAddress, "192.168.1.5");
  EXPECT_EQ(u.LocalPort, 53);
  EXPECT_EQ(u.RemoteAddress, "");
  EXPECT_EQ(u.RemotePort, 0);
  // A UDP row carries no state field. The reader supplies the text itself and leaves the code at
  // 0, which is why the text and the code don't match as they do for TCP.
  EXPECT_EQ(u.State, "LISTENING");
  EXPECT_EQ(u.StateCode, 0);
  EXPECT_EQ(u.PID, 100u);
  EXPECT_EQ(u.ProcessFile, "c:\\windows\\system32\\svchost.exe");
  // Size first, then the table: class 5 for TCP, 1 for UDP, IPv4, sorted; no older generation.
  uint32_t tcpBytes = static_cast<uint32_t>(s->TcpOwner.size()), udpBytes = static_cast<uint32_t>(s->UdpOwner.size());
  // With these rows the sizes are 4 + 3 * 24 = 76 bytes for TCP and 4 + 12 = 16 for UDP. The
  // second call of each pair must offer exactly the size the first one reported.
  EXPECT_EQ(s->Calls, (std::vector<std::string>{"ExtTcp 0 2 5 sorted", "ExtTcp " + std::to_string(tcpBytes) + " 2 5 sorted",
                                                "ExtUdp 0 2 1 sorted", "ExtUdp " + std::to_string(udpBytes) + " 2 1 sorted"}));
}

// All six tables are scripted at once and only the two flags change between cases, so the port
// that comes back (1, 2 or 3) proves the choice. The owner changes with it: PID 100, PID 200, or
// none for the basic tables.
TEST_F(IPPortsTest, NewestGenerationPresentIsUsed) {
  // Each generation's table holds its own port, so the rows say which one was read.
  s->TcpOwner = Table({{2, "0.0.0.0", 1, "0.0.0.0", 0, 100}}, true, true);
  s->UdpOwner = Table({{0, "0.0.0.0", 1, "", 0, 100}}, false, true);
  s->TcpStack = Table({{2, "0.0.0.0", 2, "0.0.0.0", 0, 200}}, true, true);
  s->UdpStack = Table({{0, "0.0.0.0", 2, "", 0, 200}}, false, true);
  s->TcpBasic = Table({{2, "0.0.0.0", 3, "0.0.0.0", 0, 0}}, true, false);
  s->UdpBasic = Table({{0, "0.0.0.0", 3, "", 0, 0}}, false, false);
  struct {
    const char* Name;
    bool Extended, Stack;
    uint16_t Port;
    uint32_t Pid;
    const char* Owner;
  } cases[] = {
      {"extended and stack", true, true, 1, 100, "c:\\windows\\system32\\svchost.exe"},
      {"stack only", false, true, 2, 200, "hidden.exe"},
      {"basic only", false, false, 3, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    s->Extended = c.Extended;
    s->Stack = c.Stack;
    // The state outlives each case, so the counters start again at zero. The log isn't reset
    // because this test doesn't compare it.
    s->Allocated = s->Freed = 0;
    auto p = Ports();
    ASSERT_TRUE(p->Refresh());
    ASSERT_EQ(p->TcpConnections.size(), 1u);
    ASSERT_EQ(p->UdpConnections.size(), 1u);
    EXPECT_EQ(p->TcpConnections[0].LocalPort, c.Port);
    EXPECT_EQ(p->UdpConnections[0].LocalPort, c.Port);
    EXPECT_EQ(p->TcpConnections[0].PID, c.Pid);
    EXPECT_EQ(p->UdpConnections[0].ProcessFile, c.Owner);
    // In the cases that don't read stack tables, both counters stay 0 and this holds trivially.
    // The exact number of frees is checked in the next test.
    EXPECT_EQ(s->Freed, s->Allocated);  // stack tables go back to the heap
  }
}

// Only the stack generation is offered here, so the log must hold one call per protocol, with
// flags 0 and address family 2.
TEST_F(IPPortsTest, StackTablesAskForIPv4WithFlagsZero) {
  s->Stack = true;
  s->TcpStack = Table(kTcpRows, true, true);
  s->UdpStack = Table(kUdpRows, false, true);
  auto p = Ports();
  ASSERT_TRUE(p->Refresh());
  EXPECT_EQ(p->TcpConnections.size(), 3u);
  EXPECT_EQ(p->TcpConnections[1].RemoteAddress, "93.184.216.34");
  EXPECT_EQ(s->Calls, (std::vector<std::string>{"TcpStack 0 2 sorted", "UdpStack 0 2 sorted"}));
  // One free for the TCP table and one for the UDP table. A double free or a leak changes the
  // number.
  EXPECT_EQ(s->Freed, 2);
}

TEST_F(IPPortsTest, BasicTableBufferDoublesTheReportedSize) {
  // 600 rows of 20 bytes plus the count make 12004 bytes, chosen to exceed the first buffer.
  std::vector<TRow> many(600, TRow{2, "127.0.0.1", 7, "0.0.0.0", 0, 0});
  s->TcpBasic = Table(many, true, false);  // 12004 bytes: more than the first 10000
  s->UdpBasic = Table(kUdpRows, false, false);
  // Gives the enumerated process PID 0. A reader that looked up the missing PID as 0 would then
  // name svchost.exe as the owner, and the empty ProcessFile below would fail.
  s->Processes[0].PID = 0;  // the basic tables name no owner, even for PID 0
  auto p = Ports();
  ASSERT_TRUE(p->Refresh());
  EXPECT_EQ(p->TcpConnections.size(), 600u);
  EXPECT_EQ(p->TcpConnections[599].ProcessFile, "");
  EXPECT_EQ(p->UdpConnections.size(), 1u);
  EXPECT_EQ(p->UdpConnections[0].PID, 0u);
  // The first call offers 10000 and learns that 12004 are needed, and the second offers twice
  // that, 24008. The UDP table is 12 bytes and fits at once, so it takes a single call.
  EXPECT_EQ(s->Calls, (std::vector<std::string>{"GetTcpTable 10000 sorted", "GetTcpTable 24008 sorted",
                                                "GetUdpTable 10000 sorted"}));
}

// An oversized newest table must not send the reader to an older generation, even though the stack
// and basic tables are scripted and would give rows.
TEST_F(IPPortsTest, ExtendedTableOverTwoMiBGivesAnEmptyArrayWithoutFallback) {
  s->Extended = s->Stack = true;
  s->TcpOwner = Table(kTcpRows, true, true);
  s->UdpOwner = Table(kUdpRows, false, true);
  s->TcpStack = Table(kTcpRows, true, true);
  s->TcpBasic = Table(kTcpRows, true, false);
  // One byte over the limit. The entry is used up by the first size query, so the second refresh
  // below starts from a clean script.
  s->TcpOwnerSizes = {kMaxExtendedTableBytes + 1};
  auto p = Ports();
  ASSERT_TRUE(p->Refresh());
  EXPECT_TRUE(p->TcpConnections.empty());
  EXPECT_EQ(p->UdpConnections.size(), 1u);  // UDP is still read
  // The text must start with "Ext". The names logged for the stack and basic functions don't, so a
  // single fallback call fails here and is printed.
  for (const std::string& c : s->Calls) EXPECT_EQ(c.find("Ext"), 0u) << c;
  // Exactly 2 MiB is still fetched.
  s->Calls.clear();
  // The limit itself is still allowed. The fake reports this size once, then copies its 76-byte
  // table into the much larger buffer, and the row count in the table, not the buffer size,
  // decides how many rows are read.
  s->TcpOwnerSizes = {kMaxExtendedTableBytes};
  ASSERT_TRUE(p->Refresh());
  EXPECT_EQ(p->TcpConnections.size(), 3u);
}

TEST_F(IPPortsTest, TableThatGrowsBetweenSizeAndReadIsAskedAgain) {
  s->Extended = true;
  s->TcpOwner = Table(kTcpRows, true, true);
  s->UdpOwner = Table(kUdpRows, false, true);
  // The size query says 28, the read with 28 bytes says the table now needs 52, then it fits.
  s->TcpOwnerSizes = {28, 52};
  auto p = Ports();
  ASSERT_TRUE(p->Refresh());
  // The table really takes 4 + 3 * 24 = 76 bytes, so Copy refuses any smaller buffer even after
  // the scripted sizes are used up. Getting all three rows means the reader keeps asking with the
  // newest size.
  EXPECT_EQ(p->TcpConnections.size(), 3u);
}

// A bad TCP table must cost only the TCP rows: Refresh still answers true and the UDP row arrives
// in every case.
TEST_F(IPPortsTest, FailingOrOversizedTablesLeaveTheirArrayEmpty) {
  s->Extended = true;
  s->UdpOwner = Table(kUdpRows, false, true);
  // The row limit lies between the last two cases. A claim of 0x10000 drops the whole table, while
  // 0xFFFF is accepted and then cut to what the bytes hold: (76 - 4) / 24 = 3 rows.
  struct {
    const char* Name;
    std::string Tcp;
    uint32_t Rc;
    size_t Rows;
  } cases[] = {
      {"no endpoints", Table({}, true, true), 0, 0},
      {"read answers another error", Table(kTcpRows, true, true), 87, 0},
      {"65536 rows claimed", Table(kTcpRows, true, true, 0x10000), 0, 0},
      {"65535 rows claimed, 3 present", Table(kTcpRows, true, true, 0xFFFF), 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    s->TcpOwner = c.Tcp;
    s->TcpOwnerRc = c.Rc;
    auto p = Ports();
    // Puts five stale rows in place, so an empty result can't pass merely because nothing was
    // there before.
    p->TcpConnections.resize(5);  // each refresh replaces what was there
    ASSERT_TRUE(p->Refresh());
    EXPECT_EQ(p->TcpConnections.size(), c.Rows);
    EXPECT_EQ(p->UdpConnections.size(), 1u);
  }
}

// This differs from a failing table: when the library can't be loaded, Refresh answers false and
// keeps the old rows instead of clearing them.
TEST_F(IPPortsTest, NoLibraryAnswersFalseAndKeepsTheArrays) {
  s->Load = false;
  auto p = Ports();
  p->TcpConnections.resize(2);
  p->UdpConnections.resize(1);
  EXPECT_FALSE(p->Refresh());
  EXPECT_EQ(p->TcpConnections.size(), 2u);
  EXPECT_EQ(p->UdpConnections.size(), 1u);
  // The load comes first, so no table function may have been called.
  EXPECT_TRUE(s->Calls.empty());
#ifndef _WIN32
  // Natively there is no IP Helper at all.
  EXPECT_FALSE(TIPPorts().Refresh());
#endif
}

// ---- Ports base ----

std::string PortsBody(const std::vector<TPortDescr>& ports) {
  // Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. After a
  // failure the caller goes on with whatever body was written.
  std::string body, error;
  EXPECT_TRUE(WritePortDescriptions(ports, body, &error)) << error;
  return body;
}

// Checks the record format in both directions: the raw bytes at the start of the body, then all
// fields after reading it back. The three records include an empty description and an empty name.
TEST(PortsBaseTest, RecordsRoundTripAndAnEmptyDescriptionIsFollowedAtOnce) {
  std::vector<TPortDescr> in = {
      {53, 0, "DNS", ""},
      {53, kPortFlagUdp, "DNS (UDP)", "Domain names"},
      {31337, kPortFlagUdp | kPortFlagTrojan | kPortFlagBackdoor, "", "no name"},
  };
  std::string body = PortsBody(in);
  // flags, port, "DNS", a zero description length, then the second record's flags.
  EXPECT_EQ(body.substr(0, 11), std::string("\x00\x35\x00\x03\x00" "DNS\x00\x00\x01", 11));
  std::vector<TPortDescr> out;
  EXPECT_EQ(ReadPortDescriptions(body, 3, out), TBodyRead::kComplete);
  ASSERT_EQ(out.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].Port, in[i].Port);
    EXPECT_EQ(out[i].Flags, in[i].Flags);
    EXPECT_EQ(out[i].Name, in[i].Name);
    EXPECT_EQ(out[i].Description, in[i].Description);
  }
  // Lengths are stored in two bytes, so 65535 is the longest text that fits. One character more
  // must be refused with an error text rather than stored with a wrapped length of 0.
  TPortDescr tooLong{1, 0, std::string(65536, 'x'), ""};
  std::string error;
  EXPECT_FALSE(WritePortDescriptions({tooLong}, body, &error));
  EXPECT_NE(error, "");
}

// Neither the record count nor a text length may lead the reader past the body. Records that were
// complete before the damage are kept, and the result tells whether all the claimed ones were
// found.
TEST(PortsBaseTest, CountsAndLengthsAreBoundedByTheBody) {
  std::string two = PortsBody({{80, 0, "HTTP", "web"}, {443, 0, "HTTPS", ""}});
  // The literal is split before "abc" because a hex escape takes every hex digit that follows, and
  // 'a' would become part of it. The explicit length 8 is needed as the bytes contain zeros, where
  // a plain C string would end.
  std::string hugeName = two + std::string("\x00\x16\x00\xFF\xFF" "abc", 8);  // 65535-byte name, 3 present
  // Flags and only the first of the two port bytes.
  std::string cutPort = two + std::string("\x00\x16", 2);
  // An empty name, then a description that claims 5 bytes where 2 remain.
  std::string cutDescr = two + std::string("\x00\x16\x00\x00\x00\x05\x00" "ab", 9);
  struct {
    const char* Name;
    std::string Body;
    // Signed, so a negative count is possible; it yields no records and counts as truncated.
    int32_t Count;
    TBodyRead Result;
    size_t Records;
  } cases[] = {
      {"exact count", two, 2, TBodyRead::kComplete, 2},
      {"fewer than present", two, 1, TBodyRead::kComplete, 1},
      {"count far beyond the body", two, 0x7FFFFFFF, TBodyRead::kTruncated, 2},
      {"negative count", two, -1, TBodyRead::kTruncated, 0},
      {"name length past the end", hugeName, 3, TBodyRead::kTruncated, 2},
      {"record cut in its port", cutPort, 3, TBodyRead::kTruncated, 2},
      {"description length past the end", cutDescr, 3, TBodyRead::kTruncated, 2},
      {"empty body", "", 5, TBodyRead::kTruncated, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TPortDescr> out;
    EXPECT_EQ(ReadPortDescriptions(c.Body, c.Count, out), c.Result);
    EXPECT_EQ(out.size(), c.Records);
    // The smallest record takes 7 bytes: flags, port and two lengths. The valid two-record body is
    // 14 + 12 = 26 bytes, so its capacity may be at most 26 / 7 + 1 = 4, even when the count
    // claims 0x7FFFFFFF.
    EXPECT_LE(out.capacity(), c.Body.size() / 7 + 1);  // never sized by the claim
  }
}

class PortsBaseFileTest : public ::testing::Test {
 protected:
  // Every call uses the same file name in the fixture's directory, so a test loads one file before
  // it writes the next.
  std::string Write(const std::string& bytes) {
    std::string path = dir.File("ports.ytk");
    EXPECT_TRUE(ytktest::WriteFileBytes(path, bytes));
    return path;
  }
  ytktest::TempDir dir;
};

// Port 53 has one entry per protocol, the TCP one first, and 31337 has a UDP entry only. A lookup
// by port alone would therefore give wrong texts for both.
const std::vector<TPortDescr> kPorts53 = {
    {53, 0, "DNS over TCP", "zone transfers"},
    {53, kPortFlagUdp, "DNS", "name queries"},
    {31337, kPortFlagUdp | kPortFlagTrojan | kPortFlagBackdoor, "Back Orifice", ""},
};

TEST_F(PortsBaseFileTest, DescriptionsAreAssignedByPortAndProtocol) {
  // Loading and assigning don't touch the helper or the owner source, so both may be null as long
  // as Refresh isn't called.
  TIPPorts p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadPortDescriptions(Write(ytktest::PackBase(PortsBody(kPorts53), 3))));
  ASSERT_EQ(p.PortDescriptions.size(), 3u);
  TIPPortInfo tcp(2), udp(3);
  tcp[0].LocalPort = 53;
  tcp[1].LocalPort = 31337;  // only a UDP entry for it
  udp[0].LocalPort = 53;
  udp[1].LocalPort = 31337;
  udp[2].LocalPort = 54;
  // The flag says which protocol the rows belong to, since the rows themselves don't record it.
  // True matches entries without kPortFlagUdp, false those with it.
  p.AssignPortDescriptions(tcp, true);
  p.AssignPortDescriptions(udp, false);
  EXPECT_EQ(tcp[0].PortDescription, "DNS over TCP");
  EXPECT_EQ(tcp[0].PortFlags, 0);
  EXPECT_EQ(tcp[1].PortDescription, "");
  EXPECT_EQ(udp[0].PortDescription, "DNS");
  EXPECT_EQ(udp[0].PortFlags, kPortFlagUdp);
  EXPECT_EQ(udp[1].PortDescription, "Back Orifice");
  EXPECT_GT(udp[1].PortFlags, kMaxHarmlessPortFlags);
  EXPECT_EQ(udp[2].PortDescription, "");
  EXPECT_EQ(udp[2].PortFlags, 0);
}

TEST_F(PortsBaseFileTest, RefreshAssignsTheDescriptionsToTheRowsRead) {
  auto s = std::make_shared<TFakeState>();
  s->TcpBasic = Table({{2, "0.0.0.0", 53, "0.0.0.0", 0, 0}}, true, false);
  s->UdpBasic = Table({{0, "0.0.0.0", 53, "", 0, 0}}, false, false);
  TIPPorts p(std::make_unique<TFakeIPHelper>(s), std::make_unique<TFakeOwners>(s));
  // The list has to be loaded before Refresh, which assigns the descriptions itself. This test
  // never calls AssignPortDescriptions.
  p.LoadPortDescriptions(Write(ytktest::PackBase(PortsBody(kPorts53), 3)));
  ASSERT_TRUE(p.Refresh());
  ASSERT_EQ(p.TcpConnections.size(), 1u);
  ASSERT_EQ(p.UdpConnections.size(), 1u);
  EXPECT_EQ(p.TcpConnections[0].PortDescription, "DNS over TCP");
  EXPECT_EQ(p.UdpConnections[0].PortDescription, "DNS");
}

// A file that opens but can't be used still answers true and leaves an empty list; only the
// missing file at the end answers false and logs an error. In both situations the earlier list is
// dropped.
TEST_F(PortsBaseFileTest, DamagedUnreadableOrForeignFilesLeaveTheListEmpty) {
  std::string good = ytktest::PackBase(PortsBody(kPorts53), 3);
  std::string badSum = good;
  // Changes one bit of the last byte and leaves the stored checksum as it was.
  badSum[good.size() - 1] ^= 0x20;
  // The magic changed, with a checksum that matches again.
  std::string foreign = good;
  foreign[0] = 'X';
  // The checksum field lies within the data that is summed, so it is cleared first, then the sum
  // is taken, then stored. In another order the file would fail for its checksum and the magic
  // would go untested.
  std::memset(&foreign[kBaseChecksumOffset], 0, 4);
  uint32_t sum = BaseChecksum(foreign);
  std::memcpy(&foreign[kBaseChecksumOffset], &sum, 4);  // little-endian host in both trees
  // The checksum is right and only the count is wrong, so the three records present are kept.
  std::string hostileCount = ytktest::PackBase(PortsBody(kPorts53), 1000000000);
  struct {
    const char* Name;
    std::string File;
    size_t Records;
  } cases[] = {
      {"checksum broken", badSum, 0},
      {"not YTK", foreign, 0},
      {"header only", good.substr(0, kBaseHeaderSize), 0},
      {"count beyond the body", hostileCount, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIPPorts p(nullptr, nullptr);
    // Four stale entries, a number that no case expects, so a load that leaves the old list in
    // place is noticed.
    p.PortDescriptions.resize(4);
    EXPECT_TRUE(p.LoadPortDescriptions(Write(c.File)));
    EXPECT_EQ(p.PortDescriptions.size(), c.Records);
  }
  TIPPorts p(nullptr, nullptr);
  p.PortDescriptions.resize(4);
  std::vector<std::pair<std::string, int32_t>> logs;
  InitLogSystem();
  // The callback writes to the local vector by reference, so it must not be called after this test
  // ends. The log system is set up again right after the one load under test.
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  EXPECT_FALSE(p.LoadPortDescriptions(dir.File("missing.ytk")));
  InitLogSystem();
  EXPECT_TRUE(p.PortDescriptions.empty());
  // Exactly one entry is expected: the message code followed by the path, at error level.
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK3729 " + dir.File("missing.ytk"), kLogError}}));
}

#ifdef YTK_DEFAULT_DB
// The port list of the default database, written by ytkdb into BASE\ beside the container.
TEST(PortsBaseTest, DefaultDatabaseShipsAPortList) {
  std::string db = YTK_DEFAULT_DB;
  size_t slash = db.find_last_of("/\\");
  std::string sep = db.find('\\') != std::string::npos ? "\\" : "/";
  // When the database path has no separator, slash is npos and slash + 1 wraps to 0, so the path
  // becomes relative and starts with BASE.
  std::string path = db.substr(0, slash + 1) + "BASE" + sep + "ports.ytk";
  TIPPorts p(nullptr, nullptr);
  ASSERT_TRUE(p.LoadPortDescriptions(path)) << path;
  ASSERT_GE(p.PortDescriptions.size(), 10u);
  TIPPortInfo tcp(1), udp(1);
  tcp[0].LocalPort = udp[0].LocalPort = 53;
  p.AssignPortDescriptions(tcp, true);
  p.AssignPortDescriptions(udp, false);
  EXPECT_NE(tcp[0].PortDescription, "");
  EXPECT_NE(udp[0].PortDescription, "");
  EXPECT_EQ(udp[0].PortFlags & kPortFlagUdp, kPortFlagUdp);
  bool malicious = false;
  // A single entry above the harmless limit is enough. Without one, no port in the shipped list
  // could ever be reported as malicious.
  for (const TPortDescr& d : p.PortDescriptions) malicious |= d.Flags > kMaxHarmlessPortFlags;
  EXPECT_TRUE(malicious);
}
#endif

// ---- Texts and sorting ----

TEST(PortTextsTest, FlagsAndStates) {
  // The texts follow the bits from low to high: 40 is 8 + 32, Trojan and Backdoor; 0x50 is 16 +
  // 64, Worm and Riskware. Bit 1 marks UDP and bit 128 has no text, so neither leaves a stray
  // comma in the text for 255.
  struct {
    uint8_t Flags;
    const char* Text;
  } flags[] = {
      {40, "Trojan, Backdoor"},
      {1, ""},
      {0, ""},
      {128, ""},  // malicious for the scan, but no text
      {2, "$YTK0955"},
      {7, "$YTK0955, $YTK0999"},
      {0x50, "Worm, Riskware"},
      {255, "$YTK0955, $YTK0999, Trojan, Worm, Backdoor, Riskware"},
  };
  // The cast to int makes a failure print the number; a uint8_t would be printed as a character.
  for (const auto& f : flags) EXPECT_EQ(PortFlagsToText(f.Flags), f.Text) << int(f.Flags);
  struct {
    int32_t Code;
    const char* Text;
  } states[] = {{0, "???"},         {1, "CLOSED"},   {2, "LISTENING"}, {3, "SYN_SENT"},   {4, "SYN_RECEIVED"},
                {5, "ESTABLISHED"}, {6, "FIN_WAIT"}, {7, "FIN_WAIT2"}, {8, "CLOSE_WAIT"}, {9, "CLOSING"},
                {10, "LAST_ACK"},   {11, "TIME_WAIT"}, {12, ""},       {-1, ""},          {1000, ""}};
  // Code 0 has its own text, while codes outside 0 to 11 give an empty one, including negative
  // values that must not be used as an index.
  for (const auto& s : states) EXPECT_EQ(TcpStateText(s.Code), s.Text) << s.Code;
}

TEST(PortSortTest, ColumnsSortByTextOrNumber) {
  auto row = [](const char* local, uint16_t port, const char* remote, uint16_t rport, const char* state,
                const char* file, const char* descr) {
    TIPConnection c;
    c.LocalAddress = local;
    c.LocalPort = port;
    c.RemoteAddress = remote;
    c.RemotePort = rport;
    c.State = state;
    c.ProcessFile = file;
    c.PortDescription = descr;
    return c;
  };
  // The values are chosen so that text and number order differ: as text "443" would sort before
  // "80". The local ports are all different and so identify each row after sorting.
  const TIPPortInfo rows = {
      row("9.0.0.1", 443, "1.1.1.1", 8080, "LISTENING", "b.exe", "HTTPS"),
      row("10.0.0.2", 80, "2.2.2.2", 443, "ESTABLISHED", "A.exe", "HTTP"),
      row("127.0.0.1", 8080, "", 80, "CLOSE_WAIT", "a.exe", ""),
  };
  // The expected order as the original indexes.
  struct {
    int Column;
    std::vector<int> Order;
  } cases[] = {
      {0, {1, 2, 0}},  // text: "10..." < "127..." < "9..."
      {1, {1, 0, 2}},  // numbers: 80 < 443 < 8080
      {2, {2, 0, 1}},
      {3, {2, 1, 0}},
      {4, {2, 1, 0}},
      {5, {1, 2, 0}},  // letter case counts: "A" < "a"
      {6, {2, 1, 0}},
      {7, {0, 1, 2}},  // no such column: nothing moves
      {-1, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Column);
    // Sorts a copy, so each case starts from the same order and one column's result can't help the
    // next.
    TIPPortInfo sorted = rows;
    TIPPorts::SortConnections(sorted, c.Column);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sorted[i].LocalPort, rows[static_cast<size_t>(c.Order[i])].LocalPort) << i;
  }
  // Comparing by column 1 sets 443 against 80, so the result is 1, and -1 with the rows swapped.
  // Equal rows must give 0, as a sort needs a consistent order.
  EXPECT_EQ(TIPPorts::CompareConnections(rows[0], rows[1], 1), 1);
  EXPECT_EQ(TIPPorts::CompareConnections(rows[1], rows[0], 1), -1);
  EXPECT_EQ(TIPPorts::CompareConnections(rows[0], rows[0], 0), 0);
  TIPPortInfo one(1);
  TIPPorts::SortConnections(one, 1);
  EXPECT_EQ(one.size(), 1u);
}

}  // namespace
