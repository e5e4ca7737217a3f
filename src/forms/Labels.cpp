// The label and the link label.
#include "forms/StdCtrls.h"

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- label

TLabel::TLabel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  // Without SS_NOTIFY a static control sends no STN_CLICKED or STN_DBLCLK, and OnCommand would
  // have nothing to pass on.
  CreateStdWindow("STATIC", kVisible | SS_LEFTNOWORDWRAP | SS_NOTIFY, 0);
  SetCaption(caption);
}

void TLabel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  FitToText();
}

void TLabel::SetWordWrap(bool on) {
  // SS_LEFT is zero, so wrapping is simply the absence of the no-wrap bits, which therefore have
  // to be cleared first.
  LONG s = GetWindowLongA(Handle(), GWL_STYLE) & ~(SS_LEFTNOWORDWRAP | SS_LEFT);
  SetWindowLongA(Handle(), GWL_STYLE, s | (on ? SS_LEFT : SS_LEFTNOWORDWRAP));
  // FitToText would shrink the label back to its measured text and leave nothing to wrap. Turning
  // wrapping off does not turn AutoSize on again.
  if (on) AutoSize = false;
  Invalidate();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
}

// Changes the size and leaves the position; it runs after a new caption and a new font, and does
// nothing while AutoSize is off.
void TLabel::FitToText() {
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

// The font for both measuring and painting, so that the fitted window matches what is drawn. A
// colour set by the user of the control wins over the blue.
TFont TLinkLabel::LinkFont() const {
  TFont f = Font();
  f.Underline = true;
  if (f.Color == clDefault) f.Color = clBlue;
  return f;
}

void TLinkLabel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  FitToText();
  // A caption of the same size as the old one leaves the window's size unchanged, which by itself
  // causes no repaint.
  Invalidate();
}

void TLinkLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
  Invalidate();
}

void TLinkLabel::FitToText() {
  if (!Handle()) return;
  SIZE sz = TextExtent(Handle(), LinkFont(), Caption());
  // Room for the focus frame around the text.
  SetWindowPos(Handle(), nullptr, 0, 0, sz.cx + 4, sz.cy + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLinkLabel::Click() {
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
      // The offsets of 2 and 1 are half of the extra 4 and 2 pixels FitToText adds. DT_NOPREFIX
      // shows an ampersand as it is written.
      RECT t{2, 1, r.right - 2, r.bottom - 1};
      DrawTextA(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      if (GetFocus() == Handle()) DrawFocusRect(dc, &r);
      SelectObject(dc, old);
      EndPaint(Handle(), &ps);
      result = 0;
      return true;
    }
    case WM_SETCURSOR:
      // While the hourglass is on, the hand must not replace it, so the message goes on to the
      // base class.
      if (HourglassActive()) break;
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
      result = TRUE;
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      // The focus frame and the grey text depend on these states, so the link is redrawn; the
      // message still reaches the base class.
      Invalidate();
      break;
    case WM_GETDLGCODE:
      // Enter opens the link instead of pressing the form's default button.
      result =
          (lp && reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
              ? DLGC_WANTMESSAGE
              : 0;
      return true;
    case WM_LBUTTONDOWN:
      // A plain window does not take the focus on a click by itself, as a button does.
      SetFocus();
      break;
    case WM_LBUTTONUP: {
      RECT r;
      GetClientRect(Handle(), &r);
      // The coordinates are signed 16-bit values: 65535 means -1, just left of the link. Without
      // the casts it would count as far to the right.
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

}  // namespace ytk::forms
