// The keyboard as a user works a form with it: Escape and Enter, Tab among buttons, page tabs,
// and where the focus goes back to.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/Forms.h"
#include "forms/qTranslateForms.h"

namespace ytktest {
namespace {

// Presses keys on live windows, then checks which windows survive, which button handlers ran and
// where the system says the focus is. TEditHost supplies the nested containers that the Escape and
// focus tests need; the other tests build a small form, open a message box or use the gallery
// form. Handlers count into locals captured by reference, and the checks read those counts after
// the key. Work inside a modal dialog is queued before the call that opens it, because that call
// returns only once the dialog has closed.
class Keyboard : public FormsTest {};

// A form with a panel, a page control and edits of both kinds on each container.
struct TEditHost : TForm {
  TEditHost() : TForm(nullptr, "EditHost") {
    SetClientSize(420, 300);
    pnHost = new TPanel(this, "pnHost");
    pnHost->SetBounds(8, 8, 190, 120);
    pcHost = new TPageControl(this, "pcHost");
    pcHost->SetBounds(208, 8, 200, 120);
    tsFirst = new TTabSheet(pcHost, "tsFirst", "First");
    tsSecond = new TTabSheet(pcHost, "tsSecond", "Second");
    mmPanel = new TMemo(pnHost, "mmPanel");
    mmPanel->SetBounds(4, 4, 180, 50);
    rePanel = new TRichEdit(pnHost, "rePanel");
    rePanel->SetBounds(4, 60, 180, 50);
    // Both sheet edits sit on the first sheet, two levels below the form: form, page control,
    // sheet. The second sheet stays empty.
    mmSheet = new TMemo(tsFirst, "mmSheet");
    mmSheet->SetBounds(4, 4, 180, 40);
    reSheet = new TRichEdit(tsFirst, "reSheet");
    reSheet->SetBounds(4, 48, 180, 40);
    mmForm = new TMemo(this, "mmForm");
    mmForm->SetBounds(8, 140, 190, 60);
    edForm = new TEdit(this, "edForm");
    edForm->SetBounds(208, 140, 120, 22);
  }
  TPanel* pnHost;
  TPageControl* pcHost;
  TTabSheet *tsFirst, *tsSecond;
  TMemo *mmPanel, *mmSheet, *mmForm;
  TRichEdit *rePanel, *reSheet;
  TEdit* edForm;
};

TEST_F(Keyboard, EscapeInAMultiLineEditLeavesItsContainerAndFormStanding) {
  TEditHost form;
  form.Show();
  Application().ProcessMessages();
  struct Row {
    const char* name;
    TControl* edit;
    TControl* container;
  };
  // The last row's container is the form itself, so there the container check and the form check
  // look at the same window.
  const Row kRows[] = {
      {"memo on a panel", form.mmPanel, form.pnHost},
      {"rich edit on a panel", form.rePanel, form.pnHost},
      {"memo on a tab sheet", form.mmSheet, form.tsFirst},
      {"rich edit on a tab sheet", form.reSheet, form.tsFirst},
      {"memo on the form", form.mmForm, &form},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // The handles are read before the key goes in. IsWindow can be asked about a handle whose
    // window is gone, while asking a destroyed control for its handle could not be relied on.
    HWND edit = r.edit->Handle(), container = r.container->Handle();
    r.edit->SetFocus();
    PressKey(VK_ESCAPE);
    // A close that was posted rather than sent is still in the queue after the key, so it has to
    // be pumped through before the checks mean anything.
    Application().ProcessMessages();
    EXPECT_TRUE(IsWindow(edit));
    EXPECT_TRUE(IsWindow(container));
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
  }
  // The WM_CLOSE a multi-line edit sends its parent for Escape in a dialog closes no container.
  for (TControl* container : std::initializer_list<TControl*>{form.pnHost, form.tsFirst, form.pcHost}) {
    SCOPED_TRACE(container->Name());
    HWND h = container->Handle();
    // Both ways in are tried: a sent message goes straight to the window procedure, while a posted
    // one passes through the message loop first.
    SendMessageA(h, WM_CLOSE, 0, 0);
    PostMessageA(h, WM_CLOSE, 0, 0);
    Application().ProcessMessages();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(IsWindow(form.mmSheet->Handle()));
  }
}

TEST_F(Keyboard, EscapeInAMultiLineEditPressesTheCancelButton) {
  TEditHost form;
  // The button is a direct child of the form while some of the edits are on the panel or the
  // sheet, so Escape has to find it from inside another container.
  auto* cancel = new TButton(&form, "btCancel", "Cancel");
  cancel->SetBounds(330, 260, 80, 25);
  cancel->Cancel = true;
  int cancels = 0;
  cancel->OnClick = [&](TControl&) { ++cancels; };
  form.Show();
  Application().ProcessMessages();
  for (TControl* edit : std::initializer_list<TControl*>{form.mmPanel, form.reSheet, form.mmForm, form.edForm}) {
    SCOPED_TRACE(edit->Name());
    cancels = 0;
    edit->SetFocus();
    PressKey(VK_ESCAPE);
    // Exactly one: 0 means the edit kept the key, 2 means that both the edit's path and the form's
    // path pressed the button.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(IsWindow(edit->Handle()));
  }
}

TEST_F(Keyboard, EnterPressesTheButtonTheFocusIsOnElseTheDefault) {
  struct Row {
    const char* name;
    uint32_t buttons;
    std::vector<int> shifts;  // Tab presses before Enter: 0 plain, ssShift backwards
    int expected;
  };
  // The focus starts on the first button, and Tab runs in a ring. With Yes, No and Cancel, one
  // Shift+Tab from Yes wraps to Cancel, the same place that two plain Tabs reach.
  const Row kRows[] = {
      {"Enter on Yes", mbYesNo, {}, mrYes},
      {"Tab to No, Enter", mbYesNo, {0}, mrNo},
      {"Tab to No and back, Enter", mbYesNo, {0, ssShift}, mrYes},
      {"Tab twice to Cancel, Enter", mbYesNo | mbCancel, {0, 0}, mrCancel},
      {"Shift+Tab to Cancel, Enter", mbYesNo | mbCancel, {ssShift}, mrCancel},
      {"Tab to Cancel, Enter", mbOKCancel, {0}, mrCancel},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // Queued first, as ShowMsgDlg blocks until the box is answered. Capturing r by reference works
    // because the action runs inside that call, while the row is still in scope.
    QueueModalAction([&](TForm& box) {
      for (int shift : r.shifts) PressKey(VK_TAB, shift);
      PressKey(VK_RETURN);
      // Pumps until the key has set a result, but at most 50 times, so a key that reaches no
      // button cannot keep this loop going for ever.
      for (int i = 0; i < 50 && box.ModalResult() == mrNone; ++i) Application().ProcessMessages();
    });
    EXPECT_EQ(ShowMsgDlg("Delete the file?", mtConfirmation, r.buttons, 0), r.expected);
  }
}

TEST_F(Keyboard, EnterInAnEditPressesTheDefaultButton) {
  TForm form(nullptr, "DefaultHost");
  auto* edit = new TEdit(&form, "edValue");
  edit->SetBounds(8, 8, 120, 22);
  auto* memo = new TMemo(&form, "mmValue");
  memo->SetBounds(8, 36, 120, 60);
  // Created before the OK button and never marked as default, so a form that simply pressed its
  // first button would be caught by the others count.
  auto* other = new TButton(&form, "btOther", "Other");
  other->SetBounds(140, 8, 75, 25);
  auto* ok = new TButton(&form, "btOK", "OK");
  ok->SetBounds(140, 40, 75, 25);
  ok->Default = true;
  int oks = 0, others = 0;
  ok->OnClick = [&](TControl&) { ++oks; };
  other->OnClick = [&](TControl&) { ++others; };
  form.Show();
  edit->SetFocus();
  PressKey(VK_RETURN);
  EXPECT_EQ(oks, 1);
  // A memo keeps Enter for its new line.
  memo->SetFocus();
  PressKey(VK_RETURN);
  // The count is not reset after the edit's Enter, so 1 here means the memo's Enter added nothing.
  EXPECT_EQ(oks, 1);
  // A text made of a single line break reads as one line, the empty one that the break ends, and
  // not as two.
  EXPECT_EQ(memo->Lines().size(), 1u);
  EXPECT_EQ(others, 0);
}

// The focused window's class, to find the tab strip of a page control.
std::string FocusClass() {
  // With no focused window GetClassNameA fails and the zeroed buffer yields an empty string, which
  // matches no class name.
  char name[64] = {0};
  GetClassNameA(GetFocus(), name, sizeof name);
  return name;
}

TEST_F(Keyboard, PageTabsAreReachedByTabAndTurnedByArrowsAndCtrlTab) {
  TGalleryForm form;
  form.Show();
  Application().ProcessMessages();
  int changes = 0;
  // OnChanging reads this through a reference, so each row below can permit or refuse the page
  // change without setting a new handler.
  bool allow = true;
  form.pcPages->OnChanging = [&](TControl&, bool& ok) { ok = allow; };
  form.pcPages->OnChange = [&](TControl&) { ++changes; };

  // Tab from the control before the page control lands on its tab strip.
  form.gbOptions->SetFocus();
  form.cbInGroup->SetFocus();
  PressKey(VK_TAB);
  // Stops the test here on failure, since the arrow keys below only turn pages while the tab strip
  // has the focus.
  ASSERT_EQ(FocusClass(), WC_TABCONTROLA);
  PressKey(VK_RIGHT);
  EXPECT_EQ(form.pcPages->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(IsWindowVisible(form.reLog->Handle()));
  PressKey(VK_LEFT);
  EXPECT_EQ(form.pcPages->ActivePageIndex(), 0);

  struct Row {
    const char* name;
    int shift;
    bool allow;
    int expectedPage;
  };
  // The rows run in order and each starts on the page the last one left: 0 to 1, 1 wraps to 0, 0
  // wraps back to 1, and the refused change stays on 1 where a turn would have shown 0. Moving a
  // row changes what the later ones should expect.
  const Row kRows[] = {
      {"Ctrl+Tab turns forward", ssCtrl, true, 1},
      {"Ctrl+Tab wraps to the first", ssCtrl, true, 0},
      {"Ctrl+Shift+Tab turns back, wrapping", ssCtrl | ssShift, true, 1},
      {"a refused change stays", ssCtrl, false, 1},
  };
  form.mmNotes->SetFocus();
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    allow = r.allow;
    changes = 0;
    PressKey(VK_TAB, r.shift);
    EXPECT_EQ(form.pcPages->ActivePageIndex(), r.expectedPage);
    EXPECT_EQ(changes, r.allow ? 1 : 0);
    // The focus follows into the page that is shown.
    TControl* page = form.pcPages->ActivePage();
    // Either place is accepted: a control inside the shown page or the tab strip itself. Focus
    // left on the hidden page, or on no window, fails.
    EXPECT_TRUE(GetFocus() && (IsChild(page->Handle(), GetFocus()) || FocusClass() == WC_TABCONTROLA));
  }
}

TEST_F(Keyboard, FocusReturnsToTheControlThatHadItAfterAModalDialogAndReactivation) {
  TEditHost form;
  form.Show();
  Application().ProcessMessages();
  // This edit is the last control TEditHost creates, so finding the focus here later shows it was
  // remembered and not just given to the first control.
  form.edForm->SetFocus();
  ASSERT_EQ(GetFocus(), form.edForm->Handle());

  QueueModalAction([](TForm& box) {
    FindControl<TBitBtn>(box, "Button1")->SetFocus();
    FindControl<TBitBtn>(box, "Button1")->Click();
  });
  EXPECT_EQ(TransMessageDlg("Sure?", mtConfirmation, mbYesNo, 0), mrNo);
  Application().ProcessMessages();
  EXPECT_EQ(GetFocus(), form.edForm->Handle());

  // A second form of the same type with a different control focused: one memory shared between
  // forms would put the focus in the wrong place when they take turns.
  TEditHost other;
  other.Show();
  other.mmForm->SetFocus();
  Application().ProcessMessages();
  ASSERT_EQ(GetFocus(), other.mmForm->Handle());
  // The form is already visible, so this Show only has to bring it back to the front and make it
  // active.
  form.Show();
  Application().ProcessMessages();
  EXPECT_EQ(GetActiveWindow(), form.Handle());
  EXPECT_EQ(GetFocus(), form.edForm->Handle());
  other.Show();
  Application().ProcessMessages();
  EXPECT_EQ(GetFocus(), other.mmForm->Handle());
}

}  // namespace
}  // namespace ytktest
