// The two log calls and the spool writer.
#include "core/runtime/qLogSystem.h"

#include <atomic>

#include "core/runtime/qTranslate.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {

bool DebugMode = false;

namespace {
std::atomic<TSpoolWriter> g_spoolWriter{nullptr};
}  // namespace

void InitLogSystem() {
  ThreadContext& c = ThreadCtx();
  c.SpoolLogFile.clear();
  c.Logger = std::make_unique<TLogger>();
  c.Progress = std::make_unique<TqProgress>();
}

void AddToLog(const std::string& text, int32_t level) {
  ThreadContext& c = ThreadCtx();
  // Foreign threads (interception handlers) have no logger and must never log through here.
  if (!c.Logger) return;
  // Names from the machine go into log lines as they are; a line break in one would start a line
  // of its own in the log and in a saved log, which a name could make look like one of ours.
  const std::string line = VisibleControlChars(text);
  // The log window and the spool file take the language's texts as they are, whatever report
  // this thread is building.
  TKeyTextsAsWritten plain;
  c.Logger->DoLog(line, level);
  if (!c.SpoolLogFile.empty()) WriteToSpoolLog(TranslateStr(line));
}

void AddToDebugLog(const std::string& text) {
  ThreadContext& c = ThreadCtx();
  if (!DebugMode || !c.Logger) return;
  TKeyTextsAsWritten plain;
  c.Logger->DoDebugLog(VisibleControlChars(text));
}

void WriteToSpoolLog(const std::string& text) {
  const std::string& name = ThreadCtx().SpoolLogFile;
  const TSpoolWriter writer = g_spoolWriter.load();
  if (name.empty() || !writer) return;
  std::string refusal;
  if (writer(name, text + "\r\n", &refusal)) return;
  // A link planted at the spool file's name: the spool stops, and the log says why, once.
  ThreadCtx().SpoolLogFile.clear();
  AddToLog(refusal, kLogWarning);
}

void SetSpoolWriter(TSpoolWriter writer) { g_spoolWriter.store(writer); }

std::string VisibleControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) out += "#" + std::to_string(b);
    else out += c;
  }
  return out;
}

}  // namespace ytk
