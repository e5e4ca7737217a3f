// The progress bar and the track bar.
#include "forms/ComCtrls.h"

#include <algorithm>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- progress and track bars

TProgressBar::TProgressBar(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(PROGRESS_CLASSA, kVisible, 0);
  SetRange(0, 100);
}

void TProgressBar::SetRange(int minValue, int maxValue) {
  min_ = minValue;
  // A maximum below the minimum is raised to it, so SetRange(10, 5) means 10..10. std::clamp in
  // SetPosition requires this order.
  max_ = std::max(minValue, maxValue);
  SendMessageA(Handle(), PBM_SETRANGE32, min_, max_);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)); }
void TProgressBar::SetPosition(int p) { SendMessageA(Handle(), PBM_SETPOS, std::clamp(p, min_, max_), 0); }

TTrackBar::TTrackBar(TControl* parent, std::string name, bool vertical)
    : TControl(parent, std::move(name)), vertical_(vertical) {
  CreateStdWindow(TRACKBAR_CLASSA, kVisible | WS_TABSTOP | TBS_AUTOTICKS | (vertical ? TBS_VERT : TBS_HORZ), 0);
}

void TTrackBar::SetRange(int minValue, int maxValue) {
  // The first message doesn't redraw and the second does, so the bar is repainted once, with both
  // limits in place.
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, minValue);
  SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, maxValue);
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0)); }
void TTrackBar::SetPosition(int p) { SendMessageA(Handle(), TBM_SETPOS, TRUE, p); }

// TBM_SETPOS sends no scroll message, so a simulated user move sends the parent the one that a
// dragged thumb would cause.
void TTrackBar::MoveThumb(int p) {
  if (!CanUserReach()) return;
  SetPosition(p);
  SendMessageA(GetParent(Handle()), vertical_ ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, p),
               reinterpret_cast<LPARAM>(Handle()));
}

void TTrackBar::OnScroll(WORD code) {
  // TB_ENDTRACK only marks the end of a movement that has already been reported, so it is left out
  // to avoid an extra OnChange.
  if (code != TB_ENDTRACK && OnChange) OnChange(*this);
}

}  // namespace ytk::forms
