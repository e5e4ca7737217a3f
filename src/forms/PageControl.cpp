// The page control and its tab sheets.
#include "forms/ComCtrls.h"

#include <algorithm>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- page control

TTabSheet::TTabSheet(TPageControl* pages, std::string name, const std::string& caption)
    : TControl(pages, std::move(name)), pages_(pages), caption_(caption) {
  // The page starts without WS_VISIBLE; LayoutPages at the end of the constructor decides whether
  // it is shown.
  CreateOwnWindow(WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, pages->Handle());
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption_.c_str());
  // Taken before push_back, so the new tab and the new entry of pages_ get the same index. The
  // other methods rely on that pairing.
  int index = pages->PageCount();
  SendMessageA(pages->tabs_, TCM_INSERTITEMA, index, reinterpret_cast<LPARAM>(&item));
  pages->pages_.push_back(this);
  if (index == 0) SendMessageA(pages->tabs_, TCM_SETCURSEL, 0, 0);
  // The strip stays first among the page control's windows: first in the tab order.
  SetWindowPos(pages->tabs_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  pages->LayoutPages();
}

TTabSheet::~TTabSheet() {
  if (!pages_) return;
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  int index = static_cast<int>(it - v.begin());
  // The entry leaves pages_ first and the tab with the same index goes next, which keeps the two
  // lists parallel. The strip may already be destroyed when the pages are, hence the IsWindow
  // test.
  v.erase(it);
  if (pages_->tabs_ && IsWindow(pages_->tabs_)) SendMessageA(pages_->tabs_, TCM_DELETEITEM, index, 0);
}

void TTabSheet::SetCaption(const std::string& text) {
  caption_ = text;
  int index = PageIndex();
  if (index < 0 || !pages_->tabs_) return;
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption_.c_str());
  SendMessageA(pages_->tabs_, TCM_SETITEMA, index, reinterpret_cast<LPARAM>(&item));
  // A new caption can change the tab's width and so the number of tab rows, which moves the page
  // area.
  pages_->LayoutPages();
}

int TTabSheet::PageIndex() const {
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TPageControl::TPageControl(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  parent ? parent->Handle() : nullptr);
  tabs_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                          Handle(), reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
  FontChanged();
}

void TPageControl::FontChanged() {
  if (tabs_) SendMessageA(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(Font())), TRUE);
  LayoutPages();
}

TTabSheet* TPageControl::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}

int TPageControl::ActivePageIndex() const { return static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)); }

// TCM_SETCURSEL sends no notification, so OnChanging and OnChange stay silent here and the layout
// has to be requested directly. An index out of range is ignored.
void TPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount()) return;
  SendMessageA(tabs_, TCM_SETCURSEL, index, 0);
  LayoutPages();
}

void TPageControl::SelectPage(int index) {
  if (!CanUserReach() || index < 0 || index >= PageCount() || index == ActivePageIndex()) return;
  // The notifications a tab click sends, as the strip sends them.
  NMHDR nm{tabs_, 1, static_cast<UINT>(TCN_SELCHANGING)};
  // OnMessage answers TRUE when OnChanging refuses, and the old page then stays selected.
  if (SendMessageA(Handle(), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  SendMessageA(tabs_, TCM_SETCURSEL, index, 0);
  nm.code = static_cast<UINT>(TCN_SELCHANGE);
  // The layout and OnChange follow from this notification in OnMessage, so neither is repeated
  // here.
  SendMessageA(Handle(), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void TPageControl::TurnPage(bool forward) {
  int n = PageCount(), from = ActivePageIndex();
  if (n < 2 || from < 0) return;
  bool onStrip = GetFocus() == tabs_;
  // Wraps at both ends: with three pages, going back from 0 gives (0 + 2) % 3 = 2, and going
  // forward from 2 gives 0.
  SelectPage((from + (forward ? 1 : n - 1)) % n);
  // An unchanged index means the turn was refused. Focus that was on the strip stays there, so the
  // user can go on turning pages; otherwise it moves into the new page.
  if (ActivePageIndex() == from || onStrip) return;
  HWND page = ActivePage()->Handle();
  HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
  ::SetFocus(first && IsChild(page, first) ? first : tabs_);
}

// TCM_ADJUSTRECT with FALSE turns the whole client rectangle into the area left under the tabs.
RECT TPageControl::PageRect() const {
  RECT r{};
  GetClientRect(Handle(), &r);
  SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

void TPageControl::LayoutPages() {
  if (!tabs_) return;
  RECT client{};
  GetClientRect(Handle(), &client);
  RECT r = PageRect();
  // The strip is as high as its tabs and the frame's top edge; the pages lie below, within the
  // frame that the page control draws, so no window overlaps another.
  MoveWindow(tabs_, 0, 0, client.right, std::max<LONG>(r.top, 0), TRUE);
  int active = ActivePageIndex();
  for (int i = 0; i < PageCount(); ++i) {
    HWND h = pages_[i]->Handle();
    MoveWindow(h, r.left, r.top, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0), TRUE);
    // The strip's selection alone decides which page shows. SW_SHOWNA shows it without activating
    // it.
    ShowWindow(h, i == active ? SW_SHOWNA : SW_HIDE);
  }
  InvalidateRect(Handle(), nullptr, TRUE);
}

bool TPageControl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      LayoutPages();
      break;
    case WM_SETFOCUS:
      ::SetFocus(tabs_);
      result = 0;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      RECT client{};
      GetClientRect(Handle(), &client);
      RECT r = PageRect();
      // Starts two pixels above the pages to meet the strip's lower edge; the top side is left out
      // because the strip draws it.
      RECT frame{client.left, r.top - 2, client.right, client.bottom};
      DrawEdge(dc, &frame, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
      EndPaint(Handle(), &ps);
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // Notifications from controls other than the strip go on to the base class.
      if (!nm || nm->hwndFrom != tabs_) break;
      if (nm->code == static_cast<UINT>(TCN_SELCHANGING)) {
        bool allow = true;
        if (OnChanging) OnChanging(*this, allow);
        result = allow ? FALSE : TRUE;
        return true;
      }
      if (nm->code == static_cast<UINT>(TCN_SELCHANGE)) {
        // The new page is laid out and visible before OnChange runs, so a handler can work with
        // its controls.
        LayoutPages();
        if (OnChange) OnChange(*this);
        result = 0;
        return true;
      }
      break;
    }
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
