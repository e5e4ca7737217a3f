// The network, XML report and quarantine functions against loopback peers made here: an HTTP
// server, a UDP receiver on the syslog port, a local mailslot, the resolver and ICMP echo; and
// the quarantine store in a scratch work folder.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "archive/ZipReader.h"
#include "core/text/qText.h"
#include "core/files/qxml.h"
#include "engine/qAVKernel.h"
#include "inet/qMailFtp.h"

namespace ytktest {
namespace {

// Each WSAStartup is paired with one WSACleanup, and Windows counts the pairs per process, so
// several holders may live at once. The peers below keep one as their first member: it is built
// before the constructor body opens a socket and goes only after the destructor body has closed
// the listener and joined the thread.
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
  // The port is left at 0 in the bind, so the system picks a free one and getsockname reads it
  // back. Listening starts before the thread does, so a client may connect before accept is
  // reached. If a step fails, no thread runs and port stays 0, which the first download test
  // checks.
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
      // The head may come in several pieces, so reading goes on until the blank line that ends it.
      // A peer that closes early ends the loop too, and what came so far is kept.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(c, buf, sizeof buf, 0);
        if (got <= 0) break;
        head.append(buf, static_cast<size_t>(got));
      }
      // Stored before the reply is sent, so the head is in place by the time a client has the
      // answer.
      request = head;
      send(c, reply_.data(), static_cast<int>(reply_.size()), 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    });
  }
  // Closing the listener makes an accept that still waits fail, which lets the thread return.
  // Without this the join would hang in a test whose client never connected, and destroying a
  // thread still joinable would end the process.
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


// A line-protocol peer on 127.0.0.1:Port that serves one connection with Talk on its own thread.
class FakeLinePeer {
 public:
  struct Conn {
    SOCKET s;
    std::string buf;
    // Takes one line without its CRLF and keeps the rest in buf for the next call: if "USER
    // a\r\nPASS b\r\n" comes in one recv, the first call gives "USER a" and leaves "PASS b\r\n".
    // False means the connection closed, failed or timed out; an unfinished line is not handed
    // out.
    bool ReadLine(std::string* line) {
      for (;;) {
        const size_t eol = buf.find("\r\n");
        if (eol != std::string::npos) {
          *line = buf.substr(0, eol);
          buf.erase(0, eol + 2);
          return true;
        }
        char chunk[4096];
        const int n = recv(s, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
      }
    }
    void Send(const std::string& text) { send(s, text.data(), static_cast<int>(text.size()), 0); }
  };
  // Unlike OneShotHttp the port is fixed, because the script calls under test take no port. A
  // failed bind or listen leaves its code in error and starts no thread. The tests' Talk functions
  // hold their record by reference, so the record has to be declared before the peer and outlive
  // its thread.
  FakeLinePeer(uint16_t port, std::function<void(Conn&)> talk) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    // Lets a later peer bind the same port at once, though connections of the one before may still
    // be winding down.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0) {
      error = WSAGetLastError();
      return;
    }
    thread_ = std::thread([this, talk] {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      connected = true;
      // A client that goes silent makes ReadLine fail after 10 seconds, so Talk returns and the
      // join in Stop ends. It covers this connection alone, not the FTP data connections.
      DWORD ms = 10000;
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
      Conn conn{c, {}};
      talk(conn);
      closesocket(c);
    });
  }
  ~FakeLinePeer() { Stop(); }
  // The thread writes connected and the test's record without a lock, so a test calls this before
  // it reads them. With a client connected the join waits until Talk has returned; with none, the
  // closed listener ends the accept. A second call, as from the destructor, finds nothing left to
  // do.
  void Stop() {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
    if (thread_.joinable()) thread_.join();
  }
  int error = 0;
  bool connected = false;

 private:
  Winsock ws_;
  SOCKET listener_ = INVALID_SOCKET;
  std::thread thread_;
};

