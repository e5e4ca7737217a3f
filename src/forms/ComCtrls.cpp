// The common controls.
#include "forms/ComCtrls.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "core/qText.h"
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
}  // namespace

// ---- image list

TImageList::TImageList(TComponent* owner, std::string name, int width, int height)
    : TComponent(owner, std::move(name)), width_(width), height_(height) {
  InitFormsLibrary();
  handle_ = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 8, 8);
}

TImageList::~TImageList() {
  if (handle_ && !shared_) ImageList_Destroy(handle_);
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_) : 0; }
int TImageList::AddIcon(HICON icon) { return handle_ && icon ? ImageList_AddIcon(handle_, icon) : -1; }

void TImageList::Clear() {
  if (handle_ && !shared_) ImageList_RemoveAll(handle_);
}

bool TImageList::ShareSystemSmallIcons() {
  SHFILEINFOA fi{};
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &fi, sizeof fi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (!list) return false;
  if (handle_ && !shared_) ImageList_Destroy(handle_);
  handle_ = list;
  shared_ = true;
  int cx = 16, cy = 16;
  ImageList_GetIconSize(list, &cx, &cy);
  width_ = cx;
  height_ = cy;
  return true;
}

int TImageList::SystemIconIndex(const std::string& path, bool folder) {
  SHFILEINFOA fi{};
  DWORD attr = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!SHGetFileInfoA(path.c_str(), attr, &fi, sizeof fi,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return -1;
  return fi.iIcon;
}

void TImageList::Draw(HDC dc, int x, int y, int index, bool enabled) const {
  if (!handle_ || index < 0 || index >= Count()) return;
  ImageList_Draw(handle_, index, dc, x, y, enabled ? ILD_TRANSPARENT : (ILD_TRANSPARENT | ILD_BLEND50));
}

// ---- page control

TTabSheet::TTabSheet(TPageControl* pages, std::string name, const std::string& caption)
    : TControl(pages, std::move(name)), pages_(pages), caption_(caption) {
  CreateOwnWindow(WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, pages->Handle());
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption_.c_str());
  int index = pages->PageCount();
  SendMessageA(pages->Handle(), TCM_INSERTITEMA, index, reinterpret_cast<LPARAM>(&item));
  pages->pages_.push_back(this);
  if (index == 0) SendMessageA(pages->Handle(), TCM_SETCURSEL, 0, 0);
  pages->LayoutPages();
}

TTabSheet::~TTabSheet() {
  if (!pages_) return;
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  int index = static_cast<int>(it - v.begin());
  v.erase(it);
  if (pages_->Handle()) SendMessageA(pages_->Handle(), TCM_DELETEITEM, index, 0);
}

void TTabSheet::SetCaption(const std::string& text) {
  caption_ = text;
  int index = PageIndex();
  if (index < 0 || !pages_->Handle()) return;
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption_.c_str());
  SendMessageA(pages_->Handle(), TCM_SETITEMA, index, reinterpret_cast<LPARAM>(&item));
}

int TTabSheet::PageIndex() const {
  auto& v = pages_->pages_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TPageControl::TPageControl(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(WC_TABCONTROLA, kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP, WS_EX_CONTROLPARENT);
}

TTabSheet* TPageControl::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}

int TPageControl::ActivePageIndex() const { return static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0)); }

void TPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount()) return;
  SendMessageA(Handle(), TCM_SETCURSEL, index, 0);
  LayoutPages();
}

