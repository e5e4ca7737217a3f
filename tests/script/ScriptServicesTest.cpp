// The Winsock, Winlogon, clean-up, service and process-monitor functions over the in-memory
// registry and a fake file system: which Notify packages a file name takes, service keys deleted
// without the service manager, the Winsock export before a repair, the clean-up list.
#include <filesystem>

#include "RemovalSettingsTestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "engine/LSPFixture.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"

namespace ytktest {
namespace {

const char* const kNs = "NameSpace_Catalog5";
const char* const kProto = "Protocol_Catalog9";
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";

class ScriptServicesTest : public ScriptHostTest {
 protected:
  ScriptServicesTest() : fx(ytk::kHkeyLocalMachine, ytk::kWinsockParametersKey) {}
  void SetUp() override {
    ScriptHostTest::SetUp();
    prev_ = ytk::SetDefaultRegistryApi(&mem);
    fs.wow64.clear();
    removal_.WorkFolderRoot = tmp.path.string() + "/";
    // Work folders are Windows paths: natively they name files relative to the current
    // folder, which is therefore the scratch folder while a test runs.
    savedCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path);
  }
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    ytk::SetDefaultRegistryApi(prev_);
    ScriptHostTest::TearDown();
  }
  void Put(const std::string& key, const std::string& name, const std::string& value) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(key, true));
    if (!name.empty()) r.WriteString(name, value);
  }
  bool KeyExists(const std::string& key) {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    return r.KeyExists(key);
  }
  // Files under the work-folder root whose name holds Part.
  int SavedFilesWith(const std::string& part) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path))
      n += e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos;
    return n;
  }
  static std::string Sys(const std::string& f) { return "C:\\Windows\\system32\\" + f; }

  ytk::MemRegistryApi mem;
  FakePathEnv fs;
  ScopedTempDir tmp{"ytk_scriptsvc"};
  LSPFixture fx;
  ytktest::OwnRemovalSettings removal_;

 private:
  ytk::IRegistryApi* prev_ = nullptr;
  std::filesystem::path savedCwd_;
};

