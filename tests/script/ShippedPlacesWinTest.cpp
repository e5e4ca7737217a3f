// The start-up places of the shipped system check beyond the classic values (Run and RunOnce,
// the Startup folders' entries, auto-start services, per-user shell extension servers,
// SilentProcessExit monitors, added safe-mode entries, a browser policy's start-up pages, the
// Startup folder's own place) and the rules of managed and home machines, through the engine's
// own batch runs over the in-memory registry: each hijack is named and undone, its deliberate twin
// beside it left (and, where a set-up may be made on purpose, named and offered).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <unistd.h>

#include <algorithm>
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
#include "engine/bases/qFileSignCheck.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

const RootKey SpM = kHkeyLocalMachine, SpU = kHkeyCurrentUser;
const std::string kSpRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kSpRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kSpServices = "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kSpIfeo = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\";
const std::string kSpSilent = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SilentProcessExit\\";
const std::string kSpSafeBoot = "SYSTEM\\CurrentControlSet\\Control\\SafeBoot";
const std::string kSpUserClsid = "Software\\Classes\\CLSID\\";
const std::string kSpFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::string kSpStartupDefault =
    "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
const std::string kSpPolSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const std::string kSpPolExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const std::string kSpIE = "Software\\Microsoft\\Internet Explorer\\Main";
const std::string kSpTcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::string SpDw(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::wstring SpWide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A shortcut as Explorer makes one, through the shell's own link object.
bool SpMakeLink(const std::string& file, const std::string& target, const std::string& args) {
  const HRESULT init = CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(SpWide(target).c_str());
    link->SetArguments(SpWide(args).c_str());
    IPersistFile* pf = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
      ok = SUCCEEDED(pf->Save(SpWide(file).c_str(), TRUE));
      pf->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

class ShippedPlaces : public ScriptRuns {
 protected:
  ShippedPlaces() : prevApi_(SetDefaultRegistryApi(&mem)) {
    InitUserScript();
    removal_.WorkFolderRoot = work_.Path();
    windows = HostOut("OutRes := GetWindowsDirectoryPath");
    if (!windows.empty() && windows.back() == '\\') windows.pop_back();
    const std::string pid = std::to_string(::getpid());
    const char* pf = std::getenv("ProgramFiles");
    installed = std::string(pf ? pf : "C:\\Program Files") + "\\ytk-places-" + pid + "\\";
    // A profile of its own: what malware running as the user can write.
    profile = "C:\\users\\Public\\ytk-places-" + pid;
    user = profile + "\\AppData\\Roaming\\";
    allUsers = profile + "-all";
    std::error_code ec;
    std::filesystem::create_directories(installed, ec);
    EXPECT_FALSE(ec) << installed;
    std::filesystem::create_directories(user, ec);
    EXPECT_FALSE(ec) << user;
    for (const char* f : {"tool.exe", "svc.exe", "ext.dll", "wer.exe"}) ytktest::WriteFileBytes(installed + f, "MZ");
    for (const char* f : {"svchost.exe", "svc.exe", "s.dll", "shx.dll", "other.dll", "mon.exe", "w.exe", "upd.vbs",
                          "hook.dll", "m.exe"})
      ytktest::WriteFileBytes(user + f, "MZ");
    // The folders' variables as the user's logon sets them; the rest of the platform as it is.
    platform.windows = windows + "\\";
    platform.temp = work_.Path();
    platform.env["USERPROFILE"] = profile;
    platform.env["ProgramData"] = allUsers;
    platform.env["SystemRoot"] = windows;
    SetScriptPlatformForTest(&platform);
  }
  ~ShippedPlaces() override {
    std::error_code ec;
    std::filesystem::remove_all(installed, ec);
    std::filesystem::remove_all(profile, ec);
    std::filesystem::remove_all(allUsers, ec);
    SetDefaultRegistryApi(prevApi_);
    SetScriptPlatformForTest(nullptr);
    Ctx().SysCheckMenu.clear();
    ClearWizardItems();
  }
  // The wizard runs' report items of the thread, of every base these tests run.
  static void ClearWizardItems() {
    for (const char* section : {"WIZARD-TSW", "WIZARD-BT", "WIZARD-ESC"}) Ctx().XMLLogger.DeleteSection(section);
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
    Put(root, key, name, kRegSz, s + std::string(1, '\0'));
  }
  void Dw(RootKey root, const std::string& key, const std::string& name, uint32_t v) {
    Put(root, key, name, kRegDword, SpDw(v));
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
  std::string GetSz(RootKey root, const std::string& key, const std::string& name) {
    std::string b = Get(root, key, name);
    if (b != "-" && !b.empty() && b.back() == '\0') b.pop_back();
    return b;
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
             {"bt.ytk", WizardBaseFile(ytktest::ShippedWizard("bt.txt"))}});
  }
  void RunSystemCheck(bool fix) {
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, fix);
  }
  // Level-2 lines of a check that hold Part (a place or a file), repair lines aside.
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

  MemRegistryApi mem;
  ytktest::FakeScriptPlatform platform;
  ytktest::TempDir work_;
  std::string windows, installed, profile, user, allUsers;

 private:
  IRegistryApi* prevApi_;
  ytktest::OwnRemovalSettings removal_;
};

