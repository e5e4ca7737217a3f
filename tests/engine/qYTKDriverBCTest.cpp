// The boot-time cleaner's front-end: its service key and the ten job lists as the driver reads
// them, the load, the execute-now sequence and the partner variant.
#include "engine/drivers/qYTKDriverBC.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DriverFixtures.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

using ytktest::DriverBench;
using ytktest::SimDeviceKind;

// The tests fill a TBCJobLists, pass it to Setup and read the service key back value by value, or
// script the status a simulated load returns and watch what Load and Execute make of it. The
// fixture gives each test its own bench and cleaner, and Setup, Load and Unload within a test work
// on the same service name and driver file. The date is pinned to 2026-12-01 because the
// quarantine path ends in the day's folder.
WorkFolderDate FixedToday() { return {2026, 12, 1}; }

class BootCleaner : public testing::Test {
 protected:
  void SetUp() override {
    bc.KMBase = &bench.base;
    bc.SetFolder(bench.DriverFolder());
    bench.removal.Today = FixedToday;
    DriverBench::SetGroupOrder({"System Reserved", "Boot Bus Extender", "System Bus Extender"});
  }
  // Runs after a failed ASSERT as well, so a registration made by the test does not outlast it.
  void TearDown() override { bc.Unload(); }
  std::string Value(const std::string& name) { return DriverBench::ServiceValue(bc.ServiceName, name); }

  // Must stay declared before bc: members are destroyed in reverse order, and bc.KMBase points
  // into the bench.
  DriverBench bench;
  TYTKDriverBC bc;
};

TEST_F(BootCleaner, DeletionsAndACopyWithoutQuarantine) {
  TBCJobLists lists;
  lists.DeleteFiles = {"C:\\x", "C:\\y"};
  lists.CopyPairs = {"C:\\a.exe||C:\\b.exe"};
  ASSERT_TRUE(bc.Setup(lists));
  // The comparison covers order as well as content. With no quarantine job and no log file,
  // neither QrPath nor LogFile may appear.
  EXPECT_EQ(DriverBench::ServiceValueNames(bc.ServiceName),
            (std::vector<std::string>{"DisplayName", "ImagePath", "Start", "Type", "ErrorControl", "Group", "Tag",
                                      "DelFile1", "DelFile2", "CpFileF1", "CpFileT1"}));
  EXPECT_EQ(Value("DisplayName"), "YTK-BC Kernel Driver");
  EXPECT_EQ(Value("ImagePath"), "\\??\\" + bc.DriverFile());
  EXPECT_EQ(Value("Start"), "1");
  EXPECT_EQ(Value("Group"), "Boot Bus Extender");
  EXPECT_EQ(Value("Tag"), "1");
  EXPECT_EQ(Value("DelFile1"), "\\??\\C:\\x");
  EXPECT_EQ(Value("DelFile2"), "\\??\\C:\\y");
  EXPECT_EQ(Value("CpFileF1"), "\\??\\C:\\a.exe");
  EXPECT_EQ(Value("CpFileT1"), "\\??\\C:\\b.exe");
  std::string image;
  ASSERT_TRUE(ytktest::ReadFileBytes(bc.DriverFile(), image));
  EXPECT_EQ(image, "cleaner driver image");
  EXPECT_EQ(bc.DeviceLink, ytktest::kCleanerLink);
}

