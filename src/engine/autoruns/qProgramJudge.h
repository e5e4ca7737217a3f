// What a program is, by what it says of itself and what the machine records of it: a security
// product or a part of Windows, and the program that serves a port of this machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

class IRunMachine;

// Version texts (company, product, description) that name a security product or a cleaning
// tool: anti-virus, anti-malware, firewall, endpoint protection, removal and rescue tools,
// cleaners and their kin, in English and Russian.
bool VersionTextsNameSecurity(const std::string& company, const std::string& product, const std::string& description);
// Version texts that name Windows itself ("Microsoft Windows Operating System").
bool VersionTextsNameWindows(const std::string& company, const std::string& product);

// The program files the products registered with the Windows security center name
// (Security Center\Provider\Av, As and Fw: PRODUCTEXE and REPORTINGEXE).
std::vector<std::string> RegisteredSecurityPrograms();

// Whether PathOrName (a path, or a bare file name found as Windows finds it) is a registered
// security product, a program whose accepted signature names a security product's maker (with
// CountWindows, or Windows), or one whose version resource does so and that lies where no user
// can write (a resource in a user's folder proves nothing).
bool IsSecurityOrWindowsProgram(const std::string& pathOrName, IRunMachine& m, bool countWindows);

// Windows only: whether the file's version resource names a security product (with
// CountWindows, or Windows).
bool VersionResourceNamesSecurityOrWindows(const std::string& file, bool countWindows);
// The program file of the process that listens on the TCP port of this machine (the TCP table's
// owner); empty when none does or it cannot be told (natively there is no table).
std::string LocalTcpPortOwner(uint16_t port);
// Windows only: whether the file's signature, accepted by the trust provider, names a security
// product's maker (with CountWindows, or Windows) as its signer.
bool SignerNamesSecurityOrWindows(const std::string& file, bool countWindows);
// Windows only: the process listening on the TCP port (IPv4 or IPv6) by the owner table; 0 when
// none or the table cannot be read.
uint32_t ListeningTcpPid(uint16_t port);
// Windows only: the image file of a process by its id; empty when it cannot be read.
std::string ProcessImagePath(uint32_t pid);

}  // namespace ytk
