// Timers run through the application's hidden window; the tray icon talks to the shell.
#include "forms/ExtCtrls.h"

#include <shellapi.h>

#include <unordered_map>

#include "forms/Application.h"
#include "forms/Menus.h"

namespace ytk::forms {

TTimer::TTimer(TComponent* owner, std::string name, unsigned intervalMs)
    : TComponent(owner, std::move(name)), interval_(intervalMs) {}

// The callback in Restart captures this, so the application's timer must go before the object
// does.
TTimer::~TTimer() { Application().RemoveTimer(id_); }

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Restart();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Restart();
}

void TTimer::Restart() {
  // The old timer goes first, so a change begins a full new interval, even enabling a timer that
  // already runs. Interval 0 runs no timer.
  Application().RemoveTimer(id_);
  id_ = 0;
  if (enabled_ && interval_ > 0)
    id_ = Application().AddTimer(interval_, [this] {
      if (OnTimer) OnTimer(*this);
    });
}

namespace {
UINT g_nextTray = 1;
std::unordered_map<UINT, TTrayIcon*>& Trays() {
  static std::unordered_map<UINT, TTrayIcon*> map;
  return map;
}
}  // namespace

TTrayIcon::TTrayIcon(TComponent* owner, std::string name) : TComponent(owner, std::move(name)), id_(g_nextTray++) {
  SetTrayHooks({DispatchTrayMessage, ReaddTrayIcons});
  Trays()[id_] = this;
}

TTrayIcon::~TTrayIcon() {
  // The shell finds the icon by window and id, so it is removed while both still hold.
  if (visible_) Notify(NIM_DELETE);
  Trays().erase(id_);
}

bool TTrayIcon::Notify(DWORD action) {
  NOTIFYICONDATAA nid{};
  nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
  nid.hWnd = Application().HiddenWindow();
  nid.uID = id_;
  nid.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0);
  nid.uCallbackMessage = kMsgTray;
  nid.hIcon = icon_;
  // A longer hint is cut to fit szTip and still gets its NUL.
  lstrcpynA(nid.szTip, hint_.c_str(), sizeof nid.szTip);
  return Shell_NotifyIconA(action, &nid) != FALSE;
}

void TTrayIcon::SetIcon(HICON icon) {
  icon_ = icon;
  if (visible_) Notify(NIM_MODIFY);
}

void TTrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (visible_) Notify(NIM_MODIFY);
}

bool TTrayIcon::SetVisible(bool on) {
  if (on == visible_) return true;
  bool ok = Notify(on ? NIM_ADD : NIM_DELETE);
  // A failed add leaves the icon hidden, so the next call tries again; a failed delete still
  // counts as hidden.
  if (ok || !on) visible_ = on;
  return ok;
}

void TTrayIcon::HandleMouse(UINT mouseMsg) {
  switch (mouseMsg) {
    case WM_LBUTTONUP:
      if (OnClick) OnClick(*this);
      break;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(*this);
      else if (TMenuItem* item = PopupMenu ? PopupMenu->DefaultItem() : nullptr) item->Click();
      break;
    case WM_RBUTTONUP:
      if (PopupMenu) {
        POINT p;
        GetCursorPos(&p);
        PopupMenu->Popup(p.x, p.y, nullptr);
      }
      break;
  }
}

// visible_ is already true here, so SetVisible would return without adding anything; the add goes
// straight to the shell.
void ReaddTrayIcons() {
  for (auto& [id, tray] : Trays())
    if (tray->visible_) tray->Notify(NIM_ADD);
}

void DispatchTrayMessage(WPARAM id, LPARAM mouseMsg) {
  // A message may arrive after its icon was destroyed; the id is then absent and the message is
  // dropped.
  auto it = Trays().find(static_cast<UINT>(id));
  if (it != Trays().end()) it->second->HandleMouse(static_cast<UINT>(mouseMsg));
}

}  // namespace ytk::forms
