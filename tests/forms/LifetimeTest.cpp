// How long windows and what they hold live: control and menu ids over many windows, freeing a
// form from its own handlers or its modal loop, and image lists shared between controls.
#include <windows.h>

#include <commctrl.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"

namespace ytktest {
namespace {

class Lifetime : public FormsTest {};

// A form that says when it is gone.
struct TWatchedForm : TForm {
  explicit TWatchedForm(bool* alive) : TForm(nullptr, "WatchedForm"), alive_(alive) {
    *alive_ = true;
    btClose = new TButton(this, "btClose", "Close");
    btClose->SetBounds(8, 8, 75, 25);
  }
  ~TWatchedForm() override { *alive_ = false; }
  TButton* btClose;

 private:
  bool* alive_;
};

// WM_COMMAND and DM_GETDEFID carry a control's id in 16 bits, so ids must not grow with the
// number of windows a session has made: they are numbered per form, and a freed control's id
// is used again.
TEST_F(Lifetime, ControlIdsAreNumberedPerFormAndUsedAgain) {
  auto idOf = [](TControl* c) { return GetDlgCtrlID(c->Handle()); };
  TForm first(nullptr, "First");
  auto* a = new TButton(&first, "btA", "A");
  TForm second(nullptr, "Second");
  auto* b = new TButton(&second, "btB", "B");
  EXPECT_EQ(idOf(a), idOf(b));  // whatever the other forms hold
  // A form that keeps making and freeing controls (a list refilled all day long).
  int churned = 0;
  for (int i = 0; i < 50; ++i) {
    auto* label = new TLabel(&first, "lbScratch");
    churned = std::max(churned, idOf(label));
    delete label;
  }
  EXPECT_LE(churned, idOf(a) + 1);
  // Nested containers share their form's numbers.
  auto* panel = new TPanel(&first, "pnInner");
  auto* inner = new TButton(panel, "btInner", "Inner");
  EXPECT_NE(idOf(inner), idOf(a));
  EXPECT_NE(idOf(inner), idOf(panel));
}

TEST_F(Lifetime, EnterAndTheDefaultIdFindTheDefaultButton) {
  TForm form(nullptr, "IdHost");
  auto* edit = new TEdit(&form, "edValue");
  edit->SetBounds(8, 8, 120, 22);
  auto* panel = new TPanel(&form, "pnButtons");
  panel->SetBounds(140, 8, 90, 80);
  auto* other = new TButton(panel, "btOther", "Other");
  other->SetBounds(4, 4, 75, 25);
  auto* ok = new TButton(panel, "btOK", "OK");
  ok->SetBounds(4, 36, 75, 25);
  ok->Default = true;
  for (TControl* c : std::initializer_list<TControl*>{edit, panel, other, ok}) {
    SCOPED_TRACE(c->Name());
    int id = GetDlgCtrlID(c->Handle());
    EXPECT_GT(id, 0);
    EXPECT_LE(id, 0xFFFF);
  }
  int oks = 0;
  ok->OnClick = [&](TControl&) { ++oks; };
  form.Show();
  LRESULT def = SendMessageA(form.Handle(), DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(def), DC_HASDEFID);
  EXPECT_EQ(LOWORD(def), GetDlgCtrlID(ok->Handle()));
  edit->SetFocus();
  PressKey(VK_RETURN);
  EXPECT_EQ(oks, 1);
}

TEST_F(Lifetime, MenuCommandsReachTheirOwnFormAfterManyItems) {
  TForm first(nullptr, "First");
  auto* firstMenu = new TMainMenu(&first, "mmMain");
  auto* firstFile = new TMenuItem(firstMenu, "mmFile", "File");
  auto* exitItem = new TMenuItem(firstFile, "mmExit", "Exit");
  first.SetMenu(firstMenu);
  {
    TForm scratch(nullptr, "Scratch");
    auto* menu = new TPopupMenu(&scratch, "pmScratch");
    for (int i = 0; i < 65535; ++i) delete new TMenuItem(menu, "N1", "item");
  }
  TForm second(nullptr, "Second");
  auto* secondMenu = new TMainMenu(&second, "mmMain");
  auto* secondFile = new TMenuItem(secondMenu, "mmFile", "File");
  auto* refresh = new TMenuItem(secondFile, "mmRefresh", "Refresh");
  second.SetMenu(secondMenu);
  int exits = 0, refreshes = 0;
  exitItem->OnClick = [&](TMenuItem&) { ++exits; };
  refresh->OnClick = [&](TMenuItem&) { ++refreshes; };
  // A menu choice arrives as the system sends it: the command in the low word.
  SendMessageA(second.Handle(), WM_COMMAND, MAKEWPARAM(refresh->Command(), 0), 0);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(exits, 0);
  SendMessageA(first.Handle(), WM_COMMAND, MAKEWPARAM(exitItem->Command(), 0), 0);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(refreshes, 1);
  // The item is where the system's menu says it is.
  HMENU file = GetSubMenu(secondMenu->Handle(), 0);
  EXPECT_EQ(GetMenuItemID(file, 0), refresh->Command());
}

TEST_F(Lifetime, AFormFreedFromItsOwnHandlerLivesUntilTheHandlerReturns) {
  bool alive = false;
  auto* form = new TWatchedForm(&alive);
  form->OnClose = [](TForm&, TCloseAction& action) { action = TCloseAction::Free; };
  bool aliveAfterPump = false;
  form->btClose->OnClick = [&](TControl&) {
    form->Close();
    // A handler that keeps the window alive while it works.
    for (int i = 0; i < 5; ++i) Application().ProcessMessages();
    aliveAfterPump = alive;
    form->btClose->SetCaption("still here");
  };
  form->Show();
  form->btClose->Click();
  EXPECT_TRUE(aliveAfterPump);
  EXPECT_TRUE(PumpUntil([&] { return !alive; }));
}

TEST_F(Lifetime, ReleaseOnAModalFormEndsItsLoopAndFreesItAfterwards) {
  bool alive = false;
  auto* form = new TWatchedForm(&alive);
  bool aliveInLoop = false;
  QueueModalAction([&](TForm& f) {
    f.Release();
    for (int i = 0; i < 5; ++i) Application().ProcessMessages();
    aliveInLoop = alive;
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_TRUE(aliveInLoop);
  EXPECT_TRUE(alive);
  EXPECT_TRUE(PumpUntil([&] { return !alive; }));
}

TEST_F(Lifetime, AReleasedFormFreedByItsCreatorFirstIsNotFreedTwice) {
  bool alive = false;
  auto* form = new TWatchedForm(&alive);
  form->Release();
  delete form;
  EXPECT_FALSE(alive);
  bool other = false;
  TWatchedForm next(&other);  // may take the freed form's place in memory
  for (int i = 0; i < 5; ++i) Application().ProcessMessages();
  EXPECT_TRUE(other);
}

TEST_F(Lifetime, AListViewLeavesTheImageListItWasGivenToItsOwner) {
  TForm form(nullptr, "ImageHost");
  auto* images = new TImageList(&form, "ilShared");
  images->AddIcon(LoadIconA(nullptr, IDI_APPLICATION));
  images->AddIcon(LoadIconA(nullptr, IDI_HAND));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto* list = new TListView(&form, "lvUser");
    list->SetSmallImages(images);
    list->Add("a.exe")->SetImageIndex(1);
    auto* tree = new TTreeView(&form, "tvUser");
    tree->SetImages(images);
    tree->SetStateImages(images);
    delete list;
    delete tree;
    EXPECT_EQ(ImageList_GetImageCount(images->Handle()), 2);
  }
  EXPECT_EQ(images->AddIcon(LoadIconA(nullptr, IDI_QUESTION)), 2);
}

}  // namespace
}  // namespace ytktest
