// The common controls: image lists, page control, status bar, progress and track bars, tree
// view, list view and splitter.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "forms/Controls.h"

namespace ytk::forms {

class TImageList : public TComponent {
 public:
  TImageList(TComponent* owner, std::string name, int width = 16, int height = 16);
  ~TImageList() override;
  HIMAGELIST Handle() const { return handle_; }
  int Count() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Index of the added picture, -1 on failure.
  int AddIcon(HICON icon);
  void Clear();
  // Uses the system's small-icon list (shared with the shell: never destroyed here).
  bool ShareSystemSmallIcons();
  // The index of a file's icon in the system list ("" or a path; a folder when Folder is set).
  static int SystemIconIndex(const std::string& path, bool folder);
  void Draw(HDC dc, int x, int y, int index, bool enabled = true) const;

 private:
  HIMAGELIST handle_ = nullptr;
  bool shared_ = false;
  int width_, height_;
};

class TPageControl;

class TTabSheet : public TControl {
 public:
  TTabSheet(TPageControl* pages, std::string name, const std::string& caption = "");
  ~TTabSheet() override;
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& text) override;
  int PageIndex() const;
  TPageControl* PageControl() const { return pages_; }

 private:
  TPageControl* pages_;
  std::string caption_;
};

// A tab strip over pages: the strip is a control of its own in the tab order (its arrow keys
// turn pages), the pages lie below it as containers.
class TPageControl : public TControl {
 public:
  TPageControl(TControl* parent, std::string name);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Page(int index) const;
  int ActivePageIndex() const;
  TTabSheet* ActivePage() const { return Page(ActivePageIndex()); }
  // Shows the page without asking OnChanging.
  void SetActivePageIndex(int index);
  // Changes the page as a click on its tab does: OnChanging may refuse, then OnChange runs.
  void SelectPage(int index);
  // Ctrl+Tab (Forward) and Ctrl+Shift+Tab: the next or previous page, wrapping, as a user
  // turns it; the focus goes into the page unless it was on the tab strip.
  void TurnPage(bool forward);
  HWND TabsHandle() const { return tabs_; }
  std::function<void(TControl& sender, bool& allowChange)> OnChanging;
  std::function<void(TControl& sender)> OnChange;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void FontChanged() override;

 private:
  friend class TTabSheet;
  void LayoutPages();
  RECT PageRect() const;
  std::vector<TTabSheet*> pages_;
  HWND tabs_ = nullptr;
};

class TStatusBar : public TControl {
 public:
  TStatusBar(TControl* parent, std::string name);
  // Panels by width (the last one takes the rest when its width is -1).
  void SetPanels(const std::vector<int>& widths);
  // The width a part needs to show Text whole: its text, its margins and frame, some room.
  int PartWidthFor(const std::string& text) const;
  int PanelCount() const { return static_cast<int>(widths_.size()); }
  std::string PanelText(int index) const;
  void SetPanelText(int index, const std::string& text);
  void SetSimplePanel(bool on);
  bool SimplePanel() const { return simple_; }
  void SetSimpleText(const std::string& text);
  std::string SimpleText() const { return simpleText_; }

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void ApplyParts();
  std::vector<int> widths_;
  bool simple_ = false;
  std::string simpleText_;
};

class TProgressBar : public TControl {
 public:
  TProgressBar(TControl* parent, std::string name);
  void SetRange(int minValue, int maxValue);
  int Max() const { return max_; }
  int Position() const;
  void SetPosition(int p);

 private:
  int min_ = 0, max_ = 100;
};

class TTrackBar : public TControl {
 public:
  TTrackBar(TControl* parent, std::string name, bool vertical = false);
  void SetRange(int minValue, int maxValue);
  int Position() const;
  void SetPosition(int p);
  // Moves the thumb as a user does; OnChange runs.
  void MoveThumb(int p);
  std::function<void(TControl& sender)> OnChange;

 protected:
  void OnScroll(WORD code) override;
  bool vertical_;
};

class TTreeView;

class TTreeNode {
 public:
  HTREEITEM Handle() const { return item_; }
  TTreeView* Tree() const { return tree_; }
  std::string Text() const;
  void SetText(const std::string& text);
  intptr_t Data = 0;
  int StateIndex() const;
  void SetStateIndex(int index);
  int ImageIndex() const;
  void SetImageIndex(int index);
  bool HasChildren() const;
  void SetHasChildren(bool on);
  TTreeNode* Parent() const;
  TTreeNode* FirstChild() const;
  TTreeNode* NextSibling() const;
  int Count() const;
  TTreeNode* Item(int index) const;
  bool Expanded() const;
  void Expand(bool recursive = false);
  void Collapse();
  bool Selected() const;
  int Level() const;
  void Delete();
  void DeleteChildren();

