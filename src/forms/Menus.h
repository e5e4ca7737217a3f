// Main and pop-up menus with their items and shortcuts.
#pragma once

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
  bool IsSeparator() const { return caption_ == "-"; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  TMenuItem* ParentItem() const { return parent_; }
  TMenu* Menu() const { return menu_; }
  UINT Command() const { return command_; }

  // The choice a user makes: runs OnClick unless the item or one above it is disabled or hidden.
  void Click();
  std::function<void(TMenuItem& sender)> OnClick;

  static TMenuItem* FromCommand(UINT command);

 private:
  friend class TMenu;
  void Changed();
  bool Reachable() const;
  TMenu* menu_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::string caption_;
  TShortCut shortCut_ = 0;
  bool enabled_ = true, checked_ = false, visible_ = true;
  UINT command_;
};

class TMenu : public TComponent {
 public:
  ~TMenu() override;
  HMENU Handle() const { return handle_; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  // Runs the enabled, visible item of Sc; true when there is one.
  bool DispatchShortCut(TShortCut sc);
  // Builds the menu handle again after a change.
  void Rebuild();

 protected:
  TMenu(TComponent* owner, std::string name, bool popup);
  virtual void Rebuilt() {}

 private:
  friend class TMenuItem;
  HMENU handle_ = nullptr;
  bool popup_;
  std::vector<TMenuItem*> items_;
};

class TMainMenu : public TMenu {
 public:
  TMainMenu(TComponent* owner, std::string name);

 protected:
  void Rebuilt() override;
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
