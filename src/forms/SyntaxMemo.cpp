// The syntax-highlighting memo: a line store edited through one replace step (which keeps the
// undo steps, the highlighter's line states and the error mark in line), painted a screenful
// at a time.
#include "forms/SyntaxMemo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/system/qSysHelpers.h"
#include "core/runtime/qTranslate.h"
#include "forms/Dialogs.h"

namespace ytk::forms {

namespace {
constexpr int kTabStop = 8;
constexpr TColor kErrorBack = kSyntaxErrorLineBack;
constexpr TColor kErrorMark = RGB(200, 0, 0);

// CR LF and lone CR become LF, the one line end inside the memo.
std::string UnifyLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool IsWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u == '_' || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80;
}
}  // namespace

TSyntaxMemo::TSyntaxMemo(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
                  parent ? parent->Handle() : nullptr);
  TFont f = Font();
  f.Name = "Courier New";
  f.Height = -13;
  f.FixedPitch = true;
  SetFont(f);
  Measure();
  UpdateScroll();
}

double ContrastRatio(TColor a, TColor b) {
  auto luminance = [](TColor c) {
    auto channel = [](unsigned v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TSyntaxMemo::TranslateSelf() {
  TFont f = Font();
  f.Charset = Charset;
  SetFont(f);
}

void TSyntaxMemo::FontChanged() {
  // Every character takes one cell of the grid, so the face must be fixed-pitch. Where the face
  // asked for is missing (Courier New under Wine) the mapper may hand a proportional one: the
  // next face that is fixed-pitch is taken, else any face the mapper finds for a fixed pitch.
  if (Handle() && !IsFixedPitchFont(Handle(), Font())) {
    static const char* const kFaces[] = {"Courier New", "Lucida Console", "Consolas", "DejaVu Sans Mono",
                                         "Liberation Mono", "Courier", ""};
    TFont f = Font();
    f.FixedPitch = true;
    for (const char* face : kFaces) {
      f.Name = face;
      if (IsFixedPitchFont(Handle(), f)) break;
    }
    // The last candidate (no name) stops the search even when no face is fixed-pitch.
    if (!(f == Font())) {
      SetFont(f);
      return;
    }
  }
  TControl::FontChanged();
  Measure();
  UpdateScroll();
  Invalidate();
}

void TSyntaxMemo::Measure() {
  if (!Handle()) return;
  TEXTMETRICA tm = FontMetrics(Handle(), Font());
  const int oldHeight = lineHeight_;
  lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  charWidth_ = std::max<int>(1, tm.tmAveCharWidth);
  // The footer is part of the frame: its height changes the client area.
  if (lineHeight_ != oldHeight || !frameSized_) {
    frameSized_ = true;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---- text

std::string TSyntaxMemo::Text() const {
  std::string t;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) t += "\r\n";
    t += lines_[i];
  }
  return t;
}

void TSyntaxMemo::SetText(const std::string& text) {
  lines_ = SplitLines(UnifyLineEnds(text));
  states_.assign(lines_.size(), 0);
  statesValid_ = 1;
  changedTo_ = INT_MAX;
  widest_ = 0;
  for (int i = 0; i < LineCount(); ++i) widest_ = std::max(widest_, VisualCol(i, static_cast<int>(lines_[i].size())));
  caret_ = anchor_ = Pos{};
  wantedVisual_ = top_ = leftCols_ = 0;
  errorLine_ = -1;
  modified_ = false;
  undo_.clear();
  redo_.clear();
  UpdateScroll();
  PlaceCaret();
  Invalidate();
}

void TSyntaxMemo::SetLines(const std::vector<std::string>& lines) {
  std::string t;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) t += '\n';
    t += lines[i];
  }
  SetText(t);
}

void TSyntaxMemo::SetModified(bool on) {
  modified_ = on;
  Invalidate();
}

std::string TSyntaxMemo::TextBetween(Pos from, Pos to) const {
  if (from.line == to.line) return lines_[from.line].substr(from.col, to.col - from.col);
  std::string t = lines_[from.line].substr(from.col);
  for (int l = from.line + 1; l < to.line; ++l) t += '\n' + lines_[l];
  t += '\n' + lines_[to.line].substr(0, to.col);
  return t;
}

TSyntaxMemo::Pos TSyntaxMemo::EndOf(Pos from, const std::string& text) const {
  size_t nl = text.rfind('\n');
  if (nl == std::string::npos) return {from.line, from.col + static_cast<int>(text.size())};
  return {from.line + static_cast<int>(std::count(text.begin(), text.end(), '\n')),
          static_cast<int>(text.size() - nl - 1)};
}

void TSyntaxMemo::Replace(Pos from, Pos to, const std::string& text, bool record, bool typing) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) std::swap(from, to);
  std::string removed = TextBetween(from, to);
  if (record) {
    redo_.clear();
    Step* last = undo_.empty() ? nullptr : &undo_.back();
    // Letters typed one after another are undone together.
    if (typing && last && last->typing && removed.empty() && text.find('\n') == std::string::npos &&
        EndOf(last->from, last->inserted) == from) {
      last->inserted += text;
    } else {
      undo_.push_back({from, removed, text, caret_, anchor_, typing && removed.empty()});
    }
  }
  std::vector<std::string> added =
      SplitLines(lines_[from.line].substr(0, from.col) + text + lines_[to.line].substr(to.col));
  const int oldCount = to.line - from.line + 1, newCount = static_cast<int>(added.size());
  const int oldLineCount = LineCount();
  lines_.erase(lines_.begin() + from.line, lines_.begin() + to.line + 1);
  lines_.insert(lines_.begin() + from.line, added.begin(), added.end());
  // The states of the lines below stay in line with them; those from the change on are read again.
  if (newCount > oldCount) states_.insert(states_.begin() + from.line + 1, newCount - oldCount, 0);
  else if (newCount < oldCount)
    states_.erase(states_.begin() + from.line + 1, states_.begin() + from.line + 1 + (oldCount - newCount));
  // The states below the change are still those of their lines only if all were known.
  changedTo_ = statesValid_ >= oldLineCount ? from.line + newCount - 1 : INT_MAX;
  statesValid_ = std::min(statesValid_, from.line + 1);
  if (errorLine_ > from.line) errorLine_ = std::max(from.line, errorLine_ + newCount - oldCount);
  for (int l = from.line; l < from.line + newCount; ++l)
    widest_ = std::max(widest_, VisualCol(l, static_cast<int>(lines_[l].size())));
  caret_ = anchor_ = EndOf(from, text);
  wantedVisual_ = VisualCol(caret_.line, caret_.col);
  Changed();
}