 private:
  friend class TTreeView;
  TTreeNode(TTreeView* tree, HTREEITEM item) : tree_(tree), item_(item) {}
  TTreeView* tree_;
  HTREEITEM item_;
};

enum THitTest : int {
  htNowhere = 1, htOnIcon = 2, htOnLabel = 4, htOnStateIcon = 8, htOnButton = 16, htOnIndent = 32,
  htOnRight = 64, htOnItem = htOnIcon | htOnLabel | htOnStateIcon,
};

class TTreeView : public TControl {
 public:
  TTreeView(TControl* parent, std::string name);
  ~TTreeView() override;
  // A node under Parent (nullptr: a root), last among its siblings.
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text, intptr_t data = 0);
  TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text, intptr_t data = 0);
  TTreeNode* FirstRoot() const;
  std::vector<TTreeNode*> Roots() const;
  int NodeCount() const;
  void Clear();
  TTreeNode* Selected() const;
  void Select(TTreeNode* node);
  TTreeNode* NodeFromHandle(HTREEITEM item) const;
  // What lies at a client point, and its node.
  int GetHitTestInfoAt(int x, int y, TTreeNode** node = nullptr) const;
  TTreeNode* GetNodeAt(int x, int y) const;
  void SetStateImages(TImageList* images);
  void SetImages(TImageList* images);
  // Sorts the roots, or Node's children, by text (or by Compare when set), recursively.
  void AlphaSort(TTreeNode* node = nullptr);
  std::function<int(TTreeNode& a, TTreeNode& b)> OnCompare;
  // The click a user makes on a node's state icon (mouse down and up at the icon).
  bool ClickStateIcon(TTreeNode* node);
  // The click a user makes on a node's label.
  bool ClickNode(TTreeNode* node);
  // The right-click a user makes on a node's label (the pop-up menu opens on it).
  bool RightClickNode(TTreeNode* node);

  // Left button down on a state icon: runs instead of the normal handling (no selection).
  std::function<void(TControl& sender, TTreeNode& node)> OnStateIconClick;
  // Before a node opens: AllowExpansion false keeps it closed (lazy filling happens here).
  std::function<void(TControl& sender, TTreeNode& node, bool& allowExpansion)> OnExpanding;
  std::function<void(TControl& sender, TTreeNode* node)> OnChange;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;

 private:
  TTreeNode* Insert(TTreeNode* parent, HTREEITEM after, const std::string& text, intptr_t data);
  static int CALLBACK CompareProc(LPARAM a, LPARAM b, LPARAM self);
  bool StateIconPoint(TTreeNode* node, POINT* pt) const;
  std::unordered_map<TTreeNode*, std::unique_ptr<TTreeNode>> nodes_;
  POINT rightClickAt_{};
};

// What the two list views share: report style, columns, check boxes, small images, column
// clicks and the rows themselves held outside the control (LVS_OWNERDATA). The control asks
// for a row's texts, picture and check mark as it draws it, so a list of 100,000 rows is
// filled, sorted and checked in memory and the control only learns how many rows there are.
class TCustomListView : public TControl {
 public:
  ~TCustomListView() override;
  void SetCheckboxes(bool on);
  bool Checkboxes() const { return checkboxes_; }
  void SetRowSelect(bool on);
  void SetGridLines(bool on);
  void SetMultiSelect(bool on);
  // Shown, not owned: the image list stays its creator's.
  void SetSmallImages(TImageList* images);

  void AddColumn(const std::string& caption, int width);
  int ColumnCount() const { return columns_; }
  std::string ColumnCaption(int index) const;
  void SetColumnCaption(int index, const std::string& caption);
  int ColumnWidth(int index) const;

  // The selected row (the first of several), -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int row);
  std::vector<int> SelectedRows() const;
  // Draws rows again after what they show changed.
  void RedrawRows(int first, int last);
  void RedrawAll();

  std::function<void(TControl& sender, int column)> OnColumnClick;
  // What a user's click on a column title does.
  void ClickColumn(int column);

