// The edits with a button: the spin edit and the combo edit.
#include "forms/StdCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "core/text/qText.h"
#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- edits with a button

TButtonEdit::TButtonEdit(TControl* parent, std::string name, DWORD editStyle, bool withButton, bool withUpDown)
    : TControl(parent, std::move(name)) {
  // The outer window is only a container. WS_EX_CONTROLPARENT lets the Tab key step into it and
  // reach the edit, the one child with WS_TABSTOP.
  CreateOwnWindow(WS_CHILD | kVisible, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  edit_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | editStyle,
                          0, 0, 0, 0, Handle(), reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
  if (withButton)
    button_ = CreateWindowExA(0, "BUTTON", "...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, Handle(),
                              reinterpret_cast<HMENU>(2), GetModuleHandleA(nullptr), nullptr);
  if (withUpDown)
    updown_ = CreateWindowExA(0, UPDOWN_CLASSA, "",
                              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                              Handle(), reinterpret_cast<HMENU>(3), GetModuleHandleA(nullptr), nullptr);
  // With UDS_SETBUDDYINT the up-down writes its position into its buddy as text, and
  // UDS_NOTHOUSANDS keeps separators out of it, so that Value can read the number back.
  if (updown_) SendMessageA(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
  FontChanged();
}

void TButtonEdit::FontChanged() {
  HFONT f = FontHandle(Font());
  if (edit_) SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  if (button_) SendMessageA(button_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

std::string TButtonEdit::Caption() const { return WindowText(edit_); }
void TButtonEdit::SetCaption(const std::string& text) {
  if (edit_) SetWindowTextA(edit_, text.c_str());
}
void TButtonEdit::SetReadOnly(bool on) { SendMessageA(edit_, EM_SETREADONLY, on, 0); }

void TButtonEdit::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  Layout();
}

void TButtonEdit::Layout() {
  int w = ClientWidth(), h = ClientHeight();
  // The button is a square as wide as the control is high. A client area of 120 x 21 with a button
  // gives an edit 99 wide and the button at 99.
  int bw = button_ ? h : updown_ ? 16 : 0;
  MoveWindow(edit_, 0, 0, std::max(w - bw, 0), h, TRUE);
  if (button_) MoveWindow(button_, w - bw, 0, bw, h, TRUE);
  if (updown_) MoveWindow(updown_, w - bw, 0, bw, h, TRUE);
}

bool TButtonEdit::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // The child's handle in lp tells who sent the notification. A single-line edit also sends
      // EN_CHANGE when its text is set by code, so SetCaption reaches OnChange too.
      if (reinterpret_cast<HWND>(lp) == edit_ && HIWORD(wp) == EN_CHANGE) {
        if (OnChange) OnChange(*this);
        return true;
      }
      if (reinterpret_cast<HWND>(lp) == button_ && HIWORD(wp) == BN_CLICKED) {
        ButtonClicked();
        return true;
      }
      break;
    case WM_SIZE:
      Layout();
      break;
    case WM_SETFOCUS:
      ::SetFocus(edit_);
      return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TSpinEdit::TSpinEdit(TControl* parent, std::string name, int minValue, int maxValue)
    : TButtonEdit(parent, std::move(name), ES_NUMBER, false, true), min_(minValue), max_(maxValue) {
  // The range comes first because SetValue clamps to it. Limits given as 10 and 1 become 1 to 10,
  // and the start value is then 10.
  SetRange(minValue, maxValue);
  SetValue(minValue);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  // std::clamp in Value and SetValue needs the lower bound first, hence the sorting. The text
  // already in the edit is not touched here.
  min_ = std::min(minValue, maxValue);
  max_ = std::max(minValue, maxValue);
  SendMessageA(updown_, UDM_SETRANGE32, min_, max_);
}

int TSpinEdit::Value() const {
  int32_t v = 0;
  // Text that is no number reads as the minimum. In a range of 1 to 10, "250" reads as 10, while
  // the edit goes on showing 250.
  if (!TryStrToInt(Text(), &v)) return min_;
  return std::clamp<int>(v, min_, max_);
}

void TSpinEdit::SetValue(int v) {
  v = std::clamp(v, min_, max_);
  SendMessageA(updown_, UDM_SETPOS32, 0, v);
  // Value reads the text and not the up-down's position, so the text is set as well.
  SetText(std::to_string(v));
}

TComboEdit::TComboEdit(TControl* parent, std::string name) : TButtonEdit(parent, std::move(name), 0, true, false) {}

void TComboEdit::ClickButton() {
  // BM_CLICK comes back as BN_CLICKED through OnMessage, so code takes the same path as the mouse.
  if (CanUserReach()) SendMessageA(button_, BM_CLICK, 0, 0);
}

void TComboEdit::ButtonClicked() {
  if (OnButtonClick) OnButtonClick(*this);
}

}  // namespace ytk::forms
