// The removal engine's registry reference helpers: the server file of a COM class, the Winlogon
// notification packages of a file, and the registrations of a browser extension.
#pragma once

#include <string>

namespace ytk {

// Deletes every Winlogon notification package whose DllName (normalised; a bare name taken in
// the system folder when the file is there) is FileName, any letter case, and logs each one
// deleted. An empty name matches nothing.
void DelWinlogonNotifyByFileName(const std::string& fileName);
// Whether HKCR\CLSID\{CLSID} exists; CLSID without braces, trimmed; empty: False.
bool CLSIDExists(const std::string& clsid);
// The server text of a class as registered (InprocServer32, LocalServer32, LocalServer, then
// the class TreatAs names); empty when none. Callers pass Depth 1.
std::string GetCLSIDFileName(const std::string& clsid, int depth);
// Whether a browser extension ID (with or without braces) is registered as an Explorer bar, an
// extension, a toolbar or a URL search hook, for the machine or the current user.
bool BHOExists(const std::string& bho);

}  // namespace ytk
