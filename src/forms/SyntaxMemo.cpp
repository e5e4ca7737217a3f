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

// CR LF and lone CR become LF, the one line end inside the memo.
std::string UnifyLineEnds(const std::string& text) {
  // Each line end gives exactly one LF, so "a\r\nb\rc" comes out as "a\nb\nc". Replace counts LF
  // characters to find its line numbers, so text from outside has to pass through here first.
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

// Starts with one empty line, so the result is never empty: "" gives one line and "a\n" gives "a"
// and "". The memo relies on this wherever it takes lines_.back() or clamps to LineCount() - 1.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Setting bit 0x20 folds capitals onto small letters, so one range test covers both. Bytes from
// 0x80 up count as word characters, which keeps words with accented or other non-ASCII letters in
// one piece.
bool IsWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u == '_' || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80;
}
}  // namespace

// The window comes first because Measure returns at once without a handle.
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

// The WCAG contrast formula: the lighter luminance over the darker one, each raised by 0.05. Black
// on white gives 1.05 / 0.05 = 21, two equal colours give 1, and the order of the arguments does
// not matter.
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
      // This pass stops without measuring and relies on SetFont to bring the new face back through
      // here. That second pass finds a fixed-pitch face, or ends on the same candidate again, and
      // goes on to Measure.
      SetFont(f);
      return;
    }
  }
  TControl::FontChanged();
  Measure();
  UpdateScroll();
  Invalidate();
}

// Sets the size of the grid cell that positions are worked out from. Both sides are at least 1,
// because PosAt and the scroll code divide by them.
void TSyntaxMemo::Measure() {
  if (!Handle()) return;
  TEXTMETRICA tm = FontMetrics(Handle(), Font());
  const int oldHeight = lineHeight_;
  lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  charWidth_ = std::max<int>(1, tm.tmAveCharWidth);
  // The footer is part of the frame: its height changes the client area.
  if (lineHeight_ != oldHeight || !frameSized_) {
    // The flag forces one frame calculation even if the first measured height equals the initial
    // one. lineHeight_ must already be new here: SWP_FRAMECHANGED makes the system send
    // WM_NCCALCSIZE, which subtracts the footer, before SetWindowPos returns.
    frameSized_ = true;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---- text

std::string TSyntaxMemo::Text() const {
  // Line ends go between lines, not after the last. A text that ended in a line break has an empty
  // last line, so the break still comes back.
  std::string t;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) t += "\r\n";
    t += lines_[i];
  }
  return t;
}

// Starts afresh with a new text: caret, scroll position, error mark and modified flag are reset,
// and OnChange does not run. The undo and redo steps must go too, since their positions refer to
// the old text.
void TSyntaxMemo::SetText(const std::string& text) {
  lines_ = SplitLines(UnifyLineEnds(text));
  states_.assign(lines_.size(), 0);
  // The first line's state does not depend on any other line, so one state is known from the
  // start. changedTo_ at INT_MAX says that no line further down has an old state worth keeping.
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

// An entry that itself holds a line break becomes several lines, and an empty list leaves one
// empty line.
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

// Needs both positions within the text and from not after to. With the lines "abc", "de" and
// "fgh", from {0,1} to {2,2} gives "bc\nde\nfg".
std::string TSyntaxMemo::TextBetween(Pos from, Pos to) const {
  if (from.line == to.line) return lines_[from.line].substr(from.col, to.col - from.col);
  std::string t = lines_[from.line].substr(from.col);
  for (int l = from.line + 1; l < to.line; ++l) t += '\n' + lines_[l];
  t += '\n' + lines_[to.line].substr(0, to.col);
  return t;
}

// Where text ends once it stands at from. For from {2,4}, "ab" ends at {2,6}, while "ab\ncde" ends
// at {3,3}: one line down, and the column counts only what follows the last break. Undo and Redo
// use it to find the range to take out again.
TSyntaxMemo::Pos TSyntaxMemo::EndOf(Pos from, const std::string& text) const {
  size_t nl = text.rfind('\n');
  if (nl == std::string::npos) return {from.line, from.col + static_cast<int>(text.size())};
  return {from.line + static_cast<int>(std::count(text.begin(), text.end(), '\n')),
          static_cast<int>(text.size() - nl - 1)};
}

// The one place where an edit changes lines_. The text must have LF line ends only. With record
// off the undo and redo lists stay untouched, which Undo needs; typing marks input that may join
// the step before it.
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
      // A letter typed at {0,3} leaves a step that ends at {0,4}; the next one typed at {0,4}
      // joins it, and one Undo removes both. The step keeps the caret from before the first
      // letter. A letter typed elsewhere starts a new step.
      last->inserted += text;
    } else {
      // Typing over a selection gives a step that is not marked as typing, so the letters after it
      // begin a step of their own.
      undo_.push_back({from, removed, text, caret_, anchor_, typing && removed.empty()});
    }
  }
  // The kept head of the first line, the new text and the kept tail of the last line are split
  // together. Putting "X\nY" between {0,2} and {1,1} of "abcd" and "efgh" gives "abX" and "Yfgh".
  std::vector<std::string> added =
      SplitLines(lines_[from.line].substr(0, from.col) + text + lines_[to.line].substr(to.col));
  const int oldCount = to.line - from.line + 1, newCount = static_cast<int>(added.size());
  // Taken before the lines change, because statesValid_ still counts the old lines when the two
  // are compared below.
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

