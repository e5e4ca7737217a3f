// The standard controls.
#include "forms/StdCtrls.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <climits>

#include "core/text/qText.h"
#include "forms/ComCtrls.h"
#include "forms/MsgDlgLayout.h"

namespace ytk::forms {

namespace {
// Wraps the system's standard controls, and several drawn here, as classes over TControl. Much of
// the state lives in the windows and is read back by messages; notifications arrive through
// OnCommand or OnMessage and become callbacks such as OnClick. Methods that imitate the user first
// ask CanUserReach and then take the path of real input, while plain setters change the state. The
// memo and the rich edit collect added lines in pending_, so their text must be read after Flush.
// The owner-drawn buttons share one painting routine.
constexpr DWORD kVisible = WS_VISIBLE;

// The reported length may exceed the real one for ANSI text, so the string is cut to the count
// GetWindowTextA returns. A null window gives an empty string.
std::string WindowText(HWND h) {
  if (!h) return std::string();
  int n = GetWindowTextLengthA(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

constexpr int kKindGlyphSize = 16;

// The standard pictures of the button kinds, drawn rather than shipped as bitmaps.
void DrawKindGlyph(HDC dc, int x, int y, TBitBtnKind kind, bool enabled) {
  // Disabled glyphs use the system's grey instead of their own colour. The pen made here belongs
  // to this function and is deleted at its end.
  auto pen = [&](TColor c, int width) {
    return CreatePen(PS_SOLID, width, enabled ? c : GetSysColor(COLOR_GRAYTEXT));
  };
  HPEN p = nullptr;
  switch (kind) {
    case TBitBtnKind::OK:
    case TBitBtnKind::Yes:
    case TBitBtnKind::All: {
      p = pen(RGB(0, 128, 0), 3);
      HGDIOBJ old = SelectObject(dc, p);
      POINT pts[] = {{x + 2, y + 8}, {x + 6, y + 12}, {x + 14, y + 3}};
      Polyline(dc, pts, 3);
      if (kind == TBitBtnKind::All) {
        POINT more[] = {{x + 6, y + 8}, {x + 8, y + 10}};
        Polyline(dc, more, 2);
      }
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Cancel:
    case TBitBtnKind::No:
    case TBitBtnKind::Abort:
    case TBitBtnKind::Close: {
      p = pen(RGB(192, 0, 0), 3);
      HGDIOBJ old = SelectObject(dc, p);
      MoveToEx(dc, x + 3, y + 3, nullptr);
      LineTo(dc, x + 13, y + 13);
      MoveToEx(dc, x + 13, y + 3, nullptr);
      LineTo(dc, x + 3, y + 13);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Retry: {
      p = pen(RGB(0, 0, 160), 2);
      HGDIOBJ old = SelectObject(dc, p);
      Arc(dc, x + 2, y + 2, x + 14, y + 14, x + 14, y + 4, x + 8, y + 2);
      POINT head[] = {{x + 11, y + 1}, {x + 14, y + 4}, {x + 10, y + 6}};
      Polyline(dc, head, 3);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Ignore: {
      p = pen(RGB(96, 96, 96), 3);
      HGDIOBJ old = SelectObject(dc, p);
      MoveToEx(dc, x + 3, y + 8, nullptr);
      LineTo(dc, x + 13, y + 8);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Help: {
      // The question mark is text in the font the caller has selected, so no pen is made. The
      // changed text colour is put right by the caller's drawGlyph.
      SetTextColor(dc, enabled ? RGB(0, 0, 160) : GetSysColor(COLOR_GRAYTEXT));
      RECT r{x, y, x + kKindGlyphSize, y + kKindGlyphSize};
      DrawTextA(dc, "?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      break;
    }
    default:
      break;
  }
  // By now each branch that made a pen has selected the old one back; GDI doesn't delete a pen
  // that is still selected.
  if (p) DeleteObject(p);
}

// Paints a whole owner-drawn button: face, glyph, caption, focus frame. TBitBtn puts the glyph to
// the left of the text, TSpeedButton above it on a flat face. A valid image index wins over the
// picture of the kind; with neither, the caption is centred alone.
void DrawButtonFace(DRAWITEMSTRUCT* di, const TFont& font, TImageList* images, int index, bool glyphAbove,
                    bool down, bool flat, TBitBtnKind kind = TBitBtnKind::Custom) {
  HDC dc = di->hDC;
  RECT rc = di->rcItem;
  // Held by the user or latched down: both look the same.
  bool pressed = (di->itemState & ODS_SELECTED) || down;
  bool disabled = (di->itemState & ODS_DISABLED) != 0;
  if (flat && !pressed) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
  } else {
    DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  }
  char text[512];
  // The caption is read from the window into a fixed buffer, so at most 511 bytes of it are drawn.
  int n = GetWindowTextA(di->hwndItem, text, sizeof text);
  HGDIOBJ old = SelectObject(dc, FontHandle(font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  RECT tr{0, 0, 0, 0};
  // Only measures; the result centres the glyph and the text as one block.
  DrawTextA(dc, text, n, &tr, DT_CALCRECT | DT_SINGLELINE);
  int tw = tr.right, th = tr.bottom;
  int gw = 0, gh = 0;
  bool kindGlyph = false;
  if (images && index >= 0 && index < images->Count()) {
    gw = images->Width();
    gh = images->Height();
  } else if (kind != TBitBtnKind::Custom) {
    gw = gh = kKindGlyphSize;
    kindGlyph = true;
  }
  auto drawGlyph = [&](int gx, int gy) {
    if (kindGlyph) DrawKindGlyph(dc, gx, gy, kind, !disabled);
    else images->Draw(dc, gx, gy, index, !disabled);
    // DrawKindGlyph may leave another text colour behind, so the caption's colour is set again
    // after each glyph.
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  };
  // A pressed button moves its glyph and caption one pixel right and down.
  int shift = pressed ? 1 : 0;
  int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
  if (glyphAbove) {
    // The gap of two pixels counts only when there are both glyph and text. Glyph 16 and text 13
    // make 31, so in a height of 40 the block starts at (40 - 31) / 2 = 4.
    int total = gh + (n > 0 ? th + (gh ? 2 : 0) : 0);
    int y = rc.top + (ch - total) / 2 + shift;
    if (gh) drawGlyph(rc.left + (cw - gw) / 2 + shift, y);
    RECT t{rc.left + shift, y + gh + (gh ? 2 : 0), rc.right + shift, y + total};
    DrawTextA(dc, text, n, &t, DT_CENTER | DT_SINGLELINE);
  } else {
    // Glyph 16, gap 4 and text 50 make 70; in a width of 100 the glyph starts at 15 and the text
    // at 35.
    int total = gw + (n > 0 ? tw + (gw ? 4 : 0) : 0);
    int x = rc.left + (cw - total) / 2 + shift;
    if (gw) drawGlyph(x, rc.top + (ch - gh) / 2 + shift);
    RECT t{x + gw + (gw ? 4 : 0), rc.top + shift, x + total + 1, rc.bottom + shift};
    DrawTextA(dc, text, n, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (di->itemState & ODS_FOCUS) {
    RECT f = rc;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
}
}  // namespace

// ---- label

TLabel::TLabel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  // SS_NOTIFY makes the static control report clicks; without it OnClick and OnDblClick would
  // never run.
  CreateStdWindow("STATIC", kVisible | SS_LEFTNOWORDWRAP | SS_NOTIFY, 0);
  SetCaption(caption);
}

void TLabel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  FitToText();
}

void TLabel::SetWordWrap(bool on) {
  // Both alignment styles are cleared before one is set, since they are values of one field and
  // not independent flags.
  LONG s = GetWindowLongA(Handle(), GWL_STYLE) & ~(SS_LEFTNOWORDWRAP | SS_LEFT);
  SetWindowLongA(Handle(), GWL_STYLE, s | (on ? SS_LEFT : SS_LEFTNOWORDWRAP));
  // FitToText measures the caption as it stands and would undo the width that the text is meant to
  // wrap in. Turning wrapping off doesn't switch AutoSize back on.
  if (on) AutoSize = false;
  Invalidate();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
}

void TLabel::FitToText() {
  // Does nothing when the size is managed by hand or there is no window to measure with.
  if (!AutoSize || !Handle()) return;
  SIZE sz = TextExtent(Handle(), Font(), Caption());
  SetWindowPos(Handle(), nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::OnCommand(WORD code) {
  if (code == STN_CLICKED && OnClick) OnClick(*this);
  if (code == STN_DBLCLK && OnDblClick) OnDblClick(*this);
}

// ---- link label

TLinkLabel::TLinkLabel(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_TABSTOP, 0, parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

// Works on a copy, so the control's own font stays as set. A colour chosen by the caller is kept;
// only the default turns blue.
TFont TLinkLabel::LinkFont() const {
  TFont f = Font();
  f.Underline = true;
  if (f.Color == clDefault) f.Color = clBlue;
  return f;
}

void TLinkLabel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  FitToText();
  Invalidate();
}

void TLinkLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
  Invalidate();
}

void TLinkLabel::FitToText() {
  if (!Handle()) return;
  // Measured with LinkFont, the font WM_PAINT draws with, so that size and drawing agree.
  SIZE sz = TextExtent(Handle(), LinkFont(), Caption());
  // Room for the focus frame around the text.
  SetWindowPos(Handle(), nullptr, 0, 0, sz.cx + 4, sz.cy + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLinkLabel::Click() {
  // Calls the handler directly, since this window has no system button behind it that could be
  // clicked.
  if (CanUserReach() && OnClick) OnClick(*this);
}

bool TLinkLabel::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      RECT r;
      GetClientRect(Handle(), &r);
      FillRect(dc, &r, BackBrush());
      TFont f = LinkFont();
      HGDIOBJ old = SelectObject(dc, FontHandle(f));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, IsWindowEnabled(Handle()) ? f.Color : GetSysColor(COLOR_GRAYTEXT));
      std::string text = Caption();
      // The inset of 2 and 1 on each side uses up the 4 and 2 pixels that FitToText adds.
      // DT_NOPREFIX shows an ampersand as it is.
      RECT t{2, 1, r.right - 2, r.bottom - 1};
      DrawTextA(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      if (GetFocus() == Handle()) DrawFocusRect(dc, &r);
      SelectObject(dc, old);
      EndPaint(Handle(), &ps);
      result = 0;
      return true;
    }
    case WM_SETCURSOR:
      // While the hourglass is active the base class decides on the cursor, so the hand doesn't
      // replace it.
      if (HourglassActive()) break;
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
      result = TRUE;
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // The focus frame and the grey text are painted from the current state, so a change of focus
      // or enabling needs a repaint.
      Invalidate();
      break;
    // The dialog code asks here, with the key message in lp, who handles a key. Only Enter is
    // claimed; the answer 0 leaves Tab and the other keys to navigation.
    case WM_GETDLGCODE:
      // Enter opens the link instead of pressing the form's default button.
      result =
          (lp && reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
              ? DLGC_WANTMESSAGE
              : 0;
      return true;
    case WM_LBUTTONDOWN:
      SetFocus();
      break;
    case WM_LBUTTONUP: {
      RECT r;
      GetClientRect(Handle(), &r);
      // The words are read as signed, so a point left of or above the window stays negative and
      // fails the test instead of turning into a large number.
      POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      if (PtInRect(&r, p) && OnClick) OnClick(*this);
      result = 0;
      return true;
    }
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_SPACE) {
        if (OnClick) OnClick(*this);
        result = 0;
        return true;
      }
      break;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

// ---- buttons

TButton::TButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP)) {
  SetCaption(caption);
}

// Takes the raw style bits; the public constructor and the owner-drawn buttons pass through here
// with their own button type.
TButton::TButton(TControl* parent, std::string name, DWORD style) : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | style, 0);
}

void TButton::Click() {
  if (!CanUserReach()) return;
  // BM_CLICK plays the press and release, and the resulting BN_CLICKED comes back through
  // OnCommand to DoClick.
  SendMessageA(Handle(), BM_CLICK, 0, 0);
}

// Runs the click's effect at once, without the button messages that Click goes through.
void TButton::Press() {
  if (CanUserReach()) DoClick();
}

void TButton::OnCommand(WORD code) {
  if (code == BN_CLICKED) DoClick();
}

// The form gets its modal result before OnClick runs, so a handler finds it already set. A
// ModalResult of 0 leaves the form alone. Click, Press and real clicks meet here, which makes it
// the place for derived classes to add behaviour.
void TButton::DoClick() {
  if (ModalResult != 0)
    if (TControl* f = FormControl()) f->SetModalResult(ModalResult);
  if (OnClick) OnClick(*this);
}

TBitBtn::TBitBtn(TControl* parent, std::string name, TBitBtnKind kind, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW | WS_TABSTOP)) {
  SetKind(kind);
  // Must follow SetKind, which writes the standard caption of the kind; an empty argument keeps
  // that one.
  if (!caption.empty()) SetCaption(caption);
}

// Follows the same choice as DrawButtonFace: a valid image first, then the picture of the kind,
// else no glyph. The two must stay in step.
int TBitBtn::GlyphWidth() const {
  if (images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count()) return images_->Width();
  return kind_ != TBitBtnKind::Custom ? kKindGlyphSize : 0;
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  struct KindInfo {
    TBitBtnKind kind;
    const char* caption;
    int result;
  };
  static const KindInfo kKinds[] = {
      {TBitBtnKind::OK, "OK", mrOk},          {TBitBtnKind::Cancel, "Cancel", mrCancel},
      {TBitBtnKind::Help, "&Help", mrNone},   {TBitBtnKind::Yes, "&Yes", mrYes},
      {TBitBtnKind::No, "&No", mrNo},         {TBitBtnKind::Close, "&Close", mrNone},
      {TBitBtnKind::Abort, "Abort", mrAbort}, {TBitBtnKind::Retry, "&Retry", mrRetry},
      {TBitBtnKind::Ignore, "&Ignore", mrIgnore}, {TBitBtnKind::All, "&All", mrAll},
  };
  // Custom has no row, so its caption and ModalResult stay as they were. Help and Close get
  // mrNone, which means pressing them doesn't set the form's result.
  for (const KindInfo& k : kKinds) {
    if (k.kind != kind) continue;
    SetCaption(k.caption);
    ModalResult = k.result;
  }
  // Both flags are set for every kind, so changing from OK to Close, for example, also takes
  // Default away.
  Default = kind == TBitBtnKind::OK || kind == TBitBtnKind::Yes;
  Cancel = kind == TBitBtnKind::Cancel || kind == TBitBtnKind::No;
}

void TBitBtn::SetGlyph(TImageList* images, int index) {
  // Only the pointer is kept, so the image list has to outlive its use by the button.
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

bool TBitBtn::OnDrawItem(DRAWITEMSTRUCT* di) {
  DrawButtonFace(di, Font(), images_, imageIndex_, false, false, false, kind_);
  return true;
}

// No WS_TABSTOP, unlike the other buttons: Tab passes over speed buttons.
TSpeedButton::TSpeedButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW)) {
  SetCaption(caption);
}

void TSpeedButton::SetGlyph(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

// Latching a button in a group above 0 releases the other pressed buttons of that group under the
// same parent. Their flags are written directly, so the loop doesn't start again for each.
// Releasing a button changes no other.
void TSpeedButton::SetDown(bool down) {
  if (down == down_) return;
  down_ = down;
  if (down_ && GroupIndex > 0 && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* sb = dynamic_cast<TSpeedButton*>(c);
      if (sb && sb != this && sb->GroupIndex == GroupIndex && sb->down_) {
        sb->down_ = false;
        sb->Invalidate();
      }
    }
  }
  Invalidate();
}

// In a group, a click latches a raised button, while a latched one rises only if AllowAllUp
// permits. In either case the click is then reported, after the new state is in place.
void TSpeedButton::DoClick() {
  if (GroupIndex > 0) {
    if (!down_) SetDown(true);
    else if (AllowAllUp) SetDown(false);
  }
  TButton::DoClick();
}

bool TSpeedButton::OnDrawItem(DRAWITEMSTRUCT* di) {
  // Glyph above the text, latched state included, flat face; no kind is passed, so without a valid
  // image only the caption is drawn.
  DrawButtonFace(di, Font(), images_, imageIndex_, true, down_, true);
  return true;
}

// ---- check and radio boxes

int MarkedCaptionLeft(HDC dc) {
  constexpr int kMark = 13;  // at 96 dots per inch
  INT digit = 0;
  if (!GetCharWidth32A(dc, '0', '0', &digit)) digit = 6;
  // The mark plus half the width of a zero: with a digit of 6 the caption starts at 13 + 3 = 16.
  // The width comes from the font selected into dc, so callers select theirs first.
  return kMark + digit / 2;
}

namespace {

// Under Wine a disabled button draws its caption through DrawState: into a one-bit picture as
// wide as the caption measures, in which small smoothed fonts come out wider, so the end is cut
// off ("Отмечать доверенные файл" for "...файлы") whatever room the control has. The caption is
// drawn again over it as an enabled one is drawn, in the grey of disabled texts.
void RedrawDisabledCaption(HWND h) {
  if (IsWindowEnabled(h)) return;
  const std::string text = WindowText(h);
  if (text.empty()) return;
  HDC dc = GetDC(h);
  if (!dc) return;
  HGDIOBJ oldFont = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  // The background the button itself asks its parent for.
  HWND parent = GetParent(h);
  auto back = reinterpret_cast<HBRUSH>(
      SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  // The parent's answer may be empty; then the default procedure is asked, and a null from that
  // too falls back to the button face brush below.
  if (!back)
    back = reinterpret_cast<HBRUSH>(
        DefWindowProcA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  RECT r;
  GetClientRect(h, &r);
  // Needs the font selected above, as the offset depends on its digit width. Starting here leaves
  // the mark itself untouched.
  r.left = MarkedCaptionLeft(dc);
  // A control too narrow for a caption is left as the system drew it.
  if (r.left < r.right) {
    FillRect(dc, &r, back ? back : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // The system puts a left-aligned caption one pixel into its area.
    ++r.left;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(h, dc);
}

// The messages after which a button may have drawn its caption, by WM_PAINT or at once.
bool DrawsCaption(UINT msg) {
  return msg == WM_PAINT || msg == WM_SETTEXT || msg == WM_ENABLE || msg == WM_SETFONT || msg == BM_SETCHECK ||
         msg == BM_SETSTATE || msg == WM_UPDATEUISTATE;
}

// Returns false when the button is enabled or the message draws nothing, and the caller then goes
// on to TControl. Otherwise the default drawing comes first and the caption over it, in that
// order, as the default would cover it again; the base handler is skipped.
bool MarkedButtonMessage(TControl& c, UINT msg, LRESULT& result, const std::function<LRESULT()>& byDefault) {
  if (!DrawsCaption(msg) || IsWindowEnabled(c.Handle())) return false;
  result = byDefault();
  RedrawDisabledCaption(c.Handle());
  return true;
}

}  // namespace

TCheckBox::TCheckBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | BS_AUTOCHECKBOX | WS_TABSTOP, 0);
  SetCaption(caption);
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
// BM_SETCHECK sends no BN_CLICKED, so setting the mark by code doesn't run OnClick.
void TCheckBox::SetChecked(bool on) { SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void TCheckBox::Click() {
  // On an automatic check box BM_CLICK turns the mark as well as reporting the click.
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TCheckBox::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

bool TCheckBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (MarkedButtonMessage(*this, msg, result, [&] { return DefaultProc(msg, wp, lp); })) return true;
  return TControl::OnMessage(msg, wp, lp, result);
}

TRadioButton::TRadioButton(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  Create(caption);
}

// Owner and parent can differ here; TRadioGroup passes itself as both.
TRadioButton::TRadioButton(TComponent* owner, TControl* parent, std::string name, const std::string& caption)
    : TControl(owner, parent, std::move(name)) {
  Create(caption);
}

void TRadioButton::Create(const std::string& caption) {
  // A radio button after any other control starts a new group of its parent.
  DWORD group = WS_GROUP;
  if (Parent()) {
    const auto& sib = Parent()->Controls();
    // The base constructor has already added this button as the last sibling, so the one before it
    // is at size - 2. After a radio button the new one joins the same group.
    if (sib.size() >= 2 && dynamic_cast<TRadioButton*>(sib[sib.size() - 2])) group = 0;
  }
  CreateStdWindow("BUTTON", kVisible | BS_AUTORADIOBUTTON | WS_TABSTOP | group, 0);
  SetCaption(caption);
}

bool TRadioButton::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The system clears the other buttons only on a user's click, so the siblings are cleared here.
// That covers every radio button directly under the parent, whatever group it started in. With
// false, this button is cleared and none takes its place.
void TRadioButton::SetChecked(bool on) {
  SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* r = dynamic_cast<TRadioButton*>(c);
      if (r && r != this) SendMessageA(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

void TRadioButton::Click() {
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TRadioButton::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

bool TRadioButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (MarkedButtonMessage(*this, msg, result, [&] { return DefaultProc(msg, wp, lp); })) return true;
  return TControl::OnMessage(msg, wp, lp, result);
}

// ---- group box and radio group

TGroupBox::TGroupBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

// Keeps aligned children off the frame and the title: with a font height of 11 the top moves down
// by 17 pixels and the other sides move in by 6.
RECT TGroupBox::AlignRect() const {
  RECT r = TControl::AlignRect();
  int fh = std::abs(Font().Height);
  r.left += 6;
  r.right -= 6;
  r.top += fh + 6;
  r.bottom -= 6;
  return r;
}

bool TGroupBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The default procedure stores the text, but the title is painted here, so the repaint has to be
  // asked for.
  if (msg == WM_SETTEXT) {
    result = DefaultProc(msg, wp, lp);
    Invalidate();
    return true;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
    std::string text = Caption();
    RECT tr{0, 0, 0, 0};
    // An empty caption is measured as a space, which keeps the frame's top line at the same height
    // with and without a title.
    DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &tr, DT_CALCRECT | DT_SINGLELINE);
    RECT frame = r;
    // The top line runs through the middle of the title.
    frame.top += tr.bottom / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // The background covers the line behind the title. The 4 extra pixels leave 2 on either side
      // of the text once the left edge moves by 2.
      RECT t{8, 0, 8 + tr.right + 4, tr.bottom};
      FillRect(dc, &t, BackBrush());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      t.left += 2;
      DrawTextA(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE);
    }
    SelectObject(dc, old);
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TRadioGroup::TRadioGroup(TControl* parent, std::string name, const std::string& caption)
    : TGroupBox(parent, std::move(name), caption) {}

std::vector<std::string> TRadioGroup::Items() const {
  std::vector<std::string> v;
  for (TRadioButton* b : buttons_) v.push_back(b->Caption());
  return v;
}

// Existing buttons are reused, surplus ones are deleted from the end and lacking ones are added,
// so a button pointer stays valid while its index exists. The choice is kept by position: with
// item 4 chosen, a cut to three items leaves nothing chosen.
void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  while (buttons_.size() > items.size()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      auto* b = new TRadioButton(this, this, "", items[i]);
      // The handler reports a click on the button as a click on the group, so users of the group
      // see the group as the sender.
      b->OnClick = [this](TControl&) {
        if (OnClick) OnClick(*this);
      };
      buttons_.push_back(b);
    } else {
      buttons_[i]->SetCaption(items[i]);
    }
  }
  if (keep >= 0 && keep < static_cast<int>(buttons_.size())) SetItemIndex(keep);
  Arrange();
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->Checked()) return static_cast<int>(i);
  return -1;
}

// Each button gets its state directly, so no click is reported. An index that matches none, such
// as -1, clears them all.
void TRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i)
    SendMessageA(buttons_[i]->Handle(), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Goes through the button's Click, so reachability is checked there and OnClick runs as for a
// user.
void TRadioGroup::ClickItem(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) buttons_[index]->Click();
}

TRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

// Fills the area column by column. Five items in two columns need (5 + 1) / 2 = 3 rows, so item 3
// is at column 3 / 3 = 1, row 3 % 3 = 0.
void TRadioGroup::Arrange() {
  if (buttons_.empty()) return;
  RECT r = AlignRect();
  int cols = std::max(1, Columns);
  int n = static_cast<int>(buttons_.size());
  int rows = (n + cols - 1) / cols;
  int cw = (r.right - r.left) / cols;
  // At least one pixel, even if the group is too low for its rows. Below, a button takes no more
  // than the font's height plus 8, so a tall group spreads its rows without stretching the
  // buttons.
  int rh = std::max<int>(1, (r.bottom - r.top) / rows);
  for (int i = 0; i < n; ++i) {
    int c = i / rows, row = i % rows;
    MoveWindow(buttons_[i]->Handle(), r.left + c * cw, r.top + row * rh, cw, std::min(rh, std::abs(Font().Height) + 8),
               TRUE);
  }
}

bool TRadioGroup::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SIZE) Arrange();
  return TGroupBox::OnMessage(msg, wp, lp, result);
}

// ---- combo box

TComboBox::TComboBox(TControl* parent, std::string name, TComboStyle style)
    : TControl(parent, std::move(name)), style_(style) {
  DWORD s = style == TComboStyle::DropDownList ? CBS_DROPDOWNLIST : (CBS_DROPDOWN | CBS_AUTOHSCROLL);
  CreateStdWindow("COMBOBOX", kVisible | s | WS_VSCROLL | WS_TABSTOP, 0);
}

void TComboBox::SetBounds(int left, int top, int width, int height) {
  // The window height of a combo box includes its drop-down list.
  (void)height;
  // A fixed 220 pixels give the list its room to open; the height asked for is ignored.
  TControl::SetBounds(left, top, width, 220);
}

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> v;
  int n = ItemCount();
  for (int i = 0; i < n; ++i) {
    // The length excludes the terminating zero, hence the extra byte below. An error counts as
    // length 0 and gives an empty entry.
    LRESULT len = SendMessageA(Handle(), CB_GETLBTEXTLEN, i, 0);
    if (len < 0) len = 0;
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(Handle(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    v.push_back(std::move(s));
  }
  return v;
}

// Resetting the content also clears the selection and the typed text, so both are read beforehand.
// A selection is restored by position if the new list is long enough, and then fills the edit
// field; otherwise an editable combo gets its typed text back.
void TComboBox::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  std::string text = style_ == TComboStyle::DropDown ? Text() : std::string();
  SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
  for (const std::string& s : items) AddItem(s);
  if (keep >= 0 && keep < static_cast<int>(items.size())) SetItemIndex(keep);
  else if (style_ == TComboStyle::DropDown) SetText(text);
}

void TComboBox::AddItem(const std::string& item) {
  SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void TComboBox::Clear() { SendMessageA(Handle(), CB_RESETCONTENT, 0, 0); }
int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, index, 0); }

// CB_SETCURSEL tells the parent nothing, so the CBN_SELCHANGE of a user's choice is sent by hand.
// SetItemIndex alone therefore doesn't run OnChange.
void TComboBox::SelectItem(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  SetItemIndex(index);
  HWND parent = GetParent(Handle());
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Handle()));
}

void TComboBox::OnCommand(WORD code) {
  // Choosing from the list and typing in the field both count as a change.
  if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && OnChange) OnChange(*this);
}

// ---- edits

TEdit::TEdit(TControl* parent, std::string name, const std::string& text)
    : TEdit(parent, std::move(name), static_cast<DWORD>(ES_AUTOHSCROLL)) {
  SetText(text);
}

TEdit::TEdit(TControl* parent, std::string name, DWORD style) : TControl(parent, std::move(name)) {
  CreateStdWindow("EDIT", kVisible | WS_TABSTOP | style, WS_EX_CLIENTEDGE);
}

void TEdit::SetReadOnly(bool on) { SendMessageA(Handle(), EM_SETREADONLY, on, 0); }
// Asks the window's style, which EM_SETREADONLY keeps up to date, so there is no second copy of
// the state.
bool TEdit::ReadOnly() const { return (GetWindowLongA(Handle(), GWL_STYLE) & ES_READONLY) != 0; }
void TEdit::SetPasswordChar(char c) {
  // Through unsigned char, as a character above 127 would otherwise become a negative number. A
  // zero character shows the text plainly again. The edit doesn't redraw itself after this
  // message, hence the Invalidate.
  SendMessageA(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
  Invalidate();
}
void TEdit::SetMaxLength(int n) { SendMessageA(Handle(), EM_SETLIMITTEXT, n, 0); }

void TEdit::TypeText(const std::string& text) {
  // Unlike SetText, this respects a read-only field, as a user's typing would.
  if (!CanUserReach() || ReadOnly()) return;
  SetText(text);
}

void TEdit::OnCommand(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(*this);
}

TMemo::TMemo(TControl* parent, std::string name, bool wordWrap)
    : TEdit(parent, std::move(name),
            static_cast<DWORD>(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL |
                               (wordWrap ? 0 : (ES_AUTOHSCROLL | WS_HSCROLL)))) {
  // An edit stops taking text at 30,000 characters unless told otherwise, silently.
  SendMessageA(Handle(), EM_SETLIMITTEXT, 0, 0);
}

std::string TMemo::Caption() const {
  // Moves lines still waiting in pending_ into the window, so a reader never misses what AddLine
  // has queued.
  Flush();
  return TEdit::Caption();
}

void TMemo::SetCaption(const std::string& text) {
  // The new text replaces everything, so queued lines are dropped; otherwise they would turn up
  // behind it at the next flush.
  pending_.clear();
  TEdit::SetCaption(text);
}

std::vector<std::string> TMemo::Lines() const {
  std::string t = Text();
  if (t.empty()) return {};
  std::vector<std::string> v = SplitText(t, "\r\n");
  // A closing line break leaves an empty piece at the end, which is not a line of its own. Only
  // one is removed, so further blank lines at the end stay.
  if (!v.empty() && v.back().empty()) v.pop_back();
  return v;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string t;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) t += "\r\n";
    t += lines[i];
  }
  SetText(t);
}

