// The file search window over a folder tree the test builds on C:, driven through the window
// layer's answer queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "LinkTestUtil.h"
#include "ToolWindowsTestEnv.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/tools/uFileSearch.h"
#include "app/shared/uGUIShared.h"
#include "app/shared/qTreeViews.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "forms/Application.h"

namespace ytk::app {
namespace {

using namespace forms;

FILETIME LocalNoon(int y, int m, int d) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(m), st.wDay = static_cast<WORD>(d), st.wHour = 12;
  FILETIME local{}, utc{};
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

void SetTimes(const std::string& path, const FILETIME& t) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(h, &t, nullptr, &t));
  CloseHandle(h);
}

class FileSearchTest : public ToolWindowsTest {
 protected:
  void SetUp() override {
    ToolWindowsTest::SetUp();
    root = dir.File("tree\\");
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "sub").c_str(), nullptr);
    Write(root + "a100.exe", 100);
    Write(root + "b200.dll", 200);
    Write(root + "c150.txt", 150);
    Write(root + "d99.exe", 99);
    Write(root + "sub\\e201.exe", 201);
    form = std::make_unique<TFileSearchDLG>();
    TTreeNode* node = form->QShellTreeView->FindNodeByPath(NormalizePathNoTrailingSlash(root));
    ASSERT_NE(node, nullptr);
    form->TreeStateIconClick(*node);
    ASSERT_EQ(node->StateIndex(), 2);
  }
  // The hits' file names (without the folder), in list order.
  std::vector<std::string> Hits() const {
    std::vector<std::string> names;
    for (int i = 0; i < form->lvFoundFiles->Count(); ++i)
      names.push_back(ExtractFileName(form->lvFoundFiles->Item(i)->Caption()));
    return names;
  }
  std::vector<std::string> Search(const std::string& masks) {
    form->edFilter->SetText(masks);
    form->mbStartClick();
    form->SortBy(0);
    return Hits();
  }
  std::string root;
  std::unique_ptr<TFileSearchDLG> form;
};

TEST_F(FileSearchTest, MasksTreeAndGoldenLog) {
  EXPECT_EQ(FileSearchMasks("*.exe; *.dll"), (std::vector<std::string>{"*.exe", "*.dll"}));
  EXPECT_EQ(FileSearchMasks(" *.EXE;;*.sys  *.ocx "), (std::vector<std::string>{"*.exe", "*.sys", "*.ocx"}));
  EXPECT_EQ(Search("*.exe; *.dll"), (std::vector<std::string>{"a100.exe", "b200.dll", "d99.exe", "e201.exe"}));
  const std::vector<std::string> log = form->LogMemo->Lines();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], "$YTK0777 *.exe; *.dll");
  EXPECT_EQ(log[5], "$YTK0775");
  EXPECT_EQ(log[6], "$YTK0864 5, $YTK0459 4");
  EXPECT_EQ(form->lvFoundFiles->Item(0)->SubItem(0), "100");
  EXPECT_EQ(form->lvFoundFiles->Item(0)->SubItem(1).size(), 19u);  // DD.MM.YYYY HH:NN:SS

  // An empty mask text: the error box, no search, the totals still logged.
  QueueModalResult(mrOk);
  EXPECT_EQ(Search(" ;  "), std::vector<std::string>{});
  EXPECT_EQ(form->LogMemo->Lines(), (std::vector<std::string>{"$YTK0775", "$YTK0864 0, $YTK0459 0"}));
  EXPECT_TRUE(form->mbStart->Enabled());
  EXPECT_FALSE(form->mbStop->Enabled());
}