// OnChange comes last, so a handler finds lines, caret and scroll range already in agreement.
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

// Puts the removed text back in place of the inserted one. The step is copied before it leaves the
// list, and Replace records nothing, so the older undo steps and the redo list survive. The caret
// and anchor from before the edit are restored afterwards, since Replace leaves the caret behind
// the text.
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
  // Replace records the redone edit as a new undo step and clears redo_ while doing so. The steps
  // still to be redone are set aside and put back after it.
  std::vector<Step> keep;
  keep.swap(redo_);
  Pos from = s.from;
  // Set before Replace, which stores the current caret and anchor in the undo step. A later Undo
  // then returns to where they stood before the first edit.
  caret_ = s.caretBefore;
  anchor_ = s.anchorBefore;
  Replace(from, EndOf(from, s.removed), s.inserted, true, false);
  redo_.swap(keep);
}

std::string TSyntaxMemo::SelText() const { return HasSelection() ? TextBetween(SelFrom(), SelTo()) : std::string(); }

// The view does not scroll to the caret at the end of the text, so what is on screen stays there.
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

// The selection is deleted only once it has reached the clipboard; when the copy fails, the text
// stays.
void TSyntaxMemo::CutToClipboard() {
  if (CopyToClipboard()) Replace(SelFrom(), SelTo(), "", true, false);
}

void TSyntaxMemo::PasteFromClipboard() {
  std::string t = ClipboardText();
  // Inserting an empty text would delete the selection, so a clipboard without text changes
  // nothing.
  if (!t.empty()) InsertText(t);
}

// ---- positions

TSyntaxMemo::Pos TSyntaxMemo::Clamp(Pos p) const {
  // The line is clamped first, because the limit for the column is that line's length. A column
  // equal to the length is valid: it stands after the last character.
  p.line = std::clamp(p.line, 0, LineCount() - 1);
  p.col = std::clamp(p.col, 0, static_cast<int>(lines_[p.line].size()));
  return p;
}

// Counts grid cells from 0, with a tab reaching to the next tab stop. If stops were 8 cells apart,
// the "c" in "ab\tc" would stand at cell 8. A column past the end counts as the end.
int TSyntaxMemo::VisualCol(int line, int col) const {
  const std::string& s = lines_[line];
  int v = 0;
  for (int i = 0; i < col && i < static_cast<int>(s.size()); ++i)
    v = s[i] == '\t' ? (v / kTabStop + 1) * kTabStop : v + 1;
  return v;
}

// The reverse of VisualCol. A cell inside a tab goes to the nearer side: for a tab over cells 0 to
// 7, cell 3 gives the position before it and cell 4 the one after. Cells past the end give the
// line's length.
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

// Row and column count from 1, and the column is in cells, as CaretCol reports it. Values outside
// the text go to the nearest position.
void TSyntaxMemo::SetCaret(int row, int col) {
  Pos p{row - 1, 0};
  p = Clamp(p);
  p.col = ColAtVisual(p.line, col - 1);
  MoveTo(p, false);
}

TSyntaxMemo::Pos TSyntaxMemo::PosAt(int x, int y) const {
  int line = top_ + std::max(0, y) / lineHeight_;
  Pos p = Clamp({line, 0});
  // Half a cell is added so that a click goes to the nearer edge of a character. With cells 8
  // pixels wide, 11 pixels into the text gives cell 1 and 13 pixels gives cell 2.
  int visual = leftCols_ + std::max(0, x - TextLeft() + charWidth_ / 2) / charWidth_;
  p.col = ColAtVisual(p.line, visual);
  return p;
}

