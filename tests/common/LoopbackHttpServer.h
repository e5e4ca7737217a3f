// A loopback HTTP server for the tests of the download code: it binds 127.0.0.1 on a port the
// system picks and serves each request through the handler of its path, on its own thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ytktest {

// Serves one request per connection ("Connection: close"); the handler gets the request head and
// writes the raw answer to the socket itself, so a case can cut the body short.
class LoopbackServer {
 public:
  using Handler = std::function<void(const std::string& head, SOCKET s)>;

  LoopbackServer() {
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listen_, 8);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    closesocket(listen_);
    thread_.join();
    WSACleanup();
  }

  // Set handlers before the first request or between runs (the server thread reads them).
  void On(const std::string& path, Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handlers_[path] = std::move(h);
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
  }
  // The paths asked for, in order.
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const std::string& head : Requests()) out.push_back(PathOf(head));
    return out;
  }
  static std::string PathOf(const std::string& head) {
    std::string target = head.substr(0, head.find("\r\n"));
    const size_t sp1 = target.find(' ');
    const size_t sp2 = target.find(' ', sp1 + 1);
    std::string path = sp1 == std::string::npos ? "" : target.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) path = path.substr(path.find('/', scheme + 3));
    return path;
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

  static void Send(SOCKET s, const std::string& bytes) {
    send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
  }
  static std::string Answer(const std::string& status, const std::string& body,
                            const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

 private:
  void Run() {
    while (!stop_) {
      SOCKET c = accept(listen_, nullptr, nullptr);
      if (c == INVALID_SOCKET) break;
      std::string head;
      char buf[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, n);
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(head);
      }
      // The path: second word; a proxy request carries the whole URL.
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = handlers_.find(PathOf(head));
        if (it != handlers_.end()) handler = it->second;
      }
      if (handler) {
        handler(head, c);
      } else {
        Send(c, Answer("404 Not Found", "no handler"));
      }
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }

  SOCKET listen_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::map<std::string, Handler> handlers_;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace ytktest
