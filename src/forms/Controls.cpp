// Components, the base control with its two window procedures and the library set-up.
#include "forms/Controls.h"

#include <commctrl.h>

#include <algorithm>

#include "core/runtime/qBinding.h"
#include "core/text/qText.h"
#include "forms/Application.h"
#include "forms/Guard.h"

namespace ytk::forms {

namespace {
constexpr char kWindowClass[] = "YtkWindow";
// Attach stores the TControl pointer on the window under this name, and FromHandle reads it back.
constexpr char kControlProp[] = "YtkControl";
constexpr char kHintProp[] = "YtkHintWindow";
// Below 100 lie IDOK, IDCANCEL and the other ids the system's dialog code sends itself.
constexpr UINT kFirstControlId = 100;
constexpr UINT kLastControlId = 0xFFFF;
// The timer of FlushSoon, on the control's own window.
constexpr UINT_PTR kFlushTimer = 0x59544B46;
constexpr UINT kFlushDelayMs = 100;
}  // namespace

// The vector is indexed by the id itself, so entries 0 to 99 exist but are not handed out.
// Controls share one pool with their parent through a shared_ptr, so it lives until the last of
// them lets go.
struct TIdPool {
  std::vector<bool> used = std::vector<bool>(kLastControlId + 1, false);
  UINT next = kFirstControlId;
  // 0 when all 65,436 ids of the form are in use.
  UINT Acquire() {
    // One full turn through the range at most, starting at next. With next at 65535 that id is
    // tried first, then the search goes on at 100.
    for (UINT n = 0; n <= kLastControlId - kFirstControlId; ++n) {
      UINT id = next;
      next = next == kLastControlId ? kFirstControlId : next + 1;
      if (!used[id]) {
        used[id] = true;
        return id;
      }
    }
    return 0;
  }
  void Release(UINT id) {
    // Also drops 0, which Acquire gives when the pool is full, and keeps the index inside the
    // vector.
    if (id < kFirstControlId || id > kLastControlId) return;
    used[id] = false;
    // The lowest free id next, so a form that frees and makes controls keeps small ids.
    if (id < next) next = id;
  }
};

// ---- components

TComponent::TComponent(TComponent* owner, std::string name) : name_(std::move(name)), owner_(owner) {
  // The owner deletes what is registered here, so an owned component has to come from new.
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Last created first: later components may refer to earlier ones.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Taken off the list and cut from its owner before the delete, so the component's own
    // destructor does not search and change this vector during the loop.
    components_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) {
    auto& v = owner_->components_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// Direct components are compared before any of their own are searched, so a name on this level
// wins over the same name deeper down. An empty name finds nothing, or it would match the first
// unnamed component.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  for (TComponent* c : components_)
    if (TComponent* f = c->FindComponent(name)) return f;
  return nullptr;
}

// ---- library set-up

void InitFormsLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES |
                                           ICC_COOL_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                           ICC_PROGRESS_CLASS | ICC_TREEVIEW_CLASSES |
                                           ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  // Loading the library registers the rich edit window class, which CreateWindowExA finds only
  // after that. The library stays loaded.
  LoadSystemLibrary("riched20.dll");
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // Without this style, windows of the class get no WM_LBUTTONDBLCLK and OnDblClick would not run
  // for them.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TControl::WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // A class brush given as a system colour is the colour's index plus one, so that index 0 differs
  // from no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.lpszClassName = kWindowClass;
  RegisterClassExA(&wc);
}

// The tip is kept as a property of the form's window, so all controls of a form share one. Gives
// nullptr for a control without a form or before the form has a window.
HWND HintWindowOf(const TControl* control) {
  TControl* form = control ? control->FormControl() : nullptr;
  if (!form || !form->Handle()) return nullptr;
  HWND tip = static_cast<HWND>(GetPropA(form->Handle(), kHintProp));
  if (tip) return tip;
  tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form->Handle(), nullptr,
                        GetModuleHandleA(nullptr), nullptr);
  if (!tip) return nullptr;
  // Set only when the tip is made: a later change of HintHidePause does not reach a tip that
  // already exists.
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, Application().HintHidePause);
  SetPropA(form->Handle(), kHintProp, tip);
  return tip;
}

// ---- controls

