// The engine set-up of a thread: makes every engine object and hangs it in the thread's context.
#include "engine/setup/qEngineSetup.h"

#include <memory>

#include "core/text/qText.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qKMBase.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qNeuralNetwork.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "engine/qRemovalSettings.h"
#include "engine/rules/qESUserScript.h"
#include "engine/rules/qScriptRuns.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

// The removal engine's clean-up database runs through the repair wizard's engine, which the
// removal folder does not know; the print list is the investigation subsystem's to give.
TSysCleanHooks SysCleanHooks{nullptr, RunCleanupWizard};

namespace {

TRemovalSettings g_removalSettings;
TRemovalSettings* g_removalOverride = nullptr;

// The objects InitThreadKernel makes, owned in one place so a second set-up or the thread's end
// frees them together.
struct TEngineSetupObjects final : TEngineObjects {
  std::unique_ptr<TAntivirus> Antivirus;
  std::unique_ptr<TFileSignCheck> FileSignCheck;
  std::unique_ptr<TParserAR> ParserAR;
  std::unique_ptr<TWizardNeuralNetwork> WizardNeuralNetwork;
  std::unique_ptr<TKMBase> KMBase;
  std::unique_ptr<TYTKDriver> Driver;
  std::unique_ptr<TYTKDriverRK> DriverRK;
  std::unique_ptr<TYTKDriverBC> DriverBC;
  std::unique_ptr<TKeyloggerBase> KeyloggerBase;
  std::unique_ptr<TRootkitBase> RootkitBase;
  std::unique_ptr<TOfficeMacroBase> OfficeMacroBase;
  std::unique_ptr<TSystemCheck> SystemCheck;
  std::unique_ptr<TSystemIPU> SystemIPU;
  std::unique_ptr<TSystemRepair> SystemRepair;
  std::unique_ptr<TMemScanBase> MemScanBase;
  std::unique_ptr<TStdScripts> StdScripts;
  std::unique_ptr<TBackupScripts> BackupScripts;
  std::unique_ptr<TYTKDecompress> Decompress;
  std::unique_ptr<TESSystem> ESSystem;
  std::unique_ptr<TESUserScript> ESUserScript;
  std::unique_ptr<TTranslate> Translate;

  const TTranslateIntf* Dictionary() const override { return Translate.get(); }
};

// Only InitThreadKernel fills EngineObjects, so what it holds is always the set-up's own.
TEngineSetupObjects* SetupObjects(EngineContext& c) { return static_cast<TEngineSetupObjects*>(c.EngineObjects.get()); }

}  // namespace

TRemovalSettings& RemovalSettings() { return g_removalOverride ? *g_removalOverride : g_removalSettings; }

TRemovalSettings* SetRemovalSettings(TRemovalSettings* settings) {
  TRemovalSettings* prev = g_removalOverride;
  g_removalOverride = settings;
  return prev;
}

void InstallDefaultSignatureCheck();
// The system's driver folder, where the driver front-ends write their images.
std::string SystemDriversFolder();

