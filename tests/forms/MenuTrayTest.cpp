// Menus changed while they exist (and while one is open), and the tray icon through an
// Explorer restart.
#include <windows.h>

#include <shellapi.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"

namespace ytktest {
namespace {

class MenuTray : public GalleryFixture {};

UINT StateOf(HMENU menu, UINT command) { return GetMenuState(menu, command, MF_BYCOMMAND); }

std::string TextOf(HMENU menu, UINT command) {
  char buf[128] = {0};
  GetMenuStringA(menu, command, buf, sizeof buf, MF_BYCOMMAND);
  return buf;
}

TEST_F(MenuTray, ItemChangesUpdateTheMenuInPlace) {
  HMENU bar = form->mmMain->Handle();
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(file);
  const UINT refresh = form->mmRefresh->Command(), exitCmd = form->mmExit->Command();
  struct Row {
    const char* name;
    std::function<void()> change;
    std::function<bool()> shown;
  };
  const Row kRows[] = {
      {"disabled", [&] { form->mmRefresh->SetEnabled(false); },
       [&] { return (StateOf(file, refresh) & MF_GRAYED) != 0; }},
      {"enabled again", [&] { form->mmRefresh->SetEnabled(true); },
       [&] { return (StateOf(file, refresh) & MF_GRAYED) == 0; }},
      {"checked", [&] { form->mmExit->SetChecked(true); },
       [&] { return (StateOf(file, exitCmd) & MF_CHECKED) != 0; }},
      {"the same value again", [&] { form->mmExit->SetChecked(true); },
       [&] { return (StateOf(file, exitCmd) & MF_CHECKED) != 0; }},
      {"caption", [&] { form->mmRefresh->SetCaption("Reload"); },
       [&] { return TextOf(file, refresh) == "Reload\tF5"; }},
      {"shortcut", [&] { form->mmRefresh->SetShortCut(ShortCut(VK_F6, ssCtrl)); },
       [&] { return TextOf(file, refresh) == "Reload\tCtrl+F6"; }},
      {"hidden", [&] { form->mmRefresh->SetVisible(false); },
       [&] { return GetMenuItemCount(file) == 2 && GetMenuItemID(file, 1) == exitCmd; }},
      {"shown again in its place", [&] { form->mmRefresh->SetVisible(true); },
       [&] { return GetMenuItemCount(file) == 3 && GetMenuItemID(file, 0) == refresh; }},
      {"a new item at the end", [&] { new TMenuItem(form->mmFile, "mmAbout", "About"); },
       [&] { return GetMenuItemCount(file) == 4; }},
      {"top-level caption", [&] { form->mmFile->SetCaption("&File"); },
       [&] {
         char buf[32] = {0};
         GetMenuStringA(bar, 0, buf, sizeof buf, MF_BYPOSITION);
         return std::string(buf) == "&File";
       }},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    r.change();
    EXPECT_TRUE(r.shown());
    // The handles the system (and a user's open menu) holds stay the same.
    EXPECT_EQ(form->mmMain->Handle(), bar);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_TRUE(IsMenu(file));
    EXPECT_EQ(GetMenu(form->Handle()), bar);
  }
}

TEST_F(MenuTray, AnOpenMenuStaysOpenWhileATimerChangesItsItems) {
  // A person's open pop-up menu, with a one-second timer's work done under it.
  SetNoPersonMode(false);
  auto* other = new TMenuItem(form->pmTree, "N22", "Other");
  int ticks = 0;
  bool openAfterChange = false, changeShown = false;
  form->tmRefresh->OnTimer = [&](TTimer& t) {
    HWND menuWindow = FindWindowA("#32768", nullptr);
    ++ticks;
    if (ticks == 1) {
      form->N21->SetEnabled(false);
      form->N21->SetEnabled(false);
      other->SetCaption("Other!");
    } else if (ticks == 2) {
      openAfterChange = menuWindow && IsWindowVisible(menuWindow);
      changeShown = (GetMenuState(form->pmTree->Handle(), form->N21->Command(), MF_BYCOMMAND) & MF_GRAYED) != 0;
      t.SetEnabled(false);
      EndMenu();
    }
  };
  form->tmRefresh->SetInterval(150);
  form->tmRefresh->SetEnabled(true);
  RECT r;
  GetWindowRect(form->tvTree->Handle(), &r);
  form->pmTree->Popup(r.left + 10, r.top + 10, form->tvTree);
  SetNoPersonMode(true);
  form->tmRefresh->SetEnabled(false);
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(openAfterChange);
  EXPECT_TRUE(changeShown);
}

TEST_F(MenuTray, TheTrayMenusDefaultItemIsShownAndChosenByADoubleClick) {
  TPopupMenu menu(nullptr, "pmYTKTrayMenu");
  auto* show = new TMenuItem(&menu, "pmShow", "Show");
  auto* start = new TMenuItem(&menu, "pmStart", "Start");
  int shows = 0, starts = 0;
  show->OnClick = [&](TMenuItem&) { ++shows; };
  start->OnClick = [&](TMenuItem&) { ++starts; };
  start->SetDefault(true);
  show->SetDefault(true);  // one default per menu level
  EXPECT_FALSE(start->Default());
  EXPECT_EQ(GetMenuDefaultItem(menu.Handle(), FALSE, 0), show->Command());
  EXPECT_EQ(menu.DefaultItem(), show);
  TTrayIcon tray(nullptr, "tiTray");
  tray.PopupMenu = &menu;
  tray.HandleMouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(shows, 1);
  // A handler of its own wins; a disabled default does nothing.
  int own = 0;
  tray.OnDblClick = [&](TTrayIcon&) { ++own; };
  tray.HandleMouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(own, 1);
  tray.OnDblClick = nullptr;
  show->SetEnabled(false);
  tray.HandleMouse(WM_LBUTTONDBLCLK);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(starts, 0);
  delete show;
  delete start;
}

// A right-click on a tree row, as the mouse makes it: the node under the mouse becomes the
// selected one, then the tree's own menu opens once, for the tree; outside every node the
// selection stays and the menu still opens.
TEST_F(MenuTray, ARightClickOnATreeRowSelectsItAndOpensTheTreesMenu) {
  TTreeView* tree = form->tvTree;
  std::vector<TTreeNode*> roots = tree->Roots();
  ASSERT_EQ(roots.size(), 3u);
  TTreeNode* child = roots[0]->FirstChild();
  ASSERT_NE(child, nullptr);
  int popups = 0;
  TControl* shownFor = nullptr;
  TTreeNode* selectedAtPopup = nullptr;
  form->pmTree->OnPopup = [&](TPopupMenu& m) {
    ++popups;
    shownFor = m.PopupComponent;
    selectedAtPopup = tree->Selected();
  };
  for (TTreeNode* target : {roots[2], child, roots[1]}) {
    SCOPED_TRACE(target->Text());
    tree->Select(roots[0] == target ? roots[1] : roots[0]);
    popups = 0;
    unanswered_.clear();
    ASSERT_TRUE(tree->RightClickNode(target));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shownFor, tree);
    EXPECT_EQ(selectedAtPopup, target);
    EXPECT_EQ(tree->Selected(), target);
    ASSERT_EQ(unanswered_.size(), 1u);
    EXPECT_EQ(unanswered_[0], "the pop-up menu 'pmTree'");
  }
  unanswered_.clear();
  // Below the last row: no node is under the mouse.
  tree->Select(child);
  popups = 0;
  const LPARAM below = MAKELPARAM(10, tree->ClientHeight() - 3);
  PostMessageA(tree->Handle(), WM_RBUTTONUP, 0, below);
  SendMessageA(tree->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, below);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(tree->Selected(), child);
  unanswered_.clear();
  form->pmTree->OnPopup = nullptr;
}

// The id the shell knows the layer's visible tray icon by: the one it accepts a change for.
UINT VisibleTrayId() {
  for (UINT id = 1; id < 256; ++id) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
    nid.hWnd = Application().HiddenWindow();
    nid.uID = id;
    if (Shell_NotifyIconA(NIM_MODIFY, &nid)) return id;
  }
  return 0;
}

TEST_F(MenuTray, TheTrayIconComesBackWhenTheTaskbarIsCreatedAgain) {
  TTrayIcon tray(nullptr, "tiTray");
  tray.SetIcon(LoadIconA(nullptr, IDI_APPLICATION));
  tray.SetHint("ytk");
  if (!tray.SetVisible(true)) GTEST_SKIP() << "Wine's shell has no notification area here";
  UINT id = VisibleTrayId();
  ASSERT_NE(id, 0u);
  // Explorer restarts: its icons are gone, and it tells every top-level window.
  NOTIFYICONDATAA nid{};
  nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
  nid.hWnd = Application().HiddenWindow();
  nid.uID = id;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
  EXPECT_EQ(VisibleTrayId(), 0u);
  SendMessageA(Application().HiddenWindow(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  EXPECT_EQ(VisibleTrayId(), id);
  // A hidden icon stays hidden.
  tray.SetVisible(false);
  SendMessageA(Application().HiddenWindow(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  EXPECT_EQ(VisibleTrayId(), 0u);
}

}  // namespace
}  // namespace ytktest
