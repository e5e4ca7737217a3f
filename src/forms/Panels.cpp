// The panel and the image.
#include "forms/StdCtrls.h"

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- panel and image

TPanel::TPanel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  // WS_EX_CONTROLPARENT lets Tab navigation enter the panel's children.
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

void TPanel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  Invalidate();
}

// The area for aligned children is one pixel smaller on each side when there is a bevel, so that
// they don't cover the edge painted in OnMessage.
RECT TPanel::AlignRect() const {
  RECT r = TControl::AlignRect();
  if (BevelOuter != TBevel::None) InflateRect(&r, -1, -1);
  return r;
}

bool TPanel::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    // Both edge styles are single lines, matching the one pixel that AlignRect keeps free.
    if (BevelOuter != TBevel::None)
      DrawEdge(dc, &r, BevelOuter == TBevel::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    std::string text = Caption();
    if (!text.empty()) {
      HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // The former font goes back into the device context before EndPaint gives the context up.
      SelectObject(dc, old);
    }
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TImage::TImage(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow("STATIC", kVisible | SS_ICON, 0);
}

void TImage::SetIcon(HICON icon) {
  // The handle is only stored and passed to the static control; nothing here destroys the icon.
  icon_ = icon;
  SendMessageA(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace ytk::forms
