// The shared resources form.
#include "app/uGUIShared.h"

#include "app/qTreeViews.h"

namespace ytk::app {

TGUIShared* GUIShared = nullptr;

namespace {

constexpr int kStateIconSize = 16;

// A check box picture for one state, drawn by the system so it matches the other check boxes.
HICON MakeStateIcon(int state) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, kStateIconSize, kStateIconSize);
  HBITMAP mask = CreateBitmap(kStateIconSize, kStateIconSize, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, color);
  RECT all{0, 0, kStateIconSize, kStateIconSize};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (state != csNone) {
    RECT box{1, 1, 14, 14};
    UINT flags = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (state == csChecked) flags |= DFCS_CHECKED;
    DrawFrameControl(dc, &box, DFC_BUTTON, flags);
    if (state == csPartly || state == csThisFolderOnly) {
      // Partly: a grey square inside the box; this folder only: a smaller dark one.
      int inset = state == csPartly ? 4 : 5;
      RECT inner{box.left + inset - 1, box.top + inset - 1, box.right - inset + 1, box.bottom - inset + 1};
      HBRUSH b = CreateSolidBrush(state == csPartly ? RGB(128, 128, 128) : RGB(0, 0, 128));
      FillRect(dc, &inner, b);
      DeleteObject(b);
    }
  }
  SelectObject(dc, old);
  // An all-black mask: the picture is opaque.
  old = SelectObject(dc, mask);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = color;
  ii.hbmMask = mask;
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

}  // namespace

TGUIShared::TGUIShared() : TForm(nullptr, "GUIShared") {
  ilStateImageList = new forms::TImageList(this, "ilStateImageList", kStateIconSize, kStateIconSize);
  for (int state = csNone; state <= csThisFolderOnly; ++state) {
    HICON icon = MakeStateIcon(state);
    ilStateImageList->AddIcon(icon);
    if (icon) DestroyIcon(icon);
  }
  HTMLSaveDialog = new forms::TSaveDialog(this, "HTMLSaveDialog");
  HTMLSaveDialog->DefaultExt = "htm";
  HTMLSaveDialog->Filter = "$YTK0015";
}

}  // namespace ytk::app
