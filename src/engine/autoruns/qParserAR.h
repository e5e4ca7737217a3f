// Autostart texts to the files they start: a rule base ("par.ytk") plus checks against the
// file system (through the path helpers' IPathEnv, so the rules run on a fake file set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

constexpr uint16_t kParRulePrefix = 1;
constexpr uint16_t kParRuleReplace = 2;
constexpr uint16_t kParRuleSuffix = 3;
constexpr uint16_t kParRuleClass = 50;

// A prefix or suffix rule whose replacement recreates its pattern would apply forever.
constexpr int kMaxParRuleRounds = 100;
// A replace rule that inserts blanks can make every part split again; real texts need 2 levels.
constexpr int kMaxParseDepth = 32;

struct TParserARRule {
  uint16_t Kind = 0;
  int16_t ClassNo = 0;
  std::string Pattern;      // kind 50: names or file masks, one per line
  std::string Replacement;  // stored with a leading "#": folder macros expanded when loaded
};

struct TParserARResult {
  std::string Text;
  int32_t Number = 0;  // 0 for a file name, the class for the classified command text
};

// The records as stored, without the load-time changes. False when the body ends inside a
// record or the count is negative; the records before stay.
bool ReadParserRules(ByteView body, int32_t count, std::vector<TParserARRule>& rules);
// False (with Error) for a text over 65535 bytes.
bool WriteParserRules(const std::vector<TParserARRule>& rules, std::string& body, std::string* error);

class TParserAR {
 public:
  explicit TParserAR(std::string folder) : BasePath(std::move(folder)) {}

  // Empties Rules, then loads BasePath + "par.ytk" with its date. A failed reload leaves no
  // rules; the messages go to ErrorText (a base of the wrong magic adds none).
  bool LoadBase();
  // A first call empties Results and fills it with the files Text names; a later call (the
  // parser's own, for the parts of a text) adds to them.
  void ParseCommandLine(const std::string& text, bool first);

  std::string BasePath;
  std::string ErrorText;  // only grows
  int32_t ClassResult = 0;
  std::vector<TParserARRule> Rules;
  double BaseDate = 0;
  std::vector<TParserARResult> Results;

 private:
  bool LoadRuleFile(const std::string& fileName, bool withDate);
  void Parse(std::string text, bool first, int depth);
  std::string Classify(const std::string& text);
  std::string ApplyTextRules(std::string text) const;
  void ParseRest(std::string text);
  void AddResult(const std::string& text);
};

}  // namespace ytk
