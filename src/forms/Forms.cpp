// Forms: showing, the modal loop, closing, key preview and menu shortcuts; the message box.
#include "forms/Forms.h"

#include <algorithm>
#include <unordered_map>

#include "core/runtime/qLogSystem.h"
#include "forms/Application.h"
#include "forms/ComCtrls.h"
#include "forms/Guard.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "forms/TestHooks.h"

namespace ytk::forms {

namespace {
DWORD StyleOf(TBorderStyle b) {
  switch (b) {
    case TBorderStyle::Dialog:
      return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    case TBorderStyle::Single:
      return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    case TBorderStyle::ToolWindow:
      return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    default:
      return WS_OVERLAPPEDWINDOW;
  }
}
DWORD ExStyleOf(TBorderStyle b) {
  DWORD ex = WS_EX_CONTROLPARENT;
  if (b == TBorderStyle::Dialog) ex |= WS_EX_DLGMODALFRAME;
  if (b == TBorderStyle::ToolWindow) ex |= WS_EX_TOOLWINDOW;
  return ex;
}

void ForEachOwned(const TComponent& c, const std::function<bool(TComponent*)>& fn) {
  for (TComponent* x : c.Components()) {
    if (fn(x)) return;
    ForEachOwned(*x, fn);
  }
}
}  // namespace

namespace {
// Live forms by serial number: a posted release finds out whether its form still exists.
std::unordered_map<const TForm*, uint64_t>& LiveForms() {
  static std::unordered_map<const TForm*, uint64_t> map;
  return map;
}
uint64_t g_nextSerial = 0;
}  // namespace

// The pointer serves as a key and is not dereferenced, so it may be dangling. The serial settles
// address reuse: if form 7 is deleted and form 9 lands at the same address, a release posted for 7
// finds 9 and does nothing.
bool TForm::IsAlive(const TForm* form, uint64_t serial) {
  auto it = LiveForms().find(form);
  return it != LiveForms().end() && it->second == serial;
}

TForm* FormOfWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  // GA_ROOT climbs parents but not owners, so a control leads to its own form and not to the form
  // that owns that one. A top-level window that is no form gives null.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  return dynamic_cast<TForm*>(TControl::FromHandle(root));
}

namespace {
bool PreprocessFormMessage(MSG& msg) {
  TForm* form = FormOfWindow(msg.hwnd);
  if (!form) return false;
  // The form decides first, since IsDialogMessageA would apply the system's own rules to Enter and
  // Escape.
  if (form->PreprocessMessage(msg)) return true;
  return form->Handle() && IsDialogMessageA(form->Handle(), &msg);
}
void ShowErrorBox(const std::string& message) { ShowMsgDlg(message, mtError, mbOK, 0); }
}  // namespace

TForm::TForm(TComponent* owner, std::string name)
    : TControl(owner, std::move(name), nullptr), serial_(++g_nextSerial) {
  SetFormHooks({PreprocessFormMessage, ReleaseNow, [](TForm& form) { form.Show(); }, ShowErrorBox});
  // Registered before the window exists, so the form counts as alive for messages sent during its
  // creation. The style has no WS_VISIBLE: the form stays hidden until it is shown.
  LiveForms()[this] = serial_;
  CreateOwnWindow(StyleOf(borderStyle_) | WS_CLIPCHILDREN, ExStyleOf(borderStyle_), nullptr);
  SetBounds(100, 100, 480, 360);
}

TForm::~TForm() {
  // Taken off the list first, so a release still in the queue finds no form and is dropped.
  LiveForms().erase(this);
  // The menu bar is the menu object's to free, not the window's.
  if (Handle() && menu_) ::SetMenu(Handle(), nullptr);
  if (Application().MainForm == this) Application().MainForm = nullptr;
}

