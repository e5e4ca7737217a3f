// The splitter.
#include "forms/ComCtrls.h"

#include <algorithm>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- splitter

TSplitter::TSplitter(TControl* parent, std::string name, TAlign align) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible, 0, parent ? parent->Handle() : nullptr);
  SetBounds(0, 0, 4, 4);
  SetAlign(align);
}

TControl* TSplitter::Neighbour() const {
  if (!Parent()) return nullptr;
  const auto& sib = Parent()->Controls();
  auto self = std::find(sib.begin(), sib.end(), this);
  // The control aligned the same way just before the splitter is the one it resizes.
  for (auto it = self; it != sib.begin();) {
    // Stepping back before the test keeps the splitter itself out of the search. Hidden controls
    // are passed over, and with no match the splitter moves nothing.
    --it;
    if ((*it)->Align() == Align() && (*it)->Visible()) return *it;
  }
  return nullptr;
}

void TSplitter::MoveBy(int delta) {
  TControl* n = Neighbour();
  if (!n || delta == 0) return;
  switch (Align()) {
    case TAlign::Left:
      n->SetBounds(n->Left(), n->Top(), std::max(MinSize, n->Width() + delta), n->Height());
      break;
    case TAlign::Right:
      // On the right and bottom sides the sign turns round: dragging 20 pixels to the right
      // shrinks a 200-pixel neighbour to 180.
      n->SetBounds(n->Left(), n->Top(), std::max(MinSize, n->Width() - delta), n->Height());
      break;
    case TAlign::Top:
      n->SetBounds(n->Left(), n->Top(), n->Width(), std::max(MinSize, n->Height() + delta));
      break;
    case TAlign::Bottom:
      n->SetBounds(n->Left(), n->Top(), n->Width(), std::max(MinSize, n->Height() - delta));
      break;
    default:
      return;
  }
  // Reported after the resize, even if MinSize held the neighbour at its former size.
  if (OnMoved) OnMoved(*this);
}

bool TSplitter::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  bool horizontal = Align() == TAlign::Left || Align() == TAlign::Right;
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(horizontal ? IDC_SIZEWE : IDC_SIZENS)));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      // Screen coordinates, as on release, so the difference doesn't depend on where the
      // splitter's window lies.
      GetCursorPos(&down_);
      dragging_ = true;
      SetCapture(Handle());
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (dragging_) {
        // ReleaseCapture triggers WM_CAPTURECHANGED, which clears the flag as well; down_ stays
        // untouched, so the distance can still be computed after it.
        dragging_ = false;
        ReleaseCapture();
        POINT p;
        GetCursorPos(&p);
        MoveBy(horizontal ? p.x - down_.x : p.y - down_.y);
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      // Losing the capture in mid-drag cancels it: the later button release finds the flag cleared
      // and resizes nothing.
      dragging_ = false;
      return false;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
