// The syntax memo's highlighting and painting: the highlighter's line states and styles, the
// scroll bars, and a screenful of lines drawn at a time with the gutter and the footer.
#include "forms/SyntaxMemo.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ytk::forms {

namespace {
// Draws the memo and keeps the highlighter's state per line up to date. Paint walks the lines from
// top_ down; for each it asks LineStyles for one style per byte, which first makes EnsureStates
// work out the state that line begins in. It then expands tabs into columns and draws runs of
// equal look on a fixed grid of charWidth_ by lineHeight_. Scrolling, the system caret and
// CellRect share that grid through top_ and leftCols_, so a change to one formula must be made in
// all of them. The footer lies outside the client area and is painted separately through a window
// DC.
constexpr TColor kErrorBack = kSyntaxErrorLineBack;
constexpr TColor kErrorMark = RGB(200, 0, 0);
}  // namespace

// ---- highlighting

void TSyntaxMemo::SetHighlighter(TSyntaxHighlighter highlighter) {
  // The first line begins in state 0 whatever the highlighter, so one state stays valid. The rest
  // came from the old highlighter, and INT_MAX in changedTo_ keeps EnsureStates from taking a
  // chance match with them as proof that the lines below are right.
  highlighter_ = std::move(highlighter);
  statesValid_ = 1;
  changedTo_ = INT_MAX;
  Invalidate();
}

void TSyntaxMemo::SetStyle(int style, const TSyntaxStyle& look) {
  if (style < 0) return;
  // Styles may be set in any order: setting style 5 first grows the table to six entries, and
  // those skipped hold the default look until they are set.
  if (static_cast<size_t>(style) >= styles_.size()) styles_.resize(static_cast<size_t>(style) + 1);
  styles_[static_cast<size_t>(style)] = look;
  Invalidate();
}

void TSyntaxMemo::EnsureStates(int upTo) {
  upTo = std::min(upTo, LineCount() - 1);
  std::vector<TSyntaxToken> scratch;
  while (statesValid_ <= upTo) {
    int l = statesValid_ - 1;
    scratch.clear();
    int next = highlighter_ ? highlighter_(lines_[l], states_[l], scratch) : 0;
    // Past the changed lines, a line that begins as it began before: so do all below it.
    if (l >= changedTo_ && states_[l + 1] == next) {
      statesValid_ = LineCount();
      return;
    }
    states_[l + 1] = next;
    ++statesValid_;
  }
}

// Answers one style per byte of the line, 0 where no token lies. For "if x" and a token of start
// 0, length 2 and style 1 the result is 1, 1, 0, 0. Line must exist, since it is not checked here
// as it is in StyleAt.
std::vector<int> TSyntaxMemo::LineStyles(int line) {
  std::vector<int> styles(lines_[line].size(), 0);
  if (!highlighter_) return styles;
  EnsureStates(line);
  std::vector<TSyntaxToken> tokens;
  highlighter_(lines_[line], states_[line], tokens);
  for (const TSyntaxToken& t : tokens) {
    // A token that runs past the line is cut at its end; where tokens overlap, the later one wins.
    size_t end = std::min(styles.size(), t.start + t.length);
    for (size_t i = t.start; i < end; ++i) styles[i] = t.style;
  }
  return styles;
}

int TSyntaxMemo::StyleAt(int line, int column) {
  if (line < 0 || line >= LineCount() || column < 0 || column >= static_cast<int>(lines_[line].size())) return 0;
  return LineStyles(line)[static_cast<size_t>(column)];
}

TSyntaxStyle TSyntaxMemo::LookAt(int line, int column) {
  const int style = StyleAt(line, column);
  // A negative style turns into a huge size_t and so gets the default look too.
  return static_cast<size_t>(style) < styles_.size() ? styles_[static_cast<size_t>(style)] : TSyntaxStyle{};
}

RECT TSyntaxMemo::CellRect(int line, int column) const {
  RECT r{};
  if (line < top_ || line >= LineCount() || column < 0 || column >= static_cast<int>(lines_[line].size())) return r;
  const int visual = VisualCol(line, column) - leftCols_;
  const int y = (line - top_) * lineHeight_;
  // A row cut off by the bottom edge counts as out of view here, though Paint still draws its
  // upper part.
  if (visual < 0 || y + lineHeight_ > ClientHeight()) return r;
  r.left = TextLeft() + visual * charWidth_;
  r.top = y;
  r.right = r.left + charWidth_;
  r.bottom = y + lineHeight_;
  return r;
}

std::string TSyntaxMemo::FooterText() const {
  std::string t = std::to_string(CaretRow()) + ":" + std::to_string(CaretCol());
  if (modified_) t += "    *";
  return t;
}

