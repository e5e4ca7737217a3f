// The gallery driven as a user drives it: look-up by name, clicks, timers, loops, exceptions,
// tree and list behaviour.
#include <windows.h>

#include <stdexcept>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "core/text/qText.h"
#include "forms/FormHelp.h"
#include "forms/Guard.h"

namespace ytktest {
namespace {

using ytk::CompareText;

// Drives a shown gallery form through the controls' own user-level calls, such as Click and
// SelectItem, or through window messages, and then checks state and handler counts. The handlers
// are lambdas that write into the test's locals. A direct call has its effect by the time it
// returns, while posted keys, timers and worker threads need ProcessMessages, PumpUntil or
// WaitPumping to run before the check. The Application object is not part of the form, so a
// handler or terminated flag left on it outlasts the locals of a test. Dialog answers must be
// queued before the call that opens the dialog.
class Gallery : public GalleryFixture {};

// The look-up must match both the name and the requested type, and a miss on either gives nullptr.
// Results are compared with the form's own pointers, so a second object of the same name would not
// pass. Menu items and timers are found the same way as windowed controls.
TEST_F(Gallery, NamedLookUpFindsEachKindByItsName) {
  EXPECT_EQ(FindControl<TButton>(*form, "mbStart"), form->mbStart);
  EXPECT_EQ(FindControl<TButton>(*form, "MBSTART"), form->mbStart);  // names ignore letter case
  EXPECT_EQ(FindControl<TCheckBox>(*form, "cbCheckProcess"), form->cbCheckProcess);
  EXPECT_EQ(FindControl<TCheckBox>(*form, "cbInGroup"), form->cbInGroup);  // inside a group box
  EXPECT_EQ(FindControl<TTreeView>(*form, "tvTree"), form->tvTree);
  EXPECT_EQ(FindControl<TMenuItem>(*form, "mmExit"), form->mmExit);
  EXPECT_EQ(FindControl<TTimer>(*form, "tmRefresh"), form->tmRefresh);
  EXPECT_EQ(FindControl<TTabSheet>(*form, "tsLog"), form->tsLog);
  EXPECT_EQ(FindControl<TMemo>(*form, "mmNotes"), form->mmNotes);
  EXPECT_EQ(FindControl<TCheckBox>(*form, "mbStart"), nullptr);  // the wrong kind
  EXPECT_EQ(FindControl<TButton>(*form, "mbNoSuch"), nullptr);
  EXPECT_EQ(FindControl<TButton>(*form, ""), nullptr);
}

TEST_F(Gallery, ClickRunsTheHandlerOnlyWhenTheUserCouldReachTheControl) {
  int clicks = 0;
  form->mbStart->OnClick = [&](TControl&) { ++clicks; };
  form->cbInGroup->OnClick = [&](TControl&) { ++clicks; };
  struct Row {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> click;
    int expected;
  };
  // The rows expecting 1 prove that both handlers are wired; without them the zeros would also
  // come out if no click ever worked.
  const Row kRows[] = {
      {"enabled and visible", [] {}, [&] { form->mbStart->Click(); }, 1},
      {"disabled", [&] { form->mbStart->SetEnabled(false); }, [&] { form->mbStart->Click(); }, 0},
      {"hidden", [&] { form->mbStart->SetVisible(false); }, [&] { form->mbStart->Click(); }, 0},
      {"form hidden", [&] { form->Hide(); }, [&] { form->mbStart->Click(); }, 0},
      {"inside a disabled group", [&] { form->gbOptions->SetEnabled(false); }, [&] { form->cbInGroup->Click(); }, 0},
      {"inside a hidden group", [&] { form->gbOptions->SetVisible(false); }, [&] { form->cbInGroup->Click(); }, 0},
      {"inside a group", [] {}, [&] { form->cbInGroup->Click(); }, 1},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    clicks = 0;
    r.arrange();
    r.click();
    // Drains the queue before counting, so a click that arrived late as a message would be counted
    // too.
    Application().ProcessMessages();
    EXPECT_EQ(clicks, r.expected);
    // Undoes whichever arrangement the row made. Otherwise the "hidden" row would start with a
    // disabled button and get its 0 for the wrong reason.
    for (TControl* c : std::initializer_list<TControl*>{form->mbStart, form->gbOptions}) {
      c->SetEnabled(true);
      c->SetVisible(true);
    }
    // Undoes the "form hidden" row, so that the group rows after it test the group and not the
    // form.
    form->Show();
  }
}

TEST_F(Gallery, CheckBoxRadioAndSpeedButtonChangeStateOnlyThroughReachableClicks) {
  form->cbCheckProcess->Click();
  EXPECT_TRUE(form->cbCheckProcess->Checked());
  // The box is checked at this point, so a click that got through would clear it and the next
  // check would notice.
  form->cbCheckProcess->SetEnabled(false);
  form->cbCheckProcess->Click();
  EXPECT_TRUE(form->cbCheckProcess->Checked());

  form->rbAsk->Click();
  EXPECT_TRUE(form->rbAsk->Checked());
  EXPECT_FALSE(form->rbLog->Checked());

  int groupClicks = 0;
  form->rgMode->OnClick = [&](TControl&) { ++groupClicks; };
  // The clicked position becomes the item index, and one choice raises OnClick once.
  form->rgMode->ClickItem(2);
  EXPECT_EQ(form->rgMode->ItemIndex(), 2);
  EXPECT_EQ(groupClicks, 1);
  EXPECT_TRUE(form->rbAsk->Checked());  // another group keeps its choice

  form->sbPause->Click();
  EXPECT_TRUE(form->sbPause->Down());
  form->sbPause->Click();
  EXPECT_FALSE(form->sbPause->Down());  // AllowAllUp lets it rise again
}

TEST_F(Gallery, EditsCombosSpinAndTrackBarReportUserChanges) {
  // The combo box and the edit share this counter: 1 after the combo's selection, still 1 after
  // the item that does not exist, 2 after the typing.
  int changes = 0;
  form->cbAction->OnChange = [&](TControl&) { ++changes; };
  form->cbAction->SelectItem(1);
  EXPECT_EQ(form->cbAction->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  form->cbAction->SelectItem(9);  // no such item
  EXPECT_EQ(form->cbAction->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);

  form->edName->OnChange = [&](TControl&) { ++changes; };
  // The five typed characters are reported as one change, taking the counter from 1 to 2.
  form->edName->TypeText("typed");
  EXPECT_EQ(form->edName->Text(), "typed");
  EXPECT_EQ(changes, 2);
  form->edName->SetReadOnly(true);
  form->edName->TypeText("refused");
  EXPECT_EQ(form->edName->Text(), "typed");

  // Values are held within 1 to 100 on both ways in: 500 set as a number becomes 100, and "-3" set
  // as text reads back as 1.
  form->seDepth->SetValue(500);
  EXPECT_EQ(form->seDepth->Value(), 100);
  form->seDepth->SetText("-3");
  EXPECT_EQ(form->seDepth->Value(), 1);

  int moves = 0;
  form->tbLevel->OnChange = [&](TControl&) { ++moves; };
  form->tbLevel->MoveThumb(3);
  EXPECT_EQ(form->tbLevel->Position(), 3);
  EXPECT_EQ(moves, 1);
}

TEST_F(Gallery, FileDialogOverrideSuppliesTheChosenName) {
  // Execute takes the queued answer instead of showing a dialog. A string is the chosen file and
  // makes it return true; nullopt stands for cancelling and makes it return false.
  QueueFileDialogAnswer(std::string("C:\\logs\\report.htm"));
  EXPECT_TRUE(form->sdSave->Execute());
  EXPECT_EQ(form->sdSave->FileName, "C:\\logs\\report.htm");
  QueueFileDialogAnswer(std::nullopt);
  EXPECT_FALSE(form->odOpen->Execute());

  // The browse button of a file-name edit, with the after-dialog event changing the name.
  form->feFile->OnAfterDialog = [](TControl&, std::string& name, bool& action) {
    // Clearing action keeps the edit's old text, whatever the handler did to the name. "C:\a.exe"
    // is stored as "C:\a.exe.checked", while "C:\refuse.exe" gets the suffix too but never reaches
    // the edit.
    if (name.find("refuse") != std::string::npos) action = false;
    name += ".checked";
  };
  QueueFileDialogAnswer(std::string("C:\\a.exe"));
  form->feFile->ClickButton();
  EXPECT_EQ(form->feFile->Text(), "C:\\a.exe.checked");
  QueueFileDialogAnswer(std::string("C:\\refuse.exe"));
  form->feFile->ClickButton();
  EXPECT_EQ(form->feFile->Text(), "C:\\a.exe.checked");

  // Nothing queued: the dialog fails the test instead of waiting for a person.
  EXPECT_FALSE(form->odOpen->Execute());
  ASSERT_EQ(unanswered_.size(), 1u);
  EXPECT_NE(unanswered_[0].find("file dialog"), std::string::npos);
  // The entry was expected, so it is removed before it can count as a failure of this test.
  unanswered_.clear();
}

TEST_F(Gallery, TimersFireThroughTheLoop) {
  int ticks = 0;
  form->tmRefresh->OnTimer = [&](TTimer& t) {
    // The timer switches itself off inside its own third tick, so the count stays exactly 3 even
    // if the loop runs on for a while.
    if (++ticks == 3) t.SetEnabled(false);
  };
  form->tmRefresh->SetInterval(10);
  form->tmRefresh->SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(form->tmRefresh->Enabled());
}

TEST_F(Gallery, NestedProcessMessagesEndsOnQuitAndKeepsItForTheOuterLoop) {
  struct Row {
    const char* name;
    std::function<void()> end;
    WPARAM code;
  };
  // The two exit codes differ, so the check on wParam below shows that the original code is kept
  // and not replaced by a fresh 0.
  const Row kRows[] = {
      {"Terminate", [] { Application().Terminate(); }, 0},
      {"WM_QUIT from elsewhere", [] { PostQuitMessage(5); }, 5},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // The flag stays set after a row ends the loop; without the reset the next row's pump would
    // stop before its timer fired.
    Application().ResetTerminated();
    form->tmRefresh->OnTimer = [&](TTimer& t) {
      // Switched off first, so that the row's ending runs once and leaves a single quit to look
      // for.
      t.SetEnabled(false);
      r.end();
    };
    form->tmRefresh->SetInterval(10);
    form->tmRefresh->SetEnabled(true);
    // A long handler's pump, as a scan runs it.
    int rounds = 0;
    // The limit on rounds turns a quit that is never noticed into a failed check instead of an
    // endless loop.
    while (!Application().Terminated() && rounds < 100000) {
      Application().ProcessMessages();
      // Sleeps until input arrives or 20 ms pass, so the loop neither spins nor hangs on a message
      // that was already seen.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      ++rounds;
    }
    EXPECT_TRUE(Application().Terminated());
    // A modal form opened now ends at once, and the quit is still there for the outer loop.
    TForm dialog(nullptr, "LateDialog");
    // The action does nothing, so the mrCancel below can come only from the pending quit and not
    // from a button.
    QueueModalAction([](TForm&) {});
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    MSG msg;
    // The filter looks for WM_QUIT alone, and PM_REMOVE takes it out so that it cannot end the
    // next row's loop early.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, r.code);
    // Drops the queued action in case the dialog ended without taking it; a later modal form would
    // otherwise receive it.
    ClearAnswers();
  }
  Application().ResetTerminated();
}

TEST_F(Gallery, ExceptionInAHandlerIsCaughtAndTheProgramGoesOn) {
  std::vector<std::string> shown;
  // Receives the text of an exception that left a handler. Click itself returns normally, so the
  // lines after it still run.
  Application().OnException = [&](const std::string& m) { shown.push_back(m); };
  int after = 0;
  form->mbStart->OnClick = [](TControl&) { throw std::runtime_error("handler failed"); };
  form->mbStart->Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "handler failed");

  // The silent abort shows nothing.
  form->mbStart->OnClick = [](TControl&) { Abort(); };
  form->mbStart->Click();
  EXPECT_EQ(shown.size(), 1u);

  // A timer that throws does the same; the loop keeps running.
  form->tmRefresh->OnTimer = [&](TTimer& t) {
    // Stopped before the throw, since the line after it would never be reached and the timer would
    // throw again every 10 ms.
    t.SetEnabled(false);
    throw std::logic_error("timer failed");
  };
  form->tmRefresh->SetInterval(10);
  form->tmRefresh->SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown.back(), "timer failed");
  form->mbStart->OnClick = [&](TControl&) { ++after; };
  form->mbStart->Click();
  EXPECT_EQ(after, 1);

