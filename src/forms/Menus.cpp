// Menus: items kept as objects, each updating its own entry of the Win32 menu.
#include "forms/Menus.h"

#include <algorithm>
#include <unordered_map>

#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytk::forms {

namespace {
// Returns either a literal or buf, so the result must be used while buf lives. The longest text
// written is "#" with five digits, which the caller's 16 bytes hold.
const char* KeyName(uint16_t key, char* buf) {
  if (key >= VK_F1 && key <= VK_F12) {
    wsprintfA(buf, "F%d", key - VK_F1 + 1);
    return buf;
  }
  switch (key) {
    case VK_DELETE: return "Del";
    case VK_INSERT: return "Ins";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_SPACE: return "Space";
  }
  // Virtual key codes of digits and letters equal their upper-case ASCII codes, so the code serves
  // as the character.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    buf[0] = static_cast<char>(key);
    buf[1] = 0;
    return buf;
  }
  wsprintfA(buf, "#%d", key);
  return buf;
}
}  // namespace

// The low byte holds the key and the top three bits the modifiers: 'S' (0x53) with ssCtrl gives
// 0x4053, which ShortCutToText turns into "Ctrl+S". Zero stands for no shortcut.
TShortCut ShortCut(uint16_t key, int shift) {
  TShortCut sc = static_cast<TShortCut>(key & 0xFF);
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

std::string ShortCutToText(TShortCut sc) {
  if (!sc) return std::string();
  std::string s;
  if (sc & scShift) s += "Shift+";
  if (sc & scCtrl) s += "Ctrl+";
  if (sc & scAlt) s += "Alt+";
  char buf[16];
  s += KeyName(static_cast<uint16_t>(sc & 0xFF), buf);
  return s;
}

// ---- items

namespace {
// Below 100 lie IDOK, IDCANCEL and the other ids the system's dialog code sends as commands.
constexpr UINT kFirstCommand = 100;
// WM_COMMAND carries a menu id in 16 bits, so a larger one would arrive cut off.
constexpr UINT kLastCommand = 0xFFFF;
}  // namespace

TMenuItem::TMenuItem(TMenu* menu, std::string name, const std::string& caption)
    : TComponent(menu ? menu->Owner() : nullptr, std::move(name)), menu_(menu), caption_(caption) {
  if (!menu_) return;
  command_ = menu_->AcquireCommand(this);
  menu_->items_.push_back(this);
  Insert();
}

TMenuItem::TMenuItem(TMenuItem* parent, std::string name, const std::string& caption)
    : TComponent(parent ? parent->Owner() : nullptr, std::move(name)), menu_(parent ? parent->menu_ : nullptr),
      parent_(parent), caption_(caption) {
  // The command comes from the root menu at any depth, so one FindCommand on that menu finds
  // nested items too.
  if (menu_) command_ = menu_->AcquireCommand(this);
  if (!parent_) return;
  // The child must be in the list before the parent's Update, because EntryOf attaches the submenu
  // only when the item has children.
  parent_->items_.push_back(this);
  // The first child turns the parent's entry into a submenu.
  if (parent_->items_.size() == 1) parent_->Update();
  Insert();
}

// Remove comes first, while parent_, menu_ and the sibling list still let Container and Position
// find the entry. The children are not deleted but cut loose, so their own destructors no longer
// reach this item. Taking their entries out also keeps their submenus from being destroyed along
// with sub_.
TMenuItem::~TMenuItem() {
  Remove();
  for (TMenuItem* c : items_) {
    c->Remove();
    c->parent_ = nullptr;
    c->Detach();
  }
  if (menu_) menu_->ReleaseCommand(command_);
  auto* siblings = parent_ ? &parent_->items_ : (menu_ ? &menu_->items_ : nullptr);
  if (siblings) siblings->erase(std::remove(siblings->begin(), siblings->end(), this), siblings->end());
  // When the last child goes, the parent's entry turns back into a plain one.
  if (parent_ && parent_->items_.empty()) parent_->Update();
  if (sub_) DestroyMenu(sub_);
}

// Cuts the whole subtree off from the menu, so that no item keeps a pointer to a menu that is
// going away. Links between the items below stay. Releasing command 0, which stands for none, has
// no effect.
void TMenuItem::Detach() {
  if (menu_) menu_->ReleaseCommand(command_);
  menu_ = nullptr;
  command_ = 0;
  for (TMenuItem* c : items_) c->Detach();
}

HMENU TMenuItem::SubMenu() {
  if (!sub_) sub_ = CreatePopupMenu();
  return sub_;
}

HMENU TMenuItem::Container() const {
  if (parent_) return const_cast<TMenuItem*>(parent_)->SubMenu();
  return menu_ ? menu_->handle_ : nullptr;
}

// The system's menu holds only inserted items, in the order of the list, so the position is the
// number of inserted siblings before this one. With A, a hidden B and C, C is at 1. It works for
// an item not yet inserted as well.
int TMenuItem::Position() const {
  const std::vector<TMenuItem*>* siblings = parent_ ? &parent_->items_ : (menu_ ? &menu_->items_ : nullptr);
  int pos = 0;
  if (siblings)
    for (TMenuItem* i : *siblings) {
      if (i == this) break;
      if (i->inserted_) ++pos;
    }
  return pos;
}

namespace {
// The entry of an item as the system keeps it; Text must outlive the call that uses it.
MENUITEMINFOA EntryOf(const TMenuItem& item, UINT command, HMENU sub, std::string& text) {
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
  mii.wID = command;
  mii.hSubMenu = item.Items().empty() ? nullptr : sub;
  // A separator has no text, so the string flag is dropped and the shortcut and state are left
  // out. The type remains in the mask, so a caption changed to or from "-" switches the entry in
  // place.
  if (item.IsSeparator()) {
    mii.fType = MFT_SEPARATOR;
    mii.fMask &= ~MIIM_STRING;
    return mii;
  }
  text = item.Caption();
  // The tab puts the shortcut in the menu's right-hand column.
  if (item.ShortCutKey()) text += "\t" + ShortCutToText(item.ShortCutKey());
  mii.fType = MFT_STRING;
  mii.dwTypeData = text.data();
  mii.cch = static_cast<UINT>(text.size());
  mii.fState = (item.Enabled() ? MFS_ENABLED : MFS_GRAYED) | (item.Checked() ? MFS_CHECKED : 0) |
               (item.Default() ? MFS_DEFAULT : 0);
  return mii;
}
}  // namespace

void TMenuItem::Insert() {
  if (inserted_ || !visible_) return;
  HMENU container = Container();
  if (!container) return;
  std::string text;
  MENUITEMINFOA mii = EntryOf(*this, command_, items_.empty() ? nullptr : SubMenu(), text);
  // On failure inserted_ stays false, so Position does not count an entry the system lacks, and
  // Update and Remove leave it alone.
  if (!InsertMenuItemA(container, static_cast<UINT>(Position()), TRUE, &mii)) return;
  inserted_ = true;
  RedrawBar();
}

void TMenuItem::Remove() {
  if (!inserted_) return;
  // RemoveMenu, not DeleteMenu: the submenu stays the item's own.
  RemoveMenu(Container(), static_cast<UINT>(Position()), MF_BYPOSITION);
  inserted_ = false;
  RedrawBar();
}

// Writes the complete entry from the current fields. A hidden item is skipped without loss, as
// Insert reads the same fields when it is shown again.
void TMenuItem::Update() {
  if (!inserted_) return;
  std::string text;
  MENUITEMINFOA mii = EntryOf(*this, command_, items_.empty() ? nullptr : SubMenu(), text);
  SetMenuItemInfoA(Container(), static_cast<UINT>(Position()), TRUE, &mii);
  RedrawBar();
}

void TMenuItem::RedrawBar() const {
  if (!parent_ && menu_) menu_->BarChanged();
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Update();
}
void TMenuItem::SetShortCut(TShortCut sc) {
  if (sc == shortCut_) return;
  shortCut_ = sc;
  Update();
}
void TMenuItem::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Update();
}
void TMenuItem::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  Update();
}
void TMenuItem::SetVisible(bool on) {
  if (on == visible_) return;
  // Must be set before Insert, which refuses an item that is not visible.
  visible_ = on;
  if (on) Insert();
  else Remove();
}

