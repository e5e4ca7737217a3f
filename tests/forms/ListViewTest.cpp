// List views of many rows: items addressed without searching, sorted by the system's own sort
// without talking to the control meanwhile, filled in bulk, and the owner-data list.
#include <windows.h>

#include <commctrl.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "core/text/qText.h"

#include <algorithm>

namespace ytktest {
namespace {

// Tests two kinds of list: one whose items live in the view, and one that asks the caller for its
// rows through handlers. Each fixture builds a shown form with its list before a test and frees
// the form before the base class tears down; the list pointer is only good until then. Checks
// often go to the control by window message as well as through the class, so that the two views of
// the data are held against each other. MessageCounter shows what an operation costs in messages
// to the control.
class ListView : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "ListHost");
    form->SetClientSize(400, 300);
    list = new TListView(form.get(), "lvFiles");
    list->SetBounds(0, 0, 400, 300);
    list->SetCheckboxes(true);
    list->AddColumn("File", 200);
    list->AddColumn("Size", 80);
    form->Show();
  }
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) {
      // Names count down while indexes count up: in a list of 2000, index 0 is file2000.exe and
      // index 1999 is file1.exe. Sorting by name therefore really moves items.
      TListItem* item = list->Add("file" + std::to_string(n - i) + ".exe", i);
      // Scatters the sizes: rows 0, 1 and 2 get 0, 919 and 838. 7919 shares no factor with 1000,
      // so sizes repeat only after 1000 rows. Subitem 0 is the second column.
      item->SetSubItem(0, std::to_string((i * 7919) % 1000));
    }
  }
  std::unique_ptr<TForm> form;
  TListView* list;
};

TEST_F(ListView, ItemCallsOnALongListDoNotSearchIt) {
  Fill(2000);
  TListItem* last = list->Item(1999);
  ASSERT_TRUE(last);
  // Created after the fill, so only the calls below are counted. Both the ANSI and the wide form
  // of the search message are watched, as either would be a search.
  MessageCounter finds(list->Handle(), LVM_FINDITEMA, LVM_FINDITEMA);
  MessageCounter findsW(list->Handle(), LVM_FINDITEMW, LVM_FINDITEMW);
  EXPECT_EQ(last->Index(), 1999);
  EXPECT_EQ(last->Caption(), "file1.exe");
  last->SetSubItem(0, "12");
  EXPECT_EQ(last->SubItem(0), "12");
  last->SetChecked(true);
  EXPECT_TRUE(last->Checked());
  last->SetSelected(true);
  EXPECT_TRUE(last->Selected());
  EXPECT_EQ(list->Selected(), last);
  last->SetImageIndex(0);
  EXPECT_EQ(finds.Count + findsW.Count, 0);
}

TEST_F(ListView, SortAsksTheItemsAndNotTheControlAndKeepsTheirState) {
  Fill(300);
  list->Item(5)->SetChecked(true);
  TListItem* checked = list->Item(5);
  // Covers the block of list view messages from LVM_FIRST up. It is switched on only inside the
  // compare handler, because the sort itself has to send at least one message.
  MessageCounter during(list->Handle(), LVM_FIRST, LVM_FIRST + 0xFF);
  during.Counting = false;
  int compares = 0;
  list->OnCompare = [&](TListItem& a, TListItem& b, int& r) {
    during.Counting = true;
    ++compares;
    // What a compare event reads: texts, the check mark and the item's data.
    int sa = std::stoi(a.SubItem(0)), sb = std::stoi(b.SubItem(0));
    r = sa != sb ? sa - sb : ytk::CompareText(a.Caption(), b.Caption());
    // Reads the check marks and Data within the counted span, so fetching a mark from the control
    // would show up in the count.
    if (a.Checked() != b.Checked() && a.Data < 0) r = 0;
    during.Counting = false;
  };
  list->Sort();
  // Without a single comparison the zero message count below would prove nothing.
  EXPECT_GT(compares, 0);
  EXPECT_EQ(during.Count, 0);
  for (int i = 1; i < list->Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(std::stoi(list->Item(i - 1)->SubItem(0)), std::stoi(list->Item(i)->SubItem(0)));
    EXPECT_EQ(list->Item(i)->Index(), i);
  }
  EXPECT_TRUE(checked->Checked());
  // The pointer taken before the sort still names the same item; only its index has changed.
  EXPECT_EQ(list->Item(checked->Index()), checked);
  // What the control shows follows the sort.
  char buf[64] = {0};
  ListView_GetItemText(list->Handle(), checked->Index(), 0, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), checked->Caption());
  EXPECT_TRUE(ListView_GetCheckState(list->Handle(), checked->Index()));
}

