// The owner-drawn grid over lists of many rows, scrolled as a user scrolls it.
#include <windows.h>

#include "FormsTestEnv.h"
#include "GalleryForm.h"

namespace ytktest {
namespace {

class Grid : public FormsTest {};

// Drags the vertical scroll thumb of Hwnd to Fraction of its track with the mouse, one input
// step per timer tick, so the system's own thumb tracking sees a person's drag.
void DragThumb(HWND hwnd, double fraction) {
  SCROLLBARINFO sb{};
  sb.cbSize = sizeof sb;
  ASSERT_TRUE(GetScrollBarInfo(hwnd, OBJID_VSCROLL, &sb));
  const RECT& bar = sb.rcScrollBar;
  int x = (bar.left + bar.right) / 2;
  int arrow = bar.right - bar.left;
  int from = bar.top + (sb.xyThumbTop + sb.xyThumbBottom) / 2;
  int to = bar.top + arrow + static_cast<int>((bar.bottom - bar.top - 2 * arrow) * fraction);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto input = [&](int px, int py, DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = px * 65535 / (sw - 1);
    in.mi.dy = py * 65535 / (sh - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return in;
  };
  std::vector<INPUT> steps = {input(x, from, 0), input(x, from, MOUSEEVENTF_LEFTDOWN),
                              input(x, (from + to) / 2, 0), input(x, to, 0), input(x, to, MOUSEEVENTF_LEFTUP)};
  size_t next = 0;
  TTimer timer(nullptr, "tmDrag", 60);
  timer.OnTimer = [&](TTimer&) {
    if (next < steps.size()) SendInput(1, &steps[next++], sizeof(INPUT));
  };
  timer.SetEnabled(true);
  const ULONGLONG start = GetTickCount64();
  while (next < steps.size() && GetTickCount64() - start < 20000) {
    Application().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  timer.SetEnabled(false);
  for (int i = 0; i < 10; ++i) {
    Application().ProcessMessages();
    Sleep(10);
  }
}

// The grid's menu commands work on the current row, so a right-click makes the row under the
// mouse current (and tells the click handler) before the menu opens; a right-click on the
// title row moves nothing.
TEST_F(Grid, ARightClickMakesTheRowUnderTheMouseCurrentBeforeTheMenuOpens) {
  TForm form(nullptr, "GridHost");
  form.SetClientSize(300, 200);
  auto* grid = new TDrawGrid(&form, "dgRows");
  grid->SetBounds(0, 0, 300, 200);
  grid->SetColCount(2);
  grid->SetRowCount(6);
  TPopupMenu menu(&form, "pmRows");
  new TMenuItem(&menu, "N1", "Quarantine");
  grid->PopupMenu = &menu;
  int clicks = 0, rowAtPopup = -1, popups = 0;
  grid->OnClick = [&](TControl&) { ++clicks; };
  menu.OnPopup = [&](TPopupMenu&) {
    ++popups;
    rowAtPopup = grid->Row();
  };
  form.Show();
  Application().ProcessMessages();
  grid->SetRow(1);
  struct Row {
    const char* name;
    int col, row;
    int expectedRow, expectedClicks;
  } rows[] = {
      {"a row below the current one", 1, 4, 4, 1},
      {"the current row again", 0, 4, 4, 1},
      {"a row above", 0, 2, 2, 1},
      {"the title row", 1, 0, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clicks = popups = 0;
    rowAtPopup = -1;
    unanswered_.clear();
    ASSERT_TRUE(grid->RightClickCell(r.col, r.row));
    EXPECT_EQ(grid->Row(), r.expectedRow);
    EXPECT_EQ(clicks, r.expectedClicks);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(rowAtPopup, r.expectedRow);
    ASSERT_EQ(unanswered_.size(), 1u);
    EXPECT_EQ(unanswered_[0], "the pop-up menu 'pmRows'");
  }
  unanswered_.clear();
}

TEST_F(Grid, DraggingTheThumbPastRow65535ShowsTheRowUnderIt) {
  TForm form(nullptr, "GridHost");
  form.SetClientSize(300, 320);
  auto* grid = new TDrawGrid(&form, "dgRows");
  grid->SetBounds(0, 0, 300, 320);
  grid->SetColCount(2);
  grid->SetRowCount(100001);
  form.Show();
  Application().ProcessMessages();
  DragThumb(grid->Handle(), 1.0);
  int last = grid->RowCount() - 1;
  // The last page: its bottom row is the grid's last.
  EXPECT_GT(grid->TopRow(), 65535);
  EXPECT_GE(grid->TopRow(), last - 20);
  DragThumb(grid->Handle(), 0.8);
  EXPECT_NEAR(grid->TopRow(), 80000, 2000);
}

}  // namespace
}  // namespace ytktest
