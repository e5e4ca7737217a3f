// The network, XML report and quarantine functions against loopback peers made here: an HTTP
// server, a UDP receiver on the syslog port, a local mailslot, the resolver and ICMP echo; and
// the quarantine store in a scratch work folder.
#include <winsock2.h>
#include <windows.h>
#undef pascal  // the calling-convention macro would hide our namespace

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/qText.h"
#include "core/qxml.h"
#include "engine/qAVKernel.h"

namespace ytktest {
namespace {

struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
  ~Winsock() { WSACleanup(); }
};

// A TCP listener on 127.0.0.1 that answers one connection: reads the request head, sends Reply.
class OneShotHttp {
 public:
  explicit OneShotHttp(std::string reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      char buf[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(c, buf, sizeof buf, 0);
        if (got <= 0) break;
        head.append(buf, static_cast<size_t>(got));
      }
      request = head;
      send(c, reply_.data(), static_cast<int>(reply_.size()), 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    });
  }
  ~OneShotHttp() {
    closesocket(listener_);
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port = 0;
  std::string request;

 private:
  Winsock ws_;
  std::string reply_;
  SOCKET listener_ = INVALID_SOCKET;
  std::thread thread_;
};

std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class ScriptNetworkWinTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    ytk::SetScriptPlatformForTest(nullptr);
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    dir = std::string(tmp) + "ytk_scriptnet_" + std::to_string(GetCurrentProcessId());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    CreateDirectoryA(dir.c_str(), nullptr);
    savedRoot_ = ytk::WorkFolderRoot;
    ytk::WorkFolderRoot = dir + "\\work\\";
    ytk::QuarantineFilterList.clear();
  }
  void TearDown() override {
    ytk::QuarantineFilterList.clear();
    ytk::XMLFileInfoList.clear();
    ytk::XMLDataList.clear();
    ytk::WorkFolderRoot = savedRoot_;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ScriptHostTest::TearDown();
  }
  bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  int StoredCount() {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "\\work\\Quarantine", ec))
      n += e.path().extension() == ".dta" || e.path().extension() == ".dte";
    return n;
  }

  std::string dir;

 private:
  std::string savedRoot_;
};

TEST_F(ScriptNetworkWinTest, DownloadKeepsOnlySuccessfulBodies) {
  const std::string target = dir + "\\got.bin";
  {
    OneShotHttp server(HttpReply(200, "payload"));
    ASSERT_NE(server.port, 0);
    EXPECT_EQ(Out("OutRes := BoolToStr(DownloadFile('http://127.0.0.1:" + std::to_string(server.port) + "/f.bin', '" +
                  target + "', 1), true)"),
              "True");
    EXPECT_NE(server.request.find("GET /f.bin"), std::string::npos);
  }
  EXPECT_EQ(FileText(target), "payload");
  {
    OneShotHttp server(HttpReply(404, "<html>not found</html>"));
    EXPECT_EQ(Out("OutRes := BoolToStr(DownloadFile('http://127.0.0.1:" + std::to_string(server.port) + "/f.bin', '" +
                  target + "', 1), true)"),
              "False");
  }
  EXPECT_FALSE(Exists(target));  // no error page under the name asked for
}

TEST_F(ScriptNetworkWinTest, SyslogSendsTheTextAloneToPort514) {
  Winsock ws;
  SOCKET rx = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(514);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const int err = WSAGetLastError();
    closesocket(rx);
    GTEST_SKIP() << "UDP port 514 cannot be bound here (error " << err << ")";
  }
  DWORD ms = 5000;
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  EXPECT_EQ(Out("OutRes := BoolToStr(SendSyslogMessage('127.0.0.1', '<13>ytk: '#1'x'#255), true)"), "True");
  char buf[256];
  const int got = recv(rx, buf, sizeof buf, 0);
  closesocket(rx);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), std::string("<13>ytk: \x01x\xff"));
  EXPECT_EQ(LinesWith(log, "$YTK0619"), 1);
}

TEST_F(ScriptNetworkWinTest, NetMessageGoesToTheMailslotInThreeParts) {
  HANDLE slot = CreateMailslotA("\\\\.\\mailslot\\messngr", 0, 2000, nullptr);
  if (slot == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no local mailslot: error " << GetLastError();
  EXPECT_EQ(Out("OutRes := BoolToStr(SendNetMessage('.', 'from', 'to', 'hi '#$C0#$FF), true)"), "True");
  char buf[512];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(slot, buf, sizeof buf, &got, nullptr));
  CloseHandle(slot);
  // The message in CP866 (А is 0x80, я is 0xEF); the names as they are.
  EXPECT_EQ(std::string(buf, got), std::string("from\0to\0hi \x80\xef\0", 14));
  EXPECT_EQ(Out("OutRes := BoolToStr(SendNetMessage('.', 'a', 'b', 'c'), true)"), "False");  // no slot now
}