void TSyntaxMemo::Changed() {
  modified_ = true;
  UpdateScroll();
  ScrollIntoView();
  PlaceCaret();
  Invalidate();
  if (OnChange) OnChange(*this);
}

void TSyntaxMemo::InsertText(const std::string& text) {
  Replace(SelFrom(), SelTo(), UnifyLineEnds(text), true, false);
}

void TSyntaxMemo::Undo() {
  if (undo_.empty()) return;
  Step s = undo_.back();
  undo_.pop_back();
  Replace(s.from, EndOf(s.from, s.inserted), s.removed, false, false);
  redo_.push_back(s);
  caret_ = Clamp(s.caretBefore);
  anchor_ = Clamp(s.anchorBefore);
  ScrollIntoView();
  PlaceCaret();
}

void TSyntaxMemo::Redo() {
  if (redo_.empty()) return;
  Step s = redo_.back();
  redo_.pop_back();
  std::vector<Step> keep;
  keep.swap(redo_);
  Pos from = s.from;
  caret_ = s.caretBefore;
  anchor_ = s.anchorBefore;
  Replace(from, EndOf(from, s.removed), s.inserted, true, false);
  redo_.swap(keep);
}

std::string TSyntaxMemo::SelText() const { return HasSelection() ? TextBetween(SelFrom(), SelTo()) : std::string(); }

