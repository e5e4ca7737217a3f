// The log levels, the two log calls of a thread and the spool file writer.
#pragma once

#include <cstdint>
#include <string>

#include "core/runtime/qLogger.h"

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
