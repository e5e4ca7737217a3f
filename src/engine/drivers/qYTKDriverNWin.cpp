// The self-guard's in-process layer: ExitProcess made to return, and the message filter in the
// program's own PeekMessageA entry.
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine/drivers/qYTKDriverN.h"
#include "forms/Application.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {

namespace {

constexpr size_t kSavedExitBytes = 5;
// x64 "ret": ExitProcess takes its argument in RCX and the caller cleans nothing.
constexpr uint8_t kReturnOpcode = 0xC3;

bool g_exitPatched = false;
uint8_t g_savedExit[kSavedExitBytes] = {};
bool g_peekHooked = false;
// The entry the filter took the place of (null: PeekMessageA itself), which it calls.
forms::TPeekMessageEntry g_realPeek = nullptr;
bool g_exitHooksInstalled = false;
void (*g_previousAbort)(int) = SIG_DFL;

void* ExitProcessEntry() {
  HMODULE k = GetModuleHandleA("kernel32.dll");
  return k ? reinterpret_cast<void*>(GetProcAddress(k, "ExitProcess")) : nullptr;
}

bool WriteOwnCode(void* address, const void* bytes, size_t count) {
  size_t written = 0;
  return HookProofWriteMemory(GetCurrentProcess(), address, bytes, &written, count) && written == count;
}

// The orderly exit calls ExitProcess after the run-time's exit functions: the patch must be gone
// by then, or the program could not end itself.
void UnprotectAtExit() { UnprotectOwnProcess(); }

// abort() ends the process through ExitProcess as well, and goes on into nothing if it returns.
void UnprotectOnAbort(int signal) {
  UnprotectOwnProcess();
  if (g_previousAbort != SIG_DFL && g_previousAbort != SIG_IGN && g_previousAbort != UnprotectOnAbort)
    g_previousAbort(signal);
}

void InstallExitHooks() {
  if (g_exitHooksInstalled) return;
  g_exitHooksInstalled = true;
  std::atexit(UnprotectAtExit);
  g_previousAbort = std::signal(SIGABRT, UnprotectOnAbort);
  if (g_previousAbort == SIG_ERR) g_previousAbort = SIG_DFL;
}

BOOL WINAPI PeekMessageFilter(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  const BOOL got = g_realPeek ? g_realPeek(msg, window, first, last, remove)
                              : PeekMessageA(msg, window, first, last, remove);
  // Only a message taken from the queue may be swallowed: a peek that leaves it would see it
  // again at once and spin.
  if (got && msg && (remove & PM_REMOVE) && IsYTKGuardActive() &&
      (msg->message == WM_QUIT || msg->message == WM_CLOSE))
    return FALSE;
  return got;
}

}  // namespace

void ProtectExitProcess() {
  if (g_exitPatched) return;
  void* entry = ExitProcessEntry();
  if (!entry) return;
  SIZE_T read = 0;
  if (!ReadProcessMemory(GetCurrentProcess(), entry, g_savedExit, kSavedExitBytes, &read) || read != kSavedExitBytes)
    return;
  InstallExitHooks();
  g_exitPatched = WriteOwnCode(entry, &kReturnOpcode, 1);
}

void HookPeekMessage() {
  if (g_peekHooked) return;
  g_realPeek = forms::SetPeekMessageEntry(PeekMessageFilter);
  g_peekHooked = true;
}

void UnprotectOwnProcess() {
  if (g_peekHooked) {
    forms::SetPeekMessageEntry(g_realPeek);
    g_peekHooked = false;
  }
  if (g_exitPatched) {
    void* entry = ExitProcessEntry();
    if (entry && WriteOwnCode(entry, g_savedExit, kSavedExitBytes)) g_exitPatched = false;
  }
}

bool ExitProcessPatched() { return g_exitPatched; }
bool PeekMessageHooked() { return g_peekHooked; }

void SavedExitProcessBytes(uint8_t (&bytes)[5]) { std::memcpy(bytes, g_savedExit, sizeof bytes); }

}  // namespace ytk
