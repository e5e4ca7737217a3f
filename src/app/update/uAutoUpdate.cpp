// The update window, the settings dialog, the silent update and the reload of the bases.
#include "app/update/uAutoUpdate.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/mainwindow/uMainWindow.h"
#include "app/scan/uLast.h"
#include "app/shared/uSmallDialogs.h"
#include "core/files/qNameFile.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qKMBase.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "forms/Application.h"
#include "forms/qFilterCmp.h"
#include "forms/qTranslateForms.h"
#include "script/qUserScripting.h"

namespace ytk::app {

using namespace forms;

namespace {

constexpr const char* kSection = "Update";
// The project's own mirror; the setting MainMirror replaces it. A reserve mirror is only the
// one the setting ReserveMirror names: an update never goes to a mirror nobody named.
constexpr const char* kMainMirror = "http://ytk-project.invalid/secur/ytk_up/";

std::string& SettingsFileOverride() {
  static std::string path;
  return path;
}
std::function<void(const char*)>& ReloadTrace() {
  static std::function<void(const char*)> trace;
  return trace;
}

std::string IniRead(const std::string& key, const std::string& def) {
  // A stored password may be a sealed blob well over a path's length.
  // The settings file lies beside the program, whose folder may be named outside the page.
  std::wstring buf(8192, L'\0');
  const DWORD n = GetPrivateProfileStringW(NameToWide(kSection).c_str(), NameToWide(key).c_str(),
                                           NameToWide(def).c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                                           WidePath(UpdateSettingsFile()).c_str());
  return TextFromWide(std::wstring_view(buf.data(), n));
}
void IniWrite(const std::string& key, const std::string& value) {
  WritePrivateProfileStringW(NameToWide(kSection).c_str(), NameToWide(key).c_str(), NameToWide(value).c_str(),
                             WidePath(UpdateSettingsFile()).c_str());
}
std::string WithSlash(std::string url) {
  url = Trim(url);
  if (!url.empty() && url.back() != '/' && url.back() != '\\') url += '/';
  return url;
}

TLabel* MakeLabel(TControl* parent, const char* name, const std::string& caption, int x, int y, int w) {
  auto* l = new TLabel(parent, name, caption);
  l->SetBounds(x, y, w, 16);
  return l;
}

}  // namespace

std::string UpdateSettingsFile() {
  if (!SettingsFileOverride().empty()) return SettingsFileOverride();
  std::string path = GetModuleFileNameN();
  const size_t dot = path.find_last_of(".\\/");
  if (dot != std::string::npos && path[dot] == '.') path.resize(dot);
  return path + ".ini";
}
void SetUpdateSettingsFileForTest(const std::string& path) { SettingsFileOverride() = path; }

TUpdateSettings LoadUpdateSettings() {
  TUpdateSettings s;
  int32_t mode = 0;
  if (!TryStrToInt(Trim(IniRead("Mode", "0")), &mode)) mode = 0;
  s.Mode = static_cast<uint8_t>(mode & 0xFF);
  if (s.Mode > 4) s.Mode = 0;
  s.Proxy = IniRead("Proxy", "");
  s.ProxyUser = IniRead("ProxyUser", "");
  s.ProxyPassword = UnprotectPassword(IniRead("ProxyPass", ""));
  return s;
}

void SaveUpdateSettings(const TUpdateSettings& s) {
  IniWrite("Mode", std::to_string(s.Mode));
  IniWrite("Proxy", s.Proxy);
  IniWrite("ProxyUser", s.ProxyUser);
  IniWrite("ProxyPass", ProtectPassword(s.ProxyPassword));
}

std::string UpdatePublicKey() {
  const std::string key = Trim(IniRead("UpdateKey", ""));
  return key.empty() ? std::string(kDefaultUpdateKey) : key;
}
std::string MainMirrorURL() { return WithSlash(IniRead("MainMirror", kMainMirror)); }
std::string ReserveMirrorURL() { return WithSlash(IniRead("ReserveMirror", "")); }

std::string ConnectionModeText(int mode, const std::string& proxy, const std::string& proxyUser,
                               const std::string& /*proxyPassword*/) {
  std::string text;
  switch (mode) {
    case 0: text = "$YTK0319"; break;
    case 1: text = "$YTK0880"; break;
    case 2: text = "$YTK1140 \"" + proxy + "\""; break;
    case 3:
    case 4:
      text = std::string(mode == 3 ? "$YTK1142" : "$YTK1141") + " \"" + proxy + "\", $YTK0781=\"" + proxyUser + "\"";
      break;
    default: text = "$YTK0512"; break;
  }
  return TranslateStr(text);
}

// ---- the settings dialog

TAutoUpdateSetup::TAutoUpdateSetup() : TForm(nullptr, "AutoUpdateSetup") {
  SetCaption("$YTK0466");
  HelpKeyword = "ytk_avupdate";
  SetClientSize(420, 330);
  rgMode = new TRadioGroup(this, "rgMode", " $YTK0911 ");
  rgMode->SetBounds(8, 8, 404, 132);
  rgMode->SetItems({"$YTK0319", "$YTK0880", "$YTK1140", "$YTK1142", "$YTK1141"});
  GroupBox1 = new TGroupBox(this, "GroupBox1", " $YTK0695 ");
  GroupBox1->SetBounds(8, 146, 404, 112);
  lbProxy = MakeLabel(GroupBox1, "lbProxy", "$YTK3104", 10, 24, 130);
  edProxy = new TEdit(GroupBox1, "edProxy");
  edProxy->SetBounds(146, 20, 248, 22);
  edProxy->SetHint("$YTK0305");
  lbProxyUser = MakeLabel(GroupBox1, "lbProxyUser", "$YTK0300", 10, 52, 130);
  edProxyUser = new TEdit(GroupBox1, "edProxyUser");
  edProxyUser->SetBounds(146, 48, 248, 22);
  lbProxyPasswd = MakeLabel(GroupBox1, "lbProxyPasswd", "$YTK0698 ", 10, 80, 130);
  edProxyPasswd = new TEdit(GroupBox1, "edProxyPasswd");
  edProxyPasswd->SetBounds(146, 76, 248, 22);
  edProxyPasswd->SetPasswordChar('*');
  cbSaveSetup = new TCheckBox(this, "cbSaveSetup", "$YTK0274");
  cbSaveSetup->SetBounds(12, 266, 396, 20);
  mbOK = new TBitBtn(this, "mbOK", TBitBtnKind::OK);
  mbOK->SetBounds(238, 296, 82, 25);
  mbCancel = new TBitBtn(this, "mbCancel", TBitBtnKind::Cancel, "$YTK0612");
  mbCancel->SetBounds(328, 296, 82, 25);
  rgMode->OnClick = [this](TControl&) { rgModeClick(); };
  PrepareSmallDialog(*this);
}

void TAutoUpdateSetup::rgModeClick() {
  const int mode = rgMode->ItemIndex();
  const bool proxy = mode >= 2 && mode <= 4, auth = mode == 3 || mode == 4;
  lbProxy->SetEnabled(proxy);
  edProxy->SetEnabled(proxy);
  for (TControl* c : std::initializer_list<TControl*>{lbProxyUser, edProxyUser, lbProxyPasswd, edProxyPasswd})
    c->SetEnabled(auth);
}

bool TAutoUpdateSetup::Execute() {
  rgMode->SetItemIndex(Settings.Mode <= 4 ? Settings.Mode : 0);
  edProxy->SetText(Settings.Proxy);
  edProxyUser->SetText(Settings.ProxyUser);
  edProxyPasswd->SetText(Settings.ProxyPassword);
  rgModeClick();
  if (ShowModal() != mrOk) return false;
  const int mode = rgMode->ItemIndex();
  Settings.Mode = static_cast<uint8_t>(mode >= 0 && mode <= 4 ? mode : 0);
  Settings.Proxy = edProxy->Text();
  Settings.ProxyUser = edProxyUser->Text();
  Settings.ProxyPassword = edProxyPasswd->Text();
  if (cbSaveSetup->Checked()) SaveSettings();
  return true;
}

void TAutoUpdateSetup::SaveSettings() { SaveUpdateSettings(Settings); }

bool ExecuteUpdateSetup(TUpdateSettings& settings) {
  auto dlg = std::make_unique<TAutoUpdateSetup>();
  dlg->Settings = settings;
  if (!dlg->Execute()) return false;
  settings = dlg->Settings;
  return true;
}

bool ExecuteUpdateSettings() {
  TUpdateSettings s = LoadUpdateSettings();
  return ExecuteUpdateSetup(s);
}

// ---- the update window

TAutoUpdate::TAutoUpdate(const std::function<int()>& random) : TForm(nullptr, "AutoUpdate") {
  SetCaption("$YTK0578");
  HelpKeyword = "ytk_avupdate";
  SetClientSize(460, 300);
  Label2 = MakeLabel(this, "Label2", "$YTK0324:", 10, 14, 110);
  cbSourceURL = new TComboBox(this, "cbSourceURL", TComboStyle::DropDownList);
  cbSourceURL->SetBounds(140, 10, 310, 22);
  const std::string reserve = ReserveMirrorURL();
  if (reserve.empty()) cbSourceURL->SetItems({MainMirrorURL()});
  else cbSourceURL->SetItems({MainMirrorURL(), reserve});
  Label3 = MakeLabel(this, "Label3", "$YTK0461:", 10, 42, 110);
  ceSetup = new TComboEdit(this, "ceSetup");
  ceSetup->SetBounds(140, 38, 310, 22);
  ceSetup->SetReadOnly(true);
  ceSetup->SetHint("$YTK0297");
  ceSetup->OnButtonClick = [this](TControl&) { ceSetupButtonClick(); };
  const char* steps[] = {"1. $YTK0258", "2. $YTK0059", "3. $YTK0259", "4. $YTK0837"};
  TLabel** stepLabels[] = {&lbStep1, &lbStep2, &lbStep3, &lbStep4};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "lbStep" + std::to_string(i + 1);
    *stepLabels[i] = MakeLabel(this, name.c_str(), steps[i], 20, 74 + i * 22, 420);
    (*stepLabels[i])->Tag = i + 1;
  }
  lbAnalizResult = MakeLabel(this, "lbAnalizResult", "--", 20, 166, 420);
  Label1 = MakeLabel(this, "Label1", "$YTK0554:", 20, 190, 110);
  lbCurrentFile = MakeLabel(this, "lbCurrentFile", "", 134, 190, 316);
  pbCurrentOp = new TProgressBar(this, "pbCurrentOp");
  pbCurrentOp->SetBounds(10, 214, 440, 16);
  pbFullProgress = new TProgressBar(this, "pbFullProgress");
  pbFullProgress->SetBounds(10, 236, 440, 16);
  pbFullProgress->SetRange(0, 4);
  mbStart = new TBitBtn(this, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(270, 264, 86, 25);
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbExit = new TBitBtn(this, "mbExit", TBitBtnKind::Cancel, "$YTK0266");
  mbExit->SetBounds(364, 264, 86, 25);

  // Two chances in twenty for the reserve mirror, where one is set, spread the load.
  static bool seeded = false;
  if (!random && !seeded) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    seeded = true;
  }
  cbSourceURL->SetItemIndex(0);
  const int roll = random ? random() : std::rand() % 20;
  if (cbSourceURL->ItemCount() > 1 && roll > 17) cbSourceURL->SetItemIndex(1);
  Settings = TUpdateSettings();
  SetBorderStyle(TBorderStyle::Dialog);
  Position = TFormPosition::ScreenCenter;
  KeyPreview = true;
  TranslateForm(*this);
}

