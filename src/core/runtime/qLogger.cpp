// The log and progress objects.
#include "core/runtime/qLogger.h"

namespace ytk {

// Passes log text and progress figures to the event that is set, or drops them when none is;
// progress counters change before their event fires.
void TLogger::DoLog(const std::string& text, int32_t level) const {
  if (OnLog) OnLog(text, level);
}

void TLogger::DoDebugLog(const std::string& text) const {
  if (OnDebugLog) OnDebugLog(text);
}

void TLogger::GetLogLines(std::vector<std::string>& list) const {
  if (OnLogList) OnLogList(list);
}

void TqProgress::Step(int32_t n) {
  Position += n;
  // With Max 10 and Position 9, Step(3) reports 12 of 12.
  if (Position > Max) Max = Position;
  DoProgress();
}

void TqProgress::AddMax(int32_t n) {
  if (n < 0) return;
  Max += n;
  // SetMax may have left Max below Position: from 5 against 20, AddMax(3) gives 8, raised to 20.
  if (Position > Max) Max = Position;
  DoProgress();
}

void TqProgress::DoProgress() const {
  if (OnProgress) OnProgress(Max, Position);
}

}  // namespace ytk
