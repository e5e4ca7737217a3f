// The tree view and its nodes.
#include "forms/ComCtrls.h"

#include <algorithm>

#include "core/text/qText.h"
#include "forms/CtrlShared.h"
#include "forms/Guard.h"

namespace ytk::forms {

// ---- tree view

namespace {
// Wraps the native tree control in node objects that hold little more than an item handle: text,
// images, state and family links are asked from the control by message at each call. Insert puts
// the node's address in the item's lParam and the node itself in nodes_, and NodeFromHandle leads
// from an item back to its node. The control's deletion notice erases the node in OnNotify, so a
// node pointer is good only as long as its item. Mouse messages pass through OnMessage first,
// which leaves the click point for the later right-click notice. The methods that act as a user
// look up a point on the node and click there.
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
  // Leaves an empty string if the control does not answer; text that does not fit the buffer comes
  // back cut.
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
  // The state image index sits in bits 12 to 15 of the item state, so 0x2000 means index 2. The
  // mask is applied again in case the answer carries other state bits.
  return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

void TTreeNode::SetStateIndex(int index) {
  TVITEMA tv = ItemQuery(item_, TVIF_STATE);
  // With only these bits in the mask, the item's selected and expanded states stay as they are.
  // The index has four bits, so 20 is stored as 15, and 0 shows no state image.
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
  // The control draws a separate image for the selected item; giving it the same one keeps the
  // icon from changing with the selection.
  tv.iSelectedImage = index;
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

// Reads the control's flag, not the actual children: after SetHasChildren(true) it can be true
// while Count() is 0.
bool TTreeNode::HasChildren() const {
  TVITEMA tv = ItemQuery(item_, TVIF_CHILDREN);
  SendMessageA(tree_->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return tv.cChildren != 0;
}

// Gives a node its expand button before it has children, so that an OnExpanding handler can add
// them when they are first wanted.
void TTreeNode::SetHasChildren(bool on) {
  TVITEMA tv = ItemQuery(item_, TVIF_CHILDREN);
  tv.cChildren = on ? 1 : 0;
  SendMessageA(tree_->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
}

// A root has no parent item, and NodeFromHandle turns the null handle into nullptr; loops such as
// the one in Level end on that.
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

// Walks the siblings from the first, so a loop over all indices takes quadratic time; following
// NextSibling is cheaper. With three children, Item(3) runs off the end and gives nullptr, as does
// a negative index.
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
  // The node is opened before its children are visited, because its first expansion may call
  // OnExpanding, and children added there must be expanded too.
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

// Destroys this object as well: the deletion notice arrives during the call and erases the node
// from nodes_, and the same happens to its descendants. Nothing may use the node afterwards.
void TTreeNode::Delete() { SendMessageA(tree_->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item_)); }

// Starts again from the first child each time, since a deleted child can no longer be asked for
// its sibling.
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
  // The node is made before its item because the item must carry its address. If the insertion
  // fails, the unique_ptr frees it on return.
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
  // Until this line NodeFromHandle answers nullptr for the new item, so a notice sent during the
  // insertion does not see a half-made node.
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
  // The stored address is only looked up, not followed, so an item whose node is already gone
  // gives nullptr instead of a dangling pointer.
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
  // The control goes first, so that its notices still find the nodes to erase; the clear below
  // then takes whatever is left, for instance when the window no longer exists.
  if (Handle()) SendMessageA(Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  nodes_.clear();
}

TTreeNode* TTreeView::Selected() const { return NodeFromHandle(TreeView_GetSelection(Handle())); }
// A null node clears the selection.
void TTreeView::Select(TTreeNode* node) { TreeView_SelectItem(Handle(), node ? node->item_ : nullptr); }

int TTreeView::GetHitTestInfoAt(int x, int y, TTreeNode** node) const {
  TVHITTESTINFO hit{};
  hit.pt = {x, y};
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // Nullptr when the point is on no item. An item can also be reported for its indent, its button
  // or the space to its right, so callers must look at the flags as well.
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
  // 0 means equal, and it stays the answer if the comparison ends before it sets r.
  int r = 0;
  Guarded("tree sort", [&] {
    auto* na = reinterpret_cast<TTreeNode*>(a);
    auto* nb = reinterpret_cast<TTreeNode*>(b);
    r = tree->OnCompare ? tree->OnCompare(*na, *nb) : CompareText(na->Text(), nb->Text());
  });
  return r;
}

// Sorts the children of Node, or the roots for nullptr, then goes down into each child that has
// children of its own. The message itself orders one level only, hence the recursion.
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

// The control tells the label's rectangle but not the state icon's, so this probes leftwards from
// the label, pixel by pixel, until a hit test names the icon of this very node. For a label
// starting at 60 and spanning 32 to 48 in height, it tries (59, 40), then (58, 40) and so on to
// the window's edge.
bool TTreeView::StateIconPoint(TTreeNode* node, POINT* pt) const {
  RECT label{};
  // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
  memcpy(&label, &node->item_, sizeof node->item_);
  // Fails for an item that is not visible, such as one under a collapsed parent.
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
  // The second press of a double-click arrives as its own message. It is caught as well but does
  // not call the handler, so a double-click counts as one click. Without a handler the control
  // gets both messages as usual.
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && OnStateIconClick) {
    TTreeNode* node = nullptr;
    // The coordinates are signed, so they go through short; otherwise a point left of or above the
    // client area would turn into a large positive one.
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
    // Notices can come in the ANSI or the wide form, depending on how the control talks to its
    // parent. Both are taken, as the handle and lParam read here lie at the same place in either
    // structure.
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      // The address serves only as a key; erasing it frees the node.
      nodes_.erase(reinterpret_cast<TTreeNode*>(tv->itemOld.lParam));
      result = 0;
      return true;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      TTreeNode* node = NodeFromHandle(tv->itemNew.hItem);
      bool allow = true;
      // Only opening is put to the handler; collapsing goes ahead. The handler may add children
      // here, before the control shows them.
      if (node && (tv->action & TVE_EXPAND) && OnExpanding) OnExpanding(*this, *node, allow);
      // The answer is reversed: TRUE tells the control to prevent the change.
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
      auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
      // The node is nullptr when the selection was cleared, so handlers must allow for that.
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
      // A right-click on empty space keeps the selection, and the menu still opens.
      if (TTreeNode* node = GetNodeAt(rightClickAt_.x, rightClickAt_.y)) Select(node);
      // A copy, because the conversion to screen coordinates overwrites it and rightClickAt_ is
      // kept in client coordinates.
      POINT pt = rightClickAt_;
      ClientToScreen(Handle(), &pt);
      PopupMenuAt(PopupMenu, pt.x, pt.y, this);
      // A nonzero answer tells the control that the click has been dealt with, so it does no
      // processing of its own.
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

}  // namespace ytk::forms
