// The open-ports table on the real system: the test's own loopback sockets in the tables of
// every generation the IP Helper library has, with the test's PID and file.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "LoopbackSockets.h"
#include "TestUtil.h"
#include "core/text/qText.h"
#include "engine/network/IPHelperDef.h"
#include "engine/network/qIPPorts.h"

using namespace ytk;
using ytktest::LoopbackSockets;

namespace {

// These tests open real loopback sockets and look for them in what Refresh reads from the running
// system. LimitedIPHelper passes calls on to the library but can hide its newer table generations,
// so that the older readers also run on live data. The sockets must stay open until Refresh has
// returned; the find helpers then pick out the test's own rows by address and port, and the checks
// compare state, owner and description. Under Wine, a listener without an owner is accepted.
const TIPConnection* Find(const TIPPortInfo& rows, uint16_t port) {
  for (const TIPConnection& c : rows)
    if (c.LocalAddress == "127.0.0.1" && c.LocalPort == port) return &c;
  return nullptr;
}

std::string OwnFileName() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // Built from the returned length, not from a terminating zero. If the path had no backslash,
  // npos + 1 would wrap to 0 and the whole text would be the name.
  std::string p(path, n);
  return p.substr(p.find_last_of('\\') + 1);
}

// The library's functions with the newer generations hidden on request, so every reader runs
// against the real tables.
class LimitedIPHelper : public IIPHelperApi {
 public:
  LimitedIPHelper(bool extended, bool stack) : extended_(extended), stack_(stack) {}
  bool LoadIPHelper() override { return ytk::LoadIPHelper(); }
  // A generation is reported only when the case allows it and the library really has it, so hiding
  // works but nothing can be offered that isn't there.
  bool HasStackExTables() override { return stack_ && ytk::HasStackExTables(); }
  bool HasExtendedTables() override { return extended_ && ytk::HasExtendedTables(); }
  uint32_t GetTcpTable(void* t, uint32_t* size, bool order) override {
    // DWORD is an unsigned long, a different type from uint32_t although equally wide, so the
    // pointer can't be passed on directly. The local copy is written back on failure too, because
    // that is how the needed size reaches the reader.
    DWORD s = *size;
    DWORD rc = ytk::GetTcpTable(t, &s, order);
    *size = s;
    return rc;
  }
  uint32_t GetUdpTable(void* t, uint32_t* size, bool order) override {
    DWORD s = *size;
    DWORD rc = ytk::GetUdpTable(t, &s, order);
    *size = s;
    return rc;
  }
  uint32_t AllocateAndGetTcpExTableFromStack(void** t, bool order, uint32_t flags, uint32_t family) override {
    // The table is allocated on the process heap, and FreeStackTable has to name the same heap
    // when it gives the table back.
    return ytk::AllocateAndGetTcpExTableFromStack(t, order, GetProcessHeap(), flags, family);
  }
  uint32_t AllocateAndGetUdpExTableFromStack(void** t, bool order, uint32_t flags, uint32_t family) override {
    return ytk::AllocateAndGetUdpExTableFromStack(t, order, GetProcessHeap(), flags, family);
  }
  void FreeStackTable(void* t) override { HeapFree(GetProcessHeap(), 0, t); }
  uint32_t GetExtendedTcpTable(void* t, uint32_t* size, bool order, uint32_t family, uint32_t cls) override {
    DWORD s = *size;
    DWORD rc = ytk::GetExtendedTcpTable(t, &s, order, family, static_cast<int>(cls), 0);
    *size = s;
    return rc;
  }
  uint32_t GetExtendedUdpTable(void* t, uint32_t* size, bool order, uint32_t family, uint32_t cls) override {
    DWORD s = *size;
    DWORD rc = ytk::GetExtendedUdpTable(t, &s, order, family, static_cast<int>(cls), 0);
    *size = s;
    return rc;
  }

 private:
  bool extended_, stack_;
};

