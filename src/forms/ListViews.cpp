// The list views: items of their own, or rows asked of their owner.
#include "forms/ComCtrls.h"

#include <algorithm>

#include "core/text/qText.h"
#include "forms/CtrlShared.h"

namespace ytk::forms {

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
  // Detached before it is destroyed, so the control does not hold on to a dead handle.
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_STATE, 0);
  ImageList_Destroy(state);
}

void TCustomListView::SetExStyle(DWORD bit, bool on) {
  // The first argument is a mask: the named bit alone changes and the other extended styles stay.
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TCustomListView::SetCheckboxes(bool on) {
  // OnMessage and OnNotify handle marks only while this flag is set. The style makes the control
  // create the box pictures that the destructor frees.
  checkboxes_ = on;
  SetExStyle(LVS_EX_CHECKBOXES, on);
}
void TCustomListView::SetRowSelect(bool on) { SetExStyle(LVS_EX_FULLROWSELECT, on); }
void TCustomListView::SetGridLines(bool on) { SetExStyle(LVS_EX_GRIDLINES, on); }
void TCustomListView::SetMultiSelect(bool on) {
  LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  // The style bit says the opposite of the argument: it is set for a single selection.
  SetWindowLongA(Handle(), GWL_STYLE, on ? (style & ~LVS_SINGLESEL) : (style | LVS_SINGLESEL));
}
void TCustomListView::SetSmallImages(TImageList* images) {
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

void TCustomListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = const_cast<char*>(caption.c_str());
  col.cx = width;
  // Column n shows sub-item n, so the iSubItem of a later display request can be handed to RowText
  // as the column.
  col.iSubItem = columns_;
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, columns_, reinterpret_cast<LPARAM>(&col));
  ++columns_;
}