void TMenuItem::SetDefault(bool on) {
  if (on == default_) return;
  default_ = on;
  if (on) {
    const std::vector<TMenuItem*>* siblings = parent_ ? &parent_->items_ : (menu_ ? &menu_->items_ : nullptr);
    if (siblings)
      for (TMenuItem* i : *siblings)
        if (i != this && i->default_) {
          // The sibling's own flag is cleared too; otherwise its next Update would mark it as
          // default again.
          i->default_ = false;
          i->Update();
        }
  }
  Update();
}

// Walks up to the top level, so disabling a "File" item also blocks the "Save" below it, although
// Save's own flag is still on.
bool TMenuItem::Reachable() const {
  for (const TMenuItem* i = this; i; i = i->parent_)
    if (!i->enabled_ || !i->visible_) return false;
  return !IsSeparator();
}

void TMenuItem::Click() {
  if (!Reachable()) return;
  if (OnClick) OnClick(*this);
}

// ---- menus

TMenu::TMenu(TComponent* owner, std::string name, bool popup)
    : TComponent(owner, std::move(name)), popup_(popup), nextCommand_(kFirstCommand) {
  InitFormsLibrary();
  handle_ = popup_ ? CreatePopupMenu() : CreateMenu();
}

// Items may outlive the menu, so each is taken out and detached first. DestroyMenu also destroys
// attached submenus, which belong to the items and are destroyed in their destructors.
TMenu::~TMenu() {
  for (TMenuItem* i : items_) {
    i->Remove();
    i->Detach();
  }
  if (handle_) DestroyMenu(handle_);
}