TEST_F(ScriptServicesTest, WinlogonNotifyPackagesOfAFileName) {
  const std::string notify = ytk::kWinlogonNotifyKey;
  fs.AddFile(Sys("x.dll"));
  const struct {
    const char* package;
    const char* dllName;
    bool removed;
  } rows[] = {
      {"bare", "x.dll", true},                  // a file of the system folder
      {"path", "D:\\Tools\\X.DLL", true},       // a path ending in \x.dll
      {"macro", "%SystemRoot%\\system32\\x.dll", true},
      {"backup", "x.dll.bak", false},
      {"longer", "C:\\Tools\\ax.dll", false},   // another file whose name ends alike
      {"other", "y.dll", false},
      {"twice", "C:\\x.dll\\x.dll", false},     // the name occurs earlier
  };
  for (const auto& row : rows) Put(notify + "\\" + row.package, "DllName", row.dllName);
  Put(notify + "\\nodll", "", "");
  // An empty name removes nothing.
  ASSERT_TRUE(Run("begin DelWinlogonNotifyByFileName('  '); DelWinlogonNotifyByKeyName(' ') end."));
  for (const auto& row : rows) EXPECT_TRUE(KeyExists(notify + "\\" + row.package)) << row.package;
  EXPECT_TRUE(KeyExists(notify + "\\nodll"));

  ASSERT_TRUE(Run("begin DelWinlogonNotifyByFileName(' X.dll ') end."));
  for (const auto& row : rows) EXPECT_EQ(!KeyExists(notify + "\\" + row.package), row.removed) << row.package;
  EXPECT_TRUE(KeyExists(notify + "\\nodll"));
  EXPECT_EQ(LinesWith(log, "$YTK1072 x.dll"), 3);

  ASSERT_TRUE(Run("begin DelWinlogonNotifyByKeyName('other'); DelWinlogonNotifyByKeyName('missing') end."));
  EXPECT_FALSE(KeyExists(notify + "\\other"));
  EXPECT_EQ(LinesWith(log, "$YTK1071 other"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK1071 missing"), 0);
}

TEST_F(ScriptServicesTest, ServiceQueriesReadTheServiceKey) {
  Put(kServices + "svc", "ImagePath", "\\??\\C:\\Drivers\\svc.sys");
  Put(kServices + "svc", "DisplayName", "My service");
  {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(kServices + "svc", false));
    r.WriteInteger("Start", 3);
  }
  fs.AddFile("C:\\Drivers\\svc.sys");
  // A service's key is named by the service: " svc " is another service than "svc".
  EXPECT_EQ(Out("OutRes := BoolToStr(ServiceExists('svc'), true) + BoolToStr(ServiceExists(' svc '), true) + "
                "BoolToStr(ServiceExists(''), true) + '|' + GetServiceFile('svc') + '|' + GetServiceFile(' svc ') + '|' + "
                "BoolToStr(ServiceAndFileExists('svc'), true) + '|' + IntToStr(GetServiceStart('svc')) + "
                "IntToStr(GetServiceStart('none')) + '|' + GetServiceName('svc')"),
            "TrueFalseFalse|C:\\Drivers\\svc.sys||True|3-1|My service");
  EXPECT_EQ(Out("OutRes := BoolToStr(SetServiceStart('svc', 4), true) + IntToStr(GetServiceStart('svc'))"), "True4");
}

TEST_F(ScriptServicesTest, DeleteServiceRemovesTheKeyAndTriesTheFile) {
  Put(kServices + "svc\\Enum", "0", "x");
  Put(kServices + "svc", "ImagePath", "C:\\Gone\\svc.sys");  // the image file is missing
  Put(kServices + "keep", "ImagePath", "keep.sys");
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteService('svc', true), true)"), "True");
  EXPECT_FALSE(KeyExists(kServices + "svc"));
  EXPECT_EQ(script.DeletedFiles, std::vector<std::string>{"C:\\Gone\\svc.sys"});
  EXPECT_EQ(LinesWith(log, "$YTK1079: svc"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK1081:C:\\Gone\\svc.sys"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK0417 HKEY_LOCAL_MACHINE\\" + kServices + "svc"), 1);

  // A service that does not exist: false and only its own line; an empty name keeps every key.
  log.clear();
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteService('nosvc', true), true)"), "False");
  EXPECT_EQ(log, std::vector<std::string>{"$YTK1079: nosvc"});
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteService('  '), true)"), "False");
  EXPECT_TRUE(KeyExists(kServices + "keep"));
  // Without ADelFile the key goes and the file is left alone.
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteService('keep'), true)"), "True");
  EXPECT_TRUE(script.DeletedFiles.empty());  // a new run starts with an empty list
  EXPECT_EQ(LinesWith(log, "$YTK1081:"), 0);
}

TEST_F(ScriptServicesTest, WinsockCheckAndRepairSaveTheConfigurationFirst) {
  fx.Catalogs(kNs, kProto);
  fs.AddFile(Sys("a.dll"));
  fs.AddFile(Sys("mswsock.dll"));
  fx.NameSpace(kNs, ytk::kLSPBits32, "000000000001", "A", Sys("a.dll"), 1);
  fx.Count(kNs, ytk::kLSPBits32, 1);
  fx.Protocol(kProto, ytk::kLSPBits32, "000000000001", Sys("mswsock.dll"), u"MSAFD");
  fx.Count(kProto, ytk::kLSPBits32, 1);
  EXPECT_EQ(Out("OutRes := IntToStr(CheckSPI)"), "0");
  EXPECT_TRUE(log.empty()) << log[0];

  fx.Protocol(kProto, ytk::kLSPBits32, "000000000002", Sys("gone.dll"), u"Gone");
  fx.Count(kProto, ytk::kLSPBits32, 2);
  EXPECT_EQ(Out("OutRes := IntToStr(CheckSPI)"), "1");
  EXPECT_EQ(LinesWith(log, "gone.dll"), 1);

  // No Backup folder can be made: nothing is changed.
  const std::string root = removal_.WorkFolderRoot;
  { std::ofstream(tmp / "file") << "x"; }
  removal_.WorkFolderRoot = tmp / "file/";
  ASSERT_TRUE(Run("begin AutoFixSPI; DelSPIByFileName('a.dll', true) end."));
  EXPECT_EQ(fx.Keys(kProto, ytk::kLSPBits32).size(), 2u);
  EXPECT_EQ(fx.Keys(kNs, ytk::kLSPBits32).size(), 1u);
  removal_.WorkFolderRoot = root;

  ASSERT_TRUE(Run("begin AutoFixSPI end."));
  EXPECT_EQ(fx.Keys(kProto, ytk::kLSPBits32), std::vector<std::string>{"000000000001"});
  EXPECT_EQ(SavedFilesWith("SPI_"), 1);
}