// Each place planted with its hijack and its deliberate twin on one home machine: the check names
// the hijacks, the fixing run undoes them, and the twins stay as they were.
TEST_F(ShippedPlaces, StartUpPlacesAreJudgedByWhatTheyStart) {
  const std::string nulName("\0svchost", 8);
  // Run and RunOnce: a NUL-named value into the profile, and one whose program is gone; an
  // installed tool's start-up beside them.
  Sz(SpU, kSpRun, nulName, user + "svchost.exe");
  Sz(SpU, kSpRun, "Tool", "\"" + installed + "tool.exe\" /min");
  Sz(SpM, kSpRunOnce, "upd", user + "gone\\upd.exe");
  // A per-user install the known-files check vouches for (a signed sync client in the profile).
  ytktest::WriteFileBytes(user + "sync.exe", "MZ");
  Sz(SpU, kSpRun, "Sync", "\"" + user + "sync.exe\" /background");
  TFileSignCheck known(work_.Path());
  const std::string vouched = AnsiLowerCase(user + "sync.exe");
  known.OnCheckFile = [vouched](const std::string& file, int32_t& result) {
    if (AnsiLowerCase(file) == vouched) result = 0;
  };
  struct SpKnownFiles {
    TFileSignCheck* saved = Ctx().FileSignCheck;
    ~SpKnownFiles() { Ctx().FileSignCheck = saved; }
  } restoreKnown;
  Ctx().FileSignCheck = &known;
  // Services that start with Windows, running or not: one from the profile, a shared host's DLL
  // from the profile, an installed one, and one started only when asked.
  Dw(SpM, kSpServices + "ytkEvil", "Start", 2);
  Sz(SpM, kSpServices + "ytkEvil", "ImagePath", "\"" + user + "svc.exe\"");
  Dw(SpM, kSpServices + "ytkDll", "Start", 2);
  Sz(SpM, kSpServices + "ytkDll", "ImagePath", "%SystemRoot%\\system32\\svchost.exe -k netsvcs");
  Put(SpM, kSpServices + "ytkDll\\Parameters", "ServiceDll", kRegExpandSz, user + "s.dll" + std::string(1, '\0'));
  Dw(SpM, kSpServices + "ytkGood", "Start", 2);
  Sz(SpM, kSpServices + "ytkGood", "ImagePath", "\"" + installed + "svc.exe\"");
  Dw(SpM, kSpServices + "ytkManual", "Start", 3);
  Sz(SpM, kSpServices + "ytkManual", "ImagePath", user + "m.exe");
  // Per-user servers of shell extensions: an approved context-menu handler from the profile, an
  // installed one, and a per-user class no shell extension names.
  const std::string evilId = "{5A1D0C11-0000-4000-8000-000000000001}",
                    goodId = "{5A1D0C11-0000-4000-8000-000000000002}",
                    otherId = "{5A1D0C11-0000-4000-8000-000000000003}";
  Sz(SpU, kSpUserClsid + evilId + "\\InprocServer32", "", user + "shx.dll");
  Sz(SpU, "Software\\Classes\\*\\shellex\\ContextMenuHandlers\\shx", "", evilId);
  Sz(SpM, "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", evilId, "shx");
  Sz(SpU, kSpUserClsid + goodId + "\\InprocServer32", "", installed + "ext.dll");
  Sz(SpU, "Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\" + goodId, "", "");
  Sz(SpU, kSpUserClsid + otherId + "\\InprocServer32", "", user + "other.dll");
  // SilentProcessExit: a monitor from the profile, an installed crash reporter, and a monitor the
  // flag does not switch on.
  Sz(SpM, kSpSilent + "notepad.exe", "MonitorProcess", user + "mon.exe");
  Dw(SpM, kSpIfeo + "notepad.exe", "GlobalFlag", 0x200);
  Sz(SpM, kSpSilent + "calc.exe", "MonitorProcess", "\"" + installed + "wer.exe\"");
  Dw(SpM, kSpIfeo + "calc.exe", "GlobalFlag", 0x200);
  Sz(SpM, kSpSilent + "wordpad.exe", "MonitorProcess", user + "w.exe");
  Dw(SpM, kSpIfeo + "wordpad.exe", "GlobalFlag", 0);
  // Safe mode: the service from the profile added to the minimal list, the installed one to the
  // network list, beside the system's own groups.
  Sz(SpM, kSpSafeBoot, "AlternateShell", "cmd.exe");
  Sz(SpM, kSpSafeBoot + "\\Minimal\\ytkEvil", "", "Service");
  Sz(SpM, kSpSafeBoot + "\\Minimal\\Base", "", "Driver Group");
  Sz(SpM, kSpSafeBoot + "\\Network\\ytkGood", "", "Service");
  Sz(SpM, kSpSafeBoot + "\\Network\\Base", "", "Driver Group");
  // A browser policy's pages opened at every start: a hijacker's, and the intranet's.
  const std::string chrome = "SOFTWARE\\Policies\\Google\\Chrome", edge = "SOFTWARE\\Policies\\Microsoft\\Edge";
  Dw(SpU, chrome, "RestoreOnStartup", 4);
  Sz(SpU, chrome + "\\RestoreOnStartupURLs", "1", "http://start.hijack.example/");
  Dw(SpM, edge, "RestoreOnStartup", 4);
  Sz(SpM, edge + "\\RestoreOnStartupURLs", "1", "http://intranet/portal");
  // The user's Startup folder moved to another folder of the same tail.
  const std::string publicStartup = "C:\\Users\\Public\\Start Menu\\Programs\\Startup";
  Put(SpU, kSpFolders, "Startup", kRegExpandSz, publicStartup + std::string(1, '\0'));
  Put(SpM, kSpFolders, "Common Startup", kRegExpandSz,
      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup" + std::string(1, '\0'));

  InstallBases();
  RunSystemCheck(false);
  EXPECT_EQ(FailedRuns(), 0);
  struct Expect {
    std::string part;
    int named;
  };
  const Expect found[] = {
      // The NUL-named value, named with its name's visible form.
      {"HKEY_CURRENT_USER\\" + kSpRun + ", #0svchost", 1},
      {"HKEY_LOCAL_MACHINE\\" + kSpRunOnce + ", upd", 1},
      {installed + "tool.exe", 0},
      {user + "sync.exe", 0},
      {"HKEY_LOCAL_MACHINE\\" + kSpServices + "ytkEvil, Start", 1},
      {"HKEY_LOCAL_MACHINE\\" + kSpServices + "ytkDll, Start", 1},
      {"ytkGood, Start", 0},
      {"ytkManual", 0},
      {"HKEY_CURRENT_USER\\" + kSpUserClsid + evilId + "\\InprocServer32", 1},
      {goodId, 0},
      {otherId, 0},
      {kSpSilent + "notepad.exe, MonitorProcess", 1},
      {kSpSilent + "calc.exe, MonitorProcess", 1},
      {"wordpad.exe", 0},
      {kSpSafeBoot + "\\Minimal\\ytkEvil", 1},
      {kSpSafeBoot + "\\Network\\ytkGood", 1},
      {kSpSafeBoot + "\\Minimal\\Base", 0},
      {"HKEY_CURRENT_USER\\" + chrome + ", RestoreOnStartup", 1},
      {"HKEY_LOCAL_MACHINE\\" + edge + ", RestoreOnStartup", 1},
      {"HKEY_CURRENT_USER\\" + kSpFolders + ", Startup", 1},
      {"Common Startup", 0},
  };
  for (const Expect& e : found) {
    EXPECT_EQ(Named(e.part), e.named) << e.part;
    if (e.part.find('#') == std::string::npos) {
      EXPECT_EQ(Offered(e.part), e.named > 0) << e.part;
    }
  }
  // The report's menu holds the name itself, and its cure line deletes that very value.
  EXPECT_TRUE(Offered("HKEY_CURRENT_USER\\" + kSpRun + ", " + nulName));

  RunSystemCheck(true);
  EXPECT_EQ(FailedRuns(), 0);
  for (const auto& [text, level] : logs) EXPECT_LT(level, kLogError) << text;
  // Undone.
  EXPECT_EQ(Get(SpU, kSpRun, nulName), "-");
  EXPECT_EQ(Get(SpM, kSpRunOnce, "upd"), "-");
  EXPECT_EQ(Get(SpM, kSpServices + "ytkEvil", "Start"), SpDw(4));
  EXPECT_EQ(Get(SpM, kSpServices + "ytkDll", "Start"), SpDw(4));
  EXPECT_FALSE(KeyThere(SpU, kSpUserClsid + evilId));
  EXPECT_EQ(Get(SpM, kSpSilent + "notepad.exe", "MonitorProcess"), "-");
  EXPECT_FALSE(KeyThere(SpM, kSpSafeBoot + "\\Minimal\\ytkEvil"));
  EXPECT_EQ(Get(SpU, chrome, "RestoreOnStartup"), "-");
  EXPECT_EQ(Get(SpU, chrome + "\\RestoreOnStartupURLs", "1"), "-");
  EXPECT_EQ(GetSz(SpU, kSpFolders, "Startup"), kSpStartupDefault);
  // Left, the set-ups made on purpose with their repair offered.
  EXPECT_EQ(GetSz(SpU, kSpRun, "Tool"), "\"" + installed + "tool.exe\" /min");
  EXPECT_EQ(GetSz(SpU, kSpRun, "Sync"), "\"" + user + "sync.exe\" /background");
  EXPECT_EQ(Get(SpM, kSpServices + "ytkGood", "Start"), SpDw(2));
  EXPECT_EQ(Get(SpM, kSpServices + "ytkManual", "Start"), SpDw(3));
  EXPECT_EQ(GetSz(SpU, kSpUserClsid + goodId + "\\InprocServer32", ""), installed + "ext.dll");
  EXPECT_EQ(GetSz(SpU, kSpUserClsid + otherId + "\\InprocServer32", ""), user + "other.dll");
  EXPECT_EQ(GetSz(SpM, kSpSilent + "calc.exe", "MonitorProcess"), "\"" + installed + "wer.exe\"");
  EXPECT_EQ(GetSz(SpM, kSpSilent + "wordpad.exe", "MonitorProcess"), user + "w.exe");
  EXPECT_TRUE(KeyThere(SpM, kSpSafeBoot + "\\Network\\ytkGood"));
  EXPECT_TRUE(KeyThere(SpM, kSpSafeBoot + "\\Minimal\\Base"));
  EXPECT_EQ(Get(SpM, edge, "RestoreOnStartup"), SpDw(4));
  for (const std::string& kept : {kSpSilent + "calc.exe, MonitorProcess", kSpSafeBoot + "\\Network\\ytkGood",
                                  "HKEY_LOCAL_MACHINE\\" + edge + ", RestoreOnStartup"}) {
    EXPECT_EQ(Lines(" >>> $YTK5508: ", kept), 1) << kept;
    EXPECT_TRUE(Offered(kept)) << kept;
  }
  for (const std::string& undone :
       {"HKEY_LOCAL_MACHINE\\" + kSpRunOnce + ", upd", kSpServices + "ytkEvil, Start", kSpUserClsid + evilId,
        kSpSilent + "notepad.exe", kSpSafeBoot + "\\Minimal\\ytkEvil"})
    EXPECT_EQ(Lines(" >>> $YTK2690: ", undone), 1) << undone;
}

// The report's cure lines of the new places, run by the technician as one script, compile and
// do what they offer, a value whose name begins with a NUL included.
TEST_F(ShippedPlaces, TheCureLinesOfTheNewPlacesRepairWhatTheyName) {
  const std::string nulName("\0svchost", 8);
  const std::string chrome = "SOFTWARE\\Policies\\Google\\Chrome";
  Sz(SpU, kSpRun, nulName, user + "svchost.exe");
  Dw(SpM, kSpServices + "ytkAgent", "Start", 2);
  Sz(SpM, kSpServices + "ytkAgent", "ImagePath", "\"" + installed + "svc.exe\"");
  Sz(SpM, kSpSafeBoot + "\\Minimal\\ytkAgent", "", "Service");
  Sz(SpM, kSpSilent + "calc.exe", "MonitorProcess", "\"" + installed + "wer.exe\"");
  Dw(SpM, kSpIfeo + "calc.exe", "GlobalFlag", 0x200);
  Dw(SpU, chrome, "RestoreOnStartup", 4);
  Sz(SpU, chrome + "\\RestoreOnStartupURLs", "1", "http://start.hijack.example/");
  const std::string id = "{5A1D0C11-0000-4000-8000-000000000009}";
  Sz(SpU, kSpUserClsid + id + "\\InprocServer32", "", user + "shx.dll");
  Sz(SpM, "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", id, "shx");
  InstallBases();
  RunSystemCheck(false);
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu) script += m.Command + "\r\n";
  script += "end.";
  ASSERT_TRUE(MainUserScript()->ExecuteScriptText("", script, false, "")) << script;
  EXPECT_EQ(Get(SpU, kSpRun, nulName), "-");
  EXPECT_EQ(Get(SpM, kSpSilent + "calc.exe", "MonitorProcess"), "-");
  EXPECT_FALSE(KeyThere(SpM, kSpSafeBoot + "\\Minimal\\ytkAgent"));
  EXPECT_EQ(Get(SpU, chrome, "RestoreOnStartup"), "-");
  EXPECT_EQ(Get(SpU, chrome + "\\RestoreOnStartupURLs", "1"), "-");
  EXPECT_FALSE(KeyThere(SpU, kSpUserClsid + id));
  // The service's program is installed software: not named, so no line touches it.
  EXPECT_EQ(Get(SpM, kSpServices + "ytkAgent", "Start"), SpDw(2));
}

// The Startup folders' entries, the user's and all users': a shortcut is judged by its target and
// by the files its arguments name, a program or script there by itself; what starts installed
// software, a web address and the folder's own desktop.ini stay.
TEST_F(ShippedPlaces, StartupFolderEntriesAreJudgedByTheirTargetsAndArguments) {
  const std::string mine = profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\";
  const std::string all = allUsers + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\";
  std::error_code ec;
  std::filesystem::create_directories(mine, ec);
  std::filesystem::create_directories(all, ec);
  Put(SpU, kSpFolders, "Startup", kRegExpandSz, kSpStartupDefault + std::string(1, '\0'));
  Put(SpM, kSpFolders, "Common Startup", kRegExpandSz,
      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup" + std::string(1, '\0'));
  const std::string system32 = windows + "\\system32\\";
  ASSERT_TRUE(SpMakeLink(mine + "upd.lnk", system32 + "wscript.exe", "\"" + user + "upd.vbs\""));
  ASSERT_TRUE(SpMakeLink(mine + "tool.lnk", installed + "tool.exe", "/tray"));
  ASSERT_TRUE(ytktest::WriteFileBytes(mine + "run.cmd", "@start " + user + "m.exe\r\n"));
  ASSERT_TRUE(ytktest::WriteFileBytes(mine + "site.url", "[InternetShortcut]\r\nURL=https://www.example.com/\r\n"));
  ASSERT_TRUE(ytktest::WriteFileBytes(mine + "desktop.ini", "[.ShellClassInfo]\r\n"));
  // An internet shortcut to a file of the profile opens that file.
  std::string fileUrl = user + "upd.vbs";
  std::replace(fileUrl.begin(), fileUrl.end(), '\\', '/');
  ASSERT_TRUE(ytktest::WriteFileBytes(mine + "page.url", "[InternetShortcut]\r\nURL=file:///" + fileUrl + "\r\n"));
  ASSERT_TRUE(SpMakeLink(all + "hook.lnk", system32 + "rundll32.exe", user + "hook.dll,Run"));
  ASSERT_TRUE(SpMakeLink(all + "tool.lnk", installed + "tool.exe", ""));

  InstallBases();
  RunSystemCheck(false);
  EXPECT_EQ(FailedRuns(), 0);
  for (const char* f : {"upd.lnk", "run.cmd", "page.url"}) {
    EXPECT_EQ(Named(mine + f), 1) << f;
    EXPECT_TRUE(Offered(mine + f)) << f;
  }
  EXPECT_EQ(Named(all + "hook.lnk"), 1);
  for (const std::string& f : {mine + "tool.lnk", mine + "site.url", mine + "desktop.ini", all + "tool.lnk"})
    EXPECT_EQ(Named(f), 0) << f;

  RunSystemCheck(true);
  EXPECT_EQ(FailedRuns(), 0);
  for (const std::string& f : {mine + "upd.lnk", mine + "run.cmd", mine + "page.url", all + "hook.lnk"}) {
    EXPECT_FALSE(ytktest::FileExists(f)) << f;
    EXPECT_EQ(Lines(" >>> $YTK8105: ", f), 1) << f;
  }
  for (const std::string& f : {mine + "tool.lnk", mine + "site.url", mine + "desktop.ini", all + "tool.lnk"})
    EXPECT_TRUE(ytktest::FileExists(f)) << f;
  // The quarantine keeps what was deleted.
  EXPECT_FALSE(std::filesystem::is_empty(work_.File("Quarantine"), ec));
}

// A machine run by the company's update server: its stage-8 settings and its lab lock-downs are
// named and offered, and left, by stages 7, 8 and 9 alike; the blocks of the technician's tools
// still go; a start page of the intranet set as a preference stays. The same values on a home
// machine are undone, while the public resolvers the user chose and a page of the local network
// stay there too.
TEST_F(ShippedPlaces, ManagedAndHomeMachinesKeepWhatTheirOwnersSet) {
  const std::string lanman = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Parameters";
  const std::string fwStd =
      "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile";
  const std::string fwPol = "SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\PublicProfile";
  const std::string sysPol = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const std::string cmdPol = "Software\\Policies\\Microsoft\\Windows\\System";
  struct Value {
    RootKey root;
    std::string key, name;
    uint32_t planted;
    bool lockDown;  // a company's or a lab's: left on a managed machine
  };
  const std::vector<Value> values = {
      {SpM, lanman, "SMB1", 1, true},
      {SpM, fwStd, "EnableFirewall", 0, true},
      {SpM, fwPol, "EnableFirewall", 0, true},
      {SpM, sysPol, "ConsentPromptBehaviorAdmin", 0, true},
      {SpM, sysPol, "EnableLUA", 0, true},
      {SpU, kSpPolExplorer, "NoRun", 1, true},
      {SpM, kSpPolExplorer, "NoFolderOptions", 1, true},
      {SpU, kSpPolExplorer, "NoControlPanel", 1, true},
      {SpU, cmdPol, "DisableCMD", 1, true},
      {SpU, kSpPolSystem, "DisableTaskMgr", 1, false},
      {SpM, kSpPolSystem, "DisableRegistryTools", 1, false},
  };
  const std::string ifc = kSpTcpip + "\\Interfaces\\";
  for (const bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "managed" : "home");
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    if (managed)
      Sz(SpM, "SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate", "WUServer", "http://wsus.corp.example:8530");
    for (const Value& v : values) Dw(v.root, v.key, v.name, v.planted);
    Dw(SpU, kSpPolExplorer, "NoDrives", 4);
    Sz(SpU, kSpIE, "Start Page", "http://intranet/portal");
    Sz(SpM, kSpIE, "Start Page", "http://192.168.1.1/");
    Sz(SpU, kSpIE, "Default_Page_URL", "http://start.adware.example/");
    Dw(SpM, ifc + "{A1}", "EnableDHCP", 1);
    Sz(SpM, ifc + "{A1}", "NameServer", "1.1.1.1,1.0.0.1");
    Dw(SpM, ifc + "{B2}", "EnableDHCP", 1);
    Sz(SpM, ifc + "{B2}", "NameServer", "1.1.1.1,6.6.6.6");
    InstallBases();
    logs.clear();
    Ctx().SysCheckMenu.clear();
    ExecuteSysChkEV(nullptr, true);
    ExecuteSysChkIPU(nullptr, true);
    ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1);
    ExecuteWizard("bt", 2, 2, nullptr, nullptr, true, -1);
    EXPECT_EQ(FailedRuns(), 0);
    for (const Value& v : values) {
      const std::string place = v.key + ", " + v.name;
      SCOPED_TRACE(place);
      const bool stays = managed && v.lockDown;
      EXPECT_EQ(Get(v.root, v.key, v.name) != "-" && Get(v.root, v.key, v.name) == SpDw(v.planted), stays);
      EXPECT_EQ(Named(place), 1);
      EXPECT_TRUE(Offered(place));
      EXPECT_EQ(Lines(" >>> $YTK5508: ", place), stays ? 1 : 0);
    }
    // Hidden drives have no check of stage 7: the Explorer wizard treats them by the same rule.
    EXPECT_EQ(Get(SpU, kSpPolExplorer, "NoDrives"), managed ? SpDw(4) : "-");
    EXPECT_EQ(Lines(" >>> $YTK7500: ", kSpPolExplorer + ", NoDrives"), managed ? 1 : 0);
    // A preference page of the intranet or the local network is its owner's on any machine; a
    // public foreign one is reset.
    EXPECT_EQ(GetSz(SpU, kSpIE, "Start Page"), "http://intranet/portal");
    EXPECT_EQ(GetSz(SpM, kSpIE, "Start Page"), "http://192.168.1.1/");
    EXPECT_EQ(Lines(" >>> $YTK5508: ", "HKEY_CURRENT_USER\\" + kSpIE + ", Start Page"), 1);
    EXPECT_EQ(GetSz(SpU, kSpIE, "Default_Page_URL"), "about:blank");
    // The resolvers the user chose stay; one foreign server beside them is a DNS changer's, but
    // on a managed machine every typed-in server is the company's.
    EXPECT_EQ(GetSz(SpM, ifc + "{A1}", "NameServer"), "1.1.1.1,1.0.0.1");
    EXPECT_EQ(GetSz(SpM, ifc + "{B2}", "NameServer"), managed ? "1.1.1.1,6.6.6.6" : "");
    EXPECT_EQ(Named(ifc + "{A1}, NameServer"), 1);
    EXPECT_EQ(Lines(" >>> $YTK5508: ", ifc + "{A1}, NameServer"), 1);
    SetDefaultRegistryApi(&mem);
  }
}

