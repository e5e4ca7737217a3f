// The facts of the extended process check and the rule runs over them.
#include "engine/rules/qProcessFacts.h"

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"

namespace ytk {

namespace {

// A count of zero leaves no entry at all, so a rule can ask whether the fact exists instead of
// comparing its value.
void AddIfAny(TTokenList& facts, const char* name, int32_t n) {
  if (n > 0) facts.push_back({name, n});
}

}  // namespace

void OnMemSignFound(TTokenList& facts, const TMemSign& sign) {
  // The base may pad a name with blanks; the rules name the fact without them.
  const std::string name = Trim(sign.Name + "." + std::to_string(sign.Number));
  // The value counts the finds: three finds of signature 5 named "Abc" leave the single fact
  // "Abc.5" with the value 3.
  if (TToken* t = FindToken(facts, name))
    ++t->Value;
  else
    facts.push_back({name, 1});
}

void AddWindowFacts(TTokenList& facts, int32_t all, int32_t visible) {
  facts.push_back({"WND.All", all});
  facts.push_back({"WND.Visible", visible});
  // 0 when at least one window is visible, 1 when there are windows but none is visible, 2 when
  // there are none. Unlike the TCP facts, these three are added even when zero.
  facts.push_back({"WND.VisibleC", visible > 0 ? 0 : all > 0 ? 1 : 2});
}

void AddTcpFacts(TTokenList& facts, const std::vector<TProcessTcpRow>& rows) {
  int32_t listen = 0, connected = 0, mail = 0, http = 0, irc = 0;
  for (const TProcessTcpRow& r : rows) {
    if (r.State == 2) ++listen;
    // A row in state 2 was counted above and stops here. One in state 5 with remote port 80 raises
    // both connected and http.
    if (r.State < 3 || r.State > 9) continue;
    ++connected;
    if (r.RemotePort == 25 || r.RemotePort == 110) ++mail;
    if (r.RemotePort == 80) ++http;
    if (r.RemotePort >= 6666 && r.RemotePort <= 6668) ++irc;
  }
  AddIfAny(facts, "TCP.TCPPortListen", listen);
  AddIfAny(facts, "TCP.Connected", connected);
  AddIfAny(facts, "TCP.Listen.Mail", mail);
  AddIfAny(facts, "TCP.Listen.HTTP", http);
  AddIfAny(facts, "TCP.Listen.IRC", irc);
}

bool IsNetworkModuleName(const std::string& fileName) {
  // The list is the text searched and the file name the part looked for, so the name must come
  // without its folder.
  return ContainsText(
      "inetcomm.dll, inetres.dll, wininet.dll, rasapi32.dll, ws2_32.dll, ws2help.dll, netapi32.dll, tapi32.dll, "
      "urlmon.dll",
      fileName);
}

bool RunProcessRules(TTokenList& facts, const TScriptBase& rules, TESUserScript& runner, TMemScanBase* memScan,
                     const std::function<void()>& pump) {
  // The runner only borrows the list. Both ways out set the pointer back to null, so it can't
  // outlive the caller's facts.
  runner.Tokens = &facts;
  for (size_t n = 0; n < rules.Scripts.size(); ++n) {
    // Tested before each rule. A stop also skips the memory-scan rules below, and only this way
    // out answers false.
    if (ThreadCtx().StopFlag) {
      runner.Tokens = nullptr;
      return false;
    }
    AddToDebugLog("AVS-21." + std::to_string(n));
    const std::string name = ExpandCompressedText(rules.Scripts[n].Name);
    std::string source = ExpandCompressedText(rules.Scripts[n].Script);
    // A rule that fails is logged by its position in the base and the next one still runs.
    if (!runner.RunRule(source, name)) AddToLog("$YTK0630 " + std::to_string(n), kLogError);
    WipeScriptText(source);
    // The window gets its turn after rules 0, 5, 10 and so on, in addition to the runner's own
    // pumping.
    if (n % 5 == 0 && pump) pump();
  }
  runner.Tokens = nullptr;
  if (memScan) {
    // The scan base belongs to the caller and may have a list and a handler of its own, so both
    // are put back after the run.
    TCounterList* savedCounters = memScan->Counters;
    TMemScanBase::RuleDetectedEvent savedEvent = memScan->OnRuleDetected;
    memScan->Counters = &facts;
    memScan->SetOnRuleDetected([](const std::string& rule) { AddToLog("$YTK0722 \"" + rule + "\"", kLogWarning); });
    // Runs after the scripts, so its rules also see the tokens the scripts have added.
    memScan->EvaluateRules();
    memScan->Counters = savedCounters;
    memScan->OnRuleDetected = std::move(savedEvent);
  }
  return true;
}

}  // namespace ytk
