// The check-mark commands of the hit lists: all, none, inverted.
#pragma once

#include "forms/ComCtrls.h"

namespace ytk::app {

enum class TListMarks { All, None, Invert };

inline void MarkListItems(forms::TListView& list, TListMarks how) {
  for (int i = 0; i < list.Count(); ++i) {
    forms::TListItem* it = list.Item(i);
    it->SetChecked(how == TListMarks::All ? true : how == TListMarks::None ? false : !it->Checked());
  }
}

}  // namespace ytk::app