// Skips back over the gap and then over the word before it: in "foo  bar", column 5 leads to 0.
// From the start of a line it goes to the end of the line above.
TSyntaxMemo::Pos TSyntaxMemo::WordLeft(Pos p) const {
  if (p.col == 0) return p.line > 0 ? Pos{p.line - 1, static_cast<int>(lines_[p.line - 1].size())} : p;
  const std::string& s = lines_[p.line];
  int i = p.col;
  while (i > 0 && !IsWordChar(s[i - 1])) --i;
  while (i > 0 && IsWordChar(s[i - 1])) --i;
  return {p.line, i};
}

// Skips the rest of the word and the gap after it, so in "foo  bar" column 1 leads to 5. At the
// end of a line it goes to the start of the next, which lets Ctrl+Delete join two lines.
TSyntaxMemo::Pos TSyntaxMemo::WordRight(Pos p) const {
  const std::string& s = lines_[p.line];
  if (p.col >= static_cast<int>(s.size())) return p.line + 1 < LineCount() ? Pos{p.line + 1, 0} : p;
  int i = p.col;
  while (i < static_cast<int>(s.size()) && IsWordChar(s[i])) ++i;
  while (i < static_cast<int>(s.size()) && !IsWordChar(s[i])) ++i;
  return {p.line, i};
}

// With extend the anchor stays and the text between it and the caret is selected. keepColumn is
// for moves up and down: wantedVisual_ keeps its cell, so the caret returns to it after passing a
// shorter line.
void TSyntaxMemo::MoveTo(Pos p, bool extend, bool keepColumn) {
  caret_ = Clamp(p);
  if (!extend) anchor_ = caret_;
  if (!keepColumn) wantedVisual_ = VisualCol(caret_.line, caret_.col);
  ScrollIntoView();
  PlaceCaret();
  Invalidate();
}

// The line counts from 0, unlike the row of SetCaret. A line outside the text removes the mark and
// leaves the caret alone.
void TSyntaxMemo::SetErrorLine(int line) {
  errorLine_ = line >= 0 && line < LineCount() ? line : -1;
  if (errorLine_ >= 0) MoveTo({errorLine_, 0}, false);
  Invalidate();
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
      // The view moves by as many rows as the caret, so the caret keeps its height on the screen
      // except near the ends of the text.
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
      // Insert alone is reported as not handled, as the memo has no overwrite mode.
      return ctrl || ext;
  }
  // AltGr arrives as Ctrl with Alt, so those combinations are left to produce their characters.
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
    // Only the blanks left of the split are copied. Enter at column 2 of "    x" puts 2 blanks
    // before the remaining "  x", so the text keeps its indent of 4.
    size_t indent = 0;
    while (indent < s.size() && indent < static_cast<size_t>(SelFrom().col) && (s[indent] == ' ' || s[indent] == '\t'))
      ++indent;
    Replace(SelFrom(), SelTo(), "\n" + s.substr(0, indent), true, false);
    return;
  }
  if (c == '\t') {
    int v = VisualCol(SelFrom().line, SelFrom().col);
    int width = std::max(1, IndentWidth);
    // Fills with spaces up to the next multiple of the width: with width 4, cell 6 gets 2 spaces
    // and cell 8 gets 4.
    Replace(SelFrom(), SelTo(), std::string(static_cast<size_t>(width - v % width), ' '), true, true);
    return;
  }
  if (u < 32 || u == 127) return;
  Replace(SelFrom(), SelTo(), std::string(1, c), true, true);
}

bool TSyntaxMemo::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The casts to short keep the sign. During a drag the mouse may be left of or above the window,
  // and -5 would otherwise read as 65531.
  int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  switch (msg) {
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // Reports the background as erased to avoid flicker, so Paint has to cover the whole client
      // area.
      result = 1;
      return true;
    case WM_NCCALCSIZE: {
      // The system takes the border and the scroll bars; the footer goes below them, since each
      // scroll bar is placed right against the client area.
      result = DefaultProc(msg, wp, lp);
      // With wp set, lp points to a structure whose first rectangle is the one to adjust;
      // otherwise it points to the rectangle itself. After DefaultProc it holds the client area.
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
      // The system caret is shared, so it exists only while the memo has the focus and is
      // destroyed when the focus goes.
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
      // Capture keeps the mouse messages coming while a drag is outside the window.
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
        // After scrolling, y is held inside the window, so the selection ends on the first or last
        // row shown.
        MoveTo(PosAt(x, std::clamp(y, 0, ClientHeight() - 1)), true);
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (dragging_) {
        // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED at once, which then finds
        // no drag to end. When the capture is lost to another window, there is nothing to release.
        dragging_ = false;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      break;
    case WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(wp);
      if (OnKeyDown) {
        OnKeyDown(*this, key, KeyShiftState());
        // A handler that sets the key to 0 has used it up, and the editor does not act on it.
        // WM_CHAR treats its character in the same way.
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
