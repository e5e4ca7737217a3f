// Ending a process through the handle its identity was read from.
#include <windows.h>

#include <utility>

#include "core/system/qProcessHelpers.h"
#include "core/system/qProcessKill.h"

namespace ytk {

namespace {

// Opens a process once, reads its image and start time through that handle, lets the caller's test
// decide, and ends the process through the same handle. THandleCloser keeps the handle open until
// the function returns, which covers the fallback call too. It cannot be copied, since a copy
// would close the handle twice.
class THandleCloser {
 public:
  explicit THandleCloser(HANDLE h) : h_(h) {}
  ~THandleCloser() { CloseHandle(h_); }
  THandleCloser(const THandleCloser&) = delete;
  THandleCloser& operator=(const THandleCloser&) = delete;

 private:
  HANDLE h_;
};

}  // namespace

TKillOutcome KillProcessIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt, TProcessNow* now,
                           const std::function<bool()>& fallback) {
  constexpr DWORD kAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
  HANDLE h = OpenProcess(kAccess, FALSE, pid);
  DWORD error = h ? 0 : GetLastError();
  if (!h && error == ERROR_ACCESS_DENIED && EnablePrivilege("SeDebugPrivilege", true)) {
    h = OpenProcess(kAccess, FALSE, pid);
    error = h ? 0 : GetLastError();
  }
  // Taken before the look-only open below: a handle from there lacks PROCESS_TERMINATE, so
  // TerminateProcess is skipped and the fallback decides.
  const bool mayEnd = h != nullptr;
  if (!h && error == ERROR_ACCESS_DENIED && fallback) {
    h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    error = h ? 0 : GetLastError();
  }
  if (!h) return error == ERROR_INVALID_PARAMETER ? TKillOutcome::kNotIt : TKillOutcome::kFailed;
  const THandleCloser closer(h);
  // Everything through this one handle: while it is open the id names this process only.
  TProcessNow seen{GetProcessImageNameByHandle(h), GetProcessStartedText(h)};
  DWORD code = 0;
  // An exited process can still be opened while someone holds a handle to it; its exit code then
  // normally differs from STILL_ACTIVE and the outcome stays kNotIt.
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  TKillOutcome outcome = TKillOutcome::kNotIt;
  if (running && !seen.Image.empty() && isIt(seen)) {
    outcome = mayEnd && ::TerminateProcess(h, 0) ? TKillOutcome::kEnded : TKillOutcome::kFailed;
    if (outcome == TKillOutcome::kFailed && fallback && fallback()) outcome = TKillOutcome::kEnded;
  }
  if (now) *now = std::move(seen);
  return outcome;
}

}  // namespace ytk
