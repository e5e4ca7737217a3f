// Colours, fonts, the canvas and buffered painting: what controls draw with.
#include "forms/Controls.h"

#include <map>
#include <mutex>
#include <tuple>

namespace ytk::forms {

// ---- colours and fonts

TColor ColorToRGB(TColor c, int sysColorIndex) { return c == clDefault ? GetSysColor(sysColorIndex) : c; }

// Each distinct font is created once and kept in the map, so callers share the handle and must not
// delete it. The lock spans lookup and creation, which stops two threads from creating the same
// font twice.
HFONT FontHandle(const TFont& font) {
  struct Key {
    TFont f;
    bool operator<(const Key& o) const {
      return std::tie(f.Name, f.Height, f.Charset, f.Bold, f.Italic, f.Underline, f.FixedPitch) <
             std::tie(o.f.Name, o.f.Height, o.f.Charset, o.f.Bold, o.f.Italic, o.f.Underline, o.f.FixedPitch);
    }
  };
  static std::mutex lock;
  static std::map<Key, HFONT> fonts;
  std::lock_guard<std::mutex> g(lock);
  Key k{font};
  // Colour is no part of a GDI font and the comparison skips it, so fonts that differ only in
  // colour share one handle.
  k.f.Color = clDefault;
  auto it = fonts.find(k);
  if (it != fonts.end()) return it->second;
  LOGFONTA lf{};
  lf.lfHeight = font.Height;
  lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.Italic;
  lf.lfUnderline = font.Underline;
  lf.lfCharSet = font.Charset;
  lf.lfQuality = DEFAULT_QUALITY;
  if (font.FixedPitch) {
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // A grid of one cell per character (the script editor): strokes stay whole pixels of the
    // text's colour, as thin as the face draws them, instead of fading into the background.
    lf.lfQuality = NONANTIALIASED_QUALITY;
  }
  // Copies at most LF_FACESIZE - 1 characters plus the terminator; a longer name is cut, not
  // refused.
  lstrcpynA(lf.lfFaceName, font.Name.c_str(), LF_FACESIZE);
  HFONT h = CreateFontIndirectA(&lf);
  // The stock font is cached under this key too, so a failed creation is not tried again.
  if (!h) h = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts[k] = h;
  return h;
}

TEXTMETRICA FontMetrics(HWND hwnd, const TFont& font) {
  TEXTMETRICA tm{};
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, FontHandle(font));
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return tm;
}

bool IsFixedPitchFont(HWND hwnd, const TFont& font) {
  // The bit's name reads backwards: set means a variable pitch.
  return (FontMetrics(hwnd, font).tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

// Empty text is measured as one space, so the height is still a full line, but the width is then
// not 0. Without DT_NOPREFIX an ampersand counts as a prefix: "A&B" measures as "AB".
SIZE TextExtent(HWND hwnd, const TFont& font, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, FontHandle(font));
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return {r.right, r.bottom};
}

// The answer is not limited to first..last: page up from 3 with a page of 10 gives -7, so the
// caller must clamp it. Codes without a case, such as SB_ENDSCROLL, leave the position as it is.
int ScrollRequest(HWND hwnd, int bar, WPARAM wp, int pos, int line, int page, int first, int last) {
  switch (LOWORD(wp)) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The message itself carries only 16 bits of the thumb position; the scroll info has all 32.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      return GetScrollInfo(hwnd, bar, &si) ? si.nTrackPos : pos;
    }
    case SB_TOP: return first;
    case SB_BOTTOM: return last;
  }
  return pos;
}

// A negative GetKeyState means the key is down, as of the message being handled rather than this
// instant.
int KeyShiftState() {
  int s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  return s;
}

// ---- canvas

TCanvas::~TCanvas() {
  // The device context must outlive the canvas, because its first font is put back here.
  if (oldFont_) SelectObject(dc_, oldFont_);
}

void TCanvas::Select() {
  HGDIOBJ prev = SelectObject(dc_, FontHandle(Font));
  // Only the first replaced font is kept; later calls replace fonts selected by this canvas, which
  // must not be restored at the end.
  if (!oldFont_) oldFont_ = prev;
  SetTextColor(dc_, ColorToRGB(Font.Color, COLOR_WINDOWTEXT));
  SetBkMode(dc_, TRANSPARENT);
}

void TCanvas::FillRect(const RECT& r) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(BrushColor, COLOR_WINDOW));
  ::FillRect(dc_, &r, b);
  DeleteObject(b);
}

// The frame takes the font's colour, not BrushColor.
void TCanvas::FrameRect(const RECT& r) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Font.Color, COLOR_WINDOWTEXT));
  ::FrameRect(dc_, &r, b);
  DeleteObject(b);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Select();
  ::TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
}

void TCanvas::TextRect(const RECT& r, int x, int y, const std::string& text) {
  Select();
  ExtTextOutA(dc_, x, y, ETO_CLIPPED, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
}

// Leaves the canvas font and colour selected in the device context, so a direct GDI text call can
// follow.
int TCanvas::TextWidth(const std::string& text) {
  Select();
  SIZE sz{};
  GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

int TCanvas::TextHeight(const std::string& text) {
  Select();
  SIZE sz{};
  GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &sz);
  return sz.cy;
}

// ---- buffered paint

TBufferedPaint::TBufferedPaint(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)), mem_(CreateCompatibleDC(dc_)) {
  GetClientRect(hwnd, &client_);
  // An empty client area would otherwise ask for a bitmap of size 0, which GDI answers with a
  // monochrome one.
  bmp_ = CreateCompatibleBitmap(dc_, std::max<LONG>(client_.right, 1), std::max<LONG>(client_.bottom, 1));
  oldBmp_ = SelectObject(mem_, bmp_);
  oldFont_ = GetCurrentObject(mem_, OBJ_FONT);
  SetBkMode(mem_, TRANSPARENT);
}

// The finished picture is copied first, while both contexts are valid. The bitmap must then be
// deselected before it can be deleted, and EndPaint comes last because it ends the use of dc_.
TBufferedPaint::~TBufferedPaint() {
  BitBlt(dc_, 0, 0, client_.right, client_.bottom, mem_, 0, 0, SRCCOPY);
  SelectObject(mem_, oldFont_);
  SelectObject(mem_, oldBmp_);
  DeleteObject(bmp_);
  DeleteDC(mem_);
  EndPaint(hwnd_, &ps_);
}

}  // namespace ytk::forms
