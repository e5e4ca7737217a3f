// Every start-up place of the report's autorun table and the other places today's malware takes
// (notify packages, print monitors, credential providers, LSA packages, netsh helpers, Explorer's
// start-up objects and hooks, Load and Run, the logon script, the elevating classes, the screen
// saver, the rest of the table's values and provider lists, Active Setup, browser add-ons and
// search hooks, scheduled tasks, forced extensions, the anti-malware's exclusions and hidden
// pages, software restriction rules, the blocks of shells and of cleaning tools, IFEO filters,
// TreatAs, a file type's default verb), through the engine's own batch runs over the in-memory
// registry, on a home and on a managed machine: each hijack (its payload in a user's folder) is
// named and offered, undone by the fixing run and read back, beside its deliberate twin, which is
// kept (and named and offered where Windows puts nothing there); the registry backup of the run
// brings every change back; Windows' own values of the same places raise nothing in any stage.
#include <windows.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "../engine/ScriptRunFixtures.h"
#include "ShippedBases.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/removal/qBackupEngine.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

const RootKey kStM = kHkeyLocalMachine, kStU = kHkeyCurrentUser, kStUsers = kHkeyUsers;
const std::string kStNtcv = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
const std::string kStCv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
const std::string kStControl = "SYSTEM\\CurrentControlSet\\Control\\";
const std::string kStServices = "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kStIfeo = kStNtcv + "Image File Execution Options\\";
const std::string kStClsid = "SOFTWARE\\Classes\\CLSID\\";
const std::string kStUserClsid = "Software\\Classes\\CLSID\\";
const std::string kStTaskCache = kStNtcv + "Schedule\\TaskCache\\";
// Another user's loaded hive.
const std::string kStOther = "S-1-5-21-1004336348-1177238915-682003330-1042";

