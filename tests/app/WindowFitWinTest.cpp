// Every window of the program's main part fits its captions in English and Russian: the main
// window, the tool windows, the update windows and the small dialogs.
#include <gtest/gtest.h>

#include "RemovalSettingsTestUtil.h"
#include "WindowFit.h"
#include "app/mainwindow/Unit1.h"
#include "app/mainwindow/uAboutDLG.h"
#include "app/update/uAutoUpdate.h"
#include "app/scan/uDeleteModeDLG.h"
#include "app/tools/uExecProcessDLG.h"
#include "app/scan/uExtLogView.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/tools/uFileSearch.h"
#include "app/shared/uGUIShared.h"
#include "app/quarantine/uInfectedView.h"
#include "app/quarantine/uQurantineByList.h"
#include "app/tools/uRegSearch.h"
#include "app/snapshots/uRudivuz.h"
#include "app/scan/uScanRules.h"
#include "app/scan/uSelectDeletedFile.h"
#include "app/tools/uTextReportView.h"
#include "core/runtime/qTranslate.h"

namespace ytk::app {
namespace {

TEST(WindowFit, EveryCaptionFitsInBothLanguages) {
  ytktest::TempDir dir;
  ytktest::OwnRemovalSettings removal;
  removal.WorkFolderRoot = dir.File("work\\");
  bool ownShared = !GUIShared;
  if (ownShared) GUIShared = new TGUIShared();
  const std::vector<ytktest::FitWindow> windows = {
      {"main",
       [&dir] {
         TMainStart start;
         start.Params = {"LANG=" + LanguageCode};
         start.ExeName = dir.File("ytk.exe");
         auto main = std::make_unique<TMain>(start);
         // The status bar as a long scan fills it: the counters at seven digits.
         main->StatusBar->SetPanelText(1, TranslateStr(StatusCountersLine(9999999, 999999, 999999)));
         return std::unique_ptr<forms::TForm>(std::move(main));
       }},
      // The counts as a long search and a long snapshot read fill them: seven digits each.
      {"file search",
       [] {
         auto w = std::make_unique<TFileSearchDLG>();
         w->StatusBar->SetPanelText(1, TFileSearchDLG::CountsText(9999999, 9999999));
         return std::unique_ptr<forms::TForm>(std::move(w));
       }},
      ytktest::FitWindowOf<TRegSearchDLG>("registry search"),
      ytktest::FitWindowOf<TExtLogView>("found threats"),
      ytktest::FitWindowOf<TInfectedView>("quarantine viewer"),
      ytktest::FitWindowOf<TQurantineByList>("quarantine by list"),
      {"snapshot",
       [] {
         auto w = std::make_unique<TRudivuzDLG>();
         w->StatusBar->SetPanelText(1, TRudivuzDLG::CountsText(9999999, 9999999));
         return std::unique_ptr<forms::TForm>(std::move(w));
       }},
      ytktest::FitWindowOf<TAutoUpdate>("update"),
      ytktest::FitWindowOf<TAutoUpdateSetup>("update settings"),
      ytktest::FitWindowOf<TAboutDLG>("about"),
      ytktest::FitWindowOf<TDeleteModeDLG>("delete mode"),
      ytktest::FitWindowOf<TFileDeleteModeDLG>("file delete mode"),
      ytktest::FitWindowOf<TExecProcessDLG>("run a program"),
      ytktest::FitWindowOf<TSelectDeletedFile>("select a file to delete"),
      ytktest::FitWindowOf<TTxtLogView>("text report"),
  };
  ytktest::ExpectEveryCaptionFits(YTK_DEFAULT_DB, windows, false);
  if (ownShared) {
    delete GUIShared;
    GUIShared = nullptr;
  }
}

}  // namespace
}  // namespace ytk::app