  // Without a handler the standard error box appears (and is answered here).
  Application().OnException = nullptr;
  std::string boxText, boxCaption;
  // Queued before the click because the box is modal and opens inside Click. The action copies the
  // texts out while the box exists, then presses a button so that Click can return.
  QueueModalAction([&](TForm& box) {
    boxText = FindControl<TLabel>(box, "Message")->Caption();
    boxCaption = box.Caption();
    FindControl<TButton>(box, "Button2")->Click();
  });
  form->mbStart->OnClick = [](TControl&) { throw std::runtime_error("shown in the box"); };
  form->mbStart->Click();
  EXPECT_EQ(boxText, "shown in the box");
  EXPECT_EQ(boxCaption, MsgDlgTypeTitles[mtError]);
}

TEST_F(Gallery, SynchronizeRunsOnTheGuiThreadWhileItWaitsPumping) {
  const DWORD gui = GetCurrentThreadId();
  DWORD ranOn = 0;
  bool rethrown = false;
  HANDLE worker = StartGuardedThread([&] {
    // Blocks the worker until the GUI thread has run the function, so ranOn is set by the time the
    // next call starts.
    Application().Synchronize([&] { ranOn = GetCurrentThreadId(); });
    try {
      // The exception is raised on the GUI thread but must come out of this call in the worker,
      // where the catch records it.
      Application().Synchronize([] { throw std::runtime_error("from the GUI side"); });
    } catch (const std::runtime_error&) {
      rethrown = true;
    }
  });
  ASSERT_TRUE(worker);
  // A plain wait would deadlock: the worker waits for the GUI thread to run its function while the
  // GUI thread waits for the worker. This wait keeps serving such calls, for at most 20 seconds.
  // The locals are read only once the worker has ended.
  EXPECT_EQ(Application().WaitPumping(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(ranOn, gui);
  EXPECT_TRUE(rethrown);
}

TEST_F(Gallery, TreeStateIconClickChangesTheCheckWithoutSelecting) {
  TTreeView* tree = form->tvTree;
  std::vector<TTreeNode*> roots = tree->Roots();
  ASSERT_EQ(roots.size(), 3u);
  int iconClicks = 0;
  tree->OnStateIconClick = [&](TControl&, TTreeNode& n) {
    ++iconClicks;
    // The tree only reports the click; the handler does the toggling. State 2 becomes 1 and
    // anything else becomes 2, so two clicks on roots[1] give 2 and then 1.
    n.SetStateIndex(n.StateIndex() == 2 ? 1 : 2);
  };
  // Selects another node first, so that an icon click which also selected its own node would show.
  tree->Select(roots[0]);
  ASSERT_TRUE(tree->ClickStateIcon(roots[1]));
  EXPECT_EQ(iconClicks, 1);
  EXPECT_EQ(roots[1]->StateIndex(), 2);
  EXPECT_EQ(tree->Selected(), roots[0]);
  ASSERT_TRUE(tree->ClickStateIcon(roots[1]));
  EXPECT_EQ(roots[1]->StateIndex(), 1);
  // A click on the label selects and leaves the state alone.
  ASSERT_TRUE(tree->ClickNode(roots[2]));
  EXPECT_EQ(tree->Selected(), roots[2]);
  EXPECT_EQ(iconClicks, 2);
  EXPECT_EQ(roots[2]->StateIndex(), 1);
  // The hit test names the parts.
  RECT label{};
  HTREEITEM h = roots[2]->Handle();
  // TVM_GETITEMRECT reads the item's handle from the start of the same RECT that it then fills in.
  // TRUE asks for the rectangle of the text alone, which the label hit below relies on.
  memcpy(&label, &h, sizeof h);
  SendMessageA(tree->Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
  TTreeNode* hit = nullptr;
  EXPECT_TRUE(tree->GetHitTestInfoAt(label.left + 2, (label.top + label.bottom) / 2, &hit) & htOnLabel);
  EXPECT_EQ(hit, roots[2]);
}

TEST_F(Gallery, TreeExpandsLazilyAndSorts) {
  TTreeView* tree = form->tvTree;
  TTreeNode* lazy = tree->AddChild(nullptr, "B:");
  // Marks the node as expandable while it has no children, so that expanding it raises OnExpanding
  // and the handler can fill it.
  lazy->SetHasChildren(true);
  int fills = 0;
  bool refuse = false;
  tree->OnExpanding = [&](TControl&, TTreeNode& n, bool& allow) {
    if (refuse) {
      allow = false;
      return;
    }
    // The count test keeps a later expansion from adding the same children again.
    if (&n == lazy && n.Count() == 0) {
      ++fills;
      // Added out of order and in mixed case, so the sort has to move them: a case-sensitive sort
      // would also put "Alpha" first, but leaving them as added would not.
      tree->AddChild(&n, "zeta");
      tree->AddChild(&n, "Alpha");
    }
  };
  // The refusal comes first, while the node is empty; the second Expand then shows that a refused
  // node asks again.
  refuse = true;
  lazy->Expand();
  EXPECT_FALSE(lazy->Expanded());
  EXPECT_EQ(lazy->Count(), 0);
  refuse = false;
  lazy->Expand();
  EXPECT_TRUE(lazy->Expanded());
  EXPECT_EQ(fills, 1);
  ASSERT_EQ(lazy->Count(), 2);

  tree->AlphaSort();
  std::vector<std::string> order;
  for (TTreeNode* n : tree->Roots()) order.push_back(n->Text());
  EXPECT_EQ(order, (std::vector<std::string>{"A:", "B:", "C:", "D:"}));
  EXPECT_EQ(lazy->Item(0)->Text(), "Alpha");  // children sorted too, letter case ignored
  // NodeCount takes in children as well as roots, so deleting the two children lowers it by 2.
  int before = tree->NodeCount();
  lazy->DeleteChildren();
  EXPECT_EQ(tree->NodeCount(), before - 2);
}

TEST_F(Gallery, ListViewCheckBoxesAndColumnSorting) {
  TListView* list = form->lvList;
  ASSERT_EQ(list->Count(), 3);
  int changes = 0;
  // OnChange reports several kinds of change, and only changes of state are counted here. The test
  // asks for at least one per click and does not fix the number.
  list->OnChange = [&](TControl&, TListItem&, TItemChange c) {
    if (c == TItemChange::State) ++changes;
  };
  TListItem* a = list->Item(1);
  ASSERT_TRUE(list->ClickCheckBox(a));
  EXPECT_TRUE(a->Checked());
  EXPECT_GT(changes, 0);
  ASSERT_TRUE(list->ClickCheckBox(a));
  EXPECT_FALSE(a->Checked());

  int sortColumn = -1;
  list->OnColumnClick = [&](TControl&, int column) {
    // Must be set before Sort, which calls OnCompare, and that reads it to choose the rule.
    sortColumn = column;
    list->Sort();
  };
  list->OnCompare = [&](TListItem& x, TListItem& y, int& r) {
    // Subitem 0 is the text of column 1, since column 0 is the caption. It is compared as a
    // number, because as text "10" would come before "9". The sign of r gives the order.
    if (sortColumn == 1) r = std::stoi(x.SubItem(0)) - std::stoi(y.SubItem(0));
    else r = CompareText(x.Caption(), y.Caption());
  };
  auto captions = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < list->Count(); ++i) v.push_back(list->Item(i)->Caption());
    return v;
  };
  list->ClickColumn(1);
  // The numeric order is the reverse of the caption order, so the two sorts cannot be mistaken for
  // each other.
  EXPECT_EQ(captions(), (std::vector<std::string>{"c.sys", "b.exe", "a.dll"}));
  list->ClickColumn(0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"a.dll", "b.exe", "c.sys"}));
  // Items keep their own texts and checks through the sort.
  a->SetChecked(true);
  list->ClickColumn(1);
  // The pointer still means the same item after sorting: it was taken at position 1 and, as
  // "a.dll", now stands at position 2.
  EXPECT_EQ(list->Item(2), a);
  EXPECT_TRUE(a->Checked());
  EXPECT_EQ(a->SubItem(1), "y");
}

