// The application object: message loop, termination, title, help, exceptions and the calls
// from other threads into the GUI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ytk::forms {

class TForm;

class TApplication {
 public:
  // Runs the loop until Terminate; returns the exit code of WM_QUIT.
  int Run();
  // Dispatches every waiting message and returns.
  void ProcessMessages();
  // Dispatches one message, waiting for one when none is queued.
  void HandleMessage();
  // Every pumping loop ends when it sees this; the WM_QUIT it posts is kept for the outer loop.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Tests run several loops in one process.
  void ResetTerminated();

  std::string Title;
  std::string Hint;
  TForm* MainForm = nullptr;
  // Off: Run leaves the main form as it is (a program that starts hidden).
  bool ShowMainForm = true;
  int HintHidePause = 2500;

  // F1 of a form with a help keyword: OnHelp when set and it answers true, else the help file.
  std::function<bool(const std::string& keyword)> OnHelp;
  void HelpKeyword(const std::string& keyword);
  // Shows the error of an exception a guard caught (OnException when set, else the error box);
  // from another thread the GUI thread shows it when it next pumps.
  std::function<void(const std::string& message)> OnException;
  void ShowException(const std::string& message);

  // Runs Fn on the GUI thread and waits; an exception Fn throws is rethrown to the caller.
  void Synchronize(const std::function<void()>& fn);
  // Waits for Handle while still serving the calls other threads send to this one.
  // WAIT_OBJECT_0 or WAIT_TIMEOUT.
  DWORD WaitPumping(HANDLE handle, DWORD timeoutMs);
  bool IsGuiThread() const;

  // The hidden window that serves Synchronize, timers and the tray icon.
  HWND HiddenWindow() const { return hidden_; }
  // Timers and tray messages routed through the hidden window.
  UINT_PTR AddTimer(UINT intervalMs, std::function<void()> fn);
  void RemoveTimer(UINT_PTR id);

  // Created by its first use, which must be on the GUI thread.
  static TApplication& Instance();

 private:
  TApplication();
  bool ProcessMessage(MSG& msg);
  void Dispatch(MSG& msg);
  static LRESULT CALLBACK HiddenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  bool terminated_ = false;
  int exitCode_ = 0;
  DWORD guiThread_ = 0;
  HWND hidden_ = nullptr;
  int exceptionDepth_ = 0;
};

inline TApplication& Application() { return TApplication::Instance(); }

// The forms and the tray icons lie above the application object and reach its loop through
// these hooks; each module sets its own when it makes its first form or icon, before which the
// loop has nothing of theirs to serve.
struct TFormHooks {
  // Key preview, shortcuts and dialog keys of the form Msg is for: true = consumed.
  bool (*preprocess)(MSG& msg) = nullptr;
  // The posted release of a form (kMsgRelease).
  void (*release)(TForm* form, uint64_t serial) = nullptr;
  // Shows the main form when the loop starts.
  void (*show)(TForm& form) = nullptr;
  // The error box of ShowException.
  void (*errorBox)(const std::string& message) = nullptr;
};
void SetFormHooks(const TFormHooks& hooks);
struct TTrayHooks {
  // A tray icon's mouse message (kMsgTray).
  void (*dispatch)(WPARAM id, LPARAM mouseMsg) = nullptr;
  // Explorer has started again with an empty notification area.
  void (*readd)() = nullptr;
};
void SetTrayHooks(const TTrayHooks& hooks);

// The entry through which the message loops take their messages: PeekMessageA, unless a filter
// (the self-guard's) stands in front of it. Read afresh for every message, so a filter set while
// a loop runs takes effect at once (an import slot would not: the compiler keeps its value for
// the length of a loop).
using TPeekMessageEntry = BOOL(WINAPI*)(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Null puts PeekMessageA back; answers the entry before.
TPeekMessageEntry SetPeekMessageEntry(TPeekMessageEntry entry);
BOOL PeekMessageEntry(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);

// A worker thread whose entry runs Fn inside the guard. The caller waits for the returned
// handle with WaitPumping (a thread's exit may need the GUI thread) and closes it.
HANDLE StartGuardedThread(std::function<void()> fn);

// Hourglass while in scope.
class THourglass {
 public:
  THourglass();
  ~THourglass();
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

 private:
  HCURSOR old_;
};

// Private messages of the layer.
constexpr UINT kMsgSynchronize = WM_APP + 0x301;
constexpr UINT kMsgAnswer = WM_APP + 0x302;
constexpr UINT kMsgRelease = WM_APP + 0x303;
constexpr UINT kMsgTray = WM_APP + 0x304;
constexpr UINT kMsgShowError = WM_APP + 0x305;

}  // namespace ytk::forms
