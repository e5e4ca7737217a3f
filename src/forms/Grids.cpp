// The owner-drawn grid: fixed title row drawn as buttons, row scrolling, column sizing.
#include "forms/Grids.h"

#include <commctrl.h>

#include <algorithm>

namespace ytk::forms {

// Draws a table of cells and turns mouse, keyboard and scroll messages into changes of the current
// cell, the first visible row and the column widths. OnMessage is the entry: clicks and movement
// keys go through MoveTo, which clamps the target, lets OnSelectCell refuse it and scrolls the row
// into view. Paint lends its canvas to DrawCell, and DrawCellText works only while such a canvas
// is set; it records shortened texts, which mouse moves later show as hints. FitColumn runs the
// same drawing code to measure instead. The value list feeds "key=value" lines through that path.
TDrawGrid::TDrawGrid(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
                  parent ? parent->Handle() : nullptr);
  colWidths_.assign(5, 64);
  UpdateScroll();
}

// At least one column remains, so col_ can always be a valid index. Existing widths are kept and
// new columns get 64; with col_ 4, a count of 3 moves it to 2.
void TDrawGrid::SetColCount(int n) {
  colWidths_.resize(static_cast<size_t>(std::max(n, 1)), 64);
  col_ = std::min(col_, ColCount() - 1);
  UpdateScroll();
  Invalidate();
}

// The count never falls below the fixed rows. With one fixed row and row_ 9, a count of 5 moves
// the current row to 4; a row cleared by ClearRow stays cleared.
void TDrawGrid::SetRowCount(int n) {
  rowCount_ = std::max(n, FixedRows);
  if (row_ >= rowCount_) row_ = std::max(FixedRows, rowCount_ - 1);
  topRow_ = std::clamp(topRow_, FixedRows, std::max(FixedRows, rowCount_ - 1));
  UpdateScroll();
  Invalidate();
}

int TDrawGrid::ColWidth(int col) const {
  return col >= 0 && col < ColCount() ? colWidths_[static_cast<size_t>(col)] : 0;
}

// A negative width becomes 0, and MouseToCell never finds a column of width 0.
void TDrawGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  colWidths_[static_cast<size_t>(col)] = std::max(width, 0);
  UpdateScroll();
  Invalidate();
}

// Selection by code does not ask OnSelectCell, so it cannot be refused.
void TDrawGrid::SetRow(int row) { MoveTo(col_, row, false); }

// The row just above the first data row stands for no selection: Paint marks no data cell as
// current, and the Down key then moves to the first data row.
void TDrawGrid::ClearRow() {
  row_ = FixedRows - 1;
  Invalidate();
}
// Without a current row only the column changes; MoveTo would clamp the row to the first data row
// and so select it.
void TDrawGrid::SetCol(int col) {
  if (HasRow()) {
    MoveTo(col, row_, false);
    return;
  }
  col_ = std::clamp(col, 0, ColCount() - 1);
  Invalidate();
}

// Counts whole rows below the fixed ones: height 205, rows of 20 and one fixed row give 185 / 20 =
// 9. The minimum of 1 keeps paging and scrolling moving in a very low window.
int TDrawGrid::VisibleRows() const {
  int h = ClientHeight() - FixedRows * DefaultRowHeight;
  return std::max(1, h / std::max(1, DefaultRowHeight));
}

void TDrawGrid::MoveTo(int col, int row, bool notify) {
  // With no data rows the upper bound of the row clamp would lie below its lower bound, which
  // std::clamp does not allow.
  if (rowCount_ <= FixedRows) return;
  col = std::clamp(col, 0, ColCount() - 1);
  row = std::clamp(row, FixedRows, rowCount_ - 1);
  // The handler gets clamped coordinates and is asked before anything changes, so a refusal leaves
  // cell and scroll position untouched.
  if (notify && OnSelectCell) {
    bool can = true;
    OnSelectCell(*this, col, row, can);
    if (!can) return;
  }
  col_ = col;
  row_ = row;
  if (row_ < topRow_) topRow_ = row_;
  // Scrolls just far enough to make the row the last whole one: row 12 with 9 visible rows gives a
  // top row of 4, showing 4 to 12.
  if (row_ >= topRow_ + VisibleRows()) topRow_ = row_ - VisibleRows() + 1;
  UpdateScroll();
  Invalidate();
}