std::string StSz(const std::string& s) { return s + std::string(1, '\0'); }
std::string StDw(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string StMulti(const std::vector<std::string>& items) {
  std::string b;
  for (const std::string& i : items) b += i + '\0';
  return b + '\0';
}

// What a run does with a place.
enum Verdict { kNothing, kKept, kUndone };

struct Spot {
  RootKey root;
  std::string key, name;
  uint32_t type;
  std::string data;
  Verdict home, managed;
  // The key goes with the fixing run, not the value alone.
  bool keyGoes = false;
  // What the value holds after the fixing run, when it is written back rather than deleted.
  std::string fixed = "-";
  uint32_t fixedType = kRegSz;
};

class ShippedStartPlaces : public ScriptRuns {
 protected:
  ShippedStartPlaces() : prevApi_(SetDefaultRegistryApi(&mem)) {
    InitUserScript();
    removal_.WorkFolderRoot = work_.Path();
    windows = HostOut("OutRes := GetWindowsDirectoryPath");
    if (!windows.empty() && windows.back() == '\\') windows.pop_back();
    const std::string pid = std::to_string(::getpid());
    const char* pf = std::getenv("ProgramFiles");
    installed = std::string(pf ? pf : "C:\\Program Files") + "\\ytk-start-" + pid + "\\";
    profile = "C:\\users\\Public\\ytk-start-" + pid;
    user = profile + "\\AppData\\Roaming\\";
    allUsers = profile + "-all";
    task = "ytk-task-" + pid;
    std::error_code ec;
    std::filesystem::create_directories(installed, ec);
    EXPECT_FALSE(ec) << installed;
    std::filesystem::create_directories(user, ec);
    std::filesystem::create_directories(allUsers + "\\Build", ec);
    for (const char* f : {"tool.exe", "ext.dll", "editor.exe", "saver.scr", "game.exe"})
      ytktest::WriteFileBytes(installed + f, "MZ");
    for (const char* f :
         {"n.dll",   "n32.dll",  "mon.dll", "cp.dll",  "pw.dll", "nh.dll", "so.dll",  "hk.dll",  "ld.exe",
          "pr.exe",  "rs.exe",   "w32.exe", "o.exe",   "ss.scr", "ls.cmd", "el.exe",  "cmd.exe", "ws.exe",
          "acm.acm", "gp.dll",   "msg.dll", "csp.dll", "io.dll", "as.exe", "bho.dll", "tb.dll",  "btn.exe",
          "ush.dll", "task.exe", "f.exe",   "ta.dll",  "v.exe",  "ext.crx"})
      ytktest::WriteFileBytes(user + f, "MZ");
    // A cleaning tool known by its version resource alone: the version fixture with its texts
    // made a cleaner's, of the same length, in words only a cleaner's texts use.
    std::string exe;
    const std::string fixture = std::string(YTK_BASE_SOURCES) + "/../tests/engine/data/verfix.exe";
    EXPECT_TRUE(ytktest::ReadFileBytes(fixture, exe)) << fixture;
    Patch(exe, "Other table", "Adw Cleaner");
    Patch(exe, "Version fixture", "Junkware Remove");
    ytktest::WriteFileBytes(installed + "zapper.exe", exe);
    platform.windows = windows + "\\";
    platform.temp = work_.Path();
    platform.env["USERPROFILE"] = profile;
    platform.env["ProgramData"] = allUsers;
    platform.env["SystemRoot"] = windows;
    SetScriptPlatformForTest(&platform);
    tasks = windows + "\\system32\\Tasks\\";
  }
  ~ShippedStartPlaces() override {
    std::error_code ec;
    std::filesystem::remove_all(installed, ec);
    std::filesystem::remove_all(profile, ec);
    std::filesystem::remove_all(allUsers, ec);
    std::filesystem::remove(tasks + task, ec);
    std::filesystem::remove(tasks + task + "-vendor", ec);
    SetDefaultRegistryApi(prevApi_);
    SetScriptPlatformForTest(nullptr);
    Ctx().SysCheckMenu.clear();
    for (const char* section : {"WIZARD-TSW", "WIZARD-BT", "WIZARD-ESC"}) Ctx().XMLLogger.DeleteSection(section);
  }
  // Replaces the UTF-16 text From by To (of the same length) wherever the file holds it.
  static void Patch(std::string& bytes, const std::string& from, const std::string& to) {
    auto wide = [](const std::string& s) {
      std::string w;
      for (char c : s) w += std::string{c, '\0'};
      return w;
    };
    const std::string f = wide(from), t = wide(to);
    for (size_t p = bytes.find(f); p != std::string::npos; p = bytes.find(f, p + 1)) bytes.replace(p, f.size(), t);
  }
  static std::string HostOut(const std::string& statement) {
    TYtkUserScript* s = MainUserScript();
    EXPECT_TRUE(s && s->ExecuteScriptText("", "begin " + statement + " end.", false, "")) << statement;
    return s ? s->OutResult : std::string();
  }
  void Put(RootKey root, const std::string& key, const std::string& name, uint32_t type, const std::string& bytes) {
    TRegistry r;
    r.RootKey = root;
    ASSERT_TRUE(r.OpenKey(key, true)) << key;
    r.WriteRawValue(name, type, bytes);
  }
  void Sz(RootKey root, const std::string& key, const std::string& name, const std::string& s) {
    Put(root, key, name, kRegSz, StSz(s));
  }
  // The value's bytes; "-" when it is not there.
  std::string Get(RootKey root, const std::string& key, const std::string& name) {
    TRegistry r;
    r.RootKey = root;
    uint32_t type = 0;
    std::string bytes;
    if (!r.OpenKeyReadOnly(key) || !r.ReadRawValue(name, type, bytes)) return "-";
    return bytes;
  }
  bool KeyThere(RootKey root, const std::string& key) {
    TRegistry r;
    r.RootKey = root;
    return r.OpenKeyReadOnly(key);
  }
  void InstallBases() {
    std::vector<std::string> files;
    Install({{"syscheck.ytk", SysChkBaseFile(ytktest::ShippedScripts("syscheck.txt", &files))},
             {"sysipu.ytk", SysChkBaseFile(ytktest::ShippedScripts("sysipu.txt", &files))},
             {"tsw.ytk", WizardBaseFile(ytktest::ShippedWizard("tsw.txt"))},
             {"bt.ytk", WizardBaseFile(ytktest::ShippedWizard("bt.txt"))},
             {"esc.ytk", WizardBaseFile(ytktest::ShippedWizard("esc.txt"))}});
  }
  void RunSystemCheck(bool fix) {
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, fix);
  }
  int Named(const std::string& part) const {
    int n = 0;
    for (const auto& [text, level] : logs)
      n += level == kLogWarning && text.find("$YTK") != std::string::npos && Contains(text, part) &&
           text.find(" >>> ") == std::string::npos;
    return n;
  }
  int Lines(const std::string& tag, const std::string& part) const {
    int n = 0;
    for (const auto& [text, level] : logs) n += text.find(tag) != std::string::npos && Contains(text, part);
    return n;
  }
  bool Offered(const std::string& part) const {
    for (const TScriptCmdDescr& m : Ctx().SysCheckMenu)
      if (Contains(m.Caption, part)) return true;
    return false;
  }
  int FailedRuns() const {
    int n = 0;
    for (const auto& l : logs) n += l.first.find("$YTK0664") != std::string::npos;
    return n;
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return AnsiLowerCase(text).find(AnsiLowerCase(part)) != std::string::npos;
  }
  static std::string Full(RootKey root) {
    return root == kStM ? "HKEY_LOCAL_MACHINE\\" : root == kStU ? "HKEY_CURRENT_USER\\" : "HKEY_USERS\\";
  }
  static std::string Where(const Spot& s) { return Full(s.root) + s.key + (s.name.empty() ? "" : ", " + s.name); }
  // How the log names a spot: its value, or for a key that goes the key itself.
  static std::string Shown(const Spot& s) {
    return s.keyGoes || s.name.empty() ? Full(s.root) + s.key : Full(s.root) + s.key + ", " + s.name;
  }
  void Plant(const std::vector<Spot>& spots) {
    for (const Spot& s : spots) Put(s.root, s.key, s.name, s.type, s.data);
  }
  // A task file of the scheduler (UTF-16, as the scheduler writes it) and its entry in the
  // registry's cache.
  void PlantTask(const std::string& name, const std::string& id, const std::string& command) {
    const std::string text =
        "<?xml version=\"1.0\"?>\r\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Actions Context=\"Author\"><Exec><Command>" +
        command + "</Command></Exec></Actions></Task>\r\n";
    std::string xml = "\xFF\xFE";
    for (char c : text) xml += std::string{c, '\0'};
    std::error_code ec;
    std::filesystem::create_directories(tasks, ec);
    ASSERT_TRUE(ytktest::WriteFileBytes(tasks + name, xml)) << tasks + name;
    Sz(kStM, kStTaskCache + "Tree\\" + name, "Id", id);
    Sz(kStM, kStTaskCache + "Tasks\\" + id, "Path", "\\" + name);
    Sz(kStM, kStTaskCache + "Logon\\" + id, "", "");
  }

  // The places, each planted with its hijack and its twins, and what each kind of machine makes
  // of them.
  std::vector<Spot> Spots() const {
    const std::string sys = windows + "\\system32\\";
    const std::string id = "{5A1D0C11-0087-4000-8000-0000000000";
    auto cls = [&](const std::string& n) { return id + n + "}"; };
    std::vector<Spot> s = {
        // Winlogon's notify packages, in both views.
        {kStM, kStNtcv + "Winlogon\\Notify\\ytkEvil", "DllName", kRegSz, StSz(user + "n.dll"), kUndone, kUndone, true},
        {kStM, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\ytkEvil32", "DllName",
         kRegSz, StSz(user + "n32.dll"), kUndone, kUndone, true},
        {kStM, kStNtcv + "Winlogon\\Notify\\ytkVendor", "DllName", kRegSz, StSz(installed + "ext.dll"), kKept, kKept},
        // Print monitors: one from Temp-like user folder, a printer maker's, Windows' own.
        {kStM, kStControl + "Print\\Monitors\\ytkMon", "Driver", kRegSz, StSz(user + "mon.dll"), kUndone, kUndone,
         true},
        {kStM, kStControl + "Print\\Monitors\\ytkVendorMon", "Driver", kRegSz, StSz(installed + "ext.dll"), kKept,
         kKept},
        {kStM, kStControl + "Print\\Monitors\\Local Port", "Driver", kRegSz, StSz("localspl.dll"), kNothing, kNothing},
        // Credential providers, by their classes.
        {kStM, kStCv + "Authentication\\Credential Providers\\" + cls("01"), "", kRegSz, StSz("evil"), kUndone, kUndone,
         true},
        {kStM, kStCv + "Authentication\\Credential Providers\\" + cls("02"), "", kRegSz, StSz("vendor"), kKept, kKept},
        {kStM, kStCv + "Authentication\\Credential Providers\\" + cls("03"), "", kRegSz, StSz("windows"), kNothing,
         kNothing},
        {kStM, kStCv + "Authentication\\PLAP Providers\\" + cls("04"), "", kRegSz, StSz("evil"), kUndone, kUndone,
         true},
        // LSA: a password filter beside Windows' own notification packages, a company's kept.
        {kStM, kStControl + "Lsa", "Notification Packages", kRegMultiSz,
         StMulti({"scecli", user + "pw.dll", installed + "ext.dll"}), kUndone, kUndone, false,
         StMulti({"scecli", installed + "ext.dll"}), kRegMultiSz},
        {kStM, kStControl + "Lsa", "Security Packages", kRegMultiSz,
         StMulti({"kerberos", "msv1_0", "schannel", "wdigest", "tspkg", "pku2u"}), kNothing, kNothing},
        {kStM, kStControl + "Lsa", "Authentication Packages", kRegMultiSz, StMulti({"msv1_0"}), kNothing, kNothing},
        // netsh helpers.
        {kStM, "SOFTWARE\\Microsoft\\NetSh", "ytkhelp", kRegSz, StSz(user + "nh.dll"), kUndone, kUndone},
        {kStM, "SOFTWARE\\Microsoft\\NetSh", "vendor", kRegSz, StSz(installed + "ext.dll"), kKept, kKept},
        {kStM, "SOFTWARE\\Microsoft\\NetSh", "ifmon", kRegSz, StSz("ifmon.dll"), kNothing, kNothing},
        // Explorer's start-up objects and hooks.
        {kStM, kStCv + "ShellServiceObjectDelayLoad", "ytkobj", kRegSz, StSz(cls("05")), kUndone, kUndone},
        {kStM, kStCv + "Explorer\\SharedTaskScheduler", cls("06"), kRegSz, StSz("vendor"), kKept, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", cls("07"), kRegSz, StSz(""),
         kUndone, kUndone},
        // Load and Run, the user's and another user's.
        {kStU, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Load", kRegSz, StSz(user + "ld.exe"),
         kUndone, kUndone},
        {kStU, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Run", kRegSz,
         StSz("\"" + installed + "tool.exe\""), kKept, kKept},
        {kStUsers, kStOther + "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Load", kRegSz,
         StSz(user + "ld.exe"), kUndone, kUndone},
        // The run keys in their other forms and views.
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", "1", kRegSz,
         StSz(user + "pr.exe"), kUndone, kUndone},
        {kStM, kStCv + "Policies\\Explorer\\Run", "2", kRegSz, StSz("\"" + installed + "tool.exe\""), kNothing,
         kNothing},
        {kStM, kStCv + "RunServices", "svc", kRegSz, StSz(user + "rs.exe"), kUndone, kUndone},
        {kStM, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "w", kRegSz, StSz(user + "w32.exe"),
         kUndone, kUndone},
        {kStUsers, kStOther + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "o", kRegSz, StSz(user + "o.exe"),
         kUndone, kUndone},
        // The screen saver.
        {kStU, "Control Panel\\Desktop", "SCRNSAVE.EXE", kRegSz, StSz(user + "ss.scr"), kUndone, kUndone},
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop", "SCRNSAVE.EXE", kRegSz,
         StSz(installed + "saver.scr"), kKept, kKept},
        {kStUsers, kStOther + "\\Control Panel\\Desktop", "SCRNSAVE.EXE", kRegSz, StSz(sys + "scrnsave.scr"), kNothing,
         kNothing},
        // The logon script: one from the profile, the company's on its server.
        {kStU, "Environment", "UserInitMprLogonScript", kRegSz, StSz(user + "ls.cmd"), kUndone, kUndone},
        {kStUsers, kStOther + "\\Environment", "UserInitMprLogonScript", kRegSz, StSz(installed + "tool.exe /logon"),
         kKept, kKept},
        // The classes programs of Windows elevate through.
        {kStU, "Software\\Classes\\ms-settings\\shell\\open\\command", "", kRegSz, StSz(user + "el.exe"), kUndone,
         kUndone, true},
        {kStUsers, kStOther + "\\Software\\Classes\\mscfile\\shell\\open\\command", "", kRegSz, StSz(sys + "cmd.exe"),
         kUndone, kUndone, true},
        {kStU, "Software\\Classes\\exefile\\shell\\runas\\command", "", kRegSz,
         StSz("\"" + installed + "tool.exe\" \"%1\""), kKept, kKept, true},
        // The table's other values: Windows' own value written back, a user's deleted.
        {kStM, kStControl + "Session Manager\\Environment", "ComSpec", kRegExpandSz, StSz(user + "cmd.exe"), kUndone,
         kUndone, false, StSz("%SystemRoot%\\system32\\cmd.exe"), kRegExpandSz},
        {kStM, kStControl + "Session Manager\\SubSystems", "Kmode", kRegExpandSz,
         StSz("\\SystemRoot\\System32\\win32k.sys"), kNothing, kNothing},
        {kStM, kStNtcv + "AeDebug", "Debugger", kRegSz, StSz("\"" + installed + "tool.exe\" -p %ld -e %ld"), kKept,
         kKept},
        {kStM, "SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "WScript", kRegSz, StSz(user + "ws.exe"),
         kUndone, kUndone, false, StSz("%SystemRoot%\\System32\\wscript.exe"), kRegExpandSz},
        {kStM, kStNtcv + "Drivers32", "msacm.ytk", kRegSz, StSz(user + "acm.acm"), kUndone, kUndone},
        {kStM, kStNtcv + "Drivers32", "wavemapper", kRegSz, StSz("msacm32.drv"), kNothing, kNothing},
        {kStM, kStNtcv + "Winlogon\\GPExtensions\\" + cls("08"), "DllName", kRegSz, StSz(user + "gp.dll"), kUndone,
         kUndone},
        {kStM, kStServices + "ytkPerf\\Performance", "Library", kRegSz, StSz(installed + "ext.dll"), kKept, kKept},
        {kStM, kStServices + "Eventlog\\Application\\ytkSrc", "EventMessageFile", kRegExpandSz,
         StSz("%SystemRoot%\\system32\\kernel32.dll;" + user + "msg.dll"), kUndone, kUndone},
        {kStM, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\ytk CSP", "Image Path", kRegSz,
         StSz(user + "csp.dll"), kUndone, kUndone},
        {kStU, "Control Panel\\IOProcs", "ytk", kRegSz, StSz(user + "io.dll"), kUndone, kUndone},
        // Active Setup: judged as the run keys are.
        {kStM, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + cls("09"), "StubPath", kRegSz,
         StSz(user + "as.exe"), kUndone, kUndone},
        {kStM, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + cls("10"), "StubPath", kRegSz,
         StSz("\"" + installed + "tool.exe\" /UserConfig"), kNothing, kNothing},
        // Browser add-ons: judged as the run keys are.
        {kStM, kStCv + "Explorer\\Browser Helper Objects\\" + cls("11"), "", kRegSz, StSz(""), kUndone, kUndone, true},
        {kStM, kStCv + "Explorer\\Browser Helper Objects\\" + cls("12"), "", kRegSz, StSz(""), kNothing, kNothing},
        {kStU, "Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser", cls("13"), kRegBinary, "", kUndone,
         kUndone},
        {kStM, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + cls("14"), "", kRegSz, StSz(""), kUndone,
         kUndone, true},
        // Search hooks.
        {kStU, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", cls("15"), kRegSz, StSz(""), kUndone, kUndone},
        {kStU, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", cls("16"), kRegSz, StSz(""), kKept, kKept},
        {kStU, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", cls("17"), kRegSz, StSz(""), kNothing,
         kNothing},
        // Forced extensions: the store's kept, a public server's only on a managed machine, a
        // file of the profile on none.
        {kStM, "SOFTWARE\\Policies\\Google\\Chrome\\ExtensionInstallForcelist", "1", kRegSz,
         StSz("aaaabbbbccccddddeeeeffffgggghhhh;https://clients2.google.com/service/update2/crx"), kKept, kKept},
        {kStM, "SOFTWARE\\Policies\\Google\\Chrome\\ExtensionInstallForcelist", "2", kRegSz,
         StSz("iiiijjjjkkkkllllmmmmnnnnoooopppp;https://crx.adware.example/update.xml"), kUndone, kKept},
        {kStU, "Software\\Policies\\Microsoft\\Edge\\ExtensionInstallForcelist", "1", kRegSz,
         StSz("qqqqrrrrssssttttuuuuvvvvwwwwxxxx;file:///" + user + "ext.crx"), kUndone, kUndone},
        // The anti-malware's exclusions: a profile's folder and a drive go everywhere, a company's
        // build folder stays on its machine, installed software's folder stays.
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths", user, kRegDword, StDw(0), kUndone, kUndone},
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Exclusions\\Paths", "C:\\", kRegSz, StSz("0"), kUndone,
         kUndone},
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths", allUsers + "\\Build", kRegDword, StDw(0),
         kUndone, kKept},
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths", installed, kRegDword, StDw(0), kKept, kKept},
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Extensions", ".exe", kRegDword, StDw(0), kUndone,
         kUndone},
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Extensions", ".log", kRegDword, StDw(0), kKept,
         kKept},
        {kStM, "SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Processes", "build.exe", kRegDword, StDw(0), kUndone,
         kKept},
        // The security center's hidden pages.
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows Defender Security Center\\Systray", "HideSystray", kRegDword,
         StDw(1), kUndone, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "SettingsPageVisibility", kRegSz,
         StSz("hide:windowsdefender;about"), kUndone, kKept, false, StSz("hide:about")},
        // Software restriction rules: against a shell, a cleaner known by its version resource, a game.
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Safer\\CodeIdentifiers\\0\\Paths\\" + cls("18"), "ItemData",
         kRegSz, StSz(sys + "WindowsPowerShell\\v1.0\\powershell.exe"), kUndone, kKept, true},
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Safer\\CodeIdentifiers\\0\\Paths\\" + cls("19"), "ItemData",
         kRegSz, StSz(installed + "zapper.exe"), kUndone, kUndone, true},
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\Safer\\CodeIdentifiers\\0\\Paths\\" + cls("20"), "ItemData",
         kRegSz, StSz(installed + "game.exe"), kKept, kKept, true},
        // AppLocker's deny rules: against a cleaning tool, against a script host.
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\SrpV2\\Exe\\" + cls("23"), "Value", kRegSz,
         StSz("<FilePathRule Id=\"x\" Name=\"n\" UserOrGroupSid=\"S-1-1-0\" Action=\"Deny\"><Conditions>"
              "<FilePathCondition Path=\"%OSDRIVE%\\Tools\\adwcleaner.exe\"/></Conditions></FilePathRule>"),
         kUndone, kUndone, true},
        {kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\SrpV2\\Script\\" + cls("24"), "Value", kRegSz,
         StSz("<FilePublisherRule Id=\"y\" Name=\"m\" UserOrGroupSid=\"S-1-1-0\" Action=\"Deny\"><Conditions>"
              "<FilePublisherCondition PublisherName=\"*\" ProductName=\"*\" BinaryName=\"WSCRIPT.EXE\"/>"
              "</Conditions></FilePublisherRule>"),
         kUndone, kKept, true},
        // DisallowRun: the company's blocks of shells, a cleaner's block, a parent's.
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "1", kRegSz,
         StSz("powershell.exe"), kUndone, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "2", kRegSz,
         StSz("powershell_ise.exe"), kUndone, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "3", kRegSz,
         StSz("cmd.exe"), kUndone, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "4", kRegSz,
         StSz("adwcleaner.exe"), kUndone, kUndone},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "5", kRegSz,
         StSz("game.exe"), kKept, kKept},
        {kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\DisallowRun", "6", kRegSz,
         StSz("avastclear.exe"), kUndone, kUndone},
        // Debuggers: a harmless program before the shells, blocks of cleaners, a filter sub-key's,
        // one to a present program of Windows, an installed tool before another program.
        {kStM, kStIfeo + "powershell.exe", "Debugger", kRegSz, StSz(sys + "notepad.exe"), kUndone, kKept},
        {kStM, kStIfeo + "wscript.exe", "Debugger", kRegSz, StSz(sys + "notepad.exe"), kUndone, kKept},
        {kStM, kStIfeo + "FRST64.exe", "Debugger", kRegSz, StSz("\"" + installed + "tool.exe\""), kUndone, kUndone},
        {kStM, kStIfeo + "unhackme.exe", "Debugger", kRegSz, StSz("\"" + installed + "tool.exe\""), kUndone, kUndone},
        {kStM, kStIfeo + "zapper.exe", "Debugger", kRegSz, StSz("\"" + installed + "tool.exe\""), kUndone, kUndone},
        {kStM, kStIfeo + "notepad.exe\\ytkfilter", "Debugger", kRegSz, StSz(user + "f.exe"), kUndone, kUndone},
        {kStM, kStIfeo + "calc.exe", "Debugger", kRegSz, StSz(sys + "notepad.exe"), kUndone, kUndone},
        {kStM, kStIfeo + "wordpad.exe", "Debugger", kRegSz, StSz("\"" + installed + "tool.exe\""), kKept, kKept},
        // A user's shell extension class that hands over by TreatAs to one from the profile.
        {kStU, kStUserClsid + cls("21") + "\\TreatAs", "", kRegSz, StSz(cls("22")), kUndone, kUndone, true},
        // A file type's default verb runs the profile's program while open is the editor; the
        // user's .lnk points elsewhere; a script type opens in an installed editor.
        {kStU, "Software\\Classes\\.txt", "", kRegSz, StSz("ytktxt"), kUndone, kUndone, false, StSz("txtfile")},
        {kStU, "Software\\Classes\\.lnk", "", kRegSz, StSz("ytklnk"), kUndone, kUndone, false, StSz("lnkfile")},
        {kStM, "SOFTWARE\\Classes\\.vbs", "", kRegSz, StSz("ytkedit"), kKept, kKept, false, StSz("VBSFile")},
    };
    return s;
  }
  // What the spots' values name: classes, the filter switch, the types' verbs, a program's path.
  void PlantSupport() {
    const std::string sys = windows + "\\system32\\";
    const std::string id = "{5A1D0C11-0087-4000-8000-0000000000";
    auto cls = [&](const std::string& n) { return id + n + "}"; };
    auto server = [&](RootKey root, const std::string& n, const std::string& file) {
      Sz(root, (root == kStM ? kStClsid : kStUserClsid) + cls(n) + "\\InprocServer32", "", file);
    };
    server(kStM, "01", user + "cp.dll");
    server(kStM, "02", installed + "ext.dll");
    server(kStM, "03", sys + "authui.dll");
    server(kStM, "04", user + "cp.dll");
    server(kStM, "05", user + "so.dll");
    server(kStM, "06", installed + "ext.dll");
    server(kStU, "07", user + "hk.dll");
    server(kStM, "11", user + "bho.dll");
    server(kStM, "12", installed + "ext.dll");
    server(kStM, "13", user + "tb.dll");
    server(kStM, "15", user + "ush.dll");
    server(kStM, "16", installed + "ext.dll");
    server(kStM, "17", sys + "ieframe.dll");
    server(kStU, "22", user + "ta.dll");
    Sz(kStM, kStCv + "Shell Extensions\\Approved", cls("21"), "ytk");
    Put(kStM, kStIfeo + "notepad.exe", "UseFilter", kRegDword, StDw(1));
    Sz(kStM, kStIfeo + "notepad.exe\\ytkfilter", "FilterFullPath", sys + "notepad.exe");
    Sz(kStM, kStCv + "App Paths\\zapper.exe", "", installed + "zapper.exe");
    Sz(kStM, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + cls("14"), "Exec", user + "btn.exe");
    Sz(kStU, "Software\\Classes\\ytktxt\\shell", "", "go");
    Sz(kStU, "Software\\Classes\\ytktxt\\shell\\go\\command", "", user + "v.exe \"%1\"");
    Sz(kStU, "Software\\Classes\\ytktxt\\shell\\open\\command", "", sys + "notepad.exe \"%1\"");
    Sz(kStU, "Software\\Classes\\ytklnk\\shell\\open\\command", "", "\"" + installed + "tool.exe\" \"%1\"");
    Sz(kStM, "SOFTWARE\\Classes\\ytkedit\\shell\\open\\command", "", "\"" + installed + "editor.exe\" \"%1\"");
    Put(kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "DisallowRun", kRegDword, StDw(1));
    // The profiles' folder, so that a profile's folder is told from another folder a user can write.
    Sz(kStM, kStNtcv + "ProfileList", "ProfilesDirectory", profile);
  }

  MemRegistryApi mem;
  ytktest::FakeScriptPlatform platform;
  ytktest::TempDir work_;
  std::string windows, installed, profile, user, allUsers, task, tasks;

 private:
  IRegistryApi* prevApi_;
  ytktest::OwnRemovalSettings removal_;
};

