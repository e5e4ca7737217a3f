// The registry clean-up after a deletion over the real catalogues of this prefix: a service, a run
// value, a Winsock provider, COM servers of both views and a Winlogon notification package all
// name one deleted file, beside entries of another file; the clean-up removes exactly the first
// ones, and its backup file brings every one of them back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "LSPFixture.h"
#include "common/RemovalSettingsTestUtil.h"
#include "RegistrySnapshot.h"
#include "ScriptRunFixtures.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/network/qLSP.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"

namespace ytk {
namespace {

using ytktest::RegistrySnapshot;
using ytktest::SnapshotDiff;
using Lines = std::vector<std::string>;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kNotify = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\";
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";

// Builds a class ID from 8 hex digits of head and 12 of tail, both padded with zeros: 0x5A5A0001
// and 0x1234 give {5A5A0001-0000-0000-0000-000000001234}. That is 38 characters, so the buffer of
// 48 has room for the terminator.
std::string Guid(uint32_t head, uint32_t tail) {
  char b[48];
  std::snprintf(b, sizeof b, "{%08X-0000-0000-0000-%012X}", head, tail);
  return b;
}

// These tests write to the real registry and service manager. The names and class IDs they add
// contain the process ID, so two runs do not collide, and TearDown must remove whatever SetUp,
// Fixture or a restore left behind.
class SysCleanWinTest : public ::testing::Test {
 protected:
  // The initialisers build on each other: pid and tmp are declared before the paths, class IDs and
  // catalogue names made from them. Moving those members would make the later ones read
  // unconstructed strings.
  SysCleanWinTest()
      : pid(std::to_string(GetCurrentProcessId())),
        evil(tmp.File("ytkevil.exe")),
        good(tmp.File("ytkgood.exe")),
        evilClass(Guid(0x5A5A0001, GetCurrentProcessId())),
        evilClass32(Guid(0x5A5A0032, GetCurrentProcessId())),
        goodClass(Guid(0x5A5A00AA, GetCurrentProcessId())),
        ns("YtkNs" + pid),
        proto("YtkProto" + pid),
        lsp(kHkeyLocalMachine, kWinsockParametersKey) {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) {
      if (level == kLogError) errors.push_back(t);
    });
    // The clean-up ends with the wizard run of the clean-up base; the engine's tests have no
    // script host, so a played one answers every check of that base with no finding.
    ScriptRunHooks.NewUserScript = [this] { return std::make_unique<FakeScript>(&played, &sent); };
  }
  // The hook captures this, so it must not outlive the fixture.
  ~SysCleanWinTest() override { ScriptRunHooks = {}; }
  void SetUp() override {
    scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // A skip leaves SetUp at once, yet gtest still calls TearDown, which therefore has to cope
    // with null handles and an empty savedCatalogs.
    if (scm == nullptr) GTEST_SKIP() << "no access to the service control manager: " << GetLastError();
    for (const char* k : {"Current_NameSpace_Catalog", "Current_Protocol_Catalog"}) {
      TRegistry r;
      r.SetRootKey(kHkeyLocalMachine);
      // The text "\x01" stands for a value that was not there. An empty string could not do that,
      // because the value may exist and be empty.
      savedCatalogs.push_back(r.OpenKeyReadOnly(kWinsockParametersKey) && r.ValueExists(k) ? r.ReadString(k) : "\x01");
    }
    ASSERT_TRUE(ytktest::WriteFileBytes(evil, "MZ"));
    ASSERT_TRUE(ytktest::WriteFileBytes(good, "MZ"));
    // The clean-up base's own backup goes below the work folder root, never the current folder.
    removal.WorkFolderRoot = tmp.Path();
  }
  void TearDown() override {
    Ctx().Logger->SetOnLog(nullptr);
    if (svc != nullptr) {
      // The result is ignored because the clean-up may already have deleted the service. Closing
      // the handle afterwards matters, since Windows drops a service marked for deletion only when
      // its last handle is closed.
      DeleteService(svc);
      CloseServiceHandle(svc);
    }
    if (scm != nullptr) CloseServiceHandle(scm);
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    for (const std::string& k : {kNotify + "Ytk" + pid, kNotify + "YtkGood" + pid, kServices + "YtkSysClean" + pid,
                                 std::string(kWinsockParametersKey) + "\\" + ns,
                                 std::string(kWinsockParametersKey) + "\\" + proto})
      r.DeleteKey(k);
    // The key is opened without creating it. Only the two values of this process are deleted, as
    // the rest belongs to the machine.
    if (r.OpenKey(kRun, false)) {
      r.DeleteValue("YtkSysClean" + pid);
      r.DeleteValue("YtkSysCleanGood" + pid);
    }
    // The size check covers a SetUp that ended before both values were saved, in which case there
    // is nothing to put back. The path starts with a backslash because r may still have the Run
    // key open.
    if (r.OpenKey("\\" + std::string(kWinsockParametersKey), false) && savedCatalogs.size() == 2) {
      const char* names[] = {"Current_NameSpace_Catalog", "Current_Protocol_Catalog"};
      for (int i = 0; i < 2; ++i) {
        // A value that did not exist before is deleted and not written as text, so the machine
        // ends up as it was found.
        if (savedCatalogs[i] == "\x01") r.DeleteValue(names[i]);
        else r.WriteString(names[i], savedCatalogs[i]);
      }
    }
    // The classes were registered in different views, so each ID is deleted in both. A key missing
    // from one view does no harm.
    for (uint32_t view : {0u, kKeyWow64_32Key}) {
      TRegistry c;
      c.ExtraAccess = view;
      c.SetAccess(kKeyAllAccess);
      c.SetRootKey(kHkeyClassesRoot);
      for (const std::string& cls : {evilClass, evilClass32, goodClass}) c.DeleteKey("CLSID\\" + cls);
    }
  }