// Gives an empty rectangle for a cell that does not exist or is scrolled off above; a row below
// the window still gets its place there. With one fixed row, top row 4 and height 20, row 6 starts
// at (1 + 6 - 4) * 20 = 60.
RECT TDrawGrid::CellRect(int col, int row) const {
  RECT r{0, 0, 0, 0};
  if (col < 0 || col >= ColCount() || row < 0 || row >= rowCount_) return r;
  int x = -leftPixel_;
  for (int c = 0; c < col; ++c) x += colWidths_[static_cast<size_t>(c)];
  int y;
  if (row < FixedRows) y = row * DefaultRowHeight;
  else if (row < topRow_) return r;
  else y = (FixedRows + row - topRow_) * DefaultRowHeight;
  r = {x, y, x + colWidths_[static_cast<size_t>(col)], y + DefaultRowHeight};
  return r;
}

// The inverse of CellRect: with one fixed row, top row 4 and height 20, y 65 is band 3 and so row
// 4 + (3 - 1) = 6. On false, col and row keep their values.
bool TDrawGrid::MouseToCell(int x, int y, int* col, int* row) const {
  // Division rounds towards zero, so a slightly negative y would otherwise count as the first row.
  if (y < 0 || x < 0) return false;
  int r = y / std::max(1, DefaultRowHeight);
  r = r < FixedRows ? r : topRow_ + (r - FixedRows);
  if (r >= rowCount_) return false;
  int cx = -leftPixel_;
  for (int c = 0; c < ColCount(); ++c) {
    int w = colWidths_[static_cast<size_t>(c)];
    if (x >= cx && x < cx + w) {
      *col = c;
      *row = r;
      return true;
    }
    cx += w;
  }
  return false;
}

// Answers the column whose right edge lies within 2 pixels of x, in the fixed rows only, or -1.
// When edges lie close together the leftmost column wins.
int TDrawGrid::SizingColumnAt(int x, int y) const {
  if (!(Options & goColSizing) || y >= FixedRows * DefaultRowHeight) return -1;
  int cx = -leftPixel_;
  for (int c = 0; c < ColCount(); ++c) {
    cx += colWidths_[static_cast<size_t>(c)];
    if (std::abs(x - cx) <= 2) return c;
  }
  return -1;
}

void TDrawGrid::UpdateScroll() {
  if (!Handle()) return;
  // SIF_DISABLENOSCROLL greys the vertical bar instead of hiding it, so the client width does not
  // jump as rows come and go.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  si.nMin = FixedRows;
  si.nMax = std::max(FixedRows, rowCount_ - 1);
  si.nPage = static_cast<UINT>(VisibleRows());
  si.nPos = topRow_;
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  int total = 0;
  for (int w : colWidths_) total += w;
  // The range includes its maximum, hence total - 1: columns of 300 in a client width of 300 give
  // 0..299 with a page of 300, and no bar is needed.
  SCROLLINFO sh{sizeof sh, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, total - 1),
                static_cast<UINT>(std::max(1, ClientWidth())), leftPixel_, 0};
  SetScrollInfo(Handle(), SB_HORZ, &sh, TRUE);
}

void TDrawGrid::DrawCell(int col, int row, const RECT& rect, int state) {
  if (OnDrawCell) OnDrawCell(*this, col, row, rect, state);
}

