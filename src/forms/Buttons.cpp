// The push, bitmap and speed buttons.
#include "forms/StdCtrls.h"

#include "forms/ComCtrls.h"
#include "forms/CtrlShared.h"
#include "forms/MsgDlgLayout.h"

namespace ytk::forms {

namespace {
// Side of the square, in pixels, that the offsets in DrawKindGlyph are laid out in. GlyphWidth
// reports it as well, so both follow a change here.
constexpr int kKindGlyphSize = 16;

// The standard pictures of the button kinds, drawn rather than shipped as bitmaps.
void DrawKindGlyph(HDC dc, int x, int y, TBitBtnKind kind, bool enabled) {
  // Each call creates a new pen, which the end of the function deletes. A disabled button gets the
  // same strokes in grey.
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
      // The question mark is text, drawn in whatever font the caller has selected. It needs no
      // pen, but it leaves the text colour changed, which drawGlyph in DrawButtonFace puts right.
      SetTextColor(dc, enabled ? RGB(0, 0, 160) : GetSysColor(COLOR_GRAYTEXT));
      RECT r{x, y, x + kKindGlyphSize, y + kKindGlyphSize};
      DrawTextA(dc, "?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      break;
    }
    default:
      break;
  }
  // Each case has selected the old pen again by now. GDI does not delete a pen that is still
  // selected into a device context.
  if (p) DeleteObject(p);
}

// Draws the frame, measures the caption, then centres picture and caption together as one block. A
// valid image index wins over the picture of the kind, and Custom without an image shows the
// caption alone.
void DrawButtonFace(DRAWITEMSTRUCT* di, const TFont& font, TImageList* images, int index, bool glyphAbove,
                    bool down, bool flat, TBitBtnKind kind = TBitBtnKind::Custom) {
  HDC dc = di->hDC;
  RECT rc = di->rcItem;
  bool pressed = (di->itemState & ODS_SELECTED) || down;
  bool disabled = (di->itemState & ODS_DISABLED) != 0;
  // A flat button has just a thin raised edge at rest. Pressed or held down, it takes the ordinary
  // pushed frame.
  if (flat && !pressed) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
  } else {
    DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  }
  char text[512];
  int n = GetWindowTextA(di->hwndItem, text, sizeof text);
  // The font has to be selected before the caption is measured, or the block would be centred by
  // the wrong width.
  HGDIOBJ old = SelectObject(dc, FontHandle(font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  RECT tr{0, 0, 0, 0};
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
    // Drawing the Help picture changes the text colour, so it is set again before the caption is
    // drawn.
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  };
  // A pressed face moves one pixel right and down, picture and caption alike.
  int shift = pressed ? 1 : 0;
  int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
  if (glyphAbove) {
    // The gap of 2 counts only when there are both a picture and a caption. A picture 16 high over
    // text 13 high makes 31; in a button 41 high the picture starts at 5 and the text at 23.
    int total = gh + (n > 0 ? th + (gh ? 2 : 0) : 0);
    int y = rc.top + (ch - total) / 2 + shift;
    if (gh) drawGlyph(rc.left + (cw - gw) / 2 + shift, y);
    RECT t{rc.left + shift, y + gh + (gh ? 2 : 0), rc.right + shift, y + total};
    DrawTextA(dc, text, n, &t, DT_CENTER | DT_SINGLELINE);
  } else {
    // A picture 16 wide and text 40 wide make 60 with the gap of 4. In a button 100 wide the
    // picture starts at 20 and the text at 40. CaptionFit.cpp measures with the same gap, so the
    // two must change together.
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
  // The device context belongs to the sender of the draw request, so it gets its own font back.
  SelectObject(dc, old);
}
}  // namespace

// ---- buttons

TButton::TButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP)) {
  SetCaption(caption);
}

// For derived classes that bring their own button style. The caption is left to them, since
// TBitBtn may take it from its kind.
TButton::TButton(TControl* parent, std::string name, DWORD style) : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | style, 0);
}

void TButton::Click() {
  if (!CanUserReach()) return;
  // The native button answers with BN_CLICKED, which OnCommand turns into DoClick. Press calls
  // DoClick directly, without the button's messages.
  SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TButton::Press() {
  if (CanUserReach()) DoClick();
}

void TButton::OnCommand(WORD code) {
  if (code == BN_CLICKED) DoClick();
}

void TButton::DoClick() {
  // The form gets its result before OnClick runs, so a handler finds it set and can still replace
  // it. A ModalResult of 0 leaves the form alone.
  if (ModalResult != 0)
    if (TControl* f = FormControl()) f->SetModalResult(ModalResult);
  if (OnClick) OnClick(*this);
}

TBitBtn::TBitBtn(TControl* parent, std::string name, TBitBtnKind kind, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW | WS_TABSTOP)) {
  // SetKind writes the standard caption, so a caption of the caller's own has to follow it. An
  // empty one keeps the standard text.
  SetKind(kind);
  if (!caption.empty()) SetCaption(caption);
}

int TBitBtn::GlyphWidth() const {
  // The same choice as in DrawButtonFace: image first, then the kind's picture. CaptionFit.cpp
  // relies on this width to measure the button.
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
  // Custom is not in the table, so it keeps the present caption and ModalResult. Default and
  // Cancel below are set anew for every kind: going from OK to Custom keeps "OK" and mrOk but
  // clears Default.
  for (const KindInfo& k : kKinds) {
    if (k.kind != kind) continue;
    SetCaption(k.caption);
    ModalResult = k.result;
  }
  Default = kind == TBitBtnKind::OK || kind == TBitBtnKind::Yes;
  Cancel = kind == TBitBtnKind::Cancel || kind == TBitBtnKind::No;
}

void TBitBtn::SetGlyph(TImageList* images, int index) {
  // Only the pointer is kept, so the image list must live as long as the button uses it.
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

bool TBitBtn::OnDrawItem(DRAWITEMSTRUCT* di) {
  DrawButtonFace(di, Font(), images_, imageIndex_, false, false, false, kind_);
  return true;
}

TSpeedButton::TSpeedButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW)) {
  // The style leaves out WS_TABSTOP, so the Tab key passes speed buttons by.
  SetCaption(caption);
}

void TSpeedButton::SetGlyph(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

void TSpeedButton::SetDown(bool down) {
  if (down == down_) return;
  down_ = down;
  // Going down raises the other buttons of the same parent and group. Going up touches no other
  // button, so code can leave a whole group up; AllowAllUp is checked in DoClick alone.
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

void TSpeedButton::DoClick() {
  // The state changes before OnClick, so the handler sees the new one. With A down, a click on B
  // lowers B and raises A. A second click on B leaves it down unless AllowAllUp is set, and
  // OnClick runs either way.
  if (GroupIndex > 0) {
    if (!down_) SetDown(true);
    else if (AllowAllUp) SetDown(false);
  }
  TButton::DoClick();
}

bool TSpeedButton::OnDrawItem(DRAWITEMSTRUCT* di) {
  // No kind is passed, so without a valid image only the caption is drawn.
  DrawButtonFace(di, Font(), images_, imageIndex_, true, down_, true);
  return true;
}

}  // namespace ytk::forms
