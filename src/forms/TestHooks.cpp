// Answer queues and the tick source.
#include "forms/TestHooks.h"

#include <chrono>
#include <deque>

#include "core/runtime/qLogSystem.h"

namespace ytk::forms {

namespace {
// Process-wide state behind the hooks: mode flags, two first-in, first-out queues of answers, and
// replaceable functions for unanswered prompts and for time. Results, system closes and actions
// share one queue, so modal forms get them in the order they were queued, whatever their kind;
// file dialogs have their own queue. Taking an answer removes it, so each one serves once.
bool g_noPerson = false;
bool g_unattended = false;
std::function<void(const std::string&)> g_unanswered;
std::deque<TModalAnswer> g_modal;
std::deque<std::optional<std::string>> g_files;
std::function<uint64_t()> g_ticks;
}  // namespace

void SetNoPersonMode(bool on) { g_noPerson = on; }
bool NoPersonMode() { return g_noPerson; }
void SetUnattendedRun(bool on) { g_unattended = on; }
bool UnattendedRun() { return g_unattended; }
void SetUnansweredHook(std::function<void(const std::string&)> hook) { g_unanswered = std::move(hook); }

void QueueModalResult(int modalResult) {
  TModalAnswer a;
  a.kind = TModalAnswer::kResult;
  a.modalResult = modalResult;
  g_modal.push_back(std::move(a));
}

void QueueSystemClose() {
  TModalAnswer a;
  a.kind = TModalAnswer::kSystemClose;
  g_modal.push_back(std::move(a));
}

void QueueModalAction(std::function<void(TForm&)> action) {
  TModalAnswer a;
  a.kind = TModalAnswer::kAction;
  a.action = std::move(action);
  g_modal.push_back(std::move(a));
}

void QueueFileDialogAnswer(std::optional<std::string> name) { g_files.push_back(std::move(name)); }
size_t PendingModalAnswers() { return g_modal.size(); }
size_t PendingFileDialogAnswers() { return g_files.size(); }

// Drops waiting answers only; the modes, the hook and the tick source stay as set.
void ClearAnswers() {
  g_modal.clear();
  g_files.clear();
}

std::optional<TModalAnswer> TakeModalAnswer() {
  if (g_modal.empty()) return std::nullopt;
  TModalAnswer a = std::move(g_modal.front());
  g_modal.pop_front();
  return a;
}

std::optional<std::optional<std::string>> TakeFileDialogAnswer() {
  if (g_files.empty()) return std::nullopt;
  std::optional<std::string> a = std::move(g_files.front());
  g_files.pop_front();
  return a;
}

void ReportUnanswered(const std::string& what) {
  AddToLog("No answer queued for " + what, kLogError);
  // The hook comes after the log entry, so the entry is there even if the hook throws.
  if (g_unanswered) g_unanswered(what);
}

uint64_t TickCount() {
  if (g_ticks) return g_ticks();
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set, so differences between two calls
  // stay usable.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(std::function<uint64_t()> source) { g_ticks = std::move(source); }

}  // namespace ytk::forms