void TPageControl::SelectPage(int index) {
  if (!CanUserReach() || index < 0 || index >= PageCount() || index == ActivePageIndex()) return;
  // The notifications a tab click sends, through the parent as the control sends them.
  NMHDR nm{Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(Handle())), static_cast<UINT>(TCN_SELCHANGING)};
  HWND parent = GetParent(Handle());
  if (SendMessageA(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  SendMessageA(Handle(), TCM_SETCURSEL, index, 0);
  nm.code = static_cast<UINT>(TCN_SELCHANGE);
  SendMessageA(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void TPageControl::LayoutPages() {
  RECT r;
  GetClientRect(Handle(), &r);
  SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  int active = ActivePageIndex();
  for (int i = 0; i < PageCount(); ++i) {
    HWND h = pages_[i]->Handle();
    MoveWindow(h, r.left, r.top, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0), TRUE);
    ShowWindow(h, i == active ? SW_SHOWNA : SW_HIDE);
  }
}

bool TPageControl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SIZE) {
    result = DefaultProc(msg, wp, lp);
    LayoutPages();
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

bool TPageControl::OnNotify(NMHDR* nm, LRESULT& result) {
  if (nm->code == static_cast<UINT>(TCN_SELCHANGING)) {
    bool allow = true;
    if (OnChanging) OnChanging(*this, allow);
    result = allow ? FALSE : TRUE;
    return true;
  }
  if (nm->code == static_cast<UINT>(TCN_SELCHANGE)) {
    LayoutPages();
    if (OnChange) OnChange(*this);
    result = 0;
    return true;
  }
  return false;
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

void TStatusBar::ApplyParts() {
  if (widths_.empty()) return;
  std::vector<int> edges;
  int x = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    if (widths_[i] < 0 || i + 1 == widths_.size()) {
      edges.push_back(widths_[i] < 0 ? -1 : x + widths_[i]);
      if (widths_[i] < 0) break;
      continue;
    }
    x += widths_[i];
    edges.push_back(x);
  }
  SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

std::string TStatusBar::PanelText(int index) const {
  if (index < 0 || index >= PanelCount()) return std::string();
  LRESULT len = LOWORD(SendMessageA(Handle(), SB_GETTEXTLENGTHA, index, 0));
  std::string s(static_cast<size_t>(len) + 1, '\0');
  SendMessageA(Handle(), SB_GETTEXTA, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(len));
  return s;
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
  if (index < 0 || index >= PanelCount()) return;
  SendMessageA(Handle(), SB_SETTEXTA, index, reinterpret_cast<LPARAM>(text.c_str()));
}

void TStatusBar::SetSimplePanel(bool on) {
  simple_ = on;
  SendMessageA(Handle(), SB_SIMPLE, on, 0);
  if (on) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  if (simple_) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

bool TStatusBar::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SIZE) ApplyParts();
  return TControl::OnMessage(msg, wp, lp, result);
}

// ---- progress and track bars

TProgressBar::TProgressBar(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(PROGRESS_CLASSA, kVisible, 0);
  SetRange(0, 100);
}

void TProgressBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  max_ = std::max(minValue, maxValue);
  SendMessageA(Handle(), PBM_SETRANGE32, min_, max_);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)); }
void TProgressBar::SetPosition(int p) { SendMessageA(Handle(), PBM_SETPOS, std::clamp(p, min_, max_), 0); }

TTrackBar::TTrackBar(TControl* parent, std::string name, bool vertical)
    : TControl(parent, std::move(name)), vertical_(vertical) {
  CreateStdWindow(TRACKBAR_CLASSA, kVisible | WS_TABSTOP | TBS_AUTOTICKS | (vertical ? TBS_VERT : TBS_HORZ), 0);
}

void TTrackBar::SetRange(int minValue, int maxValue) {
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, minValue);
  SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, maxValue);
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0)); }
void TTrackBar::SetPosition(int p) { SendMessageA(Handle(), TBM_SETPOS, TRUE, p); }

void TTrackBar::MoveThumb(int p) {
  if (!CanUserReach()) return;
  SetPosition(p);
  SendMessageA(GetParent(Handle()), vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, p),
               reinterpret_cast<LPARAM>(Handle()));
}

void TTrackBar::OnScroll(WORD code) {
  if (code != TB_ENDTRACK && OnChange) OnChange(*this);
}

// ---- tree view

namespace {
TVITEMA ItemQuery(HTREEITEM item, UINT mask) {
  TVITEMA tv{};
  tv.mask = mask | TVIF_HANDLE;
  tv.hItem = item;
  return tv;
}
}  // namespace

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

int TTreeNode::StateIndex() const {
  auto state = static_cast<UINT>(SendMessageA(tree_->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item_),
                                              TVIS_STATEIMAGEMASK));
  return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

