// The expert-system rule runner: compiles one rule of the rule base at a time in the script
// interpreter and gives it the seven functions rules call over the process's fact list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/qText.h"
#include "engine/bases/qMemScanBase.h"

namespace ytk {

// The process check's fact list: named integer facts, names compared without regard to letter
// case. The memory-scan rules read the same list.
using TToken = TCounter;
using TTokenList = TCounterList;

// The entry named Name (letter case ignored, Name taken as it is), or null.
TToken* FindToken(TTokenList& tokens, std::string_view name);
// Upper-cases and trims Name; a trailing "#" is dropped and makes a non-zero value 1. Replaces
// the value of an entry of that name, or appends one.
void AddToken(TTokenList& tokens, std::string_view name, int32_t value);
// Upper-cases and trims Name; Default when there is no such entry, else its value (with a
// trailing "#" a non-zero value answers 1).
int32_t QueryTokenVal(const TTokenList& tokens, std::string_view name, int32_t defVal);
// Over the tokens whose upper-cased name starts with the upper-cased Prefix (not trimmed; empty
// matches every token): their number, and the sum of their values.
int32_t QueryTokenGrCnt(const TTokenList& tokens, std::string_view prefix);
int32_t QueryTokenCnt(const TTokenList& tokens, std::string_view prefix);

// Overwrites an expanded database script before it is released, so the plain texts of the
// bases do not linger in memory (a plain memset may be dropped by the optimiser).
inline void WipeScriptText(std::string& s) { WipeString(s); }

// Statements one rule may run before it is stopped as looping.
inline constexpr uint64_t kRuleMaxSteps = 5000000;

class TESUserScript {
 public:
  TESUserScript();
  ~TESUserScript();
  TESUserScript(const TESUserScript&) = delete;
  TESUserScript& operator=(const TESUserScript&) = delete;

  // Compiles and runs one rule. False for a blank source, a rule that does not compile, and
  // one that fails or is stopped while it runs (the stop flag, the step limit); the last two
  // are logged with the rule's name.
  bool RunRule(const std::string& source, const std::string& ruleName);

  // The caller's fact list; not owned, set before the rules of one process run.
  TTokenList* Tokens = nullptr;
  // Lets the window handle its messages; called on every rule-function call. Empty: nothing.
  std::function<void()> PumpMessages;
  uint64_t MaxSteps = kRuleMaxSteps;

 private:
  // The interpreter, kept out of this header: windows.h makes its namespace's name a macro.
  struct TInterpreterHolder;
  std::unique_ptr<TInterpreterHolder> interpreter_;
};

}  // namespace ytk