// At the window's own size Start and Stop lie inside it: the point in the middle of Start is in
// the window's client area, the window there is Start, and a click on it there runs the search.
TEST_F(FileSearchTest, StartIsClickedWhereItLiesAtTheWindowsOwnSize) {
  form->edFilter->SetText("*.dll");
  form->Show();
  SetWindowPos(form->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(form->Handle(), &client);
  for (TControl* button : {static_cast<TControl*>(form->mbStart), static_cast<TControl*>(form->mbStop)}) {
    SCOPED_TRACE(button->Name());
    RECT r{};
    GetWindowRect(button->Handle(), &r);
    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " in " << client.right << " x "
        << client.bottom;
  }
  RECT r{};
  GetWindowRect(form->mbStart->Handle(), &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(form->Handle(), &p);
  ASSERT_TRUE(PtInRect(&client, p));
  // The innermost visible window under the point, as the mouse would find it.
  HWND at = form->Handle();
  for (;;) {
    POINT q = p;
    MapWindowPoints(form->Handle(), at, &q, 1);
    HWND child = ChildWindowFromPointEx(at, q, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == at) break;
    at = child;
  }
  ASSERT_EQ(at, form->mbStart->Handle());
  POINT q = p;
  MapWindowPoints(form->Handle(), at, &q, 1);
  SendMessageA(at, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(q.x, q.y));
  SendMessageA(at, WM_LBUTTONUP, 0, MAKELPARAM(q.x, q.y));
  Application().ProcessMessages();
  EXPECT_EQ(Hits(), std::vector<std::string>{"b200.dll"});
}

TEST_F(FileSearchTest, SizeConditionsAndAddedHits) {
  form->feSize->SetFilterOn(true);
  form->feSize->SetFilterText1("100");
  form->feSize->SetFilterText2("200");
  struct Row {
    const char* name;
    int condition;
    std::vector<std::string> hits;
  } rows[] = {
      {"inside, both ends included", 4, {"a100.exe", "b200.dll", "c150.txt"}},
      {"outside", 5, {"d99.exe", "e201.exe"}},
      {"greater", 2, {"b200.dll", "c150.txt", "e201.exe"}},
      {"equal", 0, {"a100.exe"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    form->feSize->SelectFilterItem(r.condition);
    EXPECT_EQ(Search("*.*"), r.hits);
  }
  // A list of two numbers is valid for condition 0 and compares as 0.
  form->feSize->SelectFilterItem(0);
  form->feSize->SetFilterText1("100, 200");
  EXPECT_EQ(Search("*.*"), std::vector<std::string>{});
  // A wrong range: the box names the control's message and nothing is searched.
  form->feSize->SelectFilterItem(4);
  form->feSize->SetFilterText1("5");
  form->feSize->SetFilterText2("2");
  QueueModalResult(mrOk);
  EXPECT_EQ(Search("*.*"), std::vector<std::string>{});

  // Added hits stay below the earlier ones; the totals count only the new search.
  form->feSize->SetFilterOn(false);
  EXPECT_EQ(Search("*.exe").size(), 3u);
  form->cbAddFiles->SetChecked(true);
  form->edFilter->SetText("*.dll");
  form->mbStartClick();
  EXPECT_EQ(form->lvFoundFiles->Count(), 4);
  EXPECT_EQ(ExtractFileName(form->lvFoundFiles->Item(3)->Caption()), "b200.dll");
  EXPECT_EQ(form->LogMemo->Lines().back(), "$YTK0864 5, $YTK0459 1");
}

TEST_F(FileSearchTest, ContentAcrossBlocksDatesAndLargeFiles) {
  std::string big(130000, 'a');
  big.replace(64997, 6, "NeEdLe");
  ASSERT_TRUE(ytktest::WriteFileBytes(root + "big.bin", big));
  std::string close(1000, 'b');
  close.replace(500, 6, "needl_");
  ASSERT_TRUE(ytktest::WriteFileBytes(root + "close.bin", close));
  form->cbSearchText->SetChecked(true);
  form->edText->SetText("  NEEDLE ");
  EXPECT_EQ(Search("*.bin"), std::vector<std::string>{"big.bin"});
  form->edText->SetText(" ");
  QueueModalResult(mrOk);  // "$YTK0470": a content search without a text
  EXPECT_EQ(Search("*.bin"), std::vector<std::string>{});
  form->cbSearchText->SetChecked(false);

  SetTimes(root + "big.bin", LocalNoon(2020, 6, 15));
  form->feDateM->SetFilterOn(true);
  form->feDateM->SelectFilterItem(2);  // ">"
  form->feDateM->SetFilterText1("15.6.2020");
  form->edFilter->SetText("big.bin");
  EXPECT_EQ(Search("big.bin"), std::vector<std::string>{});
  form->feDateM->SetFilterText1("14.06.2020");
  EXPECT_EQ(Search("big.bin"), std::vector<std::string>{"big.bin"});
  form->feDateC->SetFilterOn(true);
  form->feDateC->SelectFilterItem(4);  // the creation day inside a range
  form->feDateC->SetFilterText1("15.6.2020");
  form->feDateC->SetFilterText2("15.6.2020");
  EXPECT_EQ(Search("big.bin"), std::vector<std::string>{"big.bin"});
  form->feDateC->SetFilterOn(false);
  form->feDateM->SetFilterOn(false);

  // A 5 GiB file (sparse) compares by its 64-bit size.
  HANDLE h = CreateFileA((root + "huge.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = 5LL << 30;
  const bool sized = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  ASSERT_TRUE(sized);
  form->feSize->SetFilterOn(true);
  form->feSize->SelectFilterItem(2);
  form->feSize->SetFilterText1("4294967296");
  EXPECT_EQ(Search("*.*"), std::vector<std::string>{"huge.dat"});
  EXPECT_EQ(form->lvFoundFiles->Item(0)->SubItem(0), "5368709120");
  DeleteFileA((root + "huge.dat").c_str());
}

TEST_F(FileSearchTest, LinkedFoldersAreNotEntered) {
  // Wine lists a Unix symbolic link to a folder with the reparse-point bit.
  const std::string link = root + "sub\\loop";
  // A relative target: the link leads from sub back to the tree's top.
  if (!CreateSymbolicLinkA(link.c_str(), "..", SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no folder link could be made here (error " << GetLastError() << ")";
  const DWORD attr = GetFileAttributesA(link.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    RemoveDirectoryA(link.c_str());
    GTEST_SKIP() << "the folder link made here does not resolve";
  }
  ASSERT_TRUE(attr & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(Search("*.exe"), (std::vector<std::string>{"a100.exe", "d99.exe", "e201.exe"}));
  RemoveDirectoryA((root + "sub\\loop").c_str());
}

TEST_F(FileSearchTest, DeletingKeepsTheRowOfAFileHeldOpen) {
  EXPECT_EQ(Search("*.exe"), (std::vector<std::string>{"a100.exe", "d99.exe", "e201.exe"}));
  for (int i = 0; i < form->lvFoundFiles->Count(); ++i) form->lvFoundFiles->Item(i)->SetChecked(i < 2);
  HANDLE held = CreateFileA((root + "d99.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  QueueModalResult(mrYes);  // "$YTK0164"
  QueueModalAction([](TForm& f) {
    auto& dlg = Offscreen<TFileDeleteModeDLG>(f);
    dlg.rbDelete->Click();  // delete only: no registry clean-up in the test prefix
    dlg.bbOk->Click();
  });
  form->mbDeleteClick();
  CloseHandle(held);
  EXPECT_EQ(Hits(), (std::vector<std::string>{"d99.exe", "e201.exe"}));
  EXPECT_TRUE(form->lvFoundFiles->Item(0)->Checked());
  EXPECT_FALSE(ytktest::FileExists(root + "a100.exe"));
  EXPECT_EQ(CountStarting(form->LogMemo->Lines(), "$YTK1109 "), 1);
}

// A found file's folder swapped for a link to another's after the search: "Delete checked" goes
// through the removal chain, which refuses the name with one line; the other file stays.
TEST_F(FileSearchTest, DeletingThroughAFolderSwappedForALinkLeavesItsTarget) {
  EXPECT_EQ(Search("e201.exe"), (std::vector<std::string>{"e201.exe"}));
  form->lvFoundFiles->Item(0)->SetChecked(true);
  const std::string victim = dir.File("victim\\");
  ASSERT_TRUE(CreateDirectoryA(victim.c_str(), nullptr));
  Write(victim + "e201.exe", 201);
  ASSERT_TRUE(MoveFileA((root + "sub").c_str(), (root + "sub-aside").c_str()));
  if (!ytktest::PlantLink(root + "sub", NormalizePathNoTrailingSlash(victim), true))
    GTEST_SKIP() << "no folder link can be made here";
  QueueModalResult(mrYes);  // "$YTK0164"
  QueueModalAction([](TForm& f) {
    auto& dlg = Offscreen<TFileDeleteModeDLG>(f);
    dlg.rbDelete->Click();
    dlg.bbOk->Click();
  });
  form->mbDeleteClick();
  ytktest::RemoveLink(root + "sub");
  EXPECT_TRUE(ytktest::FileExists(victim + "e201.exe"));
  EXPECT_TRUE(ytktest::FileExists(root + "sub-aside\\e201.exe"));
  EXPECT_EQ(Hits(), (std::vector<std::string>{"e201.exe"})) << "the row stays";
  EXPECT_EQ(CountStarting(form->LogMemo->Lines(), "$YTK1109 "), 0);
}

// The folder tree shows its check boxes: a mouse click on a folder's box checks it (a click
// finds the box only where the tree has state pictures), and a right-click on a folder opens
// the tree's menu with that folder selected.
TEST_F(FileSearchTest, TreeShowsCheckBoxesAndOpensItsMenuOnARightClick) {
  std::unique_ptr<TGUIShared> shared;
  if (!GUIShared) {
    shared = std::make_unique<TGUIShared>();
    GUIShared = shared.get();
  }
  // A sibling left unchecked: the test's folder alone does not check its parent.
  ASSERT_TRUE(CreateDirectoryA(dir.File("other").c_str(), nullptr));
  form = std::make_unique<TFileSearchDLG>();
  form->Show();
  SetWindowPos(form->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  TQShellTreeView* tree = form->QShellTreeView;
  const auto states = reinterpret_cast<HIMAGELIST>(SendMessageA(tree->Handle(), TVM_GETIMAGELIST, TVSIL_STATE, 0));
  EXPECT_EQ(states, GUIShared->ilStateImageList->Handle());
  TTreeNode* folder = tree->FindNodeByPath(NormalizePathNoTrailingSlash(root));
  ASSERT_NE(folder, nullptr);
  TTreeNode* sub = tree->FindNodeByPath(root + "sub");
  ASSERT_NE(sub, nullptr);
  TreeView_EnsureVisible(tree->Handle(), sub->Handle());
  ASSERT_TRUE(tree->ClickStateIcon(folder));
  EXPECT_EQ(folder->StateIndex(), csChecked);
  EXPECT_EQ(sub->StateIndex(), csChecked);
  EXPECT_EQ(folder->Parent()->StateIndex(), csPartly);

  tree->Select(folder);
  ASSERT_TRUE(tree->RightClickNode(sub));
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0], "the pop-up menu 'pmTree'");
  unanswered.clear();
  EXPECT_TRUE(sub->Selected());
  form.reset();
  if (shared) GUIShared = nullptr;
}

TEST_F(FileSearchTest, OpensThroughItsEntryFunction) {
  QueueModalAction([](TForm& f) {
    auto& dlg = Offscreen<TFileSearchDLG>(f);
    EXPECT_EQ(dlg.edFilter->Text(), "*.exe");
    EXPECT_FALSE(dlg.mbStop->Enabled());
    EXPECT_FALSE(dlg.feSize->FilterOn());
    dlg.SetModalResult(mrOk);
  });
  EXPECT_TRUE(ExecuteFileSearch(nullptr, nullptr));
}

// The shell tree asks the shell by the exact name: a folder named outside the ANSI page gets a
// folder's icons, as a plain folder does, where a best-fit or "?" name finds nothing.
TEST(ShellTreeIcons, AFolderNamedOutsideThePageGetsItsIcons) {
  ytktest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("plain").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((LossyPageToWide(dir.Path()) + L"\u65E5\u672C").c_str(), nullptr));
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    const int plain = GetShellIconIndex(dir.File("plain"), open);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(GetShellIconIndex(dir.File("<U+65E5><U+672C>"), open), plain);
  }
}

}  // namespace
}  // namespace ytk::app
