// The common controls.
#include "forms/ComCtrls.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "core/text/qText.h"
#include "forms/Guard.h"

namespace ytk::forms {

namespace {
constexpr DWORD kVisible = WS_VISIBLE;

// The button-up goes into the queue first: the controls' own drag detection, run inside
// button-down, waits for it there.
void UserClick(HWND h, int x, int y) {
  PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}
// The right-button twin of UserClick, with the same order: release queued, then press sent. The
// tree's right-click notice comes out of the handling of that press.
void UserRightClick(HWND h, int x, int y) {
  PostMessageA(h, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
}
}  // namespace

// ---- image list

TImageList::TImageList(TComponent* owner, std::string name, int width, int height)
    : TComponent(owner, std::move(name)), width_(width), height_(height) {
  // Runs before ImageList_Create, the first image-list call made here.
  InitFormsLibrary();
  handle_ = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 8, 8);
}

TImageList::~TImageList() {
  if (handle_ && !shared_) ImageList_Destroy(handle_);
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_) : 0; }
// Returns the new image's index, or -1 when there is no list, no icon or the call fails. The image
// list copies the icon, so the caller still owns the handle.
int TImageList::AddIcon(HICON icon) { return handle_ && icon ? ImageList_AddIcon(handle_, icon) : -1; }

void TImageList::Clear() {
  if (handle_ && !shared_) ImageList_RemoveAll(handle_);
}

// Swaps the list for the shell's small-icon list, whose indexes SystemIconIndex returns. On
// failure the present list stays in use. Controls that were given the former handle keep it, so
// call this before handing the list to a control.
bool TImageList::ShareSystemSmallIcons() {
  SHFILEINFOA fi{};
  // With SHGFI_SYSICONINDEX the return value is the system image list itself, and the path merely
  // serves as something to ask about.
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &fi, sizeof fi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (!list) return false;
  // A second call finds shared_ already set and so leaves the shell's list alone.
  if (handle_ && !shared_) ImageList_Destroy(handle_);
  handle_ = list;
  shared_ = true;
  // The 16 by 16 start values stand if the size query fails.
  int cx = 16, cy = 16;
  ImageList_GetIconSize(list, &cx, &cy);
  width_ = cx;
  height_ = cy;
  return true;
}

// Gives the index of a path's icon in the system list, or -1 on failure. SHGFI_USEFILEATTRIBUTES
// makes the shell judge by the name and the folder flag without touching the disk, so the path
// need not exist.
int TImageList::SystemIconIndex(const std::string& path, bool folder) {
  SHFILEINFOW fi{};
  DWORD attr = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!SHGetFileInfoW(NameToWide(path).c_str(), attr, &fi, sizeof fi,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return -1;
  return fi.iIcon;
}

// Draws nothing for an index outside the list, so -1 can stand for "no image". A disabled image is
// blended half and half with the highlight colour.
void TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  if (!handle_ || index < 0 || index >= Count()) return;
  ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_TRANSPARENT : (ILD_TRANSPARENT | ILD_BLEND50));
}

// ---- page control

TTabSheet::TTabSheet(TPageControl* pages, std::string name, const std::string& caption)
    : TControl(pages, std::move(name)), pages_(pages), caption_(caption) {
  // Created without WS_VISIBLE: LayoutPages decides which sheet is shown. WS_EX_CONTROLPARENT lets
  // Tab-key navigation enter the sheet's own controls.
  CreateOwnWindow(WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, pages->Handle());
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption_.c_str());
  // Read before the push_back below, so it is the index of the new last tab: 0 for the first
  // sheet, 2 for the third.
  int index = pages->PageCount();
  SendMessageA(pages->tabs_, TCM_INSERTITEMA, index, reinterpret_cast<LPARAM>(&item));
  pages->pages_.push_back(this);
  // The first sheet becomes the active one. TCM_SETCURSEL sends no change notices, so OnChanging
  // and OnChange stay silent here.
  if (index == 0) SendMessageA(pages->tabs_, TCM_SETCURSEL, 0, 0);
  // The strip stays first among the page control's windows: first in the tab order.
  SetWindowPos(pages->tabs_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  pages->LayoutPages();
}

// Takes the sheet out of pages_ and deletes the tab at the same index, which keeps the two lists
// in step. The index is worked out before the erase, as the iterator is invalid afterwards.
TTabSheet::~TTabSheet() {
  if (!pages_) return;
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  int index = static_cast<int>(it - v.begin());
  v.erase(it);
  // The strip may already have been destroyed together with the page control's window, so the
  // handle is tested first.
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
  // A new caption can change the tabs' widths, and with several rows of tabs the strip's height
  // too, so the pages are laid out again.
  pages_->LayoutPages();
}

int TTabSheet::PageIndex() const {
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The page control is a plain window holding two kinds of children: the native tab strip, tabs_,
// and the sheets. The strip reports to this window by WM_NOTIFY, and LayoutPages places the strip
// and the sheets and shows the active one.
TPageControl::TPageControl(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  parent ? parent->Handle() : nullptr);
  // The strip gets child id 1, the same id SelectPage puts into the notices it sends.
  tabs_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                          Handle(), reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
  // Gives the new strip its font and lays it out at its real height. Any earlier font or size
  // change found tabs_ null and did nothing.
  FontChanged();
}

void TPageControl::FontChanged() {
  if (tabs_) SendMessageA(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(Font())), TRUE);
  LayoutPages();
}

TTabSheet* TPageControl::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}

// Returns -1 when no tab is selected, as in a page control without sheets.
int TPageControl::ActivePageIndex() const { return static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)); }

// Selection by the program: it switches pages without asking OnChanging or calling OnChange.
// SelectPage is the way that acts like a user's click. An index out of range is ignored.
void TPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount()) return;
  SendMessageA(tabs_, TCM_SETCURSEL, index, 0);
  LayoutPages();
}