TEST_F(BootCleaner, EveryFamilyNumberedFromOneWithoutGaps) {
  TBCJobLists lists;
  // The empty entry is skipped without using up a number, so b.dll, third in the list, becomes
  // DelFile2.
  lists.DeleteFiles = {"C:\\bad\\a.exe", "", "C:\\bad\\b.dll"};
  lists.QuarantineFiles = {"C:\\bad\\q.exe"};
  // Two of the four entries are usable. The one without a separator and the one with an empty
  // target are dropped, so the C:\s3 pair is written as number 2.
  lists.CopyPairs = {"C:\\s1||D:\\t1", "no separator", "C:\\s2||", "C:\\s3||D:\\t3||x"};
  // Both spellings of the machine root become \Registry\Machine. The HKCU key is left out, so the
  // third entry gets number 2.
  lists.DeleteRegKeys = {"HKLM\\SOFTWARE\\x", "HKCU\\Software\\bad", "HKEY_LOCAL_MACHINE\\SYSTEM\\y"};
  lists.DeleteServiceKeys = {"badsvc"};
  // The same service may stand in several lists; badsvc is written as DelSvcReg1, DelSvc1 and
  // QrSvc1, each family counting for itself.
  lists.DeleteServices = {"badsvc", "badsvc2"};
  lists.QuarantineServices = {"badsvc"};
  lists.DisableServices = {"wuauserv"};
  // The blanks at both ends are trimmed before the path is written.
  lists.LogFile = "  C:\\ytk\\bc.log  ";
  ASSERT_TRUE(bc.Setup(lists));
  const std::string qr = "\\??\\" + GetWorkFolder(bench.removal, kQuarantineFolderName, false);
  EXPECT_EQ(DriverBench::ServiceValueNames(bc.ServiceName),
            (std::vector<std::string>{"DisplayName", "ImagePath", "Start", "Type", "ErrorControl", "Group",
                                      "Tag", "LogFile", "DelFile1", "DelFile2", "QrFile1", "CpFileF1", "CpFileT1",
                                      "CpFileF2", "CpFileT2", "DelRegKey1", "DelRegKey2", "DelSvcReg1", "DelSvc1",
                                      "DelSvc2", "QrSvc1", "DisableSvc1", "QrPath"}));
  struct Row {
    const char* name;
    std::string value;
  } rows[] = {
      {"LogFile", "\\??\\C:\\ytk\\bc.log"},
      {"DelFile2", "\\??\\C:\\bad\\b.dll"},
      {"QrFile1", "\\??\\C:\\bad\\q.exe"},
      {"CpFileF1", "\\??\\C:\\s1"},
      {"CpFileT1", "\\??\\D:\\t1"},
      // Split at the first separator; the rest is the target as given.
      {"CpFileF2", "\\??\\C:\\s3"},
      {"CpFileT2", "\\??\\D:\\t3||x"},
      {"DelRegKey1", "\\Registry\\Machine\\SOFTWARE\\x"},
      {"DelRegKey2", "\\Registry\\Machine\\SYSTEM\\y"},
      {"DelSvcReg1", "badsvc"},
      {"DelSvc2", "badsvc2"},
      {"QrSvc1", "badsvc"},
      {"DisableSvc1", "wuauserv"},
      {"QrPath", qr},
  };
  for (const Row& r : rows) EXPECT_EQ(Value(r.name), r.value) << r.name;
  // The expected path comes from GetWorkFolder too, so its dated ending is checked against a
  // literal here.
  EXPECT_TRUE(EndsText("\\Quarantine\\2026-12-01\\", qr)) << qr;
  // What cannot run at boot is named in the log, not written.
  EXPECT_TRUE(bench.LogHas("$YTK3745 \"no separator\"", kLogWarning));
  EXPECT_TRUE(bench.LogHas("$YTK3745 \"C:\\s2||\"", kLogWarning));
  EXPECT_TRUE(bench.LogHas("$YTK3746 \"HKCU\\Software\\bad\"", kLogWarning));
}

TEST_F(BootCleaner, QuarantineServicesAloneAddTheQuarantineFolder) {
  TBCJobLists lists;
  lists.QuarantineServices = {"badsvc"};
  ASSERT_TRUE(bc.Setup(lists));
  EXPECT_EQ(Value("QrPath"), "\\??\\" + GetWorkFolder(bench.removal, kQuarantineFolderName, false));
  EXPECT_EQ(Value("LogFile"), "<none>");
  // No jobs at all is still a valid setup, and a log name made only of blanks counts as none.
  TBCJobLists none;
  none.LogFile = "   ";
  // Unloading in between ensures that the missing QrPath below results from the empty lists, not
  // from the earlier registration.
  ASSERT_TRUE(bc.Unload());
  ASSERT_TRUE(bc.Setup(none));
  EXPECT_EQ(Value("QrPath"), "<none>");
  EXPECT_EQ(Value("LogFile"), "<none>");
}