bool UnderWine() {
  // Wine exports this function from its ntdll and Windows doesn't. The module is loaded in every
  // process, so a handle lookup is enough.
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The local port alone isn't enough for TCP: the accepted end of the connection shares the
// listener's address and port. A listener has remote port 0, which tells the two apart. The
// pointer goes into the array and is valid only until the array changes.
const TIPConnection* FindRemote(const TIPPortInfo& rows, uint16_t port, uint16_t remotePort) {
  for (const TIPConnection& c : rows)
    if (c.LocalAddress == "127.0.0.1" && c.LocalPort == port && c.RemotePort == remotePort) return &c;
  return nullptr;
}

bool IsOwnFile(const std::string& processFile) {
  // The owner may be a full path or a bare name, depending on which process list supplied it. The
  // backslash keeps a longer file name that merely ends the same way from matching.
  return EndsText("\\" + OwnFileName(), processFile) || SameText(processFile, OwnFileName());
}

// Wine 8 finds a socket's owner among the descriptors its process holds; a listener whose
// descriptor only the wineserver has (bind, listen and accept happen there) shows PID 0.
void ExpectOwnListener(const TIPConnection& t, bool hasPid) {
  EXPECT_EQ(t.State, "LISTENING");
  EXPECT_EQ(t.StateCode, 2);
  // Only the owner checks are skipped, and only for PID 0 under Wine. The state was checked
  // before, and a wrong nonzero PID still fails below.
  if (hasPid && t.PID == 0 && UnderWine()) {
    std::printf("[ INFO     ] Wine gives no owner for a listener the process never read from\n");
    return;
  }
  EXPECT_EQ(t.PID, hasPid ? GetCurrentProcessId() : 0u);
  // Works both ways: with a PID the file must be the test's own, and without one it must not be.
  EXPECT_EQ(IsOwnFile(t.ProcessFile), hasPid) << t.ProcessFile;
}

TEST(IPPortsWinTest, OwnLoopbackSocketsAppearWithTheTestsPidAndFile) {
  // Declared first so that the sockets are open during Refresh and stay open until the test ends.
  LoopbackSockets sockets;
  // A port of 0 would make the searches below meaningless, so the test stops here.
  ASSERT_NE(sockets.TcpPort, 0);
  ASSERT_NE(sockets.ClientPort, 0);
  ASSERT_NE(sockets.UdpPort, 0);
  TIPPorts p;
  ASSERT_TRUE(p.Refresh());
  // Remote port 0 selects the listener, not the accepted connection on the same local port.
  const TIPConnection* t = FindRemote(p.TcpConnections, sockets.TcpPort, 0);
  ASSERT_NE(t, nullptr) << "TCP rows: " << p.TcpConnections.size();
  ExpectOwnListener(*t, true);
  EXPECT_EQ(t->CheckResult, -1);
  // The client's end of the connection: from its own port to the listener's.
  const TIPConnection* c = FindRemote(p.TcpConnections, sockets.ClientPort, sockets.TcpPort);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->State, "ESTABLISHED");
  EXPECT_EQ(c->RemoteAddress, "127.0.0.1");
  EXPECT_EQ(c->PID, GetCurrentProcessId());
  EXPECT_TRUE(IsOwnFile(c->ProcessFile)) << c->ProcessFile;
  const TIPConnection* u = Find(p.UdpConnections, sockets.UdpPort);
  ASSERT_NE(u, nullptr) << "UDP rows: " << p.UdpConnections.size();
  EXPECT_EQ(u->State, "LISTENING");
  EXPECT_EQ(u->StateCode, 0);
  EXPECT_EQ(u->RemoteAddress, "");
  EXPECT_EQ(u->PID, GetCurrentProcessId());
  EXPECT_TRUE(IsOwnFile(u->ProcessFile)) << u->ProcessFile;
}

