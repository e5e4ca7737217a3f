// The shared resources form.
#include "app/shared/uGUIShared.h"

#include <cmath>
#include <functional>
#include <vector>

#include "app/shared/qTreeViews.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk::app {

TGUIShared* GUIShared = nullptr;

namespace {

constexpr int kIconSize = 16;
// Drawn pixels never use this colour: what keeps it after drawing is transparent.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A 16 x 16 picture drawn by Draw on a transparent background.
HICON MakeIcon(const std::function<void(HDC)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HDC maskDc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
  HBITMAP mask = CreateBitmap(kIconSize, kIconSize, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldColor = SelectObject(dc, color);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  RECT all{0, 0, kIconSize, kIconSize};
  HBRUSH key = CreateSolidBrush(kKey);
  FillRect(dc, &all, key);
  DeleteObject(key);
  draw(dc);
  // An icon shows its colour picture where the mask is black and the screen where it is white
  // (the colour picture must be black there).
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      bool clear = GetPixel(dc, x, y) == kKey;
      SetPixel(maskDc, x, y, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
      if (clear) SetPixel(dc, x, y, RGB(0, 0, 0));
    }
  SelectObject(dc, oldColor);
  SelectObject(maskDc, oldMask);
  DeleteDC(dc);
  DeleteDC(maskDc);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmColor = color;
  ii.hbmMask = mask;
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

void AddPicture(forms::TImageList* list, const std::function<void(HDC)>& draw) {
  HICON icon = MakeIcon(draw);
  list->AddIcon(icon);
  if (icon) DestroyIcon(icon);
}

// Drawing with a pen and brush selected for the call only.
void WithTools(HDC dc, COLORREF pen, int width, const COLORREF* brush, const std::function<void()>& draw) {
  HPEN p = CreatePen(PS_SOLID, width, pen);
  HBRUSH b = brush ? CreateSolidBrush(*brush) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  HGDIOBJ op = SelectObject(dc, p);
  HGDIOBJ ob = SelectObject(dc, b);
  draw();
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(p);
  if (brush) DeleteObject(b);
}

void Box(HDC dc, int l, int t, int r, int b, COLORREF pen, COLORREF fill) {
  WithTools(dc, pen, 1, &fill, [&] { Rectangle(dc, l, t, r, b); });
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF pen, int width) {
  WithTools(dc, pen, width, nullptr, [&] {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  });
}

void Shape(HDC dc, const std::vector<POINT>& points, COLORREF pen, COLORREF fill) {
  WithTools(dc, pen, 1, &fill, [&] { Polygon(dc, points.data(), static_cast<int>(points.size())); });
}

void Cross(HDC dc, int l, int t, int r, int b, COLORREF pen, int width) {
  Line(dc, l, t, r, b, pen, width);
  Line(dc, l, b, r, t, pen, width);
}

const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(200, 0, 0),
               kGreen = RGB(0, 150, 0), kBlue = RGB(0, 0, 160), kGrey = RGB(110, 110, 110),
               kYellow = RGB(240, 200, 0);

// The pictures of ilButtons, in TButtonPicture order. Their look is ours to choose.
const std::function<void(HDC)> kButtonPictures[bpCount] = {
    [](HDC dc) {  // save: a diskette
      Box(dc, 2, 2, 14, 14, kBlue, kBlue);
      Box(dc, 4, 3, 12, 8, kWhite, kWhite);
      Box(dc, 5, 10, 11, 14, kGrey, kGrey);
    },
    [](HDC dc) {  // refresh: three quarters of a circle ending in an arrow head
      std::vector<POINT> arc;
      for (int deg = 90; deg <= 360; deg += 15) {
        const double a = deg * 3.14159265358979 / 180;
        arc.push_back({8 + static_cast<LONG>(std::lround(5 * std::cos(a))), 8 - static_cast<LONG>(std::lround(5 * std::sin(a)))});
      }
      WithTools(dc, kGreen, 2, nullptr, [&] { Polyline(dc, arc.data(), static_cast<int>(arc.size())); });
      Shape(dc, {{8, 0}, {12, 3}, {8, 6}}, kGreen, kGreen);
    },
    [](HDC dc) {  // look-up: a magnifier
      WithTools(dc, kBlue, 2, nullptr, [&] { Ellipse(dc, 2, 2, 11, 11); });
      Line(dc, 10, 10, 14, 14, kGrey, 3);
    },
    [](HDC dc) {  // quarantine: a closed box
      Box(dc, 2, 5, 14, 14, kBlack, kYellow);
      Box(dc, 1, 3, 15, 6, kBlack, kYellow);
      Line(dc, 8, 3, 8, 14, kBlack, 1);
    },
    [](HDC dc) {  // enable: a tick
      WithTools(dc, kGreen, 3, nullptr, [&] {
        POINT p[] = {{3, 8}, {6, 12}, {13, 3}};
        Polyline(dc, p, 3);
      });
    },
    [](HDC dc) {  // disable: a barred circle
      WithTools(dc, kRed, 2, nullptr, [&] { Ellipse(dc, 2, 2, 14, 14); });
      Line(dc, 4, 12, 12, 4, kRed, 2);
    },
    [](HDC dc) { Cross(dc, 3, 3, 13, 13, kRed, 3); },  // delete
    [](HDC dc) {  // repair: a spanner
      Line(dc, 3, 13, 9, 7, kGrey, 3);
      WithTools(dc, kGrey, 2, nullptr, [&] { Ellipse(dc, 8, 2, 14, 8); });
    },
    [](HDC dc) {  // quarantine all: two closed boxes, one behind the other
      Box(dc, 6, 1, 15, 8, kBlack, kYellow);
      Box(dc, 1, 6, 11, 15, kBlack, kYellow);
      Line(dc, 6, 6, 6, 15, kBlack, 1);
    },
};

// A check box picture for one state, drawn by the system so it matches the other check boxes.
void DrawState(HDC dc, int state) {
  RECT all{0, 0, kIconSize, kIconSize};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (state == csNone) return;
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

forms::TImageList* OnePicture(forms::TForm* owner, const char* name, const std::function<void(HDC)>& draw) {
  auto* list = new forms::TImageList(owner, name, kIconSize, kIconSize);
  AddPicture(list, draw);
  return list;
}

}  // namespace

TGUIShared::TGUIShared() : TForm(nullptr, "GUIShared") {
  ilStateImageList = new forms::TImageList(this, "ilStateImageList", kIconSize, kIconSize);
  for (int state = csNone; state <= csThisFolderOnly; ++state)
    AddPicture(ilStateImageList, [state](HDC dc) { DrawState(dc, state); });
  ilButtons = new forms::TImageList(this, "ilButtons", kIconSize, kIconSize);
  for (const auto& draw : kButtonPictures) AddPicture(ilButtons, draw);
  imgStart = OnePicture(this, "imgStart", [](HDC dc) { Shape(dc, {{4, 2}, {13, 8}, {4, 14}}, kGreen, kGreen); });
  imgPause = OnePicture(this, "imgPause", [](HDC dc) {
    Box(dc, 4, 3, 7, 13, kBlue, kBlue);
    Box(dc, 9, 3, 12, 13, kBlue, kBlue);
  });
  imgStop = OnePicture(this, "imgStop", [](HDC dc) { Box(dc, 3, 3, 13, 13, kRed, kRed); });
  imgCancel = OnePicture(this, "imgCancel", [](HDC dc) {
    WithTools(dc, kRed, 1, &kRed, [&] { Ellipse(dc, 1, 1, 15, 15); });
    Cross(dc, 5, 5, 11, 11, kWhite, 2);
  });
  HTMLSaveDialog = new forms::TSaveDialog(this, "HTMLSaveDialog");
  HTMLSaveDialog->DefaultExt = "htm";
  HTMLSaveDialog->Filter = "$YTK0015";
  SharedPictures() = TSharedPictures{ilButtons, imgStart, imgPause, imgStop, imgCancel};
}

TGUIShared::~TGUIShared() {
  if (SharedPictures().Buttons == ilButtons) SharedPictures() = TSharedPictures{};
}

}  // namespace ytk::app
