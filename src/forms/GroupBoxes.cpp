// The group box and the radio group.
#include "forms/StdCtrls.h"

#include <algorithm>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- group box and radio group

TGroupBox::TGroupBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  // WS_EX_CONTROLPARENT lets the Tab and arrow keys of a dialog reach the controls placed inside
  // the box.
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

// Room for children inside the frame: 6 pixels at the left, right and bottom, and the font's
// height plus 6 at the top, where the caption sits. A font height of -13 moves the top down by 19;
// the sign is dropped because negative heights are usual for fonts.
RECT TGroupBox::AlignRect() const {
  RECT r = TControl::AlignRect();
  int fh = std::abs(Font().Height);
  r.left += 6;
  r.right -= 6;
  r.top += fh + 6;
  r.bottom -= 6;
  return r;
}

bool TGroupBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SETTEXT) {
    // The default procedure stores the new text first; the repaint then draws it, as the caption
    // is painted below and not by the system.
    result = DefaultProc(msg, wp, lp);
    Invalidate();
    return true;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
    std::string text = Caption();
    RECT tr{0, 0, 0, 0};
    // An empty caption is measured as one space, so the height is still that of a line and the
    // frame's top edge stays where a captioned box has it.
    DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &tr, DT_CALCRECT | DT_SINGLELINE);
    RECT frame = r;
    // The top edge runs through the middle of the caption: a text 16 pixels high puts it at 8.
    frame.top += tr.bottom / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT t{8, 0, 8 + tr.right + 4, tr.bottom};
      // Wipes the etched line behind the caption, with 2 pixels to spare on both sides of the
      // text.
      FillRect(dc, &t, BackBrush());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      t.left += 2;
      DrawTextA(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE);
    }
    SelectObject(dc, old);
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TRadioGroup::TRadioGroup(TControl* parent, std::string name, const std::string& caption)
    : TGroupBox(parent, std::move(name), caption) {}

std::vector<std::string> TRadioGroup::Items() const {
  std::vector<std::string> v;
  for (TRadioButton* b : buttons_) v.push_back(b->Caption());
  return v;
}

// Buttons already there are kept and only recaptioned; surplus ones go from the end and missing
// ones are added. The choice is kept by position, so it is lost when its button is among those
// removed.
void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  while (buttons_.size() > items.size()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      auto* b = new TRadioButton(this, this, "", items[i]);
      b->OnClick = [this](TControl&) {
        if (OnClick) OnClick(*this);
      };
      buttons_.push_back(b);
    } else {
      buttons_[i]->SetCaption(items[i]);
    }
  }
  if (keep >= 0 && keep < static_cast<int>(buttons_.size())) SetItemIndex(keep);
  Arrange();
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->Checked()) return static_cast<int>(i);
  return -1;
}

// An index that fits no button, such as -1, clears the choice. BM_SETCHECK brings no click
// notification, so OnClick stays silent.
void TRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i)
    SendMessageA(buttons_[i]->Handle(), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioGroup::ClickItem(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) buttons_[index]->Click();
}

TRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void TRadioGroup::Arrange() {
  // Without buttons the row count below would be 0 and the division by it would fail.
  if (buttons_.empty()) return;
  RECT r = AlignRect();
  int cols = std::max(1, Columns);
  int n = static_cast<int>(buttons_.size());
  // Rounded up, and filled column by column: 5 buttons in 2 columns give (5 + 1) / 2 = 3 rows, so
  // button 3 lands in column 1, row 0.
  int rows = (n + cols - 1) / cols;
  int cw = (r.right - r.left) / cols;
  int rh = std::max<int>(1, (r.bottom - r.top) / rows);
  for (int i = 0; i < n; ++i) {
    int c = i / rows, row = i % rows;
    MoveWindow(buttons_[i]->Handle(), r.left + c * cw, r.top + row * rh, cw, std::min(rh, std::abs(Font().Height) + 8),
               TRUE);
  }
}

bool TRadioGroup::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SIZE) Arrange();
  return TGroupBox::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