// Reads a data connection to its end.
std::string ReadAll(SOCKET s) {
  std::string all;
  char chunk[4096];
  // Zero is the sender's orderly close and a negative number an error; either ends the loop, with
  // the bytes so far returned.
  for (int n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, static_cast<size_t>(n));
  return all;
}

// An FTP server that takes one upload, in passive or active mode, and records what it was told.
struct FtpRecord {
  std::vector<std::string> commands;
  std::string stored;
};
// The server speaks first, then answers each line by its first word; a line with no space, such as
// "PASV", is its own verb. PASV and PORT only prepare the data connection, which STOR then opens.
// Each line is recorded before its answer goes out, so unknown commands show up in the record too.
void FtpTalk(FakeLinePeer::Conn& c, FtpRecord& rec) {
  c.Send("220 fake ftp\r\n");
  std::string line;
  SOCKET pasv = INVALID_SOCKET;
  std::string portArg;
  while (c.ReadLine(&line)) {
    rec.commands.push_back(line);
    const std::string verb = line.substr(0, line.find(' '));
    if (verb == "USER") c.Send("331 password please\r\n");
    else if (verb == "PASS") c.Send("230 in\r\n");
    else if (verb == "TYPE" || verb == "PORT") {
      // "PORT " is five characters; what follows is the six numbers that STOR takes apart.
      if (verb == "PORT") portArg = line.substr(5);
      c.Send("200 ok\r\n");
    } else if (verb == "CWD") c.Send("250 there\r\n");
    else if (verb == "PASV") {
      pasv = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      int len = sizeof a;
      bind(pasv, reinterpret_cast<sockaddr*>(&a), sizeof a);
      listen(pasv, 1);
      getsockname(pasv, reinterpret_cast<sockaddr*>(&a), &len);
      const uint16_t p = ntohs(a.sin_port);
      // The port travels as two bytes, high one first: 50000 is sent as 195,80, since 195 * 256 +
      // 80 = 50000.
      c.Send("227 Entering Passive Mode (127,0,0,1," + std::to_string(p >> 8) + "," + std::to_string(p & 0xFF) + ")\r\n");
    } else if (verb == "STOR") {
      c.Send("150 go\r\n");
      SOCKET d = INVALID_SOCKET;
      if (pasv != INVALID_SOCKET) {
        d = accept(pasv, nullptr, nullptr);
        closesocket(pasv);
      } else {
        unsigned v[6] = {};
        std::sscanf(portArg.c_str(), "%u,%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        d = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(v[4] * 256 + v[5]));
        a.sin_addr.s_addr = htonl(v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]);
        connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a);
      }
      // The close of the data connection is what marks the end of the file, so 226 can be sent
      // only after everything has been read.
      rec.stored = ReadAll(d);
      closesocket(d);
      c.Send("226 stored\r\n");
    } else if (verb == "QUIT") {
      c.Send("221 bye\r\n");
      return;
    } else c.Send("502 no\r\n");
  }
}

