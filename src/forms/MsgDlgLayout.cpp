// Layout of the message box in dialog units (a quarter and an eighth of the font's average
// character size), kept free of windows so the arithmetic is tested on every host.
#include "forms/MsgDlgLayout.h"

#include <algorithm>

namespace ytk::forms {

// Computes the geometry of a message box without creating a window. LayoutMsgDlg scales
// dialog-unit constants to pixels through DialogUnitsToPixels, sizes the client area from the
// measured text and icon, then adds a centred button row and widens the box if the row needs it.
// Button numbers are bit positions in the request mask, and the caption and result tables share
// that numbering, so their orders must change together.
std::string MsgDlgButtonCaptions[kMsgDlgButtonCount] = {
    "&$YTK1585", "&$YTK1586", "&$YTK1587", "&$YTK0612", "&$YTK1588",
    "&$YTK1589", "&$YTK1590", "&$YTK0154", "&$YTK1593",
};

std::string MsgDlgTypeTitles[4] = {"$YTK1594", "$YTK1595", "$YTK1596", "$YTK1597"};

int MsgDlgButtonResult(int bit) {
  static const int kResults[kMsgDlgButtonCount] = {mrYes, mrNo,     mrOk,  mrCancel, mrAbort,
                                                   mrRetry, mrIgnore, mrAll, mrNone};
  // A bit outside the table gives mrNone, the same answer as the last row.
  return bit >= 0 && bit < kMsgDlgButtonCount ? kResults[bit] : mrNone;
}

namespace {
constexpr int kHorzMargin = 8;
constexpr int kVertMargin = 6;
constexpr int kHorzSpacing = 8;
constexpr int kVertSpacing = 8;
constexpr int kButtonWidth = 55;
constexpr int kButtonHeight = 16;
constexpr int kButtonSpacing = 8;
}  // namespace

int DialogUnitsToPixels(int units, int avgCharSize, int divisor) {
  if (divisor <= 0) return 0;
  long long p = static_cast<long long>(units) * avgCharSize;
  // Half the divisor is added away from zero, so halves round outwards: 55 units at width 6 give
  // 330 / 4, computed as 332 / 4 = 83.
  long long r = (p >= 0 ? p + divisor / 2 : p - divisor / 2) / divisor;
  return static_cast<int>(r);
}

TMsgDlgLayout LayoutMsgDlg(const TMsgDlgLayoutIn& in) {
  auto hx = [&](int u) { return DialogUnitsToPixels(u, in.avgCharWidth, 4); };
  auto vy = [&](int u) { return DialogUnitsToPixels(u, in.avgCharHeight, 8); };
  const int horzMargin = hx(kHorzMargin), vertMargin = vy(kVertMargin);
  const int horzSpacing = hx(kHorzSpacing), vertSpacing = vy(kVertSpacing);
  const int buttonWidth = hx(kButtonWidth), buttonHeight = vy(kButtonHeight);
  const int buttonSpacing = hx(kButtonSpacing);

  TMsgDlgLayout out;
  out.hasIcon = in.type != mtCustom;
  int textW = std::max(0, in.textWidth);
  int textH = std::max(0, in.textHeight);
  if (out.hasIcon) {
    out.clientWidth = textW + in.iconSize + horzSpacing + 2 * horzMargin;
    textH = std::max(textH, in.iconSize);
  } else {
    // Without an icon the text still starts one margin in, which leaves two margins on its right.
    out.clientWidth = textW + 3 * horzMargin;
  }
  out.clientHeight = textH + buttonHeight + vertSpacing + 2 * vertMargin;

  if (out.hasIcon) out.icon = {horzMargin, vertMargin, in.iconSize, in.iconSize};
  out.text = {horzMargin + (out.hasIcon ? in.iconSize + horzSpacing : 0), vertMargin, textW, textH};

  for (int bit = 0; bit < kMsgDlgButtonCount; ++bit)
    if (in.buttons & (1u << bit)) out.buttonBits.push_back(bit);
  const int n = static_cast<int>(out.buttonBits.size());
  const int rowWidth = n > 0 ? n * buttonWidth + (n - 1) * buttonSpacing : 0;
  // A row wider than the text area widens the box. Only the client width grows; the text rectangle
  // keeps its place and size.
  if (rowWidth > out.clientWidth - 2 * horzMargin) out.clientWidth = rowWidth + 2 * horzMargin;
  int x = (out.clientWidth - rowWidth) / 2;
  const int top = vertMargin + textH + vertSpacing;
  for (int i = 0; i < n; ++i) {
    out.buttons.push_back({x, top, buttonWidth, buttonHeight});
    x += buttonWidth + buttonSpacing;
  }
  return out;
}

}  // namespace ytk::forms