TEST_F(Gallery, PageControlChangeCanBeRefused) {
  bool allow = false;
  int changed = 0;
  // Reads allow at the time of the event, so this one handler first refuses the change and later
  // permits it.
  form->pcPages->OnChanging = [&](TControl&, bool& ok) { ok = allow; };
  form->pcPages->OnChange = [&](TControl&) { ++changed; };
  form->pcPages->SelectPage(1);
  EXPECT_EQ(form->pcPages->ActivePageIndex(), 0);
  EXPECT_EQ(changed, 0);
  allow = true;
  form->pcPages->SelectPage(1);
  EXPECT_EQ(form->pcPages->ActivePage(), form->tsLog);
  EXPECT_EQ(changed, 1);
  // IsWindowVisible also looks at the parent windows, so these two checks show that the pages
  // themselves were switched.
  EXPECT_TRUE(IsWindowVisible(form->reLog->Handle()));
  EXPECT_FALSE(IsWindowVisible(form->mmNotes->Handle()));
}

TEST_F(Gallery, LogViewLinesAreReadBackWithTheirLevels) {
  TRichEdit* log = form->reLog;
  // The line break splits the text into two lines that both carry level 3, making five with the
  // three already there.
  log->AddLine("two\r\nlines", clBlue, 3);
  ASSERT_EQ(log->LineCount(), 5);
  const struct {
    const char* text;
    intptr_t level;
  } kLines[] = {{"plain line", 0}, {"a warning", 2}, {"an error", 10}, {"two", 3}, {"lines", 3}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log->LineText(i), kLines[i].text);
    EXPECT_EQ(log->LineValue(i), kLines[i].level);
  }
  EXPECT_EQ(log->LineColor(2), clRed);
  log->Clear();
  EXPECT_EQ(log->LineCount(), 0);
  // Asking for a line that does not exist gives an empty text instead of failing.
  EXPECT_EQ(log->LineText(0), "");
}

