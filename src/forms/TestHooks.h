// What lets tests drive the windows without a person: answers for modal forms and message
// boxes, chosen names for file dialogs, a hook that fails a test instead of waiting on a box
// nobody answers, and an injectable tick source.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ytk::forms {

class TForm;

// With no-person mode on, every modal form, message box, file dialog and pop-up menu takes
// its answer from the queues below; one without an answer reports through the unanswered
// hook and ends at once as cancelled.
void SetNoPersonMode(bool on);
bool NoPersonMode();
void SetUnansweredHook(std::function<void(const std::string& what)> hook);

// The program runs with nobody at the screen (a start-up script, a hidden window): a message
// box or modal form is not shown; its text is logged and it answers as Escape would (Cancel,
// else No, else OK). No-person mode, when on, decides instead.
void SetUnattendedRun(bool on);
bool UnattendedRun();

// The next modal form ends by clicking its visible, enabled button of this modal result.
void QueueModalResult(int modalResult);
// The next modal form is closed through its system menu, as a user would.
void QueueSystemClose();
// The next modal form is handed to Action while its loop runs (set controls, click a button).
void QueueModalAction(std::function<void(TForm& form)> action);
// The next file or folder dialog answers Name; nullopt answers Cancel.
void QueueFileDialogAnswer(std::optional<std::string> name);
// Answers still waiting (a test checks that all of its answers were used).
size_t PendingModalAnswers();
size_t PendingFileDialogAnswers();
void ClearAnswers();

// Milliseconds since some start; tests replace the source to control remaining-time arithmetic.
uint64_t TickCount();
void SetTickSource(std::function<uint64_t()> source);  // empty: the system's clock

// Used by the layer itself.
struct TModalAnswer {
  enum Kind { kResult, kSystemClose, kAction } kind = kResult;
  int modalResult = 0;
  std::function<void(TForm& form)> action;
};
std::optional<TModalAnswer> TakeModalAnswer();
// nullopt: no answer queued; otherwise the queued answer (itself nullopt for Cancel).
std::optional<std::optional<std::string>> TakeFileDialogAnswer();
void ReportUnanswered(const std::string& what);

}  // namespace ytk::forms