TEST_F(ScriptServicesTest, DelSPIByFileNameTakesTwoProvidersOfTheFile) {
  fx.Catalogs(kNs, kProto);
  for (const char* f : {"a.dll", "b.dll"}) fs.AddFile(Sys(f));
  fs.AddFile("D:\\Other\\a.dll");
  fx.NameSpace(kNs, ytk::kLSPBits32, "000000000001", "A1", Sys("a.dll"), 1);
  fx.NameSpace(kNs, ytk::kLSPBits32, "000000000002", "B", Sys("b.dll"), 2);
  fx.NameSpace(kNs, ytk::kLSPBits32, "000000000003", "A2", "D:\\Other\\a.dll", 3);
  fx.Count(kNs, ytk::kLSPBits32, 3);
  fx.Protocol(kProto, ytk::kLSPBits32, "000000000001", "D:\\Other\\a.dll", u"P");
  fx.Protocol(kProto, ytk::kLSPBits32, "000000000002", Sys("b.dll"), u"Q");
  fx.Count(kProto, ytk::kLSPBits32, 2);
  // By path: only the entries of that very file.
  ASSERT_TRUE(Run("begin DelSPIByFileName('D:\\Other\\A.DLL', false) end."));
  EXPECT_EQ(fx.Keys(kNs, ytk::kLSPBits32).size(), 2u);
  EXPECT_EQ(fx.Keys(kProto, ytk::kLSPBits32).size(), 1u);
  fx.NameSpace(kNs, ytk::kLSPBits32, "000000000003", "A2", "D:\\Other\\a.dll", 3);
  fx.Count(kNs, ytk::kLSPBits32, 3);
  // By bare name: both name-space providers of a.dll, wherever they are installed.
  ASSERT_TRUE(Run("begin DelSPIByFileName('a.dll', true) end."));
  ASSERT_EQ(fx.Keys(kNs, ytk::kLSPBits32).size(), 1u);
  EXPECT_EQ(fx.PathOf(kNs, ytk::kLSPBits32, "000000000001"), Sys("b.dll"));
  EXPECT_EQ(SavedFilesWith("SPI_"), 2);  // one export before each change
}

TEST_F(ScriptServicesTest, CleanUpListAndProcessMonitorWithoutADriver) {
  EXPECT_EQ(Program("var L : TStringList; begin L := TStringList.Create;\n"
                    "SysCleanAddFile('C:\\a.exe'); SysCleanAddFile('%WinDir%\\b.dll');\n"
                    "SysCleanGetFilesList(L); OutRes := L.CommaText;\n"
                    "L.Clear; L.Add('C:\\c.exe'); SysCleanSetFilesList(L); SysCleanGetFilesList(nil); SysCleanSetFilesList(nil);\n"
                    "L.Add('junk'); SysCleanGetFilesList(L); OutRes := OutRes + '|' + L.CommaText;\n"
                    "if ExecuteSysClean then OutRes := OutRes + '|ran';\n"
                    "SysCleanGetFilesList(L); OutRes := OutRes + '|' + IntToStr(L.Count);\n"
                    "SysCleanAddFile('x'); SysCleanDelFilesList; SysCleanGetFilesList(L); OutRes := OutRes + IntToStr(L.Count);\n"
                    "L.Free end."),
            "C:\\a.exe,C:\\Windows\\b.dll|C:\\c.exe|ran|00");
  // No process-monitor front-end: not ready, and a change asked for does nothing.
  commands.clear();
  EXPECT_EQ(Out("OutRes := BoolToStr(GetYTKPMStatus, true) + BoolToStr(SetYTKPMStatus(true), true)"), "FalseFalse");
  EXPECT_EQ(CommandNames(), std::vector<std::string>{"MAIN-ENABLE"});
}

}  // namespace
}  // namespace ytktest
