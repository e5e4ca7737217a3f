// Main and pop-up menus with their items and shortcuts. Items are objects that keep their own
// entry of the system's menu up to date in place, so a menu a user has open stays open.
#pragma once

#include <unordered_map>

#include "forms/Controls.h"

namespace ytk::forms {

// Key plus modifiers, as menu shortcuts store them.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
TShortCut ShortCut(uint16_t key, int shift);
std::string ShortCutToText(TShortCut sc);

class TMenu;

class TMenuItem : public TComponent {
 public:
  // An item of Menu's top level, or under another item.
  TMenuItem(TMenu* menu, std::string name, const std::string& caption = "");
  TMenuItem(TMenuItem* parent, std::string name, const std::string& caption = "");
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  std::string Hint;
  TShortCut ShortCutKey() const { return shortCut_; }
  void SetShortCut(TShortCut sc);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  // The item shown bold that a double click (on a tray icon) chooses; one per menu level.
  bool Default() const { return default_; }
  void SetDefault(bool on);
  bool IsSeparator() const { return caption_ == "-"; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  TMenuItem* ParentItem() const { return parent_; }
  TMenu* Menu() const { return menu_; }
  // The command the system reports the item's choice with, unique in its menu (16 bits).
  UINT Command() const { return command_; }

  // The choice a user makes: runs OnClick unless the item or one above it is disabled or hidden.
  void Click();
  std::function<void(TMenuItem& sender)> OnClick;

 private:
  friend class TMenu;
  // The system menu that holds the item's entry (its parent's submenu or the menu itself).
  HMENU Container() const;
  int Position() const;
  void Insert();
  void Remove();
  void Update();
  // Its submenu, made on first use; the entry points to it while the item has children.
  HMENU SubMenu();
  void Detach();
  void RedrawBar() const;
  bool Reachable() const;
  TMenu* menu_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::string caption_;
  TShortCut shortCut_ = 0;
  bool enabled_ = true, checked_ = false, visible_ = true, default_ = false;
  bool inserted_ = false;
  HMENU sub_ = nullptr;
  UINT command_ = 0;
};

class TMenu : public TComponent {
 public:
  ~TMenu() override;
  HMENU Handle() const { return handle_; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  // Runs the enabled, visible item of Sc; true when there is one.
  bool DispatchShortCut(TShortCut sc);
  // The item of a command the system reported for this menu.
  TMenuItem* FindCommand(UINT command) const;
  // The default item of the top level, or nullptr.
  TMenuItem* DefaultItem() const;

 protected:
  TMenu(TComponent* owner, std::string name, bool popup);
  // A top-level entry changed (a menu bar is drawn again).
  virtual void BarChanged() {}

 private:
  friend class TMenuItem;
  UINT AcquireCommand(TMenuItem* item);
  void ReleaseCommand(UINT command);
  HMENU handle_ = nullptr;
  bool popup_;
  std::vector<TMenuItem*> items_;
  std::unordered_map<UINT, TMenuItem*> commands_;
  UINT nextCommand_;
};

class TMainMenu : public TMenu {
 public:
  TMainMenu(TComponent* owner, std::string name);

 protected:
  void BarChanged() override;
};

class TPopupMenu : public TMenu {
 public:
  TPopupMenu(TComponent* owner, std::string name);
  // Shows the menu at a screen point and runs the chosen item.
  void Popup(int screenX, int screenY, TControl* sender = nullptr);
  TControl* PopupComponent = nullptr;
  std::function<void(TPopupMenu& sender)> OnPopup;
};

}  // namespace ytk::forms