// Queued lines are joined here by line breaks; the break between them and the text already shown
// is added in Append, which knows whether the edit is empty.
void TMemo::AddLine(const std::string& line) {
  if (!pending_.empty()) pending_ += "\r\n";
  pending_ += line;
  FlushSoon();
}

void TMemo::AddLines(const std::vector<std::string>& lines) {
  BeginUpdate();
  for (const std::string& l : lines) AddLine(l);
  EndUpdate();
}

void TMemo::Flush() const {
  if (pending_.empty()) return;
  std::string add;
  // The queue is emptied before any message goes to the window, so a flush started while Append is
  // working finds nothing and cannot add the lines twice.
  add.swap(pending_);
  Append(add);
}

void TMemo::Append(const std::string& crlfLines) const {
  // The edit keeps its caret and selection where the user left them.
  DWORD selStart = 0, selEnd = 0;
  SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  int len = GetWindowTextLengthA(Handle());
  // Decides whether the view follows the new text. With 100 characters, a caret at 100 follows the
  // end, while a selection of 10 to 20 is put back after the insertion.
  bool atEnd = static_cast<int>(selEnd) >= len;
  SendMessageA(Handle(), EM_SETSEL, len, len);
  // A break is needed only after existing text, so the first line doesn't leave a blank one above
  // it.
  std::string add = (len > 0 ? "\r\n" : "") + crlfLines;
  SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
  if (!atEnd) SendMessageA(Handle(), EM_SETSEL, selStart, selEnd);
  // Following the end of a long line would scroll the view sideways and hide where the lines
  // begin: a log that follows its end shows the starts of its lines.
  else if (GetWindowLongPtrA(Handle(), GWL_STYLE) & ES_AUTOHSCROLL)
    SendMessageA(Handle(), WM_HSCROLL, SB_LEFT, 0);
}