// An SMTP server that takes one message with AUTH LOGIN.
struct SmtpRecord {
  std::vector<std::string> commands;
  std::string data;
};
void SmtpTalk(FakeLinePeer::Conn& c, SmtpRecord& rec) {
  c.Send("220 fake smtp\r\n");
  std::string line;
  // Place in the login: 0 is outside it, 1 waits for the user name, 2 for the password, 3 is past
  // it. In states 1 and 2 a line is an answer, not a command, so it must not reach the verb
  // checks.
  int auth = 0;
  while (c.ReadLine(&line)) {
    rec.commands.push_back(line);
    if (auth == 1 || auth == 2) {
      // The user name moves auth from 1 to 2 and is answered with the second prompt; the password
      // moves it from 2 to 3 and is answered with 235.
      c.Send(++auth == 2 ? "334 UGFzc3dvcmQ6\r\n" : "235 welcome\r\n");
      continue;
    }
    const std::string verb = line.substr(0, line.find(' '));
    // The dash in "250-" says that more lines follow and the space in "250 " marks the last one,
    // which offers the login the client then uses.
    if (verb == "EHLO") c.Send("250-fake\r\n250 AUTH LOGIN\r\n");
    else if (line == "AUTH LOGIN") {
      auth = 1;
      c.Send("334 VXNlcm5hbWU6\r\n");
    } else if (verb == "MAIL" || verb == "RCPT") c.Send("250 ok\r\n");
    else if (verb == "DATA") {
      // Message lines go to data, not to commands, and each is ended with a bare "\n", so the
      // tests search for "\n" where the wire had CRLF. The lone dot that ends the message is not
      // kept.
      c.Send("354 go\r\n");
      while (c.ReadLine(&line) && line != ".") rec.data += line + "\n";
      c.Send("250 queued\r\n");
    } else if (verb == "QUIT") {
      c.Send("221 bye\r\n");
      return;
    } else c.Send("502 no\r\n");
  }
}

// The length is counted from the body, 7 for "payload", and the connection is announced as closing
// because the server answers just one.
std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class ScriptNetworkWinTest : public ScriptWorkFolderTest {
 protected:
  // Scripts add to these two lists, which are global, so lines left over would show up in the next
  // test's counts.
  void TearDown() override {
    ytk::XMLFileInfoList.clear();
    ytk::XMLDataList.clear();
    ScriptWorkFolderTest::TearDown();
  }
  bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Counts the stored copies at any depth but not the .ini files beside them. The error code form
  // of the iterator turns a store folder that does not exist yet into a count of 0 instead of an
  // exception.
  int StoredCount() {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "\\work\\Quarantine", ec))
      n += e.path().extension() == ".dta" || e.path().extension() == ".dte";
    return n;
  }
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
    // The same target is used again on purpose: it holds "payload" from the first download, so its
    // absence afterwards shows that neither the error page nor the older file stays under that
    // name.
    OneShotHttp server(HttpReply(404, "<html>not found</html>"));
    EXPECT_EQ(Out("OutRes := BoolToStr(DownloadFile('http://127.0.0.1:" + std::to_string(server.port) + "/f.bin', '" +
                  target + "', 1), true)"),
              "False");
  }
  EXPECT_FALSE(Exists(target));  // no error page under the name asked for
}


