// The main window's log commands (save, clear), the File menu's run items, the buttons beside
// the log, the status bar's width rule and the tree pop-up's alignment of the tray menu.
#include <windows.h>

#include <algorithm>

#include "app/mainwindow/Unit1.h"
#include "app/scan/uScanRules.h"
#include "app/scan/uScanRun.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Dialogs.h"
#include "forms/qTranslateForms.h"

namespace ytk::app {

using namespace forms;

namespace {

constexpr int kStatusPanel2 = 150;
// The folder panel keeps at least this much when the window is narrow.
constexpr int kMinFolderPanel = 200;
// A status part's text margins and frame (as the fit check measures them), with room to spare.
constexpr int kStatusPartRoom = 12;

}  // namespace

int StatusFolderPanelWidth(int windowWidth, int countersWidth) {
  return std::max(kMinFolderPanel, windowWidth - countersWidth - kStatusPanel2 + 20);
}

int TMain::CountersPanelWidth() const {
  // Seven-digit counters in the language in use: the Russian words are the longer ones.
  const std::string widest = TranslateStr(StatusCountersLine(9999999, 999999, 999999));
  return TextExtent(StatusBar->Handle(), StatusBar->Font(), widest).cx + kStatusPartRoom;
}

void TMain::CreateFileMenuRunItems() {
  mmStart = new TMenuItem(mmFile, "mmStart", "$YTK0284");
  mmStart->OnClick = [this](TMenuItem&) {
    if (mbStart->Enabled()) mbStart->Click();
  };
  mmPause = new TMenuItem(mmFile, "mmPause", "$YTK0700");
  mmPause->SetEnabled(false);
  mmPause->OnClick = [this](TMenuItem&) {
    if (mbPause->Enabled()) mbPause->Click();
  };
  mmStop = new TMenuItem(mmFile, "mmStop", "$YTK0598");
  mmStop->SetEnabled(false);
  mmStop->OnClick = [this](TMenuItem&) {
    if (mbStop->Enabled()) mbStop->Click();
  };
  new TMenuItem(mmFile, "N5", "-");
  N10 = new TMenuItem(mmFile, "N10", "$YTK1032");
  N10->OnClick = [this](TMenuItem&) { SaveLogClick(); };
  N41 = new TMenuItem(mmFile, "N41", "$YTK0626");
  N41->OnClick = [this](TMenuItem&) { ClearLogClick(); };
  new TMenuItem(mmFile, "N6", "-");
}

void TMain::CreateLogButtons() {
  SpeedButton2 = new TSpeedButton(this, "SpeedButton2", "$YTK1032");
  SpeedButton2->SetBounds(216, 496, 78, 25);
  SpeedButton2->OnClick = [this](TControl&) { SaveLogClick(); };
  SpeedButton1 = new TSpeedButton(this, "SpeedButton1", "$YTK0626");
  SpeedButton1->SetBounds(298, 496, 128, 25);
  SpeedButton1->OnClick = [this](TControl&) { ClearLogClick(); };
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "txt";
  SaveDialog->FileName = "ytk_log";
  SaveDialog->Filter = "$YTK1058";
  SaveDialog->Title = "$YTK1027";
  OnResize = [this](TControl&) { FormResize(); };
  pmDirTreeMenu->OnPopup = [this](TPopupMenu&) { DirTreeMenuPopup(); };
}

bool TMain::SaveLog(const std::string& fileName) {
  std::string text;
  for (const std::string& line : LogMemo->Lines()) text += line + "\r\n";
  return WriteFileReplacing(fileName, text);
}

void TMain::ClearLogView() {
  LogMemo->Clear();
  logSource_.clear();
  logSourceFirst_ = 0;
}

void TMain::ClearLog() {
  ClearLogView();
  if (Ctx().VirFileList) Ctx().VirFileList->Clear();
}

void TMain::SaveLogClick() {
  // The dialog's texts are translated when it opens, so a language change shows there too.
  SaveDialog->Filter = TranslateStr("$YTK1058");
  SaveDialog->Title = TranslateStr("$YTK1027");
  if (!SaveDialog->Execute()) return;
  if (!SaveLog(SaveDialog->FileName)) AddToLog("$YTK3101 " + SaveDialog->FileName, 10);
}

void TMain::ClearLogClick() {
  if (TransMessageDlg("$YTK0626 ?", mtConfirmation, mbYesNo, 0) == mrYes) ClearLog();
}

void TMain::FormResize() {
  if (!StatusBar) return;
  const int counters = CountersPanelWidth();
  StatusBar->SetPanels({StatusFolderPanelWidth(Width(), counters), counters, kStatusPanel2});
}

void TMain::DirTreeMenuPopup() {
  pmPause->SetEnabled(mbPause->Enabled());
  pmStop->SetEnabled(mbStop->Enabled());
  pmStart->SetEnabled(mbStart->Enabled());
}

}  // namespace ytk::app
