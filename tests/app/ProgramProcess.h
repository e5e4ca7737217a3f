// ytk.exe run out of process by the tests: the process, its main window, its exit code.
#pragma once

#include <windows.h>

#include <string>

#include "core/text/qText.h"

namespace ytktest {

// What WaitExit answers for a process that still runs.
constexpr DWORD kProgramStillRuns = 0xDEADBEEF;

struct ProgramProcess {
  PROCESS_INFORMATION pi{};
  HWND window = nullptr;
  ProgramProcess() = default;
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  // A process the test left running is ended.
  ~ProgramProcess() {
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  // The exit code, or kProgramStillRuns after Ms (a hang guard, not a timing check).
  DWORD WaitExit(DWORD ms) const {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return kProgramStillRuns;
    DWORD rc = kProgramStillRuns;
    GetExitCodeProcess(pi.hProcess, &rc);
    return rc;
  }
};

// Starts Exe with CommandLine (the whole line, the program's own name first), both texts in the
// program's form, so a name the page lacks ("<U+65E5>") reaches the program as that character.
inline bool StartProgramProcess(const std::string& exe, const std::string& commandLine, ProgramProcess& p) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring line = ytk::NameToWide(commandLine);
  return CreateProcessW(ytk::NameToWide(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &p.pi) != 0;
}

inline BOOL CALLBACK FindProgramWindowProc(HWND hwnd, LPARAM lp) {
  auto* p = reinterpret_cast<ProgramProcess*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == p->pi.dwProcessId && IsWindowVisible(hwnd) && GetMenu(hwnd)) {
    p->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Waits (a hang guard) for the process's visible window with a menu bar: its main window.
inline bool FindProgramMainWindow(ProgramProcess& p) {
  for (int i = 0; i < 600 && !p.window; ++i) {
    if (WaitForSingleObject(p.pi.hProcess, 100) != WAIT_TIMEOUT) return false;
    EnumWindows(FindProgramWindowProc, reinterpret_cast<LPARAM>(&p));
  }
  return p.window != nullptr;
}

}  // namespace ytktest
