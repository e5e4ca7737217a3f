// The script functions over the registry and the engine's removal helpers, on the in-memory
// registry.
#include <string>
#include <vector>

#include "../core/PathEnvFake.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/rootkits/qRootkitSearch.h"

namespace ytktest {
namespace {

constexpr const char* kId = "{0A1B2C3D-1111-2222-3333-444455556666}";
constexpr const char* kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

class SystemFunctionsTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    prev_ = ytk::SetDefaultRegistryApi(&mem);
  }
  void TearDown() override {
    ytk::SetDefaultRegistryApi(prev_);
    ScriptHostTest::TearDown();
  }
  // Opens (creating) Path under Root for writing.
  ytk::TRegistry& Key(ytk::RootKey root, const std::string& path) {
    reg_ = std::make_unique<ytk::TRegistry>(mem);
    reg_->RootKey = root;
    EXPECT_TRUE(reg_->OpenKey(path, true)) << path;
    return *reg_;
  }
  bool Exists(ytk::RootKey root, const std::string& path) {
    ytk::TRegistry r(mem);
    r.RootKey = root;
    return r.KeyExists(path);
  }
  bool HasValue(ytk::RootKey root, const std::string& path, const std::string& name) {
    ytk::TRegistry r(mem);
    r.RootKey = root;
    return r.OpenKeyReadOnly(path) && r.ValueExists(name);
  }

  ytk::MemRegistryApi mem;
  FakePathEnv env;

 private:
  ytk::IRegistryApi* prev_ = nullptr;
  std::unique_ptr<ytk::TRegistry> reg_;
};

TEST_F(SystemFunctionsTest, ClassIdsAreLookedUpWhateverTheirBracesBlanksAndCase) {
  Key(ytk::kHkeyClassesRoot, std::string("CLSID\\") + kId + "\\InprocServer32").WriteString("", "C:\\x\\srv.dll");
  const std::string lower = "0a1b2c3d-1111-2222-3333-444455556666";
  for (const std::string& form : {std::string(kId), "  " + lower + " ", "{" + lower, lower + "}"}) {
    EXPECT_EQ(Out("if CLSIDExists('" + form + "') then OutRes := CLSIDFileName('" + form + "')"), "C:\\x\\srv.dll")
        << form;
  }
  EXPECT_EQ(Out("if not CLSIDExists('{0A1B2C3D-0000}') and not CLSIDExists('  ') then OutRes := 'none'"), "none");
  EXPECT_EQ(Out("if CLSIDFileExists('" + lower + "') then OutRes := 'y' else OutRes := 'n'"), "n");
  env.AddFile("C:\\x\\srv.dll");
  EXPECT_EQ(Out("if CLSIDFileExists('" + lower + "') then OutRes := 'y' else OutRes := 'n'"), "y");
}