// ---- view

int TSyntaxMemo::GutterWidth() const {
  int digits = 2;
  // Room for at least two digits, so the text does not shift while a short script grows. 99 lines
  // give two digits and 100 give three; with charWidth_ 8 the gutter goes from 34 to 42 pixels.
  for (int n = LineCount(); n >= 100; n /= 10) ++digits;
  return (digits + 1) * charWidth_ + 10;
}

int TSyntaxMemo::VisibleLines() const {
  // Counts whole rows only, and at least one, so that paging and ScrollIntoView still have a row
  // to work with in a very low window.
  return std::max(1, ClientHeight() / lineHeight_);
}

void TSyntaxMemo::UpdateScroll() {
  if (!Handle()) return;
  // Under Wine each change of a scroll bar is drawn at once: only real changes are made.
  SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, std::max(0, LineCount() - 1),
               static_cast<UINT>(VisibleLines()), top_, 0};
  // lastV_ and lastH_ hold what was last sent to the bars, so code that sets a bar elsewhere must
  // keep them in step or a needed change is skipped here.
  if (v.nMax != lastV_.nMax || v.nPage != lastV_.nPage || v.nPos != lastV_.nPos) {
    SetScrollInfo(Handle(), SB_VERT, &v, TRUE);
    lastV_ = v;
  }
  int columns = std::max(1, (ClientWidth() - TextLeft()) / charWidth_);
  SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, widest_, static_cast<UINT>(columns),
               leftCols_, 0};
  if (h.nMax != lastH_.nMax || h.nPage != lastH_.nPage || h.nPos != lastH_.nPos) {
    SetScrollInfo(Handle(), SB_HORZ, &h, TRUE);
    lastH_ = h;
  }
}

void TSyntaxMemo::SetTop(int line) {
  top_ = std::clamp(line, 0, std::max(0, LineCount() - 1));
  UpdateScroll();
  PlaceCaret();
  Invalidate();
}

void TSyntaxMemo::ScrollIntoView() {
  int rows = VisibleLines();
  if (caret_.line < top_) top_ = caret_.line;
  else if (caret_.line >= top_ + rows) top_ = caret_.line - rows + 1;
  int columns = std::max(1, (ClientWidth() - TextLeft()) / charWidth_);
  int v = VisualCol(caret_.line, caret_.col);
  if (v < leftCols_) leftCols_ = std::max(0, v - 4);
  else if (v >= leftCols_ + columns) leftCols_ = v - columns + 4;
  UpdateScroll();
}

void TSyntaxMemo::PlaceCaret() {
  // The system caret is shared by the windows of a thread, so without the focus this would move
  // another control's caret.
  if (!Handle() || GetFocus() != Handle()) return;
  int x = TextLeft() + (VisualCol(caret_.line, caret_.col) - leftCols_) * charWidth_;
  int y = (caret_.line - top_) * lineHeight_;
  bool shown = caret_.line >= top_ && y < ClientHeight() && x >= TextLeft();
  // A caret scrolled out of view is parked outside the client area, which needs no balanced
  // HideCaret and ShowCaret calls.
  SetCaretPos(shown ? x : -100, shown ? y : -100);
}

