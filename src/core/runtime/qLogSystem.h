// The log levels, the two log calls of a thread and the spool file writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// Appends Text and CR LF to the thread's spool file through the installed spool writer; a
// failure loses the line silently. A file that refuses the line (a link planted at its name)
// ends the spool, with the writer's reason logged once.
void WriteToSpoolLog(const std::string& text);

// Appends Bytes to the spool file File. True when written, and when the write failed: the line
// is lost. False, with the log line saying why in Refusal, when the file refused it.
using TSpoolWriter = bool (*)(const std::string& file, const std::string& bytes, std::string* refusal);
// Sets the writer of every thread's spool file; the log lies below the file room, which brings
// its own (core/files/qFileWriter.h InstallSpoolFileWriter). Without one nothing is spooled.
void SetSpoolWriter(TSpoolWriter writer);

// Text with every control character (below 0x20, and 0x7F) written as '#' and its number, as a
// script literal writes it: a name from the machine can then neither break a line of the log nor
// end a line of a .reg file.
std::string VisibleControlChars(std::string_view text);

}  // namespace ytk