// ---- rich edit

TRichEdit::TRichEdit(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(RICHEDIT_CLASSA,
                  kVisible | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL |
                      ES_AUTOHSCROLL,
                  WS_EX_CLIENTEDGE);
  // One control line per logical line: no wrapping, so lines and their values stay paired.
  SendMessageA(Handle(), EM_SETTARGETDEVICE, 0, 1);
  // Raises the control's text limit to 67,108,864 characters, so that a long log isn't held to the
  // default limit.
  SendMessageA(Handle(), EM_EXLIMITTEXT, 0, 64 * 1024 * 1024);
  SendMessageA(Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
}

void TRichEdit::SetReadOnly(bool on) { SendMessageA(Handle(), EM_SETREADONLY, on, 0); }

namespace {
void SetSelectionColor(HWND h, TColor color) {
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR;
  // The automatic colour follows the system's window text colour. It is chosen by an effect bit
  // under the same CFM_COLOR mask, so crTextColor is left unset.
  if (color == clDefault) cf.dwEffects = CFE_AUTOCOLOR;
  else cf.crTextColor = color;
  SendMessageA(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// The control counts positions in UTF-16 units; the texts are in the ANSI code page.
LONG CharCount(const std::string& s) {
  if (s.empty()) return 0;
  // With no output buffer the call only returns the count. A two-byte character of the code page
  // thus counts as one position, where the string's size would count two.
  return MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
}
}  // namespace

// Splits the text at \r, \n or \r\n, giving each piece the same colour and value. "a\r\nb" makes
// two lines; an empty text makes one empty line, and a break at the end adds an empty line after
// it. lines_ grows at once, while the window catches up in Flush.
void TRichEdit::AddLine(const std::string& text, TColor color, intptr_t value) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    pending_.push_back({text.substr(start, i - start), color});
    lines_.push_back({color, value});
    // Steps over the \n of a pair, so \r\n ends one line and not two.
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  FlushSoon();
}

void TRichEdit::Flush() const {
  if (pending_.empty()) return;
  std::vector<Pending> add;
  // Emptied before the first message, so a flush that starts during this one has nothing to do.
  add.swap(pending_);
  // Hidden from drawing while it changes, so the scroll bars are drawn once, afterwards.
  bool redrawOff = !Updating();
  if (redrawOff) SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
  // All the text in one insertion at the end, then the colour of each run of lines.
  std::string block;
  for (size_t i = 0; i < add.size(); ++i) {
    // Each line brings the break before it, except the very first in the control. The text
    // therefore never ends in a spare break, and control lines match the indexes of lines_.
    if (shown_ > 0 || i > 0) block += '\r';
    block += add[i].text;
  }
  // A position past the end is moved back to the end by the control; reading the selection then
  // gives the real position, from which the runs are counted.
  CHARRANGE end{LONG_MAX, LONG_MAX};
  SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SendMessageA(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SetSelectionColor(Handle(), add[0].color);
  SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(block.c_str()));
  // The first run took its colour from the insertion point.
  LONG pos = end.cpMin;
  // Finds runs of equal colour and their positions. In an empty control, red "ab" and "c" and blue
  // "d" form the block "ab\rc\rd": the red run covers 0 to 4 and the blue one 4 to 6. Breaks count
  // one position each and belong to the line after them.
  for (size_t i = 0; i < add.size();) {
    size_t j = i;
    LONG runPos = pos;
    for (; j < add.size() && add[j].color == add[i].color; ++j)
      pos += CharCount(add[j].text) + ((shown_ > 0 || j > 0) ? 1 : 0);
    if (i > 0) {
      CHARRANGE run{runPos, pos};
      SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&run));
      SetSelectionColor(Handle(), add[i].color);
    }
    i = j;
  }
  // Counts the lines now in the window; a later flush uses it to know whether a leading break is
  // needed.
  shown_ += static_cast<int>(add.size());
  CHARRANGE caret{LONG_MAX, LONG_MAX};
  SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  SendMessageA(Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  if (redrawOff) {
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    // Turning redraw on makes the window visible again; a hidden log stays hidden.
    if (!Visible()) ShowWindow(Handle(), SW_HIDE);
    // Changes made with redraw off invalidate nothing, so the whole window with its frame is
    // marked for painting.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
  }
}

void TRichEdit::Clear() {
  // Queued lines go as well, or the next flush would show lines that have no entry in lines_. The
  // count returns to 0 so the next first line gets no break before it.
  pending_.clear();
  SetWindowTextA(Handle(), "");
  lines_.clear();
  shown_ = 0;
}

// Includes lines still queued, as lines_ runs ahead of the window until a flush.
int TRichEdit::LineCount() const { return static_cast<int>(lines_.size()); }

std::string TRichEdit::LineText(int index) const {
  if (index < 0 || index >= LineCount()) return std::string();
  // The index was checked against lines_, which may be ahead of the window, so the window has to
  // catch up before it is asked.
  Flush();
  LRESULT first = SendMessageA(Handle(), EM_LINEINDEX, index, 0);
  if (first < 0) return std::string();
  LRESULT len = SendMessageA(Handle(), EM_LINELENGTH, first, 0);
  if (len <= 0) return std::string();
  // The length is in characters and an ANSI character may take two bytes: length 10 gives 22
  // bytes. The first word of the buffer tells EM_GETLINE its capacity, here 21, so even a line of
  // one character gets room for that word.
  std::string buf(static_cast<size_t>(std::max<LRESULT>(len, 2)) * 2 + 2, '\0');
  *reinterpret_cast<WORD*>(buf.data()) = static_cast<WORD>(std::min<size_t>(buf.size() - 1, 0xFFFF));
  LRESULT got = SendMessageA(Handle(), EM_GETLINE, index, reinterpret_cast<LPARAM>(buf.data()));
  // EM_GETLINE adds no terminating zero; its return value is the length, kept within the buffer
  // before it is used.
  buf.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(got, static_cast<LRESULT>(buf.size())))));
  while (!buf.empty() && (buf.back() == '\r' || buf.back() == '\n')) buf.pop_back();
  return buf;
}