// Acts like a click on a tab: it does nothing if the user could not reach the control or the page
// is already active. OnMessage answers the two notices, so a handler of OnChanging can refuse the
// switch.
void TPageControl::SelectPage(int index) {
  if (!CanUserReach() || index < 0 || index >= PageCount() || index == ActivePageIndex()) return;
  // The notifications a tab click sends, as the strip sends them.
  NMHDR nm{tabs_, 1, static_cast<UINT>(TCN_SELCHANGING)};
  // A nonzero answer means that OnChanging refused, and the selection has not been touched yet.
  if (SendMessageA(Handle(), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  SendMessageA(tabs_, TCM_SETCURSEL, index, 0);
  nm.code = static_cast<UINT>(TCN_SELCHANGE);
  // The new selection must be in place first, because the handling of this notice reads it in
  // LayoutPages before it calls OnChange.
  SendMessageA(Handle(), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Goes to the next or previous page and wraps at the ends. Focus stays on the strip if it was
// there, otherwise it moves into the new page, since the control that had it may now be hidden.
void TPageControl::TurnPage(bool forward) {
  int n = PageCount(), from = ActivePageIndex();
  if (n < 2 || from < 0) return;
  bool onStrip = GetFocus() == tabs_;
  // Adding n - 1 steps back by one without a negative remainder: with 3 pages, back from page 0
  // gives (0 + 2) % 3 = 2, and forward from page 2 gives 3 % 3 = 0.
  SelectPage((from + (forward ? 1 : n - 1)) % n);
  // An unchanged index means that SelectPage refused or was refused, so the focus is left alone.
  if (ActivePageIndex() == from || onStrip) return;
  HWND page = ActivePage()->Handle();
  // The search can come back with nothing or with a window outside the page when the page has no
  // tab stop. The strip takes the focus in that case.
  HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
  ::SetFocus(first && IsChild(page, first) ? first : tabs_);
}

// The area for the sheets, in the page control's client coordinates. TCM_ADJUSTRECT with FALSE
// turns a whole tab control's rectangle into its display area, so the full client area goes in,
// not the strip's own smaller window.
RECT TPageControl::PageRect() const {
  RECT r{};
  GetClientRect(Handle(), &r);
  SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

// Sizes the strip and every sheet, then shows the active sheet and hides the others. It runs after
// whatever can alter the geometry or the selection: size, font, captions, new sheets and page
// changes.
void TPageControl::LayoutPages() {
  if (!tabs_) return;
  RECT client{};
  GetClientRect(Handle(), &client);
  // Taken before the strip is moved, and not dependent on the strip's present size, because
  // PageRect starts from the page control's client area.
  RECT r = PageRect();
  // The strip is as high as its tabs and the frame's top edge; the pages lie below, within the
  // frame that the page control draws, so no window overlaps another.
  MoveWindow(tabs_, 0, 0, client.right, std::max<LONG>(r.top, 0), TRUE);
  int active = ActivePageIndex();
  for (int i = 0; i < PageCount(); ++i) {
    HWND h = pages_[i]->Handle();
    // Negative sizes become 0, as when the window is smaller than the strip and its margins. The
    // hidden sheets are sized too, so they fit when their turn comes.
    MoveWindow(h, r.left, r.top, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0), TRUE);
    // SW_SHOWNA shows the sheet without activating it, so a layout does not take the activation.
    ShowWindow(h, i == active ? SW_SHOWNA : SW_HIDE);
  }
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Handles the page control's own window: layout on resizing, focus passed on to the strip, the
// frame around the pages, and the strip's notices.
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
      // The frame starts 2 pixels above the page area, to meet the strip's lower edge. It has no
      // top side, which the strip draws.
      RECT frame{client.left, r.top - 2, client.right, client.bottom};
      DrawEdge(dc, &frame, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
      EndPaint(Handle(), &ps);
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // Notices from other children go to the base class.
      if (!nm || nm->hwndFrom != tabs_) break;
      if (nm->code == static_cast<UINT>(TCN_SELCHANGING)) {
        bool allow = true;
        if (OnChanging) OnChanging(*this, allow);
        // The tab control reads TRUE as "do not switch", the opposite of allow.
        result = allow ? FALSE : TRUE;
        return true;
      }
      if (nm->code == static_cast<UINT>(TCN_SELCHANGE)) {
        // The new sheet is on show before OnChange runs, so a handler sees the page it is told
        // about.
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

// ---- status bar

TStatusBar::TStatusBar(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(STATUSCLASSNAMEA, kVisible | SBARS_SIZEGRIP | CCS_NOPARENTALIGN | CCS_NORESIZE, 0);
  SetBounds(0, 0, 100, std::abs(Font().Height) + 10);
  SetAlign(TAlign::Bottom);
}

void TStatusBar::SetPanels(const std::vector<int>& widths) {
  widths_ = widths;
  ApplyParts();
}

int TStatusBar::PartWidthFor(const std::string& text) const {
  // The part's text margins and frame, as the fit check measures them, with room to spare.
  constexpr int kPartRoom = 12;
  return static_cast<int>(TextExtent(Handle(), Font(), text).cx) + kPartRoom;
}

// Turns the panel widths into the right edges SB_SETPARTS expects. Widths 100, 50, -1 become edges
// 100, 150, -1, where -1 runs to the end of the bar. Without a negative width the last panel ends
// at its own edge: 100, 50 gives 100, 150.
void TStatusBar::ApplyParts() {
  if (widths_.empty()) return;
  std::vector<int> edges;
  int x = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    if (widths_[i] < 0 || i + 1 == widths_.size()) {
      edges.push_back(widths_[i] < 0 ? -1 : x + widths_[i]);
      // A panel that runs to the end of the bar leaves no room for others, so the list stops here.
      if (widths_[i] < 0) break;
      continue;
    }
    x += widths_[i];
    edges.push_back(x);
  }
  SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

// Returns an empty string for an index outside the panels.
std::string TStatusBar::PanelText(int index) const {
  if (index < 0 || index >= PanelCount()) return std::string();
  // The low word is the length; the high word holds the drawing style and must be dropped.
  LRESULT len = LOWORD(SendMessageA(Handle(), SB_GETTEXTLENGTHA, index, 0));
  // SB_GETTEXTA also writes a terminating zero, hence one extra character, which the resize below
  // takes off again.
  std::string s(static_cast<size_t>(len) + 1, '\0');
  SendMessageA(Handle(), SB_GETTEXTA, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(len));
  return s;
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
  if (index < 0 || index >= PanelCount()) return;
  SendMessageA(Handle(), SB_SETTEXTA, index, reinterpret_cast<LPARAM>(text.c_str()));
}

// Switches between the panels and one single text. The control takes the text only when this mode
// is turned on, so a text set earlier by SetSimpleText appears now.
void TStatusBar::SetSimplePanel(bool on) {
  simple_ = on;
  SendMessageA(Handle(), SB_SIMPLE, on, 0);
  if (on) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

// Remembers the text even while the panels are shown; SetSimplePanel sends it on later.
void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  if (simple_) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

bool TStatusBar::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The edges are sent again at each size change.
  if (msg == WM_SIZE) ApplyParts();
  return TControl::OnMessage(msg, wp, lp, result);
}

// ---- progress and track bars

TProgressBar::TProgressBar(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(PROGRESS_CLASSA, kVisible, 0);
  SetRange(0, 100);
}

// A maximum below the minimum is raised to it: 10, 5 becomes 10, 10. SetPosition relies on this,
// because std::clamp needs its lower bound not to exceed the upper one.
void TProgressBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  max_ = std::max(minValue, maxValue);
  SendMessageA(Handle(), PBM_SETRANGE32, min_, max_);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)); }
// Values outside the range are pulled to its nearer end: with 0 to 100, 130 becomes 100.
void TProgressBar::SetPosition(int p) { SendMessageA(Handle(), PBM_SETPOS, std::clamp(p, min_, max_), 0); }

TTrackBar::TTrackBar(TControl* parent, std::string name, bool vertical)
    : TControl(parent, std::move(name)), vertical_(vertical) {
  CreateStdWindow(TRACKBAR_CLASSA, kVisible | WS_TABSTOP | TBS_AUTOTICKS | (vertical ? TBS_VERT : TBS_HORZ), 0);
}

// The first message passes FALSE so that the bar is not redrawn with half of the new range; the
// second one redraws it.
void TTrackBar::SetRange(int minValue, int maxValue) {
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, minValue);
  SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, maxValue);
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0)); }
// Moving the thumb by message sends no scroll notice, so OnChange is not called. MoveThumb is the
// variant that notifies.
void TTrackBar::SetPosition(int p) { SendMessageA(Handle(), TBM_SETPOS, TRUE, p); }