TControl::TControl(TControl* parent, std::string name)
    : TComponent(parent ? static_cast<TComponent*>(parent->FormControl() ? parent->FormControl() : parent) : nullptr,
                 std::move(name)),
      parent_(parent) {
  InitFormsLibrary();
  if (parent_) {
    parent_->children_.push_back(this);
    // A copy, not a link. Later changes of the parent's font arrive through PropagateFont while
    // parentFont_ is true.
    font_ = parent_->font_;
    idPool_ = parent_->idPool_;
  }
}

// Owner and parent have separate roles here: the owner decides who deletes the control, the parent
// gives it its place, font and id pool.
TControl::TControl(TComponent* owner, TControl* parent, std::string name)
    : TComponent(owner, std::move(name)), parent_(parent) {
  InitFormsLibrary();
  if (parent_) {
    parent_->children_.push_back(this);
    font_ = parent_->font_;
    idPool_ = parent_->idPool_;
  }
}

// Starts a new id pool, which the controls placed below then take over from their parent.
TControl::TControl(TComponent* owner, std::string name, std::nullptr_t)
    : TComponent(owner, std::move(name)), idPool_(std::make_shared<TIdPool>()) {
  InitFormsLibrary();
}

TControl::~TControl() {
  if (id_ && idPool_) idPool_->Release(id_);
  // Children are only cut loose here, not deleted; that is their owner's task. With parent_ null
  // their destructors do not touch this object's list later.
  for (TControl* c : children_) c->parent_ = nullptr;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  HWND h = hwnd_;
  // Must come before DestroyWindow: the messages sent during destruction would otherwise reach
  // OnMessage of an object whose derived parts are already gone. Detach clears hwnd_, hence the
  // copy in h.
  Detach();
  if (h && IsWindow(h)) DestroyWindow(h);
  if (brush_) DeleteObject(brush_);
}

TForm* TControl::ParentForm() const {
  for (TControl* c = const_cast<TControl*>(this); c; c = c->parent_)
    if (TForm* f = c->AsForm()) return f;
  return nullptr;
}

TControl* TControl::FormControl() const {
  for (TControl* c = const_cast<TControl*>(this); c; c = c->parent_)
    if (c->AsForm()) return c;
  return nullptr;
}

// Repeated calls give the same id. After a 0 from a full pool, the next call tries again.
UINT TControl::AcquireId() {
  if (!idPool_) idPool_ = std::make_shared<TIdPool>();
  if (!id_) id_ = idPool_->Acquire();
  return id_;
}

// Reads the named property and not GWLP_USERDATA, because a foreign window may keep data of its
// own there. Gives nullptr for windows not attached to a control.
TControl* TControl::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<TControl*>(GetPropA(hwnd, kControlProp)) : nullptr;
}

void TControl::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetPropA(hwnd, kControlProp, this);
}

// Runs both from WM_NCDESTROY and from the destructor; whichever comes second finds hwnd_ null and
// returns. A subclassed window gets its own procedure back, so messages after this no longer pass
// through the control.
void TControl::Detach() {
  if (!hwnd_) return;
  RemovePropA(hwnd_, kControlProp);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  if (oldProc_) {
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    oldProc_ = nullptr;
  }
  hwnd_ = nullptr;
}

void TControl::CreateOwnWindow(DWORD style, DWORD exStyle, HWND parent, HMENU menuOrId) {
  // For a child window this argument is the control id, for a top-level one the menu. Only a child
  // gets an id from the pool; for the others null means no menu.
  if (!menuOrId && (style & WS_CHILD)) menuOrId = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AcquireId()));
  // Attach happens in WM_NCCREATE, so the creation messages already reach OnMessage.
  CreateWindowExA(exStyle, kWindowClass, "", style, 0, 0, 0, 0, parent, menuOrId, GetModuleHandleA(nullptr), this);
  // Attach has set hwnd_ by now if the creation got as far as WM_NCCREATE.
  if (hwnd_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), FALSE);
}

void TControl::CreateStdWindow(const char* className, DWORD style, DWORD exStyle) {
  HWND parent = parent_ ? parent_->Handle() : nullptr;
  HMENU id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AcquireId()));
  HWND h = CreateWindowExA(exStyle, className, "", style | WS_CHILD, 0, 0, 0, 0, parent, id,
                           GetModuleHandleA(nullptr), nullptr);
  if (!h) return;
  // Before the procedure is swapped, because SubclassProc finds the object through the user data
  // set here. Messages sent during the creation went to the class's own procedure and did not
  // reach OnMessage.
  Attach(h);
  oldProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), FALSE);
}

