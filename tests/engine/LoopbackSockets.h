// Sockets the test process opens on 127.0.0.1 so the system's port tables list them with the
// test's own process.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace ytktest {

// On 127.0.0.1, ports chosen by the system: a TCP listener, a client connected to it that has
// sent a byte, and a UDP socket that has sent a datagram to itself.
class LoopbackSockets {
 public:
  LoopbackSockets() {
    WSADATA wsa;
    started_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    tcp_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    client_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    udp_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    TcpPort = Bind(tcp_);
    UdpPort = Bind(udp_);
    if (TcpPort && listen(tcp_, 1) != 0) TcpPort = 0;
    sockaddr_in a = Loopback(TcpPort);
    if (TcpPort && connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(client_, "x", 1, 0) == 1) {
      int len = sizeof a;
      if (getsockname(client_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ClientPort = ntohs(a.sin_port);
    }
    a = Loopback(UdpPort);
    char c;
    if (UdpPort && (sendto(udp_, "y", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) != 1 || recv(udp_, &c, 1, 0) != 1))
      UdpPort = 0;
  }
  ~LoopbackSockets() {
    for (SOCKET s : {tcp_, client_, udp_})
      if (s != INVALID_SOCKET) closesocket(s);
    if (started_) WSACleanup();
  }
  uint16_t TcpPort = 0, ClientPort = 0, UdpPort = 0;

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  static uint16_t Bind(SOCKET s) {
    if (s == INVALID_SOCKET) return 0;
    sockaddr_in a = Loopback(0);
    int len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return 0;
    return ntohs(a.sin_port);
  }
  bool started_ = false;
  SOCKET tcp_ = INVALID_SOCKET, client_ = INVALID_SOCKET, udp_ = INVALID_SOCKET;
};

}  // namespace ytktest
