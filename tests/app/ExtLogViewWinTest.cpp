// The found-threats window over the GUI thread's found-threats list.
#include <windows.h>

#include <gtest/gtest.h>

#include "ProgramLanguage.h"
#include "ToolWindowsTestEnv.h"
#include "app/scan/uExtLogView.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"

namespace ytk::app {
namespace {

using namespace forms;

class ExtLogViewTest : public ToolWindowsTest {
 protected:
  void SetUp() override {
    ToolWindowsTest::SetUp();
    if (!Ctx().VirFileList) Ctx().VirFileList = std::make_unique<TVirFileList>();
    Ctx().VirFileList->Clear();
    savedHooks = SysCleanHooks;
  }
  void TearDown() override {
    Ctx().VirFileList->Clear();
    SysCleanHooks = savedHooks;
    FreeExtLogView();
    ToolWindowsTest::TearDown();
  }
  TVirFileList& List() { return *Ctx().VirFileList; }
  std::vector<int> Marks() {
    std::vector<int> m;
    for (const TVirusRec& r : List().Items) m.push_back(r.Checked);
    return m;
  }
  // Runs Body while the window is open, then closes it.
  void WhileOpen(std::function<void(TExtLogView&)> body) {
    QueueModalAction([body](TForm& f) {
      auto& v = Offscreen<TExtLogView>(f);
      body(v);
      v.SetModalResult(mrOk);
    });
    ExecuteExtLogView(nullptr, nullptr);
  }
  TSysCleanHooks savedHooks;
};

TEST_F(ExtLogViewTest, AnEmptyListShowsTheBoxAndNoWindow) {
  QueueModalResult(mrOk);  // the "$YTK1037" box; a window shown as well would find no answer
  ExecuteExtLogView(nullptr, nullptr);
  ASSERT_NE(ExtLogView(), nullptr);
  EXPECT_FALSE(IsWindowVisible(ExtLogView()->Handle()));
}

TEST_F(ExtLogViewTest, MarkingSortingAndGrowing) {
  const int kinds[] = {1, 5, 2, 4, 1, 3};
  for (int i = 0; i < 6; ++i) List().Add("C:\\f" + std::to_string(i) + ".exe", "d" + std::to_string(5 - i), kinds[i], 0);
  WhileOpen([&](TExtLogView& v) {
    EXPECT_EQ(v.dgLog->RowCount(), 7);
    // The state picture takes x 2 to 11 of column 0; further right a click only selects.
    EXPECT_TRUE(v.dgLog->ClickCell(0, 2, 5));
    EXPECT_TRUE(v.dgLog->ClickCell(0, 3, 30));
    EXPECT_EQ(Marks(), (std::vector<int>{0, 1, 0, 0, 0, 0}));
    v.dgLog->SetCol(0);
    v.dgLog->SetRow(1);
    SendMessageA(v.dgLog->Handle(), WM_CHAR, ' ', 0);
    EXPECT_EQ(Marks(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    v.N9->Click();
    v.Keylogger1->Click();
    v.N2->Click();  // kind 1 marked too; the keylogger mark stays
    EXPECT_EQ(Marks(), (std::vector<int>{1, 1, 0, 0, 1, 0}));
    v.N7->Click();
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 1, 1, 0, 1}));
    v.N9->Click();
    v.N1->Click();
    EXPECT_EQ(Marks(), (std::vector<int>{0, 1, 1, 1, 0, 1}));
    // A header click sorts by that column.
    EXPECT_TRUE(v.dgLog->ClickCell(1, 0));
    EXPECT_EQ(List().Items.front().Descr, "d0");
    EXPECT_TRUE(v.dgLog->ClickCell(2, 0));
    EXPECT_EQ(List().Items.front().Kind, 1);
    EXPECT_EQ(List().Items.back().Kind, 5);
    // Records a scan adds show at the next turn of the 5-second timer.
    List().Modified = false;
    List().Add("C:\\late.exe", "late", 3, 0);
    EXPECT_EQ(v.dgLog->RowCount(), 7);
    EXPECT_EQ(v.Timer1->Interval(), 5000u);
    v.Timer1Timer();
    EXPECT_EQ(v.dgLog->RowCount(), 8);
    EXPECT_FALSE(List().Modified);
  });
}

// At the window's opening size the file, description and type columns lie inside the grid, and
// the type column holds every kind's caption whole, in both languages.
TEST_F(ExtLogViewTest, TheTypeColumnShowsEveryKindWholeAtTheOpeningSizeInBothLanguages) {
  for (int kind = 1; kind <= 5; ++kind) List().Add("C:\\f" + std::to_string(kind) + ".exe", "d", kind, 0);
  for (const char* code : {"EN", "RU"}) {
    SCOPED_TRACE(code);
    ytktest::ProgramLanguage language(YTK_DEFAULT_DB, code);
    ASSERT_TRUE(language.Loaded());
    TExtLogView v;
    v.ResizeGrid();
    ASSERT_EQ(v.dgLog->RowCount(), 6);
    const int has = v.dgLog->ColWidth(2);
    v.dgLog->FitColumn(2);
    EXPECT_LE(v.dgLog->ColWidth(2), has) << "the widest kind caption or the title";
    v.dgLog->SetColWidth(2, has);
    EXPECT_LE(v.dgLog->ColWidth(0) + v.dgLog->ColWidth(1) + v.dgLog->ColWidth(2), v.dgLog->ClientWidth());
  }
}

TEST_F(ExtLogViewTest, DeletingKeepsTheLockedFileMarkedAndCleansUpByMode) {
  struct Row {
    const char* name;
    bool cleanUp;
  } rows[] = {{"delete only", false}, {"delete and clean up", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    List().Clear();
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
      files.push_back(dir.File(std::string(r.cleanUp ? "c" : "d") + std::to_string(i) + ".exe"));
      Write(files.back(), 10);
      List().Add(files.back(), "threat", 1, 0);
      List().Items.back().Checked = 1;
    }
    std::vector<std::string> cleaned;
    SysCleanHooks.DeletePrintExtensions = [&](const std::vector<std::string>& f) { cleaned = f; };
    HANDLE held = CreateFileA(files[1].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    WhileOpen([&](TExtLogView& v) {
      QueueModalResult(mrYes);  // "$YTK1178 ?"
      QueueModalAction([&](TForm& f) {
        auto& d = Offscreen<TFileDeleteModeDLG>(f);
        if (!r.cleanUp) d.rbDelete->Click();
        d.bbOk->Click();
      });
      QueueModalResult(mrOk);  // "$YTK0213" when the locked file waits for a restart
      v.mbDeleteClick();
      // The restart box came exactly when the engine said a restart is needed.
      EXPECT_EQ(PendingModalAnswers() == 0, removal_.RebootNeeded);
      ClearAnswers();
      EXPECT_EQ(v.dgLog->RowCount(), 2);
    });
    CloseHandle(held);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().Items[0].File, files[1]);
    EXPECT_EQ(List().Items[0].Checked, 1);
    EXPECT_FALSE(ytktest::FileExists(files[0]));
    EXPECT_FALSE(ytktest::FileExists(files[2]));
    EXPECT_EQ(cleaned, r.cleanUp ? files : std::vector<std::string>{});
    removal_.RebootNeeded = false;
  }
}

}  // namespace
}  // namespace ytk::app