void TDrawGrid::DrawCellText(const RECT& rect, const std::string& text, int indent, TCellEllipsis ellipsis) {
  TCanvas* c = canvas_;
  if (!c) return;
  // Measuring selects the cell's font and colour into the canvas too.
  const int width = text.empty() ? 0 : c->TextWidth(text);
  // The sum mirrors the room computed below, which loses the indent and one margin on each side,
  // so a column of this width just holds the text.
  if (measuring_) {
    measured_ = std::max(measured_, indent + width + 2 * kCellMargin);
    return;
  }
  const std::pair<int, int> cell{drawCol_, drawRow_};
  RECT room{rect.left + indent + kCellMargin, rect.top, rect.right - kCellMargin, rect.bottom};
  // A column that runs past the grid's edge shows only what lies inside: the text is cut there,
  // with its ellipsis, so a cut hash never reads as a whole shorter one.
  RECT client{};
  if (Handle() && GetClientRect(Handle(), &client) && client.right > 0)
    room.right = std::min<LONG>(room.right, client.right - kCellMargin);
  const bool cut = width > room.right - room.left;
  // Recorded before the exit for missing room, so even a column too narrow to draw anything can
  // show its text as a hint.
  if (cut && drawCol_ >= 0) cut_[cell] = text;
  if (text.empty() || room.right <= room.left) return;
  UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  std::string shown = text;
  // A path cut in its middle keeps the file name and loses whole folders, cut at a backslash; a
  // text without folders (or a name alone too long) is cut at its end.
  const size_t last = text.rfind('\\');
  bool pathFitted = false;
  if (cut && ellipsis == TCellEllipsis::Path && last != std::string::npos) {
    const int has = room.right - room.left;
    const std::string tail = "..." + text.substr(last);
    // Tries the longest beginning first. For C:\a\b\file.txt the candidates are C:\a\...\file.txt,
    // then C:\...\file.txt, and after the loop ...\file.txt alone.
    for (size_t at = last; at-- > 0 && !pathFitted;) {
      if (text[at] != '\\') continue;
      const std::string s = text.substr(0, at + 1) + tail;
      if (c->TextWidth(s) <= has) shown = s, pathFitted = true;
    }
    if (!pathFitted && c->TextWidth(tail) <= has) shown = tail, pathFitted = true;
  }
  // Only a text that no folder cut has fitted is left to DrawText to shorten at its end.
  if (cut && !pathFitted) flags |= DT_MODIFYSTRING | DT_END_ELLIPSIS;
  // DT_MODIFYSTRING writes the shortened text back, ellipsis and terminator included.
  shown.append(5, '\0');
  DrawTextA(c->Handle(), shown.data(), -1, &room, flags);
  // Drops the padding and whatever follows the terminator, so the record holds just the text as
  // drawn.
  shown.resize(std::char_traits<char>::length(shown.c_str()));
  if (drawCol_ >= 0) shown_[cell] = shown;
}

// Empty means the text fitted, or the latest paint did not draw that cell.
std::string TDrawGrid::CutCellText(int col, int row) const {
  auto it = cut_.find({col, row});
  return it == cut_.end() ? std::string() : it->second;
}

// Speaks of the latest paint only; a cell it skipped or had no room for gives an empty string.
std::string TDrawGrid::ShownCellText(int col, int row) const {
  auto it = shown_.find({col, row});
  return it == shown_.end() ? std::string() : it->second;
}

// Goes through all rows, not just the visible ones, so the cost grows with the row count and
// OnDrawCell is called for rows off screen.
void TDrawGrid::FitColumn(int col) {
  if (col < 0 || col >= ColCount() || !Handle()) return;
  // The cells are drawn once more onto a surface nobody sees, with room for any text: their
  // texts measure themselves instead of drawing.
  HDC screen = GetDC(Handle());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 1, 1);
  ReleaseDC(Handle(), screen);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  measured_ = 0;
  {
    TCanvas canvas(dc);
    canvas_ = &canvas;
    measuring_ = true;
    const RECT wide{0, 0, 32767, DefaultRowHeight};
    for (int row = 0; row < rowCount_; ++row) {
      // Reset for each row, since drawing one cell may change the canvas font, and a bold left
      // over would widen the next.
      canvas.Font = Font();
      drawCol_ = col;
      drawRow_ = row;
      DrawCell(col, row, wide, row < FixedRows ? gdFixed : 0);
    }
    // The canvas is about to be destroyed; clearing the pointer makes a later DrawCellText return
    // at once. The inner block ends here so that the canvas restores its font before the context
    // is deleted.
    measuring_ = false;
    canvas_ = nullptr;
    drawCol_ = drawRow_ = -1;
  }
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  // Still 0 when no cell called DrawCellText; the column then keeps its width.
  if (measured_ > 0) SetColWidth(col, measured_);
}

