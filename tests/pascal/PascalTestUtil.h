// Helpers of the script-language tests: run a text on a fresh interpreter, record host calls.
#pragma once

#include <string>
#include <vector>

#include "pascal/Interpreter.h"

namespace ytktest {

struct ScriptRun {
  bool compiled = false;
  std::string compileMessage;
  std::string compilePos;
  ytk::pas::RunResult run;
  std::string outRes;
};

// Compiles and runs Text with a string variable OutRes registered; answers OutRes afterwards.
inline ScriptRun RunScript(const std::string& text, ytk::pas::Interpreter* in = nullptr) {
  ytk::pas::Interpreter local;
  ytk::pas::Interpreter& i = in ? *in : local;
  ScriptRun r;
  i.AddVariable("OutRes", "string", ytk::pas::Value(""));
  i.SetText(text);
  r.compiled = i.Compile();
  r.compileMessage = i.ErrorMessage();
  r.compilePos = i.ErrorPos();
  if (!r.compiled) return r;
  r.run = i.Execute();
  ytk::pas::Value v;
  if (i.GetVariable("OutRes", &v)) r.outRes = v.AsString();
  return r;
}

// Compiles and runs Text on an interpreter that already has OutRes registered.
inline ScriptRun RunScriptRegistered(const std::string& text, ytk::pas::Interpreter* in) {
  ScriptRun r;
  in->SetText(text);
  r.compiled = in->Compile();
  r.compileMessage = in->ErrorMessage();
  r.compilePos = in->ErrorPos();
  if (!r.compiled) return r;
  r.run = in->Execute();
  ytk::pas::Value v;
  if (in->GetVariable("OutRes", &v)) r.outRes = v.AsString();
  return r;
}

// A script that leaves its answer in OutRes, under a name for the failure message.
struct ScriptCase {
  const char* name;
  const char* script;
  const char* outRes;
};

// Runs each case on a fresh interpreter: it must compile, run to its end and leave OutRes.
void ExpectScriptCases(const ScriptCase* cases, size_t count);

// The 221 declaration texts of the system's script library, one a line.
std::vector<std::string> LibraryDeclarations();

}  // namespace ytktest
