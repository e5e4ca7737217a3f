// The list box, the check list box of the script dialogs, the link label and the log view,
// driven as a user drives them.
#include <windows.h>

#include <algorithm>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "forms/qTranslateForms.h"

namespace ytktest {
namespace {

class SmallControls : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "SmallHost");
    form->SetClientSize(400, 300);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
};

TEST_F(SmallControls, AListBoxReportsAUsersPickAndKeepsItsChoiceThroughNewItems) {
  auto* list = new TListBox(form.get(), "lbProfiles");
  list->SetBounds(8, 8, 150, 100);
  list->SetItems({"default", "quick", "full"});
  int clicks = 0;
  list->OnClick = [&](TControl&) { ++clicks; };
  list->ClickItem(2);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  list->ClickItem(5);  // no such item
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  list->SetItems({"one", "two", "three", "four"});
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(list->Item(3), "four");
  list->SetItem(2, "THREE");
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"one", "two", "THREE", "four"}));
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);  // setting items is no pick
  list->SetEnabled(false);
  list->ClickItem(0);
  EXPECT_EQ(list->ItemIndex(), 2);
}

TEST_F(SmallControls, ACheckListBoxTurnsMarksByClickAndSpaceAndKeepsThemWithTheirItems) {
  auto* list = new TCheckListBox(form.get(), "cbRepairScriptList");
  list->SetBounds(8, 8, 250, 120);
  list->SetItems({"1. Clean temp", "2. Repair hosts", "3. Reset proxy"});
  std::vector<int> turned;
  list->OnClickCheck = [&](TControl&, int index) { turned.push_back(index); };
  list->ClickCheck(1);
  EXPECT_TRUE(list->Checked(1));
  EXPECT_FALSE(list->Checked(0));
  EXPECT_EQ(list->ItemIndex(), 1);  // the click chose the item too
  list->SetFocus();
  list->SetItemIndex(2);
  PressKey(VK_SPACE);
  EXPECT_TRUE(list->Checked(2));
  list->ClickCheck(1);
  EXPECT_FALSE(list->Checked(1));
  EXPECT_EQ(turned, (std::vector<int>{1, 2, 1}));
  // A mark belongs to its item, not to its place.
  list->SetChecked(0, true);
  list->DeleteItem(1);
  EXPECT_TRUE(list->Checked(0));
  EXPECT_TRUE(list->Checked(1));
  EXPECT_EQ(list->Item(1), "3. Reset proxy");
  // A click on the text chooses without turning the mark.
  RECT r{};
  SendMessageA(list->Handle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  SendMessageA(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 10, (r.top + r.bottom) / 2));
  SendMessageA(list->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(r.right - 10, (r.top + r.bottom) / 2));
  EXPECT_TRUE(list->Checked(0));
  EXPECT_EQ(list->ItemIndex(), 0);
  // Translating the texts keeps the marks.
  ScopedDictionary texts(std::map<std::string, std::string>{{"$YTK9041", "Clean the temporary folders"}});
  list->SetItem(1, "$YTK9041");
  {
    ScopedAppTexts keep;
    TranslateForm(*form);
  }
  EXPECT_EQ(list->Item(1), "Clean the temporary folders");
  EXPECT_TRUE(list->Checked(0));
  EXPECT_TRUE(list->Checked(1));
}

