// The host commands through which scripts and the engine's routines steer the main window:
// three queries (kind 0) and thirteen actions (kind 1), names trimmed and upper-cased, then
// compared exactly. Portable: the window is reached through TMainCommandTarget.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace ytk::app {

// The answer of a query: a text or an integer; untouched by actions.
using TCommandValue = std::variant<std::monostate, std::string, int32_t>;

class TMainCommandTarget {
 public:
  virtual ~TMainCommandTarget() = default;
  // Folders checked with everything below them, each with its "\", joined by ";".
  virtual std::string ScanPathList() = 0;
  virtual int32_t ThreatCount() = 0;
  virtual int32_t SuspiciousCount() = 0;
  virtual void EnableWindow(bool on) = 0;
  // The start button's click: the whole run before it returns; nothing while one runs.
  virtual void StartScan() = 0;
  virtual bool SaveLog(const std::string& fileName) = 0;
  virtual void ClearLog() = 0;
  virtual void SetWatchdog(int64_t milliseconds) = 0;
  virtual void DisableWatchdog() = 0;
  // Panel 0 := the text translated (empty: emptied).
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void RefreshInterface() = 0;
  // Ends the process with the run's exit code after the short clean-up; does not return.
  virtual void Terminate() = 0;
  virtual void SetProgressPosition(int32_t v) = 0;
  virtual void SetProgressMax(int32_t v) = 0;
};

enum TCommandKind : int { ckQuery = 0, ckAction = 1 };

// False for an unknown name, a name sent with the wrong kind or another kind (nothing is done
// then), for a failed "MAIN-SAVELOG", and for the two progress actions, which act all the same.
bool ExecMainCommand(TMainCommandTarget& target, int kind, const std::string& command,
                     const std::string& parameter, TCommandValue& result);

// The watchdog interval of "MAIN-SETWATCHDOG": the seconds x 1000; 100000 seconds when the text
// is not a number.
int64_t WatchdogMilliseconds(const std::string& seconds);

}  // namespace ytk::app