// The full text of a shortened cell takes precedence over the grid's own hint.
void TDrawGrid::ShowCellHint(int x, int y) {
  int c = 0, r = 0;
  std::string text = MouseToCell(x, y, &c, &r) ? CutCellText(c, r) : std::string();
  if (text.empty()) text = Hint();
  // Runs on mouse moves; without this exit each one would remove the tip and restart its delay.
  if (text == hintShown_) return;
  hintShown_ = text;
  HWND tip = HintWindowOf(this);
  if (!tip) return;
  // The grid's one tool changes its text: the old tip goes, the new one shows after the delay.
  TOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  // Window and id together name the tool, so the removal and the addition below must use the same
  // pair.
  ti.hwnd = GetParent(Handle()) ? GetParent(Handle()) : Handle();
  ti.uId = reinterpret_cast<UINT_PTR>(Handle());
  ti.lpszText = const_cast<char*>(hintShown_.c_str());
  SendMessageA(tip, TTM_POP, 0, 0);
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  // With nothing to show the tool stays removed, and no empty tip appears.
  if (!hintShown_.empty()) SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void TDrawGrid::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  RECT client;
  GetClientRect(Handle(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  TCanvas canvas(dc);
  canvas_ = &canvas;
  // The records describe one paint only; entries from before a scroll or a change of data would
  // give wrong hints.
  cut_.clear();
  shown_.clear();
  // Reaches one row past the whole ones, for the row cut off at the bottom: top row 4 with 9
  // visible rows draws up to 13.
  int lastRow = std::min(rowCount_ - 1, topRow_ + VisibleRows());
  auto drawRow = [&](int row) {
    for (int col = 0; col < ColCount(); ++col) {
      RECT r = CellRect(col, row);
      if (r.right <= 0 || r.left >= client.right) continue;
      bool fixed = row < FixedRows;
      int state = fixed ? gdFixed : 0;
      // With goRowSelect every cell of the row counts as current, otherwise only the one in the
      // current column.
      bool current = row == row_ && ((Options & goRowSelect) || col == col_);
      if (current && !fixed) state |= gdSelected | (Focused() ? gdFocused : 0);
      canvas.Font = Font();
      if (fixed) {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
        canvas.BrushColor = clDefault;
      } else {
        bool highlight = current && ((Options & goDrawFocusSelected) || (Options & goRowSelect));
        canvas.BrushColor = highlight ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
        canvas.Font.Color = highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : clDefault;
        canvas.FillRect(r);
        canvas.Font.Color = highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : clDefault;
      }
      // Tells DrawCellText under which cell to record its text; -1 afterwards means no cell is
      // being drawn.
      drawCol_ = col;
      drawRow_ = row;
      DrawCell(col, row, r, state);
      drawCol_ = drawRow_ = -1;
      // The lines come after the cell's content and use its last pixel column and row, so a
      // handler that fills the whole rectangle does not erase them.
      if (!fixed && (Options & (goVertLine | goHorzLine))) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, pen);
        if (Options & goVertLine) {
          MoveToEx(dc, r.right - 1, r.top, nullptr);
          LineTo(dc, r.right - 1, r.bottom);
        }
        if (Options & goHorzLine) {
          MoveToEx(dc, r.left, r.bottom - 1, nullptr);
          LineTo(dc, r.right, r.bottom - 1);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
      }
      if (current && !fixed && Focused() && !(Options & goRowSelect)) DrawFocusRect(dc, &r);
    }
  };
  for (int row = 0; row < FixedRows && row < rowCount_; ++row) drawRow(row);
  for (int row = topRow_; row <= lastRow; ++row) drawRow(row);
  canvas_ = nullptr;
  EndPaint(Handle(), &ps);
}

// Sends real button messages, so selection, sizing and handlers run as for a user's click and have
// finished on return. x counts from the cell's left edge; a negative one means the middle. A cell
// without a visible width, or scrolled off above, gives false.
bool TDrawGrid::ClickCell(int col, int row, int x) {
  if (!CanUserReach()) return false;
  RECT r = CellRect(col, row);
  if (r.right <= r.left) return false;
  int px = x < 0 ? (r.left + r.right) / 2 : r.left + x;
  LPARAM at = MAKELPARAM(px, (r.top + r.bottom) / 2);
  SendMessageA(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(Handle(), WM_LBUTTONUP, 0, at);
  return true;
}

bool TDrawGrid::RightClickCell(int col, int row) {
  if (!CanUserReach()) return false;
  RECT r = CellRect(col, row);
  if (r.right <= r.left) return false;
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageA(Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
  SendMessageA(Handle(), WM_RBUTTONUP, 0, at);
  return true;
}

bool TDrawGrid::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Read as signed: while the mouse is captured, positions left of or above the window are
  // negative.
  int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  switch (msg) {
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    // Paint fills the whole client area itself; erasing it first would only flicker.
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_SIZE:
      UpdateScroll();
      Invalidate();
      break;
    // Without this a dialog's keyboard handling would take the arrow keys to move between
    // controls.
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    case WM_SETCURSOR:
      // Here lp carries a hit-test code, not a position, so the pointer is asked for its place.
      if (LOWORD(lp) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(Handle(), &p);
        if (SizingColumnAt(p.x, p.y) >= 0) {
          SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE)));
          result = TRUE;
          return true;
        }
      }
      break;
    case WM_LBUTTONDOWN: {
      SetFocus();
      int sc = SizingColumnAt(x, y);
      // A press on a column edge only starts sizing: no cell is selected and no mouse handler
      // runs. The capture keeps moves and the release coming when the pointer leaves the grid.
      if (sc >= 0) {
        sizingCol_ = sc;
        sizingStart_ = x;
        sizingWidth_ = ColWidth(sc);
        SetCapture(Handle());
        result = 0;
        return true;
      }
      int c = 0, r = 0;
      if (MouseToCell(x, y, &c, &r)) {
        if (r < FixedRows) {
          // Only remembered here; the title cell counts as clicked if the button is also released
          // over it, as with a push button.
          fixedDownCol_ = c;
          fixedDownRow_ = r;
        } else {
          // The current cell moves first, so the mouse-down handler sees the clicked cell.
          MoveTo(c, r, true);
        }
      }
      if (OnMouseDown) OnMouseDown(*this, mbLeft, KeyShiftState(), x, y);
      if (MouseToCell(x, y, &c, &r) && r >= FixedRows && OnClick) OnClick(*this);
      result = 0;
      return true;
    }
    case WM_RBUTTONDOWN: {
      // The pop-up menu's commands work on the current row: the row under the mouse becomes
      // it before the menu opens (on the button's release).
      SetFocus();
      int c = 0, r = 0;
      if (MouseToCell(x, y, &c, &r) && r >= FixedRows) {
        MoveTo(c, r, true);
        if (OnClick) OnClick(*this);
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (sizingCol_ >= 0) {
        // Measured from where the drag began: width 64 pressed at x 100 and now at 130 gives 94.
        // The minimum of 4 leaves an edge to grab again.
        SetColWidth(sizingCol_, std::max(4, sizingWidth_ + x - sizingStart_));
        result = 0;
        return true;
      }
      ShowCellHint(x, y);
      break;
    // The second press of a double click arrives as this message instead of a button-down, so no
    // sizing starts and the fitted width stays.
    case WM_LBUTTONDBLCLK: {
      const int sc = SizingColumnAt(x, y);
      if (sc >= 0) {
        FitColumn(sc);
        result = 0;
        return true;
      }
      break;
    }
    case WM_LBUTTONUP: {
      if (sizingCol_ >= 0) {
        sizingCol_ = -1;
        ReleaseCapture();
        result = 0;
        return true;
      }
      int c = 0, r = 0;
      if (fixedDownCol_ >= 0 && MouseToCell(x, y, &c, &r) && c == fixedDownCol_ && r == fixedDownRow_ &&
          OnFixedCellClick)
        OnFixedCellClick(*this, c, r);
      // Forgotten wherever the release happened, so a later one cannot complete an old press.
      fixedDownCol_ = fixedDownRow_ = -1;
      result = 0;
      return true;
    }
    case WM_KEYDOWN: {
      int page = VisibleRows();
      // Lets the code below tell a real change of row from a move that was refused, stopped at an
      // end or went sideways.
      const int rowBefore = row_;
      switch (wp) {
        case VK_UP: MoveTo(col_, row_ - 1, true); break;
        case VK_DOWN: MoveTo(col_, row_ + 1, true); break;
        case VK_LEFT: MoveTo(col_ - 1, row_, true); break;
        case VK_RIGHT: MoveTo(col_ + 1, row_, true); break;
        case VK_PRIOR: MoveTo(col_, row_ - page, true); break;
        case VK_NEXT: MoveTo(col_, row_ + page, true); break;
        case VK_HOME: MoveTo(col_, FixedRows, true); break;
        case VK_END: MoveTo(col_, rowCount_ - 1, true); break;
        // Other keys go to the base class and skip the row check and the OnKeyDown call below.
        default: return TControl::OnMessage(msg, wp, lp, result);
      }
      // A row chosen by the keys is chosen as by a click: what follows the row follows it.
      if (row_ != rowBefore && OnClick) OnClick(*this);
      if (OnKeyDown) {
        uint16_t key = static_cast<uint16_t>(wp);
        OnKeyDown(*this, key, KeyShiftState());
      }
      result = 0;
      return true;
    }
    case WM_VSCROLL: {
      int top = ScrollRequest(Handle(), SB_VERT, wp, topRow_, 1, VisibleRows(), FixedRows, rowCount_);
      // The last position still fills the window: 30 rows with 9 visible stop at 21, showing 21 to
      // 29. Scrolling leaves the current row alone, even out of sight.
      topRow_ = std::clamp(top, FixedRows, std::max(FixedRows, rowCount_ - VisibleRows()));
      UpdateScroll();
      Invalidate();
      result = 0;
      return true;
    }
    case WM_HSCROLL: {
      int total = 0;
      for (int w : colWidths_) total += w;
      int left = ScrollRequest(Handle(), SB_HORZ, wp, leftPixel_, 16, ClientWidth(), 0, total);
      leftPixel_ = std::clamp(left, 0, std::max(0, total - ClientWidth()));
      UpdateScroll();
      Invalidate();
      result = 0;
      return true;
    }
    // One row for each wheel message whatever its distance; a positive distance means the wheel
    // turned away from the user.
    case WM_MOUSEWHEEL:
      SendMessageA(Handle(), WM_VSCROLL, static_cast<short>(HIWORD(wp)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      result = 0;
      return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

// The columns must exist before their widths are set, because SetColWidth ignores an unknown
// column.
TValueListEditor::TValueListEditor(TControl* parent, std::string name) : TDrawGrid(parent, std::move(name)) {
  SetColCount(2);
  SetColWidth(0, 120);
  SetColWidth(1, 240);
  Options = goFixedLines | goVertLine | goHorzLine | goColSizing;
  SetRowCount(2);
}

// The line at index i appears in row i + FixedRows, an offset DrawCell takes off again.
void TValueListEditor::SetStrings(const std::vector<std::string>& lines) {
  strings_ = lines;
  SetRowCount(static_cast<int>(strings_.size()) + FixedRows);
  Invalidate();
}

// Splits at the first equals sign: "a=b=c" has the key "a" and the value "b=c". A line without one
// is all key, and an index out of range gives an empty string, so a row with no line behind it is
// drawn blank.
std::string TValueListEditor::Key(int index) const {
  if (index < 0 || index >= static_cast<int>(strings_.size())) return std::string();
  const std::string& s = strings_[static_cast<size_t>(index)];
  size_t eq = s.find('=');
  return eq == std::string::npos ? s : s.substr(0, eq);
}

// Empty for a bad index, a line without an equals sign and one that ends in it; the result does
// not tell these apart.
std::string TValueListEditor::Value(int index) const {
  if (index < 0 || index >= static_cast<int>(strings_.size())) return std::string();
  const std::string& s = strings_[static_cast<size_t>(index)];
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

void TValueListEditor::DrawCell(int col, int row, const RECT& rect, int state) {
  std::string text;
  if (row < FixedRows) text = TitleCaptions[col == 0 ? 0 : 1];
  else text = col == 0 ? Key(row - FixedRows) : Value(row - FixedRows);
  DrawCellText(rect, text);
  // The base class calls OnDrawCell, so a handler runs after the text and can draw over it.
  TDrawGrid::DrawCell(col, row, rect, state);
}

}  // namespace ytk::forms