LRESULT CALLBACK TControl::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TControl* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    if (self) self->Attach(hwnd);
  } else {
    self = reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  // A top-level window gets WM_GETMINMAXINFO before WM_NCCREATE, when no object is attached yet.
  // Messages after Detach end here too.
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  return self->Dispatch(msg, wp, lp);
}

LRESULT CALLBACK TControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  return self->Dispatch(msg, wp, lp);
}

LRESULT TControl::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  // The last message of a window. The default handling goes first because Detach clears hwnd_ and
  // oldProc_, which DefaultProc needs. OnMessage does not see this message.
  if (msg == WM_NCDESTROY) {
    LRESULT r = DefaultProc(msg, wp, lp);
    Detach();
    return r;
  }
  LRESULT result = 0;
  bool handled = false;
  // The form is not freed while one of its windows is inside a handler (see TForm::Release).
  auto handler = [&] { return Guarded("window procedure", [&] { handled = OnMessage(msg, wp, lp, result); }); };
  TControl* form = FormControl();
  const bool ok = form ? form->RunHandler(handler) : handler();
  // After a failure the default handling still runs, so a paint is validated and not retried.
  if (!ok || !handled) return hwnd_ ? DefaultProc(msg, wp, lp) : 0;
  return result;
}

LRESULT TControl::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd_) return 0;
  return oldProc_ ? CallWindowProcA(oldProc_, hwnd_, msg, wp, lp) : DefWindowProcA(hwnd_, msg, wp, lp);
}

// Windows sends a control's notifications to its parent. This finds the sender and hands the
// message to its own virtual method, so a control can react without its parent knowing about it.
// False leaves the message to the default handling.
bool TControl::Reflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      TControl* c = FromHandle(reinterpret_cast<HWND>(lp));
      // A null lp means the command came from a menu or an accelerator and not from a control.
      if (!lp || !c || c == this) return false;
      c->OnCommand(HIWORD(wp));
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      TControl* c = nm ? FromHandle(nm->hwndFrom) : nullptr;
      if (!c || c == this) return false;
      return c->OnNotify(nm, result);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      TControl* c = FromHandle(reinterpret_cast<HWND>(lp));
      // With a null lp the message comes from the window's own scroll bar, not from a scroll bar
      // or slider control.
      if (!lp || !c || c == this) return false;
      c->OnScroll(LOWORD(wp));
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      TControl* c = di ? FromHandle(di->hwndItem) : nullptr;
      if (!c || !c->OnDrawItem(di)) return false;
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
      TControl* c = FromHandle(reinterpret_cast<HWND>(lp));
      if (!c) return false;
      // The brush goes back to Windows as the message result but still belongs to the control, so
      // it has to stay alive after the call.
      HBRUSH b = c->OnCtlColor(reinterpret_cast<HDC>(wp));
      if (!b) return false;
      result = reinterpret_cast<LRESULT>(b);
      return true;
    }
  }
  return false;
}

HBRUSH TControl::BackBrush() {
  TColor c = Color;
  // Takes the first set colour on the way up: a label and a panel left at clDefault on a white
  // form give a white brush.
  for (TControl* p = parent_; c == clDefault && p; p = p->parent_) c = p->Color;
  // A system brush must not be deleted, so it is not stored in brush_, which the destructor
  // deletes.
  if (c == clDefault) return GetSysColorBrush(COLOR_BTNFACE);
  if (!brush_ || brushColor_ != c) {
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(c);
    brushColor_ = c;
  }
  return brush_;
}

HBRUSH TControl::OnCtlColor(HDC dc) {
  bool ownBack = false;
  for (const TControl* p = this; p; p = p->parent_)
    if (p->Color != clDefault) ownBack = true;
  // With no colour set on the control, its parents or its font, the system's colours apply.
  if (!ownBack && font_.Color == clDefault) return nullptr;
  if (font_.Color != clDefault) SetTextColor(dc, font_.Color);
  // Otherwise the text would be drawn on a box in the device context's background colour, over the
  // brush.
  SetBkMode(dc, TRANSPARENT);
  return BackBrush();
}