void TSyntaxMemo::SelectAll() {
  anchor_ = Pos{};
  caret_ = {LineCount() - 1, static_cast<int>(lines_.back().size())};
  PlaceCaret();
  Invalidate();
}

bool TSyntaxMemo::CopyToClipboard() const {
  if (!HasSelection()) return false;
  std::string t = SelText(), crlf;
  for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return CopyTextToClipboard(crlf);
}

void TSyntaxMemo::CutToClipboard() {
  if (CopyToClipboard()) Replace(SelFrom(), SelTo(), "", true, false);
}

void TSyntaxMemo::PasteFromClipboard() {
  std::string t = ClipboardText();
  if (!t.empty()) InsertText(t);
}

// ---- positions

TSyntaxMemo::Pos TSyntaxMemo::Clamp(Pos p) const {
  p.line = std::clamp(p.line, 0, LineCount() - 1);
  p.col = std::clamp(p.col, 0, static_cast<int>(lines_[p.line].size()));
  return p;
}

int TSyntaxMemo::VisualCol(int line, int col) const {
  const std::string& s = lines_[line];
  int v = 0;
  for (int i = 0; i < col && i < static_cast<int>(s.size()); ++i)
    v = s[i] == '\t' ? (v / kTabStop + 1) * kTabStop : v + 1;
  return v;
}

int TSyntaxMemo::ColAtVisual(int line, int visual) const {
  const std::string& s = lines_[line];
  int v = 0;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    int next = s[i] == '\t' ? (v / kTabStop + 1) * kTabStop : v + 1;
    // Nearer to the left edge of the character: before it.
    if (visual < next && visual - v <= next - visual - 1) return i;
    if (visual < next) return i + 1;
    v = next;
  }
  return static_cast<int>(s.size());
}

int TSyntaxMemo::CaretCol() const { return VisualCol(caret_.line, caret_.col) + 1; }

void TSyntaxMemo::SetCaret(int row, int col) {
  Pos p{row - 1, 0};
  p = Clamp(p);
  p.col = ColAtVisual(p.line, col - 1);
  MoveTo(p, false);
}

TSyntaxMemo::Pos TSyntaxMemo::PosAt(int x, int y) const {
  int line = top_ + std::max(0, y) / lineHeight_;
  Pos p = Clamp({line, 0});
  int visual = leftCols_ + std::max(0, x - TextLeft() + charWidth_ / 2) / charWidth_;
  p.col = ColAtVisual(p.line, visual);
  return p;
}

TSyntaxMemo::Pos TSyntaxMemo::WordLeft(Pos p) const {
  if (p.col == 0) return p.line > 0 ? Pos{p.line - 1, static_cast<int>(lines_[p.line - 1].size())} : p;
  const std::string& s = lines_[p.line];
  int i = p.col;
  while (i > 0 && !IsWordChar(s[i - 1])) --i;
  while (i > 0 && IsWordChar(s[i - 1])) --i;
  return {p.line, i};
}

TSyntaxMemo::Pos TSyntaxMemo::WordRight(Pos p) const {
  const std::string& s = lines_[p.line];
  if (p.col >= static_cast<int>(s.size())) return p.line + 1 < LineCount() ? Pos{p.line + 1, 0} : p;
  int i = p.col;
  while (i < static_cast<int>(s.size()) && IsWordChar(s[i])) ++i;
  while (i < static_cast<int>(s.size()) && !IsWordChar(s[i])) ++i;
  return {p.line, i};
}