// Every place on a home and on a managed machine: the check names each hijack and each set-up
// made on purpose where Windows puts nothing, and offers its cure; the fixing run undoes the
// hijacks, reading each back, keeps the twins, saying so; the run's registry backup brings back
// every value and key it changed.
TEST_F(ShippedStartPlaces, EveryPlaceIsJudgedUndoneAndBroughtBack) {
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "managed" : "home");
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    if (managed)
      Sz(kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer", "http://wsus.corp.example:8530");
    const std::vector<Spot> spots = Spots();
    Plant(spots);
    PlantSupport();
    // A task from the profile, and an installed tool's, which is the task table's.
    const std::string evilTask = "{5A1D0C11-0087-4000-8000-0000000000F1}";
    const std::string vendorTask = "{5A1D0C11-0087-4000-8000-0000000000F2}";
    PlantTask(task, evilTask, user + "task.exe");
    PlantTask(task + "-vendor", vendorTask, installed + "tool.exe");
    InstallBases();
    std::error_code ec;
    std::filesystem::remove(WizardBackupFileName("syscheck"), ec);

    RunSystemCheck(false);
    EXPECT_EQ(FailedRuns(), 0);
    for (const Spot& s : spots) {
      const Verdict v = managed ? s.managed : s.home;
      const std::string shown = Shown(s);
      EXPECT_EQ(Named(shown) > 0, v != kNothing) << shown;
      EXPECT_EQ(Offered(shown), v != kNothing) << shown;
    }
    EXPECT_EQ(Named(tasks + task), 1);
    EXPECT_TRUE(Offered(tasks + task));
    EXPECT_EQ(Named(tasks + task + "-vendor"), 0);

    RunSystemCheck(true);
    EXPECT_EQ(FailedRuns(), 0);
    for (const auto& [text, level] : logs) EXPECT_LT(level, kLogError) << text;
    for (const Spot& s : spots) {
      const Verdict v = managed ? s.managed : s.home;
      const std::string shown = Shown(s);
      SCOPED_TRACE(shown);
      if (v == kUndone) {
        if (s.keyGoes) {
          EXPECT_FALSE(KeyThere(s.root, s.key));
        } else if (s.fixed == "-") {
          EXPECT_EQ(Get(s.root, s.key, s.name), "-");
        } else {
          EXPECT_EQ(Get(s.root, s.key, s.name), s.fixed);
        }
        EXPECT_GE(Lines(" >>> $YTK2690: ", shown), 1);
      } else {
        EXPECT_EQ(Get(s.root, s.key, s.name), s.data);
      }
      if (v == kKept) {
        EXPECT_GE(Lines(" >>> $YTK5508: ", shown), 1);
      }
    }
    EXPECT_FALSE(ytktest::FileExists(tasks + task));
    EXPECT_FALSE(KeyThere(kStM, kStTaskCache + "Tree\\" + task));
    EXPECT_FALSE(KeyThere(kStM, kStTaskCache + "Tasks\\" + evilTask));
    EXPECT_FALSE(KeyThere(kStM, kStTaskCache + "Logon\\" + evilTask));
    EXPECT_EQ(Lines(" >>> $YTK8105: ", tasks + task), 1);
    EXPECT_TRUE(ytktest::FileExists(tasks + task + "-vendor"));
    EXPECT_TRUE(KeyThere(kStM, kStTaskCache + "Tree\\" + task + "-vendor"));
    // The quarantine keeps the task's file.
    EXPECT_FALSE(std::filesystem::is_empty(work_.File("Quarantine"), ec));

    // The registry backup of the run brings every change back.
    TQBackupEngine backup;
    ASSERT_TRUE(LoadBackupFile(backup, WizardBackupFileName("syscheck")));
    for (int n = 1; n <= 100; ++n) {
      const std::string backupId = "SYSCHECK." + std::to_string(n);
      if (backup.HasBackupID(backupId)) backup.Restore(backupId, false);
    }
    for (const Spot& s : spots) EXPECT_EQ(Get(s.root, s.key, s.name), s.data) << "brought back " << Where(s);
    EXPECT_TRUE(KeyThere(kStM, kStTaskCache + "Tree\\" + task));
    EXPECT_TRUE(KeyThere(kStM, kStTaskCache + "Tasks\\" + evilTask));
    std::filesystem::remove(tasks + task, ec);
    std::filesystem::remove(tasks + task + "-vendor", ec);
    SetDefaultRegistryApi(&mem);
  }
}