// Returning false lets the default handling run as well, so several cases call an event and still
// return false.
bool TControl::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_TIMER:
      if (wp != kFlushTimer) return false;
      // A Windows timer repeats until it is killed; this one should fire once. The flag is cleared
      // before FlushPending so that a FlushSoon made in there can set a new timer.
      KillTimer(hwnd_, kFlushTimer);
      flushTimer_ = false;
      FlushPending();
      result = 0;
      return true;
    case WM_CLOSE:
      // Only forms close. A multi-line edit sends its parent WM_CLOSE for Escape, and the
      // default handling would destroy the panel or page with everything on it.
      if (AsForm()) return false;
      result = 0;
      return true;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      return Reflect(msg, wp, lp, result);
    case WM_SIZE:
      // The children are laid out first, so OnResize already sees their new bounds.
      Realign();
      if (OnResize) OnResize(*this);
      return false;
    case WM_ERASEBKGND:
      // Only for windows of our own class with a colour of their own. Subclassed controls get
      // their background through WM_CTLCOLOR, and clDefault leaves the erasing to the class brush.
      if (!oldProc_ && Color != clDefault) {
        RECT r;
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, BackBrush());
        result = 1;
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (OnMouseDown) {
        int button = msg == WM_LBUTTONDOWN ? mbLeft : msg == WM_RBUTTONDOWN ? mbRight : mbMiddle;
        // The coordinates are signed 16-bit values: 0xFFFE is -2, left of or above the client
        // area, as happens while the mouse is captured.
        OnMouseDown(*this, button, KeyShiftState(), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      }
      return false;
    case WM_SETCURSOR:
      if (HourglassActive()) {
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        // TRUE stops the default handling, which would set the class cursor again.
        result = TRUE;
        return true;
      }
      return false;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(*this);
      return false;
    case WM_KEYDOWN:
      if (OnKeyDown) {
        uint16_t key = static_cast<uint16_t>(wp);
        OnKeyDown(*this, key, KeyShiftState());
        // The handler got the key by reference and set it to 0 to swallow it, so the default
        // handling is skipped.
        if (key == 0) return true;
      }
      return false;
    case WM_CHAR:
      if (OnKeyPress) {
        char key = static_cast<char>(wp);
        OnKeyPress(*this, key);
        if (key == 0) return true;
      }
      return false;
    case WM_CONTEXTMENU:
      // The default handling passes this message up to the parent with wp still naming the clicked
      // window. The test keeps a parent from showing its own menu for a child.
      if (PopupMenu && reinterpret_cast<HWND>(wp) == hwnd_) {
        int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
        // Both are -1 when the menu was asked for from the keyboard, so it opens near the
        // control's top left corner.
        if (x == -1 && y == -1) {
          RECT r;
          GetWindowRect(hwnd_, &r);
          x = r.left + 4;
          y = r.top + 4;
        }
        PopupMenuAt(PopupMenu, x, y, this);
        return true;
      }
      return false;
  }
  return false;
}

