// Our own small network clients over Winsock: UDP datagrams (syslog) and the name look-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

// Windows only. Sends Bytes as one UDP datagram to Host (a name or a dotted IPv4 address) on
// Port; true when the system took the whole datagram.
bool SendUdpDatagram(const std::string& host, uint16_t port, const std::string& bytes);
// Windows only. Every IPv4 address of the name, dotted, in the order the resolver gives them;
// empty when it cannot be resolved.
std::vector<std::string> ResolveIPv4All(const std::string& name);

}  // namespace ytk