TEST(IPPortsWinTest, EveryGenerationOfTheLibraryFindsTheSockets) {
  LoopbackSockets sockets;
  ASSERT_NE(sockets.ClientPort, 0);
  ASSERT_NE(sockets.UdpPort, 0);
  // Present comes from the library itself, so a generation this system lacks is skipped with a
  // message. HasPid is false for the basic tables, whose rows have no owner column.
  struct {
    const char* Name;
    bool Extended, Stack, Present, HasPid;
  } cases[] = {
      {"extended", true, true, HasExtendedTables(), true},
      {"stack", false, true, HasStackExTables(), true},
      {"basic", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Present) {
      std::printf("[ INFO     ] the library has no %s tables here\n", c.Name);
      continue;
    }
    // The owner source is the real one in each case, so an empty file name in the basic case comes
    // from the missing PID, not from a missing process list.
    TIPPorts p(std::make_unique<LimitedIPHelper>(c.Extended, c.Stack), NewSystemProcessOwnerSource());
    ASSERT_TRUE(p.Refresh());
    const TIPConnection* t = FindRemote(p.TcpConnections, sockets.TcpPort, 0);
    const TIPConnection* client = FindRemote(p.TcpConnections, sockets.ClientPort, sockets.TcpPort);
    const TIPConnection* u = Find(p.UdpConnections, sockets.UdpPort);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(u, nullptr);
    ExpectOwnListener(*t, c.HasPid);
    // The client and UDP rows get no exception for Wine: their owner must be right wherever the
    // table has a PID.
    for (const TIPConnection* r : {client, u}) {
      EXPECT_EQ(r->PID, c.HasPid ? GetCurrentProcessId() : 0u);
      EXPECT_EQ(IsOwnFile(r->ProcessFile), c.HasPid) << r->ProcessFile;
    }
  }
}

TEST(IPPortsWinTest, PortsBaseDescribesTheSocketsByProtocol) {
  LoopbackSockets sockets;
  ASSERT_NE(sockets.TcpPort, 0);
  ASSERT_NE(sockets.UdpPort, 0);
  // The UDP entry of the TCP port comes first: the TCP row must skip it.
  std::vector<TPortDescr> ports = {
      {sockets.TcpPort, kPortFlagUdp, "udp entry of the tcp port", ""},
      {sockets.TcpPort, kPortFlagTrojan, "test listener", "opened by the test"},
      {sockets.UdpPort, kPortFlagUdp, "test udp socket", ""},
  };
  std::string body, error;
  ASSERT_TRUE(WritePortDescriptions(ports, body, &error)) << error;
  ytktest::TempDir dir;
  // The 3 is the record count stored in the file and has to match the list above.
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("ports.ytk"), ytktest::PackBase(body, 3)));
  TIPPorts p;
  // Loaded before Refresh, because Refresh gives the rows their descriptions as it reads them.
  ASSERT_TRUE(p.LoadPortDescriptions(dir.File("ports.ytk")));
  ASSERT_TRUE(p.Refresh());
  const TIPConnection* t = FindRemote(p.TcpConnections, sockets.TcpPort, 0);
  const TIPConnection* u = Find(p.UdpConnections, sockets.UdpPort);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(t->PortDescription, "test listener");
  // Only the Trojan flag may arrive. The UDP bit here would mean that the row had taken the first
  // entry for its port.
  EXPECT_EQ(t->PortFlags, kPortFlagTrojan);
  EXPECT_EQ(PortFlagsToText(t->PortFlags), "Trojan");
  EXPECT_EQ(u->PortDescription, "test udp socket");
  EXPECT_EQ(u->PortFlags, kPortFlagUdp);
}

// Checks the two owner lists directly, so a missing name in the tests above can be traced either
// to the lists or to the lookup.
TEST(IPPortsWinTest, BothProcessListsNameTheTestProcess) {
  auto owners = NewSystemProcessOwnerSource();
  std::vector<TProcessInfo> processes;
  owners->GetProcessList(processes);
  bool found = false;
  for (const TProcessInfo& p : processes)
    if (p.PID == GetCurrentProcessId()) found = IsOwnFile(p.ExeFileName);
  EXPECT_TRUE(found) << processes.size() << " processes";
  std::vector<TNtProcessName> list;
  ASSERT_TRUE(owners->ListNtProcesses(list));
  // Cleared so that the first list's success can't hide a failure in the second.
  found = false;
  for (const TNtProcessName& p : list) {
    EXPECT_NE(p.Name, "");  // the nameless idle process is left out
    // The native list holds bare names, so the whole text is compared, ignoring letter case, and
    // no path is allowed for.
    if (p.PID == GetCurrentProcessId()) found = SameText(p.Name, OwnFileName());
  }
  EXPECT_TRUE(found) << list.size() << " native processes";
}

}  // namespace
