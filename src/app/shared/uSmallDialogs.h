// What the small modal dialogs share: translated when made, centred, keys previewed (F1 opens
// the form's help topic).
#pragma once

#include "forms/Forms.h"

namespace ytk::app {

void PrepareSmallDialog(forms::TForm& form);

}  // namespace ytk::app
