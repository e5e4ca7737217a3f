// The list box and the check list box.
#include "forms/StdCtrls.h"

#include <algorithm>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- list boxes

TListBox::TListBox(TControl* parent, std::string name) : TListBox(parent, std::move(name), 0) {}

// LBS_NOTIFY is what brings the selection and double-click codes OnCommand waits for, and
// LBS_NOINTEGRALHEIGHT keeps the given height instead of rounding it to whole items. The extra
// styles are passed in because owner drawing has to be chosen when the window is created.
TListBox::TListBox(TControl* parent, std::string name, DWORD extraStyle) : TControl(parent, std::move(name)) {
  CreateStdWindow("LISTBOX", kVisible | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | extraStyle,
                  WS_EX_CLIENTEDGE);
}

std::vector<std::string> TListBox::Items() const {
  std::vector<std::string> v;
  int n = ItemCount();
  v.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v.push_back(Item(i));
  return v;
}

// The choice is kept by position, not by text, and dropped when the new list is too short. The
// items are added afresh with zero data, so in a check list they start unmarked. LB_SETCURSEL
// sends no notification, so OnClick does not run.
void TListBox::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  BeginUpdate();
  Clear();
  for (const std::string& s : items) AddItem(s);
  EndUpdate();
  if (keep >= 0 && keep < ItemCount()) SetItemIndex(keep);
}

int TListBox::AddItem(const std::string& item) {
  return static_cast<int>(SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

void TListBox::DeleteItem(int index) { SendMessageA(Handle(), LB_DELETESTRING, index, 0); }
void TListBox::Clear() { SendMessageA(Handle(), LB_RESETCONTENT, 0, 0); }
int TListBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0)); }

std::string TListBox::Item(int index) const {
  LRESULT len = SendMessageA(Handle(), LB_GETTEXTLEN, index, 0);
  if (len == LB_ERR || len < 0) return std::string();
  // One more character for the terminating zero LB_GETTEXT writes: "abc" has length 3 and needs 4.
  // The string is then cut to the count really copied, and to nothing on an error.
  std::string s(static_cast<size_t>(len) + 1, '\0');
  LRESULT got = SendMessageA(Handle(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(got == LB_ERR ? 0 : static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
  return s;
}

// A list box has no message to replace a text, so the item is deleted and inserted again at the
// same place. Its data, which holds the mark in a check list, and its being chosen would be lost
// with it and are put back.
void TListBox::SetItem(int index, const std::string& text) {
  if (index < 0 || index >= ItemCount()) return;
  LRESULT data = SendMessageA(Handle(), LB_GETITEMDATA, index, 0);
  int chosen = ItemIndex();
  SendMessageA(Handle(), LB_DELETESTRING, index, 0);
  SendMessageA(Handle(), LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageA(Handle(), LB_SETITEMDATA, index, data == LB_ERR ? 0 : data);
  if (chosen == index) SetItemIndex(index);
}

int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)); }
void TListBox::SetItemIndex(int index) { SendMessageA(Handle(), LB_SETCURSEL, index, 0); }

void TListBox::ClickItem(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  SetItemIndex(index);
  // LB_SETCURSEL is silent, so the notification a user's click would cause is sent to the parent
  // by hand.
  SendMessageA(GetParent(Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Handle()));
}

void TListBox::OnCommand(WORD code) {
  if (code == LBN_SELCHANGE && OnClick) OnClick(*this);
  if (code == LBN_DBLCLK && OnDblClick) OnDblClick(*this);
}

// LBS_HASSTRINGS makes the owner-drawn list keep the texts itself; Item could not read them back
// otherwise.
TCheckListBox::TCheckListBox(TControl* parent, std::string name)
    : TListBox(parent, std::move(name), LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) {
  // Calls from the base constructor do not reach this class's override, so the item height is set
  // here.
  FontChanged();
}

void TCheckListBox::FontChanged() {
  TListBox::FontChanged();
  // The same formula as BoxWidth, so the area for the mark is square: a font height of -11 gives
  // 16, one of -16 gives 21.
  SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, std::max(std::abs(Font().Height) + 5, 16));
}

