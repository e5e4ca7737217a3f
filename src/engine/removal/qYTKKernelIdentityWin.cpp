// The computer's address and hash from the system.
#include <winsock2.h>
#include <windows.h>

#include "core/files/qFileNames.h"
#include "engine/removal/qYTKKernelIdentity.h"

namespace ytk {

std::string ResolveFirstIPv4(const std::string& hostName) {
  if (hostName.empty()) return std::string();
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return std::string();
  std::string ip;
  const hostent* host = gethostbyname(hostName.c_str());
  if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list && host->h_addr_list[0]) {
    in_addr a;
    memcpy(&a, host->h_addr_list[0], sizeof a);
    if (const char* text = inet_ntoa(a)) ip = text;
  }
  WSACleanup();
  return ip;
}

std::string GetComputerIP() { return ResolveFirstIPv4(GetLocalComputerName()); }

std::string GetComputerHash() {
  const std::string windows = GetWindowsFolder();
  DWORD serial = 0;
  const bool known = windows.size() >= 3 &&
                     GetVolumeInformationA(windows.substr(0, 3).c_str(), nullptr, 0, &serial, nullptr, nullptr,
                                           nullptr, 0) != 0;
  return ComputerHashFrom(known, serial, GetLocalComputerName());
}

}  // namespace ytk