TEST_F(ScriptNetworkWinTest, FtpUploadsAnonymouslyOrWithALogin) {
  // The length is given because the text holds a zero byte: "data" and three more bytes make 7,
  // where a plain literal would stop at 4. It also shows that the upload alters no bytes.
  WriteFileBytes(dir + "\\up.bin", std::string("data\0\x01\xff", 7));
  {
    FtpRecord rec;
    FakeLinePeer peer(21, [&](FakeLinePeer::Conn& c) { FtpTalk(c, rec); });
    if (peer.error) GTEST_SKIP() << "port 21 cannot be bound here (error " << peer.error << ")";
    // No login: anonymous with the setting's password, whatever password the script gave.
    EXPECT_EQ(Out("OutRes := BoolToStr(FTPSendFile('" + dir + "\\up.bin', ' 127.0.0.1 ', ' in/here ', '', true, '', 'secret'), true)"),
              "True");
    peer.Stop();
    // The host and folder were passed with spaces around them and arrive trimmed, and the empty
    // remote name became the local file's own name.
    const std::vector<std::string> want = {"USER anonymous", "PASS " + ytk::FtpAnonymousPassword, "TYPE I",
                                           "CWD in/here", "PASV", "STOR up.bin", "QUIT"};
    EXPECT_EQ(rec.commands, want);
    EXPECT_EQ(rec.stored, std::string("data\0\x01\xff", 7));
  }
  {
    FtpRecord rec;
    FakeLinePeer peer(21, [&](FakeLinePeer::Conn& c) { FtpTalk(c, rec); });
    ASSERT_EQ(peer.error, 0);
    EXPECT_EQ(Out("OutRes := BoolToStr(FTPSendFile('" + dir + "\\up.bin', '127.0.0.1', '', ' other.bin ', false, 'bob', 'pw'), true)"),
              "True");
    peer.Stop();
    // USER, PASS, TYPE, PORT, STOR and QUIT: the empty folder name sends no CWD. The data port
    // differs from run to run, so only the address part of PORT is compared.
    ASSERT_EQ(rec.commands.size(), 6u);
    EXPECT_EQ(rec.commands[0], "USER bob");
    EXPECT_EQ(rec.commands[1], "PASS pw");
    EXPECT_EQ(rec.commands[3].rfind("PORT 127,0,0,1,", 0), 0u);
    EXPECT_EQ(rec.commands[4], "STOR other.bin");
    EXPECT_EQ(rec.stored.size(), 7u);
  }
  {
    // A file of several blocks arrives whole and in order.
    std::string big(3 * ytk::kFileBlockBytes + 5, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i / 4099 shifts the pattern as it goes on,
    // so blocks put in the wrong place are noticed. The 5 extra bytes make the last block a
    // partial one.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4099);
    WriteFileBytes(dir + "\\big.bin", big);
    FtpRecord rec;
    FakeLinePeer peer(21, [&](FakeLinePeer::Conn& c) { FtpTalk(c, rec); });
    ASSERT_EQ(peer.error, 0);
    EXPECT_EQ(Out("OutRes := BoolToStr(FTPSendFile('" + dir + "\\big.bin', '127.0.0.1', '', '', true, '', ''), true)"),
              "True");
    peer.Stop();
    // Compared as a truth value so that a failure prints the size and not the whole binary
    // content.
    EXPECT_TRUE(rec.stored == big) << rec.stored.size() << " bytes stored";
  }
  // A missing file: false, and the server never hears of it.
  FtpRecord rec;
  FakeLinePeer peer(21, [&](FakeLinePeer::Conn& c) { FtpTalk(c, rec); });
  EXPECT_EQ(Out("OutRes := BoolToStr(FTPSendFile('" + dir + "\\none.bin', '127.0.0.1', '', ''), true)"), "False");
  peer.Stop();
  // Read only after Stop has joined the thread; before that, false could just mean that accept had
  // not returned yet.
  EXPECT_FALSE(peer.connected);
  for (const std::string& l : log) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(ScriptNetworkWinTest, MailWithLoginOneSubjectAndAttachments) {
  WriteFileBytes(dir + "\\one.txt", "first");
  WriteFileBytes(dir + "\\two.bin", "second");
  {
    SmtpRecord rec;
    FakeLinePeer peer(25, [&](FakeLinePeer::Conn& c) { SmtpTalk(c, rec); });
    if (peer.error) GTEST_SKIP() << "port 25 cannot be bound here (error " << peer.error << ")";
    EXPECT_EQ(Out("OutRes := BoolToStr(SendEmailMessage('127.0.0.1', 'me@x', 'a@x, b@y', 'Hi'#13#10'Bcc: evil@z', "
                  "'body', true, 'user', 'pw', '" + dir + "\\one.txt', '" + dir + "\\none', '" + dir + "\\two.bin'), true)"),
              "True");
    peer.Stop();
    // One string with two addresses yields two RCPT lines, and the two login answers appear in the
    // record as lines of their own.
    const std::vector<std::string> want = {"EHLO YTK",         "AUTH LOGIN", "dXNlcg==", "cHc=", "MAIL FROM:<me@x>",
                                           "RCPT TO:<a@x>",    "RCPT TO:<b@y>", "DATA", "QUIT"};
    EXPECT_EQ(rec.commands, want);
    // The subject was passed with a CRLF in it. The break is dropped and the two halves join in
    // one header, so the text after it cannot become a Bcc header, as the next check confirms.
    EXPECT_NE(rec.data.find("\nSubject: HiBcc: evil@z\n"), std::string::npos) << rec.data;
    EXPECT_EQ(rec.data.find("\nBcc:"), std::string::npos);
    const size_t one = rec.data.find("filename=\"one.txt\"");
    const size_t two = rec.data.find("filename=\"two.bin\"");
    // Both must be found before they are compared, and the position of the first is also where the
    // search for its content starts.
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_NE(rec.data.find("\n\nZmlyc3Q=\n", one), std::string::npos);  // "first", read as it is sent
    EXPECT_EQ(rec.data.find("none"), std::string::npos);  // a missing attachment is left out
  }
  // Nobody listens now: the failure is an error the script can catch.
  EXPECT_EQ(Out("try SendEmailMessage('127.0.0.1', 'me@x', 'a@x', 's', 'b', false, '', '', '', '', '');"
                " OutRes := 'sent' except OutRes := 'caught' end"),
            "caught");
  for (const std::string& l : log) EXPECT_EQ(l.find("pw"), std::string::npos) << l;
}

TEST_F(ScriptNetworkWinTest, WmiListsThisProcess) {
  // Nothing before Init; a namespace that does not exist connects nothing.
  EXPECT_EQ(Out("OutRes := BoolToStr(WMI_Query('select Name from Win32_Process'), true) + BoolToStr(WMI_Fetch, true) + "
                "WMI_GetField('Name') + BoolToStr(WMI_Init('', 'root\\nosuchnamespace'), true) + "
                "BoolToStr(WMI_Fetch, true)"),
            "FalseFalseFalseFalse");
  // The second WMI_Init has to succeed while the first connection is open. The missing field is
  // added right after the process id and must contribute nothing, or the line looked for below
  // would not end there.
  const std::string text =
      "var L : TStringList; begin L := TStringList.Create;\n"
      "if WMI_Init('', 'root\\cimv2') and WMI_Init('', 'root\\cimv2') then L.Add('init');\n"
      "if not WMI_Fetch then L.Add('no fetch before query');\n"
      "if WMI_Query('select Name, ProcessId from Win32_Process') then\n"
      "  while WMI_Fetch do L.Add(LowerCase(WMI_GetField('Name')) + '=' + WMI_GetField('ProcessId') + WMI_GetField('NoSuchField'));\n"
      "WMI_Free; if not WMI_Fetch then L.Add('freed');\n"
      "OutRes := L.Text; L.Free end.";
  const std::string out = Program(text);
  EXPECT_EQ(out.rfind("init\r\nno fetch before query\r\n", 0), 0u) << out;
  // The line break after the id keeps id 12 from matching a line that holds 123.
  EXPECT_NE(out.find("script_tests.exe=" + std::to_string(GetCurrentProcessId()) + "\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("freed"), std::string::npos);
}

TEST_F(ScriptNetworkWinTest, SyslogSendsTheTextAloneToPort514) {
  // The test opens its own socket here, outside the peers, so it needs a startup of its own.
  Winsock ws;
  SOCKET rx = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(514);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Taken before closesocket, which may replace the thread's last error.
    const int err = WSAGetLastError();
    closesocket(rx);
    GTEST_SKIP() << "UDP port 514 cannot be bound here (error " << err << ")";
  }
  DWORD ms = 5000;
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  // No thread is needed: the socket is already bound, so the datagram waits in its queue until the
  // recv below. If none came, the timeout makes recv fail instead of blocking the run.
  EXPECT_EQ(Out("OutRes := BoolToStr(SendSyslogMessage('127.0.0.1', '<13>ytk: '#1'x'#255), true)"), "True");
  char buf[256];
  const int got = recv(rx, buf, sizeof buf, 0);
  closesocket(rx);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), std::string("<13>ytk: \x01x\xff"));
  EXPECT_EQ(LinesWith(log, "$YTK0619"), 1);
}

TEST_F(ScriptNetworkWinTest, NetMessageGoesToTheMailslotInThreeParts) {
  // The slot must exist before the message is sent. The 2000 is the read timeout in milliseconds,
  // so a message that never arrives fails the ReadFile below.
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
  // Searched for rather than compared, as localhost may resolve to more than one address. The
  // unknown host adds nothing after the bar, so the bar is the last character.
  EXPECT_NE(ips.find("127.0.0.1"), std::string::npos) << ips;
  EXPECT_EQ(ips.back(), '|');
  EXPECT_TRUE(Run("var R : string; begin if Ping('127.0.0.1', 2000, R) then OutRes := 'ok:' + R else OutRes := 'no:' + R end."));
  const std::string ping = script.OutResult;
  if (ping.rfind("ok:", 0) != 0) GTEST_SKIP() << "ICMP echo refused here: " << ping;
  // The answer begins with status 0 and ends with the address; what lies between varies from run
  // to run and is left unchecked.
  EXPECT_EQ(ping.substr(0, 5), "ok:0,");
  EXPECT_EQ(ping.substr(ping.size() - 10), ",127.0.0.1");
}

TEST_F(ScriptNetworkWinTest, XmlReportLinesCarryNamesAsText) {
  const std::string file = dir + "\\a\"b'</ITEM>.txt";  // a name no file can have: used as passed
  // The same name as a script literal, where an apostrophe is written twice.
  const std::string quoted = dir + "\\a\"b''</ITEM>.txt";
  WriteFileBytes(dir + "\\plain.txt", "x");
  ASSERT_TRUE(Run("begin AddFileInfoToXML('" + dir + "\\plain.txt'); AddFileInfoToXML('" + quoted +
                  "'); AddDataToXML('<X a=\"1\"/>'); OutRes := XMLStr('<\"&''>') end."));
  EXPECT_EQ(script.OutResult, "&lt;&quot;&amp;&apos;&gt;");
  ASSERT_EQ(ytk::XMLFileInfoList.size(), 2u);
  EXPECT_EQ(ytk::XMLDataList, std::vector<std::string>{"<X a=\"1\"/>"});
  ytk::TXMLParser parser;
  // Two elements side by side need a common root to be parsed as one document.
  parser.Parse("<R>" + ytk::XMLFileInfoList[0] + ytk::XMLFileInfoList[1] + "</R>");
  const ytk::TXMLToken* root = parser.FindPath("R");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->Children.Count(), 2);  // the markup in the name did not end the element
  // Decoding the attribute must give back the exact name passed in, quotes and angle brackets
  // included.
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
  EXPECT_EQ(removal_.QuarantineFilterList.size(), 1u);
  // The list holds the pattern in lower case, so a comparison with it has to lower the file name
  // as well.
  EXPECT_EQ(removal_.QuarantineFilterList[0], ytk::AnsiLowerCase(dir) + "\\*");
  EXPECT_EQ(Out("ClearQuarantineFilter; OutRes := BoolToStr(QuarantineFile('" + dir + "\\c.txt', 'why'), true)"),
            "True");
}