// Read from lines_ without a flush, since values and colours never go through the window. An index
// out of range gives 0.
intptr_t TRichEdit::LineValue(int index) const {
  return index >= 0 && index < LineCount() ? lines_[index].value : 0;
}

TColor TRichEdit::LineColor(int index) const {
  return index >= 0 && index < LineCount() ? lines_[index].color : clDefault;
}

std::vector<std::string> TRichEdit::Lines() const {
  std::vector<std::string> v;
  for (int i = 0; i < LineCount(); ++i) v.push_back(LineText(i));
  return v;
}

std::string TRichEdit::Text() const {
  Flush();
  return WindowText(Handle());
}

// ---- list boxes

TListBox::TListBox(TControl* parent, std::string name) : TListBox(parent, std::move(name), 0) {}

TListBox::TListBox(TControl* parent, std::string name, DWORD extraStyle) : TControl(parent, std::move(name)) {
  // LBS_NOTIFY is needed for the click callbacks. LBS_NOINTEGRALHEIGHT keeps the height that was
  // set instead of shrinking to whole rows.
  CreateStdWindow("LISTBOX", kVisible | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | extraStyle,
                  WS_EX_CLIENTEDGE);
}

std::vector<std::string> TListBox::Items() const {
  std::vector<std::string> v;
  int n = ItemCount();
  // The count is -1 on an error, which must not become a huge unsigned size.
  v.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v.push_back(Item(i));
  return v;
}

