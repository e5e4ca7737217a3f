// The shipped checks judge what Windows runs, on the test prefix's own files: each disguise of a
// hijack planted where malware running as the user can write (HKCU, the user's files, a folder
// whose list lets users write) beside its deliberate twin (a real program under Program Files,
// a folder only administrators can change), through the program's own fixing run. Wine keeps no
// access list, so the lists are given through the program's one reader of them.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "../engine/ScriptRunFixtures.h"
#include "AdminOwnedSecurity.h"
#include "ShippedBases.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/files/qObjectAccess.h"
#include "core/text/qText.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

// Folders whose list a test gives (lower case, no closing separator) as the system would keep
// it; every other object reads as an administrator's.
std::map<std::string, std::string>& EvidenceLists() {
  static std::map<std::string, std::string> lists;
  return lists;
}

TObjectSecurity EvidenceListReader(const std::string& name) {
  std::string n = AnsiLowerCase(name);
  while (n.size() > 3 && (n.back() == '\\' || n.back() == '/')) n.pop_back();
  auto it = EvidenceLists().find(n);
  if (it == EvidenceLists().end()) return ytktest::AdminOwnedSecurity(name);
  PSECURITY_DESCRIPTOR sd = nullptr;
  TObjectSecurity s;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA(it->second.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    s = ObjectSecurityFromDescriptor(sd);
    LocalFree(sd);
  }
  return s;
}

// Every test of this program reads lists so: the installed programs' folders as an
// administrator's, which Wine cannot keep.
const bool kEvidenceListReader = (ObjectSecurityReader = EvidenceListReader, true);

// A folder a user made at a drive's root (C:\Intel and its kin): owned by that user, with the
// root's inherited entries; and one an installer made there for the administrators.
constexpr char kUserMadeSddl[] =
    "O:S-1-5-21-1004336348-1177238915-682003330-1001D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)"
    "(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)";
constexpr char kAdminMadeSddl[] = "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
// C:\Windows\Tasks as Windows keeps it: Authenticated Users may add files.
constexpr char kTasksSddl[] = "O:SYD:PAI(A;;0x1200ab;;;AU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)";

struct EvPlace {
  RootKey root;
  std::string key, name, planted;
  std::string repaired;  // "": absent afterwards
  bool kept = false;     // a deliberate twin: named, offered, left
  uint32_t type = 1;     // REG_SZ, or 4 for a DWORD given as its decimal text
};

EvPlace Hij(RootKey r, const std::string& k, const std::string& n, const std::string& v,
            const std::string& after = "") {
  return {r, k, n, v, after, false};
}
EvPlace Twin(RootKey r, const std::string& k, const std::string& n, const std::string& v) {
  return {r, k, n, v, "", true};
}
EvPlace Dword(RootKey r, const std::string& k, const std::string& n, uint32_t v, uint32_t after) {
  return {r, k, n, std::to_string(v), std::to_string(after), false, 4};
}

const RootKey kM = kHkeyLocalMachine, kU = kHkeyCurrentUser;
const std::string kWl = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kPolSys = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const std::string kPolExp = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const std::string kCmd = "Software\\Microsoft\\Command Processor";
const std::string kInetKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::string kIfeoKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\";

