// The shipped system-check and vulnerability bases through the engine's own batch runs, over the
// in-memory registry: every script's hijack planted at once is named at level 2 with its place,
// gets its cure line, is repaired by the fixing run and comes back through the run's registry
// backup; the set-ups administrators make on purpose in the same places are named and offered
// but left by the fixing run; a change the registry refuses is never called a repair; the cure
// lines of both bases stay for the report and repair what they name; the values a clean Windows
// and a clean Wine prefix hold raise nothing.
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "../engine/ScriptRunFixtures.h"
#include "ShippedBases.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/removal/qBackupEngine.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

// A value as planted or as expected: absent, or its type and bytes.
struct Data {
  bool absent = true;
  uint32_t type = 0;
  std::string bytes;
};
Data Absent() { return {}; }
Data Sz(const std::string& s) { return {false, kRegSz, s + std::string(1, '\0')}; }
Data Expand(const std::string& s) { return {false, kRegExpandSz, s + std::string(1, '\0')}; }
Data Multi(const std::string& s) { return {false, kRegMultiSz, s}; }
Data Dw(uint32_t v) { return {false, kRegDword, std::string(reinterpret_cast<const char*>(&v), 4)}; }
// A multi-string of the items, each ended by a NUL, and the closing NUL.
Data MultiOf(const std::vector<std::string>& items) {
  std::string bytes;
  for (const std::string& i : items) bytes += i + '\0';
  return Multi(bytes + '\0');
}

struct Place {
  RootKey root;
  std::string key, name;
  // Repaired: after the fixing run, or for a kept place after its cure line.
  Data planted, repaired;
  // False: a value of a sound system that has to stay unnamed and unchanged.
  bool hijack = true;
  // A set-up made on purpose: named and offered in the report, left by the fixing run.
  bool kept = false;
};

// A value of a sound system: it has to stay unnamed and unchanged.
Place Clean(RootKey root, const std::string& key, const std::string& name, const Data& d) {
  return {root, key, name, d, d, false};
}
// A set-up made on purpose; Cured is what the report's cure line makes of it.
Place Kept(RootKey root, const std::string& key, const std::string& name, const Data& d, const Data& cured) {
  return {root, key, name, d, cured, true, true};
}

struct Row {
  const char* script;  // its file in the manifest
  std::vector<Place> places;
  // Its fixing run asks the library's file functions, which only the Windows build has.
  bool windowsFiles = false;
};

