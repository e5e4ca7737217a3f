// The status bar.
#include "forms/ComCtrls.h"

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- status bar

TStatusBar::TStatusBar(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  // The two CCS styles stop the bar from placing and sizing itself, which leaves its position to
  // SetBounds and SetAlign.
  CreateStdWindow(STATUSCLASSNAMEA, kVisible | SBARS_SIZEGRIP | CCS_NOPARENTALIGN | CCS_NORESIZE, 0);
  SetBounds(0, 0, 100, std::abs(Font().Height) + 10);
  SetAlign(TAlign::Bottom);
}

void TStatusBar::SetPanels(const std::vector<int>& widths) {
  widths_ = widths;
  ApplyParts();
}

int TStatusBar::PartWidthFor(const std::string& text) const {
  // The part's text margins and frame, as the fit check measures them, with room to spare.
  constexpr int kPartRoom = 12;
  return static_cast<int>(TextExtent(Handle(), Font(), text).cx) + kPartRoom;
}

// Turns panel widths into the right edges that SB_SETPARTS expects. Widths {100, 50, -1} become
// edges {100, 150, -1}, where -1 reaches to the end of the bar.
void TStatusBar::ApplyParts() {
  if (widths_.empty()) return;
  std::vector<int> edges;
  int x = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    if (widths_[i] < 0 || i + 1 == widths_.size()) {
      edges.push_back(widths_[i] < 0 ? -1 : x + widths_[i]);
      // A negative width takes all the remaining room, so the widths after it get no part.
      if (widths_[i] < 0) break;
      continue;
    }
    x += widths_[i];
    edges.push_back(x);
  }
  SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

std::string TStatusBar::PanelText(int index) const {
  if (index < 0 || index >= PanelCount()) return std::string();
  // The low word is the length; the high word holds the drawing style and must be cut off.
  LRESULT len = LOWORD(SendMessageA(Handle(), SB_GETTEXTLENGTHA, index, 0));
  // One more byte for the terminating zero that SB_GETTEXTA writes, removed again below.
  std::string s(static_cast<size_t>(len) + 1, '\0');
  SendMessageA(Handle(), SB_GETTEXTA, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(len));
  return s;
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
  if (index < 0 || index >= PanelCount()) return;
  SendMessageA(Handle(), SB_SETTEXTA, index, reinterpret_cast<LPARAM>(text.c_str()));
}

void TStatusBar::SetSimplePanel(bool on) {
  simple_ = on;
  SendMessageA(Handle(), SB_SIMPLE, on, 0);
  // The simple text has its own slot in the control, and SetSimpleText doesn't send it while the
  // mode is off, so it is sent on entry.
  if (on) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  if (simple_) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

bool TStatusBar::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The edges are sent again after a resize, and the message still goes on to the base class.
  if (msg == WM_SIZE) ApplyParts();
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
