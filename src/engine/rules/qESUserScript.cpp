// The expert-system rule runner.
#include "engine/rules/qESUserScript.h"

#include <cmath>
#include <exception>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qNeuralNetwork.h"
#include "engine/qAVKernel.h"
#include "pascal/Interpreter.h"

namespace ytk {

namespace {

// The declarations are a contract with the rule authors: kept exactly as they stand.
constexpr const char* kRuleFunctions[] = {
    "procedure AddToLog(S : String)",
    "function TokenExists(S : String) : boolean",
    "procedure AddToken(ATokenName : String; Cnt : integer)",
    "function QueryTokenCnt(ATokenName : String) : integer",
    "function QueryTokenVal(ATokenName : String; ADefVal : integer) : integer",
    "function QueryTokenGrCnt(ATokenGrName : String) : integer",
    "function ExecuteNeuro(ANetName : String) : boolean",
};

// Upper-cased and trimmed, with a trailing "#" removed and reported.
std::string TokenKey(std::string_view name, bool* flag) {
  // " wnd.all# " gives the key "WND.ALL" and sets the flag. Trimming comes first, so that blanks
  // after the "#" don't hide it.
  std::string key = Trim(AnsiUpperCase(name));
  *flag = !key.empty() && key.back() == '#';
  if (*flag) key.pop_back();
  return key;
}

template <class F>
void ForEachPrefixed(const TTokenList& tokens, std::string_view prefix, F f) {
  // A name shorter than the prefix is compared at its full length and simply doesn't match.
  const std::string up = AnsiUpperCase(prefix);
  for (const TToken& t : tokens)
    if (up.empty() || AnsiUpperCase(t.Name).compare(0, up.size(), up) == 0) f(t);
}

void LogRuleError(const std::string& ruleName, const std::string& message, const std::string& position,
                  const std::string& source) {
  // The rule's whole source follows in the log, so that the position named here can be looked up
  // in it.
  AddToLog("[ES]:$YTK0630: " + ruleName + " " + message + ", $YTK0745 [" + position + "]", 1);
  AddToLog("[ES]:" + source, 1);
}

}  // namespace

// The pointer leads into the caller's list, so a value written through it changes the fact itself.
TToken* FindToken(TTokenList& tokens, std::string_view name) {
  for (TToken& t : tokens)
    if (SameText(t.Name, name)) return &t;
  return nullptr;
}

void AddToken(TTokenList& tokens, std::string_view name, int32_t value) {
  bool flag = false;
  const std::string key = TokenKey(name, &flag);
  // With "X#" both 7 and -3 are stored as 1, while 0 stays 0.
  if (flag && value != 0) value = 1;
  if (TToken* t = FindToken(tokens, key))
    t->Value = value;
  else
    tokens.push_back({key, value});
}

int32_t QueryTokenVal(const TTokenList& tokens, std::string_view name, int32_t defVal) {
  bool flag = false;
  const std::string key = TokenKey(name, &flag);
  for (const TToken& t : tokens)
    if (SameText(t.Name, key)) return flag && t.Value != 0 ? 1 : t.Value;
  // The default is answered as given: the "#" turns only a stored value into 1.
  return defVal;
}

int32_t QueryTokenGrCnt(const TTokenList& tokens, std::string_view prefix) {
  int32_t n = 0;
  // An entry with the value 0 counts too, since this is the number of names and not of hits.
  ForEachPrefixed(tokens, prefix, [&](const TToken&) { ++n; });
  return n;
}

int32_t QueryTokenCnt(const TTokenList& tokens, std::string_view prefix) {
  // Wraps like the 32-bit sum the rules were written against, without undefined overflow.
  uint32_t sum = 0;
  // 2147483647 and 1 add up to -2147483648.
  ForEachPrefixed(tokens, prefix, [&](const TToken& t) { sum += static_cast<uint32_t>(t.Value); });
  return static_cast<int32_t>(sum);
}

namespace {

void ExecuteNeuro(TTokenList& tokens, const std::string& netName);

void HandleRuleCall(TESUserScript& es, pas::HostCall& call) {
  // Stands outside the try block, so an exception from the window's handlers isn't logged as a
  // failed rule call.
  if (es.PumpMessages) es.PumpMessages();
  try {
    TTokenList empty;
    // Without a fact list the functions work on an empty one that lasts for this call only:
    // queries find nothing and added tokens are lost.
    TTokenList& tokens = es.Tokens ? *es.Tokens : empty;
    const std::string& name = call.name;
    // A missing argument makes at() throw, which the handler below turns into a log line.
    auto str = [&](size_t i) { return call.args.at(i).AsString(); };
    // The names are compared in upper case, not in the spelling of the declarations. A function
    // added there also needs its branch here.
    if (name == "ADDTOLOG") {
      AddToLog("[ES]:" + str(0), 1);
    } else if (name == "TOKENEXISTS") {
      call.result = pas::Value(FindToken(tokens, str(0)) != nullptr);
    } else if (name == "QUERYTOKENCNT") {
      call.result = pas::Value(QueryTokenCnt(tokens, str(0)));
    } else if (name == "QUERYTOKENVAL") {
      call.result = pas::Value(QueryTokenVal(tokens, str(0), static_cast<int32_t>(call.args.at(1).AsInt())));
    } else if (name == "QUERYTOKENGRCNT") {
      call.result = pas::Value(QueryTokenGrCnt(tokens, str(0)));
    } else if (name == "ADDTOKEN") {
      AddToken(tokens, str(0), static_cast<int32_t>(call.args.at(1).AsInt()));
    } else if (name == "EXECUTENEURO") {
      call.result = pas::Value(false);
      // What the network finds reaches the rule as tokens, which it can query after this call.
      ExecuteNeuro(tokens, str(0));
    }
  } catch (const std::exception&) {
    AddToLog("[ES]:$YTK0654 " + call.name + ", $YTK0631", 1);
  }
}

void ExecuteNeuro(TTokenList& tokens, const std::string& netName) {
  EngineContext& ctx = Ctx();
  // With no engine, no network or no definition of that name, the tokens stay as they are and
  // nothing is logged.
  if (!ctx.Antivirus || !ctx.WizardNeuralNetwork) return;
  const std::string definition = ctx.Antivirus->GetNeuroText(netName);
  if (definition.empty()) return;
  TWizardNeuralNetwork& net = *ctx.WizardNeuralNetwork;
  // The network object belongs to the context and is shared, so the definition is loaded on every
  // call before its inputs are set.
  net.LoadDefinition("", NetworkDefinitionLines(definition));
  // A fact that is missing enters the network as 0. An input name ending in "#" enters as 0 or 1.
  for (const std::string& input : net.InputNames)
    net.SetInput(input, static_cast<double>(QueryTokenVal(tokens, input, 0)));
  net.Compute();
  // Tokens hold whole numbers, so an output is stored in hundredths: 0.734 becomes 73. An existing
  // token of that name is overwritten, which lets a later network or rule build on the result.
  for (const std::string& output : net.OutputNames)
    AddToken(tokens, output, static_cast<int32_t>(std::nearbyint(net.GetOutput(output) * 100.0)));
}

}  // namespace

struct TESUserScript::TInterpreterHolder {
  pas::Interpreter In;
};

TESUserScript::TESUserScript() : interpreter_(std::make_unique<TInterpreterHolder>()) {}
// Defined here and not in the header, because unique_ptr needs the complete holder type to delete
// it.
TESUserScript::~TESUserScript() = default;

bool TESUserScript::RunRule(const std::string& source, const std::string& ruleName) {
  if (Trim(source).empty()) return false;
  pas::Interpreter& in = interpreter_->In;
  // One interpreter serves all rules, so what the last rule left must go before the next is set
  // up.
  in.Clear();
  in.SetText(source);
  // The variable and the functions are registered before Compile, so that the rule's references to
  // them can be resolved.
  in.AddVariable("AScriptName", "string", pas::Value(ruleName));
  for (const char* decl : kRuleFunctions) in.AddFunction(decl, [this](pas::HostCall& c) { HandleRuleCall(*this, c); });
  // Rules see only their own functions and pure standard ones: no file access.
  in.GetLimits().allowFiles = false;
  in.GetLimits().maxSteps = MaxSteps;
  // The flag is read anew at each poll, so a stop requested while the rule runs still reaches it.
  in.SetStopHook([] { return ThreadCtx().StopFlag != 0; });
  if (!in.Compile()) {
    LogRuleError(ruleName, in.ErrorMessage(), in.ErrorPos(), source);
    return false;
  }
  const pas::RunResult r = in.Execute();
  if (r.ok) return true;
  // A stop request ends the rule quietly; a rule that ran into the step limit or failed is
  // named, so a broken rule can be found in the base.
  if (!r.aborted || !r.message.empty()) LogRuleError(ruleName, r.message, r.position, source);
  // A quiet stop answers false as well, so the caller can't tell it from a failure by the result
  // alone.
  return false;
}

}  // namespace ytk
