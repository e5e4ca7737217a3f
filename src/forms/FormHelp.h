// Windows only. F1 of a window: its help topic.
#pragma once

#include <windows.h>

#include "forms/Application.h"
#include "forms/Forms.h"

namespace ytk::forms {

// F1 anywhere in Form opens the topic of its help keyword through the application's help handler
// (an empty keyword: the help file's start page) and is consumed, so no control acts on it too.
inline void HelpOnF1(TForm& form) {
  form.KeyPreview = true;
  form.OnKeyDown = [&form](TControl&, uint16_t& key, int) {
    if (key != VK_F1) return;
    key = 0;
    Application().HelpKeyword(form.HelpKeyword);
  };
}

}  // namespace ytk::forms