void InitThreadKernel(const std::string& languageCode, uint8_t editionMode) {
  EngineContext& c = Ctx();
  auto o = std::make_unique<TEngineSetupObjects>();
  c.EditionMode = editionMode;
  const std::string code = Trim(AnsiUpperCase(languageCode));
  c.KMBase = nullptr;

  // The known-files check takes the process's signature check when it is made.
  InstallDefaultSignatureCheck();
  c.Antivirus = (o->Antivirus = std::make_unique<TAntivirus>(BaseFolder)).get();
  c.FileSignCheck = (o->FileSignCheck = std::make_unique<TFileSignCheck>(BaseFolder)).get();
  c.ParserAR = (o->ParserAR = std::make_unique<TParserAR>(BaseFolder)).get();
  c.WizardNeuralNetwork = (o->WizardNeuralNetwork = std::make_unique<TWizardNeuralNetwork>()).get();

  if (editionMode == 0) {
    const std::string driverFolder = SystemDriversFolder();
    DriverImageFolderLower = AnsiLowerCase(driverFolder);
    c.KMBase = (o->KMBase = std::make_unique<TKMBase>(BaseFolder)).get();
    c.KMBase->LoadBase();  // a failure shows when a driver image is wanted
    auto driver = std::make_unique<TYTKDriver>();
    driver->KMBase = c.KMBase;
    driver->SetFolder(driverFolder);
    SelfGuard().KMBase = c.KMBase;
    SelfGuard().SetFolder(driverFolder);
    auto rk = std::make_unique<TYTKDriverRK>();
    rk->KMBase = c.KMBase;
    rk->SetFolder(SelfGuard().Folder);
    auto bc = std::make_unique<TYTKDriverBC>();
    bc->KMBase = c.KMBase;
    bc->SetFolder(SelfGuard().Folder);
    c.Driver = (o->Driver = std::move(driver)).get();
    c.DriverRK = (o->DriverRK = std::move(rk)).get();
    c.DriverBC = (o->DriverBC = std::move(bc)).get();
  } else if (editionMode == 1) {
    // The partner's driver is already running: no image to write, so no base and no folder.
    auto driver = std::make_unique<TYTKDriverLox>();
    driver->KMBase = nullptr;
    driver->SetFolder("-");
    SelfGuard().KMBase = nullptr;
    SelfGuard().SetFolder("-");
    auto bc = std::make_unique<TYTKDriverBCLox>();
    bc->KMBase = nullptr;
    bc->SetFolder("-");
    c.Driver = (o->Driver = std::move(driver)).get();
    c.DriverRK = nullptr;
    c.DriverBC = (o->DriverBC = std::move(bc)).get();
  } else if (TEngineSetupObjects* old = SetupObjects(c)) {
    // Other editions make no front-end; those of an earlier set-up stay with their owner.
    o->KMBase = std::move(old->KMBase);
    o->Driver = std::move(old->Driver);
    o->DriverRK = std::move(old->DriverRK);
    o->DriverBC = std::move(old->DriverBC);
  }

  c.KeyloggerBase = (o->KeyloggerBase = std::make_unique<TKeyloggerBase>(BaseFolder)).get();
  c.RootkitBase = (o->RootkitBase = std::make_unique<TRootkitBase>(BaseFolder)).get();
  c.OfficeMacroBase = (o->OfficeMacroBase = std::make_unique<TOfficeMacroBase>(BaseFolder)).get();
  c.SystemCheck = (o->SystemCheck = std::make_unique<TSystemCheck>(BaseFolder)).get();
  c.SystemIPU = (o->SystemIPU = std::make_unique<TSystemIPU>(BaseFolder)).get();
  c.SystemRepair = (o->SystemRepair = std::make_unique<TSystemRepair>(BaseFolder)).get();
  c.MemScanBase = (o->MemScanBase = std::make_unique<TMemScanBase>(BaseFolder)).get();
  c.StdScripts = (o->StdScripts = std::make_unique<TStdScripts>(BaseFolder)).get();
  c.BackupScripts = (o->BackupScripts = std::make_unique<TBackupScripts>(BaseFolder)).get();
  c.Decompress = (o->Decompress = std::make_unique<TYTKDecompress>(BaseFolder)).get();
  c.Decompress->LoadCodeLibs();  // a missing library shows when an archive needs it
  c.ESSystem = (o->ESSystem = std::make_unique<TESSystem>(BaseFolder)).get();
  c.ESUserScript = (o->ESUserScript = std::make_unique<TESUserScript>()).get();
  c.ESUserScript->PumpMessages = PumpEngineMessages;
  o->Translate = std::make_unique<TTranslate>(BaseFolder);
  o->Translate->LoadLanguage(code);  // a missing language shows every key as "[?n?]"
  c.Translate = o->Translate.get();
  LanguageCode = code;
  c.VirFileList = std::make_unique<TVirFileList>();
  RemovalSettings().DeletedFilesList.clear();
  XMLFileInfoList.clear();
  XMLDataList.clear();
  c.XMLLogger.Clear();
  RemovalSettings().QuarantineFilterList.clear();
  c.EngineObjects = std::move(o);
}

void ReleaseKernelAtClose() {
  EngineContext& c = Ctx();
  if (c.Driver) {
    c.Driver->Unload();
    c.Driver->Uninstall();
  }
  RemovalSettings().DeletedFilesList.clear();
  RemovalSettings().DeletedFilesList.shrink_to_fit();
  TEngineSetupObjects* o = SetupObjects(c);
  if (o && c.Antivirus == o->Antivirus.get()) o->Antivirus.reset();
  c.Antivirus = nullptr;
}

}  // namespace ytk

#ifndef _WIN32
namespace ytk {
// Natively there is no signature check (every file counts as not signed) and no system folder.
void InstallDefaultSignatureCheck() {}
std::string SystemDriversFolder() { return "Drivers\\"; }
}  // namespace ytk
#endif
