// The log and progress objects of a thread, the two log calls and the spool file writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ytk {

// Log levels as callers use them; the main window colours lines by them.
enum LogLevel : int32_t {
  kLogPlain = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogThreat = 3,
  kLogKnownGood = 4,
  kLogError = 10,
  kLogDebug = 11,
};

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

// Process-wide; the start-up parameter "DEBUG" switches it on.
extern bool DebugMode;

// For the calling thread: no spool file, a new logger and a new progress object.
void InitLogSystem();

// Fires the thread's OnLog with the untranslated text, then appends the translated line to the
// spool file when one is set. A thread without a log system logs nothing. A control character
// of the text (CR, LF, TAB, ...) is written as "#" and its number (CR LF as "#13#10"): a log
// line stays one line whatever name it holds.
void AddToLog(const std::string& text, int32_t level);
// Fires the thread's OnDebugLog with control characters written as AddToLog writes them, only
// with DebugMode on.
void AddToDebugLog(const std::string& text);
// Appends Text and CR LF to the thread's spool file; a failure loses the line silently.
void WriteToSpoolLog(const std::string& text);

}  // namespace ytk