class ShippedEvidence : public ScriptRuns {
 protected:
  ShippedEvidence() : prevApi_(SetDefaultRegistryApi(&mem_)) {
    InitUserScript();
    removal_.WorkFolderRoot = work_.Path();
    const std::string tag = std::to_string(GetCurrentProcessId());
    wchar_t win[MAX_PATH] = {};
    GetWindowsDirectoryW(win, MAX_PATH);
    windows_ = NameFromWide(win);
    const char* pf = std::getenv("ProgramFiles");
    installed_ = std::string(pf ? pf : "C:\\Program Files") + "\\ytk-ev-" + tag + "\\";
    const char* appdata = std::getenv("APPDATA");
    user_ = std::string(appdata ? appdata : "C:\\users\\Public") + "\\ytk-ev-" + tag + "\\";
    const std::string drive = windows_.substr(0, 2);
    userMade_ = drive + "\\ytk-ev-intel-" + tag + "\\";
    adminMade_ = drive + "\\ytk-ev-vendor-" + tag + "\\";
    tasks_ = windows_ + "\\Tasks\\";
    for (const std::string* d : {&installed_, &user_, &userMade_, &adminMade_, &tasks_}) {
      std::error_code ec;
      std::filesystem::create_directories(*d, ec);
    }
    EvidenceLists()[AnsiLowerCase(userMade_.substr(0, userMade_.size() - 1))] = kUserMadeSddl;
    EvidenceLists()[AnsiLowerCase(adminMade_.substr(0, adminMade_.size() - 1))] = kAdminMadeSddl;
    EvidenceLists()[AnsiLowerCase(tasks_.substr(0, tasks_.size() - 1))] = kTasksSddl;
    for (const char* f : {"kiosk.exe", "editor.exe", "clink.bat", "init.cmd", "macros.txt", "p.pac", "tool.exe"})
      ytktest::WriteFileBytes(installed_ + f, "MZ");
    for (const char* f : {"winlock.exe", "hook.dll", "a.cmd", "e.exe", "b.cmd", "k.exe", "p.pac", "macros.txt"})
      ytktest::WriteFileBytes(user_ + f, "MZ");
    ytktest::WriteFileBytes(userMade_ + "winlock.exe", "MZ");
    ytktest::WriteFileBytes(adminMade_ + "hook.dll", "MZ");
    taskFiles_ = {tasks_ + "ytk-ev-svc-" + tag + ".exe", tasks_ + "ytk-ev-ed-" + tag + ".exe"};
    for (const std::string& f : taskFiles_) ytktest::WriteFileBytes(f, "MZ");
  }
  ~ShippedEvidence() override {
    std::error_code ec;
    for (const std::string* d : {&installed_, &user_, &userMade_, &adminMade_}) std::filesystem::remove_all(*d, ec);
    for (const std::string& f : taskFiles_) std::filesystem::remove(f, ec);
    EvidenceLists().clear();
    SetDefaultRegistryApi(prevApi_);
    SetScriptPlatformForTest(nullptr);
    Ctx().SysCheckMenu.clear();
  }

