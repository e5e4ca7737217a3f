// Batch of generated database-style scripts (registry-check shaped, calling fake host
// functions): each is registered, compiled and run as the detection engine's batch does.
// Then the recursion a script gets on this thread: how deep a routine with a loop and a try
// block nests before EStackOverflow, and the C++ stack each such call takes.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pascal/Interpreter.h"
#include "pascal/StdLib.h"
#include "pascal/ThreadStack.h"

namespace {

using namespace ytk::pas;

// The declarations such scripts call; the script object registers the whole library per run.
const char* const kDecls[] = {
    "function RegKeyExists(ARoot, AName : string) : boolean",
    "function RegKeyStrParamRead(ARoot, AName, AParam : string) : string",
    "function RegKeyIntParamRead(ARoot, AName, AParam : string) : dword",
    "function RegKeyEnumVal(ARoot, AName : string; AList : TStrings) : boolean",
    "function FileExists(AFileName : string) : boolean",
    "procedure AddToLog(S : string)",
    "function StringReplace(S, OldPattern, NewPattern: string) : string",
};

std::string Script(int n) {
  std::string k = "SOFTWARE\\\\Vendor" + std::to_string(n) + "\\\\Run";
  return "function Check: integer;\r\nvar L: TStringList; i: integer; v: string;\r\nbegin\r\n  Result := 0;\r\n"
         "  if not RegKeyExists('HKLM', '" + k + "') then exit;\r\n"
         "  L := TStringList.Create;\r\n  try\r\n"
         "    if RegKeyEnumVal('HKLM', '" + k + "', L) then\r\n"
         "      for i := 0 to L.Count - 1 do begin\r\n"
         "        v := LowerCase(RegKeyStrParamRead('HKLM', '" + k + "', L[i]));\r\n"
         "        if (Pos('temp', v) > 0) and FileExists(StringReplace(v, '\"', '')) then begin\r\n"
         "          AddToLog('suspicious autorun ' + L[i] + ' = ' + v);\r\n          Inc(Result);\r\n        end;\r\n"
         "      end;\r\n    if RegKeyIntParamRead('HKLM', '" + k + "', 'Flags') = $FFFFFFFF then Result := Result + 1;\r\n"
         "  finally\r\n    L.Free;\r\n  end;\r\nend;\r\n"
         " begin OutRes := IntToStr(Check); end.";
}

// Dives until the stack budget ends the run; StackMark tells where the C++ stack stands.
const char* const kDive =
    "var Depth, Mark0, Mark100: Integer;\r\n"
    "procedure Dive;\r\nvar i, k: Integer;\r\nbegin\r\n  Depth := Depth + 1;\r\n"
    "  if Depth = 1 then Mark0 := StackMark;\r\n  if Depth = 101 then Mark100 := StackMark;\r\n"
    "  try\r\n    k := 0;\r\n    for i := 1 to 2 do k := k + i;\r\n    Dive;\r\n  except\r\n    raise;\r\n  end;\r\nend;\r\n"
    "begin\r\n  try\r\n    Dive;\r\n  except\r\n    on E: EStackOverflow do OutRes := IntToStr(Depth) + ' ' + IntToStr(Mark0 - Mark100);\r\n"
    "  end;\r\nend.";

// Prints the recursion figures; false when the run did not end in EStackOverflow.
bool RecursionFigures() {
  char here = 0;
  size_t below = StackBytesBelow(&here);
  Interpreter in;
  in.AddVariable("OutRes", "string", Value(""));
  in.AddFunction("function StackMark : integer", [](HostCall& c) {
    char mark = 0;
    c.result = Value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&mark)));
  });
  in.SetText(kDive);
  if (!in.Compile()) return false;
  auto start = std::chrono::steady_clock::now();
  RunResult r = in.Execute();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Value v;
  in.GetVariable("OutRes", &v);
  long long depth = 0, bytes100 = 0;
  if (!r.ok || std::sscanf(v.AsString().c_str(), "%lld %lld", &depth, &bytes100) != 2) return false;
  std::printf("recursion: %lld nested calls (a routine with a loop and a try block) before EStackOverflow, "
              "%lld bytes of stack per call, %zu KiB of thread stack free at the start, %.3f s to the limit and back\n",
              depth, bytes100 / 100, below / 1024, secs);
  return true;
}

}  // namespace

// Usage: pascal_bench [declarations.txt]. With the library's declaration file (tests/pascal/data/
// library_declarations.txt) every run also registers all of it first, as the script object does.
int main(int argc, char** argv) {
  const int kScripts = 500;
  std::vector<std::string> library;
  if (argc > 1) {
    std::ifstream f(argv[1]);
    for (std::string line; std::getline(f, line);)
      if (!line.empty()) library.push_back(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
  }
  std::vector<std::string> scripts;
  for (int i = 0; i < kScripts; ++i) scripts.push_back(Script(i));
  HostHandler fake = [](HostCall& c) {
    if (c.name == "REGKEYEXISTS" || c.name == "FILEEXISTS") c.result = true;
    else if (c.name == "REGKEYSTRPARAMREAD") c.result = Value("C:\\Temp\\" + c.args[2].AsString() + ".exe");
    else if (c.name == "REGKEYINTPARAMREAD") c.result = Value(int64_t{4294967295});
    else if (c.name == "STRINGREPLACE") c.result = c.args[0];
    else if (c.name == "REGKEYENUMVAL") {
      StringListData* l = StringListOf(c.args[2]);
      if (l) {
        l->Add("Updater");
        l->Add("Helper");
      }
      c.result = l != nullptr;
    }
  };
  int detections = 0, failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (const std::string& s : scripts) {
    Interpreter in;
    in.AddType("DWord", "Variant");
    in.AddVariable("OutRes", "string", Value(""));
    ClassInfo* fs = library.empty() ? nullptr : in.AddClass("TFileSearch", "TComponent");
    for (const std::string& d : library)
      if (d.find(" Find") != std::string::npos) in.AddMethod(fs, d, fake);
      else in.AddFunction(d, fake);
    for (const char* d : kDecls) in.AddFunction(d, fake);
    in.SetText(s);
    if (!in.Compile() || !in.Execute().ok) {
      ++failures;
      continue;
    }
    Value v;
    in.GetVariable("OutRes", &v);
    detections += static_cast<int>(v.AsInt());
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("pascal: %zu declarations per run, ", library.size() + std::size(kDecls));
  std::printf("%d scripts in %.3f s = %.0f scripts/s (detections %d, failures %d)\n", kScripts, secs,
              kScripts / secs, detections, failures);
  if (!RecursionFigures()) {
    std::printf("recursion: the run did not end in EStackOverflow\n");
    return 1;
  }
  return failures ? 1 : 0;
}
