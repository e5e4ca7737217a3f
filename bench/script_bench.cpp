// 500 database-style scripts through the script object's ExecuteScriptText, each run
// registering the whole function library, compiling and executing as the engine's batch does.
// Prints scripts per second. Run: build/native/bench/script_bench or, under Wine,
// tools/wine-run build/win/bench/script_bench.exe
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "script/qUserScripting.h"

namespace {

std::string Script(int n) {
  const std::string id = std::to_string(n);
  return "function Check(const S : string): integer;\r\nvar L: TStringList; i: integer; v: string;\r\nbegin\r\n"
         "  Result := 0;\r\n  L := TStringList.Create;\r\n  try\r\n"
         "    L.CommaText := 'temp" + id + ",run,svchost,' + IntToHEX(" + id + ", 8);\r\n"
         "    for i := 0 to L.Count - 1 do begin\r\n"
         "      v := LowerCase(StringReplace(L[i], 'TEMP', 'tmp'));\r\n"
         "      if (Pos('tmp', v) > 0) or (StrToIntDef('$' + v, -1) = " + id + ") then Inc(Result);\r\n"
         "    end;\r\n"
         "    if SearchSign('4D 5A', 0, 0) >= 0 then Inc(Result);\r\n"
         "  finally\r\n    L.Free;\r\n  end;\r\nend;\r\n\r\n"
         "begin\r\n  if Check(GetParamByName('LANG')) > 1 then\r\n"
         "    OutRes := 'found " + id + "'\r\n  else\r\n    OutRes := '';\r\nend.\r\n";
}

}  // namespace

int main() {
  ytk::InitLogSystem();
  std::vector<std::string> scripts;
  for (int i = 0; i < 500; ++i) scripts.push_back(Script(i));
  ytk::TYtkUserScript script;
  int found = 0, failed = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& s : scripts) {
    if (!script.ExecuteScriptText("", s, false, "")) ++failed;
    found += !script.OutResult.empty();
  }
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("script object: %zu scripts (full library registered per run) in %.3f s = %.0f scripts/s;"
              " %d found, %d failed\n",
              scripts.size(), sec, static_cast<double>(scripts.size()) / sec, found, failed);
  // The share of the library's registration: the same number of empty scripts.
  const auto t1 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < scripts.size(); ++i) script.ExecuteScriptText("", "begin end.", false, "");
  const double empty = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  std::printf("empty scripts: %.0f per second\n", static_cast<double>(scripts.size()) / empty);
  return failed ? 1 : 0;
}