TEST_F(SmallControls, ALinkLabelRunsItsActionByMouseAndKeyboardButNotTheDefaultButton) {
  auto* link = new TLinkLabel(form.get(), "lbReboot", "Restart the computer now");
  link->SetBounds(8, 8, 200, 18);
  auto* edit = new TEdit(form.get(), "edOther");
  edit->SetBounds(8, 40, 100, 22);
  auto* ok = new TButton(form.get(), "btOK", "OK");
  ok->SetBounds(120, 40, 75, 25);
  ok->Default = true;
  int opened = 0, oks = 0;
  link->OnClick = [&](TControl&) { ++opened; };
  ok->OnClick = [&](TControl&) { ++oks; };
  SendMessageA(link->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(link->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(GetFocus(), link->Handle());
  PressKey(VK_RETURN);
  PressKey(VK_SPACE);
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(oks, 0);
  // Released outside it: no click, as with a button.
  SendMessageA(link->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(link->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 500));
  EXPECT_EQ(opened, 3);
  // It is reached with Tab like a button.
  edit->SetFocus();
  PressKey(VK_TAB, ssShift);
  EXPECT_EQ(GetFocus(), link->Handle());
  link->SetEnabled(false);
  link->Click();
  EXPECT_EQ(opened, 3);
}

TEST_F(SmallControls, ALogViewFollowsNewLinesUntilTheUserScrollsUpAndCopiesWhatIsSelected) {
  auto* log = new TLogView(form.get(), "LogMemo");
  log->SetBounds(0, 0, 400, 200);
  for (int i = 0; i < 300; ++i) log->AddLine("line " + std::to_string(i), i % 2 ? clRed : clDefault, i);
  // The lines come into view at the next turn of the loop.
  EXPECT_TRUE(PumpUntil([&] { return log->TopLine() + log->VisibleLines() == 300; }));
  // The user scrolls up to read; new lines do not move the view.
  SendMessageA(log->Handle(), WM_VSCROLL, SB_PAGEUP, 0);
  int reading = log->TopLine();
  EXPECT_LT(reading + log->VisibleLines(), 300);
  log->AddLine("line 300");
  log->BeginUpdate();
  log->EndUpdate();
  EXPECT_EQ(log->TopLine(), reading);
  // Back at the end, it follows again.
  SendMessageA(log->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  log->AddLine("two\r\nlines", clGreen, 7);
  EXPECT_EQ(log->LineCount(), 303);
  EXPECT_TRUE(PumpUntil([&] { return log->TopLine() + log->VisibleLines() == 303; }));
  EXPECT_EQ(log->LineText(302), "lines");
  EXPECT_EQ(log->LineValue(301), 7);
  EXPECT_EQ(log->LineColor(302), clGreen);

  log->SetFocus();
  PressKey(VK_END);
  PressKey(VK_UP, ssShift);
  PressKey('C', ssCtrl);
  EXPECT_EQ(ClipboardText(), "two\r\nlines");
  PressKey('A', ssCtrl);
  EXPECT_EQ(log->SelFirst(), 0);
  EXPECT_EQ(log->SelLast(), 302);
  // A click picks a line; Shift+click extends to another.
  TEXTMETRICA tm = FontMetrics(log->Handle(), log->Font());
  const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
  int top = log->TopLine();
  SendMessageA(log->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 2 + lineHeight / 2));
  SendMessageA(log->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 2 + lineHeight / 2));
  SendMessageA(log->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT,
               MAKELPARAM(10, 2 + lineHeight * 2 + lineHeight / 2));
  SendMessageA(log->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 2 + lineHeight * 2 + lineHeight / 2));
  EXPECT_EQ(log->SelFirst(), top);
  EXPECT_EQ(log->SelLast(), top + 2);
  log->Clear();
  EXPECT_EQ(log->LineCount(), 0);
  EXPECT_EQ(log->SelFirst(), -1);
  EXPECT_FALSE(log->CopyToClipboard());
}

// The horizontal bar reaches the end of the widest line, measured in the view's own font: a
// line of wide letters is not cut off, and one of narrow letters adds no blank space after it.
TEST_F(SmallControls, ALogViewScrollsSidewaysToTheEndOfItsWidestLineAndNoFurther) {
  auto* log = new TLogView(form.get(), "LogMemo");
  log->SetBounds(0, 0, 400, 200);
  struct Row {
    const char* name;
    std::vector<std::string> lines;
  };
  const Row kRows[] = {
      {"short lines fit", {"Scan started", "known good: explorer.exe"}},
      {"wide letters", {"short", std::string(120, 'W')}},
      {"narrow letters", {std::string(400, 'i'), "short"}},
      {"the widest in a later batch", {"short", "C:\\Windows\\System32\\drivers\\etc\\hosts : replaced by a copy of the "
                                               "system's own, the old one kept in the quarantine folder"}},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    log->Clear();
    int widest = 0;
    for (const std::string& l : r.lines) {
      log->AddLine(l);
      log->BeginUpdate();
      log->EndUpdate();
      widest = std::max<int>(widest, TextExtent(log->Handle(), log->Font(), l).cx);
    }
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(log->Handle(), SB_HORZ, &si));
    const int range = si.nMax + 1, client = log->ClientWidth();
    EXPECT_GE(range, widest);
    EXPECT_LE(range, widest + 8);
    SendMessageA(log->Handle(), WM_HSCROLL, SB_BOTTOM, 0);
    const int pos = GetScrollPos(log->Handle(), SB_HORZ);
    if (range <= client) {
      EXPECT_EQ(pos, 0);
    } else {
      EXPECT_EQ(pos, range - client);
    }
  }
}

}  // namespace
}  // namespace ytktest