TEST_F(Gallery, GridMovesTheCurrentCellBeforeMouseDownAndReportsTitleClicks) {
  TDrawGrid* grid = form->dgLog;
  int rowAtMouseDown = -1, mouseX = -1;
  grid->OnMouseDown = [&](TControl&, int, int, int x, int) {
    // Records the row at the moment of the event. If the grid moved its current cell only
    // afterwards, this would hold the old row and not 3.
    rowAtMouseDown = grid->Row();
    mouseX = x;
  };
  int fixedCol = -1;
  grid->OnFixedCellClick = [&](TDrawGrid&, int col, int) { fixedCol = col; };
  ASSERT_TRUE(grid->ClickCell(0, 3, 5));
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(rowAtMouseDown, 3);
  EXPECT_EQ(mouseX, 5);
  // Row 0 is the fixed title row: a click there reports its column but leaves the current row at
  // 3.
  ASSERT_TRUE(grid->ClickCell(1, 0));
  EXPECT_EQ(fixedCol, 1);
  EXPECT_EQ(grid->Row(), 3);
  int col = -1, row = -1;
  // A point one pixel inside the cell's corner must map back to the same cell, so CellRect and
  // MouseToCell agree.
  RECT r = grid->CellRect(2, 4);
  ASSERT_TRUE(grid->MouseToCell(r.left + 1, r.top + 1, &col, &row));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(form->vlBaseInfo->Key(1), "Records");
  EXPECT_EQ(form->vlBaseInfo->Value(1), "1234");
}