// The mark lives in the item's data, so it moves with the item.
bool TCheckListBox::Checked(int index) const {
  LRESULT d = SendMessageA(Handle(), LB_GETITEMDATA, index, 0);
  // LB_ERR is -1, whose lowest bit is set; without the first test a missing item would count as
  // marked.
  return d != LB_ERR && (d & 1);
}

// Sets the mark without calling OnClickCheck and redraws just that item. No erasing is needed, as
// OnDrawItem fills the whole rectangle.
void TCheckListBox::SetChecked(int index, bool on) {
  if (index < 0 || index >= ItemCount()) return;
  SendMessageA(Handle(), LB_SETITEMDATA, index, on ? 1 : 0);
  RECT r{};
  if (SendMessageA(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(Handle(), &r, FALSE);
}

int TCheckListBox::BoxWidth() const { return std::max(std::abs(Font().Height) + 5, 16); }

// The mark is turned before the handler runs, so the handler sees the new state. The range test
// also covers ItemIndex answering -1 when the space bar is pressed with nothing chosen.
void TCheckListBox::Toggle(int index) {
  if (index < 0 || index >= ItemCount()) return;
  SetChecked(index, !Checked(index));
  if (OnClickCheck) OnClickCheck(*this, index);
}

// Sends a press and a release at the middle of the box, so the click takes the same way through
// OnMessage as a user's.
void TCheckListBox::ClickCheck(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  RECT r{};
  if (SendMessageA(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR) return;
  LPARAM at = MAKELPARAM(r.left + BoxWidth() / 2, (r.top + r.bottom) / 2);
  SendMessageA(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(Handle(), WM_LBUTTONUP, 0, at);
}

bool TCheckListBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    int x = static_cast<short>(LOWORD(lp));
    LRESULT hit = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, lp);
    int index = LOWORD(hit);
    // Outside the items the high word is set; on the box the item turns and is chosen too.
    if (!HIWORD(hit) && x < BoxWidth() && index < ItemCount()) {
      // The default handling comes first, so the item is already chosen when Toggle calls the
      // handler. The second press of a double click arrives here as well and turns the mark back.
      LRESULT r = DefaultProc(msg, wp, lp);
      Toggle(index);
      result = r;
      return true;
    }
  }
  // Taken here so that the list box does not also treat the space as the start of a text to look
  // for.
  if (msg == WM_CHAR && wp == ' ') {
    Toggle(ItemIndex());
    result = 0;
    return true;
  }
  return TListBox::OnMessage(msg, wp, lp, result);
}

bool TCheckListBox::OnDrawItem(DRAWITEMSTRUCT* di) {
  // An empty list with the focus asks for item -1; there is nothing to draw.
  if (di->itemID == static_cast<UINT>(-1)) return true;
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  bool enabled = IsWindowEnabled(Handle()) != FALSE;
  RECT text = r;
  text.left += BoxWidth();
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  FillRect(dc, &text, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // At most 13 pixels, less in a low item, and centred: an item 16 pixels high gives a box of 13,
  // placed (16 - 13) / 2 = 1 pixel down.
  int box = std::min<int>(13, r.bottom - r.top - 2);
  RECT b{r.left + (BoxWidth() - box) / 2, r.top + (r.bottom - r.top - box) / 2, 0, 0};
  b.right = b.left + box;
  b.bottom = b.top + box;
  DrawFrameControl(
      dc, &b, DFC_BUTTON,
      DFCS_BUTTONCHECK | DFCS_FLAT | ((di->itemData & 1) ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  std::string s = Item(static_cast<int>(di->itemID));
  HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  text.left += 2;
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &text);
  return true;
}

}  // namespace ytk::forms
