// The owner-drawn grid over lists of many rows, scrolled as a user scrolls it.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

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

int GridLuma(COLORREF c) { return GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11; }

// The columns of a cell's rectangle (less its bottom grid line) that hold dark text ink: the
// light grid lines and the white background do not count.
std::vector<bool> CellInk(TDrawGrid& grid, int col, int row) {
  RedrawWindow(grid.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Application().ProcessMessages();
  const RECT r = grid.CellRect(col, row);
  HDC dc = GetDC(grid.Handle());
  std::vector<bool> ink(static_cast<size_t>(r.right - r.left));
  for (int x = r.left; x < r.right; ++x)
    for (int y = r.top; y < r.bottom - 1; ++y)
      if (GridLuma(GetPixel(dc, x, y)) < 100 * 100) ink[static_cast<size_t>(x - r.left)] = true;
  ReleaseDC(grid.Handle(), dc);
  return ink;
}

// What the form's hint window holds for the grid's tool ("" without one).
std::string GridToolText(TForm& form, TDrawGrid& grid) {
  HWND tip = HintWindowOf(&form);
  if (!tip) return "";
  char text[512] = {};
  TOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.hwnd = form.Handle();
  ti.uId = reinterpret_cast<UINT_PTR>(grid.Handle());
  ti.lpszText = text;
  if (!SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti))) return "";
  ti.lpszText = text;
  SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  return text;
}

// Values a grid cannot show whole keep a margin from both edges of their cell and end in an
// ellipsis (a path keeps its file name), so they never run into the next cell; the whole text
// is the cell's hint, and a double click on the divider gives the column its widest text.
TEST_F(Grid, CutCellTextsKeepAMarginEndInAnEllipsisAndShowWholeAsAHint) {
  const std::string kLong = "Copyright (c) 1993-2025 WWWWWWWWWWWW";
  const std::string kPath = "C:\\Windows\\System32\\drivers\\etc\\hosts";
  const std::string kShort = "ab";
  TForm form(nullptr, "GridHost");
  form.SetClientSize(600, 120);
  auto* grid = new TValueListEditor(&form, "vlCells");
  grid->SetBounds(0, 0, 480, 60);
  grid->SetColWidth(0, 90);
  grid->SetColWidth(1, 90);
  grid->SetStrings({kLong + "=" + kShort, kShort + "=" + kLong});
  auto* paths = new TDrawGrid(&form, "dgPaths");
  paths->SetBounds(0, 60, 400, 60);
  paths->SetColCount(1);
  paths->SetColWidth(0, 120);
  paths->SetRowCount(2);
  paths->OnDrawCell = [&](TDrawGrid& g, int, int row, const RECT& r, int) {
    if (row == 1) g.DrawCellText(r, kPath, 0, TCellEllipsis::Path);
  };
  // A column wider than its grid: the grid's edge cuts the text, and the ellipsis says so.
  auto* edge = new TDrawGrid(&form, "dgEdge");
  edge->SetBounds(400, 60, 100, 60);
  edge->SetColCount(1);
  edge->SetColWidth(0, 300);
  edge->SetRowCount(2);
  edge->OnDrawCell = [&](TDrawGrid& g, int, int row, const RECT& r, int) {
    if (row == 1) g.DrawCellText(r, "0123456789ABCDEF0123456789ABCDEF");
  };
  // The focus elsewhere: the focused cell's dotted frame is no text.
  auto* button = new TButton(&form, "btElsewhere", "OK");
  button->SetBounds(500, 0, 90, 24);
  form.Show();
  button->SetFocus();
  Application().ProcessMessages();

  const int m = TDrawGrid::kCellMargin;
  struct Cell {
    const char* name;
    int col, row;
    bool cut;
  } kCells[] = {
      {"a long key", 0, 1, true}, {"a short value", 1, 1, false},
      {"a short key", 0, 2, false}, {"a long value", 1, 2, true},
  };
  for (const Cell& c : kCells) {
    SCOPED_TRACE(c.name);
    const std::vector<bool> ink = CellInk(*grid, c.col, c.row);
    ASSERT_GT(ink.size(), static_cast<size_t>(2 * m + 1));
    for (int x = 0; x < m; ++x) EXPECT_FALSE(ink[static_cast<size_t>(x)]) << "ink at the left edge, x=" << x;
    // The last of them is the grid line.
    for (size_t x = ink.size() - m; x < ink.size(); ++x) EXPECT_FALSE(ink[x]) << "ink at the right edge, x=" << x;
    EXPECT_NE(std::find(ink.begin(), ink.end(), true), ink.end()) << "no text drawn";
    const std::string whole = c.cut ? kLong : kShort;
    const std::string shown = grid->ShownCellText(c.col, c.row);
    if (c.cut) {
      ASSERT_GT(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
      EXPECT_EQ(whole.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
      EXPECT_EQ(grid->CutCellText(c.col, c.row), whole);
    } else {
      EXPECT_EQ(shown, whole);
      EXPECT_EQ(grid->CutCellText(c.col, c.row), "");
    }
  }

  RedrawWindow(paths->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const std::string path = paths->ShownCellText(0, 1);
  EXPECT_NE(path.find("..."), std::string::npos) << path;
  EXPECT_EQ(path.substr(path.size() - 6), "\\hosts") << path;
  EXPECT_EQ(path.substr(0, 3), "C:\\") << path;
  // Whole folders go: the ellipsis follows a backslash, never half a folder name.
  ASSERT_GT(path.find("..."), 0u);
  EXPECT_EQ(path[path.find("...") - 1], '\\') << path;
  RedrawWindow(edge->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const std::string hash = edge->ShownCellText(0, 1);
  ASSERT_GT(hash.size(), 3u);
  EXPECT_EQ(hash.substr(hash.size() - 3), "...") << hash;
  EXPECT_EQ(edge->CutCellText(0, 1), "0123456789ABCDEF0123456789ABCDEF");

  // The hint follows the mouse from cell to cell: the whole text of a cut one, none otherwise.
  auto hover = [&](int col, int row) {
    const RECT r = grid->CellRect(col, row);
    SendMessageA(grid->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return GridToolText(form, *grid);
  };
  EXPECT_EQ(hover(1, 2), kLong);
  EXPECT_EQ(hover(1, 1), "");
  EXPECT_EQ(hover(0, 1), kLong);

  // A double click on the divider right of the value column fits it to the long value.
  const RECT title = grid->CellRect(1, 0);
  SendMessageA(grid->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(title.right, (title.top + title.bottom) / 2));
  EXPECT_GT(grid->ColWidth(1), 90);
  RedrawWindow(grid->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(grid->CutCellText(1, 2), "");
  EXPECT_EQ(grid->ShownCellText(1, 2), kLong);
  const std::vector<bool> fitted = CellInk(*grid, 1, 2);
  for (size_t x = fitted.size() - m; x < fitted.size(); ++x) EXPECT_FALSE(fitted[x]) << "x=" << x;
  // No wider than the text and its margins need.
  const int lastInk = static_cast<int>(fitted.rend() - std::find(fitted.rbegin(), fitted.rend(), true)) - 1;
  EXPECT_LE(grid->ColWidth(1), lastInk + 1 + m + 2);
}

}  // namespace
}  // namespace ytktest
