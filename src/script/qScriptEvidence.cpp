// The functions through which the shipped checks judge what Windows runs and where: the files of
// a command, user-writable folders by the machine's records and lists, security programs by
// what they are, and hosts by value. One machine answers them all: the system's, with the
// Windows folder and the variables the script platform gives (which tests replace).
#include <cstdint>
#include <string>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/autoruns/qProgramJudge.h"
#include "engine/autoruns/qRunResolver.h"
#include "engine/network/qHostNames.h"
#include "pascal/Value.h"
#include "script/qScriptFunctions.h"
#include "script/qUserScripting.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

class TScriptRunMachine final : public IRunMachine {
 public:
  bool IsFile(const std::string& path) override {
#ifdef _WIN32
    return SystemRunMachine().IsFile(path);
#else
    (void)path;
    return false;
#endif
  }
  bool IsFolder(const std::string& path) override {
#ifdef _WIN32
    return SystemRunMachine().IsFolder(path);
#else
    (void)path;
    return false;
#endif
  }
  std::string LongName(const std::string& path) override {
#ifdef _WIN32
    return SystemRunMachine().LongName(path);
#else
    return path;
#endif
  }
  bool Variable(const std::string& name, std::string* value) override { return ScriptPlatform().GetEnv(name, value); }
  std::string WindowsFolder() override {
    std::string w = Trim(ScriptPlatform().WindowsFolder());
    while (w.size() > 3 && w.back() == '\\') w.pop_back();
    return w;
  }
  std::string SystemFolder() override {
    const std::string w = WindowsFolder();
    return w.empty() ? std::string() : w + "\\system32";
  }
  std::string AppPath(const std::string& name) override {
    return RegReadString(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name, "");
  }
  std::vector<std::string> SearchFolders() override {
#ifdef _WIN32
    return SystemRunMachine().SearchFolders();
#else
    return {};
#endif
  }
  std::vector<std::string> UserFolders() override {
#ifdef _WIN32
    std::vector<std::string> u = SystemRunMachine().UserFolders();
#else
    std::vector<std::string> u;
#endif
    for (const std::string& f : RecordedFolders(WindowsFolder()).User) u.push_back(f);
    return u;
  }
  std::vector<std::string> SystemParts() override {
#ifdef _WIN32
    std::vector<std::string> p = SystemRunMachine().SystemParts();
#else
    std::vector<std::string> p;
#endif
    for (const std::string& f : RecordedFolders(WindowsFolder()).SystemParts) p.push_back(f);
    return p;
  }
  std::vector<std::string> ClosedFolders() override {
#ifdef _WIN32
    std::vector<std::string> c = SystemRunMachine().ClosedFolders();
#else
    std::vector<std::string> c;
#endif
    for (const std::string& f : RecordedFolders(WindowsFolder()).Closed) c.push_back(f);
    return c;
  }
  int OpenToUsers(const std::string& path) override {
#ifdef _WIN32
    return SystemRunMachine().OpenToUsers(path);
#else
    (void)path;
    return -1;  // natively no list is kept to ask
#endif
  }
};

TScriptRunMachine& Machine() {
  static TScriptRunMachine m;
  return m;
}

}  // namespace

void LibCommandRunFiles(TYtkUserScript&, HostCall& c) {
  const TRunResolution r = ResolveRun(ArgStr(c, 0), Machine());
  std::string out;
  for (const std::string& f : r.Files) out += (out.empty() ? "" : "\r\n") + f;
  c.result = Value(out);
}

void LibCanonicalFileName(TYtkUserScript&, HostCall& c) {
  c.result = Value(CanonicalPath(ExpandLikeWindows(ArgStr(c, 0), Machine()), &Machine()));
}

void LibIsUserWritableFolder(TYtkUserScript&, HostCall& c) {
  c.result = Value(IsUserWritableFolder(ArgStr(c, 0), Machine()));
}

void LibIsSecurityProgram(TYtkUserScript&, HostCall& c) {
  c.result = Value(IsSecurityOrWindowsProgram(ArgStr(c, 0), Machine(), false));
}

void LibIsWindowsOrSecurityProgram(TYtkUserScript&, HostCall& c) {
  c.result = Value(IsSecurityOrWindowsProgram(ArgStr(c, 0), Machine(), true));
}

void LibUrlHost(TYtkUserScript&, HostCall& c) { c.result = Value(UrlHost(ArgStr(c, 0))); }

void LibIsLoopbackHost(TYtkUserScript&, HostCall& c) { c.result = Value(IsLoopbackHost(ArgStr(c, 0))); }

void LibIsThisMachineHost(TYtkUserScript&, HostCall& c) {
  c.result = Value(IsThisMachineHost(ArgStr(c, 0), ThisMachineNames()));
}

void LibIsIntranetHost(TYtkUserScript&, HostCall& c) {
  c.result = Value(IsIntranetHost(ArgStr(c, 0), ThisMachineSuffixes()));
}

void LibLocalPortOwner(TYtkUserScript&, HostCall& c) {
  const int64_t port = c.args[0].AsInt();
  c.result = Value(port > 0 && port < 65536 ? LocalTcpPortOwner(static_cast<uint16_t>(port)) : std::string());
}

}  // namespace ytk