// Tries each id at most once, starting at nextCommand_ and wrapping from the last to the first;
// emplace fails on an id in use. 0 means that all are taken.
UINT TMenu::AcquireCommand(TMenuItem* item) {
  for (UINT n = 0; n <= kLastCommand - kFirstCommand; ++n) {
    UINT c = nextCommand_;
    nextCommand_ = c == kLastCommand ? kFirstCommand : c + 1;
    if (commands_.emplace(c, item).second) return c;
  }
  return 0;
}

void TMenu::ReleaseCommand(UINT command) {
  // Freed low ids are used again first. With 100 to 102 in use and 103 next, releasing 101 makes
  // it the next one handed out; the search then steps over 102.
  if (commands_.erase(command) && command < nextCommand_) nextCommand_ = command;
}

TMenuItem* TMenu::FindCommand(UINT command) const {
  auto it = commands_.find(command);
  return it == commands_.end() ? nullptr : it->second;
}

TMenuItem* TMenu::DefaultItem() const {
  // Looks at visibility but not at Enabled, so a disabled default is returned too; its Click then
  // does nothing.
  for (TMenuItem* i : items_)
    if (i->Default() && i->Visible()) return i;
  return nullptr;
}

namespace {
// Searches depth first. A hidden or disabled item is passed over with all below it, so a later
// item with the same shortcut can still match. An item with children does not match itself.
bool Dispatch(const std::vector<TMenuItem*>& items, TShortCut sc) {
  for (TMenuItem* item : items) {
    if (!item->Visible() || !item->Enabled()) continue;
    if (item->ShortCutKey() == sc && item->Items().empty()) {
      item->Click();
      return true;
    }
    if (Dispatch(item->Items(), sc)) return true;
  }
  return false;
}
}  // namespace

// Zero is refused because items without a shortcut hold 0, and the first of them would match.
bool TMenu::DispatchShortCut(TShortCut sc) { return sc && Dispatch(items_, sc); }

TMainMenu::TMainMenu(TComponent* owner, std::string name) : TMenu(owner, std::move(name), false) {}

void TMainMenu::BarChanged() {
  // An owner that is not a control has no menu bar to redraw, so the change is ignored.
  if (auto* owner = dynamic_cast<TControl*>(Owner())) owner->MenuBarChanged(this);
}

TPopupMenu::TPopupMenu(TComponent* owner, std::string name) : TMenu(owner, std::move(name), true) {}

void TPopupMenu::Popup(int screenX, int screenY, TControl* sender) {
  // Set before OnPopup, so the handler can see which control was clicked and adjust the items
  // before the menu shows.
  PopupComponent = sender;
  if (OnPopup) OnPopup(*this);
  if (NoPersonMode()) {
    ReportUnanswered("the pop-up menu '" + Name() + "'");
    return;
  }
  HWND owner = sender && sender->FormControl() ? sender->FormControl()->Handle() : Application().HiddenWindow();
  // Without a foreground owner the menu would not close on a click elsewhere. The WM_NULL posted
  // afterwards is the other half of this well-known arrangement and lets the next pop-up stay
  // open.
  SetForegroundWindow(owner);
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(Handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screenX, screenY, 0, owner, nullptr));
  PostMessageA(owner, WM_NULL, 0, 0);
  // TPM_RETURNCMD hands the choice back as the return value. A dismissed menu gives 0, which is
  // below the first id, so no item is found and nothing runs.
  if (TMenuItem* item = FindCommand(cmd)) item->Click();
}

void PopupMenuAt(TPopupMenu* menu, int screenX, int screenY, TControl* sender) {
  if (menu) menu->Popup(screenX, screenY, sender);
}

}  // namespace ytk::forms
