// The shipped troubleshooting-wizard bases through the wizard engine over the in-memory registry:
// a clean Windows raises nothing, each planted problem is found at its level, fixed, found no
// more, and undone from the wizard's backup file; a set-up an administrator makes on purpose
// beside it stays and the report offers its line; a repair that cannot write is not reported as
// done; the report's bases change nothing and offer repair lines that work. The checks that judge
// files are in ShippedBasesWinTest.cpp.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedWizardTestUtil.h"

namespace ytktest {
namespace {

struct WizardCase {
  const char* db;
  int id;
  int level;
  std::vector<RegVal> plant;
  std::vector<RegVal> fixed;  // what the fix leaves (Type 0: the value is gone)
};

const char* const kIeMain = "Software\\Microsoft\\Internet Explorer\\Main";
const char* const kIfc = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{6C1F1A4E-33D4-4B8B-9E37-1B2A7C2D9A10}";

std::string Ifeo(const char* exe) { return std::string(kIfeo) + "\\" + exe; }

const std::vector<WizardCase>& WizardCases() {
  static const std::string regedit = Ifeo("regedit.exe"), msconfig = Ifeo("msconfig.exe"),
                           cmd = Ifeo("cmd.exe"), explorer = Ifeo("explorer.exe");
  static const std::string cp = std::string(kIePolicies) + "\\Control Panel", rs = std::string(kIePolicies) + "\\Restrictions";
  static const std::string hidden = std::string(kAdvFolder) + "\\Hidden\\SHOWALL", ext = std::string(kAdvFolder) + "\\HideFileExt";
  const char* userWl = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  const char* cmdPol = "Software\\Policies\\Microsoft\\Windows\\System";
  static const std::vector<WizardCase> cases = {
      {"tsw", 1, 3, {Sz(kLM, kWinlogon, "Shell", "explorer.exe C:\\Users\\Public\\svchost.exe")},
       {Sz(kLM, kWinlogon, "Shell", "explorer.exe")}},
      {"tsw", 1, 3, {Sz(kCU, userWl, "Shell", "C:\\Users\\Public\\shell.exe")}, {Gone(kCU, userWl, "Shell")}},
      {"tsw", 2, 3, {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,C:\\Temp\\u.exe,")},
       {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,")}},
      {"tsw", 3, 3, {Sz(kLM, kWinlogon, "Taskman", "C:\\Windows\\Temp\\tm.exe")}, {Gone(kLM, kWinlogon, "Taskman")}},
      {"tsw", 3, 3, {Sz(kLM, kWinlogon, "System", "C:\\Windows\\Temp\\sys.exe")}, {Sz(kLM, kWinlogon, "System", "")}},
      {"tsw", 4, 2, {Dw(kCU, kPolSystem, "DisableTaskMgr", 1)}, {Gone(kCU, kPolSystem, "DisableTaskMgr")}},
      {"tsw", 4, 2, {Dw(kLM, kPolSystem, "DisableTaskMgr", 1)}, {Gone(kLM, kPolSystem, "DisableTaskMgr")}},
      {"tsw", 5, 2, {Dw(kCU, kPolSystem, "DisableRegistryTools", 1)}, {Gone(kCU, kPolSystem, "DisableRegistryTools")}},
      {"tsw", 5, 2, {Dw(kLM, kPolSystem, "DisableRegistryTools", 2)}, {Gone(kLM, kPolSystem, "DisableRegistryTools")}},
      {"tsw", 6, 2, {Dw(kCU, cmdPol, "DisableCMD", 2)}, {Gone(kCU, cmdPol, "DisableCMD")}},
      {"tsw", 8, 3, {Sz(kCR, ".exe", "", "evilfile")}, {Sz(kCR, ".exe", "", "exefile")}},
      {"tsw", 9, 3, {Sz(kCR, "exefile\\shell\\open\\command", "", "C:\\Temp\\hook.exe \"%1\" %*")},
       {Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*")}},

      {"bt", 1, 2, {Dw(kCU, kPolExplorer, "NoRun", 1)}, {Gone(kCU, kPolExplorer, "NoRun")}},
      {"bt", 2, 2, {Dw(kLM, kPolExplorer, "NoFolderOptions", 1)}, {Gone(kLM, kPolExplorer, "NoFolderOptions")}},
      {"bt", 3, 2, {Dw(kCU, kPolExplorer, "NoControlPanel", 1)}, {Gone(kCU, kPolExplorer, "NoControlPanel")}},
      {"bt", 4, 2, {Dw(kCU, kPolExplorer, "NoDrives", 0x03FFFFFF)}, {Gone(kCU, kPolExplorer, "NoDrives")}},
      {"bt", 5, 2, {Dw(kLM, kPolExplorer, "NoViewOnDrive", 4)}, {Gone(kLM, kPolExplorer, "NoViewOnDrive")}},
      {"bt", 6, 2, {Dw(kCU, kPolExplorer, "DisallowRun", 1)}, {Gone(kCU, kPolExplorer, "DisallowRun")}},
      {"bt", 7, 3, {Dw(kLM, hidden.c_str(), "CheckedValue", 0)}, {Dw(kLM, hidden.c_str(), "CheckedValue", 1)}},
      {"bt", 7, 3, {Sz(kLM, hidden.c_str(), "CheckedValue", "2")}, {Dw(kLM, hidden.c_str(), "CheckedValue", 1)}},
      {"bt", 8, 2, {Dw(kLM, ext.c_str(), "UncheckedValue", 1)}, {Dw(kLM, ext.c_str(), "UncheckedValue", 0)}},

      {"prt", 1, 2, {Dw(kCU, cp.c_str(), "HomePage", 1)}, {Gone(kCU, cp.c_str(), "HomePage")}},
      {"prt", 2, 2, {Dw(kLM, rs.c_str(), "NoBrowserOptions", 1)}, {Gone(kLM, rs.c_str(), "NoBrowserOptions")}},
      {"prt", 3, 2, {Sz(kCU, kIeMain, "Start Page", "C:\\Users\\Public\\start.htm")},
       {Sz(kCU, kIeMain, "Start Page", "about:blank")}},
      {"prt", 3, 2, {Sz(kCU, kIeMain, "Start Page", "file:///C:/ProgramData/p.html")},
       {Sz(kCU, kIeMain, "Start Page", "about:blank")}},
      {"prt", 4, 2, {Sz(kLM, "SOFTWARE\\Microsoft\\Internet Explorer\\Main", "Start Page", "C:\\Users\\Public\\p.htm")},
       {Sz(kLM, "SOFTWARE\\Microsoft\\Internet Explorer\\Main", "Start Page", "about:blank")}},
      {"prt", 5, 2, {Sz(kCU, kIeMain, "Search Page", "c:\\windows\\temp\\find.html")}, {Gone(kCU, kIeMain, "Search Page")}},
      {"prt", 6, 1, {Sz(kCU, kIeMain, "Window Title", "Browser provided by Someone")}, {Gone(kCU, kIeMain, "Window Title")}},
      {"prt", 7, 1, {Dw(kCU, rs.c_str(), "NoBrowserContextMenu", 1)}, {Gone(kCU, rs.c_str(), "NoBrowserContextMenu")}},
      {"prt", 8, 1, {Dw(kCU, cp.c_str(), "AdvancedTab", 1)}, {Gone(kCU, cp.c_str(), "AdvancedTab")}},

      {"scu", 1, 3, {Ex(kLM, kTcpip, "DataBasePath", "C:\\ProgramData\\net\\etc")},
       {Ex(kLM, kTcpip, "DataBasePath", "%SystemRoot%\\System32\\drivers\\etc")}},
      {"scu", 2, 2, {Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "http=127.0.0.1:8080")},
       {Dw(kCU, kInetSettings, "ProxyEnable", 0)}},
      {"scu", 3, 1, {Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "proxy.example.com:3128")},
       {Dw(kCU, kInetSettings, "ProxyEnable", 0)}},
      {"scu", 4, 2, {Sz(kCU, kInetSettings, "AutoConfigURL", "file://C:/ProgramData/p.pac")},
       {Gone(kCU, kInetSettings, "AutoConfigURL")}},
      {"scu", 4, 2, {Sz(kCU, kInetSettings, "AutoConfigURL", "http://localhost:9000/proxy.pac")},
       {Gone(kCU, kInetSettings, "AutoConfigURL")}},
      {"scu", 5, 2, {Dw(kCU, cp.c_str(), "Proxy", 1)}, {Gone(kCU, cp.c_str(), "Proxy")}},
      {"scu", 6, 2, {Dw(kLM, cp.c_str(), "Connection Settings", 1)}, {Gone(kLM, cp.c_str(), "Connection Settings")}},
      {"scu", 7, 2, {Dw(kCU, cp.c_str(), "ConnectionsTab", 1)}, {Gone(kCU, cp.c_str(), "ConnectionsTab")}},
      {"scu", 8, 1, {Sz(kLM, kTcpip, "NameServer", "85.255.112.1,85.255.112.2")}, {Sz(kLM, kTcpip, "NameServer", "")}},
      {"scu", 9, 1, {Sz(kLM, kIfc, "NameServer", "85.255.112.1")},
       {Sz(kLM, kIfc, "NameServer", ""), Sz(kLM, kIfc, "DhcpNameServer", "192.168.1.1")}},

      {"bth", 2, 3, {Sz(kLM, regedit.c_str(), "Debugger", "C:\\Temp\\x.exe")}, {Gone(kLM, regedit.c_str(), "Debugger")}},
      {"bth", 3, 3, {Sz(kLM, msconfig.c_str(), "Debugger", "ntsd -d")}, {Gone(kLM, msconfig.c_str(), "Debugger")}},
      {"bth", 4, 3, {Sz(kLM, cmd.c_str(), "Debugger", "C:\\Temp\\x.exe")}, {Gone(kLM, cmd.c_str(), "Debugger")}},
      {"bth", 5, 3, {Sz(kLM, explorer.c_str(), "Debugger", "C:\\Temp\\x.exe")}, {Gone(kLM, explorer.c_str(), "Debugger")}},
      {"bth", 6, 3, {Sz(kCR, ".scr", "", "txtfile"), Sz(kCR, ".com", "", "evil")},
       {Sz(kCR, ".scr", "", "scrfile"), Sz(kCR, ".com", "", "comfile"), Sz(kCR, ".pif", "", "piffile")}},
      {"bth", 7, 3, {Sz(kCR, ".bat", "", "evil")}, {Sz(kCR, ".bat", "", "batfile"), Sz(kCR, ".cmd", "", "cmdfile")}},
      {"bth", 8, 2, {Sz(kCR, ".reg", "", "evilfile")}, {Sz(kCR, ".reg", "", "regfile")}},
      // A type named like an editor's whose command starts another program is no editor.
      {"bth", 8, 2,
       {Sz(kCR, ".reg", "", "Notepad.Reg"), Sz(kCR, "Notepad.Reg\\shell\\open\\command", "", "C:\\Users\\Public\\notepad.exe \"%1\"")},
       {Sz(kCR, ".reg", "", "regfile")}},
      {"bth", 9, 3,
       {Sz(kCR, "batfile\\shell\\open\\command", "", "C:\\Temp\\w.exe \"%1\""),
        Sz(kCR, "scrfile\\shell\\open\\command", "", "\"%1\" %*")},
       {Sz(kCR, "batfile\\shell\\open\\command", "", "\"%1\" %*"), Sz(kCR, "scrfile\\shell\\open\\command", "", "\"%1\" /S"),
        Sz(kCR, "comfile\\shell\\open\\command", "", "\"%1\" %*")}},
  };
  return cases;
}

class ShippedWizard : public ShippedWizardBaseTest {};

TEST_F(ShippedWizard, EachPlantedProblemIsFoundAtItsLevelFixedAndUndoneFromTheBackup) {
  for (const WizardCase& c : WizardCases()) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(std::string(c.db) + "." + std::to_string(c.id) + " " + c.plant[0].key + " | " + c.plant[0].name +
                   (wide ? " (64-bit)" : " (32-bit)"));
      is64 = wide;
      ResetRegistry(CleanWindows());
      Plant(c.plant);
      const std::vector<std::string> planted = ScriptPlaces();
      const std::string section = "WIZARD-" + ytk::AnsiUpperCase(c.db);

      // Found at exactly its level, and nothing changes while only checking.
      ExpectFoundAtItsLevel(c.db, c.id, c.level);
      EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");

      EXPECT_EQ(Wizard(c.db, 1, 1, true, c.id), 1);
      EXPECT_EQ(Items(section), std::vector<std::string>{"<ITEM ID=\"" + std::to_string(c.id) + "\" Level=\"" +
                                                         std::to_string(c.level) + "\" Fixed=\"1\" />"});
      for (const RegVal& v : c.fixed) EXPECT_EQ(ValueMismatch(v), "");
      EXPECT_EQ(Wizard(c.db, 1, -1, false, c.id), 0) << "the fix did not cure it";

      // The backup file keeps the repair under the script's own id, which the wizard window undoes.
      const std::string file = ytk::WizardBackupFileName(c.db);
      ytk::TQBackupEngine engine;
      ASSERT_TRUE(LoadWizardBackup(engine, file)) << file;
      EXPECT_TRUE(engine.HasBackupID(ytk::WizardBackupID(c.db, c.id)));
      engine.Restore(ytk::WizardBackupID(c.db, c.id), true);
      EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
      std::remove(file.c_str());
    }
  }
}

TEST_F(ShippedWizard, ACleanWindowsAndAnEmptyRegistryRaiseNothing) {
  // Values a clean machine may hold in another spelling than the common one.
  const std::string taskmgr = Ifeo("taskmgr.exe");
  const std::vector<RegVal> variants = {
      Sz(kLM, kWinlogon, "Shell", "%SystemRoot%\\explorer.exe"),
      Sz(kLM, kWinlogon, "Userinit", "userinit.exe"),
      Sz(kLM, kTcpip, "DataBasePath", "C:\\WINDOWS\\system32\\drivers\\etc\\"),
      Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\"  %*"),
      Sz(kCR, ".exe", "", "ExeFile"),
      Dw(kCU, kInetSettings, "ProxyEnable", 0),
      Sz(kCU, kInetSettings, "ProxyServer", "127.0.0.1:8080"),  // switched off
      Sz(kCU, kInetSettings, "AutoConfigURL", ""),
      Dw(kCU, kPolExplorer, "NoDrives", 0),
      Dw(kCU, kPolSystem, "DisableTaskMgr", 0),
      Sz(kCU, kIeMain, "Start Page", "about:blank"),
      Sz(kLM, taskmgr.c_str(), "Debugger", ""),
  };
  for (const char* db : {"tsw", "bt", "prt", "scu", "bth", "esc", "net"}) {
    for (int setup = 0; setup < 3; ++setup) {
      for (bool wide : {true, false}) {
        SCOPED_TRACE(std::string(db) + (setup == 0 ? " clean" : setup == 1 ? " variants" : " empty") +
                     (wide ? " 64-bit" : " 32-bit"));
        is64 = wide;
        ResetRegistry(setup == 2 ? std::vector<RegVal>{} : CleanWindows());
        if (setup == 1) Plant(variants);
        ExpectNothingFound(db);
      }
    }
  }
}

// Set-ups administrators make on purpose, each beside a hijack the same fixing takes away: the
// fixing leaves them and the report offers their lines for the technician to choose.
struct LegitCase {
  const char* name;
  const char* db;          // the base whose fixing must leave the set-up
  int check, fix;          // how that fixing runs
  std::vector<RegVal> hijack, fixed;
  std::vector<RegVal> kept;  // the set-up, planted and expected unchanged
  const char* report;        // the report base that offers its line, or null
  const char* offered;       // a text of that line's caption or command
};

TEST_F(ShippedWizard, SetUpsMadeOnPurposeStayBesideTheHijacksAndTheReportOffersThem) {
  const std::string staticIfc = std::string(kTcpip) + "\\Interfaces\\{0B7D2E11-5A6C-4F3B-8D2E-77A1C0FFEE01}";
  const std::string dhcpIfc = std::string(kTcpip) + "\\Interfaces\\{0B7D2E11-5A6C-4F3B-8D2E-77A1C0FFEE02}";
  const LegitCase cases[] = {
      {"a DNS server typed in on an interface with its address set by hand", "scu", 1, 1,
       {Sz(kLM, kIfc, "NameServer", "85.255.112.1")}, {Sz(kLM, kIfc, "NameServer", "")},
       {Dw(kLM, staticIfc.c_str(), "EnableDHCP", 0), Sz(kLM, staticIfc.c_str(), "NameServer", "10.0.0.53")}, "net",
       "$YTK5702"},
      {"a proxy on another host whose address holds 127.", "scu", 2, 2, {}, {},
       {Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "http=10.127.0.5:8080;https=10.127.0.5:8443")},
       "net", "ProxyEnable"},
      {"the office's configuration script", "scu", 2, 2, {}, {},
       {Sz(kCU, kInetSettings, "AutoConfigURL", "http://wpad.corp.example/proxy.pac")}, "net", "AutoConfigURL"},
      {"a DNS filter of the local network typed in on an interface that takes its address by DHCP", "scu", 1, 1,
       {Sz(kLM, kIfc, "NameServer", "85.255.112.1")}, {Sz(kLM, kIfc, "NameServer", "")},
       {Dw(kLM, dhcpIfc.c_str(), "EnableDHCP", 1), Sz(kLM, dhcpIfc.c_str(), "NameServer", "192.168.1.53 10.0.0.53")}, nullptr,
       nullptr},
      // On a machine whose updates come from the company's server, the browser's policies are
      // the company's; locking the browser's own options away is still a block.
      {"the browser's home page locked by the policy of a managed machine", "prt", 1, 1,
       {Dw(kCU, "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions", "NoBrowserOptions", 1)},
       {Gone(kCU, "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions", "NoBrowserOptions")},
       {Sz(kLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer", "http://wsus.corp.example:8530"),
        Dw(kCU, "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel", "HomePage", 1)},
       nullptr, nullptr},
      // A page of the intranet's share is the company's: the page a program left in Public goes.
      {"every new user's start page on the company's share", "prt", 1, 1,
       {Sz(kCU, kIeMain, "Start Page", "file:///C:/Users/Public/start.htm")}, {Sz(kCU, kIeMain, "Start Page", "about:blank")},
       {Sz(kLM, "SOFTWARE\\Microsoft\\Internet Explorer\\Main", "Start Page", "\\\\intranet\\pages\\start.htm")},
       nullptr, nullptr},
      {"registry files opened as text", "bth", 1, 1, {Sz(kCR, ".com", "", "evil")}, {Sz(kCR, ".com", "", "comfile")},
       {Sz(kCR, ".reg", "", "txtfile")}, nullptr, nullptr},
      {"registry files opened in the system's Notepad", "bth", 1, 1, {Sz(kCR, ".bat", "", "evil")},
       {Sz(kCR, ".bat", "", "batfile")},
       {Sz(kCR, ".reg", "", "Notepad.Reg"), Sz(kCR, "Notepad.Reg\\shell\\open\\command", "", "%SystemRoot%\\system32\\NOTEPAD.EXE %1")},
       nullptr, nullptr},
  };
  for (const LegitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry(CleanWindows());
    Plant(c.hijack);
    Plant(c.kept);
    Wizard(c.db, c.check, c.fix, true, -1);
    for (const RegVal& v : c.fixed) EXPECT_EQ(ValueMismatch(v), "") << "the hijack beside it was not fixed";
    for (const RegVal& v : c.kept) EXPECT_EQ(ValueMismatch(v), "");
    std::remove(ytk::WizardBackupFileName(c.db).c_str());
    if (!c.report) continue;
    ytk::Ctx().SysCheckMenu.clear();
    EXPECT_GE(Wizard(c.report, 3, 0, false, -1), 1);
    int offered = 0;
    for (const ytk::TScriptCmdDescr& m : ytk::Ctx().SysCheckMenu)
      offered += (m.Caption + " " + m.Command).find(c.offered) != std::string::npos;
    EXPECT_EQ(offered, 1) << c.offered;
  }
}

// The proxy and the configuration script are two choices: the report's line for one leaves the
// other as it is.
TEST_F(ShippedWizard, TheReportOffersTheProxyAndTheConfigurationScriptEachItsOwnLine) {
  Plant({Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "proxy.corp.example:3128"),
         Sz(kCU, kInetSettings, "AutoConfigURL", "http://wpad.corp.example/proxy.pac")});
  ytk::Ctx().SysCheckMenu.clear();
  EXPECT_EQ(Wizard("net", 3, 0, false, 2), 1);
  const std::vector<ytk::TScriptCmdDescr> menu = ytk::Ctx().SysCheckMenu;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].Caption, "$YTK2841: proxy.corp.example:3128");
  EXPECT_EQ(menu[1].Caption, "$YTK5703: http://wpad.corp.example/proxy.pac");
  EXPECT_TRUE(main->ExecuteScriptText("", "begin\n" + menu[1].Command + "\nend.", false, "")) << main->LastErrorMessage;
  EXPECT_EQ(ValueMismatch(Gone(kCU, kInetSettings, "AutoConfigURL")), "");
  EXPECT_EQ(ValueMismatch(Dw(kCU, kInetSettings, "ProxyEnable", 1)), "");
  EXPECT_TRUE(main->ExecuteScriptText("", "begin\n" + menu[0].Command + "\nend.", false, "")) << main->LastErrorMessage;
  EXPECT_EQ(ValueMismatch(Dw(kCU, kInetSettings, "ProxyEnable", 0)), "");
  EXPECT_EQ(ValueMismatch(Sz(kCU, kInetSettings, "ProxyServer", "proxy.corp.example:3128")), "");
}

