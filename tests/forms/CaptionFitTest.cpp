// The caption fit check: a form whose captions all fit passes, and each caption made longer
// than its control (or a control moved where its text is covered or cut) is named.
#include <windows.h>

#include <functional>
#include <memory>

#include "FormsTestEnv.h"
#include "forms/CaptionFit.h"
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytktest {
namespace {

using namespace ytk::forms;

// Adds nothing to FormsTest except the name that the tests below are grouped under.
class CaptionFit : public FormsTest {};

// One control of every kind that shows a caption, each with room to spare.
struct FitForm : TForm {
  TMainMenu* menu;
  TMenuItem* miFile;
  TLabel* lbName;
  TEdit* edName;
  TLabel* lbWrapped;
  TCheckBox* cbOption;
  TRadioButton* rbChoice;
  TButton* btStart;
  TBitBtn* bbOk;
  TSpeedButton* sbLog;
  TGroupBox* gbGroup;
  TCheckBox* cbInGroup;
  TPageControl* pcPages;
  TTabSheet* tsFirst;
  TTabSheet* tsSecond;
  TListView* lvFiles;
  // The names given here matter to the tests: the check reports a control by its path of names,
  // such as FitForm.gbGroup.cbInGroup. Bounds are chosen so that neighbours do not touch, and a
  // changed position or width can break the first test.
  FitForm() : TForm(nullptr, "FitForm") {
    menu = new TMainMenu(this, "mmMain");
    miFile = new TMenuItem(menu, "miFile", "File");
    new TMenuItem(menu, "miTools", "Tools");
    new TMenuItem(menu, "miHelp", "Help");
    SetMenu(menu);
    SetClientSize(460, 420);
    lbName = new TLabel(this, "lbName");
    // The size is zero because the label sizes itself to its caption. It may grow from 8 up to the
    // edit at 120, which leaves 112 pixels.
    lbName->SetBounds(8, 10, 0, 0);
    lbName->SetCaption("Name:");
    edName = new TEdit(this, "edName");
    edName->SetBounds(120, 8, 200, 21);
    lbWrapped = new TLabel(this, "lbWrapped");
    lbWrapped->SetWordWrap(true);
    lbWrapped->SetBounds(8, 36, 200, 40);
    lbWrapped->SetCaption("A text that takes two lines here.");
    cbOption = new TCheckBox(this, "cbOption", "Check the archives");
    cbOption->SetBounds(8, 80, 200, 20);
    rbChoice = new TRadioButton(this, "rbChoice", "Every file");
    // Shares its row with cbOption, which ends at 208, so 12 pixels lie between them. The
    // neighbour case widens cbOption across this gap.
    rbChoice->SetBounds(220, 80, 200, 20);
    btStart = new TButton(this, "btStart", "Start");
    btStart->SetBounds(8, 108, 90, 25);
    bbOk = new TBitBtn(this, "bbOk", TBitBtnKind::OK);
    bbOk->SetBounds(104, 108, 90, 25);
    sbLog = new TSpeedButton(this, "sbLog", "Log");
    sbLog->SetBounds(200, 108, 90, 25);
    gbGroup = new TGroupBox(this, "gbGroup", "Files");
    gbGroup->SetBounds(8, 140, 300, 60);
    cbInGroup = new TCheckBox(gbGroup, "cbInGroup", "Streams");
    // The position counts from the group box, not from the form.
    cbInGroup->SetBounds(8, 24, 200, 20);
    pcPages = new TPageControl(this, "pcPages");
    pcPages->SetBounds(8, 206, 440, 80);
    tsFirst = new TTabSheet(pcPages, "tsFirst", "Disk");
    tsSecond = new TTabSheet(pcPages, "tsSecond", "Compare");
    lvFiles = new TListView(this, "lvFiles");
    lvFiles->SetBounds(8, 292, 440, 100);
    lvFiles->AddColumn("File", 200);
    lvFiles->AddColumn("Size", 80);
  }
};

TEST_F(CaptionFit, AFormWhoseCaptionsFitPasses) {
  FitForm form;
  // Measured before the form is shown, then again after Show, so the result must not depend on the
  // window being visible.
  EXPECT_EQ(DescribeMisfits(CaptionMisfits(form)), "");
  form.Show();
  EXPECT_EQ(DescribeMisfits(CaptionMisfits(form)), "") << "shown or hidden, the same measures";
}

// Each case spoils one thing in a fresh FitForm and expects the check to name the right control
// with the right kind of problem.
TEST_F(CaptionFit, EachCaptionLongerThanItsControlIsNamed) {
  const std::string kLong = "A caption far longer than the room its control was given";
  struct Case {
    const char* what;
    std::function<void(FitForm&)> change;
    const char* named;  // the control the check must name
    // Only a fragment is compared, so pixel counts in the message may vary with the fonts of the
    // machine.
    const char* problem;  // a part of what it says
  };
  // The named control is not always the changed one: a longer miFile pushes miTools to the second
  // line of the menu bar. The moved button is reported because it would end at 420 + 90 = 510,
  // past the client width of 460.
  const Case kCases[] = {
      {"a label that does not size itself",
       [&](FitForm& f) {
         // Must be off, or the label would grow with its caption and run into the edit instead of
         // lacking room.
         f.lbName->AutoSize = false;
         f.lbName->SetBounds(8, 10, 100, 16);
         f.lbName->SetCaption(kLong);
       },
       "FitForm.lbName", "needs"},
      {"a label that grows into the edit beside it", [&](FitForm& f) { f.lbName->SetCaption("The name of the file to look for:"); },
       "FitForm.lbName", "runs into edName"},
      {"a wrapped label taller than its room", [&](FitForm& f) { f.lbWrapped->SetCaption(kLong + " " + kLong); },
       "FitForm.lbWrapped", "wrapped"},
      {"a check box", [&](FitForm& f) { f.cbOption->SetCaption(kLong); }, "FitForm.cbOption", "needs"},
      {"a radio button", [&](FitForm& f) { f.rbChoice->SetCaption(kLong); }, "FitForm.rbChoice", "needs"},
      {"a push button", [&](FitForm& f) { f.btStart->SetCaption("Start the scan of every drive"); }, "FitForm.btStart",
       "needs"},
      // Fits a plain button of that width, not beside the picture.
      {"a button with a picture",
       [&](FitForm& f) {
         f.bbOk->SetCaption("Apply");
         // The width is measured with the button's own font, so the text alone has 10 pixels to
         // spare on whatever machine runs the test, and only the picture makes it too narrow.
         f.bbOk->SetBounds(104, 108, TextExtent(f.bbOk->Handle(), f.bbOk->Font(), "Apply").cx + 10, 25);
       },
       "FitForm.bbOk", "needs"},
      {"a tool button", [&](FitForm& f) { f.sbLog->SetCaption("Detailed log of the scan"); }, "FitForm.sbLog", "needs"},
      {"a group box", [&](FitForm& f) { f.gbGroup->SetCaption(kLong); }, "FitForm.gbGroup", "needs"},
      {"a check box inside a group box", [&](FitForm& f) { f.cbInGroup->SetCaption(kLong); },
       "FitForm.gbGroup.cbInGroup", "needs"},
      {"a check box that runs into its neighbour", [&](FitForm& f) {
         // From 8 with a width of 320 the box ends at 328, well past 220 where rbChoice starts on
         // the same row.
         f.cbOption->SetBounds(8, 80, 320, 20);
         f.cbOption->SetCaption("Check the archives, the mail bases and the streams");
       },
       "FitForm.cbOption", "runs into rbChoice"},
      {"a tab strip too narrow for its tabs", [&](FitForm& f) { f.tsSecond->SetCaption(kLong + kLong); },
       "FitForm.pcPages.tsSecond", "tab ends"},
      {"a column title", [&](FitForm& f) { f.lvFiles->SetColumnCaption(1, "Size in bytes"); }, "FitForm.lvFiles[1]",
       "column title"},
      {"a menu bar that wraps", [&](FitForm& f) { f.miFile->SetCaption(kLong + kLong); }, "FitForm.miTools",
       "second line"},
      {"a button moved out of its form", [&](FitForm& f) { f.btStart->SetBounds(420, 108, 90, 25); },
       "FitForm.btStart", "outside"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new form for each case keeps one change from causing the misfit expected of the next.
    FitForm form;
    c.change(form);
    std::vector<TCaptionMisfit> misfits = CaptionMisfits(form);
    bool found = false;
    // One change may cause several misfits, so others are allowed. The control's path must match
    // exactly, and the same entry must hold the problem text.
    for (const TCaptionMisfit& m : misfits)
      found = found || (m.Control == c.named && m.Problem.find(c.problem) != std::string::npos);
    EXPECT_TRUE(found) << "expected " << c.named << " (" << c.problem << "), got:\n" << DescribeMisfits(misfits);
  }
}

TEST_F(CaptionFit, HiddenControlsAreLeftOutAndInactivePagesLookedAt) {
  FitForm form;
  // The box sits on the second page, which is not the one in front. Its caption is too long for 80
  // pixels, so it must be reported although the page is not showing.
  auto* onPage = new TCheckBox(form.tsSecond, "cbOnPage", "A caption far longer than this page's check box");
  onPage->SetBounds(4, 4, 80, 20);
  form.cbOption->SetCaption("A caption far longer than the room its control was given");
  // The caption is too long as well, but the control itself is hidden, so the check must pass over
  // it.
  form.cbOption->SetVisible(false);
  std::string text = DescribeMisfits(CaptionMisfits(form));
  EXPECT_NE(text.find("FitForm.pcPages.tsSecond.cbOnPage"), std::string::npos) << text;
  // Searching for the bare name is enough, because "cbOnPage" does not contain "cbOption".
  EXPECT_EQ(text.find("cbOption"), std::string::npos) << text;
}

}  // namespace
}  // namespace ytktest