// The choice is kept by position and not by text, and is dropped if the new list is too short.
// Adding between BeginUpdate and EndUpdate groups the changes.
void TListBox::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  BeginUpdate();
  Clear();
  for (const std::string& s : items) AddItem(s);
  EndUpdate();
  if (keep >= 0 && keep < ItemCount()) SetItemIndex(keep);
}

int TListBox::AddItem(const std::string& item) {
  return static_cast<int>(SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

void TListBox::DeleteItem(int index) { SendMessageA(Handle(), LB_DELETESTRING, index, 0); }
void TListBox::Clear() { SendMessageA(Handle(), LB_RESETCONTENT, 0, 0); }
int TListBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0)); }

std::string TListBox::Item(int index) const {
  LRESULT len = SendMessageA(Handle(), LB_GETTEXTLEN, index, 0);
  // An index that doesn't exist comes back as LB_ERR and gives an empty string, so callers need no
  // check of their own.
  if (len == LB_ERR || len < 0) return std::string();
  std::string s(static_cast<size_t>(len) + 1, '\0');
  LRESULT got = SendMessageA(Handle(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(got == LB_ERR ? 0 : static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
  return s;
}

// A list box cannot change a text in place, so the item is deleted and inserted again at the same
// index. That loses its data and its selection, so both are saved first; the data carries the mark
// of a TCheckListBox.
void TListBox::SetItem(int index, const std::string& text) {
  if (index < 0 || index >= ItemCount()) return;
  LRESULT data = SendMessageA(Handle(), LB_GETITEMDATA, index, 0);
  int chosen = ItemIndex();
  SendMessageA(Handle(), LB_DELETESTRING, index, 0);
  SendMessageA(Handle(), LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageA(Handle(), LB_SETITEMDATA, index, data == LB_ERR ? 0 : data);
  if (chosen == index) SetItemIndex(index);
}

int TListBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0)); }
void TListBox::SetItemIndex(int index) { SendMessageA(Handle(), LB_SETCURSEL, index, 0); }

void TListBox::ClickItem(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  SetItemIndex(index);
  // LB_SETCURSEL sends no notification, so the one for a user's click is sent here and reaches
  // OnClick through the parent.
  SendMessageA(GetParent(Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Handle()));
}

void TListBox::OnCommand(WORD code) {
  if (code == LBN_SELCHANGE && OnClick) OnClick(*this);
  if (code == LBN_DBLCLK && OnDblClick) OnDblClick(*this);
}

// With owner drawing, LBS_HASSTRINGS makes the list box keep the texts itself, and Item depends on
// that when a row is painted.
TCheckListBox::TCheckListBox(TControl* parent, std::string name)
    : TListBox(parent, std::move(name), LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) {
  // During the base constructor a virtual call doesn't reach this class's override, so the row
  // height is set here.
  FontChanged();
}

void TCheckListBox::FontChanged() {
  TListBox::FontChanged();
  // The same formula as BoxWidth, so the cell of the box is square: a font height of 11 gives 16,
  // and 16 gives 21.
  SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, std::max(std::abs(Font().Height) + 5, 16));
}

