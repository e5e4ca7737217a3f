// The shipped repair, standard and backup scripts over the in-memory registry: each repair,
// started by its number, puts its planted place back and exports the keys first; run as the
// list windows run it, with a backup engine attached, every change it makes can be undone; the
// backup scripts export the places the repairs change; every caption has both languages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedBasesTestUtil.h"
#include "core/PathEnvFake.h"
#include "core/files/qFileNames.h"
#include "core/text/qCompressedText.h"
#include "core/files/qFileIO.h"
#include "engine/LSPFixture.h"
#include "engine/bases/qScriptBases.h"

namespace ytktest {
namespace {

struct ScriptCase {
  int number;  // from 1, as ExecuteRepair and ExecuteStdScr count
  std::vector<RegVal> plant;
  std::vector<RegVal> repaired;
  const char* exportName;  // a registry export whose name holds this, and which holds the plant's first text
};

const char* const kAppInit = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const char* const kAppInit32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char* const kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char* const kUserAdvanced = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char* const kStartup = "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// The clean places plus those only the repairs and the backups touch.
std::vector<RegVal> CleanWithRepairPlaces() {
  std::vector<RegVal> v = CleanWindows();
  v.push_back(Ex(kCU, kShellFolders, "Startup", kStartup));
  v.push_back(Sz(kCR, ".vbs", "", "VBSFile"));
  v.push_back(Sz(kCR, ".js", "", "JSFile"));
  v.push_back(Dw(kCU, kUserAdvanced, "Hidden", 2));
  v.push_back(Dw(kCU, kUserAdvanced, "HideFileExt", 1));
  v.push_back(Dw(kCU, kUserAdvanced, "ShowSuperHidden", 0));
  v.push_back(Dw(kLM, kSessionManager, "ProtectionMode", 1));
  return v;
}

class ShippedScripts : public ShippedBaseTest {
 protected:
  void SetUp() override {
    ShippedBaseTest::SetUp();
    platform.windows = "C:\\Windows";  // the folder the clean places name
    ResetRegistry(CleanWithRepairPlaces());
  }
  // File name (as written) and text of every registry export under the work folder.
  std::map<std::string, std::string> Exports() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(work.Path())) {
      const std::string name = e.path().string();
      if (e.is_regular_file() && name.size() > 4 && name.substr(name.size() - 4) == ".reg") {
        std::string text;
        ReadFileBytes(name, text);
        out[name] = text;
      }
    }
    return out;
  }
  void RemoveExports() {
    for (const auto& [name, text] : Exports()) std::filesystem::remove(name);
  }
  // The expanded text of script Number (from 1) of a script base.
  template <class Base>
  std::string ScriptText(int number) {
    Base base(ytk::BaseFolder);
    EXPECT_TRUE(base.LoadBase());
    if (number < 1 || static_cast<size_t>(number) > base.Scripts.size()) return "";
    return ytk::ExpandCompressedText(base.Scripts[static_cast<size_t>(number) - 1].Script);
  }
  // Plants Case, runs Call (a script line that starts the script by number) and checks the
  // repair and the export; then plants it again and runs the script as the list windows do, with
  // a backup engine attached, and undoes it.
  template <class Base>
  void CheckRepairAndUndo(const ScriptCase& c, const std::string& call) {
    ResetRegistry(CleanWithRepairPlaces());
    Plant(c.plant);
    const std::vector<std::string> planted = ScriptPlaces();
    RemoveExports();
    main->OutResult.clear();
    EXPECT_TRUE(main->ExecuteScriptText("", "begin if " + call + " then OutRes := 'ran' end.", false, ""));
    EXPECT_EQ(main->OutResult, "ran");
    for (const RegVal& v : c.repaired) EXPECT_EQ(ValueMismatch(v), "");
    // The export holds the first planted value: its text, or for a number its name.
    bool exported = false;
    for (const auto& [name, text] : Exports())
      exported |= name.find(c.exportName) != std::string::npos &&
                  (c.plant.empty() ||
                   text.find(c.plant[0].type == ytk::kRegSz ? ExportedText(c.plant[0].text)
                                                            : "\"" + std::string(c.plant[0].name) + "\"") != std::string::npos);
    EXPECT_TRUE(exported) << c.exportName;

    ResetRegistry(CleanWithRepairPlaces());
    Plant(c.plant);
    ytk::TQBackupEngine engine;
    main->SetBackupEngine(&engine);
    EXPECT_TRUE(main->ExecuteScriptText("", ScriptText<Base>(c.number), false, "")) << main->LastErrorMessage;
    main->SetBackupEngine(nullptr);
    for (const RegVal& v : c.repaired) EXPECT_EQ(ValueMismatch(v), "");
    engine.Restore("", true);
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "") << "the registry backup does not undo every change";
  }
  // A text as a registry export writes it (backslashes and quotes escaped).
  static std::string ExportedText(const std::string& s) {
    std::string out;
    for (char ch : s) {
      if (ch == '\\' || ch == '"') out += '\\';
      out += ch;
    }
    return out;
  }
};