TEST_F(ListView, DeletingKeepsEveryOtherItemAtItsIndex) {
  Fill(10);
  TListItem* third = list->Item(3);
  TListItem* seventh = list->Item(7);
  // Items above the gap move down by one: index 3 becomes 2 and 7 becomes 6, while the pointers to
  // them stay good.
  list->Delete(list->Item(2));
  EXPECT_EQ(list->Count(), 9);
  EXPECT_EQ(third->Index(), 2);
  EXPECT_EQ(seventh->Index(), 6);
  EXPECT_EQ(list->Item(6), seventh);
  char buf[64] = {0};
  ListView_GetItemText(list->Handle(), 6, 0, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), seventh->Caption());
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Item(0), nullptr);
}

TEST_F(ListView, SortKeepsTheSelectionOnItsItems) {
  Fill(50);
  // Needed before the two selections below; in a single-selection list the second would replace
  // the first.
  list->SetMultiSelect(true);
  TListItem* a = list->Item(3);
  TListItem* b = list->Item(40);
  a->SetSelected(true);
  b->SetSelected(true);
  // Index 3 holds file47.exe and index 40 holds file10.exe, so the sort swaps their order. A
  // selection that stayed with the row numbers would end up on other items.
  list->OnCompare = [](TListItem& x, TListItem& y, int& r) { r = ytk::CompareText(x.Caption(), y.Caption()); };
  list->Sort();
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(b->Selected());
  std::vector<int> rows = list->SelectedRows();
  // Both lists are sorted, so the test does not depend on the order in which SelectedRows reports
  // rows.
  std::sort(rows.begin(), rows.end());
  std::vector<int> expected{a->Index(), b->Index()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
}

// A list of 100,000 rows that the caller holds, as searches and snapshots keep theirs.
class OwnerData : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = std::make_unique<TForm>(nullptr, "OwnerDataHost");
    form->SetClientSize(400, 300);
    view = new TOwnerDataListView(form.get(), "lvFoundFiles");
    view->SetBounds(0, 0, 400, 300);
    view->SetCheckboxes(true);
    view->AddColumn("File", 200);
    view->AddColumn("Size", 80);
    for (int i = 0; i < kRows; ++i) rows.push_back({"file" + std::to_string(i) + ".exe", false});
    view->OnData = [this](int row, int column) {
      return column == 0 ? rows[static_cast<size_t>(row)].name : std::to_string(row * 3);
    };
    view->OnGetChecked = [this](int row) { return rows[static_cast<size_t>(row)].checked; };
    // The mark lives only in the caller's rows: a click flips it here, and the view reads it back
    // through OnGetChecked.
    view->OnCheckClick = [this](TOwnerDataListView&, int row) {
      rows[static_cast<size_t>(row)].checked = !rows[static_cast<size_t>(row)].checked;
    };
    // Comes after the rows and handlers are in place, since from here on the control may ask for
    // any row below this count and the handlers index without a range check.
    view->SetItemCount(kRows);
    form->Show();
    Application().ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    FormsTest::TearDown();
  }
  std::string Text(int row, int column) {
    char buf[128] = {0};
    // Asks the control and not the rows, so the answer travels through OnData as it does for
    // drawing.
    ListView_GetItemText(view->Handle(), row, column, buf, sizeof buf);
    return buf;
  }
  static constexpr int kRows = 100000;
  struct Row {
    std::string name;
    bool checked;
  };
  // Declared before the form and so destroyed after it, which keeps the rows there for any handler
  // that runs while the window goes away.
  std::vector<Row> rows;
  std::unique_ptr<TForm> form;
  TOwnerDataListView* view;
};