  void Put(RootKey root, const std::string& key, const std::string& name, const std::string& text, uint32_t view = 0) {
    TRegistry r;
    r.ExtraAccess = view;
    r.SetAccess(kKeyAllAccess);
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true)) << key;
    r.WriteString(name, text);
  }
  void Fixture() {
    // The service names its program in quotes while the Run value holds the bare path, so both
    // spellings have to be recognised.
    const std::string image = "\"" + evil + "\"";
    // Demand start keeps the service from being launched, which could not work anyway with an
    // image of two bytes.
    svc = CreateServiceA(scm, ("YtkSysClean" + pid).c_str(), "Ytk clean-up test", SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, image.c_str(), nullptr,
                         nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(svc, nullptr) << GetLastError();
    Put(kHkeyLocalMachine, kRun, "YtkSysClean" + pid, evil);
    Put(kHkeyLocalMachine, kRun, "YtkSysCleanGood" + pid, good);
    Put(kHkeyClassesRoot, "CLSID\\" + evilClass + "\\InprocServer32", "", evil);
    Put(kHkeyClassesRoot, "CLSID\\" + evilClass + "\\InprocServer32", "ThreadingModel", "Both");
    // This class is written to the 32-bit view alone, so a clean-up that looked only at the native
    // view would miss it.
    Put(kHkeyClassesRoot, "CLSID\\" + evilClass32 + "\\LocalServer32", "", "\"" + evil + "\"", kKeyWow64_32Key);
    Put(kHkeyClassesRoot, "CLSID\\" + goodClass + "\\InprocServer32", "", good);
    Put(kHkeyLocalMachine, kNotify + "Ytk" + pid, "DllName", evil);
    Put(kHkeyLocalMachine, kNotify + "Ytk" + pid, "Logon", "WLEventLogon");
    Put(kHkeyLocalMachine, kNotify + "YtkGood" + pid, "DllName", good);
    // Both catalogues are named after the process, so the test's entries stand apart from the
    // machine's own providers.
    lsp.Catalogs(ns, proto);
    lsp.NameSpace(ns, kLSPBits64, "000000000001", "Good", good, 1);
    lsp.NameSpace(ns, kLSPBits64, "000000000002", "Evil", evil, 2);
    lsp.Count(ns, kLSPBits64, 2);
    // The protocol entry to be removed comes first, so the good one must move from 000000000002 to
    // 000000000001 afterwards.
    lsp.Protocol(proto, kLSPBits64, "000000000001", evil, u"Evil");
    lsp.Protocol(proto, kLSPBits64, "000000000002", good, u"Good");
    lsp.Count(proto, kLSPBits64, 2);
  }
  // Every place the fixture wrote, as comparable lines.
  Lines Machine() {
    Lines all;
    auto add = [&](RootKey root, const std::string& key, uint32_t view) {
      // Lines from the 32-bit view are marked, so a class restored into the wrong view would show
      // up as a difference.
      for (const std::string& l : RegistrySnapshot(root, key, view))
        all.push_back(RootKeyToStr(root) + (view ? " (32) " : " ") + l);
    };
    for (const std::string& cls : {evilClass, goodClass}) add(kHkeyClassesRoot, "CLSID\\" + cls, 0);
    add(kHkeyClassesRoot, "CLSID\\" + evilClass32, kKeyWow64_32Key);
    // The whole Run key is taken, other programs' values included, so these must come through the
    // clean-up and the restore unchanged too.
    add(kHkeyLocalMachine, kRun, 0);
    add(kHkeyLocalMachine, kNotify + "Ytk" + pid, 0);
    add(kHkeyLocalMachine, kNotify + "YtkGood" + pid, 0);
    add(kHkeyLocalMachine, kServices + "YtkSysClean" + pid, 0);
    add(kHkeyLocalMachine, std::string(kWinsockParametersKey) + "\\" + ns, 0);
    add(kHkeyLocalMachine, std::string(kWinsockParametersKey) + "\\" + proto, 0);
    std::sort(all.begin(), all.end());
    return all;
  }
  bool Has(const Lines& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return ContainsText(l, part); });
  }

  std::string pid;
  ytktest::TempDir tmp;
  std::string evil, good, evilClass, evilClass32, goodClass, ns, proto;
  ytktest::LSPFixture lsp;
  SC_HANDLE scm = nullptr;
  SC_HANDLE svc = nullptr;
  std::vector<std::string> savedCatalogs;
  ytktest::OwnRemovalSettings removal;
  std::vector<std::string> errors;
  std::vector<Played> played;
  std::vector<std::pair<std::string, std::string>> sent;
};

