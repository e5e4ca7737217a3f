/*
 * Sends a mail message over SMTP and stores a file over FTP, each as one blocking conversation on
 * a control connection. Commands go out one at a time, and the hundreds digit of the numbered
 * reply decides whether the next may follow; any other answer becomes an EInetError. Sockets and
 * the Winsock session are released by destructors, so an exception at any step also ends the
 * connection. The FTP upload adds a second connection for the file, opened by us in passive mode
 * or by the server otherwise.
 */
#include "inet/qMailFtp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>

#include "core/text/QBase64.h"
#include "core/files/qNameStream.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// The constructor throws on failure, so the destructor runs only after a successful start. Declare
// it ahead of the sockets: locals are destroyed in reverse order, and the sockets have to close
// before WSACleanup.
struct WinsockSession {
  WinsockSession() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw EInetError("Winsock cannot be started");
  }
  ~WinsockSession() { WSACleanup(); }
};

// One TCP connection that reads CR LF lines and numbered replies.
class TLineSocket {
 public:
  TLineSocket() = default;
  ~TLineSocket() { Close(); }
  // A copy would hold the same handle, and both destructors would close it.
  TLineSocket(const TLineSocket&) = delete;
  TLineSocket& operator=(const TLineSocket&) = delete;

  // Only the first address found is tried. The handle is overwritten without closing an earlier
  // one, so call this on an object that is not connected. The timeout is set after connecting and
  // does not limit the connect itself.
  void Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list)
      throw EInetError("host " + host + " cannot be resolved");
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A failed socket call skips connect but still reaches freeaddrinfo, so the list is released
    // before either throw.
    const int rc = s_ == INVALID_SOCKET ? SOCKET_ERROR : connect(s_, list->ai_addr, static_cast<int>(list->ai_addrlen));
    freeaddrinfo(list);
    if (rc != 0) throw EInetError("no connection to " + host + ":" + std::to_string(port));
    SetTimeout(timeoutMs);
  }
  // Windows takes these options as a DWORD of milliseconds, where 0 means waiting without limit.
  void SetTimeout(uint32_t ms) {
    const DWORD t = ms;
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
    setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
  }
  // send may accept fewer bytes than offered, so the rest is offered again. The cap of 65536 per
  // call also keeps the length within int.
  void Send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = send(s_, bytes.data() + done, static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 16)), 0);
      if (n <= 0) throw EInetError("the connection broke while sending");
      done += static_cast<size_t>(n);
    }
  }
  // One recv may bring several lines or part of one; what follows the first line stays in buf_ for
  // the next call. A timeout and a closed connection both end in the same exception.
  std::string ReadLine() {
    for (;;) {
      const size_t eol = buf_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buf_.substr(0, eol);
        buf_.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      // Reached only while no line end has come, this stops a peer from growing the buffer
      // endlessly.
      if (buf_.size() > 64 * 1024) throw EInetError("a reply line is too long");
      char chunk[4096];
      const int n = recv(s_, chunk, sizeof chunk, 0);
      if (n <= 0) throw EInetError("the connection closed while a reply was awaited");
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // A numbered reply, its continuation lines ("250-...") read to the last ("250 ..."); its code.
  int ReadReply(std::string* text = nullptr) {
    std::string line = ReadLine();
    std::string all = line;
    if (line.size() >= 4 && line[3] == '-') {
      // For "250-first" the loop reads on until a line starts with "250 "; lines in between may
      // hold anything.
      const std::string end = line.substr(0, 3) + " ";
      for (int lines = 0; line.compare(0, 4, end) != 0; ++lines) {
        if (lines > 1000) throw EInetError("a reply never ends");
        line = ReadLine();
        all += "\n" + line;
      }
    }
    if (text) *text = all;
    if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0]))) throw EInetError("not a reply: " + line);
    return std::atoi(line.substr(0, 3).c_str());
  }
  // Sends a command and wants a reply in the hundred Want; Shown replaces the command in the
  // error text (passwords are never repeated).
  std::string Command(const std::string& cmd, int want, const std::string& shown = std::string()) {
    Send(cmd + "\r\n");
    return Expect(want, shown.empty() ? cmd : shown);
  }
  std::string Expect(int want, const std::string& what) {
    std::string text;
    const int code = ReadReply(&text);
    // Only the hundreds digit counts: 354 / 100 is 3, so it satisfies a want of 3.
    if (code / 100 != want) throw EInetError(what + ": " + text);
    return text;
  }
  // Takes ownership of the handle, which this object closes from now on.
  void Adopt(SOCKET s) {
    Close();
    s_ = s;
  }
  void Close() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    // Resetting the handle lets Close run again, as the destructor does after an explicit call.
    s_ = INVALID_SOCKET;
  }
  // Ends the connection with a reset instead of an orderly end.
  void Abort() {
    if (s_ == INVALID_SOCKET) return;
    // Linger switched on with zero seconds makes closesocket send a reset and discard unsent data.
    const linger hard{1, 0};
    setsockopt(s_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    Close();
  }
  SOCKET Handle() const { return s_; }

 private:
  SOCKET s_ = INVALID_SOCKET;
  std::string buf_;
};

// Two random draws give 16 hex digits, which makes a clash with a line of the message very
// unlikely.
std::string Boundary() {
  std::random_device rd;
  char b[48];
  std::snprintf(b, sizeof b, "=_ytk_%08x%08x", rd(), rd());
  return b;
}

}  // namespace