TEST_F(ShippedScripts, EachRepairPutsItsPlaceBackExportsFirstAndCanBeUndone) {
  const std::string regedit = std::string(kIfeo) + "\\regedit.exe";
  const std::string regedit32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\regedit.exe";
  const std::string showall = std::string(kAdvFolder) + "\\Hidden\\SHOWALL", ext = std::string(kAdvFolder) + "\\HideFileExt";
  const std::string ifc = std::string(kTcpip) + "\\Interfaces\\{6C1F1A4E-33D4-4B8B-9E37-1B2A7C2D9A10}";
  const std::string staticIfc = std::string(kTcpip) + "\\Interfaces\\{0B7D2E11-5A6C-4F3B-8D2E-77A1C0FFEE01}";
  const char* userWl = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  const char* cmd32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Command Processor";
  const ScriptCase cases[] = {
      {1,
       {Sz(kLM, kWinlogon, "Shell", "explorer.exe C:\\Temp\\s.exe"), Sz(kLM, kWinlogon, "Userinit", "C:\\Temp\\u.exe"),
        Sz(kLM, kWinlogon, "Taskman", "C:\\Temp\\t.exe"), Sz(kCU, userWl, "Shell", "C:\\Temp\\us.exe")},
       {Sz(kLM, kWinlogon, "Shell", "explorer.exe"), Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,"),
        Gone(kLM, kWinlogon, "Taskman"), Gone(kCU, userWl, "Shell"), Sz(kLM, kWinlogon, "System", "")},
       "winlogon"},
      {2, {Sz(kLM, regedit.c_str(), "Debugger", "C:\\Temp\\x.exe"), Sz(kLM, regedit32.c_str(), "Debugger", "C:\\Temp\\y.exe")},
       {Gone(kLM, regedit.c_str(), "Debugger"), Gone(kLM, regedit32.c_str(), "Debugger")}, "debuggers"},
      // Every value a repair deletes is in the export it wrote first, in both views.
      {2, {Sz(kLM, regedit32.c_str(), "Debugger", "C:\\Temp\\y.exe")}, {Gone(kLM, regedit32.c_str(), "Debugger")}, "debuggers32"},
      {3, {Sz(kLM, kAppInit, "AppInit_DLLs", "C:\\Temp\\a.dll"), Dw(kLM, kAppInit, "LoadAppInit_DLLs", 1)},
       {Sz(kLM, kAppInit, "AppInit_DLLs", ""), Dw(kLM, kAppInit, "LoadAppInit_DLLs", 0), Gone(kLM, kAppInit32, "AppInit_DLLs")},
       "appinit"},
      {3, {Sz(kLM, kAppInit32, "AppInit_DLLs", "C:\\Temp\\b.dll")}, {Sz(kLM, kAppInit32, "AppInit_DLLs", "")}, "appinit32"},
      {4,
       {Sz(kCR, ".exe", "", "evilfile"), Sz(kCR, ".vbs", "", "evilscript"),
        Sz(kCR, "exefile\\shell\\open\\command", "", "C:\\Temp\\h.exe \"%1\" %*")},
       {Sz(kCR, ".exe", "", "exefile"), Sz(kCR, ".vbs", "", "VBSFile"), Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*"),
        Sz(kCR, "scrfile\\shell\\open\\command", "", "\"%1\" /S")},
       "class_exe"},
      // Script and registry files opened in a text editor, a protection set on purpose, stay.
      {4,
       {Sz(kCR, ".com", "", "evilfile"), Sz(kCR, ".js", "", "txtfile"), Sz(kCR, ".vbs", "", "VBSEdit"),
        Sz(kCR, "VBSEdit\\shell\\open\\command", "", "\"C:\\Program Files\\Notepad++\\notepad++.exe\" \"%1\""),
        Sz(kCR, ".reg", "", "txtfile")},
       {Sz(kCR, ".com", "", "comfile"), Sz(kCR, ".js", "", "txtfile"), Sz(kCR, ".vbs", "", "VBSEdit"), Sz(kCR, ".reg", "", "txtfile")},
       "class_com"},
      {5, {Dw(kCU, kPolSystem, "DisableTaskMgr", 1), Dw(kLM, kPolExplorer, "NoRun", 1),
           Dw(kCU, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 1)},
       {Gone(kCU, kPolSystem, "DisableTaskMgr"), Gone(kLM, kPolExplorer, "NoRun"),
        Gone(kCU, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD"), Dw(kLM, kPolSystem, "EnableLUA", 1)},
       "policies"},
      {6, {Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "127.0.0.1:8080"),
           Sz(kCU, kInetSettings, "AutoConfigURL", "file://C:/p.pac")},
       {Dw(kCU, kInetSettings, "ProxyEnable", 0), Gone(kCU, kInetSettings, "ProxyServer"), Gone(kCU, kInetSettings, "AutoConfigURL")},
       "proxy"},
      {7, {Ex(kLM, kTcpip, "DataBasePath", "C:\\ProgramData\\etc")},
       {Ex(kLM, kTcpip, "DataBasePath", "%SystemRoot%\\System32\\drivers\\etc")}, "tcpip"},
      {8, {Sz(kLM, kTcpip, "NameServer", "85.255.112.1"), Sz(kLM, ifc.c_str(), "NameServer", "85.255.112.2")},
       {Sz(kLM, kTcpip, "NameServer", ""), Sz(kLM, ifc.c_str(), "NameServer", ""), Sz(kLM, ifc.c_str(), "DhcpNameServer", "192.168.1.1")},
       "tcpip"},
      // An interface whose address is set by hand keeps its servers: it has no others.
      {8, {Sz(kLM, ifc.c_str(), "NameServer", "85.255.112.2"), Dw(kLM, staticIfc.c_str(), "EnableDHCP", 0),
           Sz(kLM, staticIfc.c_str(), "NameServer", "10.0.0.53")},
       {Sz(kLM, ifc.c_str(), "NameServer", ""), Sz(kLM, staticIfc.c_str(), "NameServer", "10.0.0.53")}, "tcpip"},
      {9, {Dw(kLM, showall.c_str(), "CheckedValue", 0), Dw(kLM, ext.c_str(), "UncheckedValue", 1),
           Dw(kCU, kPolExplorer, "NoFolderOptions", 1)},
       {Dw(kLM, showall.c_str(), "CheckedValue", 1), Dw(kLM, ext.c_str(), "UncheckedValue", 0),
        Gone(kCU, kPolExplorer, "NoFolderOptions")},
       "explorer_options"},
      {9, {Dw(kCU, kPolExplorer, "NoFolderOptions", 1)}, {Gone(kCU, kPolExplorer, "NoFolderOptions")}, "policies_explorer_user"},
      {9, {Dw(kLM, kPolExplorer, "NoFolderOptions", 1)}, {Gone(kLM, kPolExplorer, "NoFolderOptions")}, "policies_explorer_"},
      {10, {Sz(kLM, kCmdProc, "AutoRun", "C:\\Temp\\a.cmd"), Sz(kCU, kCmdProc, "AutoRun", "C:\\Temp\\b.cmd")},
       {Gone(kLM, kCmdProc, "AutoRun"), Gone(kCU, kCmdProc, "AutoRun"), Dw(kLM, kCmdProc, "CompletionChar", 64)}, "cmd"},
      {10, {Sz(kLM, cmd32, "AutoRun", "C:\\Temp\\w.cmd")}, {Gone(kLM, cmd32, "AutoRun")}, "cmd32"},
      {11, {Sz(kLM, kSessionManager, "BootExecute", "C:\\Temp\\boot.exe")},
       {{kLM, kSessionManager, "BootExecute", ytk::kRegMultiSz, "autocheck autochk *", 0}}, "session_manager"},
      {12, {Ex(kCU, kShellFolders, "Startup", "C:\\ProgramData\\Hidden")}, {Ex(kCU, kShellFolders, "Startup", kStartup)},
       "shell_folders"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE("repair " + std::to_string(c.number) + " " + c.exportName);
    CheckRepairAndUndo<ytk::TSystemRepair>(c, "ExecuteRepair(" + std::to_string(c.number) + ")");
  }
}

// A disk check Windows scheduled for the next start is the system's own: the BootExecute repair
// keeps it and takes out only the foreign entries; a list that is already the system's is not
// touched (no export, no change).
TEST_F(ShippedScripts, TheBootExecuteRepairKeepsAScheduledDiskCheck) {
  // The entries of a multi-string, each with its NUL.
  auto multi = [](std::initializer_list<const char*> items) {
    std::string s;
    for (const char* i : items) s += std::string(i) + '\0';
    return s;
  };
  const struct {
    const char* name;
    std::string planted, repaired;
  } cases[] = {
      {"a scheduled check beside a foreign entry",
       multi({"autocheck autochk /p \\??\\C:", "autocheck autochk *", "C:\\Temp\\b.exe"}),
       multi({"autocheck autochk /p \\??\\C:", "autocheck autochk *"})},
      {"a foreign entry alone", multi({"C:\\Temp\\b.exe"}), multi({"autocheck autochk *"})},
      {"the system's own list", multi({"autocheck autochk *"}), multi({"autocheck autochk *"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry(CleanWithRepairPlaces());
    {
      ytk::TRegistry r;
      r.SetRootKey(kLM);
      ASSERT_TRUE(r.OpenKey(kSessionManager, true));
      r.WriteMultiString("BootExecute", c.planted);
    }
    const std::vector<std::string> planted = ScriptPlaces();
    RemoveExports();
    EXPECT_TRUE(main->ExecuteScriptText("", "begin ExecuteRepair(11) end.", false, "")) << main->LastErrorMessage;
    ytk::TRegistry r;
    r.SetRootKey(kLM);
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(r.OpenKeyReadOnly(kSessionManager) && r.ReadRawValue("BootExecute", type, bytes));
    EXPECT_EQ(type, ytk::kRegMultiSz);
    EXPECT_EQ(HexBytes(bytes), HexBytes(c.repaired + '\0'));
    if (c.planted == c.repaired) {
      EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
      EXPECT_TRUE(Exports().empty());
    } else {
      EXPECT_EQ(Exports().size(), 1u);
    }
  }
}

// Nothing is changed that its export does not hold: with the backup folder unwritable, each
// repair stops before its first change and says so at level 10.
TEST_F(ShippedScripts, ARepairWhoseExportCannotBeWrittenChangesNothing) {
  const std::string regedit32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\regedit.exe";
  const struct {
    const char* call;
    std::vector<RegVal> plant;
  } cases[] = {
      {"ExecuteRepair(1)", {Sz(kLM, kWinlogon, "Shell", "explorer.exe C:\\Temp\\s.exe")}},
      {"ExecuteRepair(2)", {Sz(kLM, regedit32.c_str(), "Debugger", "C:\\Temp\\y.exe")}},
      {"ExecuteRepair(4)", {Sz(kCR, ".exe", "", "evilfile")}},
      {"ExecuteRepair(9)", {Dw(kCU, kPolExplorer, "NoFolderOptions", 1)}},
      {"ExecuteRepair(10)", {Sz(kLM, kCmdProc, "AutoRun", "C:\\Temp\\a.cmd")}},
      {"ExecuteRepair(11)", {Sz(kLM, kSessionManager, "BootExecute", "C:\\Temp\\boot.exe")}},
      {"ExecuteStdScr(5)", {Dw(kCU, kUserAdvanced, "Hidden", 2)}},
  };
  // A file where the dated backup folder would be: no export can be written.
  std::string folder = ytk::GetWorkFolder(ytk::RemovalSettings(), ytk::kBackupFolderName, false);
#ifdef _WIN32
  folder = ytk::NormalizePathNoTrailingSlash(folder);
  ASSERT_TRUE(ytk::ForceFolders(ytk::ExtractFilePath(folder)));
#endif
  ASSERT_TRUE(WriteFileBytes(folder, "not a folder"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ResetRegistry(CleanWithRepairPlaces());
    Plant(c.plant);
    const std::vector<std::string> planted = ScriptPlaces();
    std::vector<std::pair<std::string, int32_t>> lines;
    ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
    EXPECT_TRUE(main->ExecuteScriptText("", std::string("begin ") + c.call + " end.", false, "")) << main->LastErrorMessage;
    ytk::ThreadCtx().Logger->SetOnLog(nullptr);
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
    int refused = 0;
    for (const auto& [t, level] : lines) {
      refused += t.rfind("$YTK5705 ", 0) == 0 && level == ytk::kLogError;
      EXPECT_EQ(t.find("$YTK2690"), std::string::npos) << t;
    }
    EXPECT_EQ(refused, 1);
  }
  std::remove(folder.c_str());
}

// A change the registry refuses (here a key the host can only read) is named at level 10, and
// only the changes that took are said to be repaired.
TEST_F(ShippedScripts, ARepairSaysRepairedOnlyForTheChangesThatTook) {
  ytk::MemRegistryApi mem;
  ytk::IRegistryApi* prev = ytk::SetDefaultRegistryApi(&mem);
  for (const RegVal& v : CleanWithRepairPlaces()) PutValue(v);
  PutValue(Dw(kCU, kPolSystem, "DisableTaskMgr", 1));
  PutValue(Dw(kLM, kPolExplorer, "NoRun", 1));
  ASSERT_TRUE(mem.RestrictKey(kCU, kPolSystem, ytk::kKeyRead));
  std::vector<std::pair<std::string, int32_t>> lines;
  ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
  EXPECT_TRUE(main->ExecuteScriptText("", "begin ExecuteRepair(5) end.", false, "")) << main->LastErrorMessage;
  ytk::ThreadCtx().Logger->SetOnLog(nullptr);
  EXPECT_EQ(ValueMismatch(Dw(kCU, kPolSystem, "DisableTaskMgr", 1)), "");
  EXPECT_EQ(ValueMismatch(Gone(kLM, kPolExplorer, "NoRun")), "");
  std::vector<std::string> said;
  for (const auto& [t, level] : lines)
    if (t.find("$YTK2690") != std::string::npos || t.find("$YTK5500") != std::string::npos)
      said.push_back(t + " " + std::to_string(level));
  EXPECT_EQ(said, (std::vector<std::string>{
                      "$YTK5500: HKEY_CURRENT_USER\\" + std::string(kPolSystem) + ", DisableTaskMgr 10",
                      " >>> $YTK2690: HKEY_LOCAL_MACHINE\\" + std::string(kPolExplorer) + ", NoRun 2"}));
  ytk::SetDefaultRegistryApi(prev);
}

TEST_F(ShippedScripts, StandardScriptsOfTheRegistryRunByNumber) {
  const ScriptCase cases[] = {
      {3, {Dw(kCU, kInetSettings, "ProxyEnable", 1), Sz(kCU, kInetSettings, "ProxyServer", "127.0.0.1:8080")},
       {Dw(kCU, kInetSettings, "ProxyEnable", 0), Gone(kCU, kInetSettings, "ProxyServer")}, "proxy"},
      {5, {Dw(kCU, kUserAdvanced, "Hidden", 2)},
       {Dw(kCU, kUserAdvanced, "Hidden", 1), Dw(kCU, kUserAdvanced, "HideFileExt", 0), Dw(kCU, kUserAdvanced, "ShowSuperHidden", 1)},
       "explorer_user"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE("standard " + std::to_string(c.number));
    // The proxy script starts the repair by its number: the standard one itself makes no change
    // the registry backup would see, so only the direct run is undone here.
    if (c.number == 3) {
      ResetRegistry(CleanWithRepairPlaces());
      Plant(c.plant);
      RemoveExports();
      EXPECT_TRUE(main->ExecuteScriptText("", "begin if ExecuteStdScr(3) then OutRes := 'ran' end.", false, ""));
      for (const RegVal& v : c.repaired) EXPECT_EQ(ValueMismatch(v), "");
      EXPECT_EQ(Exports().size(), 1u);
      continue;
    }
    CheckRepairAndUndo<ytk::TStdScripts>(c, "ExecuteStdScr(" + std::to_string(c.number) + ")");
  }
}

TEST_F(ShippedScripts, BackupScriptsExportThePlacesTheRepairsChange) {
  Plant({Sz(kLM, kWinlogon, "Shell", "explorer.exe marker-shell.exe"), Sz(kCR, ".exe", "", "marker-class"),
         Dw(kCU, kPolSystem, "DisableTaskMgr", 1), Sz(kCU, kInetSettings, "ProxyServer", "marker-proxy:1")});
  const struct {
    int number;
    std::vector<std::string> names;  // exports the script writes
    const char* marker;              // a planted text one of them holds
  } cases[] = {
      {1, {"winlogon_", "winlogon_user_", "debuggers_", "appinit_", "session_manager_", "cmd_", "shell_folders_"}, "marker-shell.exe"},
      {2, {"class_exe_", "class_vbs_", "exefile_", "scrfile_"}, "marker-class"},
      {3, {"policies_user_", "policies_", "policies_ms_"}, "DisableTaskMgr"},
      {4, {"internet_settings_", "tcpip_", "browser_user_", "explorer_options_"}, "marker-proxy:1"},
  };
  const std::vector<std::string> before = ScriptPlaces();
  for (const auto& c : cases) {
    SCOPED_TRACE("backup " + std::to_string(c.number));
    RemoveExports();
    EXPECT_TRUE(main->ExecuteScriptText("", ScriptText<ytk::TBackupScripts>(c.number), false, "")) << main->LastErrorMessage;
    const std::map<std::string, std::string> files = Exports();
    for (const std::string& n : c.names) {
      bool found = false;
      for (const auto& [name, text] : files) found |= name.find(n) != std::string::npos && text.rfind("REGEDIT4", 0) == 0;
      EXPECT_TRUE(found) << n;
    }
    bool marked = false;
    for (const auto& [name, text] : files) marked |= text.find(c.marker) != std::string::npos;
    EXPECT_TRUE(marked) << c.marker;
  }
  EXPECT_EQ(SnapshotDiff(before, ScriptPlaces()), "") << "a backup script changed the registry";
}

// The autologon passwords stand in Winlogon in clear; the start-up backup and the Winlogon
// repair's exports lie in the program folder, often on a stick that goes to other machines.
TEST_F(ShippedScripts, BackupsOfWinlogonLeaveTheAutologonPasswordsOut) {
  const std::string user = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"start-up backup", ScriptText<ytk::TBackupScripts>(1)},
      {"Winlogon repair", "begin ExecuteRepair(1) end."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry(CleanWithRepairPlaces());
    Plant({Sz(kLM, kWinlogon, "Shell", "explorer.exe marker-shell.exe"), Sz(kLM, kWinlogon, "DefaultUserName", "admin"),
           Sz(kLM, kWinlogon, "DefaultPassword", "pw-secret-1"), Sz(kLM, kWinlogon, "AltDefaultPassword", "pw-secret-2"),
           Dw(kLM, kWinlogon, "PasswordExpiryWarning", 5), Sz(kCU, user.c_str(), "DefaultPassword", "pw-secret-3")});
    RemoveExports();
    std::vector<std::pair<std::string, int32_t>> lines;
    ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
    EXPECT_TRUE(main->ExecuteScriptText("", c.script, false, "")) << main->LastErrorMessage;
    ytk::ThreadCtx().Logger->SetOnLog(nullptr);
    std::string all;
    for (const auto& [name, text] : Exports()) all += text;
    EXPECT_EQ(all.find("pw-secret"), std::string::npos) << all;
    EXPECT_NE(all.find("marker-shell.exe"), std::string::npos);
    EXPECT_NE(all.find("\"DefaultUserName\"=\"admin\""), std::string::npos);
    EXPECT_NE(all.find("\"PasswordExpiryWarning\"=dword:00000005"), std::string::npos);
    std::vector<std::string> said;
    for (const auto& [t, level] : lines)
      if (t.rfind("$YTK5300 ", 0) == 0) said.push_back(t);
    std::vector<std::string> want = {"$YTK5300 HKEY_LOCAL_MACHINE\\" + std::string(kWinlogon) + "\\, DefaultPassword",
                                     "$YTK5300 HKEY_LOCAL_MACHINE\\" + std::string(kWinlogon) + "\\, AltDefaultPassword",
                                     "$YTK5300 HKEY_CURRENT_USER\\" + user + "\\, DefaultPassword"};
    std::sort(said.begin(), said.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(said, want);
  }
}

TEST_F(ShippedScripts, WinsockReportCheckAndStandardRepairTakeOutAProviderWhoseFileIsGone) {
  FakePathEnv fs;
  fs.wow64.clear();  // one catalogue, of the system folder
  LSPFixture fx(kLM, ytk::kWinsockParametersKey);
  const char* ns = "NameSpace_Catalog5";
  const char* proto = "Protocol_Catalog9";
  fx.Catalogs(ns, proto);
  fs.AddFile("C:\\Windows\\system32\\mswsock.dll");
  fs.AddFile("C:\\Windows\\system32\\napinsp.dll");
  fx.NameSpace(ns, ytk::kLSPBits32, "000000000001", "NLA", "C:\\Windows\\system32\\napinsp.dll", 1);
  fx.Count(ns, ytk::kLSPBits32, 1);
  fx.Protocol(proto, ytk::kLSPBits32, "000000000001", "C:\\Windows\\system32\\mswsock.dll", u"MSAFD");
  fx.Count(proto, ytk::kLSPBits32, 1);
  ExpectNothingFound("net");

  fx.Protocol(proto, ytk::kLSPBits32, "000000000002", "C:\\Windows\\system32\\gone.dll", u"Gone");
  fx.Count(proto, ytk::kLSPBits32, 2);
  // The report finds it, offers the repair line and changes nothing.
  ytk::Ctx().SysCheckMenu.clear();
  EXPECT_EQ(Wizard("net", 3, 0, false, 4), 1);
  ASSERT_EQ(ytk::Ctx().SysCheckMenu.size(), 1u);
  EXPECT_EQ(ytk::Ctx().SysCheckMenu[0].Command, "AutoFixSPI;");
  EXPECT_EQ(fx.Keys(proto, ytk::kLSPBits32).size(), 2u);
  // The standard script repairs the catalogue after saving it.
  EXPECT_TRUE(main->ExecuteScriptText("", "begin if ExecuteStdScr(2) then OutRes := 'ran' end.", false, ""));
  EXPECT_EQ(main->OutResult, "ran");
  EXPECT_EQ(fx.Keys(proto, ytk::kLSPBits32), std::vector<std::string>{"000000000001"});
  int saved = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(work.Path()))
    saved += e.is_regular_file() && e.path().filename().string().find("SPI_") != std::string::npos;
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(Wizard("net", 3, 0, false, 4), 0);
}

// The language sources' texts of one language: number -> text.
std::map<std::string, std::string> LanguageTexts(const std::string& file) {
  std::map<std::string, std::string> texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("t ", 0) == 0 && line.size() > 7) texts[line.substr(2, 4)] = line.substr(7);
  return texts;
}

TEST_F(ShippedScripts, EveryListAndCategoryHasEntriesWithBothLanguages) {
  const auto en = LanguageTexts(std::string(YTK_BASE_SOURCES) + "/lang_en.txt");
  const auto ru = LanguageTexts(std::string(YTK_BASE_SOURCES) + "/lang_ru.txt");
  ASSERT_GT(en.size(), 1000u);
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
  for (const char* db : {"tsw.ytk", "bt.ytk", "prt.ytk", "scu.ytk", "bth.ytk", "exc.ytk", "esc.ytk", "net.ytk"}) {
    ytk::TCustomScripts base;
    EXPECT_TRUE(base.LoadBase(ytk::BaseFolder + db)) << db;
    std::vector<std::string> names;
    for (const auto& s : base.Scripts) names.push_back(ytk::ExpandCompressedText(s.Name));
    lists.emplace_back(db, names);
  }
  auto names = [](auto&& base) {
    EXPECT_TRUE(base.LoadBase());
    std::vector<std::string> out;
    for (const auto& s : base.Scripts) out.push_back(ytk::ExpandCompressedText(s.Name));
    return out;
  };
  lists.emplace_back("scripts.ytk", names(ytk::TStdScripts(ytk::BaseFolder)));
  lists.emplace_back("repair.ytk", names(ytk::TSystemRepair(ytk::BaseFolder)));
  lists.emplace_back("backup.ytk", names(ytk::TBackupScripts(ytk::BaseFolder)));
  // The five wizard categories hold at least 8 checks, the three list windows at least 6, 6 and 3.
  const std::map<std::string, size_t> least = {{"tsw.ytk", 8}, {"bt.ytk", 8}, {"prt.ytk", 8}, {"scu.ytk", 8},
                                               {"bth.ytk", 8}, {"exc.ytk", 4}, {"esc.ytk", 4}, {"net.ytk", 4},
                                               {"scripts.ytk", 6}, {"repair.ytk", 6}, {"backup.ytk", 3}};
  for (const auto& [db, captions] : lists) {
    SCOPED_TRACE(db);
    EXPECT_GE(captions.size(), least.at(db));
    for (const std::string& c : captions) {
      ASSERT_EQ(c.size(), 8u) << c;
      ASSERT_EQ(c.substr(0, 4), "$YTK") << c;
      const std::string n = c.substr(4);
      EXPECT_TRUE(n >= "2700" && n <= "2999") << c;
      EXPECT_FALSE(en.count(n) == 0 || en.at(n).empty()) << c << " has no English text";
      EXPECT_FALSE(ru.count(n) == 0 || ru.at(n).empty() || ru.at(n) == en.at(n)) << c << " has no Russian text";
    }
  }
}

}  // namespace
}  // namespace ytktest
