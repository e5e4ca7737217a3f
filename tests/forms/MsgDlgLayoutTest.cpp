// The message box layout arithmetic, on every host.
#include <gtest/gtest.h>

#include "forms/MsgDlgLayout.h"

namespace ytk::forms {
namespace {

// 6 x 13 pixels: the average character of an 8-point sans serif at 96 dots per inch.
TMsgDlgLayoutIn Input(int type, uint32_t buttons, int textW, int textH) {
  TMsgDlgLayoutIn in;
  in.avgCharWidth = 6;
  in.avgCharHeight = 13;
  in.type = type;
  in.buttons = buttons;
  in.textWidth = textW;
  in.textHeight = textH;
  return in;
}

TEST(MsgDlgLayout, DialogUnitsRoundAsMulDiv) {
  EXPECT_EQ(DialogUnitsToPixels(8, 6, 4), 12);
  EXPECT_EQ(DialogUnitsToPixels(6, 13, 8), 10);   // 9.75
  EXPECT_EQ(DialogUnitsToPixels(55, 6, 4), 83);   // 82.5 rounds up
  EXPECT_EQ(DialogUnitsToPixels(16, 13, 8), 26);
  EXPECT_EQ(DialogUnitsToPixels(1, 5, 0), 0);
}

TEST(MsgDlgLayout, Table) {
  // Margins 12 x 10, spacing 12 x 13, buttons 83 x 26 with 12 between them.
  struct Row {
    const char* name;
    int type;
    uint32_t buttons;
    int textW, textH;
    int clientW, clientH;
    bool icon;
    int textLeft, textHeight;
    int firstButtonLeft, buttonTop;
  };
  const Row kRows[] = {
      // W + 32 + spacing + 2 margins; one short line still gets 32 next to the icon.
      {"one line next to an icon", mtInformation, mbOK, 200, 13, 200 + 32 + 12 + 24, 32 + 26 + 13 + 20, true, 12 + 32 + 12,
       32, (268 - 83) / 2, 10 + 32 + 13},
      // Custom type: no icon, W + 3 margins, the text keeps its own height.
      {"custom has no icon", mtCustom, mbOK, 200, 13, 200 + 36, 13 + 26 + 13 + 20, false, 12, 13, (236 - 83) / 2,
       10 + 13 + 13},
      {"tall text keeps its height", mtWarning, mbYesNo, 300, 80, 300 + 32 + 12 + 24, 80 + 26 + 13 + 20, true, 56, 80,
       (368 - (2 * 83 + 12)) / 2, 10 + 80 + 13},
      // Nine buttons: 9*83 + 8*12 = 843 > client, so the client grows to 843 + 2 margins.
      {"wide button row grows the client", mtError, 0x1FF, 50, 13, 843 + 24, 32 + 26 + 13 + 20, true, 56, 32, 12,
       10 + 32 + 13},
      {"no buttons", mtConfirmation, 0, 100, 13, 100 + 32 + 12 + 24, 32 + 26 + 13 + 20, true, 56, 32, -1, -1},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    TMsgDlgLayout lay = LayoutMsgDlg(Input(r.type, r.buttons, r.textW, r.textH));
    EXPECT_EQ(lay.clientWidth, r.clientW);
    EXPECT_EQ(lay.clientHeight, r.clientH);
    EXPECT_EQ(lay.hasIcon, r.icon);
    EXPECT_EQ(lay.text.left, r.textLeft);
    EXPECT_EQ(lay.text.top, 10);
    EXPECT_EQ(lay.text.height, r.textHeight);
    if (r.icon) {
      EXPECT_EQ(lay.icon.left, 12);
      EXPECT_EQ(lay.icon.top, 10);
      EXPECT_EQ(lay.icon.width, 32);
    }
    if (r.firstButtonLeft >= 0) {
      ASSERT_FALSE(lay.buttons.empty());
      EXPECT_EQ(lay.buttons[0].left, r.firstButtonLeft);
      EXPECT_EQ(lay.buttons[0].top, r.buttonTop);
      EXPECT_EQ(lay.buttons[0].width, 83);
      EXPECT_EQ(lay.buttons[0].height, 26);
      // Centred: the same room on both sides (within the odd pixel).
      int right = lay.clientWidth - (lay.buttons.back().left + lay.buttons.back().width);
      EXPECT_LE(std::abs(right - lay.buttons[0].left), 1);
    } else {
      EXPECT_TRUE(lay.buttons.empty());
    }
  }
}

TEST(MsgDlgLayout, ButtonsInBitOrderWithoutOverlap) {
  TMsgDlgLayout lay = LayoutMsgDlg(Input(mtConfirmation, mbHelp | mbCancel | mbYes | mbAll, 100, 13));
  ASSERT_EQ(lay.buttonBits.size(), 4u);
  EXPECT_EQ(lay.buttonBits[0], 0);  // Yes
  EXPECT_EQ(lay.buttonBits[1], 3);  // Cancel
  EXPECT_EQ(lay.buttonBits[2], 7);  // All
  EXPECT_EQ(lay.buttonBits[3], 8);  // Help
  for (size_t i = 1; i < lay.buttons.size(); ++i)
    EXPECT_EQ(lay.buttons[i].left, lay.buttons[i - 1].left + 83 + 12);
  EXPECT_GE(lay.buttons[0].left, 12);
  EXPECT_LE(lay.buttons.back().left + 83, lay.clientWidth - 12);
}

TEST(MsgDlgLayout, ResultsOfTheNineButtons) {
  const int kExpected[] = {6, 7, 1, 2, 3, 4, 5, 8, 0};
  for (int bit = 0; bit < kMsgDlgButtonCount; ++bit) {
    SCOPED_TRACE(bit);
    EXPECT_EQ(MsgDlgButtonResult(bit), kExpected[bit]);
  }
  EXPECT_EQ(MsgDlgButtonResult(9), 0);
  EXPECT_EQ(MsgDlgButtonResult(-1), 0);
  EXPECT_EQ(mbYesNo, 3u);
  EXPECT_EQ(mbOK, 4u);
  EXPECT_EQ(mbOKCancel, 12u);
}

}  // namespace
}  // namespace ytk::forms