// What a clean Windows holds in the new places raises nothing: its own services from the system
// folder (a shared host's DLL, drivers named relative to it) in the safe-mode lists, the default
// Startup folders.
TEST_F(ShippedPlaces, TheSystemsOwnStartUpPlacesRaiseNothing) {
  Dw(SpM, kSpServices + "Schedule", "Start", 2);
  Put(SpM, kSpServices + "Schedule", "ImagePath", kRegExpandSz,
      "%SystemRoot%\\system32\\svchost.exe -k netsvcs -p" + std::string(1, '\0'));
  Put(SpM, kSpServices + "Schedule\\Parameters", "ServiceDll", kRegExpandSz,
      "%SystemRoot%\\system32\\schedsvc.dll" + std::string(1, '\0'));
  Dw(SpM, kSpServices + "disk", "Start", 0);
  Put(SpM, kSpServices + "disk", "ImagePath", kRegExpandSz, "System32\\drivers\\disk.sys" + std::string(1, '\0'));
  Dw(SpM, kSpServices + "Tcpip", "Start", 0);
  Put(SpM, kSpServices + "Tcpip", "ImagePath", kRegExpandSz,
      "\\SystemRoot\\System32\\drivers\\tcpip.sys" + std::string(1, '\0'));
  Sz(SpM, kSpSafeBoot + "\\Minimal\\Schedule", "", "Service");
  Sz(SpM, kSpSafeBoot + "\\Network\\Tcpip", "", "Service");
  Sz(SpM, kSpSafeBoot, "AlternateShell", "cmd.exe");
  Put(SpU, kSpFolders, "Startup", kRegExpandSz, kSpStartupDefault + std::string(1, '\0'));
  Put(SpM, kSpFolders, "Common Startup", kRegExpandSz,
      "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup" + std::string(1, '\0'));
  InstallBases();
  RunSystemCheck(true);
  for (const auto& [text, level] : logs) EXPECT_LT(level, kLogWarning) << text;
  EXPECT_TRUE(Ctx().SysCheckMenu.empty());
}

