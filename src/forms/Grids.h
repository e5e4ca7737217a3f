// The owner-drawn grid and the value-list editor built on it.
#pragma once

#include <map>
#include <utility>

#include "forms/Controls.h"

namespace ytk::forms {

enum TGridDrawState : int { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
// How a cell text too long for its cell is cut: at its end, or (a path) in its middle so the
// file name stays.
enum class TCellEllipsis { End, Path };

enum TGridOption : int {
  goFixedLines = 1, goDrawFocusSelected = 2, goColSizing = 4, goEditing = 8, goRowSelect = 16, goVertLine = 32,
  goHorzLine = 64,
};

class TDrawGrid : public TControl {
 public:
  TDrawGrid(TControl* parent, std::string name);
  int ColCount() const { return static_cast<int>(colWidths_.size()); }
  void SetColCount(int n);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int n);
  int FixedRows = 1;
  int DefaultRowHeight = 18;
  int Options = goFixedLines | goVertLine | goHorzLine | goColSizing;
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int Row() const { return row_; }
  void SetRow(int row);
  // No row is current (Row() answers a fixed row) until the user or SetRow chooses one.
  void ClearRow();
  bool HasRow() const { return row_ >= FixedRows; }
  int Col() const { return col_; }
  void SetCol(int col);
  int TopRow() const { return topRow_; }
  RECT CellRect(int col, int row) const;
  // The cell under a client point; false outside every cell.
  bool MouseToCell(int x, int y, int* col, int* row) const;
  // The canvas of the cell being drawn (valid inside OnDrawCell only).
  TCanvas* Canvas() const { return canvas_; }
  // Room left free each side of a cell's text, so neighbouring values never run together.
  static constexpr int kCellMargin = 3;
  // The text of the cell being drawn (inside OnDrawCell): Indent pixels kept free before it (a
  // state icon), a margin each side, clipped to the cell. A text too long for the room is cut
  // with an ellipsis, and its whole text becomes the cell's hint.
  void DrawCellText(const RECT& rect, const std::string& text, int indent = 0,
                    TCellEllipsis ellipsis = TCellEllipsis::End);
  // The whole text of a cell the last paint cut; empty when it showed whole or was not drawn.
  std::string CutCellText(int col, int row) const;
  // The text the last paint showed in a cell (cut ones with their ellipsis).
  std::string ShownCellText(int col, int row) const;
  // Gives Col the width of its widest cell, title and every row, as a double click on the
  // divider at its right does.
  void FitColumn(int col);

  std::function<void(TDrawGrid& sender, int col, int row, const RECT& rect, int state)> OnDrawCell;
  std::function<void(TDrawGrid& sender, int col, int row)> OnFixedCellClick;
  std::function<void(TDrawGrid& sender, int col, int row, bool& canSelect)> OnSelectCell;
  // A user's click on a cell: mouse down and up at X pixels into it (its middle when X < 0).
  bool ClickCell(int col, int row, int x = -1);
  // A user's right-click in the middle of a cell: press and release (the pop-up menu opens).
  bool RightClickCell(int col, int row);

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  virtual void DrawCell(int col, int row, const RECT& rect, int state);

 private:
  void Paint();
  void UpdateScroll();
  int VisibleRows() const;
  void MoveTo(int col, int row, bool notify);
  int SizingColumnAt(int x, int y) const;
  void ShowCellHint(int x, int y);
  std::vector<int> colWidths_;
  int rowCount_ = 2;
  int row_ = 1, col_ = 0, topRow_ = 1;
  int leftPixel_ = 0;
  TCanvas* canvas_ = nullptr;
  int sizingCol_ = -1, sizingStart_ = 0, sizingWidth_ = 0;
  int fixedDownCol_ = -1, fixedDownRow_ = -1;
  // The cell Paint or FitColumn is drawing, and while fitting the widest text measured.
  int drawCol_ = -1, drawRow_ = -1;
  bool measuring_ = false;
  int measured_ = 0;
  std::map<std::pair<int, int>, std::string> cut_, shown_;
  std::string hintShown_;
};

// Name=Value lines in two columns.
class TValueListEditor : public TDrawGrid {
 public:
  TValueListEditor(TControl* parent, std::string name);
  const std::vector<std::string>& Strings() const { return strings_; }
  void SetStrings(const std::vector<std::string>& lines);
  std::string Key(int index) const;
  std::string Value(int index) const;
  std::string TitleCaptions[2] = {"Key", "Value"};

 protected:
  void DrawCell(int col, int row, const RECT& rect, int state) override;

 private:
  std::vector<std::string> strings_;
};

}  // namespace ytk::forms