TEST_F(Gallery, MenuShortcutsAndKeyPreviewGoThroughTheLoop) {
  int refreshes = 0, exits = 0;
  form->mmRefresh->OnClick = [&](TMenuItem&) { ++refreshes; };
  form->mmExit->OnClick = [&](TMenuItem&) { ++exits; };
  form->edName->SetFocus();
  // Posted to the edit that has the focus, not sent: a sent message would go straight to the
  // window procedure and miss the loop, where shortcuts are matched.
  PostMessageA(form->edName->Handle(), WM_KEYDOWN, VK_F5, 0);
  Application().ProcessMessages();
  EXPECT_EQ(refreshes, 1);

  form->mmRefresh->SetEnabled(false);
  PostMessageA(form->edName->Handle(), WM_KEYDOWN, VK_F5, 0);
  Application().ProcessMessages();
  EXPECT_EQ(refreshes, 1);
  form->mmExit->Click();
  EXPECT_EQ(exits, 1);

  // With key preview the form sees the key first and may swallow it.
  form->mmRefresh->SetEnabled(true);
  form->KeyPreview = true;
  form->OnKeyDown = [](TControl&, uint16_t& key, int) {
    // Setting key to 0 swallows it, so the shortcut is not looked up afterwards.
    if (key == VK_F5) key = 0;
  };
  PostMessageA(form->edName->Handle(), WM_KEYDOWN, VK_F5, 0);
  Application().ProcessMessages();
  EXPECT_EQ(refreshes, 1);

  // The tree's pop-up menu shortcut works while the tree has the focus.
  int popupRuns = 0;
  form->N21->SetShortCut(ShortCut(VK_F6, 0));
  // Adds the item's Tag, so the final 1 shows both that the handler ran once and that it was given
  // an item whose Tag is 1.
  form->N21->OnClick = [&](TMenuItem& item) { popupRuns += item.Tag; };
  form->tvTree->SetFocus();
  PostMessageA(form->tvTree->Handle(), WM_KEYDOWN, VK_F6, 0);
  Application().ProcessMessages();
  EXPECT_EQ(popupRuns, 1);
}