  void Put(const EvPlace& p) {
    TRegistry r;
    r.RootKey = p.root;
    ASSERT_TRUE(r.OpenKey(p.key, true)) << p.key;
    if (p.type == 4) r.WriteInteger(p.name, std::stoi(p.planted));
    else r.WriteString(p.name, p.planted);
  }
  // The value's text ("" when it is gone).
  std::string Get(const EvPlace& p) {
    TRegistry r;
    r.RootKey = p.root;
    if (!r.OpenKeyReadOnly(p.key) || !r.ValueExists(p.name)) return "";
    return p.type == 4 ? std::to_string(r.ReadInteger(p.name)) : r.ReadString(p.name);
  }
  static std::string Where(const EvPlace& p) {
    return std::string(p.root == kU ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE") + "\\" + p.key +
           (p.name.empty() ? "" : ", " + p.name);
  }
  int LinesAbout(const EvPlace& p, const std::string& tag) const {
    int n = 0;
    for (const auto& [text, level] : logs)
      n +=
          text.find(tag) != std::string::npos && AnsiLowerCase(text).find(AnsiLowerCase(Where(p))) != std::string::npos;
    return n;
  }

  // Plants the places alone in a fresh registry, runs the system check's fixing run, and checks
  // each hijack undone and each twin left with its line.
  void Judge(const std::string& name, const std::vector<EvPlace>& places, const std::vector<EvPlace>& setting = {}) {
    SCOPED_TRACE(name);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    for (const EvPlace& p : setting) Put(p);
    for (const EvPlace& p : places) Put(p);
    InstallSysChk("syscheck.ytk", ytktest::ShippedScripts("syscheck.txt", nullptr));
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    for (const auto& [text, level] : logs) EXPECT_EQ(text.find("$YTK0664"), std::string::npos) << text;
    for (const EvPlace& p : places) {
      SCOPED_TRACE(Where(p) + " = " + p.planted);
      EXPECT_EQ(Get(p), p.kept ? p.planted : p.repaired);
      EXPECT_EQ(LinesAbout(p, " >>> $YTK2690: "), p.kept ? 0 : 1);
      EXPECT_EQ(LinesAbout(p, " >>> $YTK5508: "), p.kept ? 1 : 0);
    }
    SetDefaultRegistryApi(&mem_);
  }

  MemRegistryApi mem_;
  ytktest::TempDir work_;
  std::string windows_, installed_, user_, userMade_, adminMade_, tasks_;
  std::vector<std::string> taskFiles_;

 private:
  IRegistryApi* prevApi_;
  ytktest::OwnRemovalSettings removal_;
};

// Item by item the spellings malware writes to keep its hold: each is undone, while the
// program under Program Files beside it stays.
TEST_F(ShippedEvidence, EveryDisguiseOfAHijackIsUndoneAndItsDeliberateTwinLeft) {
  std::string slashed = user_ + "winlock.exe";
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const std::string sys = windows_ + "\\system32\\";
  const std::string kiosk = "\"" + installed_ + "kiosk.exe\"";
  Judge("forward slashes", {Hij(kU, kWl, "Shell", slashed), Twin(kU, kPolSys, "Shell", kiosk)});
  Judge("a folder a user made at the drive's root",
        {Hij(kU, kWl, "Shell", userMade_ + "winlock.exe"), Twin(kU, kPolSys, "Shell", installed_ + "kiosk.exe")});
  Judge("a folder inside Windows users can write",
        {Hij(kU, kPolSys, "Shell", taskFiles_[0]), Twin(kM, kWl, "Shell", kiosk)});
  Judge("a DLL given to rundll32", {Hij(kU, kCmd, "AutoRun", sys + "rundll32.exe " + user_ + "hook.dll,Run"),
                                    Twin(kM, kCmd, "AutoRun", "\"" + installed_ + "init.cmd\"")});
  Judge("if exist",
        {Hij(kU, kCmd, "AutoRun", "if exist " + user_ + "a.cmd " + user_ + "a.cmd"),
         Twin(kM, kCmd, "AutoRun", "if exist \"" + installed_ + "init.cmd\" \"" + installed_ + "init.cmd\"")});
  Judge("a payload chained after an installed program",
        {Hij(kU, kCmd, "AutoRun", "\"" + installed_ + "clink.bat\" inject & " + user_ + "e.exe"),
         Twin(kM, kCmd, "AutoRun", "\"" + installed_ + "clink.bat\" inject & echo on")});
  Judge("a macro file any user can write, beside the administrator's own",
        {Hij(kU, kCmd, "AutoRun", "doskey /macrofile=\"" + user_ + "macros.txt\""),
         Twin(kM, kCmd, "AutoRun", "doskey /macrofile=\"" + installed_ + "macros.txt\"")});
  Judge(
      "a batch file type through cmd /c",
      {Hij(kU, "Software\\Classes\\.bat", "", "batfile2", "batfile"), Twin(kM, "SOFTWARE\\Classes\\.js", "", "JSEdit")},
      {{kU, "Software\\Classes\\batfile2\\shell\\open\\command", "", sys + "cmd.exe /c " + user_ + "b.cmd \"%1\" %*"},
       {kM, "SOFTWARE\\Classes\\JSEdit\\shell\\open\\command", "", "\"" + installed_ + "editor.exe\" \"%1\""}});
  Judge("script types in a folder inside Windows users can write",
        {Hij(kU, "Software\\Classes\\.bat", "", "batfile3", "batfile"),
         Hij(kU, "Software\\Classes\\.js", "", "JSFile2", "JSFile")},
        {{kU, "Software\\Classes\\batfile3\\shell\\open\\command", "", "\"" + taskFiles_[1] + "\" \"%1\" %*"},
         {kU, "Software\\Classes\\JSFile2\\shell\\open\\command", "", "\"" + taskFiles_[1] + "\" \"%1\" %*"}});
  Judge("cmd /c start", {Hij(kU, kWl, "Shell", sys + "cmd.exe /c start " + user_ + "k.exe"),
                         Twin(kU, kPolSys, "Shell", sys + "cmd.exe /c start \"\" \"" + installed_ + "kiosk.exe\"")});
}

// Windows starts the first blank-separated beginning of an unquoted path that is a file: the
// judgement follows that file, not the whole text that also names one.
TEST_F(ShippedEvidence, AnUnquotedPathIsJudgedByTheFileWindowsStarts) {
  std::error_code ec;
  std::filesystem::create_directories(userMade_ + "note x", ec);
  std::filesystem::create_directories(installed_ + "note x", ec);
  ytktest::WriteFileBytes(userMade_ + "note x\\legit.exe", "MZ");
  ytktest::WriteFileBytes(userMade_ + "note.exe", "MZ");
  ytktest::WriteFileBytes(installed_ + "note x\\legit.exe", "MZ");
  // The folder of the whole text is an administrator's; the file Windows starts lies in the open one.
  EvidenceLists()[AnsiLowerCase(userMade_ + "note x")] = kAdminMadeSddl;
  Judge("unquoted", {Hij(kU, kWl, "Shell", userMade_ + "note x\\legit.exe"),
                     Twin(kU, kPolSys, "Shell", installed_ + "note x\\legit.exe")});
}

// The TEMP the user's environment names steers nothing: with it at a drive's root, an AppInit
// DLL of a product an administrator installed there stays, and one in the user's files goes.
TEST_F(ShippedEvidence, TheUsersTempFolderDoesNotMakeEveryFolderTheUsers) {
  ytktest::FakeScriptPlatform fake;
  fake.windows = windows_;
  fake.env["TEMP"] = windows_.substr(0, 3);
  fake.env["TMP"] = windows_.substr(0, 3);
  fake.env["USERPROFILE"] = windows_.substr(0, 3);
  SetScriptPlatformForTest(&fake);
  const std::string appinit = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  Judge("TEMP at the root", {Twin(kM, appinit, "AppInit_DLLs", adminMade_ + "hook.dll"),
                             Hij(kM, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
                                 "AppInit_DLLs", user_ + "hook.dll", "")});
}

// A proxy or configuration script of this machine in another spelling is this machine's; a
// company's stays.
TEST_F(ShippedEvidence, ThisMachineInEverySpellingIsThisMachine) {
  const std::string name = "YTKEV" + std::to_string(GetCurrentProcessId() % 10000);
  const std::vector<EvPlace> named = {
      {kM, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName", name}};
  for (const std::string& server : {name + ":8080", std::string("[::ffff:127.0.0.1]:8080"), std::string("127.1:8080"),
                                    std::string("http=0x7f000001:3128")}) {
    Judge(server, {Dword(kU, kInetKey, "ProxyEnable", 1, 0)}, {named[0], {kU, kInetKey, "ProxyServer", server}});
  }
  Judge("a company's proxy whose name holds a private word", {{kU, kInetKey, "ProxyEnable", "1", "", true, 4}},
        {named[0], {kU, kInetKey, "ProxyServer", "proxy.corp.example-host.com:8080"}});
  std::string pac = user_ + "p.pac";
  for (char& c : pac)
    if (c == '\\') c = '/';
  std::string installedPac = installed_ + "p.pac";
  for (char& c : installedPac)
    if (c == '\\') c = '/';
  Judge("a script file of the user's, by localhost", {Hij(kU, kInetKey, "AutoConfigURL", "file://localhost/" + pac),
                                                      Twin(kM, kInetKey, "AutoConfigURL", "file:///" + installedPac)});
  Judge("a script served by localhost.", {Hij(kU, kInetKey, "AutoConfigURL", "http://localhost.:9000/p.pac"),
                                          Twin(kM, kInetKey, "AutoConfigURL", "http://10.0.0.5/p.pac")});
}

// A loopback proxy is judged by the program that listens on its port: one in a folder users can
// write is a hijack even on a managed machine; an installed one stays on a home machine.
TEST_F(ShippedEvidence, ALoopbackProxyIsJudgedByWhatServesIt) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 1), 0);
  int len = sizeof a;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  // This test program serves it; its folder's list decides.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string folder = NameFromWide(self);
  TYtkUserScript* script = MainUserScript();
  ASSERT_TRUE(script->ExecuteScriptText(
      "", "begin OutRes := LocalPortOwner(" + std::to_string(ntohs(a.sin_port)) + ") end.", false, ""));
  if (script->OutResult.empty()) {
    closesocket(s);
    WSACleanup();
    GTEST_SKIP() << "Wine's TCP owner table gives every listening socket process id 0";
  }
  EXPECT_TRUE(SameText(script->OutResult, folder)) << script->OutResult;
  folder = AnsiLowerCase(folder.substr(0, folder.find_last_of('\\')));
  const EvPlace managed{kM, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer",
                        "http://wsus.corp.example"};
  EvidenceLists()[folder] = kUserMadeSddl;
  Judge("served from a user's folder, managed", {Dword(kU, kInetKey, "ProxyEnable", 1, 0)},
        {managed, {kU, kInetKey, "ProxyServer", server}});
  EvidenceLists()[folder] = kAdminMadeSddl;
  Judge("served by an installed program, at home", {{kU, kInetKey, "ProxyEnable", "1", "", true, 4}},
        {{kU, kInetKey, "ProxyServer", server}});
  closesocket(s);
  WSACleanup();
}

