// The program's own message box, answered as a user answers it.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/Forms.h"
#include "forms/qTranslateForms.h"

namespace ytktest {
namespace {

// Shows modal boxes and dialogs and checks what they return and contain. A modal call returns
// after its box has closed, so a test first queues an answer or an action and then makes the call.
// Queued entries are taken in the order they were added, one for a box, which is how a nested
// question gets its own answer. An action receives the open box and copies what it finds into
// locals, because the assertions run after the box is gone. Boxes left without a usable answer are
// recorded in unanswered_.
class MsgDlg : public FormsTest {};

// Closing by the system menu gives 2 (mrCancel) even on Yes/No, which has no Cancel button. Escape
// on the same box differs: it picks No.
TEST_F(MsgDlg, AnswersGiveTheButtonsResults) {
  struct Row {
    const char* name;
    uint32_t buttons;
    std::function<void()> answer;
    int expected;
  };
  const Row kRows[] = {
      {"Yes/No answered Yes", mbYesNo, [] { QueueModalResult(mrYes); }, 6},
      {"Yes/No answered No", mbYesNo, [] { QueueModalResult(mrNo); }, 7},
      {"Yes/No closed by the system menu", mbYesNo, [] { QueueSystemClose(); }, 2},
      {"OK", mbOK, [] { QueueModalResult(mrOk); }, 1},
      {"OK/Cancel closed by the system menu", mbOKCancel, [] { QueueSystemClose(); }, 2},
      {"Yes/No/All answered All", mbYesNo | mbAll, [] { QueueModalResult(mrAll); }, 8},
      {"Abort/Retry/Ignore answered Retry", mbAbort | mbRetry | mbIgnore, [] { QueueModalResult(mrRetry); }, 4},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // Queued before the call: TransMessageDlg does not return until something closes its box.
    r.answer();
    EXPECT_EQ(TransMessageDlg("Question?", mtConfirmation, r.buttons, 0), r.expected);
  }
}

TEST_F(MsgDlg, KeysPickTheDefaultAndCancelButtons) {
  struct Row {
    const char* name;
    uint32_t buttons;
    WPARAM key;
    int expected;
  };
  const Row kRows[] = {
      {"Enter picks Yes", mbYesNo, VK_RETURN, mrYes},
      {"Escape picks No without Cancel", mbYesNo, VK_ESCAPE, mrNo},
      {"Escape picks Cancel", mbOKCancel, VK_ESCAPE, mrCancel},
      {"Escape on OK alone picks OK", mbOK, VK_ESCAPE, mrOk},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    QueueModalAction([&](TForm& box) {
      // Through the loop, as a key press arrives.
      HWND focus = GetFocus();
      // Keys go to the focused control, as the system would deliver them. The form's own handle
      // serves when nothing has the focus.
      PostMessageA(focus ? focus : box.Handle(), WM_KEYDOWN, r.key, 0);
      PostMessageA(focus ? focus : box.Handle(), WM_KEYUP, r.key, 0);
      // Pumps until the key has set a result. The limit of 50 messages stops the loop when a key
      // picks no button, so that row fails on its result.
      for (int i = 0; i < 50 && box.ModalResult() == mrNone; ++i) Application().HandleMessage();
    });
    EXPECT_EQ(ShowMsgDlg("Key?", mtWarning, r.buttons, 0), r.expected);
  }
}

TEST_F(MsgDlg, BoxShowsTheTranslatedTextTypeTitleIconAndButtons) {
  // The box is given the key $YTK7001; the text read back from its label must be the dictionary's
  // entry.
  ScopedDictionary texts(std::map<std::string, std::string>{{"$YTK7001", "Delete the file?"}});
  struct Row {
    int type;
    bool icon;
    std::string title;
  };
  // The four standard types take their titles from the table in the order warning, error,
  // information, confirmation. A custom box has no entry there and shows the application's title,
  // without an icon.
  const Row kRows[] = {
      {mtWarning, true, MsgDlgTypeTitles[0]},     {mtError, true, MsgDlgTypeTitles[1]},
      {mtInformation, true, MsgDlgTypeTitles[2]}, {mtConfirmation, true, MsgDlgTypeTitles[3]},
      {mtCustom, false, Application().Title},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.type);
    std::string caption, text;
    bool hasIcon = false;
    std::vector<std::string> buttons;
    // Starting at -1 makes the position check below fail if no button is found.
    int labelTop = -1, buttonTop = -1;
    QueueModalAction([&](TForm& box) {
      caption = box.Caption();
      TLabel* label = FindControl<TLabel>(box, "Message");
      text = label->Caption();
      labelTop = label->Top();
      hasIcon = FindControl<TImage>(box, "Image") != nullptr;
      // A button's name ends in its bit number. mbYesNo is 3, bits 0 and 1, so the scan finds
      // Button0 and Button1 and collects the captions in table order.
      for (int bit = 0; bit < kMsgDlgButtonCount; ++bit)
        if (auto* b = FindControl<TBitBtn>(box, "Button" + std::to_string(bit))) {
          buttons.push_back(b->Caption());
          buttonTop = b->Top();
        }
      // Button1 is No, so the call returns mrNo. The click comes last because it ends the box that
      // the lines above read from.
      FindControl<TBitBtn>(box, "Button1")->Click();
    });
    EXPECT_EQ(TransMessageDlg("$YTK7001", r.type, mbYesNo, 0), mrNo);
    EXPECT_EQ(caption, r.title);
    EXPECT_EQ(text, "Delete the file?");
    EXPECT_EQ(hasIcon, r.icon);
    EXPECT_EQ(buttons, (std::vector<std::string>{MsgDlgButtonCaptions[0], MsgDlgButtonCaptions[1]}));
    EXPECT_GT(buttonTop, labelTop);
  }
}

TEST_F(MsgDlg, ShowMessageIsInformationWithOneOkButton) {
  int buttons = 0;
  std::string caption;
  QueueModalAction([&](TForm& box) {
    caption = box.Caption();
    for (int bit = 0; bit < kMsgDlgButtonCount; ++bit)
      if (FindControl<TBitBtn>(box, "Button" + std::to_string(bit))) ++buttons;
    // mbOK is 4, which is bit 2, hence Button2.
    FindControl<TBitBtn>(box, "Button2")->Click();
  });
  TransShowMessage("Done.");
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(caption, MsgDlgTypeTitles[mtInformation]);
}

// Three ways to go unanswered: nothing queued, an action that leaves the box open, and a result
// that none of its buttons gives. In these cases the call returns mrCancel and adds one entry to
// unanswered_.
TEST_F(MsgDlg, AnUnansweredBoxFailsInsteadOfWaiting) {
  EXPECT_EQ(TransMessageDlg("Nobody answers", mtConfirmation, mbYesNo, 0), mrCancel);
  ASSERT_EQ(unanswered_.size(), 1u);
  EXPECT_NE(unanswered_[0].find("MessageBox"), std::string::npos);
  // An answer that leaves the box open is reported the same way and does not hang.
  QueueModalAction([](TForm&) {});
  EXPECT_EQ(TransMessageDlg("Still nobody", mtWarning, mbOK, 0), mrCancel);
  EXPECT_EQ(unanswered_.size(), 2u);
  // A result no button gives.
  QueueModalResult(mrAll);
  EXPECT_EQ(TransMessageDlg("No All here", mtWarning, mbOK, 0), mrCancel);
  EXPECT_EQ(unanswered_.size(), 3u);
  // These entries were provoked on purpose, so they are removed before the fixture is torn down.
  unanswered_.clear();
}

TEST_F(MsgDlg, ModalDialogReturnsItsResultAndItsReadControls) {
  // A small dialog in the layer's shape: results in fields, copied from the controls on OK.
  struct TNameDialog : TForm {
    TNameDialog() : TForm(nullptr, "NameDialog") {
      edName = new TEdit(this, "edName", "old");
      edName->SetBounds(8, 8, 200, 22);
      auto* ok = new TBitBtn(this, "BitBtn1", TBitBtnKind::OK);
      ok->SetBounds(8, 40, 75, 25);
      // Only OK copies the edit's text into Name. The Cancel button has no handler, so cancelling
      // leaves the field as it was.
      ok->OnClick = [this](TControl&) { ReadControls(); };
      auto* cancel = new TBitBtn(this, "BitBtn2", TBitBtnKind::Cancel);
      cancel->SetBounds(90, 40, 75, 25);
    }
    void ReadControls() { Name = edName->Text(); }
    TEdit* edName;
    std::string Name;
  };
  TNameDialog dialog;
  QueueModalAction([](TForm& f) {
    FindControl<TEdit>(f, "edName")->TypeText("new name");
    FindControl<TButton>(f, "BitBtn1")->Click();
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(dialog.Name, "new name");
  // The dialog is hidden after closing but its window still exists, so the same object can be
  // shown again below.
  EXPECT_FALSE(IsWindowVisible(dialog.Handle()));

  QueueModalResult(mrCancel);
  // Cleared so that "new name" from the first run cannot be mistaken for a copy made on Cancel.
  dialog.Name.clear();
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(dialog.Name, "");

  // Nested: the dialog's OK asks a question first.
  dialog.OnCloseQuery = [](TForm&, bool& can) { can = TransMessageDlg("Sure?", mtConfirmation, mbYesNo, 0) == mrYes; };
  // The first entry serves the dialog and the second the question its close query opens. Swapped,
  // mrYes would go to the dialog itself. Yes sets can to true, and the dialog then closes with its
  // own mrOk.
  QueueModalAction([](TForm& f) { FindControl<TButton>(f, "BitBtn1")->Click(); });
  QueueModalResult(mrYes);
  EXPECT_EQ(dialog.ShowModal(), mrOk);

  // The input box is such a dialog too.
  QueueModalAction([](TForm& f) {
    FindControl<TEdit>(f, "edValue")->TypeText("typed");
    FindControl<TButton>(f, "btOK")->Click();
  });
  EXPECT_EQ(InputBox("Caption", "Prompt", "default"), "typed");
  // Cancelling returns the default passed in, not the text typed in the previous box.
  QueueModalResult(mrCancel);
  EXPECT_EQ(InputBox("Caption", "Prompt", "default"), "default");
}

}  // namespace
}  // namespace ytktest
