// Whether a form's captions fit their controls: measured in each control's own font, as the
// control draws them, so a translation that is longer than the layout shows up by name.
#pragma once

#include <string>
#include <vector>

namespace ytk::forms {

class TForm;

struct TCaptionMisfit {
  std::string Control;  // the names from the form down, "Main.gbFiles.cbRepGood"
  std::string Caption;
  std::string Problem;  // what does not fit, with the pixels needed and at hand
};

// Every caption of the form that does not fit: a label, check box, radio button, button, group
// box, panel, tab, column title or status-bar part's text wider than the room its control gives
// it (a wrapped label taller), a menu bar that takes more than one line, a captioned control
// that reaches past its parent's client area or whose text runs into a sibling. Hidden controls are left out; the
// pages of a page control are all looked at.
std::vector<TCaptionMisfit> CaptionMisfits(TForm& form);

// One line per misfit, for a test's message.
std::string DescribeMisfits(const std::vector<TCaptionMisfit>& misfits);

}  // namespace ytk::forms