// Where the repair backup cannot be written (a file stands where its folder has to be), the
// report's bases still offer their repair lines and say so in their items, and a fixing wizard
// changes nothing: its repair is refused, not made and not claimed.
TEST_F(ShippedPlaces, TheReportsBasesOfferTheirLinesAlsoWithoutABackup) {
  ASSERT_TRUE(ytktest::WriteFileBytes(work_.File("Backup"), "x"));
  const std::string winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  const std::string shell = "explorer.exe," + user + "x.exe";
  Sz(SpM, winlogon, "Shell", shell);
  Install({{"esc.ytk", WizardBaseFile(ytktest::ShippedWizard("esc.txt"))},
           {"tsw.ytk", WizardBaseFile(ytktest::ShippedWizard("tsw.txt"))}});
  // Only this test's items: other tests of the program leave theirs in the thread's report.
  std::vector<std::string> others = Items();
  logs.clear();
  Ctx().SysCheckMenu.clear();
  EXPECT_EQ(ExecuteWizard("esc", 3, 0, nullptr, nullptr, true, -1), 1);
  std::vector<std::string> expected = others;
  for (const char* line :
       {" <WIZARD-ESC>", "  <ITEM ID=\"1\" Level=\"3\" Fixed=\"0\" Offered=\"1\" />", " </WIZARD-ESC>"})
    expected.push_back(line);
  EXPECT_EQ(Items(), expected);
  EXPECT_EQ(Ctx().SysCheckMenu.size(), 1u);
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(GetSz(SpM, winlogon, "Shell"), shell);
  for (const std::string& item : Items())
    if (std::find(others.begin(), others.end(), item) == others.end()) {
      EXPECT_EQ(item.find("Fixed=\"1\""), std::string::npos) << item;
    }
}

}  // namespace
}  // namespace ytk
