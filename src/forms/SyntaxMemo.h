// The script editor's memo: a monospaced text editor that colours each line through the
// highlighter it is given, with a gutter of line numbers, the caret's row:col in its footer and
// a mark on the line a compiler error names.
#pragma once

#include <string_view>

#include "forms/Controls.h"

namespace ytk::forms {

// One token of a line as a highlighter sees it; blanks between tokens may be left out.
struct TSyntaxToken {
  size_t start = 0;
  size_t length = 0;
  int style = 0;  // the memo's style of that index; 0 is plain text
};

// Classifies Line, which begins in State (0 for the first line), into Tokens, and answers the
// state the next line begins in (inside a comment that runs on, for one). The memo keeps the
// states, so a change re-reads only the lines it can affect.
using TSyntaxHighlighter = std::function<int(std::string_view line, int state, std::vector<TSyntaxToken>& tokens)>;

// The background of the line a compiler error names.
constexpr TColor kSyntaxErrorLineBack = RGB(255, 200, 200);

// The contrast ratio of two colours by their relative luminance (sRGB), 1 to 21, as the
// accessibility guidelines measure it: text wants at least 4.5 against its background.
double ContrastRatio(TColor a, TColor b);

struct TSyntaxStyle {
  TColor Color = clDefault;
  bool Bold = false;
  bool Italic = false;
};

class TSyntaxMemo : public TControl, public ITranslatable {
 public:
  TSyntaxMemo(TControl* parent, std::string name);

  // Lines joined by CR LF.
  std::string Text() const;
  // Takes CR LF, LF or CR line ends; forgets the undo steps, the error mark and Modified.
  void SetText(const std::string& text);
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(const std::vector<std::string>& lines);
  int LineCount() const { return static_cast<int>(lines_.size()); }
  void Clear() { SetText(""); }
  bool Modified() const { return modified_; }
  void SetModified(bool on);

  // The caret's row and column, counted from 1 as the footer shows them (tabs expanded).
  int CaretRow() const { return caret_.line + 1; }
  int CaretCol() const;
  void SetCaret(int row, int col);
  std::string SelText() const;
  void SelectAll();
  // Replaces the selection as typing does.
  void InsertText(const std::string& text);
  bool CopyToClipboard() const;
  void CutToClipboard();
  void PasteFromClipboard();
  bool CanUndo() const { return !undo_.empty(); }
  void Undo();
  bool CanRedo() const { return !redo_.empty(); }
  void Redo();

  // The line a compiler error names (counted from 0) is marked in the gutter and the text until
  // cleared; it moves with lines inserted or removed above it. -1 marks nothing.
  int ErrorLine() const { return errorLine_; }
  void SetErrorLine(int line);
  void ClearErrorLine() { SetErrorLine(-1); }

  void SetHighlighter(TSyntaxHighlighter highlighter);
  void SetStyle(int style, const TSyntaxStyle& look);
  // The style the character at Line and Column (bytes, from 0) is drawn in, and its look.
  int StyleAt(int line, int column);
  TSyntaxStyle LookAt(int line, int column);
  // The client rectangle of that character's cell as the memo draws it now (empty when the
  // cell is scrolled out of view).
  RECT CellRect(int line, int column) const;
  // What the footer shows: "row:col", and whether the text was changed.
  std::string FooterText() const;
  // Where the footer is, in screen coordinates: a strip of the frame below the horizontal
  // scroll bar, so the bar stays next to the text it scrolls.
  RECT FooterRect() const;
  int TopLine() const { return top_; }
  int VisibleLines() const;
  // Spaces a Tab key puts in; a tab character is shown to the next multiple of eight.
  int IndentWidth = 2;

  std::function<void(TControl& sender)> OnChange;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void FontChanged() override;
  // Keeps its monospaced face and takes the language's character set.
  void TranslateSelf() override;

 private:
  static constexpr int kTabStop = 8;  // a tab moves to the next multiple of eight columns
  struct Pos {
    int line = 0, col = 0;  // col in bytes
    bool operator==(const Pos&) const = default;
    bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
  };
  struct Step {
    Pos from;
    std::string removed, inserted;
    Pos caretBefore, anchorBefore;
    bool typing = false;
  };
  Pos SelFrom() const { return anchor_ < caret_ ? anchor_ : caret_; }
  Pos SelTo() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool HasSelection() const { return !(anchor_ == caret_); }
  std::string TextBetween(Pos from, Pos to) const;
  Pos EndOf(Pos from, const std::string& text) const;
  // The one way the text changes: Text replaces [From, To), the caret ends after it.
  void Replace(Pos from, Pos to, const std::string& text, bool record, bool typing);
  void Changed();
  void MoveTo(Pos p, bool extend, bool keepColumn = false);
  Pos Clamp(Pos p) const;
  int VisualCol(int line, int col) const;
  int ColAtVisual(int line, int visual) const;
  Pos PosAt(int x, int y) const;
  Pos WordLeft(Pos p) const;
  Pos WordRight(Pos p) const;
  void EnsureStates(int upTo);
  std::vector<int> LineStyles(int line);
  void Measure();
  void UpdateScroll();
  void ScrollIntoView();
  void SetTop(int line);
  void PlaceCaret();
  void Paint();
  void PaintFooter();
  // The footer's strip in window coordinates.
  RECT FooterInWindow() const;
  bool KeyDown(uint16_t key, int shift);
  void Char(char c);
  int GutterWidth() const;
  int FooterHeight() const { return lineHeight_ + 4; }
  int TextLeft() const { return GutterWidth() + 4; }

  std::vector<std::string> lines_{std::string()};
  std::vector<int> states_{0};  // the state each line begins in
  int statesValid_ = 1;         // states_ is right for the lines above this one
  int changedTo_ = 0;           // the last line changed since all states were known
  TSyntaxHighlighter highlighter_;
  std::vector<TSyntaxStyle> styles_;
  Pos caret_, anchor_;
  int wantedVisual_ = 0;  // the column up and down keep to
  int top_ = 0, leftCols_ = 0;
  int lineHeight_ = 16, charWidth_ = 8;
  bool frameSized_ = false;
  int widest_ = 0;  // the longest line in columns, for the horizontal range
  int errorLine_ = -1;
  bool modified_ = false;
  bool dragging_ = false;
  std::vector<Step> undo_, redo_;
  SCROLLINFO lastV_{}, lastH_{};
};

}  // namespace ytk::forms