void TSyntaxMemo::Paint() {
  TBufferedPaint paint(Handle());
  HDC mem = paint.DC();
  const RECT& client = paint.Client();
  SelectObject(mem, FontHandle(Font()));
  FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));

  const int gutter = GutterWidth(), textLeft = TextLeft(), textBottom = client.bottom;
  RECT g{0, 0, gutter, textBottom};
  FillRect(mem, &g, GetSysColorBrush(COLOR_BTNFACE));
  const Pos selFrom = SelFrom(), selTo = SelTo();
  const bool focused = GetFocus() == Handle();
  // Goes on while a row's top is in view, so a partly visible last row is drawn as well.
  for (int line = top_, y = 0; line < LineCount() && y < textBottom; ++line, y += lineHeight_) {
    const std::string& s = lines_[line];
    // Painted before the text and the selection, so both stay visible on top of the band.
    if (line == errorLine_) {
      RECT band{gutter, y, client.right, y + lineHeight_};
      HBRUSH b = CreateSolidBrush(kErrorBack);
      FillRect(mem, &band, b);
      DeleteObject(b);
      RECT mark{2, y + 2, 8, y + lineHeight_ - 2};
      HBRUSH m = CreateSolidBrush(kErrorMark);
      FillRect(mem, &mark, m);
      DeleteObject(m);
    }
    std::string number = std::to_string(line + 1);
    SetTextColor(mem, GetSysColor(COLOR_GRAYTEXT));
    RECT nr{0, y, gutter - 4, y + lineHeight_};
    DrawTextA(mem, number.c_str(), -1, &nr, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);

    // The line as drawn: tabs as blanks, each column with its style and whether it is selected.
    std::vector<int> styles = LineStyles(line);
    // The three grow together and are indexed by visual column, not by byte, so whatever adds to
    // one must add to the others.
    std::string shown;
    std::vector<int> shownStyle;
    std::vector<bool> shownSel;
    for (int i = 0; i <= static_cast<int>(s.size()); ++i) {
      bool sel = HasSelection() && !(Pos{line, i} < selFrom) && Pos{line, i} < selTo;
      if (i == static_cast<int>(s.size())) {
        // The line end of a selection that goes on below.
        if (sel && line < selTo.line) {
          shown += ' ';
          shownStyle.push_back(0);
          shownSel.push_back(true);
        }
        break;
      }
      // The columns so far tell how far the next tab stop is: after 3 columns a tab takes 5, after
      // 8 it takes a full 8.
      int width = s[i] == '\t' ? kTabStop - static_cast<int>(shown.size()) % kTabStop : 1;
      for (int k = 0; k < width; ++k) {
        shown += s[i] == '\t' ? ' ' : s[i];
        shownStyle.push_back(styles[static_cast<size_t>(i)]);
        shownSel.push_back(sel);
      }
    }
    // Each pass draws one run of columns with the same style and selection, starting at the first
    // column not scrolled off to the left.
    for (size_t a = static_cast<size_t>(std::max(leftCols_, 0)); a < shown.size();) {
      size_t b = a;
      while (b < shown.size() && shownStyle[b] == shownStyle[a] && shownSel[b] == shownSel[a]) ++b;
      int x = textLeft + (static_cast<int>(a) - leftCols_) * charWidth_;
      if (x >= client.right) break;
      TSyntaxStyle look = shownStyle[a] >= 0 && static_cast<size_t>(shownStyle[a]) < styles_.size()
                              ? styles_[static_cast<size_t>(shownStyle[a])]
                              : TSyntaxStyle{};
      TFont f = Font();
      f.Bold = look.Bold;
      f.Italic = look.Italic;
      SelectObject(mem, FontHandle(f));
      if (shownSel[a]) {
        RECT sr{x, y, x + static_cast<int>(b - a) * charWidth_, y + lineHeight_};
        // Without the focus the selection stays visible in the button colour, and its text keeps
        // its own colours.
        FillRect(mem, &sr, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      }
      SetTextColor(
          mem, shownSel[a] && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ColorToRGB(look.Color, COLOR_WINDOWTEXT));
      // One cell per character: bold and italic faces keep the grid.
      std::vector<INT> dx(b - a, charWidth_);
      ExtTextOutA(mem, x, y, 0, nullptr, shown.data() + a, static_cast<UINT>(b - a), dx.data());
      a = b;
    }
  }
  SelectObject(mem, FontHandle(Font()));
  PaintFooter();
}

// Adds the bars to the client's bottom right corner, because they lie between the text and the
// footer. With the client 2 pixels inside the window, 300 high, a bar of 17 and lineHeight_ 16,
// the footer runs from 319 to 339.
RECT TSyntaxMemo::FooterInWindow() const {
  RECT r{};
  if (!Handle()) return r;
  RECT win{};
  GetWindowRect(Handle(), &win);
  POINT origin{0, 0};
  ClientToScreen(Handle(), &origin);
  RECT client{};
  GetClientRect(Handle(), &client);
  const LONG_PTR style = GetWindowLongPtrA(Handle(), GWL_STYLE);
  r.left = origin.x - win.left;
  r.right = r.left + client.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  r.top = origin.y - win.top + client.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  r.bottom = r.top + FooterHeight();
  return r;
}

RECT TSyntaxMemo::FooterRect() const {
  RECT r = FooterInWindow();
  RECT win{};
  if (Handle()) GetWindowRect(Handle(), &win);
  OffsetRect(&r, win.left, win.top);
  return r;
}

void TSyntaxMemo::PaintFooter() {
  if (!Handle()) return;
  // A window DC has its origin at the window's corner, frame included, which is why the footer is
  // measured in window coordinates.
  HDC dc = GetWindowDC(Handle());
  if (!dc) return;
  const RECT footer = FooterInWindow();
  FillRect(dc, &footer, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, FontHandle(Font()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const std::string foot = FooterText();
  RECT ft{footer.left + 6, footer.top + 2, footer.right - 4, footer.bottom};
  DrawTextA(dc, foot.c_str(), -1, &ft, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  // The font is taken out of the DC before the DC is given back.
  SelectObject(dc, oldFont);
  ReleaseDC(Handle(), dc);
}

}  // namespace ytk::forms
