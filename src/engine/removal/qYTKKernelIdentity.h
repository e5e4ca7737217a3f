// The computer's identity: its name, its address and the stable hash reports and scripts compare.
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

// The computer's NetBIOS name; empty when the system does not give it.
std::string GetLocalComputerName();
// The first IPv4 address of the computer's name, dotted; empty when it does not resolve.
std::string GetComputerIP();
// Windows only. The first IPv4 address of a host name through Winsock 1.1; empty when it does
// not resolve.
std::string ResolveFirstIPv4(const std::string& hostName);
// A stable identifier of the machine: 32 upper-case hexadecimal digits of the MD5 of the Windows
// volume's serial number in unsigned decimal ("X" when the volume cannot be asked) followed by
// the computer's name in upper case. Report headers and scripts compare it: the formula stays.
std::string GetComputerHash();
std::string ComputerHashFrom(bool serialKnown, uint32_t serial, const std::string& computerName);

}  // namespace ytk
