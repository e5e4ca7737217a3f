// Fuzzes the script language: lexer, parser and evaluator, with step, size and depth limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pascal/Highlight.h"
#include "pascal/Interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ytk::pas::Interpreter in;
  ytk::pas::Limits& l = in.GetLimits();
  l.maxSteps = 20000;
  l.maxStringBytes = 1 << 16;
  l.maxListItems = 4096;
  l.maxCallDepth = 64;
  l.allowFiles = false;  // generated scripts must not touch the file system
  in.AddType("DWord", "Variant");
  in.AddVariable("OutRes", "string", ytk::pas::Value(""));
  in.AddFunction("function GetBufferDWord(ARel : integer) : dword", [](ytk::pas::HostCall& c) { c.result = c.args[0]; });
  in.AddFunction("function Ping(AHostIP : string; ATimeOut : integer; var AReply : string) : boolean",
                 [](ytk::pas::HostCall& c) { c.args[2] = c.args[0]; });
  in.SetText(text);
  if (in.Compile()) in.Execute();
  ytk::pas::HighlightLine(text, ytk::pas::HlState::Normal, nullptr);
  return 0;
}