void TTreeNode::SetStateIndex(int index) {
  TVITEMA tv = ItemQuery(item_, TVIF_STATE);
  tv.stateMask = TVIS_STATEIMAGEMASK;
  tv.state = INDEXTOSTATEIMAGEMASK(std::clamp(index, 0, 15));
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

int TTreeNode::ImageIndex() const {
  TVITEMA tv = ItemQuery(item_, TVIF_IMAGE);
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return tv.iImage;
}

void TTreeNode::SetImageIndex(int index) {
  TVITEMA tv = ItemQuery(item_, TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  tv.iImage = index;
  tv.iSelectedImage = index;
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

bool TTreeNode::HasChildren() const {
  TVITEMA tv = ItemQuery(item_, TVIF_CHILDREN);
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return tv.cChildren != 0;
}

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

int TTreeNode::Count() const {
  int n = 0;
  for (TTreeNode* c = FirstChild(); c; c = c->NextSibling()) ++n;
  return n;
}

TTreeNode* TTreeNode::Item(int index) const {
  TTreeNode* c = FirstChild();
  for (int i = 0; c && i < index; ++i) c = c->NextSibling();
  return index >= 0 ? c : nullptr;
}

bool TTreeNode::Expanded() const {
  return (SendMessageA(tree_->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item_), TVIS_EXPANDED) &
          TVIS_EXPANDED) != 0;
}

void TTreeNode::Expand(bool recursive) {
  SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item_));
  if (recursive)
    for (TTreeNode* c = FirstChild(); c; c = c->NextSibling()) c->Expand(true);
}

void TTreeNode::Collapse() { SendMessageA(tree_->Handle(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(item_)); }
bool TTreeNode::Selected() const { return tree_->Selected() == this; }

int TTreeNode::Level() const {
  int n = 0;
  for (TTreeNode* p = Parent(); p; p = p->Parent()) ++n;
  return n;
}

void TTreeNode::Delete() { SendMessageA(tree_->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item_)); }

void TTreeNode::DeleteChildren() {
  while (TTreeNode* c = FirstChild()) c->Delete();
}

TTreeView::TTreeView(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(WC_TREEVIEWA,
                  kVisible | WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS,
                  WS_EX_CLIENTEDGE);
}

TTreeView::~TTreeView() {
  // While still attached, so every deletion notice reaches OnNotify.
  Clear();
}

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
  nodes_[raw] = std::move(node);
  return raw;
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::string& text, intptr_t data) {
  return Insert(parent, TVI_LAST, text, data);
}

TTreeNode* TTreeView::AddChildFirst(TTreeNode* parent, const std::string& text, intptr_t data) {
  return Insert(parent, TVI_FIRST, text, data);
}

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

void TTreeView::Clear() {
  if (Handle()) SendMessageA(Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  nodes_.clear();
}

TTreeNode* TTreeView::Selected() const { return NodeFromHandle(TreeView_GetSelection(Handle())); }
void TTreeView::Select(TTreeNode* node) { TreeView_SelectItem(Handle(), node ? node->item_ : nullptr); }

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

TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
  TTreeNode* n = nullptr;
  int flags = GetHitTestInfoAt(x, y, &n);
  return (flags & htOnItem) ? n : nullptr;
}

