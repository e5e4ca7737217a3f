// No-person mode for the whole program, the shared fixture, and the gallery child role that the
// screenshot helper starts.
#include "FormsTestEnv.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "GalleryForm.h"
#include "TestUtil.h"
#include "forms/ExtCtrls.h"
#include "core/runtime/qTranslate.h"
#include "forms/Forms.h"
#include "forms/qTranslateForms.h"

namespace ytktest {

namespace {
// Prepares the process before main runs and then serves the tests. Static initializers adjust
// Wine's window handling, register the global environment and add the two child roles. Boxes that
// nobody answered reach the running test through this pointer, which is set in SetUp and null
// between tests. The remaining helpers send keys, count window messages and pump the loop until a
// condition holds.
std::vector<std::string>* g_unanswered = nullptr;

// Covers tests that don't derive from FormsTest as well: they also run without a person, but their
// unanswered boxes are dropped because g_unanswered is null.
class FormsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ytk::forms::SetNoPersonMode(true);
    ytk::forms::SetUnansweredHook([](const std::string& what) {
      if (g_unanswered) g_unanswered->push_back(what);
    });
  }
};

// Under Xvfb no window manager answers, and Wine waits on one for every window it shows or
// hides (about a second each). Windows of this prefix are left unmanaged; it must be set before
// the display driver loads, so a run that has to set it starts itself again.
const bool kUnmanagedWindows = [] {
  // Only Wine's ntdll exports this name, so on Windows the function returns here and the registry
  // stays untouched.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return false;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  char value[8] = {0};
  DWORD size = sizeof value - 1;
  bool missing =
      RegQueryValueExA(key, "Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS;
  // An existing value is left alone. The size 2 counts the letter and its terminating zero.
  bool set =
      missing && RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
  RegCloseKey(key);
  // Also ends the restart: the second process finds the value present, so set is false and it
  // carries on to the tests. A failed write ends up here too, and the run continues with managed
  // windows.
  if (!set) return true;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Together with the inherited handles below, this sends the second process's output to where the
  // caller reads the first one's.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string cmd = GetCommandLineA();
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return true;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD rc = 1;
  GetExitCodeProcess(pi.hProcess, &rc);
  // Leaves before main, so the tests run only in the second process, and its exit code becomes
  // this one's.
  ExitProcess(rc);
}();

// googletest takes ownership of the environment, so nothing deletes it here. It must be added
// before the tests are started, which a static initializer ensures.
const bool kEnvRegistered = [] {
  ::testing::AddGlobalTestEnvironment(new FormsEnvironment);
  return true;
}();

// --child=gallery <ready file> <done file>: shows the translated gallery until Done appears.
const bool kGalleryRole = RegisterChildRole("gallery", [](const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  ScopedDictionary texts(GalleryTexts());
  TGalleryForm form;
  TranslateForm(form);
  form.Show();
  form.tvTree->Select(form.tvTree->FirstRoot());
  form.cbCheckProcess->SetChecked(true);
  TApplication& app = Application();
  app.ProcessMessages();
  // Written after the messages are processed, so the helper doesn't capture a window that is still
  // being set up.
  WriteFileBytes(args[0], "ready");
  // Polls for the helper's "done" file: the screen stays up exactly as long as it needs.
  for (int i = 0; i < 600 && !FileExists(args[1]); ++i) {
    app.ProcessMessages();
    // Waits for input or 100 ms, so 600 quiet rounds give up after about a minute.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  return 0;
});
// --child=msgbox <ready file> <done file>: the message box with several buttons, for the same helper.
const bool kMsgBoxRole = RegisterChildRole("msgbox", [](const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  ScopedDictionary texts(std::map<std::string, std::string>{{"$YTK1585", "Yes"},
                                                            {"$YTK1586", "No"},
                                                            {"$YTK0612", "Cancel"},
                                                            {"$YTK0154", "All"},
                                                            {"$YTK1597", "Confirmation"}});
  TranslateAppTexts();
  TTimer timer(nullptr, "tmWatch", 100);
  int ticks = 0;
  // ShowMsgDlg returns only when the box closes, so the timer does the watching from inside the
  // box's own loop.
  timer.OnTimer = [&](TTimer&) {
    if (++ticks == 1) WriteFileBytes(args[0], "ready");
    // Gives up after 600 ticks of 100 ms, about a minute, so a lost helper can't leave the box
    // open.
    if (FileExists(args[1]) || ticks > 600)
      if (HWND box = GetActiveWindow()) PostMessageA(box, WM_CLOSE, 0, 0);
  };
  timer.SetEnabled(true);
  int r = ShowMsgDlg("The file C:\\Windows\\temp\\setup.exe was changed.\r\nQuarantine it and delete the original?",
                     mtConfirmation, mbYes | mbNo | mbAll | mbCancel, 0);
  // Closing through WM_CLOSE is expected to give mrCancel; another result makes the child fail.
  return r == mrCancel ? 0 : 1;
});
}  // namespace

// Sets the mode and hook again for each test and drops leftover answers, so a test that changed
// them or failed midway doesn't affect the next.
void FormsTest::SetUp() {
  unanswered_.clear();
  g_unanswered = &unanswered_;
  ytk::forms::SetNoPersonMode(true);
  ytk::forms::SetUnansweredHook([](const std::string& what) {
    if (g_unanswered) g_unanswered->push_back(what);
  });
  ytk::forms::ClearAnswers();
  Application().ResetTerminated();
  Application().OnException = nullptr;
}

// Checks come before ClearAnswers, which would empty the queues they look at. The pointer is reset
// because unanswered_ dies with the fixture.
void FormsTest::TearDown() {
  EXPECT_TRUE(unanswered_.empty()) << "a box was left unanswered: " << (unanswered_.empty() ? "" : unanswered_[0]);
  EXPECT_EQ(ytk::forms::PendingModalAnswers(), 0u) << "queued answers were not used";
  EXPECT_EQ(ytk::forms::PendingFileDialogAnswers(), 0u) << "queued file names were not used";
  ytk::forms::ClearAnswers();
  g_unanswered = nullptr;
  Application().OnException = nullptr;
  Application().ResetTerminated();
}

ScopedAppTexts::ScopedAppTexts()
    : buttons_(std::begin(ytk::forms::MsgDlgButtonCaptions), std::end(ytk::forms::MsgDlgButtonCaptions)),
      titles_(std::begin(ytk::forms::MsgDlgTypeTitles), std::end(ytk::forms::MsgDlgTypeTitles)),
      title_(Application().Title), hint_(Application().Hint), fontName_(ytk::FontName), charset_(ytk::Charset) {}

// The vectors were filled from these same arrays, so their sizes match and the copies can't run
// past the end.
ScopedAppTexts::~ScopedAppTexts() {
  std::copy(buttons_.begin(), buttons_.end(), ytk::forms::MsgDlgButtonCaptions);
  std::copy(titles_.begin(), titles_.end(), ytk::forms::MsgDlgTypeTitles);
  Application().Title = title_;
  Application().Hint = hint_;
  ytk::FontName = fontName_;
  ytk::Charset = charset_;
}

void PressKey(uint16_t key, int shift) {
  BYTE saved[256], state[256];
  GetKeyboardState(saved);
  memcpy(state, saved, sizeof state);
  // The high bit of a key's state byte means down.
  auto down = [&](int vk, bool on) { state[vk] = on ? 0x80 : 0; };
  down(VK_SHIFT, shift & ytk::forms::ssShift);
  down(VK_LSHIFT, shift & ytk::forms::ssShift);
  down(VK_CONTROL, shift & ytk::forms::ssCtrl);
  down(VK_LCONTROL, shift & ytk::forms::ssCtrl);
  SetKeyboardState(state);
  // Falls back to the active window when no control has the focus.
  HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
  // Bits 16 to 23 of lParam carry the scan code; the 1 added below is the repeat count.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, 0)) << 16;
  PostMessageA(target, WM_KEYDOWN, key, 1 | scan);
  Application().ProcessMessages();
  // The key down may have moved the focus, so the target is looked up again. Bits 30 and 31 mark a
  // key that was down and is now released.
  PostMessageA(GetFocus() ? GetFocus() : target, WM_KEYUP, key, 1 | scan | (1u << 30) | (1u << 31));
  Application().ProcessMessages();
  SetKeyboardState(saved);
}

namespace {
std::vector<MessageCounter*> g_counters;
}  // namespace

// Joins the list before subclassing, because Proc finds its counter there; a message arriving in
// between would otherwise miss the old procedure.
MessageCounter::MessageCounter(HWND hwnd, UINT first, UINT last) : hwnd_(hwnd), first_(first), last_(last) {
  g_counters.push_back(this);
  old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
}

MessageCounter::~MessageCounter() {
  SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
  g_counters.erase(std::find(g_counters.begin(), g_counters.end(), this));
}

// The range includes both ends. Counting never swallows a message: it goes on to the old procedure
// either way. The first counter found for a window handles it, so use one per window.
LRESULT CALLBACK MessageCounter::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  for (MessageCounter* c : g_counters) {
    if (c->hwnd_ != hwnd) continue;
    if (c->Counting && msg >= c->first_ && msg <= c->last_) ++c->Count;
    return CallWindowProcA(c->old_, hwnd, msg, wp, lp);
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Tests the condition before pumping, so one that already holds returns at once. The 20 ms wait
// lets it notice changes that bring no message, and after 20 seconds it returns false.
bool FormsTest::PumpUntilImpl(const std::function<bool()>& done) {
  const ULONGLONG start = GetTickCount64();
  TApplication& app = Application();
  while (!done()) {
    if (GetTickCount64() - start > 20000) return false;
    app.ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace ytktest
