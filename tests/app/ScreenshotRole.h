// The end of a screenshot role (tools/forms-screenshot): the window's message loop runs until
// the helper's Done file appears (at most a minute), Ready written once the window has painted.
#pragma once

#include <string>

#include "TestUtil.h"
#include "forms/Application.h"
#include "forms/ExtCtrls.h"

namespace ytktest {

inline void RunUntilDone(const std::string& ready, const std::string& done) {
  ytk::forms::TTimer timer(nullptr, "tmWatch", 100);
  int ticks = 0;
  timer.OnTimer = [&](ytk::forms::TTimer&) {
    if (++ticks == 5) WriteFileBytes(ready, "ready");
    if (FileExists(done) || ticks > 600) ytk::forms::Application().Terminate();
  };
  timer.SetEnabled(true);
  ytk::forms::Application().Run();
}

}  // namespace ytktest
