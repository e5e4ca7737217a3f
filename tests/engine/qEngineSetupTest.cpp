// The engine set-up of a thread: which objects each edition makes, and the language code.
#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/qTranslate.h"
#include "engine/bases/qKMBase.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/setup/qEngineSetup.h"
#include "common/RemovalSettingsTestUtil.h"

namespace ytk {
namespace {

// What a fresh thread's context holds after InitThreadKernel(Code, Edition).
struct SetupView {
  bool kmBase = false, driver = false, driverLox = false, driverRK = false, driverBC = false, driverBCLox = false;
  bool sharedBase = false;
  std::string driverFolder, bcFolder, sgFolder, language;
  bool everyBase = false, dictionaryInstalled = false, listsEmpty = false;
};

SetupView SetUpOnFreshThread(const std::string& code, uint8_t edition) {
  SetupView v;
  std::thread t([&] {
    InitThreadKernel(code, edition);
    EngineContext& c = Ctx();
    v.kmBase = c.KMBase != nullptr;
    v.driver = c.Driver != nullptr;
    v.driverLox = dynamic_cast<TYTKDriverLox*>(c.Driver) != nullptr;
    v.driverRK = c.DriverRK != nullptr;
    v.driverBC = c.DriverBC != nullptr;
    v.driverBCLox = dynamic_cast<TYTKDriverBCLox*>(c.DriverBC) != nullptr;
    v.sharedBase = c.KMBase && c.Driver && c.DriverRK && c.DriverBC && c.Driver->KMBase == c.KMBase &&
                   c.DriverRK->KMBase == c.KMBase && c.DriverBC->KMBase == c.KMBase && SelfGuard().KMBase == c.KMBase;
    if (c.Driver) v.driverFolder = c.Driver->Folder;
    if (c.DriverBC) v.bcFolder = c.DriverBC->Folder;
    v.sgFolder = SelfGuard().Folder;
    v.language = LanguageCode;
    v.everyBase = c.Antivirus && c.FileSignCheck && c.ParserAR && c.WizardNeuralNetwork && c.KeyloggerBase &&
                  c.RootkitBase && c.OfficeMacroBase && c.SystemCheck && c.SystemIPU && c.SystemRepair &&
                  c.MemScanBase && c.StdScripts && c.BackupScripts && c.Decompress && c.ESSystem && c.ESUserScript &&
                  c.VirFileList;
    v.dictionaryInstalled = dynamic_cast<TTranslate*>(c.Translate) != nullptr;
    v.listsEmpty = RemovalSettings().DeletedFilesList.empty() && XMLFileInfoList.empty() && XMLDataList.empty() &&
                   RemovalSettings().QuarantineFilterList.empty();
  });
  t.join();
  return v;
}

class EngineSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFolder = SelfGuard().Folder;
    savedBase = SelfGuard().KMBase;
    BaseFolder = "C:\\NoSuchYtk\\BASE\\";
    removal.DeletedFilesList = {"C:\\left\\over.exe"};
    removal.QuarantineFilterList = {"*.tmp"};
  }
  void TearDown() override {
    SelfGuard().Folder = savedFolder;
    SelfGuard().KMBase = savedBase;
    BaseFolder.clear();
    LanguageCode = "RU";
  }
  std::string savedFolder;
  TKMBase* savedBase = nullptr;
  ytktest::OwnRemovalSettings removal;
};

TEST_F(EngineSetupTest, EditionChoosesTheDriverFrontEnds) {
  SetupView normal = SetUpOnFreshThread("EN", 0);
  EXPECT_TRUE(normal.kmBase);
  EXPECT_TRUE(normal.driver);
  EXPECT_FALSE(normal.driverLox);
  EXPECT_TRUE(normal.driverRK);
  EXPECT_TRUE(normal.driverBC);
  EXPECT_FALSE(normal.driverBCLox);
  EXPECT_TRUE(normal.sharedBase);
  EXPECT_EQ(normal.bcFolder, normal.sgFolder);
  EXPECT_EQ(normal.driverFolder, normal.sgFolder);
  EXPECT_NE(normal.driverFolder, "-");
  // The front-ends' folder is the one place besides the program folder where images may go.
  EXPECT_TRUE(DriverImagePathAllowed(normal.driverFolder + "x.sys"));

  SetupView partner = SetUpOnFreshThread("EN", 1);
  EXPECT_FALSE(partner.kmBase);
  EXPECT_TRUE(partner.driverLox);
  EXPECT_FALSE(partner.driverRK);
  EXPECT_TRUE(partner.driverBCLox);
  EXPECT_EQ(partner.driverFolder, "-");
  EXPECT_EQ(partner.bcFolder, "-");
  EXPECT_EQ(partner.sgFolder, "-");

  SetupView other = SetUpOnFreshThread("EN", 2);
  EXPECT_FALSE(other.kmBase);
  EXPECT_FALSE(other.driver);
  EXPECT_FALSE(other.driverRK);
  EXPECT_FALSE(other.driverBC);

  for (const SetupView* v : {&normal, &partner, &other}) {
    EXPECT_TRUE(v->everyBase);
    EXPECT_TRUE(v->dictionaryInstalled);
    EXPECT_TRUE(v->listsEmpty);
  }
}

TEST_F(EngineSetupTest, LanguageCodeIsUpperCasedAndTrimmed) {
  EXPECT_EQ(SetUpOnFreshThread(" ru ", 2).language, "RU");
  EXPECT_EQ(SetUpOnFreshThread("en", 2).language, "EN");
}

TEST_F(EngineSetupTest, CloseReleasesTheSignatureBaseAndTheDeletedList) {
  bool antivirusBefore = false, antivirusAfter = true, otherKept = false;
  std::thread t([&] {
    InitThreadKernel("EN", 2);
    RemovalSettings().DeletedFilesList.push_back("C:\\x.exe");
    antivirusBefore = Ctx().Antivirus != nullptr;
    ReleaseKernelAtClose();
    antivirusAfter = Ctx().Antivirus != nullptr;
    otherKept = Ctx().FileSignCheck != nullptr && Ctx().Decompress != nullptr;
  });
  t.join();
  EXPECT_TRUE(antivirusBefore);
  EXPECT_FALSE(antivirusAfter);
  EXPECT_TRUE(otherKept);
  EXPECT_TRUE(removal.DeletedFilesList.empty());
}

}  // namespace
}  // namespace ytk