void TForm::SetBorderStyle(TBorderStyle style) {
  // The client size is measured before the frame changes and put back after it, so the controls
  // keep their room under a thicker or thinner frame.
  int cw = ClientWidth(), ch = ClientHeight();
  borderStyle_ = style;
  if (!Handle()) return;
  // Two bits survive; the rest come from StyleOf. Changes by SetBorderIcons or SetSystemMenu are
  // lost here, so those calls belong after this one.
  DWORD keep = GetWindowLongA(Handle(), GWL_STYLE) & (WS_VISIBLE | WS_CLIPCHILDREN);
  SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(StyleOf(style) | keep));
  SetWindowLongA(Handle(), GWL_EXSTYLE, static_cast<LONG>(ExStyleOf(style)));
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SetClientSize(cw, ch);
}

void TForm::SetBorderIcons(bool minimize, bool maximize) {
  if (!Handle()) return;
  LONG s = GetWindowLongA(Handle(), GWL_STYLE);
  s = minimize ? (s | WS_MINIMIZEBOX) : (s & ~WS_MINIMIZEBOX);
  s = maximize ? (s | WS_MAXIMIZEBOX) : (s & ~WS_MAXIMIZEBOX);
  SetWindowLongA(Handle(), GWL_STYLE, s);
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void TForm::SetSystemMenu(bool on) {
  if (!Handle()) return;
  const int cw = ClientWidth(), ch = ClientHeight();
  LONG s = GetWindowLongA(Handle(), GWL_STYLE);
  s = on ? (s | WS_SYSMENU) : (s & ~WS_SYSMENU);
  SetWindowLongA(Handle(), GWL_STYLE, s);
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SetClientSize(cw, ch);
}

void TForm::SetClientSize(int width, int height) {
  if (!Handle()) return;
  // The rectangle grows outward from 0,0: with a 3-pixel frame and a 23-pixel caption, 320 by 96
  // becomes -3,-26,323,99, a window of 326 by 125. A menu set earlier is counted as one row, so
  // SetMenu comes before this.
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)), menu_ != nullptr,
                     static_cast<DWORD>(GetWindowLongA(Handle(), GWL_EXSTYLE)));
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::CenterOnScreen() {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int w = Width(), h = Height();
  int x = work.left + (work.right - work.left - w) / 2, y = work.top + (work.bottom - work.top - h) / 2;
  // The clamp keeps the caption within reach when the form is larger than the work area: 900 high
  // in 700 gives 100 above the top, which is brought back to the top.
  SetWindowPos(Handle(), nullptr, std::max<int>(x, work.left), std::max<int>(y, work.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetIcon(HICON icon) {
  if (!Handle()) return;
  SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (Handle()) ::SetMenu(Handle(), menu ? menu->Handle() : nullptr);
}

void TForm::MenuBarChanged(const TMainMenu* menu) {
  if (menu_ == menu && Handle()) DrawMenuBar(Handle());
}

void TForm::Show() {
  if (!Handle()) return;
  // Position counts at the first showing only, so a form the user has moved comes back where it
  // was left.
  if (!shownOnce_) {
    shownOnce_ = true;
    if (Position == TFormPosition::ScreenCenter) CenterOnScreen();
    if (Position == TFormPosition::OwnerFormCenter) {
      // ShowModal sets the owner before it calls Show, so a modal form centres on the window that
      // was active: owner 100 to 900 and width 400 give left 300.
      HWND owner = GetWindow(Handle(), GW_OWNER);
      RECT o{};
      if (owner && GetWindowRect(owner, &o)) {
        SetWindowPos(Handle(), nullptr, o.left + (o.right - o.left - Width()) / 2,
                     o.top + (o.bottom - o.top - Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        CenterOnScreen();
      }
    }
  }
  // OnShow marks the step from hidden to visible; Show on a visible form just brings it forward.
  bool wasVisible = IsWindowVisible(Handle());
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  UpdateWindow(Handle());
  if (!wasVisible && OnShow) OnShow(*this);
}

void TForm::Hide() {
  if (!Handle() || !IsWindowVisible(Handle())) return;
  ShowWindow(Handle(), SW_HIDE);
  if (OnHide) OnHide(*this);
}

namespace {
struct DisabledWindows {
  HWND except;
  std::vector<HWND> list;
};
BOOL CALLBACK DisableOne(HWND h, LPARAM lp) {
  auto* d = reinterpret_cast<DisabledWindows*>(lp);
  // Windows already disabled stay off the list, so the end of the modal loop does not enable what
  // the program itself had disabled.
  if (h != d->except && IsWindowVisible(h) && IsWindowEnabled(h)) {
    EnableWindow(h, FALSE);
    d->list.push_back(h);
  }
  return TRUE;
}
}  // namespace

int TForm::ShowModal() {
  if (modal_ || !Handle()) return mrCancel;
  std::optional<TModalAnswer> answer;
  if (NoPersonMode()) {
    answer = TakeModalAnswer();
    if (!answer) {
      ReportUnanswered("the modal form '" + Name() + "' (" + Caption() + ")");
      return mrCancel;
    }
  } else if (UnattendedRun()) {
    AddToLog("$YTK6016 " + Caption(), kLogWarning);
    return mrCancel;
  }
  HWND active = GetActiveWindow();
  if (active && active != Handle()) SetWindowLongPtrA(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(active));
  DisabledWindows disabled{Handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
  // As a destructor this runs on every way out from here, exceptions included. The other windows
  // are enabled before the form hides; otherwise Windows would find none of ours to activate and
  // might bring up another program.
  struct Restore {
    TForm* form;
    DisabledWindows* d;
    HWND active;
    ~Restore() {
      for (HWND h : d->list)
        if (IsWindow(h)) EnableWindow(h, TRUE);
      form->Hide();
      form->modal_ = false;
      if (active && IsWindow(active)) SetActiveWindow(active);
      // A release asked for inside the loop happens now that ShowModal is done with the form.
      if (form->releaseDeferred_ && form->busy_ == 0) {
        form->releaseDeferred_ = false;
        form->PostRelease();
      }
    }
  } restore{this, &disabled, active};

  modal_ = true;
  // Cleared before Show, so a result set by OnShow counts and is seen at the loop's first test.
  modalResult_ = mrNone;
  Show();
  if (answer) {
    answer_ = std::make_unique<TModalAnswer>(std::move(*answer));
    // Posted rather than run here, so the answer is carried out from inside the loop, where a
    // click can end it.
    PostMessageA(Handle(), kMsgAnswer, 0, 0);
  }
  TApplication& app = Application();
  for (;;) {
    if (modalResult_ != mrNone) {
      bool canClose = true;
      if (OnCloseQuery) OnCloseQuery(*this, canClose);
      TCloseAction action = TCloseAction::Hide;
      if (canClose && OnClose) OnClose(*this, action);
      // Every action but None ends the loop. A refusal by either handler resets the result, so the
      // form waits for the next attempt.
      if (canClose && action != TCloseAction::None) break;
      modalResult_ = mrNone;
    }
    app.HandleMessage();
    if (app.Terminated()) {
      modalResult_ = mrCancel;
      break;
    }
    if (!Handle()) break;
  }
  // An answer whose message was not handled, because the loop ended first, is dropped and can't
  // carry over into a later ShowModal.
  answer_.reset();
  return modalResult_;
}

void TForm::Close() {
  // ShowModal's loop asks OnCloseQuery and OnClose itself once a result is set, so asking here too
  // would run them twice.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  if (!canClose) return;
  TCloseAction action = TCloseAction::Hide;
  if (OnClose) OnClose(*this, action);
  if (action == TCloseAction::None) return;
  if (action == TCloseAction::Minimize) {
    ShowWindow(Handle(), SW_MINIMIZE);
    return;
  }
  Hide();
  if (Application().MainForm == this) Application().Terminate();
  if (action == TCloseAction::Free) Release();
}

void TForm::Release() {
  // Release can be called from the form's own handlers: it just ends the modal loop and posts a
  // message, and the delete comes later in ReleaseNow. releasing_ keeps a second call from posting
  // again.
  if (modal_ && modalResult_ == mrNone) modalResult_ = mrCancel;
  if (releasing_) return;
  releasing_ = true;
  PostRelease();
}

void TForm::PostRelease() {
  PostMessageA(Application().HiddenWindow(), kMsgRelease, static_cast<WPARAM>(serial_), reinterpret_cast<LPARAM>(this));
}

void TForm::LeaveHandler() {
  // The outermost handler to finish posts the release that ReleaseNow put off; while the form is
  // modal, ShowModal's Restore does it instead.
  if (--busy_ > 0 || !releaseDeferred_ || modal_) return;
  releaseDeferred_ = false;
  PostRelease();
}

bool TForm::RunHandler(const std::function<bool()>& handler) {
  // The handler may free the form: afterwards only its serial number tells whether it lives.
  TForm* self = this;
  const uint64_t serial = serial_;
  EnterHandler();
  const bool ok = handler();
  if (IsAlive(self, serial)) self->LeaveHandler();
  return ok;
}

void TForm::ReleaseNow(TForm* form, uint64_t serial) {
  if (!IsAlive(form, serial)) return;
  // A handler or ShowModal still on the stack would return into a deleted form, so the release
  // waits for LeaveHandler or Restore.
  if (form->busy_ > 0 || form->modal_) {
    form->releaseDeferred_ = true;
    return;
  }
  delete form;
}

TButton* TForm::FindButton(const std::function<bool(TButton*)>& pick) const {
  TButton* found = nullptr;
  ForEachOwned(*this, [&](TComponent* c) {
    auto* b = dynamic_cast<TButton*>(c);
    // A button out of the user's reach is passed over, so a key or a scripted answer can't press
    // what the user could not.
    if (b && pick(b) && b->CanUserReach()) found = b;
    return found != nullptr;
  });
  return found;
}

bool TForm::ClickButtonWithResult(int result) {
  TButton* found = FindButton([&](TButton* b) { return b->ModalResult == result; });
  if (!found) return false;
  found->Click();
  return true;
}

void TForm::RunAnswer() {
  // Moving the answer out means it runs once; a late or repeated kMsgAnswer finds null.
  std::unique_ptr<TModalAnswer> a = std::move(answer_);
  if (!a) return;
  // Whatever the answer does, the form must not stay open waiting for a person.
  struct Ensure {
    TForm* f;
    ~Ensure() {
      if (f->modal_ && f->modalResult_ == mrNone && !Application().Terminated()) {
        ReportUnanswered("the modal form '" + f->Name() + "', left open by its answer");
        f->modalResult_ = mrCancel;
      }
    }
  } ensure{this};
  switch (a->kind) {
    case TModalAnswer::kResult:
      if (!ClickButtonWithResult(a->modalResult)) {
        ReportUnanswered("the modal form '" + Name() + "': no button gives result " + std::to_string(a->modalResult));
        modalResult_ = mrCancel;
      }
      break;
    case TModalAnswer::kSystemClose:
      // The system turns SC_CLOSE into WM_CLOSE, so this takes the same path as the close box,
      // through Close.
      SendMessageA(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case TModalAnswer::kAction:
      if (a->action) a->action(*this);
      break;
  }
}

bool TForm::IsShortCut(uint16_t key, int shift) {
  if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == 0) return false;
  TShortCut sc = ShortCut(key, shift);
  if (menu_ && menu_->DispatchShortCut(sc)) return true;
  // The menu bar had its turn; now the pop-up menus, from the focused control outwards, so the
  // nearest one wins.
  for (TControl* c = FromHandle(GetFocus()); c; c = c->Parent())
    if (c->PopupMenu && c->PopupMenu->DispatchShortCut(sc)) return true;
  return false;
}

bool TForm::PreprocessMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    uint16_t key = static_cast<uint16_t>(msg.wParam);
    int shift = KeyShiftState();
    if (KeyPreview && OnKeyDown) {
      // The handler gets a local copy: 0 consumes the message, and another value counts for the
      // tests below while msg keeps its key.
      OnKeyDown(*this, key, shift);
      if (key == 0) return true;
    }
    if (IsShortCut(key, shift)) return true;
    if (key == VK_F1 && !HelpKeyword.empty()) {
      Application().HelpKeyword(HelpKeyword);
      return true;
    }
    if (msg.message == WM_KEYDOWN && DialogKey(msg, key, shift)) return true;
  } else if (msg.message == WM_CHAR && KeyPreview && OnKeyPress) {
    char key = static_cast<char>(msg.wParam);
    OnKeyPress(*this, key);
    if (key == 0) return true;
    // Without the cast a signed char such as 0xE9 would be widened to a negative number.
    msg.wParam = static_cast<unsigned char>(key);
  }
  return false;
}

namespace {
// The focused control's own key handler sees a dialog key first; false when it swallowed it.
bool ControlKeyDown(TControl* focused, uint16_t key, int shift) {
  if (!focused || !focused->OnKeyDown) return true;
  focused->OnKeyDown(*focused, key, shift);
  return key != 0;
}

bool IsMultiLineEdit(HWND h) {
  // Low style bits mean different things for different window classes, so ES_MULTILINE proves
  // nothing until the class name agrees. The prefix test takes in names such as RichEdit20A, in
  // upper or lower case.
  if (!h || !(GetWindowLongA(h, GWL_STYLE) & ES_MULTILINE)) return false;
  char cls[32] = {0};
  GetClassNameA(h, cls, sizeof cls);
  return lstrcmpiA(cls, "Edit") == 0 || _strnicmp(cls, "RichEdit", 8) == 0;
}

TPageControl* PageControlOf(TControl* c) {
  for (; c; c = c->Parent())
    if (auto* pc = dynamic_cast<TPageControl*>(c)) return pc;
  return nullptr;
}
}  // namespace

// Our forms are not system dialogs: the system's dialog code would press the default button
// for Enter on any other button, and hand Escape to a multi-line edit, which then sends its
// parent WM_CLOSE. So these keys are decided here, as a user expects them.
bool TForm::DialogKey(MSG& msg, uint16_t key, int shift) {
  HWND focus = GetFocus();
  TControl* focused = FromHandle(focus);
  if (key == VK_TAB && (shift & ssCtrl) && !(shift & ssAlt)) {
    // The page control around the focus wins over others on the form, and with nested ones the
    // innermost turns. Shift reverses the direction.
    TPageControl* pages = PageControlOf(focused);
    if (!pages) {
      ForEachOwned(*this, [&](TComponent* c) {
        auto* pc = dynamic_cast<TPageControl*>(c);
        if (pc && pc->CanUserReach()) pages = pc;
        return pages != nullptr;
      });
    }
    if (!pages) return false;
    pages->TurnPage(!(shift & ssShift));
    return true;
  }
  if ((key != VK_RETURN && key != VK_ESCAPE) || (shift & (ssCtrl | ssAlt))) return false;
  // DLGC_WANTALLKEYS and DLGC_WANTMESSAGE are one bit: a multi-line edit claims every key, a
  // dropped-down list only the ones it uses.
  LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg)) : 0;
  // The claim in code says nothing about a multi-line edit, which claims everything, so Enter
  // there goes by ES_WANTRETURN and Escape is decided here regardless of the claim.
  const bool multiLine = IsMultiLineEdit(focus);
  const LONG style = focus ? GetWindowLongA(focus, GWL_STYLE) : 0;
  if (key == VK_RETURN) {
    if (auto* b = dynamic_cast<TButton*>(focused); b && b->CanUserReach()) {
      b->Click();
      return true;
    }
    // A memo keeps Enter for its new line.
    if (multiLine ? ((style & ES_WANTRETURN) != 0) : ((code & DLGC_WANTMESSAGE) != 0)) return false;
    TButton* def = FindButton([](TButton* b) { return b->Default; });
    if (!def) {
      // Straight to the control: the system's dialog code would send the form IDOK instead.
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      return true;
    }
    if (ControlKeyDown(focused, key, shift)) def->Press();
    return true;
  }
  if (!multiLine && (code & DLGC_WANTMESSAGE)) return false;
  TButton* cancel = FindButton([](TButton* b) { return b->Cancel; });
  // Escape is consumed even when no button has Cancel, so it can't reach a multi-line edit and
  // come back as WM_CLOSE.
  if (ControlKeyDown(focused, key, shift) && cancel) cancel->Press();
  return true;
}

void TForm::SaveFocus() {
  HWND focus = GetFocus();
  if (focus && Handle() && IsChild(Handle(), focus)) lastFocus_ = focus;
}

bool TForm::RestoreFocus() {
  if (!Handle()) return false;
  HWND target = lastFocus_;
  // The saved handle may since have been destroyed, moved to another form, hidden or disabled.
  // Then the first tab stop gets the focus; with none, the caller lets the default handling run.
  if (!target || !IsWindow(target) || !IsChild(Handle(), target) || !IsWindowVisible(target) ||
      !IsWindowEnabled(target))
    target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
  if (!target || target == Handle()) return false;
  ::SetFocus(target);
  return true;
}

bool TForm::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (MessageFilter && MessageFilter(*this, msg, wp, lp, result)) return true;
  switch (msg) {
    case WM_ACTIVATE:
      // The control that had the focus gets it back, not the form's own window.
      if (LOWORD(wp) == WA_INACTIVE) {
        SaveFocus();
        return false;
      }
      // A non-zero high word means the form is minimized, so the focus is left alone.
      if (HIWORD(wp) == 0 && RestoreFocus()) {
        result = 0;
        return true;
      }
      return false;
    case WM_SETFOCUS:
      if (RestoreFocus()) {
        result = 0;
        return true;
      }
      return false;
    case WM_CLOSE:
      Close();
      result = 0;
      return true;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (MinWidth > 0) mm->ptMinTrackSize.x = MinWidth;
      if (MinHeight > 0) mm->ptMinTrackSize.y = MinHeight;
      result = 0;
      return true;
    }
    case DM_GETDEFID: {
      TButton* def = nullptr;
      ForEachOwned(*this, [&](TComponent* c) {
        auto* b = dynamic_cast<TButton*>(c);
        if (b && b->Default && b->CanUserReach()) def = b;
        return def != nullptr;
      });
      // The system's dialog code reads the button's id from the low word and DC_HASDEFID from the
      // high one; 0 means no default.
      result = def ? MAKELRESULT(GetDlgCtrlID(def->Handle()), DC_HASDEFID) : 0;
      return true;
    }
    case WM_COMMAND:
      // lp is the control's window for a control's notification and 0 for a menu choice, so
      // notifications fall through to TControl.
      if (lp == 0) {
        if (LOWORD(wp) == IDCANCEL) {
          TButton* cancel = nullptr;
          ForEachOwned(*this, [&](TComponent* c) {
            auto* b = dynamic_cast<TButton*>(c);
            if (b && b->Cancel && b->CanUserReach()) cancel = b;
            return cancel != nullptr;
          });
          if (cancel) cancel->Press();
          result = 0;
          return true;
        }
        if (TMenuItem* item = menu_ ? menu_->FindCommand(LOWORD(wp)) : nullptr) {
          item->Click();
          result = 0;
          return true;
        }
      }
      break;
    case kMsgAnswer:
      RunAnswer();
      result = 0;
      return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

// ---- the message box

namespace {
TBitBtnKind KindOfBit(int bit) {
  // The order is that of the button bit numbers used in ShowMsgDlg: 2 is OK, 8 is Help. The index
  // is not checked.
  static const TBitBtnKind kKinds[kMsgDlgButtonCount] = {
      TBitBtnKind::Yes,   TBitBtnKind::No,     TBitBtnKind::OK,  TBitBtnKind::Cancel, TBitBtnKind::Abort,
      TBitBtnKind::Retry, TBitBtnKind::Ignore, TBitBtnKind::All, TBitBtnKind::Help,
  };
  return kKinds[bit];
}
}  // namespace

int ShowMsgDlg(const std::string& text, int type, uint32_t buttons, int helpContext) {
  if (UnattendedRun() && !NoPersonMode()) {
    AddToLog("$YTK6016 " + text, kLogWarning);
    // With nobody to ask, Cancel is assumed if it is offered, then No: Yes with No gives No, and
    // Cancel beats both.
    return (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
  }
  // type indexes MsgDlgTypeTitles and the four icons below, so an unknown value is turned into the
  // custom type first.
  if (type < mtWarning || type > mtCustom) type = mtCustom;
  TForm form(nullptr, "MessageBox");
  TFont font;
  font.Name = "MS Sans Serif";
  font.Height = -11;  // 8 points
  form.SetFont(font);
  form.HelpContext = helpContext;
  form.Position = TFormPosition::ScreenCenter;
  form.SetBorderStyle(TBorderStyle::Dialog);

  TMsgDlgLayoutIn in;
  in.type = type;
  in.buttons = buttons;
  {
    HDC dc = GetDC(form.Handle());
    HGDIOBJ old = SelectObject(dc, FontHandle(font));
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE sz{};
    GetTextExtentPoint32A(dc, kLetters, 52, &sz);
    in.avgCharWidth = sz.cx / 52;
    in.avgCharHeight = sz.cy;
    // Text wraps at half the screen's width; DT_CALCRECT adjusts this rectangle instead of
    // drawing. DT_NOPREFIX matches SS_NOPREFIX on the label, so an & is measured as it is shown.
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    in.textWidth = r.right;
    in.textHeight = r.bottom;
    SelectObject(dc, old);
    ReleaseDC(form.Handle(), dc);
  }
  TMsgDlgLayout lay = LayoutMsgDlg(in);
  form.SetClientSize(lay.clientWidth, lay.clientHeight);
  form.SetCaption(type == mtCustom ? Application().Title : MsgDlgTypeTitles[type]);

  if (lay.hasIcon) {
    static const LPCSTR kIcons[4] = {IDI_EXCLAMATION, IDI_HAND, IDI_ASTERISK, IDI_QUESTION};
    auto* image = new TImage(&form, "Image");
    image->SetIcon(LoadIconA(nullptr, kIcons[type]));
    image->SetBounds(lay.icon.left, lay.icon.top, lay.icon.width, lay.icon.height);
  }
  auto* message = new TLabel(&form, "Message");
  message->AutoSize = false;
  SetWindowLongA(message->Handle(), GWL_STYLE, GetWindowLongA(message->Handle(), GWL_STYLE) | SS_NOPREFIX);
  message->SetWordWrap(true);
  message->SetCaption(text);
  message->SetBounds(lay.text.left, lay.text.top, lay.text.width, lay.text.height);

  // Enter picks OK (else Yes); Escape picks Cancel (else No, else OK).
  int defaultBit = (buttons & mbOK) ? 2 : (buttons & mbYes) ? 0 : -1;
  // The numbers are bit positions: Yes, No and Cancel together give default 0 and cancel 3, while
  // OK alone gives 2 for both keys.
  int cancelBit = (buttons & mbCancel) ? 3 : (buttons & mbNo) ? 1 : (buttons & mbOK) ? 2 : -1;
  TBitBtn* first = nullptr;
  for (size_t i = 0; i < lay.buttonBits.size(); ++i) {
    int bit = lay.buttonBits[i];
    auto* b = new TBitBtn(&form, "Button" + std::to_string(bit), KindOfBit(bit), MsgDlgButtonCaptions[bit]);
    b->ModalResult = MsgDlgButtonResult(bit);
    b->Default = bit == defaultBit;
    b->Cancel = bit == cancelBit;
    const TRectI& r = lay.buttons[i];
    b->SetBounds(r.left, r.top, r.width, r.height);
    if (bit == 8) b->OnClick = [&form](TControl&) { Application().HelpKeyword(form.HelpKeyword); };
    if (!first || bit == defaultBit) first = b;
  }
  if (first) first->SetFocus();
  return form.ShowModal();
}

}  // namespace ytk::forms
