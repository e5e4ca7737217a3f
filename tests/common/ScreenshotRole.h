// The end of a screenshot role (tools/forms-screenshot): the window's message loop runs until
// the helper's Done file appears (at most a minute), Ready written once the window has painted.
#pragma once

#include <windows.h>

#include <string>

#include "TestUtil.h"
#include "forms/Application.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"

namespace ytktest {

inline void RunUntilDone(const std::string& ready, const std::string& done) {
  ytk::forms::TTimer timer(nullptr, "tmWatch", 100);
  int ticks = 0;
  timer.OnTimer = [&](ytk::forms::TTimer&) {
    if (++ticks == 5) {
      // Whatever is still waiting for its paint (a busy start, a loaded machine) is drawn now,
      // so the picture is not taken of an empty window.
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND w, LPARAM) {
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return TRUE;
          },
          0);
      GdiFlush();
      WriteFileBytes(ready, "ready");
    }
    if (FileExists(done) || ticks > 600) ytk::forms::Application().Terminate();
  };
  timer.SetEnabled(true);
  ytk::forms::Application().Run();
}

// A role's window shown until Done appears.
inline int ShowUntilDone(ytk::forms::TForm& form, const std::string& ready, const std::string& done) {
  form.Show();
  RunUntilDone(ready, done);
  return 0;
}

}  // namespace ytktest