// The report's cure lines of the new places, run by the technician as one script, compile and
// undo what they name, the set-ups the fixing run keeps included.
TEST_F(ShippedStartPlaces, TheCureLinesUndoWhatTheyName) {
  const std::vector<Spot> spots = Spots();
  Plant(spots);
  PlantSupport();
  InstallBases();
  RunSystemCheck(false);
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu) script += m.Command + "\r\n";
  script += "end.";
  ASSERT_TRUE(MainUserScript()->ExecuteScriptText("", script, false, "")) << script;
  for (const Spot& s : spots) {
    if (s.home == kNothing) {
      EXPECT_EQ(Get(s.root, s.key, s.name), s.data) << Where(s);
      continue;
    }
    if (s.keyGoes) {
      EXPECT_FALSE(KeyThere(s.root, s.key)) << Where(s);
    } else if (s.fixed == "-") {
      EXPECT_EQ(Get(s.root, s.key, s.name), "-") << Where(s);
    } else if (s.type != kRegMultiSz) {
      EXPECT_EQ(Get(s.root, s.key, s.name), s.fixed) << Where(s);
    }
  }
  // The cure of a list takes out every entry that is not Windows' own.
  EXPECT_EQ(Get(kStM, kStControl + "Lsa", "Notification Packages"), StMulti({"scecli"}));
}