TEST_F(SysCleanWinTest, TheReferencesOfTheDeletedFileGoAndTheirBackupRestoresThem) {
  Fixture();
  const Lines before = Machine();
  // A failed ASSERT inside Fixture does not end this test, so the presence of the service is
  // confirmed before anything is judged by its absence.
  ASSERT_TRUE(Has(before, kServices + "YtkSysClean" + pid + " | ImagePath"));
  // The file is gone before the clean-up starts, as after a real deletion. References are matched
  // by the listed name, not by looking at the file.
  ASSERT_TRUE(DeleteFileA(evil.c_str()));

  std::string backup;
  ASSERT_TRUE(ExecuteSysClean(removal, {evil}, nullptr, nullptr, tmp.Path(), &backup));
  std::string all;
  for (const std::string& e : errors) all += "\n" + e;
  EXPECT_TRUE(errors.empty()) << all;
  ASSERT_FALSE(backup.empty());
  // The clean-up base ran its checks, and none found anything to repair.
  EXPECT_FALSE(played.empty());
  for (const Played& p : played) EXPECT_EQ(p.fileArg, "CHECK") << p.name;

  const Lines after = Machine();
  // The last entry ends in a bar, which closes the value name, so a longer name beginning the same
  // way is not mistaken for it.
  for (const std::string& gone : {"CLSID\\" + evilClass, "CLSID\\" + evilClass32, kNotify + "Ytk" + pid,
                                  kServices + "YtkSysClean" + pid, "YtkSysClean" + pid + " |"})
    EXPECT_FALSE(Has(after, gone)) << gone << SnapshotDiff(before, after);
  for (const std::string& kept : {"CLSID\\" + goodClass, kNotify + "YtkGood" + pid, "YtkSysCleanGood" + pid + " |"})
    EXPECT_TRUE(Has(after, kept)) << kept;
  EXPECT_EQ(lsp.Keys(ns, kLSPBits64), Lines{"000000000001"});
  EXPECT_EQ(lsp.PathOf(ns, kLSPBits64, "000000000001"), good);
  EXPECT_EQ(lsp.Keys(proto, kLSPBits64), Lines{"000000000001"});
  EXPECT_EQ(lsp.ReadCount(ns, kLSPBits64), 1);
  EXPECT_EQ(lsp.ReadCount(proto, kLSPBits64), 1);

  TQBackupEngine restore;
  ASSERT_TRUE(LoadBackupFile(restore, backup));
  bool viewed = false;
  // The record has to carry the view flag, or a restore would write the class to the native view.
  for (const TBackupRec& r : restore.Records()) viewed |= r.View == kKeyWow64_32Key && ContainsText(r.KeyPath, evilClass32);
  EXPECT_TRUE(viewed) << "the 32-bit class is recorded in its view";
  restore.Restore(kSysCleanBackupID, false);
  EXPECT_EQ(SnapshotDiff(before, Machine()), "");
}

}  // namespace
}  // namespace ytk
