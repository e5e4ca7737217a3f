// Menus: items kept as objects, the Win32 menu rebuilt from them after each change.
#include "forms/Menus.h"

#include <algorithm>
#include <unordered_map>

#include "forms/Application.h"
#include "forms/Forms.h"
#include "forms/TestHooks.h"

namespace ytk::forms {

namespace {
UINT g_nextCommand = 20000;
std::unordered_map<UINT, TMenuItem*>& Commands() {
  static std::unordered_map<UINT, TMenuItem*> map;
  return map;
}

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
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    buf[0] = static_cast<char>(key);
    buf[1] = 0;
    return buf;
  }
  wsprintfA(buf, "#%d", key);
  return buf;
}
}  // namespace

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

TMenuItem::TMenuItem(TMenu* menu, std::string name, const std::string& caption)
    : TComponent(menu ? menu->Owner() : nullptr, std::move(name)), menu_(menu), caption_(caption),
      command_(g_nextCommand++) {
  Commands()[command_] = this;
  if (menu_) {
    menu_->items_.push_back(this);
    menu_->Rebuild();
  }
}

TMenuItem::TMenuItem(TMenuItem* parent, std::string name, const std::string& caption)
    : TComponent(parent ? parent->Owner() : nullptr, std::move(name)), menu_(parent ? parent->menu_ : nullptr),
      parent_(parent), caption_(caption), command_(g_nextCommand++) {
  Commands()[command_] = this;
  if (parent_) parent_->items_.push_back(this);
  Changed();
}

TMenuItem::~TMenuItem() {
  Commands().erase(command_);
  for (TMenuItem* c : items_) c->parent_ = nullptr;
  auto& siblings = parent_ ? parent_->items_ : (menu_ ? menu_->items_ : items_);
  if (&siblings != &items_) siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  if (menu_ && !parent_) menu_->Rebuild();
}

TMenuItem* TMenuItem::FromCommand(UINT command) {
  auto it = Commands().find(command);
  return it == Commands().end() ? nullptr : it->second;
}

void TMenuItem::Changed() {
  if (menu_) menu_->Rebuild();
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed();
}
void TMenuItem::SetShortCut(TShortCut sc) {
  shortCut_ = sc;
  Changed();
}
void TMenuItem::SetEnabled(bool on) {
  enabled_ = on;
  Changed();
}
void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  Changed();
}
void TMenuItem::SetVisible(bool on) {
  visible_ = on;
  Changed();
}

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

TMenu::TMenu(TComponent* owner, std::string name, bool popup) : TComponent(owner, std::move(name)), popup_(popup) {
  InitFormsLibrary();
  Rebuild();
}

TMenu::~TMenu() {
  for (TMenuItem* i : items_) i->menu_ = nullptr;
  if (handle_) DestroyMenu(handle_);
}

namespace {
void Fill(HMENU menu, const std::vector<TMenuItem*>& items) {
  for (TMenuItem* item : items) {
    if (!item->Visible()) continue;
    if (item->IsSeparator()) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::string text = item->Caption();
    if (item->ShortCutKey()) text += "\t" + ShortCutToText(item->ShortCutKey());
    UINT flags = MF_STRING | (item->Enabled() ? 0 : MF_GRAYED) | (item->Checked() ? MF_CHECKED : 0);
    if (!item->Items().empty()) {
      HMENU sub = CreatePopupMenu();
      Fill(sub, item->Items());
      AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else {
      AppendMenuA(menu, flags, item->Command(), text.c_str());
    }
  }
}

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

void TMenu::Rebuild() {
  HMENU old = handle_;
  handle_ = popup_ ? CreatePopupMenu() : CreateMenu();
  Fill(handle_, items_);
  Rebuilt();
  if (old) DestroyMenu(old);
}

bool TMenu::DispatchShortCut(TShortCut sc) { return sc && Dispatch(items_, sc); }

TMainMenu::TMainMenu(TComponent* owner, std::string name) : TMenu(owner, std::move(name), false) {}

void TMainMenu::Rebuilt() {
  auto* form = dynamic_cast<TForm*>(Owner());
  if (form && form->Menu() == this && form->Handle()) {
    ::SetMenu(form->Handle(), Handle());
    DrawMenuBar(form->Handle());
  }
}

TPopupMenu::TPopupMenu(TComponent* owner, std::string name) : TMenu(owner, std::move(name), true) {}

void TPopupMenu::Popup(int screenX, int screenY, TControl* sender) {
  PopupComponent = sender;
  if (OnPopup) OnPopup(*this);
  if (NoPersonMode()) {
    ReportUnanswered("the pop-up menu '" + Name() + "'");
    return;
  }
  HWND owner = sender && sender->ParentForm() ? sender->ParentForm()->Handle() : Application().HiddenWindow();
  SetForegroundWindow(owner);
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(Handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screenX, screenY, 0, owner, nullptr));
  PostMessageA(owner, WM_NULL, 0, 0);
  if (TMenuItem* item = TMenuItem::FromCommand(cmd)) item->Click();
}

void PopupMenuAt(TPopupMenu* menu, int screenX, int screenY, TControl* sender) {
  if (menu) menu->Popup(screenX, screenY, sender);
}

}  // namespace ytk::forms
