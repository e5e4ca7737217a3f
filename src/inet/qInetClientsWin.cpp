/*
 * Sends single UDP datagrams and looks up the IPv4 addresses of a name. Both public functions open
 * a Winsock session of their own, resolve through getaddrinfo limited to IPv4, and report failure
 * by false or an empty list, never by an exception of their own. Nothing is kept between calls.
 */
#include "inet/qInetClients.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace ytk {

namespace {

// Winsock is started for each call and cleaned up with it, so no caller needs a set-up step.
struct WinsockSession {
  bool ok = false;
  WinsockSession() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    // WSACleanup has to pair with a successful WSAStartup, so a failed start is not cleaned up.
    if (ok) WSACleanup();
  }
};

// Asking for AF_INET alone is what makes the cast to sockaddr_in valid. The port goes in as text,
// so getaddrinfo returns it already in network byte order.
bool ResolveFirst(const std::string& host, uint16_t port, int type, sockaddr_in* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return false;
  *out = *reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  freeaddrinfo(list);
  return true;
}

}  // namespace

bool SendUdpDatagram(const std::string& host, uint16_t port, const std::string& bytes) {
  WinsockSession ws;
  // 65507 is the largest IPv4 UDP payload: 65535 less 20 bytes of IP header and 8 of UDP header.
  if (!ws.ok || host.empty() || bytes.size() > 65507) return false;
  sockaddr_in to{};
  if (!ResolveFirst(host, port, SOCK_DGRAM, &to)) return false;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  const int sent = sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                          sizeof to);
  closesocket(s);
  return sent == static_cast<int>(bytes.size());
}

std::vector<std::string> ResolveIPv4All(const std::string& name) {
  std::vector<std::string> out;
  WinsockSession ws;
  if (!ws.ok || name.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
    // The resolver lists an address once per socket kind asked for; it is reported once.
    bool seen = false;
    for (const std::string& s : out) seen = seen || s == text;
    if (!seen) out.emplace_back(text);
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace ytk