void TAutoUpdate::LoadSettings() { Settings = LoadUpdateSettings(); }

bool TAutoUpdate::Execute() {
  lbAnalizResult->SetCaption("");
  lbCurrentFile->SetCaption("");
  LoadSettings();
  ceSetup->SetText(ConnectionModeText(Settings.Mode, Settings.Proxy, Settings.ProxyUser, Settings.ProxyPassword));
  return ShowModal() == mrOk;
}

void TAutoUpdate::mbStartClick() {
  mbStart->SetEnabled(false);
  mbExit->SetEnabled(false);
  bool ok = false;
  try {
    ok = DoUpdate(false, "", Settings.ProxyPassword, Settings.ProxyUser, Settings.Proxy, Settings.Mode);
  } catch (...) {
    mbStart->SetEnabled(true);
    mbExit->SetEnabled(true);
    throw;
  }
  mbStart->SetEnabled(true);
  mbExit->SetEnabled(true);
  if (ok) SetModalResult(mrOk);
}

void TAutoUpdate::ceSetupButtonClick() {
  if (ExecuteUpdateSetup(Settings))
    ceSetup->SetText(ConnectionModeText(Settings.Mode, Settings.Proxy, Settings.ProxyUser, Settings.ProxyPassword));
}

void TAutoUpdate::SetBold(TLabel* label, bool bold) {
  TFont f = label->Font();
  if (f.Bold == bold) return;
  f.Bold = bold;
  label->SetFont(f);
}