const char* FullRoot(RootKey r) { return r == kHkeyCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

const std::string kWinlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kIfeo = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\";
const std::string kClasses = "SOFTWARE\\Classes\\";
const std::string kPolSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const std::string kPolExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const std::string kInet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const std::string kTcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const std::string kIE = "Software\\Microsoft\\Internet Explorer\\Main";
const std::string kSafeBoot = "SYSTEM\\CurrentControlSet\\Control\\SafeBoot";
const std::string kFolder = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\";
const std::string kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::string kLsa = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
const std::string kFirewall = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
const std::string kDefender = "SOFTWARE\\Policies\\Microsoft\\Windows Defender";
const std::string kStartupDefault = "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";

const std::string kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const std::string kCmdProcessor = "Software\\Microsoft\\Command Processor";

const RootKey M = kHkeyLocalMachine, U = kHkeyCurrentUser;

// Tool: a program file that is there.
// Installed: the folder of installed software's programs.
std::vector<Row> SystemCheckRows(const std::string& windows, const std::string& tool, const std::string& installed) {
  const std::string ownUserinit = windows + "\\system32\\userinit.exe,";
  return {
      {"winlogon_shell.pas",
       {{M, kWinlogon, "Shell", Sz("explorer.exe, C:\\ProgramData\\svc.exe"), Sz("explorer.exe")},
        {U, kWinlogon, "Shell", Sz("C:\\Users\\Public\\desk.exe"), Absent()},
        // The policy's Shell wins over Winlogon's; a look-alike path is not the system's.
        {M, kPolSystem, "Shell", Sz("C:\\ProgramData\\kiosk.exe"), Absent()},
        {U, kPolSystem, "Shell", Sz("C:\\Users\\Public\\explorer.exe"), Absent()}}},
      {"winlogon_userinit.pas",
       {{M, kWinlogon, "Userinit", Sz(ownUserinit + "C:\\Windows\\system32\\sdra64.exe,"), Sz(ownUserinit)}}},
      {"winlogon_taskman.pas",
       {{M, kWinlogon, "Taskman", Sz("C:\\ProgramData\\tm.exe"), Absent()},
        {M, kWinlogon, "System", Sz("C:\\ProgramData\\sys.exe"), Sz("")}}},
      {"ifeo_debugger.pas",
       {{M, kIfeo + "taskmgr.exe", "Debugger", Sz("C:\\ProgramData\\d.exe"), Absent()},
        // A task manager of another name replaced by an installed process explorer: left. In
        // front of a security product a debugger is a block, even when it names a system program.
        Kept(M, kIfeo + "taskmgr2.exe", "Debugger", Sz("\"" + tool + "\" /e"), Absent()),
        {M, kIfeo + "avp.exe", "Debugger", Sz("svchost.exe"), Absent()},
        {M, kIfeo + "notepad.exe", "GlobalFlag", Dw(0), Dw(0), false}},
       true},
      {"appinit_dlls.pas",
       {{M, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs", Sz("C:\\ProgramData\\hook.dll"), Sz("")},
        {M, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs",
         Sz("C:\\ProgramData\\hook32.dll"), Sz("")}}},
      {"open_commands.pas",
       {{M, kClasses + "exefile\\shell\\open\\command", "", Sz("C:\\ProgramData\\w.exe \"%1\" %*"), Sz("\"%1\" %*")},
        {U, "Software\\Classes\\scrfile\\shell\\open\\command", "", Sz("C:\\ProgramData\\s.exe \"%1\" /S"), Absent()},
        {M, kClasses + "comfile\\shell\\open\\command", "", Sz("\"%1\"  %*"), Sz("\"%1\"  %*"), false}}},
      {"extension_classes.pas",
       {{M, kClasses + ".com", "", Sz("evilfile"), Sz("comfile")},
        {U, "Software\\Classes\\.js", "", Sz("runfile"), Sz("JSFile")},
        {M, kClasses + ".vbs", "", Sz("vbsfile"), Sz("vbsfile"), false},
        // Scripts shown in an editor instead of run: a protection; a program shown so is broken.
        Clean(M, kClasses + "txtfile\\shell\\open\\command", "", Expand("%SystemRoot%\\system32\\NOTEPAD.EXE %1")),
        Kept(M, kClasses + ".reg", "", Sz("txtfile"), Sz("regfile")),
        Clean(U, "Software\\Classes\\JSEdit\\shell\\open\\command", "", Sz("\"" + installed + "editor.exe\" \"%1\"")),
        Kept(M, kClasses + ".js", "", Sz("JSEdit"), Sz("JSFile")),
        {U, "Software\\Classes\\.exe", "", Sz("txtfile"), Sz("exefile")}},
       true},
      {"policy_taskmgr.pas",
       {{U, kPolSystem, "DisableTaskMgr", Dw(1), Absent()}, {M, kPolSystem, "DisableTaskMgr", Dw(0), Dw(0), false}}},
      {"policy_regtools.pas", {{M, kPolSystem, "DisableRegistryTools", Dw(2), Absent()}}},
      {"policy_cmd.pas", {{U, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", Dw(1), Absent()}}},
      {"policy_norun.pas", {{U, kPolExplorer, "NoRun", Dw(1), Absent()}}},
      {"policy_folderoptions.pas", {{M, kPolExplorer, "NoFolderOptions", Dw(1), Absent()}}},
      {"policy_controlpanel.pas", {{U, kPolExplorer, "NoControlPanel", Dw(1), Absent()}}},
      {"proxy_server.pas",
       // A proxy on this machine; its server stays for a proxy of the user's own.
       {{U, kInet, "ProxyEnable", Dw(1), Dw(0)},
        Clean(U, kInet, "ProxyServer", Sz("http=127.0.0.1:8080;https=127.0.0.1:8080"))}},
      {"proxy_autoconfig.pas",
       {{U, kInet, "AutoConfigURL", Sz("http://127.0.0.1:8118/p.pac"), Absent()},
        Kept(M, kInet, "AutoConfigURL", Sz("http://10.0.0.5/p.pac"), Absent())}},
      {"dns_servers.pas",
       {{M, kTcpip + "\\Interfaces\\{5F1A}", "NameServer", Sz("6.6.6.6,7.7.7.7"), Sz("")},
        Clean(M, kTcpip + "\\Interfaces\\{5F1A}", "EnableDHCP", Dw(1)),
        {M, kTcpip + "\\Interfaces\\{7C2B}", "NameServer", Sz(""), Sz(""), false},
        // A fixed address with its servers typed in: a domain member's own.
        Clean(M, kTcpip + "\\Interfaces\\{9D3C}", "EnableDHCP", Dw(0)),
        Kept(M, kTcpip + "\\Interfaces\\{9D3C}", "NameServer", Sz("10.0.0.2 10.0.0.3"), Sz(""))}},
      {"start_page.pas",
       {{U, kIE, "Start Page", Sz("http://start.adware.example/?id=1"), Sz("about:blank")},
        // A known host's name in front of a foreign one is the foreign one.
        {U, kIE, "Default_Page_URL", Sz("http://www.msn.com.adware.example/"), Sz("about:blank")},
        {M, kIE, "Default_Page_URL", Sz("https://www.winehq.org"), Sz("https://www.winehq.org"), false},
        {M, kIE, "Start Page", Sz("http://go.microsoft.com/fwlink/p/?LinkId=255141"),
         Sz("http://go.microsoft.com/fwlink/p/?LinkId=255141"), false}}},
      {"search_page.pas",
       {{M, kIE, "Search Page", Sz("http://search.adware.example/q"), Sz("http://go.microsoft.com/fwlink/?LinkId=54896")},
        {U, kIE, "Search Page", Sz("https://www.google.com"), Sz("https://www.google.com"), false}}},
      {"safeboot.pas",
       {{M, kSafeBoot, "AlternateShell", Sz("C:\\ProgramData\\sh.exe"), Sz("cmd.exe")},
        {M, kSafeBoot + "\\Minimal\\vga.sys", "", Sz("Driver"), Sz("Driver"), false}}},
      {"hidden_files.pas", {{M, kFolder + "Hidden\\SHOWALL", "CheckedValue", Dw(0), Dw(1)}}},
      {"hide_extensions.pas", {{M, kFolder + "HideFileExt", "UncheckedValue", Dw(1), Dw(0)}}},
      {"boot_execute.pas",
       // The disk check scheduled for the next start stays with the system's own.
       {{M, kSessionManager, "BootExecute",
         MultiOf({"autocheck autochk /r \\??\\D:", "C:\\ProgramData\\b.exe", "autocheck autochk *"}),
         MultiOf({"autocheck autochk /r \\??\\D:", "autocheck autochk *"})}}},
      {"cmd_autorun.pas",
       // "if exist" runs the file it names: one in ProgramData is a user's, whatever the first word.
       {{U, kCmdProcessor, "AutoRun", Sz("C:\\ProgramData\\a.cmd"), Absent()},
        {M, kCmdProcessor, "AutoRun", Sz("if exist \"C:\\ProgramData\\hook.bat\" \"C:\\ProgramData\\hook.bat\""),
         Absent()}},
       true},
      {"appcert_dlls.pas", {{M, kSessionManager + "\\AppCertDlls", "x", Sz("C:\\ProgramData\\x.dll"), Absent()}}},
      {"startup_folder.pas",
       {{U, kShellFolders, "Startup", Expand("C:\\ProgramData\\Hidden"), Expand(kStartupDefault)},
        {M, kShellFolders, "Common Startup", Expand("%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"),
         Expand("%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"), false}}},
  };
}

std::vector<Row> VulnerabilityRows() {
  return {
      {"uac_off.pas", {{M, kPolSystem, "EnableLUA", Dw(0), Dw(1)}}},
      // "Never notify" writes both; the repair puts both back as Windows has them.
      {"uac_prompt.pas",
       {{M, kPolSystem, "ConsentPromptBehaviorAdmin", Dw(0), Dw(5)},
        {M, kPolSystem, "PromptOnSecureDesktop", Dw(0), Dw(1), false}}},
      {"firewall_off.pas",
       {{M, kFirewall + "StandardProfile", "EnableFirewall", Dw(0), Dw(1)},
        // Windows has no firewall policy: the repair removes the one that switches it off.
        {M, "SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\PublicProfile", "EnableFirewall", Dw(0), Absent()},
        {M, kFirewall + "DomainProfile", "EnableFirewall", Dw(1), Dw(1), false}}},
      {"updates_off.pas",
       {{M, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "NoAutoUpdate", Dw(1), Absent()},
        {M, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "AUOptions", Dw(4), Dw(4), false}}},
      {"defender_off.pas", {{M, kDefender, "DisableAntiSpyware", Dw(1), Absent()}}},
      {"realtime_off.pas", {{M, kDefender + "\\Real-Time Protection", "DisableRealtimeMonitoring", Dw(1), Absent()}}},
      {"autorun_drives.pas",
       {{U, kPolExplorer, "NoDriveTypeAutoRun", Dw(0), Dw(0xFF)},
        {M, kPolExplorer, "NoDriveTypeAutoRun", Dw(0x91), Dw(0x91), false}}},
      {"anonymous_accounts.pas", {{M, kLsa, "RestrictAnonymousSAM", Dw(0), Dw(1)}}},
      {"anonymous_everyone.pas", {{M, kLsa, "EveryoneIncludesAnonymous", Dw(1), Dw(0)}}},
      {"lm_hash.pas", {{M, kLsa, "NoLMHash", Dw(0), Dw(1)}}},
      {"lm_auth.pas", {{M, kLsa, "LmCompatibilityLevel", Dw(1), Absent()}}},
      // No value means SMB1 on wherever it is installed: only a 0 switches it off.
      {"smb1_on.pas", {{M, "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Parameters", "SMB1", Dw(1), Dw(0)}}},
      {"security_notices.pas", {{M, "SOFTWARE\\Microsoft\\Security Center", "FirewallDisableNotify", Dw(1), Absent()}}},
      {"system_restore_off.pas",
       {{M, "SOFTWARE\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableSR", Dw(1), Absent()}}},
  };
}

class ShippedChecks : public ScriptRuns {
 protected:
  ShippedChecks() : prevApi_(SetDefaultRegistryApi(&mem)) {
#ifndef _WIN32
    // The Windows folder the system would report; natively there is none to ask.
    platform.windows = "C:\\Windows";
    SetScriptPlatformForTest(&platform);
#endif
    InitUserScript();  // the real script host in place of the fixture's played one
#ifdef _WIN32
    removal_.WorkFolderRoot = work_.Path();
#else
    // The program's work paths hold backslashes, which the host writes as part of a file name:
    // natively "Backup\syscheck.zbk" is one file of that name in the test's own folder.
    char cwd[4096];
    savedCwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    EXPECT_EQ(::chdir(work_.Path().c_str()), 0);
    removal_.WorkFolderRoot = "";
    // The readers turn those backslashes into folders, so the written file is read back (as the
    // run does to verify its backup) through a link of the folder form.
    std::error_code ec;
    std::filesystem::create_directory("Backup", ec);
    for (const char* base : {"syscheck", "sysipu"}) {
      const std::string written = WizardBackupFileName(base);
      std::string read = written;
      std::replace(read.begin(), read.end(), '\\', '/');
      std::filesystem::create_symlink("../" + written, read, ec);
    }
#endif
    windows = HostOut("OutRes := GetWindowsDirectoryPath");
    if (!windows.empty()) windows.pop_back();
    // Programs of installed software: there, under Program Files, where no user can write.
#ifdef _WIN32
    const char* pf = std::getenv("ProgramFiles");
    installed = std::string(pf ? pf : "C:\\Program Files") + "\\ytk-test-" + std::to_string(::getpid()) + "\\";
    std::error_code made;
    std::filesystem::create_directories(installed, made);
    EXPECT_FALSE(made) << installed;
#else
    installed = "C:\\Program Files\\Tool\\";
#endif
    tool = installed + "procexp64.exe";
    for (const char* f : {"procexp64.exe", "kiosk.exe", "editor.exe", "init.cmd", "agent.dll", "bootscan.exe", "tm.exe", "macros.txt"})
      ytktest::WriteFileBytes(installed + f, "MZ");
  }
  ~ShippedChecks() override {
#ifdef _WIN32
    std::error_code ec;
    std::filesystem::remove_all(installed, ec);
#endif
    // Natively the Windows-form name lands beside the test as one odd file name.
    for (const char* base : {"syscheck", "sysipu"}) std::remove(WizardBackupFileName(base).c_str());
#ifndef _WIN32
    if (!savedCwd_.empty()) {
      EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    }
#endif
    SetDefaultRegistryApi(prevApi_);
    SetScriptPlatformForTest(nullptr);
    Ctx().SysCheckMenu.clear();
  }
  // What a script of the real host leaves in OutRes.
  static std::string HostOut(const std::string& statement) {
    TYtkUserScript* s = MainUserScript();
    EXPECT_TRUE(s && s->ExecuteScriptText("", "begin " + statement + " end.", false, "")) << statement;
    return s ? s->OutResult : std::string();
  }
  // Runs the cure lines the report offers for Places as one script of the real host.
  void RunCureLines(const std::vector<Place>& places) {
    std::string script = "begin\r\n";
    for (const TScriptCmdDescr& m : Ctx().SysCheckMenu)
      for (const Place& p : places)
        if (p.hijack && Names(m.Caption, p)) {
          script += m.Command + "\r\n";
          break;
        }
    script += "end.";
    EXPECT_TRUE(MainUserScript()->ExecuteScriptText("", script, false, "")) << script;
  }
  // Installs the manifest's base and remembers its script files in order.
  void InstallShipped(const char* entry, const char* manifest) {
    files.clear();
    InstallSysChk(entry, ytktest::ShippedScripts(manifest, &files));
  }
  int ScriptNumber(const std::string& file) const {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i] == file) return static_cast<int>(i) + 1;
    ADD_FAILURE() << file << " is not in the manifest";
    return 0;
  }
  void Put(const Place& p, const Data& d) {
    TRegistry r;
    r.RootKey = p.root;
    ASSERT_TRUE(r.OpenKey(p.key, true)) << p.key;
    if (d.absent) {
      r.DeleteValue(p.name);
    } else {
      r.WriteRawValue(p.name, d.type, d.bytes);
    }
  }
  Data Get(const Place& p) {
    TRegistry r;
    r.RootKey = p.root;
    Data d;
    if (r.OpenKeyReadOnly(p.key) && r.ReadRawValue(p.name, d.type, d.bytes)) d.absent = false;
    return d;
  }
  static std::string Where(const Place& p) {
    return std::string(FullRoot(p.root)) + "\\" + p.key + (p.name.empty() ? "" : ", " + p.name);
  }
  // Key paths are named as the scripts spell them: letter case does not count.
  static bool Names(const std::string& text, const Place& p) {
    return AnsiLowerCase(text).find(AnsiLowerCase(Where(p))) != std::string::npos;
  }
  int FindingsAbout(const Place& p) const {
    int n = 0;
    for (const auto& [text, level] : logs)
      n += level == kLogWarning && text.find("$YTK") != std::string::npos && Names(text, p) &&
           text.find(" >>> ") == std::string::npos;
    return n;
  }
  bool CureLineFor(const Place& p) const {
    for (const TScriptCmdDescr& m : Ctx().SysCheckMenu)
      if (Names(m.Caption, p) && m.Command.size() > 2 && m.Command[0] == ' ') return true;
    return false;
  }
  int Findings() const {
    int n = 0;
    for (const auto& l : logs) n += l.second >= kLogWarning;
    return n;
  }
  static void ExpectData(const Data& got, const Data& want, const std::string& what) {
    EXPECT_EQ(got.absent, want.absent) << what;
    if (!got.absent && !want.absent) {
      EXPECT_EQ(got.type, want.type) << what;
      EXPECT_EQ(got.bytes, want.bytes) << what;
    }
  }

  // Plants every row, runs the base to find, then to fix, then undoes each script's repair.
  void FindRepairAndUndo(const std::vector<Row>& rows, bool ipu) {
    for (const Row& row : rows)
      for (const Place& p : row.places) Put(p, p.planted);
    auto run = [ipu](bool fix) { ipu ? ExecuteSysChkIPU(nullptr, fix) : ExecuteSysChkEV(nullptr, fix); };
    const std::string backupFile = WizardBackupFileName(ipu ? "sysipu" : "syscheck");

    run(false);
    EXPECT_EQ(FailedRuns(), 0) << "a script did not compile or ended with an error";
    for (const Row& row : rows) {
      SCOPED_TRACE(row.script);
      for (const Place& p : row.places) {
        EXPECT_EQ(FindingsAbout(p), p.hijack ? 1 : 0) << Where(p);
        if (p.hijack) {
          EXPECT_TRUE(CureLineFor(p)) << Where(p);
        }
        ExpectData(Get(p), p.planted, "checking changed " + Where(p));
      }
    }
    EXPECT_FALSE(ytktest::FileExists(backupFile));

    logs.clear();
    run(true);
    for (const Row& row : rows) {
      if (!FixRunsHere(row)) continue;
      SCOPED_TRACE(row.script);
      for (const Place& p : row.places) {
        ExpectData(Get(p), p.kept ? p.planted : p.repaired, "repaired " + Where(p));
        if (!p.hijack) continue;
        EXPECT_EQ(RepairLinesAbout(p, p.kept ? " >>> $YTK5508: " : " >>> $YTK2690: "), 1) << Where(p);
      }
    }
    for (const auto& [text, level] : logs)
      if (!NeedsWindowsFiles(text)) {
        EXPECT_LT(level, kLogError) << text;
      }

    TQBackupEngine backup;
    ASSERT_TRUE(LoadBackupFile(backup, backupFile));
    for (const Row& row : rows) {
      if (!FixRunsHere(row)) continue;
      const std::string id = std::string(ipu ? "SYSIPU." : "SYSCHECK.") + std::to_string(ScriptNumber(row.script));
      EXPECT_TRUE(backup.HasBackupID(id)) << row.script;
      backup.Restore(id, false);
      for (const Place& p : row.places) ExpectData(Get(p), p.planted, std::string(row.script) + " undone " + Where(p));
    }
  }
  // The fixing run of a script whose judgement asks the file functions runs only under Wine.
  static bool FixRunsHere(const Row& row) {
#ifdef _WIN32
    (void)row;
    return true;
#else
    return !row.windowsFiles;
#endif
  }
  int RepairLinesAbout(const Place& p, const std::string& tag) const {
    int n = 0;
    for (const auto& [text, level] : logs) n += text.find(tag) != std::string::npos && Names(text, p);
    return n;
  }

  int LogsWith(const std::string& part) const {
    int n = 0;
    for (const auto& l : logs) n += l.first.find(part) != std::string::npos;
    return n;
  }
  // Scripts that ended with a run-time error. The hosts-file check reads its file through the
  // library's file functions, which only the Windows build has: natively it always ends so.
  int FailedRuns() const {
    int n = 0;
    for (const auto& l : logs) n += l.first.find("$YTK0664") != std::string::npos && !NeedsWindowsFiles(l.first);
    return n;
  }
  // Natively also the fixing runs of the debugger, AutoRun and extension checks, which ask whether a
  // program file is there, and the Startup folders' entries and winstart.bat, which are files.
  static bool NeedsWindowsFiles(const std::string& line) {
#ifdef _WIN32
    (void)line;
    return false;
#else
    for (const char* name :
         {"\"$YTK2413\"", "\"$YTK2403\"", "\"$YTK2423\"", "\"$YTK2406\"", "\"$YTK8101\"", "\"$YTK8718\""})
      if (line.find(name) != std::string::npos) return true;
    return false;
#endif
  }

  MemRegistryApi mem;
  std::vector<std::string> files;
  std::string windows, tool, installed;
  ytktest::FakeScriptPlatform platform;
  ytktest::TempDir work_;

 private:
  IRegistryApi* prevApi_;
  std::string savedCwd_;
  ytktest::OwnRemovalSettings removal_;
};

TEST_F(ShippedChecks, SystemCheckNamesCuresRepairsAndUndoesEveryHijack) {
  InstallShipped("syscheck.ytk", "syscheck.txt");
  const std::vector<Row> rows = SystemCheckRows(windows, tool, installed);
  for (const Row& row : rows) ScriptNumber(row.script);
  FindRepairAndUndo(rows, false);
}

TEST_F(ShippedChecks, VulnerabilityCheckNamesCuresRepairsAndUndoesEveryHole) {
  InstallShipped("sysipu.ytk", "sysipu.txt");
  FindRepairAndUndo(VulnerabilityRows(), true);
}

TEST_F(ShippedChecks, TheHostsFileIsNamedAndOnlyReported) {
#ifndef _WIN32
  GTEST_SKIP() << "natively the hosts file's folder is taken as a Windows path";
#endif
  ytktest::TempDir etc;
  const std::string hosts = etc.File("hosts");
  const std::string text =
      "# comment\r\n127.0.0.1       localhost\r\n::1 localhost # loopback\r\n\t10.9.8.7\twww.bank.example bank.example\r\n";
  ASSERT_TRUE(ytktest::WriteFileBytes(hosts, text));
  Put({M, kTcpip, "DataBasePath", Sz(etc.Path()), {}}, Sz(etc.Path()));
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, true);
  EXPECT_EQ(LogsWith("$YTK2413: " + hosts + ": 10.9.8.7 www.bank.example bank.example"), 1);
  EXPECT_EQ(Findings(), 1) << "the loopback lines are the system's own";
  ASSERT_EQ(Ctx().SysCheckMenu.size(), 1u);
  EXPECT_EQ(Ctx().SysCheckMenu[0].Command, " RemoveHostsLines('10.9.8.7 www.bank.example bank.example');")
      << "the cure removes the redirection alone";
  std::string after;
  ASSERT_TRUE(ytktest::ReadFileBytes(hosts, after));
  EXPECT_EQ(after, text);
}

// An image-file key whose name holds a line break: its cure line still compiles, so the cure
// script of the whole report runs, the genuine line with it; its log line stays one line.
TEST_F(ShippedChecks, AKeyNameWithALineBreakBreaksNeitherTheCureScriptNorTheLog) {
  const Place odd{M, kIfeo + "notepad.exe\r\nx", "Debugger", Sz("C:\\ProgramData\\gone\\n.exe"), Absent()};
  const Place genuine{M, kIfeo + "sethc.exe", "Debugger", Sz("C:\\ProgramData\\gone\\s.exe"), Absent()};
  Put(odd, odd.planted);
  Put(genuine, genuine.planted);
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  for (const auto& [text, level] : logs) EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(LogsWith("$YTK2403: HKEY_LOCAL_MACHINE\\" + kIfeo + "notepad.exe#13#10x, Debugger"), 1);
  ASSERT_EQ(Ctx().SysCheckMenu.size(), 2u);
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu) script += m.Command + "\r\n";
  EXPECT_TRUE(MainUserScript()->ExecuteScriptText("", script + "end.", false, "")) << script;
  ExpectData(Get(odd), Absent(), Where(odd));
  ExpectData(Get(genuine), Absent(), Where(genuine));
}

// A block list of thousands of lines is summed up in one line, and every redirection in it is
// named wherever it stands (an update server's and a bank's far down the list); the cure line
// removes those two lines alone, keeping the blocks and the comments.
TEST_F(ShippedChecks, ALongBlockListIsSummedUpAndEveryRedirectionInItNamed) {
#ifndef _WIN32
  GTEST_SKIP() << "natively the hosts file's folder is taken as a Windows path";
#endif
  ytktest::TempDir etc;
  const std::string hosts = etc.File("hosts");
  std::string text = "# a block list\r\n127.0.0.1 localhost\r\n::1 localhost\r\n";
  int blocks = 0;
  for (int i = 4; i <= 3000; ++i) {
    if (i == 2500) text += "203.0.113.9 update.antivirus.example\r\n";
    else if (i == 2600) text += "198.51.100.7\twww.bank.example bank.example\r\n";
    else if (i % 500 == 0) text += "# part " + std::to_string(i) + "\r\n";
    else {
      const char* to = i % 3 == 0 ? "0.0.0.0" : i % 3 == 1 ? "127.0.0.1" : "::";
      text += std::string(to) + " ads" + std::to_string(i) + ".example\r\n";
      ++blocks;
    }
  }
  ASSERT_TRUE(ytktest::WriteFileBytes(hosts, text));
  Put({M, kTcpip, "DataBasePath", Sz(etc.Path()), {}}, Sz(etc.Path()));
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  EXPECT_EQ(LogsWith("$YTK2413: " + hosts + ": 203.0.113.9 update.antivirus.example"), 1);
  EXPECT_EQ(LogsWith("$YTK2413: " + hosts + ": 198.51.100.7 www.bank.example bank.example"), 1);
  EXPECT_EQ(LogsWith("ads"), 0) << "no block is named by itself";
  EXPECT_EQ(LogsWith("$YTK8719 " + std::to_string(blocks) + " (" + hosts + ")"), 1);
  EXPECT_EQ(Findings(), 2);
  ASSERT_EQ(Ctx().SysCheckMenu.size(), 1u);
  const std::string cure = Ctx().SysCheckMenu[0].Command;
  ASSERT_EQ(cure.rfind(" RemoveHostsLines(", 0), 0u) << cure;
  EXPECT_EQ(HostOut("OutRes := IntToStr(" + Trim(cure.substr(0, cure.size() - 1)) + ")"), "2");
  std::string after;
  ASSERT_TRUE(ytktest::ReadFileBytes(hosts, after));
  EXPECT_EQ(after.find("update.antivirus.example"), std::string::npos);
  EXPECT_EQ(after.find("bank.example"), std::string::npos);
  const std::vector<std::string> lines = SplitTextLines(after);
  EXPECT_EQ(lines.size() + 2, SplitTextLines(text).size()) << "every other line stays";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "# part 1500"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ":: ads2999.example"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0.0.0.0 ads6.example"), 1);
  logs.clear();
  Ctx().SysCheckMenu.clear();
  ExecuteSysChkEV(nullptr, false);
  EXPECT_EQ(LogsWith("$YTK2413"), 0);
  EXPECT_EQ(LogsWith("$YTK8719 " + std::to_string(blocks) + " ("), 1);
}

// Windows' resolver reads a hijack line followed by four million empty lines (8 MB) without
// complaint: the line is named, and so is a file the check could not read to its end.
TEST_F(ShippedChecks, APaddedHostsFileIsJudgedAndSaidToBeNotFullyChecked) {
#ifndef _WIN32
  GTEST_SKIP() << "natively the hosts file's folder is taken as a Windows path";
#endif
  ytktest::TempDir etc;
  const std::string hosts = etc.File("hosts");
  std::string text = "10.9.8.7 www.bank.example\r\n";
  text.reserve(text.size() + 8000000);
  for (int i = 0; i < 4000000; ++i) text += "\r\n";
  ASSERT_TRUE(ytktest::WriteFileBytes(hosts, text));
  Put({M, kTcpip, "DataBasePath", Sz(etc.Path()), {}}, Sz(etc.Path()));
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  EXPECT_EQ(LogsWith("$YTK2413: " + hosts + ": 10.9.8.7 www.bank.example"), 1);
  EXPECT_EQ(LogsWith("$YTK5100: " + hosts + " ($YTK5101 " + std::to_string(text.size()) + ")"), 1);
  EXPECT_EQ(Findings(), 2);
  EXPECT_EQ(FailedRuns(), 0);
}

// An Explorer option whose value was deleted is named with its value said to be missing, not
// as if the value were shown.
TEST_F(ShippedChecks, AMissingExplorerOptionValueIsSaidToBeMissing) {
  Put({M, kFolder + "Hidden\\SHOWALL", "CheckedValue", {}, {}}, Absent());
  Put({M, kFolder + "HideFileExt", "UncheckedValue", {}, {}}, Absent());
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  EXPECT_EQ(LogsWith("$YTK2420: HKEY_LOCAL_MACHINE\\" + kFolder + "Hidden\\SHOWALL, CheckedValue $YTK3823"), 1);
  EXPECT_EQ(LogsWith("$YTK2421: HKEY_LOCAL_MACHINE\\" + kFolder + "HideFileExt, UncheckedValue $YTK3823"), 1);
}

// What a clean Windows 10 or 11 holds in the checked places, and the values a Wine prefix
// writes where they differ: none may be named, neither base may change anything.
TEST_F(ShippedChecks, CleanWindowsAndWineValuesRaiseNothing) {
  const std::vector<Place> clean = {
      Clean(M, kWinlogon, "Shell", Sz("explorer.exe")),
      Clean(M, kWinlogon, "Userinit", Sz(windows + "\\system32\\userinit.exe,")),
      Clean(M, kWinlogon, "System", Sz("")),
      Clean(M, kIfeo + "MsMpEng.exe", "MitigationOptions", Dw(0)),
      Clean(M, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs", Sz("")),
      Clean(M, kClasses + "exefile\\shell\\open\\command", "", Sz("\"%1\" %*")),
      Clean(M, kClasses + "batfile\\shell\\open\\command", "", Sz("\"%1\" %*")),
      Clean(M, kClasses + "scrfile\\shell\\open\\command", "", Sz("\"%1\" /S")),
      Clean(M, kClasses + ".exe", "", Sz("exefile")),
      Clean(M, kClasses + ".reg", "", Sz("regfile")),
      Clean(M, kClasses + ".js", "", Sz("JSFile")),
      Clean(M, kInet, "ProxyEnable", Dw(0)),
      Clean(U, kInet, "ProxyEnable", Dw(0)),
      Clean(U, kInet, "ProxyServer", Sz("")),
      Clean(M, kTcpip + "\\Interfaces\\{0A}", "NameServer", Sz("")),
      Clean(U, kIE, "Start Page", Sz("https://www.msn.com/?ocid=iehp")),
      Clean(U, kIE, "Search Page", Sz("http://go.microsoft.com/fwlink/?LinkId=54896")),
      Clean(M, kIE, "Default_Page_URL", Sz("http://go.microsoft.com/fwlink/p/?LinkId=255141")),
      Clean(M, kSafeBoot, "AlternateShell", Sz("cmd.exe")),
      Clean(M, kSafeBoot + "\\Minimal\\Base", "", Sz("Driver Group")),
      Clean(M, kSafeBoot + "\\Network\\Base", "", Sz("Driver Group")),
      Clean(M, kFolder + "Hidden\\SHOWALL", "CheckedValue", Dw(1)),
      Clean(M, kFolder + "HideFileExt", "UncheckedValue", Dw(0)),
      Clean(M, kFolder + "HideFileExt", "CheckedValue", Dw(1)),
      Clean(M, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
       Multi(std::string("autocheck autochk *\0\0", 21))),
      Clean(U, kShellFolders, "Startup", Expand(kStartupDefault)),
      Clean(M, kShellFolders, "Common Startup", Expand("%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup")),
      Clean(M, kPolSystem, "ConsentPromptBehaviorAdmin", Dw(5)),
      Clean(M, kPolSystem, "EnableLUA", Dw(1)),
      Clean(M, kFirewall + "StandardProfile", "EnableFirewall", Dw(1)),
      Clean(M, kFirewall + "PublicProfile", "EnableFirewall", Dw(1)),
      Clean(M, kPolExplorer, "NoDriveTypeAutoRun", Dw(0x91)),
      Clean(M, kLsa, "RestrictAnonymousSAM", Dw(1)),
      Clean(M, kLsa, "RestrictAnonymous", Dw(0)),
      Clean(M, kLsa, "EveryoneIncludesAnonymous", Dw(0)),
      Clean(M, kLsa, "NoLMHash", Dw(1)),
  };
  const std::vector<Place> wine = {
      Clean(M, kPolSystem, "EnableLUA", Dw(0)),  // and no prompt setting: Wine has no user account control
      Clean(U, kIE, "Start Page", Sz("https://www.winehq.org")),
      Clean(U, kIE, "Search Page", Sz("https://www.google.com")),
      Clean(U, kShellFolders, "StartUp", Expand("%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp")),
  };
  for (const auto* set : {&clean, &wine}) {
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    for (const Place& p : *set) Put(p, p.planted);
    logs.clear();
    InstallShipped("syscheck.ytk", "syscheck.txt");
    ExecuteSysChkEV(nullptr, true);
    const size_t checkMenu = Ctx().SysCheckMenu.size();
    InstallShipped("sysipu.ytk", "sysipu.txt");
    ExecuteSysChkIPU(nullptr, true);
    for (const auto& [text, level] : logs)
      if (!NeedsWindowsFiles(text)) {
        EXPECT_LT(level, kLogWarning) << text;
      }
    EXPECT_EQ(checkMenu + Ctx().SysCheckMenu.size(), 0u);
    for (const Place& p : *set) ExpectData(Get(p), p.planted, Where(p));
    EXPECT_FALSE(ytktest::FileExists(WizardBackupFileName("syscheck")));
    EXPECT_FALSE(ytktest::FileExists(WizardBackupFileName("sysipu")));
    SetDefaultRegistryApi(&mem);
  }
}

// Set-ups made on purpose in the places the checks read, each planted alone: the check names it
// and offers its cure line, the fixing run leaves it as it is, and the cure line, once the
// technician runs it, does what it offers. A scheduled disk check is not even named.
TEST_F(ShippedChecks, SetUpsMadeOnPurposeAreNamedOfferedAndLeft) {
  const std::string bat = installed + "init.cmd";
  const struct {
    const char* base;
    std::vector<Place> places;
    bool windowsFiles = false;
  } setups[] = {
      {"syscheck", {Kept(U, kInet, "ProxyEnable", Dw(1), Dw(0)), Clean(U, kInet, "ProxyServer", Sz("proxy.corp.example:8080"))}},
      // A company's proxy whose address holds "127." elsewhere than at its start.
      {"syscheck", {Kept(U, kInet, "ProxyEnable", Dw(1), Dw(0)), Clean(U, kInet, "ProxyServer", Sz("10.127.0.5:3128"))}},
      {"syscheck",
       // The administrator's macros; a macro file in Public, which any user can write, is a hijack.
       {Kept(U, kCmdProcessor, "AutoRun", Sz("doskey /macrofile=\"" + installed + "macros.txt\""), Absent()),
        Kept(M, kCmdProcessor, "AutoRun", Sz("chcp 65001>nul"), Absent())},
       true},
      {"syscheck",
       {Kept(U, kCmdProcessor, "AutoRun", Sz("\"" + bat + "\" inject"), Absent()),
        Kept(M, kCmdProcessor, "AutoRun", Sz("@\"" + installed + "init.cmd\" & echo on"), Absent())},
       true},
      {"syscheck", {Kept(M, kIfeo + "wordpad.exe", "Debugger", Sz(tool), Absent())}, true},
      {"syscheck",
       {Clean(M, kSessionManager, "BootExecute", MultiOf({"autocheck autochk /p \\??\\C:", "autocheck autochk *"}))}},
      {"syscheck",
       {Clean(M, kTcpip + "\\Interfaces\\{1A}", "EnableDHCP", Dw(0)),
        Kept(M, kTcpip + "\\Interfaces\\{1A}", "NameServer", Sz("192.168.10.1"), Sz(""))}},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(Where(setup.places[0]) + " = " + setup.places[0].planted.bytes);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    for (const Place& p : setup.places) Put(p, p.planted);
    const bool ipu = std::string(setup.base) == "sysipu";
    ipu ? InstallShipped("sysipu.ytk", "sysipu.txt") : InstallShipped("syscheck.ytk", "syscheck.txt");
    auto run = [ipu](bool fix) { ipu ? ExecuteSysChkIPU(nullptr, fix) : ExecuteSysChkEV(nullptr, fix); };
    logs.clear();
    Ctx().SysCheckMenu.clear();
    // Natively a fixing run that asks for files ends there: the finding is checked alone.
    const bool fix = FixRunsHere({"", {}, setup.windowsFiles});
    run(fix);
    for (const Place& p : setup.places) {
      EXPECT_EQ(FindingsAbout(p), p.hijack ? 1 : 0) << Where(p);
      EXPECT_EQ(CureLineFor(p), p.hijack) << Where(p);
      ExpectData(Get(p), p.planted, "fixing changed " + Where(p));
      EXPECT_EQ(RepairLinesAbout(p, " >>> $YTK2690: "), 0) << Where(p);
      if (fix && p.hijack) {
        EXPECT_EQ(RepairLinesAbout(p, " >>> $YTK5508: "), 1) << Where(p);
      }
    }
    RunCureLines(setup.places);
    for (const Place& p : setup.places) ExpectData(Get(p), p.repaired, "cure line of " + Where(p));
    SetDefaultRegistryApi(&mem);
  }
}

// A write the registry refuses (a key locked against the program) is named with its place and
// reason at level 10, and never called a repair; the value stays and no undo is kept for it.
TEST_F(ShippedChecks, ARefusedWriteIsNeverCalledARepair) {
  const struct {
    const char* entry;
    const char* manifest;
    Place place;
  } cases[] = {
      {"syscheck.ytk", "syscheck.txt",
       {M, kWinlogon, "Userinit", Sz(windows + "\\system32\\userinit.exe,C:\\ProgramData\\bank.exe,"),
        Sz(windows + "\\system32\\userinit.exe,C:\\ProgramData\\bank.exe,")}},
      {"sysipu.ytk", "sysipu.txt", {M, kDefender, "DisableAntiSpyware", Dw(1), Dw(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Where(c.place));
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    Put(c.place, c.place.planted);
    ASSERT_TRUE(fresh.RestrictKey(c.place.root, c.place.key, kKeyRead));
    InstallShipped(c.entry, c.manifest);
    logs.clear();
    std::string(c.entry) == "sysipu.ytk" ? ExecuteSysChkIPU(nullptr, true) : ExecuteSysChkEV(nullptr, true);
    EXPECT_EQ(FindingsAbout(c.place), 1);
    ExpectData(Get(c.place), c.place.planted, "after the refused write");
    EXPECT_EQ(RepairLinesAbout(c.place, " >>> $YTK2690: "), 0);
    int refused = 0, unchanged = 0;
    const std::string host = "$YTK5501 " + std::string(FullRoot(c.place.root)) + "\\" + c.place.key + "\\" +
                             c.place.name + " ($YTK5502)";
    for (const auto& [text, level] : logs) {
      refused += level == kLogError && SameText(text, host);
      unchanged += level == kLogError && text.find(" >>> $YTK5500: ") != std::string::npos && Names(text, c.place);
    }
    EXPECT_EQ(refused, 1) << host;
    EXPECT_EQ(unchanged, 1);
    // Nothing was changed, so nothing was kept to undo.
    EXPECT_FALSE(ytktest::FileExists(WizardBackupFileName(c.manifest)));
    SetDefaultRegistryApi(&mem);
  }
}

// Stages 7 and 8 of one scan: the report offers the cure lines of both, and run as the report's
// script they repair every place they name and compile as one script.
TEST_F(ShippedChecks, BothStagesCureLinesStayAndRepair) {
  std::vector<Place> all;
  for (const std::vector<Row>& rows : {SystemCheckRows(windows, tool, installed), VulnerabilityRows()})
    for (const Row& row : rows) all.insert(all.end(), row.places.begin(), row.places.end());
  for (const Place& p : all) Put(p, p.planted);
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  InstallShipped("sysipu.ytk", "sysipu.txt");
  ExecuteSysChkIPU(nullptr, false);
  for (const Place& p : all)
    if (p.hijack) {
      EXPECT_TRUE(CureLineFor(p)) << Where(p);
    }
  RunCureLines(all);
  for (const Place& p : all) ExpectData(Get(p), p.repaired, "cure line of " + Where(p));
}

// Names read from the machine reach the cure script as literals: a sub-key whose name holds a
// line break, or a quote, still gives a script that compiles and acts on that very key.
TEST_F(ShippedChecks, CureLinesQuoteTheNamesTheyRead) {
  const std::vector<Place> places = {
      {M, kIfeo + "notepad.exe\r\nx", "Debugger", Sz("C:\\ProgramData\\d.exe"), Absent()},
      Clean(M, kIfeo + "notepad.exe", "Debugger", Sz("C:\\ProgramData\\other.exe")),
      {M, kTcpip + "\\Interfaces\\{it's}", "NameServer", Sz("6.6.6.6"), Sz("")},
  };
  for (const Place& p : places) Put(p, p.planted);
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, false);
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu) script += m.Command + "\r\n";
  script += "end.";
  // The whole script: every line of the menu together, as the report's box holds them.
  ASSERT_TRUE(MainUserScript()->ExecuteScriptText("", script, true, "")) << script;
  RunCureLines({places[0], places[2]});
  ExpectData(Get(places[0]), Absent(), "the sub-key with the line break");
  ExpectData(Get(places[1]), places[1].planted, "the sub-key of the name before the break");
  ExpectData(Get(places[2]), Sz(""), "the interface with the quote");
}

// The Windows folder is the one the system reports: a SystemRoot variable pointing elsewhere
// changes neither the judgement nor the repair, and without a folder nothing is repaired.
TEST_F(ShippedChecks, UserinitIsJudgedAndRepairedByTheWindowsFolderOfTheSystem) {
  const struct {
    const char* windowsFolder;
    const char* planted;
    bool named;
    const char* repaired;  // null: unchanged
  } cases[] = {
      {"D:\\WinNT", "D:\\WinNT\\system32\\userinit.exe,", false, nullptr},
      {"D:\\WinNT", "D:\\WinNT\\system32\\userinit.exe,C:\\Users\\Public\\lock.exe,", true,
       "D:\\WinNT\\system32\\userinit.exe,"},
      // The variable's folder is not the system's.
      {"D:\\WinNT", "C:\\Elsewhere\\system32\\userinit.exe,", true, "D:\\WinNT\\system32\\userinit.exe,"},
      {"", "C:\\Windows\\system32\\userinit.exe,", false, nullptr},
      {"", "C:\\Windows\\system32\\userinit.exe,C:\\Users\\Public\\lock.exe,", true, nullptr},
  };
  ytktest::FakeScriptPlatform fake;
  fake.env["SystemRoot"] = "C:\\Elsewhere";
  SetScriptPlatformForTest(&fake);
  InstallShipped("syscheck.ytk", "syscheck.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.windowsFolder) + " | " + c.planted);
    fake.windows = c.windowsFolder;
    const Place p{M, kWinlogon, "Userinit", Sz(c.planted), Sz(c.repaired ? c.repaired : c.planted)};
    Put(p, p.planted);
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    EXPECT_EQ(FindingsAbout(p), c.named ? 1 : 0);
    ExpectData(Get(p), p.repaired, "Userinit");
    EXPECT_EQ(CureLineFor(p), c.repaired != nullptr);
    EXPECT_EQ(RepairLinesAbout(p, " >>> $YTK5507: "), c.named && !c.repaired ? 1 : 0);
  }
}

// Where the run's backup cannot be written, the fixing run repairs nothing and says why: what it
// finds is still named and offered.
TEST_F(ShippedChecks, NoRepairWhoseBackupCannotBeWritten) {
#ifdef _WIN32
  // A file where the backup folder has to be.
  ASSERT_TRUE(ytktest::WriteFileBytes(work_.File("Backup"), "x"));
#else
  // A folder where the file has to be written.
  ASSERT_TRUE(std::filesystem::create_directory(WizardBackupFileName("syscheck") + ".probe"));
#endif
  const Place p{M, kWinlogon, "Taskman", Sz("C:\\ProgramData\\tm.exe"), Sz("C:\\ProgramData\\tm.exe")};
  Put(p, p.planted);
  InstallShipped("syscheck.ytk", "syscheck.txt");
  ExecuteSysChkEV(nullptr, true);
  ExpectData(Get(p), p.planted, "Taskman");
  EXPECT_EQ(FindingsAbout(p), 1);
  EXPECT_TRUE(CureLineFor(p));
  EXPECT_EQ(RepairLinesAbout(p, " >>> "), 0);
  EXPECT_EQ(LogsWith("$YTK5509 " + WizardBackupFileName("syscheck")), 1);
}


// One machine holding, beside each hijack, the set-up of the same place made on purpose with its
// evidence (a program that is there under Program Files, a server of the local network, an
// anti-virus program registered with the security center), and a machine run by a company's
// update server: stages 7, 8 and 9 of a fixing scan together name every one, undo every hijack,
// leave every set-up with its cure line offered, and the troubleshooting wizard's Fix answers 2
// (offered, nothing changed) for what it only offers.
class StagesSevenToNine : public ShippedChecks {
 protected:
  // Installs the three bases of the stages as the program finds them.
  void InstallStages() {
    files.clear();
    std::vector<std::string> ipuFiles;
    Install({{"syscheck.ytk", SysChkBaseFile(ytktest::ShippedScripts("syscheck.txt", &files))},
             {"sysipu.ytk", SysChkBaseFile(ytktest::ShippedScripts("sysipu.txt", &ipuFiles))},
             {"tsw.ytk", WizardBaseFile(ytktest::ShippedWizard("tsw.txt"))}});
  }
  void RunStages() {
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    ExecuteSysChkIPU(nullptr, true);
    ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1);
  }
  // Every place named once; a hijack undone with its repair line, a set-up left with its line
  // and its cure offered.
  void ExpectJudged(const std::vector<Place>& places) {
    for (const Place& p : places) {
      SCOPED_TRACE(Where(p));
      EXPECT_EQ(FindingsAbout(p), p.hijack ? 1 : 0);
      EXPECT_EQ(CureLineFor(p), p.hijack);
      ExpectData(Get(p), p.kept ? p.planted : p.repaired, "after the stages");
      if (!p.hijack) continue;
      EXPECT_EQ(RepairLinesAbout(p, " >>> $YTK2690: "), p.kept ? 0 : 1);
      EXPECT_EQ(RepairLinesAbout(p, " >>> $YTK5508: "), p.kept ? 1 : 0);
    }
  }
  // What the troubleshooting wizard's script File answers to Check and to Fix, run alone.
  std::pair<int, int> WizardAnswers(const std::string& file) {
    const std::string text = ytktest::ShippedSource("wizard/" + file) + "\r\n" + WizardMainBlock(false);
    TYtkUserScript* s = MainUserScript();
    int check = -1, fix = -1;
    EXPECT_TRUE(s->ExecuteScriptText("CHECK", text, false, file) && TryStrToInt(s->OutResult, &check)) << file;
    EXPECT_TRUE(s->ExecuteScriptText("FIX", text, false, file) && TryStrToInt(s->OutResult, &fix)) << file;
    return {check, fix};
  }
  static Place Hijack(RootKey root, const std::string& key, const std::string& name, const Data& d, const Data& cured) {
    return {root, key, name, d, cured};
  }
};

TEST_F(StagesSevenToNine, HijacksAreUndoneAndSetUpsMadeOnPurposeLeftAndOffered) {
#ifndef _WIN32
  GTEST_SKIP() << "the judgement asks whether program files are there, which only the Windows build can";
#endif
  const std::string ifc = kTcpip + "\\Interfaces\\";
  const std::string ifc6 = "SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters\\Interfaces\\";
  const std::string disallow = kPolExplorer + "\\DisallowRun";
  const std::string windowsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  const std::vector<Place> places = {
      // A kiosk program as the machine's shell; a program in Public as the user's.
      Kept(M, kWinlogon, "Shell", Sz("\"" + installed + "kiosk.exe\""), Sz("explorer.exe")),
      Hijack(U, kWinlogon, "Shell", Sz("C:\\Users\\Public\\desk.exe"), Absent()),
      // The same by the policy of the user's custom interface, and one in ProgramData by the machine's.
      Kept(U, kPolSystem, "Shell", Sz(installed + "kiosk.exe"), Absent()),
      Hijack(M, kPolSystem, "Shell", Sz("C:\\ProgramData\\kiosk.exe"), Absent()),
      // A debugger in front of Task Manager and the Registry Editor is a block, whatever it
      // names; an installed process explorer in front of another program is the user's choice.
      Hijack(M, kIfeo + "taskmgr.exe", "Debugger", Sz("\"" + tool + "\""), Absent()),
      Hijack(M, kIfeo + "regedit.exe", "Debugger", Sz("svchost.exe"), Absent()),
      Hijack(M, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\msmpeng.exe",
             "Debugger", Sz("\"" + tool + "\""), Absent()),
      Kept(M, kIfeo + "wordpad.exe", "Debugger", Sz("\"" + tool + "\" /e"), Absent()),
      // An AppInit DLL of installed software; one in ProgramData in the 32-bit view.
      Kept(M, windowsKey, "AppInit_DLLs", Sz("\"" + installed + "agent.dll\""), Sz("")),
      Hijack(M, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs",
             Sz("C:\\ProgramData\\hook32.dll"), Sz("")),
      // The same for the DLLs every program that starts another loads.
      Kept(M, kSessionManager + "\\AppCertDlls", "agent", Sz(installed + "agent.dll"), Absent()),
      Hijack(M, kSessionManager + "\\AppCertDlls", "hook", Sz("C:\\ProgramData\\hook.dll"), Absent()),
      // Scripts opened in an installed editor; in a "notepad.exe" of a user-writable folder.
      Clean(M, kClasses + "JSEdit\\shell\\open\\command", "", Sz("\"" + installed + "editor.exe\" \"%1\"")),
      Kept(M, kClasses + ".js", "", Sz("JSEdit"), Sz("JSFile")),
      Clean(M, kClasses + "VBSEdit\\shell\\open\\command", "", Sz("C:\\Users\\Public\\notepad.exe %1")),
      Hijack(M, kClasses + ".vbs", "", Sz("VBSEdit"), Sz("VBSFile")),
      // A DNS filter of the local network typed on a DHCP interface; a foreign server on another,
      // and the same for IPv6.
      Clean(M, ifc + "{A1}", "EnableDHCP", Dw(1)),
      Kept(M, ifc + "{A1}", "NameServer", Sz("192.168.1.53"), Sz("")),
      Clean(M, ifc + "{B2}", "EnableDHCP", Dw(1)),
      Hijack(M, ifc + "{B2}", "NameServer", Sz("6.6.6.6,7.7.7.7"), Sz("")),
      Kept(M, ifc6 + "{C3}", "NameServer", Sz("fd00::53"), Sz("")),
      Hijack(M, ifc6 + "{D4}", "NameServer", Sz("2001:db8:6::6"), Sz("")),
      // A configuration script of the company's server; a trojan's served by this machine.
      Kept(M, kInet, "AutoConfigURL", Sz("http://10.0.0.5/proxy.pac"), Absent()),
      Hijack(U, kInet, "AutoConfigURL", Sz("http://127.0.0.1:8118/p.pac"), Absent()),
      // The machine-wide proxy, by policy, on this machine.
      Clean(M, "SOFTWARE\\Policies\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "ProxySettingsPerUser", Dw(0)),
      Clean(M, kInet, "ProxyServer", Sz("127.0.0.1:8080")),
      Hijack(M, kInet, "ProxyEnable", Dw(1), Dw(0)),
      // An installed command-prompt start-up; one in ProgramData in the 32-bit view.
      Kept(M, kCmdProcessor, "AutoRun", Sz("\"" + installed + "init.cmd\""), Absent()),
      Hijack(M, "SOFTWARE\\Wow6432Node\\Microsoft\\Command Processor", "AutoRun", Sz("C:\\ProgramData\\a.cmd"), Absent()),
      // An installed task manager of another maker; a program in ProgramData beside the logon.
      Kept(M, kWinlogon, "Taskman", Sz(installed + "tm.exe"), Absent()),
      Hijack(M, kWinlogon, "System", Sz("C:\\ProgramData\\sys.exe"), Sz("")),
      // A game a parent forbids, and the Registry Editor forbidden; a restriction to a few
      // programs on a machine no company runs.
      Clean(U, kPolExplorer, "DisallowRun", Dw(1)),
      Kept(U, disallow, "1", Sz("game.exe"), Absent()),
      Hijack(U, disallow, "2", Sz("regedit.exe"), Absent()),
      Hijack(U, kPolExplorer, "RestrictRun", Dw(1), Absent()),
      // A browser's policy home page of the intranet; a hijacker's search engine.
      Kept(M, "SOFTWARE\\Policies\\Microsoft\\Edge", "HomepageLocation", Sz("http://intranet/"), Absent()),
      Hijack(M, "SOFTWARE\\Policies\\Google\\Chrome", "DefaultSearchProviderSearchURL",
             Sz("http://search.hijack.example/?q={searchTerms}"), Absent()),
      // The system's protection off beside a registered anti-virus program; updates off with no
      // update server of a company.
      Clean(M, "SOFTWARE\\Microsoft\\Security Center\\Provider\\Av\\{0F2A}", "DISPLAYNAME", Sz("Example Antivirus")),
      Kept(M, kDefender, "DisableAntiSpyware", Dw(1), Absent()),
      Hijack(M, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "NoAutoUpdate", Dw(1), Absent()),
  };
  // A boot-time scan of installed anti-virus beside a program in ProgramData, in one value.
  const Place boot{M, kSessionManager, "BootExecute",
                   MultiOf({"autocheck autochk *", "\\??\\" + installed + "bootscan.exe", "C:\\ProgramData\\b.exe"}),
                   MultiOf({"autocheck autochk *", "\\??\\" + installed + "bootscan.exe"})};
  for (const Place& p : places) Put(p, p.planted);
  Put(boot, boot.planted);
  InstallStages();
  RunStages();
  EXPECT_EQ(FailedRuns(), 0);
  ExpectJudged(places);
  EXPECT_EQ(FindingsAbout(boot), 1);
  EXPECT_TRUE(CureLineFor(boot));
  ExpectData(Get(boot), boot.repaired, "BootExecute");
  EXPECT_EQ(RepairLinesAbout(boot, " >>> $YTK2690: "), 1);
  EXPECT_EQ(RepairLinesAbout(boot, " >>> $YTK5508: "), 1);
  // Stage 9 finds the kiosk shell and the task manager at the low level and only offers them.
  EXPECT_EQ(RepairLinesAbout(places[0], " >>> $YTK7500: "), 1);
  EXPECT_EQ(LogsWith(" >>> $YTK7500: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon, Taskman"), 1);
  EXPECT_EQ(WizardAnswers("tsw_shell.pas"), std::make_pair(2, 2));
  EXPECT_EQ(WizardAnswers("tsw_taskman.pas"), std::make_pair(2, 2));
  ExpectData(Get(places[0]), places[0].planted, "the kiosk shell after the wizard's Fix");
  // The report's cure lines, run by the technician, do what they offer.
  RunCureLines(places);
  for (const Place& p : places) ExpectData(Get(p), p.repaired, "cure line of " + Where(p));
}

// A machine whose updates come from the company's update server: its policies are the
// company's and stay, but a block of a system tool and a program in a user's folder still go.
TEST_F(StagesSevenToNine, OnAManagedMachineItsPoliciesStayAndBlocksStillGo) {
#ifndef _WIN32
  GTEST_SKIP() << "the judgement asks whether program files are there, which only the Windows build can";
#endif
  const std::vector<Place> places = {
      Clean(M, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer", Sz("http://wsus.corp.example:8530")),
      Kept(M, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "NoAutoUpdate", Dw(1), Absent()),
      Kept(M, kDefender, "DisableAntiSpyware", Dw(1), Absent()),
      Kept(M, kLsa, "LmCompatibilityLevel", Dw(1), Absent()),
      // An endpoint agent's configuration script served by this machine.
      Kept(M, kInet, "AutoConfigURL", Sz("http://127.0.0.1:9000/proxy.pac"), Absent()),
      Clean(M, kTcpip + "\\Interfaces\\{E5}", "EnableDHCP", Dw(1)),
      Kept(M, kTcpip + "\\Interfaces\\{E5}", "NameServer", Sz("8.8.8.8"), Sz("")),
      Kept(M, "SOFTWARE\\Policies\\Google\\Chrome", "HomepageLocation", Sz("https://portal.example.com/"), Absent()),
      Kept(U, kPolExplorer, "RestrictRun", Dw(1), Absent()),
      Hijack(U, kPolSystem, "DisableTaskMgr", Dw(1), Absent()),
      Hijack(M, kIfeo + "taskmgr.exe", "Debugger", Sz("\"" + tool + "\""), Absent()),
      Hijack(M, kWinlogon, "Shell", Sz("explorer.exe,C:\\Users\\Public\\x.exe"), Sz("explorer.exe")),
  };
  for (const Place& p : places) Put(p, p.planted);
  InstallStages();
  RunStages();
  EXPECT_EQ(FailedRuns(), 0);
  ExpectJudged(places);
  // The wizard's lock-out of a system tool is a block: stage 7 took it, so stage 9 finds none.
  EXPECT_EQ(WizardAnswers("tsw_taskmgr.pas").first, 0);
}
// A start or search page that a policy sets in the preference's place, or keeps with the
// HomePage lock: resetting the preference would change nothing the browser shows, so the fixing
// run says it did not repair it, naming the policy, and changes nothing; the report offers the
// policy values' removal beside the reset, and its script repairs both.
TEST_F(ShippedChecks, APageAPolicyOverridesIsNotCalledRepaired) {
  const std::string polMain = "Software\\Policies\\Microsoft\\Internet Explorer\\Main";
  const std::string lock = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
  const std::string adware = "http://start.adware.example/", search = "http://search.adware.example/q";
  const struct {
    const char* name;
    Place preference;
    std::vector<Place> policies;
  } cases[] = {
      {"the machine's policy start page",
       {U, kIE, "Start Page", Sz(adware), Sz("about:blank")},
       {{M, polMain, "Start Page", Sz(adware), Absent()}}},
      {"the user's policy start page and the lock",
       {M, kIE, "Start Page", Sz(adware), Sz("about:blank")},
       {{U, polMain, "Start Page", Sz(adware), Absent()}, {U, lock, "HomePage", Dw(1), Absent()}}},
      {"the lock alone", {U, kIE, "Start Page", Sz(adware), Sz("about:blank")}, {{M, lock, "HomePage", Dw(1), Absent()}}},
      {"the user's policy search page",
       {M, kIE, "Search Page", Sz(search), Sz("http://go.microsoft.com/fwlink/?LinkId=54896")},
       {{U, polMain, "Search Page", Sz(search), Absent()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    Put(c.preference, c.preference.planted);
    for (const Place& p : c.policies) Put(p, p.planted);
    InstallShipped("syscheck.ytk", "syscheck.txt");
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    EXPECT_EQ(FindingsAbout(c.preference), 1);
    ExpectData(Get(c.preference), c.preference.planted, "the preference");
    EXPECT_EQ(RepairLinesAbout(c.preference, " >>> $YTK2690: "), 0);
    int notRepaired = 0;
    for (const auto& [text, level] : logs) {
      bool namesAll = text.rfind(" >>> $YTK7502: ", 0) == 0 && Names(text, c.preference);
      for (const Place& p : c.policies) namesAll = namesAll && Names(text, p);
      // Left on purpose, not a failure: an information line.
      notRepaired += namesAll && level == kLogInfo;
    }
    EXPECT_EQ(notRepaired, 1);
    EXPECT_TRUE(CureLineFor(c.preference));
    for (const Place& p : c.policies) {
      ExpectData(Get(p), p.planted, "the policy " + Where(p));
      EXPECT_TRUE(CureLineFor(p)) << Where(p);
    }
    EXPECT_FALSE(ytktest::FileExists(WizardBackupFileName("syscheck"))) << "nothing changed, so nothing was kept to undo";
    std::vector<Place> all = c.policies;
    all.push_back(c.preference);
    RunCureLines(all);
    for (const Place& p : all) ExpectData(Get(p), p.repaired, "cure line of " + Where(p));
    SetDefaultRegistryApi(&mem);
  }
}

// The hosts check and its cure split the file's lines by one rule (CR, LF and CR LF each end a
// line), and a line is a comment only when its first non-blank character is '#': an entry is
// named, cleared by the cure line, which answers True, and not named again; the comments stay.
TEST_F(ShippedChecks, TheHostsCheckAndItsCureSplitLinesAlike) {
#ifndef _WIN32
  GTEST_SKIP() << "natively the hosts file's folder is taken as a Windows path";
#endif
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> comments;
  } cases[] = {
      {"an entry after a comment ended by CR", "# comment\r10.6.6.6 bank.example\r\n", {"# comment"}},
      {"lines ended by CR alone", "10.6.6.6 bank.example\r# end\r", {"# end"}},
      {"lines ended by LF alone", "# a\n10.6.6.6 bank.example\n", {"# a"}},
      {"an indented comment, no final break", " \t# indented\r\n10.6.6.6 bank.example", {" \t# indented"}},
      {"an entry with a comment after it", "10.6.6.6 bank.example # not a comment\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ytktest::TempDir etc;
    const std::string hosts = etc.File("hosts");
    ASSERT_TRUE(ytktest::WriteFileBytes(hosts, c.text));
    Put({M, kTcpip, "DataBasePath", Sz(etc.Path()), {}}, Sz(etc.Path()));
    InstallShipped("syscheck.ytk", "syscheck.txt");
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, false);
    EXPECT_EQ(LogsWith("$YTK2413: " + hosts + ": 10.6.6.6 bank.example"), 1);
    int cures = 0;
    std::string cure;
    for (const TScriptCmdDescr& m : Ctx().SysCheckMenu)
      if (m.Command.rfind(" RemoveHostsLines(", 0) == 0) {
        ++cures;
        cure = Trim(m.Command.substr(0, m.Command.size() - 1));
      }
    ASSERT_EQ(cures, 1);
    EXPECT_EQ(HostOut("if " + cure + " = 1 then OutRes := 'cleared' else OutRes := 'failed'"), "cleared");
    std::string after;
    ASSERT_TRUE(ytktest::ReadFileBytes(hosts, after));
    EXPECT_EQ(after.find("bank.example"), std::string::npos) << after;
    const std::vector<std::string> lines = SplitTextLines(after);
    for (const std::string& comment : c.comments)
      EXPECT_EQ(std::count(lines.begin(), lines.end(), comment), 1) << after;
    logs.clear();
    ExecuteSysChkEV(nullptr, false);
    EXPECT_EQ(LogsWith("$YTK2413"), 0);
  }
}

}  // namespace
}  // namespace ytk