std::string TControl::Caption() const {
  if (!hwnd_) return std::string();
  int n = GetWindowTextLengthA(hwnd_);
  // One more for the terminating zero: a 5-character text needs 6 bytes. The second count is the
  // real one, as the first may be too high.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

void TControl::SetCaption(const std::string& text) {
  if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void TControl::ApplyHintTool() {
  HWND tip = HintWindowOf(this);
  if (!tip || !hwnd_) return;
  TOOLINFOA ti{};
  // The size of the structure without its newest field, which common controls before version 6
  // also accept; they refuse a larger one.
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = GetParent(hwnd_) ? GetParent(hwnd_) : hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  ti.lpszText = const_cast<char*>(hint_.c_str());
  // The old entry goes first, so setting a hint twice does not leave two. An empty hint ends here
  // with the tool removed.
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  if (!hint_.empty()) SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  // A control without a parent, such as a form, keeps the text but gets no tool tip.
  if (parent_) ApplyHintTool();
}

bool TControl::Enabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }
void TControl::SetEnabled(bool on) {
  if (hwnd_) EnableWindow(hwnd_, on);
}

// The control's own setting, true even when a parent is hidden. CanUserReach asks for the real
// state.
bool TControl::Visible() const { return visible_; }
void TControl::SetVisible(bool on) {
  visible_ = on;
  if (hwnd_) ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
  // A hidden control takes no part in the alignment, so its neighbours move into its space or give
  // it back.
  if (parent_ && align_ != TAlign::None) parent_->Realign();
}

bool TControl::CanUserReach() const {
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return false;
  // Stops at the first window that is not a child: for a popup GetParent gives the owner, which is
  // disabled while a modal form is open, and the controls of that form would count as out of
  // reach.
  for (HWND h = hwnd_; h; h = (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
    if (!IsWindowEnabled(h)) return false;
  return true;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (hwnd_) MoveWindow(hwnd_, left, top, std::max(width, 0), std::max(height, 0), TRUE);
  if (parent_ && align_ != TAlign::None) parent_->Realign();
  // After Realign, which may have moved the control again: the anchors should keep to where it
  // ended up.
  RecordAnchorBase();
}

namespace {
RECT WindowRectInParent(HWND h) {
  RECT r{};
  if (!h) return r;
  GetWindowRect(h, &r);
  HWND parent = (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
  // The two corners of the rectangle are converted as two points, from the screen to the parent's
  // client area. A top-level window keeps screen coordinates.
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
}  // namespace

int TControl::Left() const { return WindowRectInParent(hwnd_).left; }
int TControl::Top() const { return WindowRectInParent(hwnd_).top; }
int TControl::Width() const {
  RECT r = WindowRectInParent(hwnd_);
  return r.right - r.left;
}
int TControl::Height() const {
  RECT r = WindowRectInParent(hwnd_);
  return r.bottom - r.top;
}
int TControl::ClientWidth() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  // The left and top of a client rectangle are 0, so right is the width.
  return r.right;
}
int TControl::ClientHeight() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r.bottom;
}

void TControl::SetAlign(TAlign a) {
  align_ = a;
  if (parent_) parent_->Realign();
}

RECT TControl::AlignRect() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r;
}

void TControl::SetAnchors(int anchors) {
  anchors_ = anchors;
  RecordAnchorBase();
}

// The size comes from AlignRect, the same area Realign hands to ApplyAnchors; with another measure
// the controls would shift without any resize. Before both windows exist nothing is recorded.
void TControl::RecordAnchorBase() {
  if (!hwnd_ || !parent_ || !parent_->hwnd_) return;
  RECT area = parent_->AlignRect();
  anchorBase_ = WindowRectInParent(hwnd_);
  anchorParent_ = {area.right - area.left, area.bottom - area.top};
}

// Works from the recorded bounds and does not record the result, so rounding does not add up and a
// parent that shrinks and grows back returns the control to its place.
void TControl::ApplyAnchors(const RECT& area) {
  if (anchors_ == kDefaultAnchors || align_ != TAlign::None || !hwnd_) return;
  // The test also keeps the centre formula below from dividing by zero.
  if (anchorParent_.cx <= 0 || anchorParent_.cy <= 0) {
    // The parent had no size yet when the bounds were set: this is the first one to keep to.
    RecordAnchorBase();
    return;
  }
  const int dw = (area.right - area.left) - anchorParent_.cx, dh = (area.bottom - area.top) - anchorParent_.cy;
  // Example with a parent going from 400 to 500 wide, so delta is 100, and a control from 10 to
  // 110: both edges kept give 10 to 210, only the right 110 to 210, only the left 10 to 110, and
  // neither 25 to 125.
  auto axis = [](int lo, int hi, int delta, int base, bool keepLow, bool keepHigh, int* outLo, int* outHi) {
    if (keepLow && keepHigh) {
      *outLo = lo;
      *outHi = std::max(lo, hi + delta);
    } else if (keepHigh) {
      *outLo = lo + delta;
      *outHi = hi + delta;
    } else if (keepLow) {
      *outLo = lo;
      *outHi = hi;
    } else {
      // The centre keeps its share of the parent's size.
      int size = hi - lo;
      // Works with twice the centre, so an odd size loses no half pixel early, and in 64 bits, so
      // the product does not overflow. In the example: 120 * 500 / 800 = 75, the same 15% of the
      // parent as 60 of 400.
      long long centre = (2LL * lo + size) * (base + delta) / (2LL * base);
      *outLo = static_cast<int>(centre - size / 2);
      *outHi = *outLo + size;
    }
  };
  int l, r, t, b;
  axis(anchorBase_.left, anchorBase_.right, dw, anchorParent_.cx, anchors_ & akLeft, anchors_ & akRight, &l, &r);
  axis(anchorBase_.top, anchorBase_.bottom, dh, anchorParent_.cy, anchors_ & akTop, anchors_ & akBottom, &t, &b);
  MoveWindow(hwnd_, l, t, r - l, b - t, TRUE);
}

void TControl::BeginUpdate() {
  if (updateCount_++ == 0 && hwnd_) SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
}

void TControl::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the count cannot go below zero.
  if (updateCount_ == 0 || --updateCount_ > 0 || !hwnd_) return;
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  // Turning redraw on makes a window visible again; one hidden meanwhile stays hidden.
  if (!visible_) ShowWindow(hwnd_, SW_HIDE);
  FlushPending();
  // Changes made while redrawing was off marked nothing for painting, so the whole window and its
  // children are marked here.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TControl::FlushSoon() {
  // During an update the last EndUpdate does the flush, and a timer already running covers this
  // request too.
  if (Updating() || flushTimer_ || !hwnd_) return;
  flushTimer_ = SetTimer(hwnd_, kFlushTimer, kFlushDelayMs, nullptr) != 0;
  // Without a timer the work is done at once, so it is not left waiting.
  if (!flushTimer_) FlushPending();
}

void TControl::Realign() {
  if (!hwnd_) return;
  RECT r = AlignRect();
  // Anchored children use the full area, before the aligned ones start taking parts of it.
  for (TControl* c : children_) c->ApplyAnchors(r);
  // Top and bottom come first and take the full width; left and right share the height that
  // remains, and Client gets the rest. In an area of 300 by 200, a top 20 high and a left 50 wide
  // leave 250 by 180. Within one kind, children go in creation order.
  static const TAlign kOrder[] = {TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client};
  for (TAlign kind : kOrder) {
    for (TControl* c : children_) {
      if (c->align_ != kind || !c->visible_ || !c->hwnd_) continue;
      // The present size across the edge is kept; only the position and the other dimension follow
      // the parent.
      int w = c->Width(), h = c->Height();
      switch (kind) {
        case TAlign::Top:
          MoveWindow(c->hwnd_, r.left, r.top, r.right - r.left, h, TRUE);
          r.top += h;
          break;
        case TAlign::Bottom:
          MoveWindow(c->hwnd_, r.left, r.bottom - h, r.right - r.left, h, TRUE);
          r.bottom -= h;
          break;
        case TAlign::Left:
          MoveWindow(c->hwnd_, r.left, r.top, w, r.bottom - r.top, TRUE);
          r.left += w;
          break;
        case TAlign::Right:
          MoveWindow(c->hwnd_, r.right - w, r.top, w, r.bottom - r.top, TRUE);
          r.right -= w;
          break;
        default:
          // Earlier children may have used up more than the area, which would give a negative
          // size. The area is not reduced here, so several Client children lie on top of each
          // other.
          MoveWindow(c->hwnd_, r.left, r.top, std::max<LONG>(r.right - r.left, 0),
                     std::max<LONG>(r.bottom - r.top, 0), TRUE);
          break;
      }
    }
  }
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  // A font of its own cuts the control off from its parent's changes until SetParentFont(true).
  parentFont_ = false;
  FontChanged();
  PropagateFont();
}

void TControl::SetParentFont(bool on) {
  // Turning it off keeps the present font; turning it on takes over the parent's at once.
  parentFont_ = on;
  if (on && parent_) {
    font_ = parent_->font_;
    FontChanged();
    PropagateFont();
  }
}

void TControl::PropagateFont() {
  for (TControl* c : children_) {
    // Stops at a child with its own font, and everything below that child keeps what it has.
    if (!c->parentFont_) continue;
    c->font_ = font_;
    c->FontChanged();
    c->PropagateFont();
  }
}

void TControl::FontChanged() {
  // The handle belongs to the font cache behind FontHandle, so neither the new nor the previous
  // one is deleted here.
  if (hwnd_) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), TRUE);
}

void TControl::SetFocus() {
  if (!hwnd_) return;
  // Also when the form is not active yet: it gives this control the focus when it is.
  if (TControl* f = FormControl(); f && f != this) f->RememberFocus(hwnd_);
  ::SetFocus(hwnd_);
}
// False when the focus is in a child window of this control.
bool TControl::Focused() const { return hwnd_ && GetFocus() == hwnd_; }
void TControl::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void TControl::Click() {
  if (!CanUserReach()) return;
  if (OnClick) OnClick(*this);
}

}  // namespace ytk::forms
