// Every manager window, automatic quarantine, the cookie search and the system-check dialog fit
// their captions in English and Russian.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ProgramLanguage.h"
#include "WindowFit.h"
#include "core/runtime/qTranslate.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/extensions/uActiveSetup.h"
#include "investigate/quarantine/uAutoQurantineForm.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/extensions/uBHOManager.h"
#include "investigate/extensions/uCPLManager.h"
#include "investigate/extensions/uCookies.h"
#include "investigate/extensions/uDPFManager.h"
#include "investigate/extensions/uExplorerExtManager.h"
#include "investigate/extensions/uHostsManager.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/processes/uKeyloggerManager.h"
#include "investigate/syscheck/uNetShares.h"
#include "investigate/syscheck/uOpenPorts.h"
#include "investigate/extensions/uPrintExtManager.h"
#include "investigate/processes/uProcessView.h"
#include "investigate/extensions/uProtocolManager.h"
#include "investigate/syscheck/uSPIView.h"
#include "investigate/syscheck/uServiceView.h"
#include "investigate/syscheck/uSysCheck.h"
#include "investigate/extensions/uTaskScheduler.h"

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

// The column titles a manager draws on its grid (a margin each side), and the fixed texts its
// cells show, fit their columns in both languages; the fit check of the forms cannot see them.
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
        const int need = forms::TextExtent(manager->Grid->Handle(), manager->Grid->Font(), title).cx +
                         2 * forms::TDrawGrid::kCellMargin;
        if (need > manager->Grid->ColWidth(col))
          misfits += std::string(code) + " " + w.name + " [" + std::to_string(col) + "] \"" + title + "\": needs " +
                     std::to_string(need) + " px, has " + std::to_string(manager->Grid->ColWidth(col)) + "\n";
      }
      // The fixed texts a column shows (a reason, a score's absence) are read whole as well.
      for (const auto& [col, key] : manager->FixedCellTexts()) {
        const std::string text = TranslateStr(key);
        const int need = forms::TextExtent(manager->Grid->Handle(), manager->Grid->Font(), text).cx +
                         2 * forms::TDrawGrid::kCellMargin;
        if (need > manager->Grid->ColWidth(col))
          misfits += std::string(code) + " " + w.name + " [" + std::to_string(col) + "] cell \"" + text +
                     "\": needs " + std::to_string(need) + " px, has " + std::to_string(manager->Grid->ColWidth(col)) +
                     "\n";
      }
    }
  }
  EXPECT_EQ(misfits, "");
}

// The columns a technician reads first (the name or file, its kind or type) lie inside their
// grid at the window's opening size, without scrolling, each wide enough for its title, in both
// languages. A column's title width is what fitting the column to its cells gives with no rows.
TEST(WindowFit, EveryManagersKeyColumnsShowAtOpeningSizeInBothLanguages) {
  struct KeyColumns {
    const char* window;
    const char* grid;
    std::vector<int> columns;
  };
  const KeyColumns kKeys[] = {
      {"autoruns", "Grid", {0, 1, 2, 3}},
      {"Winsock providers", "dgLSPList", {0, 1, 2}},
      {"Winsock providers", "dgProtocolList", {0, 1}},
      {"open ports", "dgTCPList", {0, 1, 2, 3}},
      {"open ports", "dgUDPList", {0, 1, 2}},
      {"hosts", "Grid", {0}},
      {"shares", "dgNetShares", {0, 1, 2}},
      {"Active Setup", "Grid", {0, 1, 2}},
      {"services", "Grid", {0, 1, 2, 3}},
      {"processes", "Grid", {0, 1, 2, 4, 5, 6}},  // the state too
      {"processes", "dgDLL", {0, 1, 2, 4, 5}},    // the MD5 whole, and the file
      {"processes", "dgWindowsList", {0, 1, 2}},
      {"kernel modules", "Grid", {0, 1, 2, 3}},
      {"keyboard hooks", "Grid", {0, 1, 2, 3}},  // the search result too
      {"browser extensions", "Grid", {0, 1, 2}},
      {"explorer extensions", "Grid", {0, 1, 2}},
      {"print extensions", "Grid", {0, 1, 2}},
      {"task scheduler", "Grid", {0, 1}},
      {"protocols", "Grid", {0, 1, 2}},  // the description tells handlers of one file apart
      {"downloaded program files", "Grid", {0, 1}},
      {"control-panel applets", "Grid", {0, 1}},
  };
  std::string misfits;
  for (const char* code : {"EN", "RU"}) {
    ytktest::ProgramLanguage language(YTK_DEFAULT_DB, code);
    ASSERT_TRUE(language.Loaded()) << code;
    for (const ytktest::FitWindow& w : ManagerWindows()) {
      std::unique_ptr<forms::TForm> form;
      for (const KeyColumns& k : kKeys) {
        if (std::string(k.window) != w.name) continue;
        if (!form) form = w.make();
        auto* grid = forms::FindControl<forms::TDrawGrid>(*form, k.grid);
        if (!grid) {
          misfits += std::string(w.name) + ": no grid " + k.grid + "\n";
          continue;
        }
        const std::string where = std::string(code) + " " + w.name + " " + k.grid;
        for (int col : k.columns) {
          int left = 0;
          for (int c = 0; c < col; ++c) left += grid->ColWidth(c);
          const int has = grid->ColWidth(col);
          grid->FitColumn(col);
          const int need = grid->ColWidth(col);
          grid->SetColWidth(col, has);
          if (need > has)
            misfits += where + " [" + std::to_string(col) + "]: the title needs " + std::to_string(need) +
                       " px, has " + std::to_string(has) + "\n";
          if (left + has > grid->ClientWidth())
            misfits += where + " [" + std::to_string(col) + "]: ends at " + std::to_string(left + has) +
                       " px, the grid shows " + std::to_string(grid->ClientWidth()) + "\n";
        }
      }
    }
  }
  EXPECT_EQ(misfits, "");
}

}  // namespace
}  // namespace ytk
