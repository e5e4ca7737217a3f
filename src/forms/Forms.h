// Forms: top-level windows, modeless or modal, with their close handling and key preview.
#pragma once

#include <memory>

#include "forms/Controls.h"
#include "forms/MsgDlgLayout.h"

namespace ytk::forms {

class TMainMenu;
class TMenuItem;
class TButton;
struct TModalAnswer;

enum class TFormPosition { Designed, ScreenCenter, OwnerFormCenter };
enum class TBorderStyle { Sizeable, Dialog, Single, ToolWindow };
enum class TCloseAction { None, Hide, Free, Minimize };

class TForm : public TControl {
 public:
  // Created hidden. Owner frees the form (nullptr: the creator does).
  explicit TForm(TComponent* owner = nullptr, std::string name = "");
  ~TForm() override;

  void Show();
  void Hide();
  // Runs the form's own loop until ModalResult is set; answers the result.
  int ShowModal();
  bool Modal() const { return modal_; }
  // Asks OnCloseQuery, then OnClose; a modal form ends with mrCancel unless a result is set.
  void Close();
  // Frees the form once every handler of its windows has returned and, for a modal form, once
  // ShowModal has returned (a modal form ends its loop with mrCancel unless a result is set).
  // The layer then owns it: its creator must not free it too; freeing it first cancels this.
  void Release();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int r) override { modalResult_ = r; }

  void SetClientSize(int width, int height);
  void SetBorderStyle(TBorderStyle style);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Minimize and maximize boxes; the system menu stays.
  void SetBorderIcons(bool minimize, bool maximize);
  // Off: no system menu and so no close box; the form closes through its own buttons only.
  void SetSystemMenu(bool on);
  TFormPosition Position = TFormPosition::Designed;
  void CenterOnScreen();
  int MinWidth = 0, MinHeight = 0;
  bool KeyPreview = false;
  std::string HelpKeyword;
  int HelpContext = 0;
  // True while set as the form's ICON from a resource or icon handle.
  void SetIcon(HICON icon);

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // Runs the menu item of Key+Shift (main menu, then pop-up menus of the focused controls).
  bool IsShortCut(uint16_t key, int shift);
  // Remembers Control as the one to get the focus when the form is next active.
  void SetFocusedControl(HWND control) { lastFocus_ = control; }

  std::function<void(TForm& sender, bool& canClose)> OnCloseQuery;
  std::function<void(TForm& sender, TCloseAction& action)> OnClose;
  std::function<void(TForm& sender)> OnShow;
  std::function<void(TForm& sender)> OnHide;
  // Sees every message before the form does (a window-procedure filter): true = handled.
  std::function<bool(TForm& sender, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result)> MessageFilter;

  // Key preview, shortcuts, F1, Enter, Escape and Ctrl+Tab of a message the loop is about to
  // dispatch; true = consumed.
  bool PreprocessMessage(MSG& msg);

  // Handler nesting of the form's windows, which a release waits for.
  uint64_t Serial() const { return serial_; }
  void EnterHandler() { ++busy_; }
  void LeaveHandler();
  // True while Form is the live form of that serial number (not freed, and not another form
  // made in its place since).
  static bool IsAlive(const TForm* form, uint64_t serial);
  // The posted release of the form of that serial number.
  static void ReleaseNow(TForm* form, uint64_t serial);

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  TForm* AsForm() override { return this; }
  bool RunHandler(const std::function<bool()>& handler) override;
  void RememberFocus(HWND control) override { SetFocusedControl(control); }
  void MenuBarChanged(const TMainMenu* menu) override;

 private:
  void RunAnswer();
  bool ClickButtonWithResult(int result);
  TButton* FindButton(const std::function<bool(TButton*)>& pick) const;
  bool DialogKey(MSG& msg, uint16_t key, int shift);
  void PostRelease();
  void SaveFocus();
  bool RestoreFocus();
  TMainMenu* menu_ = nullptr;
  TBorderStyle borderStyle_ = TBorderStyle::Sizeable;
  int modalResult_ = mrNone;
  bool modal_ = false;
  bool shownOnce_ = false;
  bool hasAnswer_ = false;
  bool releasing_ = false;
  bool releaseDeferred_ = false;
  int busy_ = 0;
  uint64_t serial_;
  // The control that had the focus when the form was last active.
  HWND lastFocus_ = nullptr;
  std::unique_ptr<TModalAnswer> answer_;
};

// The form of the window that has the keyboard focus (or of Hwnd).
TForm* FormOfWindow(HWND hwnd);

// The message box: modal, centred on the screen; the modal result of the button pressed, or
// mrCancel when closed otherwise.
int ShowMsgDlg(const std::string& text, int type, uint32_t buttons, int helpContext);

}  // namespace ytk::forms