void SendSmtpMessage(const TSmtpSettings& st, const TSmtpMessage& m) {
  WinsockSession ws;
  TLineSocket c;
  c.Connect(Trim(st.Host), st.Port, st.TimeoutMs);
  c.Expect(2, "greeting");
  const std::string agent = SmtpHeaderText(st.Agent);
  c.Send("EHLO " + agent + "\r\n");
  std::string text;
  // A refused EHLO is no error here, so the reply is read directly and the older HELO is tried
  // instead.
  if (c.ReadReply(&text) / 100 != 2) c.Command("HELO " + agent, 2);
  if (st.Authenticate) {
    // The server asks for name and password in turn with a 3xx reply. Both travel as base64, and
    // the labels passed along keep them out of error texts.
    c.Command("AUTH LOGIN", 3);
    c.Command(EncodeBase64(st.User), 3, "user name");
    c.Command(EncodeBase64(st.Password), 2, "password");
  }
  c.Command("MAIL FROM:<" + SmtpHeaderText(m.From) + ">", 2);
  if (m.Recipients.empty()) throw EInetError("no recipient");
  // One refused recipient throws before DATA, so the message then goes to nobody.
  for (const std::string& r : m.Recipients) c.Command("RCPT TO:<" + SmtpHeaderText(r) + ">", 2);
  c.Command("DATA", 3);
  // If an attachment cannot be read, the exception closes the connection before the final dot, so
  // the server never gets a finished message.
  WriteSmtpData(m, Boundary(), [&c](std::string_view piece) { c.Send(piece); });
  c.Send(".\r\n");
  c.Expect(2, "message");
  try {
    c.Command("QUIT", 2);
  } catch (const EInetError&) {
    // The message went; a server that drops the line at QUIT changes nothing.
  }
}

void FtpStoreFile(const TFtpSettings& st, const std::string& folder, const std::string& remoteName,
                  const std::string& localFile) {
  // A missing file is found before any connection is made. This stream closes at once; StreamFile
  // opens the file again later.
  if (!std::ifstream(NameStreamPath(localFile), std::ios::binary))
    throw EInetError("the file " + localFile + " cannot be read");
  WinsockSession ws;
  TLineSocket c;
  const std::string host = Trim(st.Host);
  c.Connect(host, st.Port, st.TimeoutMs);
  c.Expect(2, "greeting");
  const bool anonymous = st.User.empty();
  c.Send("USER " + SmtpHeaderText(anonymous ? std::string("anonymous") : st.User) + "\r\n");
  std::string text;
  // 331 asks for the password, while 230 means the user is already logged in and PASS is skipped.
  const int user = c.ReadReply(&text);
  if (user / 100 == 3) c.Command("PASS " + SmtpHeaderText(anonymous ? FtpAnonymousPassword : st.Password), 2, "password");
  else if (user / 100 != 2) throw EInetError("user name: " + text);
  c.Command("TYPE I", 2);
  if (!Trim(folder).empty()) c.Command("CWD " + SmtpHeaderText(Trim(folder)), 2);

  TLineSocket data;
  SOCKET listener = INVALID_SOCKET;
  if (st.Passive) {
    const std::string reply = c.Command("PASV", 2);
    std::string dataHost;
    uint16_t dataPort = 0;
    if (!ParsePasvReply(reply, &dataHost, &dataPort)) throw EInetError("PASV: " + reply);
    data.Connect(dataHost, dataPort, st.TimeoutMs);
  } else {
    // PORT: a listener on the control connection's own address.
    sockaddr_in self{};
    int len = sizeof self;
    // The local address of the control connection is one the server already reaches. Port 0 lets
    // bind pick a free port, and the second getsockname reads which one it was.
    getsockname(c.Handle(), reinterpret_cast<sockaddr*>(&self), &len);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    self.sin_port = 0;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&self), &len) != 0) {
      if (listener != INVALID_SOCKET) closesocket(listener);
      throw EInetError("no data listener");
    }
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&self.sin_addr);
    // The port is sent as two bytes: 50000 goes out as 195 and 80.
    const uint16_t p = ntohs(self.sin_port);
    try {
      c.Command("PORT " + std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) + "," +
                    std::to_string(a[3]) + "," + std::to_string(p >> 8) + "," + std::to_string(p & 0xFF),
                2);
    } catch (...) {
      // The listener is a bare handle with no destructor behind it, so each way out has to close
      // it.
      closesocket(listener);
      throw;
    }
  }
  c.Send("STOR " + SmtpHeaderText(remoteName) + "\r\n");
  const int stor = c.ReadReply(&text);
  // A 1xx reply means the server is ready to use the data connection; its final reply comes after
  // the transfer.
  if (stor / 100 != 1) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    throw EInetError("STOR: " + text);
  }
  if (!st.Passive) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener, &set);
    // The timeout is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval tv{static_cast<long>(st.TimeoutMs / 1000), static_cast<long>((st.TimeoutMs % 1000) * 1000)};
    SOCKET s = select(0, &set, nullptr, nullptr, &tv) == 1 ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    closesocket(listener);
    if (s == INVALID_SOCKET) throw EInetError("the server never opened the data connection");
    data.Adopt(s);
    data.SetTimeout(st.TimeoutMs);
  }
  if (!StreamFile(localFile, [&data](std::string_view block) { data.Send(block); })) {
    // An upload cut short by a failed read must not look complete to the server.
    data.Abort();
    throw EInetError("the file " + localFile + " could not be read to its end");
  }
  // Closing the data connection is what marks the end of the file, so it must come before waiting
  // for the final reply.
  data.Close();
  c.Expect(2, "upload");
  try {
    c.Command("QUIT", 2);
  } catch (const EInetError&) {
  }
}

}  // namespace ytk
