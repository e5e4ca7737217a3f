// The application object and the one guard.
#include "forms/Application.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>

#include "core/system/qHelpTopic.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "forms/Guard.h"

namespace ytk::forms {

namespace {
constexpr char kHiddenClass[] = "YtkApplication";
int g_hourglass = 0;
std::map<UINT_PTR, std::function<void()>> g_timers;
UINT_PTR g_nextTimer = 1;
// Sent to every top-level window when Explorer (and its notification area) starts again.
UINT g_taskbarCreated = 0;
TFormHooks g_formHooks;
TTrayHooks g_trayHooks;

struct SyncCall {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

std::string ProgramTitle() {
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return "ytk";
  std::string p = ExtractFileName(std::string_view(buf, n));
  size_t dot = p.rfind('.');
  if (dot != std::string::npos) p.erase(dot);
  return p;
}
}  // namespace

void SetFormHooks(const TFormHooks& hooks) { g_formHooks = hooks; }
void SetTrayHooks(const TTrayHooks& hooks) { g_trayHooks = hooks; }

bool HourglassActive() { return g_hourglass > 0; }

THourglass::THourglass() : old_(GetCursor()) {
  ++g_hourglass;
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
}

THourglass::~THourglass() {
  --g_hourglass;
  SetCursor(old_);
}

namespace {
struct PostedError {
  std::string where, message;
};

// Another thread's failure is logged and shown by the GUI thread. Besides owning the windows,
// this keeps the worker off its thread-local log state after an exception: under Wine a worker
// that catches an exception and then touches thread_local objects hangs the process at exit.
bool PostToGuiThread(const char* where, const std::string& message) {
  TApplication& app = Application();
  if (app.IsGuiThread()) return false;
  auto* e = new PostedError{where ? where : "", message};
  if (!PostMessageA(app.HiddenWindow(), kMsgShowError, 0, reinterpret_cast<LPARAM>(e))) delete e;
  return true;
}
}  // namespace

void ReportException(const char* where, const std::string& message) noexcept {
  try {
    if (PostToGuiThread(where, message)) return;
    AddToLog(std::string(where ? where : "") + ": " + message, kLogError);
    Application().ShowException(message);
  } catch (...) {
    // Nothing may leave a guard; the log line is the best that is left.
  }
}

TApplication& TApplication::Instance() {
  static TApplication app;
  return app;
}

TApplication::TApplication() : Title(ProgramTitle()), guiThread_(GetCurrentThreadId()) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HiddenProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kHiddenClass;
  RegisterClassExA(&wc);
  // A hidden top-level window (not message-only): pop-up menus and the tray need one.
  hidden_ = CreateWindowExA(WS_EX_TOOLWINDOW, kHiddenClass, Title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  g_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  // No DPI awareness is declared: the layer lays out in pixels at 96 dots per inch, so the
  // system scales its windows on other displays.
}

bool TApplication::IsGuiThread() const { return GetCurrentThreadId() == guiThread_; }

LRESULT CALLBACK TApplication::HiddenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != 0 && msg == g_taskbarCreated) {
    if (g_trayHooks.readd) Guarded("tray icons", [] { g_trayHooks.readd(); });
    return 0;
  }
  switch (msg) {
    case kMsgSynchronize: {
      // The caller's exception travels back to the calling thread instead of crossing user32.
      auto* call = reinterpret_cast<SyncCall*>(lp);
      try {
        (*call->fn)();
      } catch (...) {
        call->error = std::current_exception();
      }
      return 0;
    }
    case WM_TIMER: {
      auto it = g_timers.find(wp);
      if (it == g_timers.end()) return 0;
      std::function<void()> fn = it->second;  // the handler may remove its own timer
      Guarded("timer", fn);
      return 0;
    }
    case kMsgShowError: {
      std::unique_ptr<PostedError> e(reinterpret_cast<PostedError*>(lp));
      ReportException(e->where.c_str(), e->message);
      return 0;
    }
    case kMsgRelease:
      if (g_formHooks.release)
        Guarded("release", [&] { g_formHooks.release(reinterpret_cast<TForm*>(lp), static_cast<uint64_t>(wp)); });
      return 0;
    case kMsgTray: {
      if (g_trayHooks.dispatch) Guarded("tray icon", [&] { g_trayHooks.dispatch(wp, lp); });
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

UINT_PTR TApplication::AddTimer(UINT intervalMs, std::function<void()> fn) {
  UINT_PTR id = g_nextTimer++;
  g_timers[id] = std::move(fn);
  SetTimer(hidden_, id, intervalMs, nullptr);
  return id;
}

void TApplication::RemoveTimer(UINT_PTR id) {
  if (!id) return;
  KillTimer(hidden_, id);
  g_timers.erase(id);
}

void TApplication::Dispatch(MSG& msg) {
  bool consumed = false;
  if (g_formHooks.preprocess) Guarded("message loop", [&] { consumed = g_formHooks.preprocess(msg); });
  if (consumed) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

namespace {
std::atomic<TPeekMessageEntry> g_peekEntry{nullptr};
}  // namespace

TPeekMessageEntry SetPeekMessageEntry(TPeekMessageEntry entry) { return g_peekEntry.exchange(entry); }

BOOL PeekMessageEntry(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  const TPeekMessageEntry entry = g_peekEntry.load();
  return entry ? entry(msg, window, first, last, remove) : PeekMessageA(msg, window, first, last, remove);
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageEntry(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    // Put back for the outer loops: a nested pump must not swallow the end of the program.
    terminated_ = true;
    exitCode_ = static_cast<int>(msg.wParam);
    PostQuitMessage(exitCode_);
    return true;
  }
  Dispatch(msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg))
    if (msg.message == WM_QUIT) break;
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) WaitMessage();
}

int TApplication::Run() {
  if (MainForm && ShowMainForm && g_formHooks.show) g_formHooks.show(*MainForm);
  while (!terminated_) HandleMessage();
  return exitCode_;
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(exitCode_);
}

void TApplication::ResetTerminated() {
  terminated_ = false;
  exitCode_ = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void TApplication::HelpKeyword(const std::string& keyword) {
  if (OnHelp && OnHelp(keyword)) return;
  ShowHelpTopic(keyword);
}

void TApplication::ShowException(const std::string& message) {
  // Windows belong to the GUI thread; a worker's error waits there instead of blocking.
  if (PostToGuiThread("thread", message)) return;
  // An error inside the error box only goes to the log.
  if (exceptionDepth_ > 0) return;
  ++exceptionDepth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{exceptionDepth_};
  if (OnException) {
    OnException(message);
    return;
  }
  if (g_formHooks.errorBox) g_formHooks.errorBox(message);
}

void TApplication::Synchronize(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return;
  }
  SyncCall call{&fn, nullptr};
  SendMessageA(hidden_, kMsgSynchronize, 0, reinterpret_cast<LPARAM>(&call));
  if (call.error) std::rethrow_exception(call.error);
}

namespace {
DWORD WINAPI GuardedThreadEntry(LPVOID p) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
  return Guarded("thread", *fn) ? 0 : 1;
}
}  // namespace

HANDLE StartGuardedThread(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  HANDLE h = CreateThread(nullptr, 0, GuardedThreadEntry, heap, 0, nullptr);
  if (!h) delete heap;
  return h;
}

DWORD TApplication::WaitPumping(HANDLE handle, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      ULONGLONG elapsed = GetTickCount64() - start;
      wait = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
    }
    DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, wait, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + 1) {
      MSG msg;
      // Peeking serves the messages other threads sent; nothing posted is taken.
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    return r;
  }
}

}  // namespace ytk::forms
