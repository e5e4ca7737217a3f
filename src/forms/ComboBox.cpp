// The combo box.
#include "forms/StdCtrls.h"

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- combo box

TComboBox::TComboBox(TControl* parent, std::string name, TComboStyle style)
    : TControl(parent, std::move(name)), style_(style) {
  DWORD s = style == TComboStyle::DropDownList ? CBS_DROPDOWNLIST : (CBS_DROPDOWN | CBS_AUTOHSCROLL);
  CreateStdWindow("COMBOBOX", kVisible | s | WS_VSCROLL | WS_TABSTOP, 0);
}

void TComboBox::SetBounds(int left, int top, int width, int height) {
  // The window height of a combo box includes its drop-down list.
  (void)height;
  // The caller's height is dropped: a request for 150 by 24 is passed on as 150 by 220, which
  // leaves the list room to open.
  TControl::SetBounds(left, top, width, 220);
}

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> v;
  int n = ItemCount();
  for (int i = 0; i < n; ++i) {
    LRESULT len = SendMessageA(Handle(), CB_GETLBTEXTLEN, i, 0);
    // CB_ERR is -1; taken as length 0 it still adds an entry, so positions in the result match
    // those in the control.
    if (len < 0) len = 0;
    // One byte more for the null that CB_GETLBTEXT writes: "Open" needs 5 bytes and is then cut
    // back to 4.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(Handle(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    v.push_back(std::move(s));
  }
  return v;
}

// The selection is kept by position, not by text: with row 2 selected, the new row 2 is selected
// afterwards. Both values are read first because CB_RESETCONTENT clears them.
void TComboBox::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  std::string text = style_ == TComboStyle::DropDown ? Text() : std::string();
  SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
  for (const std::string& s : items) AddItem(s);
  // Selecting a row also fills the edit field, so typed text is put back only when no row is
  // reselected.
  if (keep >= 0 && keep < static_cast<int>(items.size())) SetItemIndex(keep);
  else if (style_ == TComboStyle::DropDown) SetText(text);
}

void TComboBox::AddItem(const std::string& item) {
  SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void TComboBox::Clear() { SendMessageA(Handle(), CB_RESETCONTENT, 0, 0); }
int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, index, 0); }

void TComboBox::SelectItem(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  SetItemIndex(index);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the parent is notified here as it would be after a
  // user's choice.
  HWND parent = GetParent(Handle());
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Handle()));
}

void TComboBox::OnCommand(WORD code) {
  if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && OnChange) OnChange(*this);
}

}  // namespace ytk::forms