// What a clean Windows holds in the same places raises nothing in any stage, on either machine.
TEST_F(ShippedStartPlaces, WindowsOwnValuesOfEveryPlaceRaiseNothing) {
  const std::string sys = windows + "\\system32\\";
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "managed" : "home");
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    if (managed)
      Sz(kStM, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer", "http://wsus.corp.example:8530");
    const std::string winCls = "{60B78E88-EAD8-445C-9CFD-0B87F74EA6CD}";
    Sz(kStM, kStClsid + winCls + "\\InprocServer32", "", "%SystemRoot%\\system32\\authui.dll");
    Sz(kStM, kStCv + "Authentication\\Credential Providers\\" + winCls, "", "PasswordProvider");
    Sz(kStM, kStControl + "Print\\Monitors\\Local Port", "Driver", "localspl.dll");
    Sz(kStM, kStControl + "Print\\Monitors\\Standard TCP/IP Port", "Driver", "tcpmon.dll");
    Sz(kStM, kStControl + "Print\\Monitors\\WSD Port", "Driver", "WSDMon.dll");
    Put(kStM, kStControl + "Lsa", "Authentication Packages", kRegMultiSz, StMulti({"msv1_0"}));
    Put(kStM, kStControl + "Lsa", "Notification Packages", kRegMultiSz, StMulti({"scecli"}));
    Put(kStM, kStControl + "Lsa", "Security Packages", kRegMultiSz, StMulti({"\"\""}));
    Put(kStM, kStControl + "Lsa\\OSConfig", "Security Packages", kRegMultiSz,
        StMulti({"kerberos", "msv1_0", "schannel", "wdigest", "tspkg", "pku2u", "cloudap"}));
    Sz(kStM, kStControl + "SecurityProviders", "SecurityProviders", "credssp.dll");
    for (const char* h : {"ifmon.dll", "rasmontr.dll", "authfwcfg.dll", "dhcpcmonitor.dll", "netiohlp.dll"})
      Sz(kStM, "SOFTWARE\\Microsoft\\NetSh", std::string(h).substr(0, std::string(h).find('.')), h);
    const std::string hook = "{AEB6717E-7E19-11d0-97EE-00C04FD91972}";
    Sz(kStM, kStClsid + hook + "\\InprocServer32", "", "shell32.dll");
    Sz(kStM, kStCv + "Explorer\\ShellExecuteHooks", hook, "");
    Put(kStM, kStControl + "Session Manager\\Environment", "ComSpec", kRegExpandSz,
        StSz("%SystemRoot%\\system32\\cmd.exe"));
    Put(kStM, kStControl + "Session Manager\\SubSystems", "Kmode", kRegExpandSz,
        StSz("\\SystemRoot\\System32\\win32k.sys"));
    Sz(kStM, kStNtcv + "Winlogon", "VmApplet", "SystemPropertiesPerformance.exe /pagefile");
    Sz(kStM, kStNtcv + "Winlogon", "UIHost", "logonui.exe");
    Put(kStM, kStControl + "Lsa\\AccessProviders\\Windows NT Access Provider", "ProviderPath", kRegExpandSz,
        StSz("%SystemRoot%\\system32\\ntmarta.dll"));
    Sz(kStM, kStNtcv + "Drivers32", "wavemapper", "msacm32.drv");
    Sz(kStM, kStNtcv + "Drivers32", "msacm.imaadpcm", "imaadp32.acm");
    Sz(kStM, kStNtcv + "Drivers32", "midimapper", "midimap.dll");
    Sz(kStM, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", "wavemapper", "msacm32.drv");
    Put(kStM, kStNtcv + "Winlogon\\GPExtensions\\{35378EAC-683F-11D2-A89A-00C04FBBCFA2}", "DllName", kRegExpandSz,
        StSz("%SystemRoot%\\System32\\gpprefcl.dll"));
    Sz(kStM, kStServices + "PerfOS\\Performance", "Library", "perfos.dll");
    Put(kStM, kStServices + "Eventlog\\System\\Service Control Manager", "EventMessageFile", kRegExpandSz,
        StSz("%SystemRoot%\\system32\\services.exe"));
    Put(kStM, kStServices + "Eventlog\\Application", "DisplayNameFile", kRegExpandSz,
        StSz("%SystemRoot%\\system32\\wevtapi.dll"));
    Sz(kStM, kStServices + "W32Time\\TimeProviders\\NtpClient", "DllName", "%systemroot%\\system32\\w32time.dll");
    Sz(kStM, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Microsoft Base Cryptographic Provider v1.0",
       "Image Path", "rsaenh.dll");
    Sz(kStM, kStNtcv + "AeDebug", "Debugger", "\"" + sys + "vsjitdebugger.exe\" -p %ld -e %ld");
    Sz(kStM, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{89820200-ECBD-11cf-8B85-00AA005B4383}",
       "StubPath", "%SystemRoot%\\system32\\ie4uinit.exe -UserConfig");
    Sz(kStU, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}", "");
    Sz(kStM, kStClsid + "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}\\InprocServer32", "", sys + "ieframe.dll");
    Sz(kStU, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "AutoConfigProxy", "wininet.dll");
    Sz(kStU, "Control Panel\\Desktop", "SCRNSAVE.EXE", sys + "scrnsave.scr");
    Sz(kStU, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Load", "");
    Sz(kStU, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Run", "");
    Sz(kStU, "Software\\Classes\\.txt", "", "txtfile");
    Sz(kStM, "SOFTWARE\\Classes\\txtfile\\shell\\open\\command", "", "%SystemRoot%\\system32\\NOTEPAD.EXE %1");
    // A task of Windows whose program this edition does not ship.
    PlantTask(task, "{5A1D0C11-0087-4000-8000-0000000000F3}", "%windir%\\system32\\ytk-absent-tool.exe");
    InstallBases();
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    ExecuteSysChkIPU(nullptr, true);
    ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1);
    ExecuteWizard("bt", 2, 2, nullptr, nullptr, true, -1);
    ExecuteWizard("esc", 2, 2, nullptr, nullptr, true, -1);
    EXPECT_EQ(FailedRuns(), 0);
    for (const auto& [text, level] : logs) EXPECT_LT(level, kLogWarning) << text;
    EXPECT_TRUE(Ctx().SysCheckMenu.empty());
    SetDefaultRegistryApi(&mem);
  }
}

// A winstart.bat in the Windows folder is named and offered, and left by the fixing run; the
// values of win.ini and system.ini are the registry's (Windows maps them there), judged there.
TEST_F(ShippedStartPlaces, AWinstartBatIsNamedAndOffered) {
  const std::string win = work_.File("win") + "\\";
  std::error_code ec;
  std::filesystem::create_directories(win, ec);
  ASSERT_TRUE(ytktest::WriteFileBytes(win + "winstart.bat", "@" + user + "ld.exe\r\n"));
  platform.windows = win;
  InstallBases();
  RunSystemCheck(false);
  EXPECT_EQ(FailedRuns(), 0);
  EXPECT_EQ(Lines("$YTK8718: ", win + "winstart.bat"), 1);
  EXPECT_TRUE(Offered(win + "winstart.bat"));
  RunSystemCheck(true);
  EXPECT_EQ(Lines(" >>> $YTK5508: ", win + "winstart.bat"), 1);
  EXPECT_TRUE(ytktest::FileExists(win + "winstart.bat"));
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu)
    if (Contains(m.Caption, "winstart.bat")) script += m.Command + "\r\n";
  ASSERT_TRUE(MainUserScript()->ExecuteScriptText("", script + "end.", false, "")) << script;
  EXPECT_FALSE(ytktest::FileExists(win + "winstart.bat"));
}

}  // namespace
}  // namespace ytk
