// The log view: a line store painted a screenful at a time, with line selection and copy.
#include "forms/LogView.h"

#include <algorithm>

#include "core/system/qSysHelpers.h"

namespace ytk::forms {

namespace {
// The gap above the first row and left of the text. The horizontal range counts it twice, so the
// longest line also ends with a gap at the right.
constexpr int kMargin = 2;
}  // namespace

// The window must exist before Measure, which needs its handle for the font's metrics.
// UpdateScroll comes last because its page size is computed from lineHeight_.
TLogView::TLogView(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
                  parent ? parent->Handle() : nullptr);
  Measure();
  UpdateScroll();
}

void TLogView::FontChanged() {
  TControl::FontChanged();
  Measure();
  UpdateScroll();
  Invalidate();
}

void TLogView::Measure() {
  if (!Handle()) return;
  TEXTMETRICA tm = FontMetrics(Handle(), Font());
  // Both sizes are kept at 1 or more. VisibleLines and LineAt divide by lineHeight_, and Paint
  // advances by it, so a zero would crash the first two and stall the paint loop.
  lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  charWidth_ = std::max<int>(1, tm.tmAveCharWidth);
  // Every line is measured again in the new font.
  widest_ = 0;
  measured_ = 0;
}

// Measures incrementally: measured_ is the index of the first line not yet counted in widest_.
// With 1000 lines measured and 5 appended, the loop runs 5 times. widest_ can only grow here;
// Measure and Clear reset it together with measured_, and the two must stay in step.
void TLogView::MeasureNewLines() {
  if (!Handle() || measured_ >= lines_.size()) return;
  // The lines' own widths, in one device context for the whole batch: the range is neither
  // short of the longest line nor wider than it.
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
  for (; measured_ < lines_.size(); ++measured_) {
    const std::string& t = lines_[measured_].text;
    SIZE size{0, 0};
    if (!t.empty() && GetTextExtentPoint32A(dc, t.data(), static_cast<int>(t.size()), &size))
      widest_ = std::max<int>(widest_, size.cx);
  }
  // The previous font goes back into the context before release, so the view's font is not left
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
}

std::vector<std::string> LogViewLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop runs one step past the last character, so the end of the text closes a line as a
  // break does. An empty text therefore gives one empty line, and "a\n" gives "a" and an empty
  // line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one break. In "a\r\nb" the CR at 1 ends "a", i moves on to the LF at 2 and
    // start becomes 3, where "b" begins.
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Only stores the lines and asks for a flush. The scroll position, the ranges and the repaint are
// left to FlushPending, so a burst of lines need not pay for them one by one.
void TLogView::AddLine(const std::string& text, TColor color, intptr_t value) {
  for (std::string& line : LogViewLines(text)) lines_.push_back({std::move(line), color, value});
  FlushSoon();
}

void TLogView::FlushPending() {
  // top_ moves only while following, so a reader's place holds. With 100 lines and 20 visible it
  // becomes 80; a log shorter than the view gives 0.
  if (follow_) top_ = std::max(0, LineCount() - VisibleLines());
  UpdateScroll();
  Invalidate();
}

void TLogView::Clear() {
  lines_.clear();
  widest_ = 0;
  measured_ = 0;
  top_ = left_ = 0;
  // The selection has to go with the lines, because SelText indexes lines_ without a range check
  // of its own.
  anchor_ = caret_ = -1;
  follow_ = true;
  UpdateScroll();
  Invalidate();
}

std::string TLogView::LineText(int index) const {
  return index >= 0 && index < LineCount() ? lines_[static_cast<size_t>(index)].text : std::string();
}

// An index out of range gives 0, which is also AddLine's default value, so 0 alone does not tell
// the two cases apart.
intptr_t TLogView::LineValue(int index) const {
  return index >= 0 && index < LineCount() ? lines_[static_cast<size_t>(index)].value : 0;
}

TColor TLogView::LineColor(int index) const {
  return index >= 0 && index < LineCount() ? lines_[static_cast<size_t>(index)].color : clDefault;
}

std::vector<std::string> TLogView::Lines() const {
  std::vector<std::string> v;
  v.reserve(lines_.size());
  for (const Line& l : lines_) v.push_back(l.text);
  return v;
}

