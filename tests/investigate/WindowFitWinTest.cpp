// Every manager window, automatic quarantine, the cookie search and the system-check dialog fit
// their captions in English and Russian.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ProgramLanguage.h"
#include "WindowFit.h"
#include "core/qTranslate.h"
#include "investigate/qManagerForm.h"
#include "investigate/uActiveSetup.h"
#include "investigate/uAutoQurantineForm.h"
#include "investigate/uAutoruns.h"
#include "investigate/uBHOManager.h"
#include "investigate/uCPLManager.h"
#include "investigate/uCookies.h"
#include "investigate/uDPFManager.h"
#include "investigate/uExplorerExtManager.h"
#include "investigate/uHostsManager.h"
#include "investigate/uKernelObjectsView.h"
#include "investigate/uKeyloggerManager.h"
#include "investigate/uNetShares.h"
#include "investigate/uOpenPorts.h"
#include "investigate/uPrintExtManager.h"
#include "investigate/uProcessView.h"
#include "investigate/uProtocolManager.h"
#include "investigate/uSPIView.h"
#include "investigate/uServiceView.h"
#include "investigate/uSysCheck.h"
#include "investigate/uTaskScheduler.h"

namespace ytk {
namespace {

std::vector<ytktest::FitWindow> ManagerWindows() {
  return {
      ytktest::FitWindowOf<TAutoruns>("autoruns"),
      ytktest::FitWindowOf<TSPIView>("Winsock providers"),
      ytktest::FitWindowOf<TNetOpenPorts>("open ports"),
      ytktest::FitWindowOf<THostsManager>("hosts"),
      ytktest::FitWindowOf<TNetShares>("shares"),
      ytktest::FitWindowOf<TActiveSetupManager>("Active Setup"),
      ytktest::FitWindowOf<TServiceView>("services"),
      ytktest::FitWindowOf<TProcessView>("processes"),
      ytktest::FitWindowOf<TKernelObjectsView>("kernel modules"),
      ytktest::FitWindowOf<TKeyloggerManager>("keyboard hooks"),
      ytktest::FitWindowOf<TAutoQurantine>("automatic quarantine"),
      ytktest::FitWindowOf<TCookiesSearch>("cookie search"),
      ytktest::FitWindowOf<TSysCheck>("system check"),
      ytktest::FitWindowOf<TBHOManager>("browser extensions"),
      ytktest::FitWindowOf<TExplorerExtManager>("explorer extensions"),
      ytktest::FitWindowOf<TPrintExtManager>("print extensions"),
      ytktest::FitWindowOf<TTaskScheduler>("task scheduler"),
      ytktest::FitWindowOf<TProtocolManager>("protocols"),
      ytktest::FitWindowOf<TDPFManager>("downloaded program files"),
      ytktest::FitWindowOf<TCPLManager>("control-panel applets"),
  };
}

TEST(WindowFit, EveryManagerFitsItsCaptionsInBothLanguages) {
  ytktest::ExpectEveryCaptionFits(YTK_DEFAULT_DB, ManagerWindows(), true);
}

// The visible buttons of Parent and below whose caption is English in the Russian texts, one
// line each.
void EnglishButtons(const std::string& window, forms::TControl& parent, std::string& out) {
  for (forms::TControl* c : parent.Controls()) {
    EnglishButtons(window, *c, out);
    if (!c->Visible() || !dynamic_cast<forms::TButton*>(c)) continue;
    const std::string caption = c->Caption();
    // Machine words stay as they are.
    if (caption == "MD5" || caption == "OK") continue;
    bool latin = false, cyrillic = false;
    for (unsigned char ch : caption) {
      latin |= std::isalpha(ch) && ch < 0x80;
      cyrillic |= ch >= 0xC0;  // Windows-1251 letters
    }
    if (latin && !cyrillic) out += window + ": " + c->Name() + " \"" + caption + "\"\n";
  }
}

// Without the shared pictures every button of the frame shows its caption: none is left in
// English in the Russian interface (the fit is checked above, with the pictures the program has).
TEST(WindowFit, ButtonCaptionsShownWithoutPicturesAreTranslated) {
  const std::vector<ytktest::FitWindow> windows = ManagerWindows();
  std::string english;
  {
    ytktest::ProgramLanguage ru(YTK_DEFAULT_DB, "RU");
    ASSERT_TRUE(ru.Loaded());
    for (const ytktest::FitWindow& w : windows) {
      std::unique_ptr<forms::TForm> form = w.make();
      ASSERT_TRUE(form) << w.name;
      EnglishButtons(w.name, *form, english);
    }
  }
  EXPECT_EQ(english, "");
}

// The column titles a manager draws on its grid (1 pixel in from the cell's corner) fit their
// columns in both languages; the fit check of the forms cannot see them.
TEST(WindowFit, EveryManagerGridTitleFitsItsColumnInBothLanguages) {
  std::string misfits;
  for (const char* code : {"EN", "RU"}) {
    ytktest::ProgramLanguage language(YTK_DEFAULT_DB, code);
    ASSERT_TRUE(language.Loaded()) << code;
    for (const ytktest::FitWindow& w : ManagerWindows()) {
      std::unique_ptr<forms::TForm> form = w.make();
      auto* manager = dynamic_cast<TManagerForm*>(form.get());
      if (!manager) continue;
      for (int col = 0; col < manager->Grid->ColCount(); ++col) {
        const std::string title = TranslateStr(manager->ColumnTitle(col));
        const int need = forms::TextExtent(manager->Grid->Handle(), manager->Grid->Font(), title).cx + 2;
        if (need > manager->Grid->ColWidth(col))
          misfits += std::string(code) + " " + w.name + " [" + std::to_string(col) + "] \"" + title + "\": needs " +
                     std::to_string(need) + " px, has " + std::to_string(manager->Grid->ColWidth(col)) + "\n";
      }
    }
  }
  EXPECT_EQ(misfits, "");
}

}  // namespace
}  // namespace ytk