void TAutoUpdate::StepChanged(int32_t step) {
  Step = step;
  pbFullProgress->SetPosition(step);
  Application().ProcessMessages();
  for (TComponent* c : Components()) {
    auto* l = dynamic_cast<TLabel*>(c);
    if (l && l->Tag > 0) SetBold(l, l->Tag == step);
  }
  for (int i = 0; i < 4; ++i) Application().ProcessMessages();
  if (AfterStep) AfterStep(*this);
}

void TAutoUpdate::FileProgress(const std::string& file, int32_t pos, int32_t max) {
  lbCurrentFile->SetCaption(file);
  pbCurrentOp->SetRange(0, max > 0 ? max : 1);
  pbCurrentOp->SetPosition(pos);
  Application().ProcessMessages();
}

void TAutoUpdate::DownloadSize(int64_t bytes) {
  char kib[32];
  std::snprintf(kib, sizeof kib, "%.1f", static_cast<double>(bytes) / 1024.0);
  // In the user's decimal separator, as the other windows show sizes ("1800,0" in Russian).
  if (char* dot = std::strchr(kib, '.')) *dot = forms::SystemDecimalSeparator();
  lbAnalizResult->SetCaption(TranslateStr("$YTK1069 ") + kib + TranslateStr(" $YTK1191)"));
  Application().ProcessMessages();
}