// The mark lives in the item's data, so it moves with the item.
bool TCheckListBox::Checked(int index) const {
  LRESULT d = SendMessageA(Handle(), LB_GETITEMDATA, index, 0);
  // LB_ERR is -1 and has its lowest bit set, so without the first test a missing item would count
  // as checked.
  return d != LB_ERR && (d & 1);
}

void TCheckListBox::SetChecked(int index, bool on) {
  if (index < 0 || index >= ItemCount()) return;
  // Replaces the item's whole data value, so nothing else can be stored there. No callback runs;
  // Toggle adds that for the user's actions.
  SendMessageA(Handle(), LB_SETITEMDATA, index, on ? 1 : 0);
  RECT r{};
  if (SendMessageA(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(Handle(), &r, FALSE);
}

int TCheckListBox::BoxWidth() const { return std::max(std::abs(Font().Height) + 5, 16); }

void TCheckListBox::Toggle(int index) {
  if (index < 0 || index >= ItemCount()) return;
  SetChecked(index, !Checked(index));
  if (OnClickCheck) OnClickCheck(*this, index);
}

// Plays a mouse press and release on the middle of the box, so the click passes through OnMessage
// and has the same effect as a real one.
void TCheckListBox::ClickCheck(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  RECT r{};
  if (SendMessageA(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR) return;
  LPARAM at = MAKELPARAM(r.left + BoxWidth() / 2, (r.top + r.bottom) / 2);
  SendMessageA(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(Handle(), WM_LBUTTONUP, 0, at);
}

bool TCheckListBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The second of two quick clicks arrives as a double click; handled alike, each of them turns
  // the mark.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    int x = static_cast<short>(LOWORD(lp));
    LRESULT hit = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, lp);
    int index = LOWORD(hit);
    // Outside the items the high word is set; on the box the item turns and is chosen too.
    if (!HIWORD(hit) && x < BoxWidth() && index < ItemCount()) {
      // The list box handles the press first and chooses the item, so OnClickCheck runs with the
      // selection already moved.
      LRESULT r = DefaultProc(msg, wp, lp);
      Toggle(index);
      result = r;
      return true;
    }
  }
  if (msg == WM_CHAR && wp == ' ') {
    // With nothing chosen the index is -1, which Toggle ignores. The key is consumed, so the list
    // box doesn't use the space to search its items.
    Toggle(ItemIndex());
    result = 0;
    return true;
  }
  return TListBox::OnMessage(msg, wp, lp, result);
}

bool TCheckListBox::OnDrawItem(DRAWITEMSTRUCT* di) {
  // An empty list box asks for drawing with item -1 to show the focus; there is no row to paint.
  if (di->itemID == static_cast<UINT>(-1)) return true;
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  bool enabled = IsWindowEnabled(Handle()) != FALSE;
  RECT text = r;
  text.left += BoxWidth();
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  // The highlight covers only the text, so the column of the box keeps the window colour.
  FillRect(dc, &text, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // At most 13 pixels, and 2 less than the row if that is smaller. In a row of 16 the box is 13,
  // and the offset (16 - 13) / 2 = 1 centres it.
  int box = std::min<int>(13, r.bottom - r.top - 2);
  RECT b{r.left + (BoxWidth() - box) / 2, r.top + (r.bottom - r.top - box) / 2, 0, 0};
  b.right = b.left + box;
  b.bottom = b.top + box;
  DrawFrameControl(
      dc, &b, DFC_BUTTON,
      DFCS_BUTTONCHECK | DFCS_FLAT | ((di->itemData & 1) ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  // The text comes from the list box itself, and the mark above from the item data that SetChecked
  // writes.
  std::string s = Item(static_cast<int>(di->itemID));
  HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  text.left += 2;
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &text);
  return true;
}

// ---- edits with a button

TButtonEdit::TButtonEdit(TControl* parent, std::string name, DWORD editStyle, bool withButton, bool withUpDown)
    : TControl(parent, std::move(name)) {
  // The outer window holds the edit and the optional button or arrows as children. It paints
  // nothing of its own here and passes on focus, text and size.
  CreateOwnWindow(WS_CHILD | kVisible, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  edit_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | editStyle,
                          0, 0, 0, 0, Handle(), reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
  if (withButton)
    button_ = CreateWindowExA(0, "BUTTON", "...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, Handle(),
                              reinterpret_cast<HMENU>(2), GetModuleHandleA(nullptr), nullptr);
  if (withUpDown)
    updown_ = CreateWindowExA(0, UPDOWN_CLASSA, "",
                              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                              Handle(), reinterpret_cast<HMENU>(3), GetModuleHandleA(nullptr), nullptr);
  // The buddy link makes the arrows write their number into the edit. No alignment style is given,
  // so Layout places the arrows.
  if (updown_) SendMessageA(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
  FontChanged();
}

void TButtonEdit::FontChanged() {
  HFONT f = FontHandle(Font());
  if (edit_) SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  if (button_) SendMessageA(button_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

// The caption of the whole control is the edit's text; the outer window's own title isn't used.
std::string TButtonEdit::Caption() const { return WindowText(edit_); }
void TButtonEdit::SetCaption(const std::string& text) {
  if (edit_) SetWindowTextA(edit_, text.c_str());
}
void TButtonEdit::SetReadOnly(bool on) { SendMessageA(edit_, EM_SETREADONLY, on, 0); }

void TButtonEdit::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  Layout();
}

// The button is square and the arrows are 16 pixels wide. At 120 by 21 with a button, the edit
// gets 99 pixels and the button the last 21. In a very narrow control the edit shrinks to 0, not
// below.
void TButtonEdit::Layout() {
  int w = ClientWidth(), h = ClientHeight();
  int bw = button_ ? h : updown_ ? 16 : 0;
  MoveWindow(edit_, 0, 0, std::max(w - bw, 0), h, TRUE);
  if (button_) MoveWindow(button_, w - bw, 0, bw, h, TRUE);
  if (updown_) MoveWindow(updown_, w - bw, 0, bw, h, TRUE);
}

bool TButtonEdit::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // The sender is told by its window handle. A change of the edit's text, whether typed or
      // written by the arrows, arrives here.
      if (reinterpret_cast<HWND>(lp) == edit_ && HIWORD(wp) == EN_CHANGE) {
        if (OnChange) OnChange(*this);
        return true;
      }
      if (reinterpret_cast<HWND>(lp) == button_ && HIWORD(wp) == BN_CLICKED) {
        ButtonClicked();
        return true;
      }
      break;
    case WM_SIZE:
      Layout();
      break;
    case WM_SETFOCUS:
      ::SetFocus(edit_);
      return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TSpinEdit::TSpinEdit(TControl* parent, std::string name, int minValue, int maxValue)
    : TButtonEdit(parent, std::move(name), ES_NUMBER, false, true), min_(minValue), max_(maxValue) {
  // The range comes first because SetValue clamps to it. The up-down window already exists, as the
  // base constructor made it.
  SetRange(minValue, maxValue);
  SetValue(minValue);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  // Swapped limits are put in order: SetRange(10, 5) means 5..10, which std::clamp below requires.
  min_ = std::min(minValue, maxValue);
  max_ = std::max(minValue, maxValue);
  SendMessageA(updown_, UDM_SETRANGE32, min_, max_);
}

// The field may be empty or half typed, so text that is no number counts as the minimum, and a
// number outside the range as the nearer limit. The text itself isn't corrected.
int TSpinEdit::Value() const {
  int32_t v = 0;
  if (!TryStrToInt(Text(), &v)) return min_;
  return std::clamp<int>(v, min_, max_);
}

void TSpinEdit::SetValue(int v) {
  v = std::clamp(v, min_, max_);
  // The arrows keep their own position, so they are set along with the text; otherwise the next
  // arrow press would count from an old value.
  SendMessageA(updown_, UDM_SETPOS32, 0, v);
  SetText(std::to_string(v));
}

TComboEdit::TComboEdit(TControl* parent, std::string name) : TButtonEdit(parent, std::move(name), 0, true, false) {}

void TComboEdit::ClickButton() {
  // The resulting BN_CLICKED reaches OnMessage of the outer window, which calls ButtonClicked and
  // so OnButtonClick.
  if (CanUserReach()) SendMessageA(button_, BM_CLICK, 0, 0);
}

void TComboEdit::ButtonClicked() {
  if (OnButtonClick) OnButtonClick(*this);
}

// ---- panel and image

TPanel::TPanel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  // Clipping the children keeps the panel's background from being painted over them, which would
  // flicker.
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

void TPanel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  // The caption is painted in OnMessage, so a new text needs a repaint.
  Invalidate();
}

RECT TPanel::AlignRect() const {
  RECT r = TControl::AlignRect();
  // One pixel on each side stays free for the edge drawn in WM_PAINT; without a bevel the children
  // may use the whole area.
  if (BevelOuter != TBevel::None) InflateRect(&r, -1, -1);
  return r;
}

bool TPanel::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    if (BevelOuter != TBevel::None)
      DrawEdge(dc, &r, BevelOuter == TBevel::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    std::string text = Caption();
    if (!text.empty()) {
      HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
    }
    // Closes the paint cycle that BeginPaint opened; without both calls the area would stay
    // invalid and WM_PAINT would keep coming.
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TImage::TImage(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  // SS_ICON makes the static control show an icon, which the STM_SETICON message in SetIcon relies
  // on.
  CreateStdWindow("STATIC", kVisible | SS_ICON, 0);
}

void TImage::SetIcon(HICON icon) {
  // Keeps the handle but takes no charge of it: replacing the icon destroys neither the old nor
  // the new one.
  icon_ = icon;
  SendMessageA(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace ytk::forms
