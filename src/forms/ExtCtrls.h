// Timers and the tray icon.
#pragma once

#include "forms/Controls.h"

namespace ytk::forms {

class TTimer : public TComponent {
 public:
  TTimer(TComponent* owner, std::string name, unsigned intervalMs = 1000);
  ~TTimer() override;
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  std::function<void(TTimer& sender)> OnTimer;

 private:
  void Restart();
  unsigned interval_;
  bool enabled_ = false;
  UINT_PTR id_ = 0;
};

class TTrayIcon : public TComponent {
 public:
  TTrayIcon(TComponent* owner, std::string name);
  ~TTrayIcon() override;
  void SetIcon(HICON icon);
  void SetHint(const std::string& hint);
  bool Visible() const { return visible_; }
  bool SetVisible(bool on);
  TPopupMenu* PopupMenu = nullptr;
  std::function<void(TTrayIcon& sender)> OnClick;
  // Without a handler a double click chooses the pop-up menu's default item.
  std::function<void(TTrayIcon& sender)> OnDblClick;
  // Mouse messages the shell sends for this icon.
  void HandleMouse(UINT mouseMsg);

 private:
  friend void ReaddTrayIcons();
  bool Notify(DWORD action);
  UINT id_;
  HICON icon_ = nullptr;
  std::string hint_;
  bool visible_ = false;
};

void DispatchTrayMessage(WPARAM id, LPARAM mouseMsg);
// Explorer has started again with an empty notification area ("TaskbarCreated"): every
// visible icon is added anew.
void ReaddTrayIcons();

}  // namespace ytk::forms