 protected:
  TCustomListView(TControl* parent, std::string name);
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnNotify(NMHDR* nm, LRESULT& result) override;
  void FlushPending() override { SyncCount(); }
  // The rows as the derived view holds them.
  virtual int RowCount() const = 0;
  virtual std::string RowText(int row, int column) const = 0;
  virtual int RowImage(int /*row*/) const { return -1; }
  virtual bool RowChecked(int row) const = 0;
  // A user's click on the row's check box (or the space bar on it).
  virtual void ToggleRow(int row) = 0;
  // The selection of rows changed (Row -1: of all rows).
  virtual void RowStateChanged(int /*row*/) {}
  // Tells the control the row count soon (see FlushPending): the control redraws its scroll
  // bars at once for each new count, some 36 ms under Wine.
  void CountChanged();
  // Before the control is asked about rows by number: it knows them all.
  void SyncCount();
  // A mouse click on the check box of row Index; false when it is not on the screen.
  bool ClickRowCheckBox(int index);

 private:
  void SetExStyle(DWORD bit, bool on);
  int columns_ = 0;
  bool checkboxes_ = false;
  bool countPending_ = false;

 protected:
  bool quietState_ = false;  // the layer itself moves the selection
};

class TListView;

// A row of a list view, held by the view. Reading it (in a compare event too) asks the
// control nothing.
class TListItem {
 public:
  int Index() const { return index_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  // Column Index + 1; empty when never set.
  std::string SubItem(int index) const;
  void SetSubItem(int index, const std::string& text);
  int SubItemCount() const;
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  bool Selected() const;
  void SetSelected(bool on);
  int ImageIndex() const { return image_; }
  void SetImageIndex(int index);
  intptr_t Data = 0;
  TListView* Owner() const { return list_; }

 private:
  friend class TListView;
  explicit TListItem(TListView* list) : list_(list) {}
  void Changed(int what);
  TListView* list_;
  int index_ = -1;
  std::string caption_;
  std::vector<std::string> sub_;
  bool checked_ = false;
  int image_ = -1;
};

enum class TItemChange { Text, Image, State };

class TListView : public TCustomListView {
 public:
  TListView(TControl* parent, std::string name);
  ~TListView() override;

  // The control itself learns of new rows at the next turn of the message loop (or EndUpdate);
  // the layer's own calls never see the difference.
  TListItem* Add(const std::string& caption, intptr_t data = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;
  void Delete(TListItem* item);
  void Clear();
  // The first selected item.
  TListItem* Selected() const;
  // Room for this many items before a long fill.
  void SetCapacity(int count) { items_.reserve(static_cast<size_t>(std::max(count, 0))); }

  // Sorts by OnCompare (or by caption, letter case ignored), stable, keeping the selection on
  // its items. The compare event reads the items; it must not change the list.
  void Sort();
  std::function<void(TListItem& a, TListItem& b, int& compare)> OnCompare;
  std::function<void(TControl& sender, TListItem& item, TItemChange change)> OnChange;
  // What a user's click on an item's check box does.
  bool ClickCheckBox(TListItem* item);

 protected:
  int RowCount() const override { return Count(); }
  std::string RowText(int row, int column) const override;
  int RowImage(int row) const override;
  bool RowChecked(int row) const override;
  void ToggleRow(int row) override;
  void RowStateChanged(int row) override;

 private:
  friend class TListItem;
  std::vector<std::unique_ptr<TListItem>> items_;
};

// A list view whose rows the caller holds: it shows ItemCount rows and asks OnData for what
// each cell shows. The caller sorts its own rows and redraws.
class TOwnerDataListView : public TCustomListView {
 public:
  TOwnerDataListView(TControl* parent, std::string name);
  void SetItemCount(int count);
  int ItemCount() const { return count_; }
  // The text of Row in Column (0 the caption).
  std::function<std::string(int row, int column)> OnData;
  // With check boxes: the row's mark, and a user's click on it (space bar included), after
  // which the row is drawn again.
  std::function<bool(int row)> OnGetChecked;
  std::function<void(TOwnerDataListView& sender, int row)> OnCheckClick;
  // The selection moved to Row (-1: the selection of all rows changed).
  std::function<void(TControl& sender, int row)> OnSelectItem;
  bool ClickCheckBox(int row) { return ClickRowCheckBox(row); }

 protected:
  int RowCount() const override { return count_; }
  std::string RowText(int row, int column) const override;
  bool RowChecked(int row) const override;
  void ToggleRow(int row) override;
  void RowStateChanged(int row) override;

 private:
  int count_ = 0;
};

// A bar between aligned controls that resizes the control before it when dragged.
class TSplitter : public TControl {
 public:
  TSplitter(TControl* parent, std::string name, TAlign align = TAlign::Left);
  int MinSize = 30;
  std::function<void(TControl& sender)> OnMoved;
  // Moves the split by Delta pixels, as a drag does.
  void MoveBy(int delta);

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  TControl* Neighbour() const;
  POINT down_{};
  bool dragging_ = false;
};

}  // namespace ytk::forms
