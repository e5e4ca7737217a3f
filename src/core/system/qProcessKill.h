// Ending a running process as the one a list or a report row showed: what it is now is read
// through the handle it is ended by, so an id that passed to another process ends nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

// What a running process is now: its image path (the Win32 form) and its start time
// (ProcessStartedText).
struct TProcessNow {
  std::string Image;
  std::string Started;
};
enum class TKillOutcome : uint8_t { kEnded, kNotIt, kFailed };

// Windows only. Ends process PID (exit code 0, the debug privilege taken when it is refused)
// only when IsIt says yes to what it is now, read from the handle it is ended through, so the id
// cannot pass to another process in between. kNotIt also when no process has the id; Now
// receives what was read (empty when nothing could be). Fallback (the driver) is asked only for
// a process IsIt took that the system would not end, while a handle of it is still open: as long
// as one is, the id names that process and no other. For that a process that may not be ended
// is opened to be looked at only.
TKillOutcome KillProcessIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt, TProcessNow* now,
                           const std::function<bool()>& fallback = nullptr);

}  // namespace ytk