bool TAutoUpdate::DoUpdate(bool silent, const std::string& sourceURL, const std::string& proxyPassword,
                           const std::string& proxyUser, const std::string& proxy, int mode) {
  lbAnalizResult->SetCaption("");
  const std::string source = Trim(sourceURL);
  LastError.clear();
  if (mode < 0 || mode > 4) {
    LastError = "$YTK0512";
    return false;
  }
  // The window's mirror; when it fails before anything was installed, the other one once. A
  // mirror the caller named is the only one tried.
  const std::string first = source.empty() ? cbSourceURL->Text() : source;
  bool ok = RunUpdater(first, proxyPassword, proxyUser, proxy, mode);
  if (!ok && source.empty() && !updaterInstalling_ && cbSourceURL->ItemCount() > 1) {
    const std::string firstError = LastError;
    const std::string other = cbSourceURL->Items()[cbSourceURL->ItemIndex() == 0 ? 1 : 0];
    // Said before the other mirror is tried, so that a run that then succeeds still names the
    // mirror that is down.
    AddToLog("$YTK8250 " + first + ": " + (firstError.empty() ? std::string("$YTK0644") : firstError) + "; $YTK8251 " +
                 other,
             kLogWarning);
    ok = RunUpdater(other, proxyPassword, proxyUser, proxy, mode);
    if (!ok) LastError = firstError + "; " + LastError;
  }
  if (!silent) {
    if (ok) {
      std::string text = std::string("$YTK0049. ") + (updaterOutcome_ == 1 ? "$YTK0552" : "$YTK0553");
      if (availableVersion_ > kUpdateProgramVersion) text += " \r\n$YTK0168 " + FloatToStr(availableVersion_);
      TransMessageDlg(text, mtInformation, mbOK, 0);
    } else {
      TransMessageDlg("$YTK0644 " + LastError, mtError, mbOK, 0);
    }
  }
  if (ok && updaterOutcome_ != 1) ReloadUpdatedBases();
  pbCurrentOp->SetPosition(0);
  pbFullProgress->SetPosition(0);
  lbCurrentFile->SetCaption("");
  Step = 0;
  for (TComponent* c : Components()) {
    auto* l = dynamic_cast<TLabel*>(c);
    if (l && l->Tag > 0) SetBold(l, false);
  }
  return ok;
}

