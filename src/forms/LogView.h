// The log view: read-only lines, each with a colour and a value (the log level), drawn by the
// view itself, so adding a line costs the same however long the log grows.
#pragma once

#include "forms/Controls.h"

namespace ytk::forms {

// The lines a text makes in the view: it breaks at CR, LF and CR LF.
std::vector<std::string> LogViewLines(const std::string& text);

class TLogView : public TControl {
 public:
  TLogView(TControl* parent, std::string name);

  // Appends a line (a text with line breaks becomes several lines of the same colour and
  // value). While the last line is in view the view follows the new ones; a user who scrolled
  // up to read stays where he is.
  void AddLine(const std::string& text, TColor color = clDefault, intptr_t value = 0);
  void Clear();
  int LineCount() const { return static_cast<int>(lines_.size()); }
  std::string LineText(int index) const;
  intptr_t LineValue(int index) const;
  TColor LineColor(int index) const;
  std::vector<std::string> Lines() const;
  // Every line, joined by CR LF.
  std::string Text() const;

  // Lines are selected with the mouse (Shift extends) and the keyboard; Ctrl+C or Ctrl+Insert
  // copies them, Ctrl+A selects all.
  int SelFirst() const;
  int SelLast() const;
  void Select(int first, int last);
  void SelectAll() { Select(0, LineCount() - 1); }
  std::string SelText() const;
  bool CopyToClipboard() const;
  int TopLine() const { return top_; }
  void SetTopLine(int line);
  int VisibleLines() const;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void FontChanged() override;
  void FlushPending() override;

 private:
  struct Line {
    std::string text;
    TColor color;
    intptr_t value;
  };
  void Paint();
  void Measure();
  void MeasureNewLines();
  void UpdateScroll();
  void ScrollBy(int lines);
  void MoveCaret(int line, bool extend);
  int LineAt(int y) const;
  std::vector<Line> lines_;
  int lineHeight_ = 16;
  int charWidth_ = 7;
  int widest_ = 0;    // the widest line's pixels, for the horizontal range
  size_t measured_ = 0;  // lines whose width is in widest_
  int top_ = 0;
  int left_ = 0;  // pixels scrolled to the right
  int anchor_ = -1, caret_ = -1;
  bool follow_ = true;
  bool dragging_ = false;
};

}  // namespace ytk::forms
