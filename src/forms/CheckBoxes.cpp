// The check box and the radio button.
#include "forms/StdCtrls.h"

#include <functional>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- check and radio boxes

int MarkedCaptionLeft(HDC dc) {
  constexpr int kMark = 13;  // at 96 dots per inch
  INT digit = 0;
  if (!GetCharWidth32A(dc, '0', '0', &digit)) digit = 6;
  return kMark + digit / 2;
}

namespace {

// Under Wine a disabled button draws its caption through DrawState: into a one-bit picture as
// wide as the caption measures, in which small smoothed fonts come out wider, so the end is cut
// off ("Отмечать доверенные файл" for "...файлы") whatever room the control has. The caption is
// drawn again over it as an enabled one is drawn, in the grey of disabled texts.
void RedrawDisabledCaption(HWND h) {
  if (IsWindowEnabled(h)) return;
  const std::string text = WindowText(h);
  if (text.empty()) return;
  HDC dc = GetDC(h);
  if (!dc) return;
  HGDIOBJ oldFont = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  // The background the button itself asks its parent for.
  HWND parent = GetParent(h);
  auto back = reinterpret_cast<HBRUSH>(
      SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  if (!back)
    back = reinterpret_cast<HBRUSH>(
        DefWindowProcA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT r;
  GetClientRect(h, &r);
  r.left = MarkedCaptionLeft(dc);
  if (r.left < r.right) {
    FillRect(dc, &r, back ? back : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // The system puts a left-aligned caption one pixel into its area.
    ++r.left;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(h, dc);
}

// The messages after which a button may have drawn its caption, by WM_PAINT or at once.
bool DrawsCaption(UINT msg) {
  return msg == WM_PAINT || msg == WM_SETTEXT || msg == WM_ENABLE || msg == WM_SETFONT || msg == BM_SETCHECK ||
         msg == BM_SETSTATE || msg == WM_UPDATEUISTATE;
}

bool MarkedButtonMessage(TControl& c, UINT msg, LRESULT& result, const std::function<LRESULT()>& byDefault) {
  if (!DrawsCaption(msg) || IsWindowEnabled(c.Handle())) return false;
  result = byDefault();
  RedrawDisabledCaption(c.Handle());
  return true;
}

}  // namespace

TCheckBox::TCheckBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | BS_AUTOCHECKBOX | WS_TABSTOP, 0);
  SetCaption(caption);
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool on) { SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void TCheckBox::Click() {
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TCheckBox::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

bool TCheckBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (MarkedButtonMessage(*this, msg, result, [&] { return DefaultProc(msg, wp, lp); })) return true;
  return TControl::OnMessage(msg, wp, lp, result);
}

TRadioButton::TRadioButton(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  Create(caption);
}

TRadioButton::TRadioButton(TComponent* owner, TControl* parent, std::string name, const std::string& caption)
    : TControl(owner, parent, std::move(name)) {
  Create(caption);
}

void TRadioButton::Create(const std::string& caption) {
  // A radio button after any other control starts a new group of its parent.
  DWORD group = WS_GROUP;
  if (Parent()) {
    const auto& sib = Parent()->Controls();
    if (sib.size() >= 2 && dynamic_cast<TRadioButton*>(sib[sib.size() - 2])) group = 0;
  }
  CreateStdWindow("BUTTON", kVisible | BS_AUTORADIOBUTTON | WS_TABSTOP | group, 0);
  SetCaption(caption);
}

bool TRadioButton::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool on) {
  SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* r = dynamic_cast<TRadioButton*>(c);
      if (r && r != this) SendMessageA(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

void TRadioButton::Click() {
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TRadioButton::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

bool TRadioButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (MarkedButtonMessage(*this, msg, result, [&] { return DefaultProc(msg, wp, lp); })) return true;
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
