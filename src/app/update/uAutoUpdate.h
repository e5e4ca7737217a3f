// The update window, its connection settings dialog and the silent update of the scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/update/qAutoUpdate.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

// The connection settings of section Update of the update settings file.
struct TUpdateSettings {
  uint8_t Mode = 0;  // 0 system settings, 1 direct, 2 proxy, 3 +proxy auth, 4 +server auth
  std::string Proxy, ProxyUser, ProxyPassword;
};

// The executable's path with ".ini"; tests name another (empty: the executable's again).
std::string UpdateSettingsFile();
void SetUpdateSettingsFileForTest(const std::string& path);
// Mode is read as its low byte, above 4 as 0; the password in any stored form.
TUpdateSettings LoadUpdateSettings();
// Writes the four keys, the password sealed (ProtectPassword).
void SaveUpdateSettings(const TUpdateSettings& s);
// The mirror key: UpdateKey of section Update, else the built-in one.
std::string UpdatePublicKey();
// The two mirrors' base addresses (settings MainMirror and ReserveMirror, each ending in "/").
std::string MainMirrorURL();
std::string ReserveMirrorURL();

// The translated description of a connection; never holds the password.
std::string ConnectionModeText(int mode, const std::string& proxy, const std::string& proxyUser,
                               const std::string& proxyPassword);

class TAutoUpdateSetup : public forms::TForm {
 public:
  TAutoUpdateSetup();
  // True on OK: the four values come back from the controls (and reach the settings file when
  // cbSaveSetup is checked); false on cancel, nothing changed.
  bool Execute();
  void SaveSettings();
  void rgModeClick();

  TUpdateSettings Settings;
  forms::TRadioGroup* rgMode;
  forms::TGroupBox* GroupBox1;
  forms::TLabel *lbProxy, *lbProxyUser, *lbProxyPasswd;
  forms::TEdit *edProxy, *edProxyUser, *edProxyPasswd;
  forms::TCheckBox* cbSaveSetup;
  forms::TBitBtn *mbOK, *mbCancel;
};

// In out: the dialog's values come back only on OK.
bool ExecuteUpdateSetup(TUpdateSettings& settings);

class TAutoUpdate : public forms::TForm {
 public:
  // Seeds the mirror choice from Random (0..19; null: the C runtime's generator).
  explicit TAutoUpdate(const std::function<int()>& random = nullptr);
  bool Execute();
  void LoadSettings();
  // One update with the reload of the bases. Silent: no message box.
  bool DoUpdate(bool silent, const std::string& sourceURL, const std::string& proxyPassword,
                const std::string& proxyUser, const std::string& proxy, int mode);
  void mbStartClick();
  void ceSetupButtonClick();
  void StepChanged(int32_t step);
  void FileProgress(const std::string& file, int32_t pos, int32_t max);
  void DownloadSize(int64_t bytes);

  TUpdateSettings Settings;
  int32_t Step = 0;
  // The failure texts of the last DoUpdate ("" after a success).
  std::string LastError;
  // Runs after each step's display has changed (tests look at the labels there).
  std::function<void(TAutoUpdate&)> AfterStep;
  forms::TLabel *Label2, *Label3, *Label1;
  forms::TComboBox* cbSourceURL;
  forms::TComboEdit* ceSetup;
  forms::TLabel *lbStep1, *lbStep2, *lbStep3, *lbStep4;
  forms::TLabel *lbAnalizResult, *lbCurrentFile;
  forms::TProgressBar *pbCurrentOp, *pbFullProgress;
  forms::TBitBtn *mbStart, *mbExit;

 private:
  void SetBold(forms::TLabel* label, bool bold);
  // One updater run against SourceURL; LastError and the fields below tell how it ended.
  bool RunUpdater(const std::string& sourceURL, const std::string& proxyPassword, const std::string& proxyUser,
                  const std::string& proxy, int mode);
  bool updaterInstalling_ = false;
  int32_t updaterOutcome_ = 0;
  double availableVersion_ = 0;
};

// The window's entry point for the main window's menu and tool bar (true: an update ran).
bool ExecuteAutoUpdate();
// The connection settings dialog alone, on the saved settings, for the main window.
bool ExecuteUpdateSettings();
// The update without a window. An empty source means the window's default mirror; a mode
// outside 0..4 answers false without a request. The settings file is not read. Error (when
// given) receives the failure texts.
bool RunSilentUpdate(const std::string& sourceURL, int mode, const std::string& proxy,
                     const std::string& proxyUser, const std::string& proxyPassword, std::string* error = nullptr);

// Reloads the calling thread's bases after an install, in the order their users need.
void ReloadUpdatedBases();
// Tests see each reload step's name as it runs.
void SetBaseReloadTrace(std::function<void(const char* step)> trace);

// Gives the script host the silent update for ExecuteAVUpdate and ExecuteAVUpdateEx.
void InstallUpdateForScripts();

}  // namespace ytk::app