// A block of a security program or a rescue tool goes whatever its name, and a debugger that
// sends any program to a system program of Windows; a game a parent forbids stays.
TEST_F(ShippedEvidence, BlocksOfSecurityToolsGoByWhatTheyAre) {
  const std::string dis = kPolExp + "\\DisallowRun";
  std::vector<EvPlace> places = {Twin(kU, dis, "1", "game.exe")};
  int n = 2;
  for (const char* tool : {"kvrt.exe", "rkill.exe", "SUPERAntiSpyware.exe", "esetonlinescanner.exe", "MBSetup.exe"})
    places.push_back(Hij(kU, dis, std::to_string(n++), tool));
  Judge("DisallowRun", places, {{kU, kPolExp, "DisallowRun", "1", "", false, 4}});
  Judge("debuggers", {Hij(kM, kIfeoKey + "rkill.exe", "Debugger", "svchost.exe"),
                      Hij(kM, kIfeoKey + "mbam.exe", "Debugger", "svchost.exe"),
                      Hij(kM, kIfeoKey + "notepad.exe", "Debugger", windows_ + "\\system32\\svchost.exe -k x"),
                      Twin(kM, kIfeoKey + "wordpad.exe", "Debugger", "\"" + installed_ + "tool.exe\" /e")});
}