bool TAutoUpdate::RunUpdater(const std::string& sourceURL, const std::string& proxyPassword,
                             const std::string& proxyUser, const std::string& proxy, int mode) {
  TYTKAutoUpdater up;
  up.SourceURL = sourceURL;
  up.KeepArchive = StartOptions.KeepArchive;
  up.ConnectionMode = static_cast<uint8_t>(mode);
  if (mode >= 2) up.ProxyServer = proxy;
  if (mode >= 3) {
    up.ProxyUser = proxyUser;
    up.ProxyPassword = proxyPassword;
  }
  // The engine reads its bases from BaseFolder, the program folder's "Base\": install there.
  up.ProgramFolder = BaseFolder.empty() ? ExtractFilePath(UpdateSettingsFile())
                                        : ExtractFilePath(NormalizePathNoTrailingSlash(BaseFolder));
  up.PublicKey = UpdatePublicKey();
  up.SetOnStep([this](int32_t s) { StepChanged(s); });
  up.SetOnFileProgress([this](const std::string& f, int32_t p, int32_t m) { FileProgress(f, p, m); });
  up.SetOnDownloadSize([this](int64_t b) { DownloadSize(b); });
  up.ProgramVersion = kUpdateProgramVersion;
  // Bases installed where ordinary users can change them would not be used, and the mirror and
  // key of that folder's settings are theirs to choose.
  bool ok = false;
  if (BaseFolderRefused()) {
    up.ErrorText = "$YTK5407 " + up.ProgramFolder;
  } else {
    ok = up.Execute();
  }
  LastError = up.ErrorText;
  // Refused before it began, it installed nothing either, but no other mirror helps.
  updaterInstalling_ = up.Installing || BaseFolderRefused();
  updaterOutcome_ = up.Outcome;
  availableVersion_ = up.AvailableVersion;
  return ok;
}

bool ExecuteAutoUpdate() {
  auto w = std::make_unique<TAutoUpdate>();
  return w->Execute();
}

bool RunSilentUpdate(const std::string& sourceURL, int mode, const std::string& proxy,
                     const std::string& proxyUser, const std::string& proxyPassword, std::string* error) {
  if (error) *error = "$YTK0512";
  if (mode < 0 || mode > 4) return false;
  auto w = std::make_unique<TAutoUpdate>();
  const bool ok = w->DoUpdate(true, sourceURL, proxyPassword, proxyUser, proxy, mode);
  if (error) *error = w->LastError;
  return ok;
}

void SetBaseReloadTrace(std::function<void(const char*)> trace) { ReloadTrace() = std::move(trace); }

void ReloadUpdatedBases() {
  EngineContext& c = Ctx();
  auto step = [](const char* name) {
    if (ReloadTrace()) ReloadTrace()(name);
  };
  // The rootkit driver is reinstalled from the new image only where it runs now.
  if (c.DriverRK && c.KMBase && c.DriverRK->IsDriverReady()) {
    step("KMBase");
    c.KMBase->LoadBase();
    step("DriverRK");
    c.DriverRK->InstallDriver();
  }
  if (auto* t = dynamic_cast<TTranslate*>(c.Translate)) {
    step("Translate");
    t->LoadLanguage(LanguageCode);
  }
  if (c.ParserAR) step("ParserAR"), c.ParserAR->LoadBase();
  if (c.BackupScripts) step("BackupScripts"), c.BackupScripts->LoadBase();
  if (c.StdScripts) step("StdScripts"), c.StdScripts->LoadBase();
  if (c.SystemCheck) step("SystemCheck"), c.SystemCheck->LoadBase();
  if (c.SystemIPU) step("SystemIPU"), c.SystemIPU->LoadBase();
  if (c.SystemRepair) step("SystemRepair"), c.SystemRepair->LoadBase();
  if (c.RootkitBase) step("RootkitBase"), c.RootkitBase->LoadBase();
  if (c.KeyloggerBase) step("KeyloggerBase"), c.KeyloggerBase->LoadBase();
  if (c.MemScanBase) step("MemScanBase"), c.MemScanBase->LoadBases();
  if (c.Decompress) step("Decompress"), c.Decompress->LoadCodeLibs();
  if (c.FileSignCheck) step("FileSignCheck"), c.FileSignCheck->LoadBases();
}

void InstallUpdateForScripts() {
  TDatabaseUpdateHooks hooks;
  hooks.Run = [](const std::string& url, int mode, const std::string& proxy, const std::string& user,
                 const std::string& password, std::string* error) {
    const bool ok = RunSilentUpdate(url, mode, proxy, user, password, error);
    // A job that asked for new bases and scans with the old ones has not done what it was
    // asked: the run's code says so even when the script goes on.
    if (!ok)
      if (auto* main = dynamic_cast<TMainWindow*>(Application().MainForm)) main->UpdateFailed = true;
    return ok;
  };
  hooks.ConnectionText = [](int mode, const std::string& proxy, const std::string& user, const std::string& password) {
    return ConnectionModeText(mode, proxy, user, password);
  };
  SetDatabaseUpdateHooks(std::move(hooks));
}

}  // namespace ytk::app
