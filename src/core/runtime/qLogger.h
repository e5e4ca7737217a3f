// The log and progress objects a thread's context holds: events the windows set, fired by the
// log calls (core/runtime/qLogSystem.h) and the scans' progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ytk {

class TLogger {
 public:
  using LogEvent = std::function<void(const std::string& text, int32_t level)>;
  using DebugLogEvent = std::function<void(const std::string& text)>;
  using LogListEvent = std::function<void(std::vector<std::string>& list)>;

  void DoLog(const std::string& text, int32_t level) const;
  void DoDebugLog(const std::string& text) const;
  // Asks the receiver to append every line it holds to List.
  void GetLogLines(std::vector<std::string>& list) const;

  void SetOnLog(LogEvent e) { OnLog = std::move(e); }
  void SetOnDebugLog(DebugLogEvent e) { OnDebugLog = std::move(e); }
  void SetOnLogList(LogListEvent e) { OnLogList = std::move(e); }

  LogEvent OnLog;
  DebugLogEvent OnDebugLog;
  LogListEvent OnLogList;
};

class TqProgress {
 public:
  using ProgressEvent = std::function<void(int32_t max, int32_t position)>;

  // Position += N (N may be negative); Max follows Position upwards; fires the event.
  void Step(int32_t n);
  // Ignored for N < 0 (no event); else Max += N, raised to Position when below; fires the event.
  void AddMax(int32_t n);
  // Max := N without an event; Max may stay below Position until the next Step or AddMax.
  void SetMax(int32_t n) { Max = n; }
  void DoProgress() const;
  void SetOnProgress(ProgressEvent e) { OnProgress = std::move(e); }

  int32_t Max = 0;
  int32_t Position = 0;
  ProgressEvent OnProgress;
};

}  // namespace ytk