std::string TCustomListView::ColumnCaption(int index) const {
  char buf[512];
  // Stays an empty string if the control has no such column. A caption longer than 511 characters
  // is cut.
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

// Notes that the control's row count is out of date without sending it. Many additions in a row
// thus cost one LVM_SETITEMCOUNT, sent by SyncCount; code that names a row to the control must
// call SyncCount first.
void TCustomListView::CountChanged() {
  countPending_ = true;
  FlushSoon();
}

void TCustomListView::SyncCount() {
  if (!countPending_) return;
  // Cleared before the message goes out, so a call arriving while the control handles it does not
  // send the count again. LVSICF_NOSCROLL keeps the scroll position.
  countPending_ = false;
  SendMessageA(Handle(), LVM_SETITEMCOUNT, RowCount(), LVSICF_NOSCROLL);
}

int TCustomListView::ItemIndex() const {
  // The search starts before the first row, so with several rows selected this is the topmost; -1
  // means none.
  return static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The control refuses rows beyond the count it knows, hence the sync first. Row -1 in
// LVM_SETITEMSTATE means all rows, so the old selection and focus go before the new row gets both.
// An index out of range just clears.
void TCustomListView::SetItemIndex(int row) {
  SyncCount();
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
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
    // Ends at -1, and also if the control answers a row not beyond the last one, which would
    // otherwise loop for good. The rows come out in ascending order.
    if (i < 0 || (!rows.empty() && i <= rows.back())) break;
    rows.push_back(i);
  }
  return rows;
}

void TCustomListView::RedrawRows(int first, int last) {
  // With 10 rows a request for -3 to 20 becomes 0 to 9; in an empty list the last row is -1 and
  // nothing is sent.
  first = std::max(first, 0);
  last = std::min(last, RowCount() - 1);
  if (first <= last) SendMessageA(Handle(), LVM_REDRAWITEMS, first, last);
}

void TCustomListView::RedrawAll() { InvalidateRect(Handle(), nullptr, FALSE); }

// Builds the notification a click on the header causes and sends it through the parent, so
// OnColumnClick is reached the usual way. For a header click iItem is -1.
void TCustomListView::ClickColumn(int column) {
  if (!CanUserReach() || column < 0 || column >= columns_) return;
  NMLISTVIEW nm{};
  nm.hdr = {Handle(), static_cast<UINT_PTR>(GetDlgCtrlID(Handle())), static_cast<UINT>(LVN_COLUMNCLICK)};
  nm.iItem = -1;
  nm.iSubItem = column;
  SendMessageA(GetParent(Handle()), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

bool TCustomListView::ClickRowCheckBox(int index) {
  SyncCount();
  if (!CanUserReach() || index < 0 || index >= RowCount()) return false;
  SendMessageA(Handle(), LVM_ENSUREVISIBLE, index, FALSE);
  RECT r{};
  // The rectangle's left field carries the wanted kind of bounds into the message, which then
  // overwrites it.
  r.left = LVIR_BOUNDS;
  if (!SendMessageA(Handle(), LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r))) return false;
  int y = (r.top + r.bottom) / 2;
  // The box has no rectangle of its own to ask for, so the first 40 pixels of the row are
  // hit-tested at mid-height until one lies on the state picture. Without check boxes none does,
  // and the answer is false.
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
      // The second press of a double click is swallowed: the first has already turned the mark, so
      // a double click on a box turns it once. As neither press reaches the control, the row's
      // selection stays as it was.
      if (msg == WM_LBUTTONDOWN) {
        ToggleRow(row);
        RedrawRows(row, row);
      }
      result = 0;
      return true;
    }
  }
  if (checkboxes_ && msg == WM_KEYDOWN && wp == VK_SPACE) {
    // The space bar acts on the focused row, which need not be a selected one.
    int row = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (row >= 0 && row < RowCount()) {
      ToggleRow(row);
      RedrawRows(row, row);
    }
    result = 0;
    return true;
  }
  // The key press above is followed by this character message; left to the control, it would start
  // a search for a row beginning with a space.
  if (checkboxes_ && msg == WM_CHAR && wp == ' ') {
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

namespace {
// Writes Text into the buffer a display-information request brings, in its character kind.
void FillDispText(NMHDR* nm, const std::string& text) {
  if (nm->code == LVN_GETDISPINFOA) {
    auto* di = reinterpret_cast<NMLVDISPINFOA*>(nm);
    // Copies at most one character less than the room and adds the terminating zero, so a long
    // text is cut.
    if (di->item.pszText && di->item.cchTextMax > 0) lstrcpynA(di->item.pszText, text.c_str(), di->item.cchTextMax);
  } else {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(nm);
    if (di->item.pszText && di->item.cchTextMax > 0) {
      int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), di->item.pszText,
                                  di->item.cchTextMax - 1);
      // With an explicit length MultiByteToWideChar writes no terminator, so it goes after the n
      // characters; one place was held back for it. An empty text gives n = 0 and so an empty
      // cell.
      di->item.pszText[std::max(n, 0)] = 0;
    }
  }
}

std::string FindPrefix(NMHDR* nm) {
  // Brings the typed letters to the 8-bit strings the rows use. A search of another kind, or one
  // without text, gives an empty prefix, which OnNotify answers with no match.
  std::string prefix;
  if (nm->code == LVN_ODFINDITEMA) {
    auto* fa = reinterpret_cast<NMLVFINDITEMA*>(nm);
    if ((fa->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && fa->lvfi.psz) prefix = fa->lvfi.psz;
    return prefix;
  }
  auto* fw = reinterpret_cast<NMLVFINDITEMW*>(nm);
  if (!(fw->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !fw->lvfi.psz) return prefix;
  // The count includes the terminating zero: "ab" gives 3, and the string is cut to 2 after the
  // conversion.
  int n = WideCharToMultiByte(CP_ACP, 0, fw->lvfi.psz, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    prefix.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, fw->lvfi.psz, -1, prefix.data(), n, nullptr, nullptr);
    prefix.resize(static_cast<size_t>(n - 1));
  }
  return prefix;
}
}  // namespace

bool TCustomListView::OnNotify(NMHDR* nm, LRESULT& result) {
  switch (nm->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
      // The A and W forms share the layout up to the text pointer's kind.
      LVITEMA& lv = reinterpret_cast<NMLVDISPINFOA*>(nm)->item;
      // The control learns of a changed count later than the rows change, so it can still ask for
      // a row that is gone; such a request is left unfilled. The Row methods rely on this test.
      if (lv.iItem >= 0 && lv.iItem < RowCount()) {
        if (lv.mask & LVIF_TEXT) FillDispText(nm, RowText(lv.iItem, lv.iSubItem));
        if ((lv.mask & LVIF_IMAGE) && lv.iSubItem == 0) lv.iImage = RowImage(lv.iItem);
        // State picture 1 is the empty box and 2 the marked one. The macro shifts the number into
        // its bits, 2 becoming 0x2000, and the other state bits are kept.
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
      // Clamped because the control may start one past the last row. The loop then wraps round:
      // with 5 rows and start 3 it tries 3, 4, 0, 1, 2.
      int start = std::clamp(reinterpret_cast<NMLVFINDITEMA*>(nm)->iStart, 0, count - 1);
      for (int k = 0; k < count; ++k) {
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
      // The exclusive or leaves the bits that differ, so a mere move of the focus is not reported.
      // Sort sets quietState_ while it puts the selection back, which is no change for the owner.
      if (!quietState_ && (lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED))
        RowStateChanged(lv->iItem);
      result = 0;
      return true;
    }
    case LVN_ODSTATECHANGED: {
      auto* od = reinterpret_cast<NMLVODSTATECHANGE*>(nm);
      // Selecting a range in a list without stored rows brings one notification for the lot; it is
      // unfolded into one call per row, kept within the rows that exist.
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

// The code is 0 for a text, 1 for a picture, anything else for a state. An item with no index is
// not in the list yet and has nothing to redraw or report. The redraw is asked for before the
// handler runs.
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

// A negative index means the caption. Texts missing before the index are filled in empty: setting
// index 2 on an item without any leaves three, the first two blank.
void TListItem::SetSubItem(int index, const std::string& text) {
  if (index < 0) {
    SetCaption(text);
    return;
  }
  if (static_cast<size_t>(index) >= sub_.size()) sub_.resize(static_cast<size_t>(index) + 1);
  sub_[static_cast<size_t>(index)] = text;
  Changed(0);
}

// Counts the list's columns after the first, not the texts stored, so it can differ from what
// SetSubItem has filled.
int TListItem::SubItemCount() const { return std::max(0, list_->ColumnCount() - 1); }

void TListItem::SetChecked(bool on) {
  // Setting the state it already has causes neither a redraw nor a call of OnChange.
  if (on == checked_) return;
  checked_ = on;
  Changed(2);
}

bool TListItem::Selected() const {
  if (index_ < 0) return false;
  // An item just added may be unknown to the control, which holds the selection, so the count goes
  // first.
  list_->SyncCount();
  return (SendMessageA(list_->Handle(), LVM_GETITEMSTATE, index_, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool on) {
  if (index_ < 0) return;
  list_->SyncCount();
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Selecting gives the item the focus too, and deselecting takes both away; other rows keep their
  // selection in a multiple-selection list.
  item.state = on ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  SendMessageA(list_->Handle(), LVM_SETITEMSTATE, index_, reinterpret_cast<LPARAM>(&item));
}

void TListItem::SetImageIndex(int index) {
  if (index == image_) return;
  image_ = index;
  Changed(1);
}

TListView::TListView(TControl* parent, std::string name) : TCustomListView(parent, std::move(name)) {}

// Empties the control while the overrides of this class can still answer it; the base destructor
// runs afterwards.
TListView::~TListView() { Clear(); }

// Column 0 is the caption and column n the sub-item n - 1. The row is not checked here: callers
// must keep it within the items.
std::string TListView::RowText(int row, int column) const {
  const TListItem& item = *items_[static_cast<size_t>(row)];
  return column == 0 ? item.caption_ : item.SubItem(column - 1);
}

int TListView::RowImage(int row) const { return items_[static_cast<size_t>(row)]->image_; }
bool TListView::RowChecked(int row) const { return items_[static_cast<size_t>(row)]->checked_; }

// Writes the mark directly instead of calling SetChecked; OnMessage redraws the row afterwards.
void TListView::ToggleRow(int row) {
  TListItem& item = *items_[static_cast<size_t>(row)];
  item.checked_ = !item.checked_;
  if (OnChange) OnChange(*this, item, TItemChange::State);
}

void TListView::RowStateChanged(int row) {
  // The control reports a change made to all rows at once as row -1, which belongs to no item and
  // is dropped here.
  if (OnChange && row >= 0 && row < Count()) OnChange(*this, *items_[static_cast<size_t>(row)], TItemChange::State);
}

// The list owns the item. The returned pointer survives further additions and Sort, because the
// vector moves its owning pointers and not the items; it ends with Delete or Clear. The fields are
// set directly, so OnChange is not called.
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

void TListView::Delete(TListItem* item) {
  // Besides null and another list's item, this turns away one whose index does not lead back to
  // it.
  if (!item || item->list_ != this || Item(item->index_) != item) return;
  // LVM_DELETEITEM takes one off the count the control knows, so that count must be right
  // beforehand. With 5 items of which it knew 3, it would end at 2 instead of 4.
  SyncCount();
  int i = item->index_;
  items_.erase(items_.begin() + i);
  // An item's index_ must equal its place in the vector, so those after the gap are renumbered:
  // after deleting 1 of 4, items 2 and 3 become 1 and 2.
  for (size_t k = static_cast<size_t>(i); k < items_.size(); ++k) items_[k]->index_ = static_cast<int>(k);
  // The control moves the selection of the rows below up by one.
  SendMessageA(Handle(), LVM_DELETEITEM, i, 0);
}

void TListView::Clear() {
  // The items go before the control is told, and pointers handed out earlier end here.
  items_.clear();
  if (Handle()) SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
  CountChanged();
}

TListItem* TListView::Selected() const {
  // The selection is known by row, so the control needs the current count even in this const
  // method.
  const_cast<TListView*>(this)->SyncCount();
  return Item(ItemIndex());
}

void TListView::Sort() {
  if (items_.size() < 2) return;
  // The rows read below are turned into items, so the control and the vector must agree before
  // anything moves.
  SyncCount();
  // The selection belongs to items, the control keeps it by row: it moves with its items.
  std::vector<TListItem*> selected;
  for (int row : SelectedRows()) selected.push_back(Item(row));
  TListItem* focused =
      Item(static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                     // Stays 0 if the handler sets nothing, which makes the two items equal; the
                     // stable sort then keeps their order. The handler must order items
                     // consistently, as std::stable_sort requires.
                     int r = 0;
                     if (OnCompare)
                       OnCompare(*a, *b, r);
                     else
                       r = CompareText(a->caption_, b->caption_);
                     return r < 0;
                   });
  // The indexes must be right before the states are set, since those messages name rows by index_.
  // With A, C, B and C selected at row 1, the sorted list selects row 2.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
  quietState_ = true;
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
  for (TListItem* item : selected) {
    LVITEMA lv{};
    lv.stateMask = LVIS_SELECTED;
    lv.state = LVIS_SELECTED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, item->index_, reinterpret_cast<LPARAM>(&lv));
  }
  // The focus is put back apart from the selection, as the focused item need not be selected.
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
  // Null and items of another list give false, before the index is used on this control.
  return item && item->list_ == this && ClickRowCheckBox(item->index_);
}

// ---- owner-data list view

TOwnerDataListView::TOwnerDataListView(TControl* parent, std::string name)
    : TCustomListView(parent, std::move(name)) {}

void TOwnerDataListView::SetItemCount(int count) {
  // A negative count is taken as an empty list.
  count_ = std::max(count, 0);
  // Once for a whole list: the control learns it at once (after EndUpdate when updating).
  CountChanged();
  if (!Updating()) SyncCount();
  // The rows' contents live with the owner and may differ even where the count is the same, so
  // everything is redrawn.
  RedrawAll();
}

std::string TOwnerDataListView::RowText(int row, int column) const {
  // Without a handler the cells are empty; likewise, rows count as unmarked without OnGetChecked.
  return OnData ? OnData(row, column) : std::string();
}
bool TOwnerDataListView::RowChecked(int row) const { return OnGetChecked && OnGetChecked(row); }

void TOwnerDataListView::ToggleRow(int row) {
  // This list stores no mark: the handler has to change the owner's own state, and the redraw that
  // follows in OnMessage asks OnGetChecked for it.
  if (OnCheckClick) OnCheckClick(*this, row);
}

void TOwnerDataListView::RowStateChanged(int row) {
  // The row can be -1, when the control changed all rows at once, as SetItemIndex does to clear
  // the selection; handlers must allow for it.
  if (OnSelectItem) OnSelectItem(*this, row);
}

}  // namespace ytk::forms