std::string TLogView::Text() const {
  std::string t;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) t += "\r\n";
    t += lines_[i].text;
  }
  return t;
}

// The anchor stays where a selection began while the caret moves, so either may be the larger. A
// caret of -1 means no selection, and both ends are then -1.
int TLogView::SelFirst() const { return caret_ < 0 ? -1 : std::min(anchor_, caret_); }
int TLogView::SelLast() const { return caret_ < 0 ? -1 : std::max(anchor_, caret_); }

void TLogView::Select(int first, int last) {
  if (LineCount() == 0 || first < 0) {
    anchor_ = caret_ = -1;
  } else {
    anchor_ = std::clamp(first, 0, LineCount() - 1);
    // The lower bound is the anchor, so a last before first selects the single line first.
    // Select(5, 2) in a long log gives 5 to 5.
    caret_ = std::clamp(last, anchor_, LineCount() - 1);
  }
  Invalidate();
}

std::string TLogView::SelText() const {
  std::string t;
  // Without a selection SelFirst is -1 and the loop ends at once, giving an empty string.
  for (int i = SelFirst(); i >= 0 && i <= SelLast(); ++i) {
    if (i > SelFirst()) t += "\r\n";
    t += lines_[static_cast<size_t>(i)].text;
  }
  return t;
}

bool TLogView::CopyToClipboard() const { return SelFirst() >= 0 && CopyTextToClipboard(SelText()); }

// Counts whole rows only; Paint may still draw a cut-off one below them. A client height of 330
// with 16-pixel lines gives 328 / 16 = 20. At least 1 is returned, so paging still moves in a tiny
// window.
int TLogView::VisibleLines() const { return std::max(1, (ClientHeight() - kMargin) / lineHeight_); }

void TLogView::SetTopLine(int line) {
  top_ = std::clamp(line, 0, std::max(0, LineCount() - VisibleLines()));
  // Back at the end, the view follows new lines again.
  follow_ = top_ + VisibleLines() >= LineCount();
  UpdateScroll();
  Invalidate();
}

void TLogView::ScrollBy(int lines) { SetTopLine(top_ + lines); }

void TLogView::UpdateScroll() {
  if (!Handle() || Updating()) return;
  // The position can reach range minus page: 100 lines with a page of 20 stop at 80, the same
  // limit SetTopLine uses. SIF_DISABLENOSCROLL greys the bar instead of hiding it when everything
  // fits.
  SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, std::max(0, LineCount() - 1),
               static_cast<UINT>(VisibleLines()), top_, 0};
  SetScrollInfo(Handle(), SB_VERT, &v, TRUE);
  // Has to precede the width calculation, since it brings widest_ up to date. left_ is then
  // clamped, as the content may have become narrower or the window wider.
  MeasureNewLines();
  int width = widest_ + 2 * kMargin;
  left_ = std::clamp(left_, 0, std::max(0, width - ClientWidth()));
  SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, width - 1),
               static_cast<UINT>(std::max(1, ClientWidth())), left_, 0};
  SetScrollInfo(Handle(), SB_HORZ, &h, TRUE);
}

// The result may lie beyond the last line when y is below the text; callers compare it with
// LineCount or let MoveCaret clamp it.
int TLogView::LineAt(int y) const { return top_ + std::max(0, y - kMargin) / lineHeight_; }

void TLogView::MoveCaret(int line, bool extend) {
  if (LineCount() == 0) return;
  line = std::clamp(line, 0, LineCount() - 1);
  caret_ = line;
  // Without extend the anchor follows the caret and one line is selected. With it the anchor
  // stays, unless there was none yet.
  if (!extend || anchor_ < 0) anchor_ = line;
  if (line < top_) SetTopLine(line);
  else if (line >= top_ + VisibleLines()) SetTopLine(line - VisibleLines() + 1);
  else Invalidate();
}