void TSyntaxMemo::MoveTo(Pos p, bool extend, bool keepColumn) {
  caret_ = Clamp(p);
  if (!extend) anchor_ = caret_;
  if (!keepColumn) wantedVisual_ = VisualCol(caret_.line, caret_.col);
  ScrollIntoView();
  PlaceCaret();
  Invalidate();
}

void TSyntaxMemo::SetErrorLine(int line) {
  errorLine_ = line >= 0 && line < LineCount() ? line : -1;
  if (errorLine_ >= 0) MoveTo({errorLine_, 0}, false);
  Invalidate();
}

// ---- highlighting

void TSyntaxMemo::SetHighlighter(TSyntaxHighlighter highlighter) {
  highlighter_ = std::move(highlighter);
  statesValid_ = 1;
  changedTo_ = INT_MAX;
  Invalidate();
}

void TSyntaxMemo::SetStyle(int style, const TSyntaxStyle& look) {
  if (style < 0) return;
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

std::vector<int> TSyntaxMemo::LineStyles(int line) {
  std::vector<int> styles(lines_[line].size(), 0);
  if (!highlighter_) return styles;
  EnsureStates(line);
  std::vector<TSyntaxToken> tokens;
  highlighter_(lines_[line], states_[line], tokens);
  for (const TSyntaxToken& t : tokens) {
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
  return static_cast<size_t>(style) < styles_.size() ? styles_[static_cast<size_t>(style)] : TSyntaxStyle{};
}

RECT TSyntaxMemo::CellRect(int line, int column) const {
  RECT r{};
  if (line < top_ || line >= LineCount() || column < 0 || column >= static_cast<int>(lines_[line].size())) return r;
  const int visual = VisualCol(line, column) - leftCols_;
  const int y = (line - top_) * lineHeight_;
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
  for (int n = LineCount(); n >= 100; n /= 10) ++digits;
  return (digits + 1) * charWidth_ + 10;
}

int TSyntaxMemo::VisibleLines() const {
  return std::max(1, ClientHeight() / lineHeight_);
}

void TSyntaxMemo::UpdateScroll() {
  if (!Handle()) return;
  // Under Wine each change of a scroll bar is drawn at once: only real changes are made.
  SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, std::max(0, LineCount() - 1),
               static_cast<UINT>(VisibleLines()), top_, 0};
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
  if (!Handle() || GetFocus() != Handle()) return;
  int x = TextLeft() + (VisualCol(caret_.line, caret_.col) - leftCols_) * charWidth_;
  int y = (caret_.line - top_) * lineHeight_;
  bool shown = caret_.line >= top_ && y < ClientHeight() && x >= TextLeft();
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
  for (int line = top_, y = 0; line < LineCount() && y < textBottom; ++line, y += lineHeight_) {
    const std::string& s = lines_[line];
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
      int width = s[i] == '\t' ? kTabStop - static_cast<int>(shown.size()) % kTabStop : 1;
      for (int k = 0; k < width; ++k) {
        shown += s[i] == '\t' ? ' ' : s[i];
        shownStyle.push_back(styles[static_cast<size_t>(i)]);
        shownSel.push_back(sel);
      }
    }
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
  SelectObject(dc, oldFont);
  ReleaseDC(Handle(), dc);
}

// ---- keys and mouse

bool TSyntaxMemo::KeyDown(uint16_t key, int shift) {
  const bool ext = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
  const int rows = VisibleLines();
  switch (key) {
    case VK_LEFT:
      if (HasSelection() && !ext) MoveTo(SelFrom(), false);
      else if (ctrl) MoveTo(WordLeft(caret_), ext);
      else if (caret_.col > 0) MoveTo({caret_.line, caret_.col - 1}, ext);
      else if (caret_.line > 0) MoveTo({caret_.line - 1, static_cast<int>(lines_[caret_.line - 1].size())}, ext);
      return true;
    case VK_RIGHT:
      if (HasSelection() && !ext) MoveTo(SelTo(), false);
      else if (ctrl) MoveTo(WordRight(caret_), ext);
      else if (caret_.col < static_cast<int>(lines_[caret_.line].size())) MoveTo({caret_.line, caret_.col + 1}, ext);
      else if (caret_.line + 1 < LineCount()) MoveTo({caret_.line + 1, 0}, ext);
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      int delta = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -rows : rows;
      if (ctrl && (key == VK_UP || key == VK_DOWN)) {
        SetTop(top_ + delta);
        return true;
      }
      int line = std::clamp(caret_.line + delta, 0, LineCount() - 1);
      if (key == VK_PRIOR || key == VK_NEXT) top_ = std::clamp(top_ + delta, 0, std::max(0, LineCount() - rows));
      MoveTo({line, ColAtVisual(line, wantedVisual_)}, ext, true);
      return true;
    }
    case VK_HOME: {
      if (ctrl) {
        MoveTo({0, 0}, ext);
        return true;
      }
      // First to the line's first character, then to its very beginning.
      const std::string& s = lines_[caret_.line];
      int first = 0;
      while (first < static_cast<int>(s.size()) && (s[first] == ' ' || s[first] == '\t')) ++first;
      MoveTo({caret_.line, caret_.col == first ? 0 : first}, ext);
      return true;
    }
    case VK_END:
      if (ctrl) MoveTo({LineCount() - 1, static_cast<int>(lines_.back().size())}, ext);
      else MoveTo({caret_.line, static_cast<int>(lines_[caret_.line].size())}, ext);
      return true;
    case VK_DELETE:
      if (ext) CutToClipboard();
      else if (HasSelection()) Replace(SelFrom(), SelTo(), "", true, false);
      else if (ctrl) Replace(caret_, WordRight(caret_), "", true, false);
      else if (caret_.col < static_cast<int>(lines_[caret_.line].size()))
        Replace(caret_, {caret_.line, caret_.col + 1}, "", true, false);
      else if (caret_.line + 1 < LineCount()) Replace(caret_, {caret_.line + 1, 0}, "", true, false);
      return true;
    case VK_INSERT:
      if (ctrl) CopyToClipboard();
      else if (ext) PasteFromClipboard();
      return ctrl || ext;
  }
  if (ctrl && !(shift & ssAlt)) {
    switch (key) {
      case 'A': SelectAll(); return true;
      case 'C': CopyToClipboard(); return true;
      case 'X': CutToClipboard(); return true;
      case 'V': PasteFromClipboard(); return true;
      case 'Z':
        if (ext) Redo();
        else Undo();
        return true;
      case 'Y': Redo(); return true;
    }
  }
  return false;
}

