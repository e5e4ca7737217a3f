/*
 * Turns a command's text into one call on a TMainCommandTarget. The kind is looked at first:
 * queries put their answer into result, actions drive the target, and another kind is refused
 * before the target is touched. The watchdog's text passes through WatchdogMilliseconds on the
 * way, so the target receives milliseconds.
 */
#include "app/mainwindow/uHostCommands.h"

#include "core/text/qText.h"

namespace ytk::app {

int64_t WatchdogMilliseconds(const std::string& seconds) {
  // The limit is 2147483 seconds, tested before the multiplication: "2147483" gives 2147483000,
  // while "2147484", "-1" and "abc" give 100000000. "0" is accepted and gives 0.
  int64_t s = 0;
  // Beyond a timer's reach (or below zero) counts as no number too.
  if (!TryStrToInt64(seconds, &s) || s < 0 || s > 0x7FFFFFFF / 1000) s = 100000;
  return s * 1000;
}

bool ExecMainCommand(TMainCommandTarget& t, int kind, const std::string& command, const std::string& parameter,
                     TCommandValue& result) {
  const std::string name = AnsiUpperCase(Trim(command));
  if (kind == ckQuery) {
    if (name == "SCANPATH") {
      result = t.ScanPathList();
    } else if (name == "MAIN-VIRCOUNT") {
      result = t.ThreatCount();
    } else if (name == "MAIN-PODVIRCOUNT") {
      result = t.SuspiciousCount();
    } else {
      return false;
    }
    return true;
  }
  if (kind != ckAction) return false;
  if (name == "MAIN-ENABLE" || name == "MAIN-UNLOCKINTERFACE") {
    t.EnableWindow(true);
  } else if (name == "MAIN-LOCKINTERFACE") {
    t.EnableWindow(false);
  } else if (name == "MAIN-START") {
    t.StartScan();
  } else if (name == "MAIN-SAVELOG") {
    return t.SaveLog(parameter);
  } else if (name == "MAIN-CLEARLOG") {
    t.ClearLog();
  } else if (name == "MAIN-SETWATCHDOG") {
    t.SetWatchdog(WatchdogMilliseconds(parameter));
  } else if (name == "MAIN-DISABLEWATCHDOG") {
    t.DisableWatchdog();
  } else if (name == "MAIN-STATUSBAR") {
    t.SetStatusText(parameter);
  } else if (name == "MAIN-REFRESHINTERFACE") {
    t.RefreshInterface();
  } else if (name == "MAIN-TERMINATE") {
    t.Terminate();
  } else if (name == "MAIN-PROGRESS-POS" || name == "MAIN-PROGRESS-MAX") {
    int32_t v = 0;
    // Text that is no number still reaches the target, as 0.
    if (!TryStrToInt(parameter, &v)) v = 0;
    if (name == "MAIN-PROGRESS-POS")
      t.SetProgressPosition(v);
    else
      t.SetProgressMax(v);
    return false;  // they act, but callers have always been told false
  } else {
    return false;
  }
  return true;
}

}  // namespace ytk::app
