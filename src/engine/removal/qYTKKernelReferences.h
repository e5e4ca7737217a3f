// The removal engine's registry references (qYTKKernel.cpp): the server file of a COM class, the
// Winlogon notification packages of a file, and the registrations of a class and of a browser
// extension with their removal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

// Deletes every Winlogon notification package whose DllName (normalised; a bare name taken in
// the system folder when the file is there) is FileName, any letter case, and logs each one
// deleted. An empty name matches nothing.
void DelWinlogonNotifyByFileName(const std::string& fileName);
// A package's DllName as a comparable path: normalised, lower-cased, a bare name completed with
// the system folder when the file lies there.
std::string NotifyDllPath(const std::string& value);
// Where the Winlogon notification packages are registered (under HKEY_LOCAL_MACHINE).
inline constexpr char kWinlogonNotifyKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
// Whether HKCR\CLSID\{CLSID} exists; CLSID without braces, trimmed; empty: False.
bool CLSIDExists(const std::string& clsid);
// The server text of a class as registered (InprocServer32, LocalServer32, LocalServer, then
// the class TreatAs names); empty when none. Callers pass Depth 1. View kKeyWow64_32Key reads the
// 32-bit classes (Wow6432Node), where a 32-bit registration's class lives.
std::string GetCLSIDFileName(const std::string& clsid, int depth, uint32_t view = 0);
// Whether a browser extension ID (with or without braces) is registered as an Explorer bar, an
// extension, a toolbar or a URL search hook, for the machine or the current user.
bool BHOExists(const std::string& bho);

// "{" + ID + "}" with each brace added only where missing; empty for a blank ID.
std::string BracedId(const std::string& id);
// Removes every registration of a class in the registry view given (0 native, kKeyWow64_32Key
// the 32-bit one): its key under HKCR\CLSID, its approval value and key, its browser-extension
// entries (DelBHO), its Active Setup component and its shared-task-scheduler value, each logged
// when deleted. Braces optional; a blank ID does nothing. The script object's DelCLSID is this.
// The lines go to Log (a level-1 log line when it is empty): a script passes its own log, which
// writes only while the script's logging is on.
using TRemovalLog = std::function<void(const std::string& line)>;
void DelCLSID(const std::string& clsid, uint32_t view = 0, const TRemovalLog& log = {});
// Removes a browser extension's Explorer bar, extension and helper-object keys and its toolbar
// and URL search hook values, for the machine and then the current user. Braces optional.
void DelBHO(const std::string& id, uint32_t view = 0, const TRemovalLog& log = {});

}  // namespace ytk
