// List views of many rows: items addressed without searching, sorted by the system's own sort
// without talking to the control meanwhile, filled in bulk, and the owner-data list.
#include <windows.h>

#include <commctrl.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"
#include "core/qText.h"

namespace ytktest {
namespace {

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
      TListItem* item = list->Add("file" + std::to_string(n - i) + ".exe", i);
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
  MessageCounter during(list->Handle(), LVM_FIRST, LVM_FIRST + 0xFF);
  during.Counting = false;
  int compares = 0;
  list->OnCompare = [&](TListItem& a, TListItem& b, int& r) {
    during.Counting = true;
    ++compares;
    // What a compare event reads: texts, the check mark and the item's data.
    int sa = std::stoi(a.SubItem(0)), sb = std::stoi(b.SubItem(0));
    r = sa != sb ? sa - sb : ytk::CompareText(a.Caption(), b.Caption());
    if (a.Checked() != b.Checked() && a.Data < 0) r = 0;
    during.Counting = false;
  };
  list->Sort();
  EXPECT_GT(compares, 0);
  EXPECT_EQ(during.Count, 0);
  for (int i = 1; i < list->Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(std::stoi(list->Item(i - 1)->SubItem(0)), std::stoi(list->Item(i)->SubItem(0)));
    EXPECT_EQ(list->Item(i)->Index(), i);
  }
  EXPECT_TRUE(checked->Checked());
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

}  // namespace
}  // namespace ytktest