TEST_F(Gallery, ModelessCloseAsksFirstAndMinimumSizeHolds) {
  int asked = 0;
  bool allow = false;
  form->OnCloseQuery = [&](TForm&, bool& can) {
    ++asked;
    can = allow;
  };
  // Takes the same path as the window's close button. The refusal leaves the form visible.
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  allow = true;
  // Closing a modeless form hides it but keeps the object and its controls, which is why Show
  // works right after.
  form->Close();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  form->Show();
  // Asks for 50 by 50, well below the form's minimum of 400 by 300, which must win.
  SetWindowPos(form->Handle(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  Application().ProcessMessages();
  EXPECT_GE(form->Width(), 400);
  EXPECT_GE(form->Height(), 300);
}

TEST_F(Gallery, SplitterStatusBarAndAlignment) {
  int before = form->pnLeft->Width();
  form->spSplit->MoveBy(20);
  EXPECT_EQ(form->pnLeft->Width(), before + 20);
  // The client-aligned panel takes what is left beside the splitter.
  EXPECT_EQ(form->pnRight->Left(), form->spSplit->Left() + form->spSplit->Width());
  // Far more than the panel's width, so the move stops at MinSize instead of giving a negative
  // width.
  form->spSplit->MoveBy(-1000);
  EXPECT_EQ(form->pnLeft->Width(), form->spSplit->MinSize);

  EXPECT_EQ(form->sbStatus->PanelText(1), "3 objects");
  form->sbStatus->SetSimplePanel(true);
  form->sbStatus->SetSimpleText("Scanning");
  EXPECT_EQ(form->sbStatus->SimpleText(), "Scanning");
  EXPECT_EQ(form->sbStatus->Top() + form->sbStatus->Height(), form->ClientHeight());
}

TEST_F(Gallery, F1OpensTheFormsHelpKeywordAndAFilterSeesMessagesFirst) {
  std::vector<std::string> asked;
  Application().OnHelp = [&](const std::string& keyword) {
    asked.push_back(keyword);
    return true;
  };
  form->HelpKeyword = "t_gallery";
  form->edName->SetFocus();
  PostMessageA(form->edName->Handle(), WM_KEYDOWN, VK_F1, 0);
  Application().ProcessMessages();
  // The handler refers to the local list, so it is removed before that list goes away.
  Application().OnHelp = nullptr;
  EXPECT_EQ(asked, std::vector<std::string>{"t_gallery"});

  // A window-procedure filter takes the system-menu close before the form does.
  int filtered = 0;
  form->MessageFilter = [&](TForm&, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    // The system uses the low four bits of wParam for itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
    if (msg != WM_SYSCOMMAND || (wp & 0xFFF0) != SC_CLOSE) return false;
    ++filtered;
    result = 0;
    return true;
  };
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(filtered, 1);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  // The filter counts into a local, and the form goes on receiving messages after this test body
  // ends.
  form->MessageFilter = nullptr;
}

// HelpOnF1 asks for help even without a keyword (the help file's start page), where the form's
// own F1 rule asks nothing; either way the focused control never sees the key.
TEST_F(Gallery, HelpOnF1AsksForTheKeywordEvenWhenEmpty) {
  // A list holding one empty string means help was asked for without a keyword; an empty list
  // means it was not asked for at all.
  struct Row {
    const char* name;
    bool helper;
    const char* keyword;
    std::vector<std::string> asked;
  } rows[] = {
      {"helper, keyword", true, "t_gallery", {"t_gallery"}},
      {"helper, no keyword", true, "", {""}},
      {"form rule, no keyword", false, "", {}},
  };
  const bool keyPreview = form->KeyPreview;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with the original key preview and, below, without a key handler, so the row
    // for the form's own rule is not answered by a helper left from an earlier row.
    form->KeyPreview = keyPreview;
    std::vector<std::string> asked;
    Application().OnHelp = [&](const std::string& keyword) {
      asked.push_back(keyword);
      return true;
    };
    form->OnKeyDown = nullptr;
    if (row.helper) HelpOnF1(*form);
    form->HelpKeyword = row.keyword;
    int editKeys = 0;
    form->edName->OnKeyDown = [&](TControl&, uint16_t& key, int) {
      if (key == VK_F1) ++editKeys;
    };
    form->edName->SetFocus();
    PostMessageA(form->edName->Handle(), WM_KEYDOWN, VK_F1, 0);
    Application().ProcessMessages();
    Application().OnHelp = nullptr;
    form->edName->OnKeyDown = nullptr;
    EXPECT_EQ(asked, row.asked);
    if (row.helper) {
      EXPECT_EQ(editKeys, 0);
    }
  }
  form->OnKeyDown = nullptr;
  form->KeyPreview = keyPreview;
}

TEST_F(Gallery, AWorkersErrorIsShownByTheGuiThread) {
  std::vector<std::pair<std::string, DWORD>> shown;
  // Keeps the thread id beside the text, to prove which thread showed the error.
  Application().OnException = [&](const std::string& m) { shown.emplace_back(m, GetCurrentThreadId()); };
  // The exception leaves the thread's function, and the guard passes it on to the GUI thread
  // instead of letting it end the process.
  HANDLE worker = StartGuardedThread([] { throw std::runtime_error("worker failed"); });
  ASSERT_TRUE(worker);
  EXPECT_EQ(Application().WaitPumping(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_TRUE(shown.empty());  // not from the worker itself, and not before the loop runs
  EXPECT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "worker failed");
  EXPECT_EQ(shown[0].second, GetCurrentThreadId());
}

TEST_F(Gallery, TrayIconClicksArriveThroughTheHiddenWindow) {
  TTrayIcon tray(nullptr, "tiTray");
  tray.SetIcon(LoadIconA(nullptr, IDI_APPLICATION));
  tray.SetHint("ytk");
  tray.SetVisible(true);  // Wine's tray may refuse; the messages below come the same way
  int clicks = 0, doubles = 0;
  tray.OnClick = [&](TTrayIcon&) { ++clicks; };
  tray.OnDblClick = [&](TTrayIcon&) { ++doubles; };
  // The shell's callback for the first tray icon of this run carries its id in wParam.
  for (WPARAM id = 1; id < 64 && clicks == 0; ++id)
    SendMessageA(Application().HiddenWindow(), kMsgTray, id, WM_LBUTTONUP);
  // The loop above tries ids from 1 and stops at the first one that reaches this icon; ids that
  // belong to no icon raise nothing. One button release counts as one click.
  EXPECT_EQ(clicks, 1);
  tray.SetVisible(false);
  (void)doubles;
}

TEST_F(Gallery, ClipboardAndSystemIconsAreReachable) {
  ASSERT_TRUE(SetClipboardText("copied line"));
  EXPECT_EQ(ClipboardText(), "copied line");
  TImageList icons(nullptr, "ilSystem");
  ASSERT_TRUE(icons.ShareSystemSmallIcons());
  EXPECT_GT(icons.Count(), 0);
  // Index 0 is a valid icon, so only a negative result means failure.
  EXPECT_GE(TImageList::SystemIconIndex("C:\\x.txt", false), 0);
}

}  // namespace
}  // namespace ytktest
