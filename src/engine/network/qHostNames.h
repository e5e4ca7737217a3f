// Hosts judged by value, never by a substring: the host of an address as browsers cut it, this
// machine (loopback in any spelling, its own names) and the intranet (private ranges, the
// machine's DNS suffixes and the reserved private suffixes as whole labels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

// The host of "scheme://user@host:port/path", "host:port", "[::1]:port" or "host", lower case,
// as browsers read it: the authority ends at the first "/", "\", "?" or "#", the last "@" ends
// the user part, an IPv6 host keeps its brackets off. A proxy item "http=host:port" gives host.
std::string UrlHost(const std::string& address);

// An IPv4 address in any spelling inet_aton takes: one to four parts, each decimal, octal
// (leading 0) or hexadecimal (0x); the last part fills the remaining bytes ("127.1", "0x7f000001").
bool ParseIPv4(const std::string& host, uint32_t* address);
// An IPv6 address (with "::", an IPv4 tail, brackets) into its 16 bytes.
bool ParseIPv6(const std::string& host, uint8_t bytes[16]);

// 127.0.0.0/8 in any spelling, ::1, an IPv4-mapped loopback, "localhost" and its subdomains (a
// trailing dot or not).
bool IsLoopbackHost(const std::string& host);
// Loopback, 0.0.0.0, or one of Names (the machine's own: computer, DNS host and full name).
bool IsThisMachineHost(const std::string& host, const std::vector<std::string>& names);
// The private, link-local and unique-local ranges by value; a name of one label; a name whose
// last labels are one of the machine's DNS suffixes or a reserved private suffix (local, lan,
// corp, intranet, internal, home.arpa, localdomain).
bool IsIntranetHost(const std::string& host, const std::vector<std::string>& suffixes);

// The machine's own names as its registry records them (ComputerName, the Tcpip host name and
// with its domain the full name).
std::vector<std::string> ThisMachineNames();
// The machine's own DNS suffixes (Tcpip Domain, DhcpDomain, NV Domain and SearchList).
std::vector<std::string> ThisMachineSuffixes();

}  // namespace ytk