TEST_F(OwnerData, TheControlShowsTheCallersRowsAndTheirMarks) {
  EXPECT_EQ(ListView_GetItemCount(view->Handle()), kRows);
  EXPECT_EQ(Text(99999, 0), "file99999.exe");
  EXPECT_EQ(Text(99999, 1), "299997");
  rows[5].checked = true;
  // Changing a row sends the view nothing; the caller has to name the rows to redraw, first and
  // last included.
  view->RedrawRows(5, 5);
  EXPECT_TRUE(ListView_GetCheckState(view->Handle(), 5));
  EXPECT_FALSE(ListView_GetCheckState(view->Handle(), 6));
  // The caller's own sort: the view shows the new order once told.
  std::reverse(rows.begin(), rows.end());
  view->RedrawAll();
  EXPECT_EQ(Text(0, 0), "file99999.exe");
  // Reversing moves row 5 to 100000 - 1 - 5 = 99994, which is kRows - 6, and its mark goes with
  // it.
  EXPECT_TRUE(ListView_GetCheckState(view->Handle(), kRows - 6));
  view->SetItemCount(10);
  EXPECT_EQ(ListView_GetItemCount(view->Handle()), 10);
}

TEST_F(OwnerData, AUsersClickOrSpaceTurnsTheCallersMark) {
  ASSERT_TRUE(view->ClickCheckBox(2));
  EXPECT_TRUE(rows[2].checked);
  EXPECT_TRUE(ListView_GetCheckState(view->Handle(), 2));
  view->SetItemIndex(70000);  // scrolled into view, as a user finds it
  view->SetFocus();
  // Space turns the mark on and the click two lines down turns it off again, so both ways of
  // marking reach the same row.
  PressKey(VK_SPACE);
  EXPECT_TRUE(rows[70000].checked);
  ASSERT_TRUE(view->ClickCheckBox(70000));
  EXPECT_FALSE(rows[70000].checked);
  EXPECT_TRUE(rows[2].checked);
  EXPECT_EQ(view->ItemIndex(), 70000);
}

TEST_F(OwnerData, SelectionAndTypingTheStartOfANameFindRows) {
  std::vector<int> picked;
  view->OnSelectItem = [&](TControl&, int row) { picked.push_back(row); };
  view->SetItemIndex(1234);
  EXPECT_EQ(view->ItemIndex(), 1234);
  EXPECT_EQ(view->SelectedRows(), std::vector<int>{1234});
  ASSERT_FALSE(picked.empty());
  // Looks only at the last event, so extra selection events on the way do not fail the test.
  EXPECT_EQ(picked.back(), 1234);
  // The control's own search asks the rows: the next caption that begins so.
  LVFINDINFOA find{};
  find.flags = LVFI_STRING | LVFI_PARTIAL;
  find.psz = "FILE77";
  // The search starts after row 1234 and ignores case. Rows 77 and 770 to 779 lie before the
  // start, so the next name beginning with file77 is row 7700.
  EXPECT_EQ(SendMessageA(view->Handle(), LVM_FINDITEMA, 1234, reinterpret_cast<LPARAM>(&find)), 7700);
  find.psz = "nothing";
  // A start of -1 searches from the first row, and the result -1 means that no row matched.
  EXPECT_EQ(SendMessageA(view->Handle(), LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), -1);
  view->SetItemIndex(-1);
  EXPECT_EQ(view->ItemIndex(), -1);
}

}  // namespace
}  // namespace ytktest