// Moves the thumb as a user would: the position is set first, then the parent gets the scroll
// message a released thumb sends. The message has 16 bits for the position, so a handler should
// read Position() for the full value.
void TTrackBar::MoveThumb(int p) {
  if (!CanUserReach()) return;
  SetPosition(p);
  SendMessageA(GetParent(Handle()), vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, p),
               reinterpret_cast<LPARAM>(Handle()));
}

// TB_ENDTRACK merely closes a movement whose steps have been reported already, so passing it on
// would call OnChange once more for the same position.
void TTrackBar::OnScroll(WORD code) {
  if (code != TB_ENDTRACK && OnChange) OnChange(*this);
}

// ---- tree view

namespace {
// Prepares a request about one item. TVIF_HANDLE is always added since hItem identifies the item;
// the caller fills in the fields its mask names.
TVITEMA ItemQuery(HTREEITEM item, UINT mask) {
  TVITEMA tv{};
  tv.mask = mask | TVIF_HANDLE;
  tv.hItem = item;
  return tv;
}
}  // namespace

// The text lives in the control, not in the node. The buffer limits what is returned to 1023
// characters, and its first byte is zeroed so that a failed request yields an empty string.
std::string TTreeNode::Text() const {
  char buf[1024];
  TVITEMA tv = ItemQuery(item_, TVIF_TEXT);
  tv.pszText = buf;
  tv.cchTextMax = sizeof buf;
  buf[0] = 0;
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return buf;
}