// A repair whose change does not take (a key the script host cannot write, as on a run without
// administrator rights or under a deny entry) or that has nothing sound to write is not
// reported as done: no "fixed" line, Fixed="0", a level-10 line naming the place, and the value
// as it was.
TEST_F(ShippedWizard, ARepairThatDoesNotTakeIsNotReportedAsDone) {
  const std::string cp = std::string(kIePolicies) + "\\Control Panel";
  struct Case {
    const char* name;
    const char* db;
    int id;
    std::vector<RegVal> plant;
    ytk::RootKey lockedRoot;  // 0: nothing locked
    const char* lockedKey;
    bool noWindowsFolder;
    const char* named;  // the level-10 line that names the place
  } cases[] = {
      {"Winlogon read-only", "tsw", 1, {Sz(kLM, kWinlogon, "Shell", "C:\\Users\\Public\\shell.exe")}, kLM, kWinlogon, false,
       "$YTK5500: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon, Shell"},
      {"a policy key read-only", "bt", 1, {Dw(kCU, kPolExplorer, "NoRun", 1)}, kCU, kPolExplorer, false,
       "$YTK5500: HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer, NoRun"},
      {"a browser policy read-only", "prt", 1, {Dw(kLM, cp.c_str(), "HomePage", 1)}, kLM, cp.c_str(), false,
       "$YTK5500: HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel, HomePage"},
      {"a file type read-only", "bth", 6, {Sz(kCR, ".com", "", "evil")}, kCR, ".com", false,
       "$YTK5500: HKEY_CLASSES_ROOT\\.com"},
      {"no Windows folder to build Userinit from", "tsw", 2,
       {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,C:\\Temp\\u.exe,")}, 0, nullptr, true,
       "$YTK5701: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon, Userinit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A registry of the test's own, where a key can be made read-only.
    ytk::MemRegistryApi mem;
    ytk::IRegistryApi* prev = ytk::SetDefaultRegistryApi(&mem);
    for (const RegVal& v : CleanWindows()) PutValue(v);
    for (const RegVal& v : c.plant) PutValue(v);
    if (c.lockedKey) {
      ASSERT_TRUE(mem.RestrictKey(c.lockedRoot, c.lockedKey, ytk::kKeyRead));
    }
    platform.windows = c.noWindowsFolder ? "" : "C:\\Windows";
    const std::vector<std::string> planted = ScriptPlaces();
    std::vector<std::pair<std::string, int32_t>> lines;
    ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
    EXPECT_EQ(Wizard(c.db, 1, 1, true, c.id), 1);
    ytk::ThreadCtx().Logger->SetOnLog(nullptr);
    EXPECT_EQ(Items("WIZARD-" + ytk::AnsiUpperCase(c.db)).size(), 1u);
    for (const std::string& item : Items("WIZARD-" + ytk::AnsiUpperCase(c.db)))
      EXPECT_NE(item.find("Fixed=\"0\""), std::string::npos) << item;
    int named = 0, notRepaired = 0;
    for (const auto& [t, level] : lines) {
      EXPECT_EQ(t.find("$YTK1600"), std::string::npos) << t;
      named += t == c.named && level == ytk::kLogError;
      notRepaired += t.find("$YTK5700") != std::string::npos && level == ytk::kLogError;
    }
    EXPECT_EQ(named, 1) << c.named;
    EXPECT_EQ(notRepaired, 1);
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
    ytk::SetDefaultRegistryApi(prev);
    std::remove(ytk::WizardBackupFileName(c.db).c_str());
  }
}

struct ReportCase {
  const char* db;
  int id;
  std::vector<RegVal> plant;
  std::vector<RegVal> repaired;  // what the offered repair lines leave
};

TEST_F(ShippedWizard, ReportBasesChangeNothingAndOfferRepairLinesThatWork) {
  const std::string regedit = Ifeo("regedit.exe");
  // Names from the machine go into the cure lines as literals that compile back to themselves.
  const std::string odd = Ifeo("o'brien\t.exe"), oddIfc = std::string(kTcpip) + "\\Interfaces\\{6C1F'1A4E}";
  const ReportCase cases[] = {
      {"esc", 1, {Sz(kLM, kWinlogon, "Shell", "explorer.exe,C:\\Temp\\x.exe")}, {Sz(kLM, kWinlogon, "Shell", "explorer.exe")}},
      // A program of the system's name in another folder is another program.
      {"esc", 1, {Sz(kLM, kWinlogon, "Shell", "C:\\Users\\Public\\explorer.exe")}, {Sz(kLM, kWinlogon, "Shell", "explorer.exe")}},
      {"esc", 2, {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,C:\\Temp\\u.exe")},
       {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,")}},
      {"esc", 2, {Sz(kLM, kWinlogon, "Userinit", "C:\\Users\\Public\\userinit.exe,")},
       {Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,")}},
      {"esc", 3, {Sz(kLM, regedit.c_str(), "Debugger", "C:\\Temp\\o'clock.exe")}, {Gone(kLM, regedit.c_str(), "Debugger")}},
      {"esc", 3, {Sz(kLM, odd.c_str(), "Debugger", "C:\\Temp\\x.exe")}, {Gone(kLM, odd.c_str(), "Debugger")}},
      {"esc", 4, {Sz(kLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs", "C:\\Temp\\a.dll")},
       {Sz(kLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs", "")}},
      {"esc", 5, {Sz(kCU, kCmdProc, "AutoRun", "C:\\Temp\\a.cmd")}, {Gone(kCU, kCmdProc, "AutoRun")}},
      {"esc", 6, {Sz(kCR, ".exe", "", "evilfile")}, {Sz(kCR, ".exe", "", "exefile")}},
      {"esc", 7, {Dw(kCU, kPolSystem, "DisableTaskMgr", 1), Dw(kLM, kPolExplorer, "NoRun", 1)},
       {Gone(kCU, kPolSystem, "DisableTaskMgr"), Gone(kLM, kPolExplorer, "NoRun")}},
      {"net", 1, {Ex(kLM, kTcpip, "DataBasePath", "C:\\ProgramData\\etc")},
       {Ex(kLM, kTcpip, "DataBasePath", "%SystemRoot%\\System32\\drivers\\etc")}},
      {"net", 2, {Sz(kCU, kInetSettings, "AutoConfigURL", "http://wpad.example/x.pac")}, {Gone(kCU, kInetSettings, "AutoConfigURL")}},
      {"net", 3, {Sz(kLM, kIfc, "NameServer", "85.255.112.1")}, {Sz(kLM, kIfc, "NameServer", "")}},
      {"net", 3, {Sz(kLM, oddIfc.c_str(), "NameServer", "85.255.112.1")}, {Sz(kLM, oddIfc.c_str(), "NameServer", "")}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::string(c.db) + "." + std::to_string(c.id));
    ResetRegistry(CleanWindows());
    Plant(c.plant);
    ytk::Ctx().SysCheckMenu.clear();
    const std::vector<std::string> planted = ScriptPlaces();
    // As the system-check report runs them: level 3, fix level 0, with backup. A line only
    // offered is said to be offered, never fixed.
    log.clear();
    EXPECT_EQ(Wizard(c.db, 3, 0, true, -1), 1);
    EXPECT_EQ(Items("WIZARD-" + ytk::AnsiUpperCase(c.db)),
              std::vector<std::string>{"<ITEM ID=\"" + std::to_string(c.id) + "\" Level=\"3\" Fixed=\"0\" Offered=\"1\" />"});
    int offeredLines = 0;
    for (const std::string& l : log) {
      EXPECT_EQ(l.find("$YTK1600"), std::string::npos) << l;
      offeredLines += l.rfind(" >>> ", 0) == 0 && l.find(" - $YTK7501") != std::string::npos;
    }
    EXPECT_EQ(offeredLines, 1);
    EXPECT_FALSE(FileExists(ytk::WizardBackupFileName(c.db))) << "nothing changed, so nothing was kept to undo";
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
    ASSERT_FALSE(ytk::Ctx().SysCheckMenu.empty());
    std::string body;
    for (const ytk::TScriptCmdDescr& m : ytk::Ctx().SysCheckMenu) {
      EXPECT_EQ(m.Caption.rfind("$YTK", 0), 0u) << m.Caption;
      body += m.Command + "\n";
    }
    EXPECT_TRUE(main->ExecuteScriptText("", "begin\n" + body + "end.", false, "")) << body << main->LastErrorMessage;
    for (const RegVal& v : c.repaired) EXPECT_EQ(ValueMismatch(v), "");
    EXPECT_EQ(Wizard(c.db, 3, 0, false, -1), 0) << "the offered lines did not repair it";
  }
}

// The scan's stage 9 fails to repair the Shell at a key locked against the program; the
// system-check report that follows in the same run offers the Shell's line: it says "offered",
// never "fixed", and its XML item carries no Fixed="1".
TEST_F(ShippedWizard, AnOfferedLineAfterTheRunsFailedRepairIsNotCalledFixed) {
  ytk::MemRegistryApi mem;
  ytk::IRegistryApi* prev = ytk::SetDefaultRegistryApi(&mem);
  for (const RegVal& v : CleanWindows()) PutValue(v);
  PutValue(Sz(kLM, kWinlogon, "Shell", "explorer.exe C:\\Users\\Public\\svchost.exe"));
  ASSERT_TRUE(mem.RestrictKey(kLM, kWinlogon, ytk::kKeyRead));
  std::vector<std::pair<std::string, int32_t>> lines;
  ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
  Wizard("tsw", 2, 2, true, -1);
  ytk::Ctx().SysCheckMenu.clear();
  Wizard("esc", 3, 0, true, -1);
  ytk::ThreadCtx().Logger->SetOnLog(nullptr);
  int notRepaired = 0, offered = 0;
  for (const auto& [t, level] : lines) {
    EXPECT_EQ(t.find("$YTK1600"), std::string::npos) << t;
    notRepaired += t.rfind(" >>> ", 0) == 0 && t.find(" - $YTK5700") != std::string::npos && level == ytk::kLogError;
    offered += t.rfind(" >>> ", 0) == 0 && t.find(" - $YTK7501") != std::string::npos;
  }
  EXPECT_EQ(notRepaired, 1);
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(Items("WIZARD-ESC"), std::vector<std::string>{"<ITEM ID=\"1\" Level=\"3\" Fixed=\"0\" Offered=\"1\" />"});
  for (const std::string& item : Items("WIZARD-TSW")) EXPECT_NE(item.find("Fixed=\"0\""), std::string::npos) << item;
  EXPECT_FALSE(ytk::Ctx().SysCheckMenu.empty());
  EXPECT_EQ(ValueMismatch(Sz(kLM, kWinlogon, "Shell", "explorer.exe C:\\Users\\Public\\svchost.exe")), "");
  ytk::SetDefaultRegistryApi(prev);
  std::remove(ytk::WizardBackupFileName("tsw").c_str());
}

// With the backup folder unwritable, no stage of a fixing scan changes anything: stages 7 and 8
// (the batch runs) and stage 9 (the wizard) each find their hijacks, repair none, and say so in
// one line naming their backup file.
TEST_F(ShippedWizard, NoStageRepairsWithoutAWritableBackup) {
#ifdef _WIN32
  // A file where the backup folder has to be.
  ASSERT_TRUE(WriteFileBytes(work.File("Backup"), "x"));
#else
  // A folder where each probe of the backup file has to be made.
  for (const char* b : {"syscheck", "sysipu", "tsw"})
    ASSERT_TRUE(std::filesystem::create_directory(ytk::WizardBackupFileName(b) + ".probe"));
#endif
  Plant({Sz(kLM, kWinlogon, "Taskman", "C:\\ProgramData\\tm.exe"),
         Sz(kCR, "exefile\\shell\\open\\command", "", "C:\\Temp\\hook.exe \"%1\" %*"),
         Dw(kLM, "SOFTWARE\\Policies\\Microsoft\\Windows Defender", "DisableAntiSpyware", 1)});
  const std::vector<std::string> planted = ScriptPlaces();
  log.clear();
  warnings.clear();
  ytk::ExecuteSysChkEV(nullptr, true);
  ytk::ExecuteSysChkIPU(nullptr, true);
  EXPECT_EQ(Wizard("tsw", 2, 2, true, -1), 2);
  EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
  std::vector<std::string> gate;
  for (const std::string& l : log) {
    if (l.rfind("$YTK5509 ", 0) == 0) gate.push_back(l);
    EXPECT_NE(l.rfind(" >>> ", 0), 0u) << l;
  }
  EXPECT_EQ(gate, (std::vector<std::string>{"$YTK5509 " + ytk::WizardBackupFileName("syscheck"),
                                            "$YTK5509 " + ytk::WizardBackupFileName("sysipu"),
                                            "$YTK5509 " + ytk::WizardBackupFileName("tsw")}));
  // Each hijack is still named.
  int named = 0;
  for (const std::string& w : warnings)
    named += w.find("Taskman") != std::string::npos || w.find("DisableAntiSpyware") != std::string::npos ||
             w.rfind(" >> ", 0) == 0;
  EXPECT_GE(named, 4);
  for (const std::string& item : Items("WIZARD-TSW")) EXPECT_NE(item.find("Fixed=\"0\""), std::string::npos) << item;
}

// A repair offered for each of several places names its place: the report's list would
// otherwise show the same line twice for different repairs.
TEST_F(ShippedWizard, RepairLinesOfferedPerPlaceNameTheirPlace) {
  const std::string ifc2 = std::string(kTcpip) + "\\Interfaces\\{0B7D2E11-5A6C-4F3B-8D2E-77A1C0FFEE01}";
  struct Case {
    const char* db;
    std::vector<RegVal> plant;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"esc",
       {Sz(kLM, kCmdProc, "AutoRun", "C:\\Temp\\a.cmd"), Sz(kCU, kCmdProc, "AutoRun", "C:\\Temp\\b.cmd")},
       {std::string("$YTK2824: HKEY_LOCAL_MACHINE\\") + kCmdProc, std::string("$YTK2824: HKEY_CURRENT_USER\\") + kCmdProc}},
      {"esc",
       {Dw(kCU, kPolSystem, "DisableTaskMgr", 1), Dw(kLM, kPolSystem, "DisableTaskMgr", 1)},
       {std::string("$YTK2826 DisableTaskMgr: HKEY_CURRENT_USER\\") + kPolSystem,
        std::string("$YTK2826 DisableTaskMgr: HKEY_LOCAL_MACHINE\\") + kPolSystem}},
      {"net",
       {Sz(kLM, kIfc, "NameServer", "85.255.112.1"), Sz(kLM, ifc2.c_str(), "NameServer", "85.255.112.2")},
       {std::string("$YTK2842: HKEY_LOCAL_MACHINE\\") + kIfc, "$YTK2842: HKEY_LOCAL_MACHINE\\" + ifc2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions[0]);
    ResetRegistry(CleanWindows());
    Plant(c.plant);
    ytk::Ctx().SysCheckMenu.clear();
    EXPECT_EQ(Wizard(c.db, 3, 0, false, -1), 1);
    std::vector<std::string> got;
    for (const ytk::TScriptCmdDescr& m : ytk::Ctx().SysCheckMenu)
      if (m.Caption.rfind(c.captions[0].substr(0, 8), 0) == 0) got.push_back(m.Caption);
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.captions;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace ytktest