void TSyntaxMemo::Char(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == '\b') {
    if (HasSelection()) Replace(SelFrom(), SelTo(), "", true, false);
    else if (caret_.col > 0) Replace({caret_.line, caret_.col - 1}, caret_, "", true, false);
    else if (caret_.line > 0)
      Replace({caret_.line - 1, static_cast<int>(lines_[caret_.line - 1].size())}, caret_, "", true, false);
    return;
  }
  if (c == '\r') {
    // The new line starts as far in as the one it was split from.
    const std::string& s = lines_[caret_.line];
    size_t indent = 0;
    while (indent < s.size() && indent < static_cast<size_t>(SelFrom().col) && (s[indent] == ' ' || s[indent] == '\t'))
      ++indent;
    Replace(SelFrom(), SelTo(), "\n" + s.substr(0, indent), true, false);
    return;
  }
  if (c == '\t') {
    int v = VisualCol(SelFrom().line, SelFrom().col);
    int width = std::max(1, IndentWidth);
    Replace(SelFrom(), SelTo(), std::string(static_cast<size_t>(width - v % width), ' '), true, true);
    return;
  }
  if (u < 32 || u == 127) return;
  Replace(SelFrom(), SelTo(), std::string(1, c), true, true);
}

bool TSyntaxMemo::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  switch (msg) {
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_NCCALCSIZE: {
      // The system takes the border and the scroll bars; the footer goes below them, since each
      // scroll bar is placed right against the client area.
      result = DefaultProc(msg, wp, lp);
      RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      r->bottom = std::max(r->top, r->bottom - FooterHeight());
      return true;
    }
    case WM_NCPAINT:
      result = DefaultProc(msg, wp, lp);
      PaintFooter();
      return true;
    case WM_SIZE:
      UpdateScroll();
      Invalidate();
      break;
    case WM_GETDLGCODE: {
      // Every key is the editor's but Escape, which stays the form's.
      auto* m = reinterpret_cast<MSG*>(lp);
      bool escape = m && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
      result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB | (escape ? 0 : DLGC_WANTALLKEYS);
      return true;
    }
    case WM_SETFOCUS:
      CreateCaret(Handle(), nullptr, 2, lineHeight_);
      ShowCaret(Handle());
      PlaceCaret();
      Invalidate();
      break;
    case WM_KILLFOCUS:
      DestroyCaret();
      Invalidate();
      break;
    case WM_VSCROLL: {
      int rows = VisibleLines();
      SetTop(ScrollRequest(Handle(), SB_VERT, wp, top_, 1, rows, 0, LineCount() - rows));
      result = 0;
      return true;
    }
    case WM_HSCROLL: {
      int columns = std::max(1, (ClientWidth() - TextLeft()) / charWidth_);
      leftCols_ =
          std::clamp(ScrollRequest(Handle(), SB_HORZ, wp, leftCols_, 1, columns, 0, widest_), 0, std::max(0, widest_));
      UpdateScroll();
      PlaceCaret();
      Invalidate();
      result = 0;
      return true;
    }
    case WM_MOUSEWHEEL:
      SetTop(top_ + (static_cast<short>(HIWORD(wp)) > 0 ? -3 : 3));
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
      SetFocus();
      MoveTo(PosAt(x, y), (wp & MK_SHIFT) != 0);
      dragging_ = true;
      SetCapture(Handle());
      if (OnMouseDown) OnMouseDown(*this, mbLeft, KeyShiftState(), x, y);
      result = 0;
      return true;
    case WM_LBUTTONDBLCLK: {
      Pos p = PosAt(x, y);
      const std::string& s = lines_[p.line];
      int a = p.col, b = p.col;
      while (a > 0 && IsWordChar(s[a - 1])) --a;
      while (b < static_cast<int>(s.size()) && IsWordChar(s[b])) ++b;
      anchor_ = {p.line, a};
      caret_ = {p.line, b};
      PlaceCaret();
      Invalidate();
      if (OnDblClick) OnDblClick(*this);
      result = 0;
      return true;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        // Past the top or bottom edge the text scrolls under the mouse.
        if (y < 0) SetTop(top_ - 1);
        else if (y >= ClientHeight()) SetTop(top_ + 1);
        MoveTo(PosAt(x, std::clamp(y, 0, ClientHeight() - 1)), true);
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (dragging_) {
        dragging_ = false;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      break;
    case WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(wp);
      if (OnKeyDown) {
        OnKeyDown(*this, key, KeyShiftState());
        if (key == 0) {
          result = 0;
          return true;
        }
      }
      if (KeyDown(key, KeyShiftState())) {
        result = 0;
        return true;
      }
      return false;
    }
    case WM_CHAR: {
      char c = static_cast<char>(wp);
      if (OnKeyPress) {
        OnKeyPress(*this, c);
        if (c == 0) {
          result = 0;
          return true;
        }
      }
      // Ctrl with a letter arrives as a control character too; the key handler had it.
      if (GetKeyState(VK_CONTROL) < 0 && static_cast<unsigned char>(c) < 32) {
        result = 0;
        return true;
      }
      Char(c);
      result = 0;
      return true;
    }
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
