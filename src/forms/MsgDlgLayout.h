// The program's message box without windows: its buttons, types, texts and layout arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk::forms {

// Modal results, as callers compare them.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8,
};

// Message types.
enum TMsgDlgType : int {
  mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4,
};

// Buttons as a bit set; bit N is row N of the button table.
enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
  mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbHelp = 1u << 8,
};
constexpr uint32_t mbYesNo = mbYes | mbNo;
constexpr uint32_t mbOKCancel = mbOK | mbCancel;
constexpr int kMsgDlgButtonCount = 9;

// Captions and titles, translated in place by TranslateAppTexts.
extern std::string MsgDlgButtonCaptions[kMsgDlgButtonCount];
extern std::string MsgDlgTypeTitles[4];
// The modal result of button N (the Help button has none).
int MsgDlgButtonResult(int bit);

struct TRectI {
  int left = 0, top = 0, width = 0, height = 0;
};

struct TMsgDlgLayoutIn {
  int avgCharWidth = 0;   // of the dialog font: the 52 Latin letters' width / 52
  int avgCharHeight = 0;  // height of that text
  int textWidth = 0;      // the message, word-wrapped at half the screen width
  int textHeight = 0;
  int type = mtInformation;
  uint32_t buttons = mbOK;
  int iconSize = 32;
};

struct TMsgDlgLayout {
  int clientWidth = 0, clientHeight = 0;
  bool hasIcon = false;
  TRectI icon, text;
  std::vector<int> buttonBits;  // bit of each button, left to right
  std::vector<TRectI> buttons;
};

// Dialog units to pixels, rounded as the system's MulDiv does.
int DialogUnitsToPixels(int units, int avgCharSize, int divisor);
TMsgDlgLayout LayoutMsgDlg(const TMsgDlgLayoutIn& in);

}  // namespace ytk::forms
