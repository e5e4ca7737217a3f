// The facts the extended process check collects about one process, and the run of the
// expert-system rules and the memory-scan detection rules over them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/rules/qESUserScript.h"

namespace ytk {

class TScriptBase;
class TMemScanBase;

// A memory-signature hit: the fact Name + "." + kind number counts one more.
void OnMemSignFound(TTokenList& facts, const TMemSign& sign);
// "WND.All", "WND.Visible" and "WND.VisibleC" (0 some window visible, 1 windows but none
// visible, 2 no windows).
void AddWindowFacts(TTokenList& facts, int32_t all, int32_t visible);

struct TProcessTcpRow {
  uint32_t State = 0;  // MIB_TCP_STATE: 2 listening, 3 to 9 SYN_SENT to CLOSING
  uint16_t RemotePort = 0;
};
// "TCP.TCPPortListen", "TCP.Connected", "TCP.Listen.Mail", "TCP.Listen.HTTP" and
// "TCP.Listen.IRC", each only when above 0, over the process's own rows.
void AddTcpFacts(TTokenList& facts, const std::vector<TProcessTcpRow>& rows);

// True when the module's file name occurs in the list of network libraries that the heuristic
// level 3 reports.
bool IsNetworkModuleName(const std::string& fileName);

// Runs every rule of the expert-system base over Facts, then, unless the stop flag ended the
// rule loop, the memory-scan detection rules, logging each that holds ("$YTK0722"). Pump lets
// the window handle messages every fifth rule. False when stopped.
bool RunProcessRules(TTokenList& facts, const TScriptBase& rules, TESUserScript& runner, TMemScanBase* memScan,
                     const std::function<void()>& pump);

}  // namespace ytk