TEST_F(SystemFunctionsTest, DelCLSIDRemovesEveryRegistrationAndBacksUpTheApproval) {
  const std::string id = kId;
  const std::string other = "{99999999-0000-0000-0000-000000000000}";
  Key(ytk::kHkeyClassesRoot, "CLSID\\" + id + "\\InprocServer32").WriteString("", "C:\\x\\srv.dll");
  Key(ytk::kHkeyClassesRoot, "CLSID\\" + other).WriteString("", "kept");
  Key(ytk::kHkeyClassesRoot, "CLSID\\Interface\\" + id);
  ytk::TRegistry& approved = Key(ytk::kHkeyLocalMachine, kApproved);
  approved.WriteString(id, "shell extension");
  approved.WriteString(other, "kept");
  Key(ytk::kHkeyLocalMachine, std::string(kApproved) + "\\" + id);
  Key(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + id);
  Key(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler")
      .WriteString(id, "task");
  Key(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id);

  EXPECT_EQ(Out("if BHOExists('0a1b2c3d-1111-2222-3333-444455556666') then OutRes := 'bho'"), "bho");
  ytk::TQBackupEngine backup(mem);
  backup.SetBackupID("T");
  script.SetBackupEngine(&backup);
  EXPECT_TRUE(Run("begin DelCLSID('  0A1B2C3D-1111-2222-3333-444455556666 ') end."));
  script.SetBackupEngine(nullptr);

  EXPECT_FALSE(Exists(ytk::kHkeyClassesRoot, "CLSID\\" + id));
  EXPECT_FALSE(Exists(ytk::kHkeyClassesRoot, "CLSID\\Interface\\" + id));
  EXPECT_FALSE(HasValue(ytk::kHkeyLocalMachine, kApproved, id));
  EXPECT_FALSE(Exists(ytk::kHkeyLocalMachine, std::string(kApproved) + "\\" + id));
  EXPECT_FALSE(Exists(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + id));
  EXPECT_FALSE(HasValue(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", id));
  EXPECT_FALSE(Exists(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id));
  EXPECT_TRUE(Exists(ytk::kHkeyClassesRoot, "CLSID\\" + other));
  EXPECT_TRUE(HasValue(ytk::kHkeyLocalMachine, kApproved, other));
  EXPECT_EQ(LinesWith(log, "$YTK0415 " + id), 1);
  EXPECT_EQ(Out("if not BHOExists('" + id + "') then OutRes := 'gone'"), "gone");
  // The approval value is the one removal the backup can undo.
  backup.Restore("T", true);
  EXPECT_TRUE(HasValue(ytk::kHkeyLocalMachine, kApproved, id));

  log.clear();
  EXPECT_TRUE(Run("begin DelCLSID('   '); DelBHO('') end."));
  EXPECT_EQ(LinesWith(log, "$YTK04"), 0);
}

TEST_F(SystemFunctionsTest, DelBHORemovesTheExtensionForMachineAndUser) {
  const std::string id = kId;
  Key(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id);
  Key(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar").WriteString(id, "");
  Key(ytk::kHkeyClassesRoot, "CLSID\\" + id);
  EXPECT_TRUE(Run("begin DelBHO('0A1B2C3D-1111-2222-3333-444455556666') end."));
  EXPECT_FALSE(Exists(ytk::kHkeyLocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id));
  EXPECT_FALSE(HasValue(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar", id));
  EXPECT_TRUE(Exists(ytk::kHkeyClassesRoot, "CLSID\\" + id));  // the class itself is DelCLSID's
}

TEST_F(SystemFunctionsTest, ClassAndExtensionRemovalsLogOnlyWhileScriptLoggingIsOn) {
  const std::string id = kId;
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    Key(ytk::kHkeyClassesRoot, "CLSID\\" + id);
    Key(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id);
    Key(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id);
    log.clear();
    script.SetLogEnabled(logging);
    EXPECT_TRUE(Run("begin DelCLSID('" + id + "') end."));
    EXPECT_FALSE(Exists(ytk::kHkeyClassesRoot, "CLSID\\" + id));
    EXPECT_FALSE(Exists(ytk::kHkeyLocalMachine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id));
    EXPECT_FALSE(Exists(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id));
    Key(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar").WriteString(id, "");
    EXPECT_TRUE(Run("begin DelBHO('" + id + "') end."));
    EXPECT_FALSE(HasValue(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar", id));
    EXPECT_EQ(LinesWith(log, "$YTK3700 " + id), logging ? 1 : 0);
    EXPECT_EQ(LinesWith(log, "$YTK0415 " + id), logging ? 1 : 0);
    EXPECT_EQ(LinesWith(log, "$YTK0425 " + id), logging ? 1 : 0);
    EXPECT_EQ(LinesWith(log, "$YTK3702 " + id), logging ? 1 : 0);
  }
}

TEST_F(SystemFunctionsTest, ComputerCommentsReadAsAText) {
  EXPECT_EQ(Out("OutRes := '[' + GetComputerComments + ']'"), "[]");
  ytk::TRegistry& k = Key(ytk::kHkeyLocalMachine, "SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters");
  k.WriteString("srvcomment", "Front desk");
  EXPECT_EQ(Out("OutRes := GetComputerComments"), "Front desk");
  k.WriteInteger("srvcomment", 7);
  EXPECT_EQ(Out("OutRes := '[' + GetComputerComments + ']'"), "[]");
}

TEST_F(SystemFunctionsTest, RegSearchWalksDepthFirstOverTextValuesOnly) {
  Key(ytk::kHkeyCurrentUser, "T\\Alpha\\NeedleKey");
  ytk::TRegistry& alpha = Key(ytk::kHkeyCurrentUser, "T\\Alpha");
  alpha.WriteString("name", "has Needle inside");
  alpha.WriteInteger("needleNumber", 1);  // names of other types are not looked at
  ytk::TRegistry& beta = Key(ytk::kHkeyCurrentUser, "T\\Beta");
  beta.WriteExpandString("needle", "x");
  beta.WriteMultiString("M", std::string("a\0needle\0", 9));
  beta.WriteString("needle2", "needle too");
  EXPECT_EQ(Out("if RegSearch(' HKCU ', ' T ', ' NEEDLE ') then OutRes := 'y'"), "y");
  const std::vector<std::string> want = {
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Alpha\\NeedleKey =\"\"",
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Alpha name=\"has Needle inside\"",
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Beta needle=\"\"",
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Beta M=\"a needle\"",
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Beta needle2=\"\"",
      "[RegSearch]: HKEY_CURRENT_USER\\T\\Beta needle2=\"needle too\"",
  };
  EXPECT_EQ(log, want);
  for (const char* quiet : {"RegSearch('HKCU', 'T', '  ')", "RegSearch('NOROOT', 'T', 'needle')"}) {
    log.clear();
    EXPECT_EQ(Out(std::string("if ") + quiet + " then OutRes := 'y'"), "y") << quiet;
    EXPECT_TRUE(log.empty()) << quiet;
  }
}

TEST_F(SystemFunctionsTest, ReportMenuIsSharedByTheThread) {
  ytk::Ctx().SysCheckMenu.clear();
  // Each line compiles on its own, as the menu takes no other.
  EXPECT_TRUE(Run("begin AddSyscheckMenu('$YTK0988 a', 'DelCLSID(''x'');', 1); AddSyscheckMenu('b', 'DelBHO(''y'');', 0) end."));
  ytk::TYtkUserScript other;
  EXPECT_TRUE(other.ExecuteScriptText("", "begin AddSyscheckMenu('c', 'DelBHO(''z'');', 0) end.", false, ""));
  const auto& menu = ytk::Ctx().SysCheckMenu;
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].Caption, "$YTK0988 a");
  EXPECT_EQ(menu[0].Command, "DelCLSID('x');");
  EXPECT_EQ(menu[0].InsertMode, 1);
  EXPECT_EQ(menu[2].Caption, "c");
  EXPECT_TRUE(Run("begin ClearSyscheckMenu end."));
  EXPECT_TRUE(ytk::Ctx().SysCheckMenu.empty());
}

// An NT system with empty lists that counts the service reads of the rootkit search.
class CountingRootkitSystem : public ytk::IRootkitSystem {
 public:
  CountingRootkitSystem() : previous_(ytk::SetRootkitSystem(this)) {}
  ~CountingRootkitSystem() override { ytk::SetRootkitSystem(previous_); }
  bool IsNT() override { return true; }
  void ProcessList(std::vector<ytk::TProcessInfo>& list) override { list.clear(); }
  bool NativeProcessList(ytk::TNativeProcessList& list) override {
    list.clear();
    return true;
  }
  bool UnhookedProcessList(ytk::TNativeProcessList& list) override {
    list.clear();
    return true;
  }
  bool HiddenProcesses(ytk::TNativeProcessList& list) override {
    list.clear();
    return true;
  }
  void ServicesFromSCM(ytk::TServiceArray& list) override {
    list.clear();
    ++serviceReads;
  }
  void ServicesFromRegistry(ytk::TServiceArray& list) override { list.clear(); }
  bool FileFound(const std::string&) override { return true; }
  bool GuardActive() override { return true; }  // leaves the kernel out
  void CheckDllHooks(const ytk::TRootkitDLLSetup&, bool) override {}
  int serviceReads = 0;

 private:
  ytk::IRootkitSystem* previous_;
};

TEST_F(ScriptHostTest, SearchRootkitRunsTheEnginesSearchWithTheScriptsSwitches) {
  CountingRootkitSystem system;
  // Services are compared around the repairs only when a repair is asked for.
  EXPECT_EQ(Out("SearchRootkit(false, false); OutRes := 'x'"), "x");
  EXPECT_EQ(system.serviceReads, 0);
  EXPECT_EQ(LinesWith(log, "1.1 $YTK0770"), 1);
  EXPECT_EQ(Out("SearchRootkit(true, false); OutRes := 'x'"), "x");
  EXPECT_GT(system.serviceReads, 0);
}

}  // namespace
}  // namespace ytktest