TEST_F(ScriptNetworkWinTest, NamesAndEcho) {
  const std::string ips = Out("OutRes := GetHostByName('localhost') + '|' + GetHostByName('no-such-host.invalid')");
  EXPECT_NE(ips.find("127.0.0.1"), std::string::npos) << ips;
  EXPECT_EQ(ips.back(), '|');
  EXPECT_TRUE(Run("var R : string; begin if Ping('127.0.0.1', 2000, R) then OutRes := 'ok:' + R else OutRes := 'no:' + R end."));
  const std::string ping = script.OutResult;
  if (ping.rfind("ok:", 0) != 0) GTEST_SKIP() << "ICMP echo refused here: " << ping;
  EXPECT_EQ(ping.substr(0, 5), "ok:0,");
  EXPECT_EQ(ping.substr(ping.size() - 10), ",127.0.0.1");
}

TEST_F(ScriptNetworkWinTest, XmlReportLinesCarryNamesAsText) {
  const std::string file = dir + "\\a\"b'</ITEM>.txt";  // a name no file can have: used as passed
  const std::string quoted = dir + "\\a\"b''</ITEM>.txt";
  WriteFileBytes(dir + "\\plain.txt", "x");
  ASSERT_TRUE(Run("begin AddFileInfoToXML('" + dir + "\\plain.txt'); AddFileInfoToXML('" + quoted +
                  "'); AddDataToXML('<X a=\"1\"/>'); OutRes := XMLStr('<\"&''>') end."));
  EXPECT_EQ(script.OutResult, "&lt;&quot;&amp;&apos;&gt;");
  ASSERT_EQ(ytk::XMLFileInfoList.size(), 2u);
  EXPECT_EQ(ytk::XMLDataList, std::vector<std::string>{"<X a=\"1\"/>"});
  ytk::TXMLParser parser;
  parser.Parse("<R>" + ytk::XMLFileInfoList[0] + ytk::XMLFileInfoList[1] + "</R>");
  const ytk::TXMLToken* root = parser.FindPath("R");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Children.Count(), 2);  // the markup in the name did not end the element
  EXPECT_EQ(XmlDecoded(root->Children.GetItem(1)->GetAttr("File", "?")), file);
  EXPECT_NE(root->Children.GetItem(0)->GetAttr("Size", ""), "");
  ASSERT_TRUE(Run("begin ClearXMLFileInfo; ClearXMLData end."));
  EXPECT_TRUE(ytk::XMLFileInfoList.empty());
  EXPECT_TRUE(ytk::XMLDataList.empty());
}

TEST_F(ScriptNetworkWinTest, QuarantineFileCandidatesAndFilters) {
  for (const char* f : {"a.tmp", "b.tmp", "c.txt"}) WriteFileBytes(dir + "\\" + f, std::string("MZ ") + f);
  EXPECT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\*.tmp', 'why'), true)"), "True");
  EXPECT_EQ(LinesWith(log, "$YTK0183 "), 2);
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\none.exe', 'why'), true)"), "False");
  // A bare name is looked for in the system's folders.
  EXPECT_EQ(Out("OutRes := BoolToStr(QuarantineFile('notepad.exe', 'why'), true)"), "True");
  const int stored = StoredCount();
  EXPECT_GE(stored, 3);  // one copy per system folder that holds it
  // Filtered: nothing is stored, and the answer says so.
  EXPECT_EQ(Out("AddQuarantineFilter('" + dir + "\\*'); OutRes := BoolToStr(QuarantineFile('" + dir +
                "\\c.txt', 'why'), true)"),
            "False");
  EXPECT_EQ(StoredCount(), stored);
  EXPECT_EQ(ytk::QuarantineFilterList.size(), 1u);
  EXPECT_EQ(ytk::QuarantineFilterList[0], ytk::AnsiLowerCase(dir) + "\\*");
  EXPECT_EQ(Out("ClearQuarantineFilter; OutRes := BoolToStr(QuarantineFile('" + dir + "\\c.txt', 'why'), true)"),
            "True");
}

TEST_F(ScriptNetworkWinTest, ClearingTheStoreKeepsForeignFiles) {
  WriteFileBytes(dir + "\\x.exe", "MZ x");
  ASSERT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\x.exe', 'why'), true)"), "True");
  const std::string today = ytk::GetWorkFolder(ytk::kQuarantineFolderName, false);
  const std::string root = ytk::GetWorkFolder(ytk::kQuarantineFolderName, true);
  std::filesystem::create_directories(root + "old");
  WriteFileBytes(root + "old\\ytk00001.dta", "x");
  WriteFileBytes(root + "old\\ytk00001.ini", "x");
  WriteFileBytes(root + "old\\mine.doc", "keep");
  EXPECT_EQ(Out("OutRes := BoolToStr(ClearQuarantine, true)"), "True");
  EXPECT_FALSE(Exists(today));
  EXPECT_EQ(Out("OutRes := BoolToStr(ClearQuarantineEx(true), true)"), "False");
  EXPECT_EQ(FileText(root + "old\\mine.doc"), "keep");
  EXPECT_FALSE(Exists(root + "old\\ytk00001.dta"));
  EXPECT_FALSE(Exists(root + "old\\ytk00001.ini"));
  std::filesystem::remove(root + "old\\mine.doc");
  EXPECT_EQ(Out("OutRes := BoolToStr(ClearQuarantineEx(true), true)"), "True");
  EXPECT_FALSE(Exists(root));
}

}  // namespace
}  // namespace ytktest