void TTreeView::SetStateImages(TImageList* images) {
  SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TTreeView::SetImages(TImageList* images) {
  SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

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

bool TTreeView::ClickStateIcon(TTreeNode* node) {
  POINT pt;
  if (!node || !CanUserReach() || !StateIconPoint(node, &pt)) return false;
  UserClick(Handle(), pt.x, pt.y);
  return true;
}

bool TTreeView::ClickNode(TTreeNode* node) {
  if (!node || !CanUserReach()) return false;
  RECT label{};
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  memcpy(&label, &node->item_, sizeof node->item_);
  if (!SendMessageA(Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) return false;
  UserClick(Handle(), (label.left + label.right) / 2, (label.top + label.bottom) / 2);
  return true;
}

bool TTreeView::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && OnStateIconClick) {
    TTreeNode* node = nullptr;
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

bool TTreeView::OnNotify(NMHDR* nm, LRESULT& result) {
  switch (nm->code) {
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      nodes_.erase(reinterpret_cast<TTreeNode*>(tv->itemOld.lParam));
      result = 0;
      return true;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      TTreeNode* node = NodeFromHandle(tv->itemNew.hItem);
      bool allow = true;
      if (node && (tv->action & TVE_EXPAND) && OnExpanding) OnExpanding(*this, *node, allow);
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      if (OnChange) OnChange(*this, NodeFromHandle(tv->itemNew.hItem));
      result = 0;
      return true;
    }
    case NM_CLICK:
      if (OnClick) OnClick(*this);
      result = 0;
      return true;
  }
  return false;
}

// ---- list view

int TListItem::Index() const {
  LVFINDINFOA fi{};
  fi.flags = LVFI_PARAM;
  fi.lParam = reinterpret_cast<LPARAM>(this);
  return static_cast<int>(SendMessageA(list_->Handle(), LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(&fi)));
}

std::string TListItem::Caption() const { return SubItem(-1); }
void TListItem::SetCaption(const std::string& text) { SetSubItem(-1, text); }

std::string TListItem::SubItem(int index) const {
  int i = Index();
  if (i < 0) return std::string();
  char buf[2048];
  buf[0] = 0;
  LVITEMA item{};
  item.iSubItem = index + 1;
  item.pszText = buf;
  item.cchTextMax = sizeof buf;
  SendMessageA(list_->Handle(), LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
  return buf;
}

void TListItem::SetSubItem(int index, const std::string& text) {
  int i = Index();
  if (i < 0) return;
  LVITEMA item{};
  item.iSubItem = index + 1;
  item.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list_->Handle(), LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
}

int TListItem::SubItemCount() const { return std::max(0, list_->ColumnCount() - 1); }

bool TListItem::Checked() const {
  int i = Index();
  if (i < 0) return false;
  auto state = static_cast<UINT>(SendMessageA(list_->Handle(), LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
  return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void TListItem::SetChecked(bool on) {
  int i = Index();
  if (i < 0) return;
  LVITEMA item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessageA(list_->Handle(), LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Selected() const {
  int i = Index();
  return i >= 0 && (SendMessageA(list_->Handle(), LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED);
}

void TListItem::SetSelected(bool on) {
  int i = Index();
  if (i < 0) return;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = on ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  SendMessageA(list_->Handle(), LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
}

int TListItem::ImageIndex() const {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = Index();
  SendMessageA(list_->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

void TListItem::SetImageIndex(int index) {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = Index();
  item.iImage = index;
  SendMessageA(list_->Handle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

TListView::TListView(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(WC_LISTVIEWA, kVisible | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                  WS_EX_CLIENTEDGE);
}

TListView::~TListView() { Clear(); }

void TListView::SetExStyle(DWORD bit, bool on) {
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TListView::SetCheckboxes(bool on) { SetExStyle(LVS_EX_CHECKBOXES, on); }
void TListView::SetRowSelect(bool on) { SetExStyle(LVS_EX_FULLROWSELECT, on); }
void TListView::SetGridLines(bool on) { SetExStyle(LVS_EX_GRIDLINES, on); }
void TListView::SetSmallImages(TImageList* images) {
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = const_cast<char*>(caption.c_str());
  col.cx = width;
  col.iSubItem = columns_;
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, columns_, reinterpret_cast<LPARAM>(&col));
  ++columns_;
}

int TListView::ColumnCount() const { return columns_; }

std::string TListView::ColumnCaption(int index) const {
  char buf[512];
  buf[0] = 0;
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = sizeof buf;
  SendMessageA(Handle(), LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
  return buf;
}

void TListView::SetColumnCaption(int index, const std::string& caption) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  col.pszText = const_cast<char*>(caption.c_str());
  SendMessageA(Handle(), LVM_SETCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
}

int TListView::ColumnWidth(int index) const {
  return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, index, 0));
}

TListItem* TListView::Add(const std::string& caption, intptr_t data) {
  auto item = std::unique_ptr<TListItem>(new TListItem(this));
  item->Data = data;
  LVITEMA lv{};
  lv.mask = LVIF_TEXT | LVIF_PARAM;
  lv.iItem = Count();
  lv.pszText = const_cast<char*>(caption.c_str());
  lv.lParam = reinterpret_cast<LPARAM>(item.get());
  TListItem* raw = item.get();
  items_[raw] = std::move(item);
  if (SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv)) < 0) {
    items_.erase(raw);
    return nullptr;
  }
  return raw;
}

int TListView::Count() const { return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

TListItem* TListView::FromParam(LPARAM p) const {
  auto* item = reinterpret_cast<TListItem*>(p);
  return items_.count(item) ? item : nullptr;
}

TListItem* TListView::Item(int index) const {
  LVITEMA lv{};
  lv.mask = LVIF_PARAM;
  lv.iItem = index;
  if (index < 0 || !SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv))) return nullptr;
  return FromParam(lv.lParam);
}

void TListView::Delete(TListItem* item) {
  if (!item || !items_.count(item)) return;
  int i = item->Index();
  if (i >= 0) SendMessageA(Handle(), LVM_DELETEITEM, i, 0);
  items_.erase(item);
}

void TListView::Clear() {
  if (Handle()) SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
}

TListItem* TListView::Selected() const {
  int i = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return Item(i);
}

int CALLBACK TListView::CompareProc(LPARAM a, LPARAM b, LPARAM self) {
  auto* list = reinterpret_cast<TListView*>(self);
  int r = 0;
  Guarded("list sort", [&] {
    TListItem* ia = list->FromParam(a);
    TListItem* ib = list->FromParam(b);
    if (!ia || !ib) return;
    if (list->OnCompare) list->OnCompare(*ia, *ib, r);
    else r = CompareText(ia->Caption(), ib->Caption());
  });
  return r;
}

void TListView::Sort() {
  SendMessageA(Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(CompareProc));
}

void TListView::ClickColumn(int column) {
  if (!CanUserReach() || column < 0 || column >= columns_) return;
  NMLISTVIEW nm{};
  nm.hdr = {Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(Handle())), static_cast<UINT>(LVN_COLUMNCLICK)};
  nm.iItem = -1;
  nm.iSubItem = column;
  SendMessageA(GetParent(Handle()), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

bool TListView::ClickCheckBox(TListItem* item) {
  if (!item || !CanUserReach()) return false;
  int i = item->Index();
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (i < 0 || !SendMessageA(Handle(), LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) return false;
  int y = (r.top + r.bottom) / 2;
  for (int x = r.left; x < r.left + 40; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    int at = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (at == i && (hit.flags & LVHT_ONITEMSTATEICON)) {
      UserClick(Handle(), x, y);
      return true;
    }
  }
  return false;
}

bool TListView::OnNotify(NMHDR* nm, LRESULT& result) {
  switch (nm->code) {
    case LVN_COLUMNCLICK: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      if (OnColumnClick) OnColumnClick(*this, lv->iSubItem);
      result = 0;
      return true;
    }
    case LVN_ITEMCHANGED: {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      TListItem* item = FromParam(lv->lParam);
      if (!item) item = Item(lv->iItem);
      if (item && OnChange) {
        TItemChange change = (lv->uChanged & LVIF_TEXT) ? TItemChange::Text
                             : (lv->uChanged & LVIF_IMAGE) ? TItemChange::Image
                                                           : TItemChange::State;
        OnChange(*this, *item, change);
      }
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

// ---- splitter

TSplitter::TSplitter(TControl* parent, std::string name, TAlign align) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible, 0, parent ? parent->Handle() : nullptr);
  SetBounds(0, 0, 4, 4);
  SetAlign(align);
}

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

void TSplitter::MoveBy(int delta) {
  TControl* n = Neighbour();
  if (!n || delta == 0) return;
  switch (Align()) {
    case TAlign::Left:
      n->SetBounds(n->Left(), n->Top(), std::max(MinSize, n->Width() + delta), n->Height());
      break;
    case TAlign::Right:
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
  bool horizontal = Align() == TAlign::Left || Align() == TAlign::Right;
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(horizontal ? IDC_SIZEWE : IDC_SIZENS)));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      GetCursorPos(&down_);
      dragging_ = true;
      SetCapture(Handle());
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
        POINT p;
        GetCursorPos(&p);
        MoveBy(horizontal ? p.x - down_.x : p.y - down_.y);
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return false;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