TEST_F(ScriptNetworkWinTest, ClearingTheStoreKeepsForeignFiles) {
  WriteFileBytes(dir + "\\x.exe", "MZ x");
  ASSERT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\x.exe', 'why'), true)"), "True");
  // The last argument chooses between the dated folder (false) and the store's root (true). The
  // root already ends in a separator, which is why "old" is appended to it directly.
  const std::string today = ytk::GetWorkFolder(removal_, ytk::kQuarantineFolderName, false);
  const std::string root = ytk::GetWorkFolder(removal_, ytk::kQuarantineFolderName, true);
  std::filesystem::create_directories(root + "old");
  WriteFileBytes(root + "old\\ytk00001.dta", "x");
  WriteFileBytes(root + "old\\ytk00001.ini", "x");
  WriteFileBytes(root + "old\\mine.doc", "keep");
  EXPECT_EQ(Out("OutRes := BoolToStr(ClearQuarantine, true)"), "True");
  EXPECT_FALSE(Exists(today));
  // False because mine.doc keeps its folder, and so the root, from being removed; the store's own
  // files beside it are deleted all the same. Once that file is gone, the same call answers True
  // and the root goes too.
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

namespace ytktest {
namespace {

// StoreDay reads this at each call, so a test that has set it as the store's clock moves the date
// by assigning here.
ytk::WorkFolderDate g_day{2024, 1, 1};
ytk::WorkFolderDate StoreDay() { return g_day; }

// The archive functions pack the newest dated folder of their store, with the info files.
TEST_F(ScriptNetworkWinTest, StoreArchivesPackTheNewestFolderAndInfoFiles) {
  const auto savedClock = removal_.Today;
  removal_.Today = StoreDay;
  WriteFileBytes(dir + "\\old.exe", "MZ old");
  WriteFileBytes(dir + "\\new1.exe", "MZ new one");
  WriteFileBytes(dir + "\\new2.exe", "MZ new two");
  WriteFileBytes(dir + "\\a.txt", "info a");
  WriteFileBytes(dir + "\\b.log", "info b");
  // The two dates put old.exe and the new files into separate folders, 2024-01-01 and 2024-02-01,
  // so the archive has two to choose from.
  g_day = {2024, 1, 1};
  ASSERT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\old.exe', 'why'), true)"), "True");
  g_day = {2024, 2, 1};
  ASSERT_EQ(Out("OutRes := BoolToStr(QuarantineFile('" + dir + "\\new*.exe', 'why'), true)"), "True");
  removal_.Today = savedClock;

#ifdef YTK_QUARANTINE_ZIP
  const std::string archive = YTK_QUARANTINE_ZIP;  // also checked by Debian's unzip after this run
#else
  const std::string archive = dir + "\\out\\q.zip";
#endif
  // The info files are split at the semicolons and trimmed of spaces; the missing one is left out
  // without failing the call.
  EXPECT_EQ(Out("OutRes := BoolToStr(CreateQurantineArchive('" + archive + "', ' " + dir + "\\a.txt ; " + dir +
                "\\b.log ;" + dir + "\\missing.txt'), true)"),
            "True");
  EXPECT_EQ(LinesWith(log, "$YTK1018"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK1019"), 1);
  std::string zip;
  ASSERT_TRUE(ReadFileBytes(archive, zip));
  ytk::archive::ZipReader reader;
  ASSERT_EQ(reader.Open(ytk::ByteView(reinterpret_cast<const uint8_t*>(zip.data()), zip.size())),
            ytk::archive::Status::kOk);
  std::vector<std::string> names;
  for (const auto& e : reader.Entries()) {
    names.push_back(e.name);
    EXPECT_TRUE(e.Encrypted()) << e.name;
  }
  // Sorted so that the check does not depend on the order of entries in the archive. The January
  // folder must not appear: four entries come from the February folder and two from the info list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2024-02-01/ytk00001.dta", "2024-02-01/ytk00001.ini",
                                             "2024-02-01/ytk00002.dta", "2024-02-01/ytk00002.ini", "INFO/a.txt",
                                             "INFO/b.log"}));

  // The other store is empty: an archive of nothing is still written, and says so.
  const std::string empty = dir + "\\out\\i.zip";
  EXPECT_EQ(Out("OutRes := BoolToStr(CreateInfectedArchive('" + empty + "'), true)"), "True");
  EXPECT_EQ(LinesWith(log, "$YTK1016"), 1);
  EXPECT_TRUE(Exists(empty));
  // An archive that cannot be written is the script's error, not a False it might miss.
  EXPECT_EQ(Out("try CreateInfectedArchive('" + dir + "\\a.txt\\x.zip') except OutRes := 'raised' end"),
            "raised");
}

}  // namespace
}  // namespace ytktest