TEST_F(BootCleaner, NothingIsLeftRegisteredWhenSetupFails) {
  struct Row {
    const char* name;
    bool withBase;
    bool lockedKey;
  } rows[] = {{"no image", false, false}, {"the service key cannot be written", true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Without a base there is nowhere to take the driver image from, which is the first row's
    // failure.
    bc.KMBase = r.withBase ? &bench.base : nullptr;
    if (r.lockedKey) {
      // A key of that name that grants reading only: the service cannot be registered.
      TRegistry reg;
      reg.SetRootKey(kHkeyLocalMachine);
      // The key has to exist before its access can be restricted, so it is created here. The
      // restriction is not lifted again, which is why this row comes last.
      ASSERT_TRUE(reg.OpenKey(std::string(kServicesKeyPath) + bc.ServiceName, true));
      reg.CloseKey();
      ASSERT_TRUE(bench.mem.RestrictKey(kHkeyLocalMachine, std::string(kServicesKeyPath) + bc.ServiceName, kKeyRead));
    }
    TBCJobLists lists;
    lists.DeleteFiles = {"C:\\x"};
    // Cleared for each row, since the count below must not include messages from the row before.
    bench.logs.clear();
    EXPECT_FALSE(bc.Setup(lists));
    EXPECT_EQ(Value("DelFile1"), "<none>");
    EXPECT_FALSE(ytktest::FileExists(bc.DriverFile()));
    // Exactly one error is expected without a base and none with it: for the locked key, withBase
    // is true and said must be false.
    const bool said = std::count(bench.logs.begin(), bench.logs.end(), std::pair<std::string, int32_t>("$YTK2102", kLogError)) == 1;
    EXPECT_EQ(said, !r.withBase) << "the missing image is told at level 10";
  }
}

TEST_F(BootCleaner, LoadAndExecute) {
  // An image that is already loaded counts as a successful run, the same as a fresh load.
  struct Row {
    uint32_t status;
    bool ran;
  } rows[] = {{kStatusImageAlreadyLoaded, true}, {kStatusSuccess, true}, {kStatusNotImplemented, false}};
  TBCJobLists lists;
  lists.DeleteFiles = {"C:\\x"};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.status);
    bench.sim.ScriptLoad(bc.ServiceName, r.status, ytktest::kCleanerLink, SimDeviceKind::kMain);
    bench.sim.Loads.clear();
    EXPECT_EQ(bc.Execute(lists), r.ran);
    // Status is 0 even in the row whose load fails, so after Execute only the return value tells
    // whether the cleaner ran.
    EXPECT_EQ(bc.Status, 0u);  // the last step is the removal
    EXPECT_EQ(bench.sim.Loads, std::vector<std::string>{bc.ServiceName});
    // Whatever happened, the key and the file are gone afterwards; a loaded driver stays.
    EXPECT_FALSE(DriverBench::ServiceKeyExists(bc.ServiceName));
    EXPECT_FALSE(ytktest::FileExists(bc.DriverFile()));
    EXPECT_TRUE(bench.sim.Unloads.empty());
  }
  EXPECT_TRUE(bench.LogHas("$YTK0657 [C0000002]", kLogError));
  // Loading alone reports the status.
  ASSERT_TRUE(bc.Setup(lists));
  // The script from the last row is still in force, so this load fails with kStatusNotImplemented.
  EXPECT_FALSE(bc.Load());
  EXPECT_EQ(bc.Status, kStatusNotImplemented);
  // Only the scripted status changes; the second Load uses the registration already made, without
  // another Setup.
  bench.sim.ScriptLoad(bc.ServiceName, kStatusImageAlreadyLoaded, ytktest::kCleanerLink, SimDeviceKind::kMain);
  EXPECT_TRUE(bc.Load());
}

TEST_F(BootCleaner, PartnerVariantWritesNothingAndAnswersTrue) {
  TYTKDriverBCLox lox;
  lox.KMBase = &bench.base;
  lox.SetFolder(bench.DriverFolder());
  EXPECT_EQ(lox.ServiceName, "YTKBC");
  EXPECT_EQ(lox.FileName, "YTKBC.sys");
  TBCJobLists lists;
  lists.DeleteFiles = {"C:\\x"};
  // True from this variant does not mean that anything was registered or loaded, as the checks at
  // the end show.
  EXPECT_TRUE(lox.Setup(lists));
  EXPECT_TRUE(lox.Load());
  EXPECT_TRUE(lox.Execute(lists));
  EXPECT_TRUE(lox.Unload());
  EXPECT_FALSE(DriverBench::ServiceKeyExists("YTKBC"));
  EXPECT_FALSE(ytktest::FileExists(lox.DriverFile()));
  EXPECT_TRUE(bench.sim.Loads.empty());
}

}  // namespace
}  // namespace ytk