void TLogView::Paint() {
  // Off screen first: a log that grows while a user reads it does not flicker.
  TBufferedPaint paint(Handle());
  HDC mem = paint.DC();
  const RECT& client = paint.Client();
  FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));
  SelectObject(mem, FontHandle(Font()));
  const bool focused = GetFocus() == Handle();
  const int first = SelFirst(), last = SelLast();
  // Starts at top_ and stops at the lower edge, so the cost depends on the window's height and not
  // on the log's length.
  for (int i = top_, y = kMargin; i < LineCount() && y < client.bottom; ++i, y += lineHeight_) {
    const Line& l = lines_[static_cast<size_t>(i)];
    RECT row{0, y, client.right, y + lineHeight_};
    bool selected = i >= first && i <= last && first >= 0;
    if (selected) FillRect(mem, &row, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    // Without focus a selected row keeps its own text colour on the grey bar; the highlight text
    // colour goes with the highlight background.
    TColor color = selected && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ColorToRGB(l.color, COLOR_WINDOWTEXT);
    SetTextColor(mem, color);
    TextOutA(mem, kMargin - left_, y, l.text.data(), static_cast<int>(l.text.size()));
    if (i == caret_ && focused) DrawFocusRect(mem, &row);
  }
}

bool TLogView::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Signed, because while the mouse is captured y can be negative above the window. The value has
  // meaning only in the mouse messages.
  int y = static_cast<short>(HIWORD(lp));
  switch (msg) {
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills the whole client area itself; erasing
      // here would bring back flicker.
      result = 1;
      return true;
    case WM_SIZE:
      if (follow_) top_ = std::max(0, LineCount() - VisibleLines());
      UpdateScroll();
      Invalidate();
      break;
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS;
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    case WM_VSCROLL:
      SetTopLine(ScrollRequest(Handle(), SB_VERT, wp, top_, 1, VisibleLines(), 0, LineCount()));
      result = 0;
      return true;
    case WM_HSCROLL:
      left_ = ScrollRequest(Handle(), SB_HORZ, wp, left_, charWidth_ * 4, ClientWidth(), 0,
                            std::max(0, widest_ + 2 * kMargin - ClientWidth()));
      UpdateScroll();
      Invalidate();
      result = 0;
      return true;
    case WM_MOUSEWHEEL:
      ScrollBy(static_cast<short>(HIWORD(wp)) > 0 ? -3 : 3);
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
      SetFocus();
      if (LineAt(y) < LineCount()) MoveCaret(LineAt(y), (wp & MK_SHIFT) != 0);
      dragging_ = true;
      SetCapture(Handle());
      break;
    case WM_MOUSEMOVE:
      // Above the window the target is the line before the top one, so each move scrolls up by
      // one; below it, LineAt gives a line past the last visible one and the view scrolls down.
      if (dragging_ && LineCount() > 0) MoveCaret(y < 0 ? top_ - 1 : LineAt(y), true);
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (dragging_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this handler; the
        // nested call then finds nothing to do.
        dragging_ = false;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      break;
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
      // With no caret yet, the keys count from the top visible line, so the first Down selects the
      // line after it.
      int at = caret_ < 0 ? top_ : caret_;
      switch (wp) {
        case VK_UP: MoveCaret(at - 1, shift); break;
        case VK_DOWN: MoveCaret(at + 1, shift); break;
        case VK_PRIOR: MoveCaret(at - VisibleLines(), shift); break;
        case VK_NEXT: MoveCaret(at + VisibleLines(), shift); break;
        case VK_HOME: MoveCaret(0, shift); break;
        case VK_END: MoveCaret(LineCount() - 1, shift); break;
        case 'A':
          if (!ctrl) return TControl::OnMessage(msg, wp, lp, result);
          SelectAll();
          break;
        case 'C':
        case VK_INSERT:
          if (!ctrl) return TControl::OnMessage(msg, wp, lp, result);
          CopyToClipboard();
          break;
        default:
          return TControl::OnMessage(msg, wp, lp, result);
      }
      // Reached only by keys the view has acted on, so the handler sees the new caret. The other
      // keys have already returned through the base class.
      if (OnKeyDown) {
        uint16_t key = static_cast<uint16_t>(wp);
        OnKeyDown(*this, key, KeyShiftState());
      }
      result = 0;
      return true;
    }
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