// A start page on a host that only holds a known name before a "\" or an "@" is that host's.
TEST_F(ShippedEvidence, APageIsCountedByTheHostBrowsersOpen) {
  const std::string ie = "Software\\Microsoft\\Internet Explorer\\Main";
  Judge("backslash", {Hij(kU, ie, "Start Page", "http://x\\.google.com/", "about:blank")});
  Judge("at", {Hij(kU, ie, "Start Page", "http://www.google.com@x.example/", "about:blank")});
  const std::string chrome = "SOFTWARE\\Policies\\Google\\Chrome";
  Judge("a policy page of a public host that holds .corp.",
        {Hij(kM, chrome, "HomepageLocation", "http://portal.corp.evil-host.com/"),
         Twin(kM, "SOFTWARE\\Policies\\Microsoft\\Edge", "HomepageLocation", "http://portal.lan/")});
}

// Stage 9 reads a command prompt's AutoRun by the same files as the check: a payload behind
// "if exist" or a chain is the user's, the administrator's own start-up is only offered.
TEST_F(ShippedEvidence, TheWizardJudgesACommandPromptAutoRunByTheFilesItRuns) {
  Install({{"tsw.ytk", WizardBaseFile(ytktest::ShippedWizard("tsw.txt"))}});
  const struct {
    const char* name;
    EvPlace place;
    const char* level;
  } rows[] = {
      {"the administrator's own", Twin(kM, kCmd, "AutoRun", "\"" + installed_ + "init.cmd\" inject & echo on"), "1"},
      {"if exist", Hij(kU, kCmd, "AutoRun", "if exist " + user_ + "a.cmd " + user_ + "a.cmd"), "2"},
      {"a chain", Hij(kU, kCmd, "AutoRun", "\"" + installed_ + "init.cmd\" & " + user_ + "e.exe"), "2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    Put(r.place);
    // Sections other wizard runs of this thread left would stand among the lines read.
    Ctx().XMLLogger.Clear();
    EXPECT_EQ(ExecuteWizard("tsw", 1, -1, nullptr, nullptr, false, 7), 1);
    const std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(Trim(items[1]), std::string("<ITEM ID=\"7\" Level=\"") + r.level + "\" Fixed=\"0\" />");
    Ctx().XMLLogger.DeleteSection("WIZARD-TSW");
    SetDefaultRegistryApi(&mem_);
  }
}

}  // namespace
}  // namespace ytk