void TTreeNode::SetText(const std::string& text) {
  TVITEMA tv = ItemQuery(item_, TVIF_TEXT);
  tv.pszText = const_cast<char*>(text.c_str());
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

// The state image's number is kept in bits 12 to 15 of the item's state, so a state of 0x2000
// gives 2. Zero means no state image.
int TTreeNode::StateIndex() const {
  auto state = static_cast<UINT>(SendMessageA(tree_->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item_),
                                              TVIS_STATEIMAGEMASK));
  return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

void TTreeNode::SetStateIndex(int index) {
  TVITEMA tv = ItemQuery(item_, TVIF_STATE);
  tv.stateMask = TVIS_STATEIMAGEMASK;
  // Four bits hold 0 to 15, so the index is clamped before it is shifted: 2 becomes 0x2000, and 20
  // is stored as 15. The state mask keeps selection and expansion untouched.
  tv.state = INDEXTOSTATEIMAGEMASK(std::clamp(index, 0, 15));
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

int TTreeNode::ImageIndex() const {
  TVITEMA tv = ItemQuery(item_, TVIF_IMAGE);
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return tv.iImage;
}

// Sets the selected image as well, otherwise the node would show another picture while it is
// selected.
void TTreeNode::SetImageIndex(int index) {
  TVITEMA tv = ItemQuery(item_, TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  tv.iImage = index;
  tv.iSelectedImage = index;
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

// Reports the control's child flag rather than counting children, so it can be true for a node
// whose children have not been added yet.
bool TTreeNode::HasChildren() const {
  TVITEMA tv = ItemQuery(item_, TVIF_CHILDREN);
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return tv.cChildren != 0;
}

// Shows or hides the expand button by flag alone. A node can thus be marked as having children,
// and OnExpanding can add them when it is first opened.
void TTreeNode::SetHasChildren(bool on) {
  TVITEMA tv = ItemQuery(item_, TVIF_CHILDREN);
  tv.cChildren = on ? 1 : 0;
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

TTreeNode* TTreeNode::Parent() const {
  return tree_->NodeFromHandle(TreeView_GetParent(tree_->Handle(), item_));
}
TTreeNode* TTreeNode::FirstChild() const {
  return tree_->NodeFromHandle(TreeView_GetChild(tree_->Handle(), item_));
}
TTreeNode* TTreeNode::NextSibling() const {
  return tree_->NodeFromHandle(TreeView_GetNextSibling(tree_->Handle(), item_));
}

// Walks all children, and every step asks the control. Don't call it, or Item, for each turn of a
// loop over many children; follow NextSibling instead.
int TTreeNode::Count() const {
  int n = 0;
  for (TTreeNode* c = FirstChild(); c; c = c->NextSibling()) ++n;
  return n;
}

// Returns null past the last child. A negative index would leave the walk at the first child, so
// it is turned into null at the end.
TTreeNode* TTreeNode::Item(int index) const {
  TTreeNode* c = FirstChild();
  for (int i = 0; c && i < index; ++i) c = c->NextSibling();
  return index >= 0 ? c : nullptr;
}

bool TTreeNode::Expanded() const {
  return (SendMessageA(tree_->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item_), TVIS_EXPANDED) &
          TVIS_EXPANDED) != 0;
}

// The children are looked up after the node itself has been expanded, so those that OnExpanding
// adds are opened too when recursive is set.
void TTreeNode::Expand(bool recursive) {
  SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
  if (recursive)
    for (TTreeNode* c = FirstChild(); c; c = c->NextSibling()) c->Expand(true);
}

void TTreeNode::Collapse() { SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item_)); }
bool TTreeNode::Selected() const { return tree_->Selected() == this; }

// A root node is at level 0, its children at level 1.
int TTreeNode::Level() const {
  int n = 0;
  for (TTreeNode* p = Parent(); p; p = p->Parent()) ++n;
  return n;
}

// Destroys this object: the control's deletion notice comes back to TTreeView::OnNotify during the
// call and erases the owning entry, and the same goes for all descendants. Do not use the pointer,
// or any member, afterwards.
void TTreeNode::Delete() { SendMessageA(tree_->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item_)); }

// Asks for the first child anew each time, since Delete has destroyed the one before it.
void TTreeNode::DeleteChildren() {
  while (TTreeNode* c = FirstChild()) c->Delete();
}

// Each node exists twice: as an item in the native control and as a TTreeNode owned by nodes_. The
// item's lParam points to the node and the node's item_ to the item. Deletion starts in the
// control, whose notices then free the nodes.
TTreeView::TTreeView(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(WC_TREEVIEWA,
                  kVisible | WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS,
                  WS_EX_CLIENTEDGE);
}

TTreeView::~TTreeView() {
  // While still attached, so every deletion notice reaches OnNotify.
  Clear();
}

// Creates the node first, because its address must go into the item's lParam, then learns the item
// handle from the insertion. A null parent makes a root node. If the insertion fails, the
// unique_ptr frees the node and null is returned.
TTreeNode* TTreeView::Insert(TTreeNode* parent, HTREEITEM after, const std::string& text, intptr_t data) {
  auto node = std::unique_ptr<TTreeNode>(new TTreeNode(this, nullptr));
  node->Data = data;
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent ? parent->item_ : TVI_ROOT;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<char*>(text.c_str());
  ins.item.lParam = reinterpret_cast<LPARAM>(node.get());
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  if (!item) return nullptr;
  node->item_ = item;
  TTreeNode* raw = node.get();
  // From here on the tree owns the node. Until this line NodeFromHandle returns null for the item,
  // so a notice sent during the insertion does not hand out a node without its item handle.
  nodes_[raw] = std::move(node);
  return raw;
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::string& text, intptr_t data) {
  return Insert(parent, TVI_LAST, text, data);
}

TTreeNode* TTreeView::AddChildFirst(TTreeNode* parent, const std::string& text, intptr_t data) {
  return Insert(parent, TVI_FIRST, text, data);
}

// Maps a control's item to its node. The pointer from lParam is looked up in nodes_ before it is
// handed out, and is not dereferenced here, so an item whose node is gone or not yet registered
// gives null.
TTreeNode* TTreeView::NodeFromHandle(HTREEITEM item) const {
  if (!item) return nullptr;
  TVITEMA tv = ItemQuery(item, TVIF_PARAM);
  if (!SendMessageA(Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
  auto* node = reinterpret_cast<TTreeNode*>(tv.lParam);
  return nodes_.count(node) ? node : nullptr;
}

TTreeNode* TTreeView::FirstRoot() const { return NodeFromHandle(TreeView_GetRoot(Handle())); }

std::vector<TTreeNode*> TTreeView::Roots() const {
  std::vector<TTreeNode*> v;
  for (TTreeNode* n = FirstRoot(); n; n = n->NextSibling()) v.push_back(n);
  return v;
}

int TTreeView::NodeCount() const { return static_cast<int>(nodes_.size()); }

// Deleting TVI_ROOT removes all items, and their notices erase the nodes one by one. The final
// clear drops what is left, for example when there is no window to send notices.
void TTreeView::Clear() {
  if (Handle()) SendMessageA(Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  nodes_.clear();
}

TTreeNode* TTreeView::Selected() const { return NodeFromHandle(TreeView_GetSelection(Handle())); }
// A null node removes the selection.
void TTreeView::Select(TTreeNode* node) { TreeView_SelectItem(Handle(), node ? node->item_ : nullptr); }

// Translates the control's hit flags into the tree's own bits, of which several may be set. The
// node is also returned for points beside its label, such as the indent or the space to the right,
// so check the flags before treating it as hit.
int TTreeView::GetHitTestInfoAt(int x, int y, TTreeNode** node) const {
  TVHITTESTINFO hit{};
  hit.pt = {x, y};
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (node) *node = NodeFromHandle(item);
  int r = 0;
  if (hit.flags & TVHT_NOWHERE) r |= htNowhere;
  if (hit.flags & TVHT_ONITEMICON) r |= htOnIcon;
  if (hit.flags & TVHT_ONITEMLABEL) r |= htOnLabel;
  if (hit.flags & TVHT_ONITEMSTATEICON) r |= htOnStateIcon;
  if (hit.flags & TVHT_ONITEMBUTTON) r |= htOnButton;
  if (hit.flags & TVHT_ONITEMINDENT) r |= htOnIndent;
  if (hit.flags & TVHT_ONITEMRIGHT) r |= htOnRight;
  return r;
}

// Keeps the node only if the point is on a part of it that htOnItem covers; a hit elsewhere in its
// row gives null.
TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
  TTreeNode* n = nullptr;
  int flags = GetHitTestInfoAt(x, y, &n);
  return (flags & htOnItem) ? n : nullptr;
}

// The tree view does not take over the image list, so the list must outlive its use here. Null
// takes the images away.
void TTreeView::SetStateImages(TImageList* images) {
  SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TTreeView::SetImages(TImageList* images) {
  SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

// The control passes the two items' lParams, which Insert set to their nodes, and the tree as the
// third value. A negative result puts the first node before the second. The result starts at 0, so
// a comparison that is not completed counts as equal.
int CALLBACK TTreeView::CompareProc(LPARAM a, LPARAM b, LPARAM self) {
  auto* tree = reinterpret_cast<TTreeView*>(self);
  int r = 0;
  Guarded("tree sort", [&] {
    auto* na = reinterpret_cast<TTreeNode*>(a);
    auto* nb = reinterpret_cast<TTreeNode*>(b);
    r = tree->OnCompare ? tree->OnCompare(*na, *nb) : CompareText(na->Text(), nb->Text());
  });
  return r;
}

// Sorts the children of a node, or the roots for null, and then all levels below. The control's
// sort covers a single level, hence the recursion into the children that have children themselves.
void TTreeView::AlphaSort(TTreeNode* node) {
  TVSORTCB sort{};
  sort.hParent = node ? node->item_ : TVI_ROOT;
  sort.lpfnCompare = CompareProc;
  sort.lParam = reinterpret_cast<LPARAM>(this);
  SendMessageA(Handle(), TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
  std::vector<TTreeNode*> children = node ? std::vector<TTreeNode*>{} : Roots();
  if (node)
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling()) children.push_back(c);
  for (TTreeNode* c : children)
    if (c->FirstChild()) AlphaSort(c);
}

// Finds a point on a node's state icon by trial, since the control has no message for its
// rectangle. From the label's left edge it steps left one pixel at a time at mid-height: a label
// starting at 60 is tried at 59, 58 and so on down to 0.
bool TTreeView::StateIconPoint(TTreeNode* node, POINT* pt) const {
  RECT label{};
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  memcpy(&label, &node->item_, sizeof node->item_);
  if (!SendMessageA(Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return false;
  int y = (label.top + label.bottom) / 2;
  for (int x = label.left - 1; x >= 0; --x) {
    TTreeNode* hit = nullptr;
    if ((GetHitTestInfoAt(x, y, &hit) & htOnStateIcon) && hit == node) {
      *pt = {x, y};
      return true;
    }
  }
  return false;
}

// Returns false when nothing was clicked: no node, a control the user can't reach, or no icon
// found. With a handler in OnStateIconClick, the press sent here ends in that handler through
// OnMessage.
bool TTreeView::ClickStateIcon(TTreeNode* node) {
  POINT pt;
  if (!node || !CanUserReach() || !StateIconPoint(node, &pt)) return false;
  UserClick(Handle(), pt.x, pt.y);
  return true;
}

namespace {
// The middle of a node's label in the tree's client area; false when it is not on the screen.
bool LabelCentre(HWND tree, HTREEITEM item, POINT* pt) {
  RECT label{};
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  memcpy(&label, &item, sizeof item);
  if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return false;
  *pt = {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  return true;
}
}  // namespace

// Clicks the middle of the label, so the control selects the node by its usual way and reports it
// to OnNotify.
bool TTreeView::ClickNode(TTreeNode* node) {
  POINT pt;
  if (!node || !CanUserReach() || !LabelCentre(Handle(), node->item_, &pt)) return false;
  UserClick(Handle(), pt.x, pt.y);
  return true;
}

bool TTreeView::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The control's right-click notice carries no point, and the message position is not the
  // click's when the press was sent rather than posted.
  if (msg == WM_RBUTTONDOWN) rightClickAt_ = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  // Without a handler the click takes the control's normal course.
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && OnStateIconClick) {
    TTreeNode* node = nullptr;
    // The coordinates are signed 16-bit values: 0xFFFF in the low word means -1, not 65535.
    int flags = GetHitTestInfoAt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), &node);
    if ((flags & htOnStateIcon) && node) {
      // Swallowed: a state-icon click neither selects, nor focuses, nor expands.
      if (msg == WM_LBUTTONDOWN) OnStateIconClick(*this, *node);
      result = 0;
      return true;
    }
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

// Turns the control's notices into the tree's events. Returning true means that result is the
// answer. The A and W forms are handled alike, as no text is read and the fields used lie at the
// same place in both.
bool TTreeView::OnNotify(NMHDR* nm, LRESULT& result) {
  switch (nm->code) {
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      // Frees the node. The pointer serves just as a key, so an entry that is already gone does no
      // harm.
      nodes_.erase(reinterpret_cast<TTreeNode*>(tv->itemOld.lParam));
      result = 0;
      return true;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      TTreeNode* node = NodeFromHandle(tv->itemNew.hItem);
      bool allow = true;
      // The notice comes for collapsing as well, and only expansion asks the handler. It may add
      // the children at this point, before the node opens.
      if (node && (tv->action & TVE_EXPAND) && OnExpanding) OnExpanding(*this, *node, allow);
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      // The node is null when the selection has been removed.
      if (OnChange) OnChange(*this, NodeFromHandle(tv->itemNew.hItem));
      result = 0;
      return true;
    }
    case NM_CLICK:
      if (OnClick) OnClick(*this);
      result = 0;
      return true;
    case NM_RCLICK: {
      // The menu's commands work on the selected node, so the node under the mouse is selected
      // first. Handled here, since not every tree control turns an unanswered notice into
      // WM_CONTEXTMENU.
      if (!PopupMenu) return false;
      // Over empty space the selection stays as it was and the menu still opens.
      if (TTreeNode* node = GetNodeAt(rightClickAt_.x, rightClickAt_.y)) Select(node);
      POINT pt = rightClickAt_;
      ClientToScreen(Handle(), &pt);
      PopupMenuAt(PopupMenu, pt.x, pt.y, this);
      // A nonzero answer tells the control that the click has been dealt with, so it does no
      // default processing of its own.
      result = 1;
      return true;
    }
  }
  return false;
}

bool TTreeView::RightClickNode(TTreeNode* node) {
  POINT pt;
  if (!node || !CanUserReach() || !LabelCentre(Handle(), node->item_, &pt)) return false;
  UserRightClick(Handle(), pt.x, pt.y);
  return true;
}

// ---- list views

TCustomListView::TCustomListView(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  // LVS_SHAREIMAGELISTS: the image lists a list view is given are their creator's to free.
  CreateStdWindow(WC_LISTVIEWA,
                  kVisible | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_SHAREIMAGELISTS |
                      LVS_OWNERDATA,
                  WS_EX_CLIENTEDGE);
  // The check marks are the rows' own: the control asks for them as it draws.
  SendMessageA(Handle(), LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
}

TCustomListView::~TCustomListView() {
  // The check boxes' pictures are the control's own, which a sharing list view does not free.
  if (!Handle() || !checkboxes_) return;
  auto state = reinterpret_cast<HIMAGELIST>(SendMessageA(Handle(), LVM_GETIMAGELIST, LVSIL_STATE, 0));
  if (!state) return;
  // Detached before it is destroyed, so the control is not left with a freed list.
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_STATE, 0);
  ImageList_Destroy(state);
}

void TCustomListView::SetExStyle(DWORD bit, bool on) {
  // The first value is a mask: the other extended styles keep their settings.
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TCustomListView::SetCheckboxes(bool on) {
  checkboxes_ = on;
  SetExStyle(LVS_EX_CHECKBOXES, on);
}
void TCustomListView::SetRowSelect(bool on) { SetExStyle(LVS_EX_FULLROWSELECT, on); }
void TCustomListView::SetGridLines(bool on) { SetExStyle(LVS_EX_GRIDLINES, on); }
// The native style bit means the reverse, "single selection", so it is cleared to allow several
// rows.
void TCustomListView::SetMultiSelect(bool on) {
  LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  SetWindowLongA(Handle(), GWL_STYLE, on ? (style & ~LVS_SINGLESEL) : (style | LVS_SINGLESEL));
}
void TCustomListView::SetSmallImages(TImageList* images) {
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

// Columns are added at the right end. Column 0 holds the row's caption and the later ones its
// subitems; columns_ supplies the next number.
void TCustomListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = const_cast<char*>(caption.c_str());
  col.cx = width;
  col.iSubItem = columns_;
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, columns_, reinterpret_cast<LPARAM>(&col));
  ++columns_;
}

// Returns at most 511 characters, and an empty string for a column that does not exist.
std::string TCustomListView::ColumnCaption(int index) const {
  char buf[512];
  buf[0] = 0;
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = sizeof buf;
  SendMessageA(Handle(), LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
  return buf;
}

void TCustomListView::SetColumnCaption(int index, const std::string& caption) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = const_cast<char*>(caption.c_str());
  SendMessageA(Handle(), LVM_SETCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
}

int TCustomListView::ColumnWidth(int index) const {
  return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, index, 0));
}

// Marks the control's row count as out of date instead of sending it at once, so adding many rows
// does not cost a message for each one.
void TCustomListView::CountChanged() {
  countPending_ = true;
  FlushSoon();
}

// Brings the control's row count up to date. Methods that name a row to the control call this
// first, since it may not know rows added a moment ago. LVSICF_NOSCROLL keeps the scroll position.
void TCustomListView::SyncCount() {
  if (!countPending_) return;
  // Cleared before the message, so a call back into this method while it is being handled does not
  // send the count again.
  countPending_ = false;
  SendMessageA(Handle(), LVM_SETITEMCOUNT, RowCount(), LVSICF_NOSCROLL);
}

// The first selected row, or -1 when there is none. With multiple selection further rows may be
// selected; SelectedRows returns them all.
int TCustomListView::ItemIndex() const {
  return static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Makes one row the whole selection, gives it the focus and scrolls to it. A row out of range,
// such as -1, leaves nothing selected.
void TCustomListView::SetItemIndex(int row) {
  SyncCount();
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Item -1 addresses all rows in one message.
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  if (row < 0 || row >= RowCount()) return;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(Handle(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  SendMessageA(Handle(), LVM_ENSUREVISIBLE, row, FALSE);
}

std::vector<int> TCustomListView::SelectedRows() const {
  std::vector<int> rows;
  for (int i = -1;;) {
    i = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
    // The rows must come in rising order. A result that does not advance ends the loop, so it
    // cannot run forever.
    if (i < 0 || (!rows.empty() && i <= rows.back())) break;
    rows.push_back(i);
  }
  return rows;
}

// Limits the range to existing rows. In an empty list last becomes -1 and nothing is sent.
void TCustomListView::RedrawRows(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, RowCount() - 1);
  if (first <= last) SendMessageA(Handle(), LVM_REDRAWITEMS, first, last);
}

void TCustomListView::RedrawAll() { InvalidateRect(Handle(), nullptr, FALSE); }

// Sends the parent the notice that a click on a column header produces, so it arrives at
// OnColumnClick by the usual path. No row is involved, hence item -1.
void TCustomListView::ClickColumn(int column) {
  if (!CanUserReach() || column < 0 || column >= columns_) return;
  NMLISTVIEW nm{};
  nm.hdr = {Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(Handle())), static_cast<UINT>(LVN_COLUMNCLICK)};
  nm.iItem = -1;
  nm.iSubItem = column;
  SendMessageA(GetParent(Handle()), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Finds the check box by hit tests and clicks it, so the toggle takes the same way as a user's
// click, through OnMessage. Returns false when the row can't be reached or no box is found.
bool TCustomListView::ClickRowCheckBox(int index) {
  SyncCount();
  if (!CanUserReach() || index < 0 || index >= RowCount()) return false;
  SendMessageA(Handle(), LVM_ENSUREVISIBLE, index, FALSE);
  RECT r{};
  // LVM_GETITEMRECT reads from left which rectangle is wanted, then overwrites it with the answer.
  r.left = LVIR_BOUNDS;
  if (!SendMessageA(Handle(), LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) return false;
  int y = (r.top + r.bottom) / 2;
  // Tries 40 pixels from the row's left edge, at mid-height.
  for (int x = r.left; x < r.left + 40; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    int at = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (at == index && (hit.flags & LVHT_ONITEMSTATEICON)) {
      UserClick(Handle(), x, y);
      return true;
    }
  }
  return false;
}

bool TCustomListView::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // What is drawn shows every row there is.
  if (msg == WM_PAINT) SyncCount();
  // The control keeps no check marks of its rows: a click on one, or the space bar, is ours.
  if (checkboxes_ && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)) {
    LVHITTESTINFO hit{};
    hit.pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    int row = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row >= 0 && row < RowCount() && (hit.flags & LVHT_ONITEMSTATEICON)) {
      // The second press of a double click arrives as its own message. It is swallowed without
      // toggling, so the control does not act on it either.
      if (msg == WM_LBUTTONDOWN) {
        ToggleRow(row);
        RedrawRows(row, row);
      }
      result = 0;
      return true;
    }
  }
  if (checkboxes_ && msg == WM_KEYDOWN && wp == VK_SPACE) {
    int row = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (row >= 0 && row < RowCount()) {
      ToggleRow(row);
      RedrawRows(row, row);
    }
    result = 0;
    return true;
  }
  // The space bar also produces a character message, which the control would take as typing for
  // its search by first letters.
  if (checkboxes_ && msg == WM_CHAR && wp == ' ') {
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

namespace {
// Writes Text into the buffer a display-information request brings, in its character kind.
void FillDispText(NMHDR* nm, const std::string& text) {
  // The request's code tells which kind of buffer it brings. lstrcpynA cuts text that is too long
  // and always ends it with a zero.
  if (nm->code == LVN_GETDISPINFOA) {
    auto* di = reinterpret_cast<NMLVDISPINFOA*>(nm);
    if (di->item.pszText && di->item.cchTextMax > 0) lstrcpynA(di->item.pszText, text.c_str(), di->item.cchTextMax);
  } else {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(nm);
    if (di->item.pszText && di->item.cchTextMax > 0) {
      // The given length leaves out the terminator, so one place is held back for the zero written
      // below.
      int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), di->item.pszText,
                                  di->item.cchTextMax - 1);
      di->item.pszText[std::max(n, 0)] = 0;
    }
  }
}

// Gets the typed letters from a search request as ANSI text. The result is empty if the request
// does not search by text, and the caller then reports no match.
std::string FindPrefix(NMHDR* nm) {
  std::string prefix;
  if (nm->code == LVN_ODFINDITEMA) {
    auto* fa = reinterpret_cast<NMLVFINDITEMA*>(nm);
    if ((fa->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && fa->lvfi.psz) prefix = fa->lvfi.psz;
    return prefix;
  }
  auto* fw = reinterpret_cast<NMLVFINDITEMW*>(nm);
  if (!(fw->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !fw->lvfi.psz) return prefix;
  int n = WideCharToMultiByte(CP_ACP, 0, fw->lvfi.psz, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count includes the terminator: "abc" gives 4, so the string is sized to 4
  // for the conversion and then cut to 3. A count of 1 is an empty text.
  if (n > 1) {
    prefix.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, fw->lvfi.psz, -1, prefix.data(), n, nullptr, nullptr);
    prefix.resize(static_cast<size_t>(n - 1));
  }
  return prefix;
}
}  // namespace

// Answers the control's requests for row contents and turns its other notices into events. RowText
// and its kin do not have to check the row here, because it is compared with RowCount first.
bool TCustomListView::OnNotify(NMHDR* nm, LRESULT& result) {
  switch (nm->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
      // The A and W forms share the layout up to the text pointer's kind.
      LVITEMA& lv = reinterpret_cast<NMLVDISPINFOA*>(nm)->item;
      if (lv.iItem >= 0 && lv.iItem < RowCount()) {
        if (lv.mask & LVIF_TEXT) FillDispText(nm, RowText(lv.iItem, lv.iSubItem));
        if ((lv.mask & LVIF_IMAGE) && lv.iSubItem == 0) lv.iImage = RowImage(lv.iItem);
        // State image 2 is the ticked box and 1 the empty one. Other state bits in the answer are
        // left as they came.
        if ((lv.mask & LVIF_STATE) && (lv.stateMask & LVIS_STATEIMAGEMASK) && checkboxes_)
          lv.state = (lv.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(RowChecked(lv.iItem) ? 2 : 1);
      }
      result = 0;
      return true;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
      // Typing a name's first letters: the next row whose caption begins with them.
      result = -1;
      std::string prefix = FindPrefix(nm);
      int count = RowCount();
      if (prefix.empty() || count == 0) return true;
      // The start may lie past the end, as after the last row, and is pulled back into the list.
      int start = std::clamp(reinterpret_cast<NMLVFINDITEMA*>(nm)->iStart, 0, count - 1);
      for (int k = 0; k < count; ++k) {
        // The search wraps round: with 5 rows and start 3 it tries 3, 4, 0, 1, 2.
        int row = (start + k) % count;
        std::string text = RowText(row, 0);
        if (text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix)) {
          result = row;
          break;
        }
      }
      return true;
    }
    case LVN_ITEMCHANGED: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      // Focus changes and the like come here too; the XOR lets through only changes of the
      // selected bit. Sort sets quietState_ while it rebuilds the selection, so that handlers hear
      // nothing of it.
      if (!quietState_ && (lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED))
        RowStateChanged(lv->iItem);
      result = 0;
      return true;
    }
    case LVN_ODSTATECHANGED: {
      auto* od = reinterpret_cast<NMLVODSTATECHANGE*>(nm);
      // A virtual list reports a run of rows in one notice, with both ends included. It is split
      // into one call per row, within the present row count.
      if (!quietState_ && ((od->uNewState ^ od->uOldState) & LVIS_SELECTED))
        for (int row = std::max(od->iFrom, 0); row <= od->iTo && row < RowCount(); ++row) RowStateChanged(row);
      result = 0;
      return true;
    }
    case LVN_COLUMNCLICK: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      if (OnColumnClick) OnColumnClick(*this, lv->iSubItem);
      result = 0;
      return true;
    }
    case NM_CLICK:
      if (OnClick) OnClick(*this);
      result = 0;
      return true;
    case NM_DBLCLK:
      if (OnDblClick) OnDblClick(*this);
      result = 0;
      return true;
  }
  return false;
}

// Redraws the item's row and reports the change, where what is 0 for text, 1 for the image and
// anything else for the state. An item with a negative index has no row, so nothing happens.
void TListItem::Changed(int what) {
  if (index_ < 0) return;
  list_->RedrawRows(index_, index_);
  if (list_->OnChange)
    list_->OnChange(*list_, *this, what == 0 ? TItemChange::Text : what == 1 ? TItemChange::Image : TItemChange::State);
}

void TListItem::SetCaption(const std::string& text) {
  caption_ = text;
  Changed(0);
}

std::string TListItem::SubItem(int index) const {
  return index >= 0 && index < static_cast<int>(sub_.size()) ? sub_[static_cast<size_t>(index)] : std::string();
}

// Index 0 is the second column, as the caption is column 0; a negative index sets the caption.
// Gaps are filled with empty texts: index 2 in an item without subitems makes three, of which the
// first two are empty.
void TListItem::SetSubItem(int index, const std::string& text) {
  if (index < 0) {
    SetCaption(text);
    return;
  }
  if (static_cast<size_t>(index) >= sub_.size()) sub_.resize(static_cast<size_t>(index) + 1);
  sub_[static_cast<size_t>(index)] = text;
  Changed(0);
}

// Follows the number of columns, not the texts stored, which may be fewer or more.
int TListItem::SubItemCount() const { return std::max(0, list_->ColumnCount() - 1); }

// Setting the present value again is silent, so a handler that sets the same state does not start
// a loop.
void TListItem::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  Changed(2);
}

bool TListItem::Selected() const {
  if (index_ < 0) return false;
  list_->SyncCount();
  return (SendMessageA(list_->Handle(), LVM_GETITEMSTATE, index_, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Selecting also moves the focus to the row. The control reports the change, and it reaches
// OnChange through RowStateChanged.
void TListItem::SetSelected(bool on) {
  if (index_ < 0) return;
  list_->SyncCount();
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = on ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  SendMessageA(list_->Handle(), LVM_SETITEMSTATE, index_, reinterpret_cast<LPARAM>(&item));
}

void TListItem::SetImageIndex(int index) {
  if (index == image_) return;
  image_ = index;
  Changed(1);
}

// This list view owns its rows: items_ holds them in display order, and each item's index_ is its
// place there. Whatever reorders or removes items must renumber index_, since the items address
// the control by it.
TListView::TListView(TControl* parent, std::string name) : TCustomListView(parent, std::move(name)) {}

TListView::~TListView() { Clear(); }

std::string TListView::RowText(int row, int column) const {
  const TListItem& item = *items_[static_cast<size_t>(row)];
  // Column 1 is subitem 0, and so on. Columns without a stored text are blank.
  return column == 0 ? item.caption_ : item.SubItem(column - 1);
}

int TListView::RowImage(int row) const { return items_[static_cast<size_t>(row)]->image_; }
bool TListView::RowChecked(int row) const { return items_[static_cast<size_t>(row)]->checked_; }

// Flips the mark itself rather than through SetChecked, because the base class redraws the row
// after this call.
void TListView::ToggleRow(int row) {
  TListItem& item = *items_[static_cast<size_t>(row)];
  item.checked_ = !item.checked_;
  if (OnChange) OnChange(*this, item, TItemChange::State);
}

void TListView::RowStateChanged(int row) {
  // A virtual list reports a change to all its rows as row -1, which belongs to no item and is
  // dropped here.
  if (OnChange && row >= 0 && row < Count()) OnChange(*this, *items_[static_cast<size_t>(row)], TItemChange::State);
}

// The caption is stored directly, so adding a row does not call OnChange. The list owns the item;
// the pointer returned is valid until the item is deleted or the list cleared.
TListItem* TListView::Add(const std::string& caption, intptr_t data) {
  auto item = std::unique_ptr<TListItem>(new TListItem(this));
  item->Data = data;
  item->caption_ = caption;
  item->index_ = Count();
  TListItem* raw = item.get();
  items_.push_back(std::move(item));
  CountChanged();
  return raw;
}

TListItem* TListView::Item(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

// Ignores null, items of another list and items that are not at their recorded place. The item is
// freed, so the caller's pointer is dead afterwards.
void TListView::Delete(TListItem* item) {
  if (!item || item->list_ != this || Item(item->index_) != item) return;
  // The control must know of this row before it is told to remove it, so a pending count goes
  // first, while the item is still in the list.
  SyncCount();
  int i = item->index_;
  items_.erase(items_.begin() + i);
  // The items below move up: removing row 1 of 4 turns rows 2 and 3 into 1 and 2.
  for (size_t k = static_cast<size_t>(i); k < items_.size(); ++k) items_[k]->index_ = static_cast<int>(k);
  // The control moves the selection of the rows below up by one.
  SendMessageA(Handle(), LVM_DELETEITEM, i, 0);
}

void TListView::Clear() {
  // The rows go first: a request from the control while it empties itself is then checked against
  // the new count.
  items_.clear();
  if (Handle()) SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
  CountChanged();
}

TListItem* TListView::Selected() const {
  const_cast<TListView*>(this)->SyncCount();
  return Item(ItemIndex());
}

// Sorts by OnCompare, or by caption without one, and keeps equal items in their old order.
// Selection and focus are noted as items beforehand and set again at their new rows. The item
// pointers stay valid, since sorting moves just the owning pointers.
void TListView::Sort() {
  if (items_.size() < 2) return;
  SyncCount();
  // The selection belongs to items, the control keeps it by row: it moves with its items.
  std::vector<TListItem*> selected;
  for (int row : SelectedRows()) selected.push_back(Item(row));
  TListItem* focused =
      Item(static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                     int r = 0;
                     if (OnCompare)
                       OnCompare(*a, *b, r);
                     else
                       r = CompareText(a->caption_, b->caption_);
                     return r < 0;
                   });
  // Must come before the selection is restored, which reads the new rows from index_.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
  // Taking away and restoring the selection is no change in the user's eyes, so the notices it
  // causes are kept from OnChange.
  quietState_ = true;
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  for (TListItem* item : selected) {
    LVITEMA lv{};
    // Selection without focus here: the focus may belong to another row and is set separately
    // below.
    lv.stateMask = LVIS_SELECTED;
    lv.state = LVIS_SELECTED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, item->index_, reinterpret_cast<LPARAM>(&lv));
  }
  if (focused) {
    LVITEMA lv{};
    lv.stateMask = LVIS_FOCUSED;
    lv.state = LVIS_FOCUSED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, focused->index_, reinterpret_cast<LPARAM>(&lv));
  }
  quietState_ = false;
  RedrawAll();
}

bool TListView::ClickCheckBox(TListItem* item) {
  return item && item->list_ == this && ClickRowCheckBox(item->index_);
}

// ---- owner-data list view

TOwnerDataListView::TOwnerDataListView(TControl* parent, std::string name)
    : TCustomListView(parent, std::move(name)) {}

// This list view stores no rows, just their number; contents and check marks come from the owner's
// handlers. Call it after the data has changed, even if the count is the same, since the redraw
// makes the control ask for the rows again.
void TOwnerDataListView::SetItemCount(int count) {
  count_ = std::max(count, 0);
  // Once for a whole list: the control learns it at once (after EndUpdate when updating).
  CountChanged();
  if (!Updating()) SyncCount();
  RedrawAll();
}

std::string TOwnerDataListView::RowText(int row, int column) const {
  // Blank without a handler.
  return OnData ? OnData(row, column) : std::string();
}
bool TOwnerDataListView::RowChecked(int row) const { return OnGetChecked && OnGetChecked(row); }

// Merely reports the click: the owner changes its own data, and the redraw that follows reads the
// new mark through OnGetChecked.
void TOwnerDataListView::ToggleRow(int row) {
  if (OnCheckClick) OnCheckClick(*this, row);
}

void TOwnerDataListView::RowStateChanged(int row) {
  // The row is passed on as it comes, so the handler may receive -1 when a change covers the whole
  // list.
  if (OnSelectItem) OnSelectItem(*this, row);
}

// ---- splitter

TSplitter::TSplitter(TControl* parent, std::string name, TAlign align) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible, 0, parent ? parent->Handle() : nullptr);
  SetBounds(0, 0, 4, 4);
  SetAlign(align);
}

// Looks backwards from the splitter through the parent's controls, so the order of creation
// matters: the control to be sized must come before its splitter. Hidden ones are passed over.
// Returns null when there is none.
TControl* TSplitter::Neighbour() const {
  if (!Parent()) return nullptr;
  const auto& sib = Parent()->Controls();
  auto self = std::find(sib.begin(), sib.end(), this);
  // The control aligned the same way just before the splitter is the one it resizes.
  for (auto it = self; it != sib.begin();) {
    --it;
    if ((*it)->Align() == Align() && (*it)->Visible()) return *it;
  }
  return nullptr;
}

// Resizes the neighbour by a distance in pixels, positive to the right or down, but not below
// MinSize. Without a neighbour nothing happens and OnMoved is not called.
void TSplitter::MoveBy(int delta) {
  TControl* n = Neighbour();
  if (!n || delta == 0) return;
  switch (Align()) {
    case TAlign::Left:
      n->SetBounds(n->Left(), n->Top(), std::max(MinSize, n->Width() + delta), n->Height());
      break;
    case TAlign::Right:
      // A right-aligned neighbour lies on the far side of the bar, so moving right shrinks it:
      // width 200 and delta 30 give 170. Bottom alignment works in the same way with heights.
      n->SetBounds(n->Left(), n->Top(), std::max(MinSize, n->Width() - delta), n->Height());
      break;
    case TAlign::Top:
      n->SetBounds(n->Left(), n->Top(), n->Width(), std::max(MinSize, n->Height() + delta));
      break;
    case TAlign::Bottom:
      n->SetBounds(n->Left(), n->Top(), n->Width(), std::max(MinSize, n->Height() - delta));
      break;
    default:
      return;
  }
  if (OnMoved) OnMoved(*this);
}

bool TSplitter::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Left and right alignment mean a vertical bar that is dragged sideways; the others are dragged
  // up and down.
  bool horizontal = Align() == TAlign::Left || Align() == TAlign::Right;
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(horizontal ? IDC_SIZEWE : IDC_SIZENS)));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      // The start point is kept in screen coordinates, as is the end point, so their difference
      // does not depend on where the splitter's window lies.
      GetCursorPos(&down_);
      dragging_ = true;
      // With the mouse captured, the release arrives here even if the pointer has left the narrow
      // bar.
      SetCapture(Handle());
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (dragging_) {
        // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED to this window.
        dragging_ = false;
        ReleaseCapture();
        POINT p;
        GetCursorPos(&p);
        // The neighbour is resized once, on release, by the whole distance: from x = 300 to 340
        // gives a delta of 40.
        MoveBy(horizontal ? p.x - down_.x : p.y - down_.y);
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      // When another window takes the capture, the drag ends without a move, and a later button-up
      // finds nothing to finish.
      dragging_ = false;
      return false;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
