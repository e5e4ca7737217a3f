// Runs every program of the differential corpus through the interpreter and through Free
// Pascal in Delphi mode and compares what they print.
//
//   pascal_differential CORPUS_DIR WORK_DIR
//
// CORPUS_DIR/programs/*.pas must print the same lines through both. CORPUS_DIR/known/*.pas each
// show one rule of the script language where the two differ; such a program names its rule in a
// "// rule:" line and gives each side's lines in "// ours:" and "// fpc:" lines, which both
// sides must print exactly. A program is the script text as the system runs it: for Free Pascal
// it gets a program heading and the units of the standard routines. Lines are printed with
// WriteLn(S: string), which the interpreter gets as a host procedure. Exit code 0 when every
// program agrees, 1 otherwise.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pascal/Interpreter.h"

namespace fs = std::filesystem;
using namespace ytk::pas;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(s);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The lines of the comments "// Tag: text" in the program, in order.
std::vector<std::string> Tagged(const std::string& text, const std::string& tag) {
  std::vector<std::string> out;
  const std::string prefix = "// " + tag + ":";
  for (const std::string& l : SplitLines(text))
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.size() > prefix.size() + 1 ? l.substr(prefix.size() + 1) : "");
  return out;
}

// The interpreter as the script object sets it up (DWord is the variant type), plus WriteLn.
std::vector<std::string> RunOurs(const std::string& text) {
  std::vector<std::string> lines;
  Interpreter in;
  in.AddType("DWord", "Variant");
  in.AddFunction("procedure WriteLn(S : string)", [&lines](HostCall& c) { lines.push_back(c.args[0].AsString()); });
  in.SetText(text);
  if (!in.Compile()) {
    lines.push_back("compile error at " + in.ErrorPos() + ": " + in.ErrorMessage());
    return lines;
  }
  RunResult r = in.Execute();
  if (!r.ok) lines.push_back("run-time error " + r.errorClass + " at " + r.position + ": " + r.message);
  return lines;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Compiles the program with fpc in its own folder and runs it; false with Why on failure.
bool RunFpc(const std::string& text, const fs::path& dir, std::vector<std::string>* lines, std::string* why) {
  fs::create_directories(dir);
  fs::path src = dir / "prog.pas", exe = dir / "prog", log = dir / "fpc.log", out = dir / "out.txt";
  {
    std::ofstream f(src, std::ios::binary);
    f << "program prog;\nuses SysUtils, Classes, Variants, Math;\n" << text;
  }
  fs::remove(exe);
  std::string cmd = "fpc -Mdelphi -l- -FE" + Quote(dir) + " -FU" + Quote(dir) + " " + Quote(src) + " >" + Quote(log) + " 2>&1";
  if (std::system(cmd.c_str()) != 0 || !fs::exists(exe)) {
    *why = "fpc failed:\n" + ReadText(log);
    return false;
  }
  int rc = std::system((Quote(exe) + " >" + Quote(out) + " 2>&1").c_str());
  *lines = SplitLines(ReadText(out));
  if (rc != 0) {
    *why = "the fpc program ended with status " + std::to_string(WIFEXITED(rc) ? WEXITSTATUS(rc) : rc);
    return false;
  }
  return true;
}

void PrintLines(const char* label, const std::vector<std::string>& lines) {
  std::printf("    %s:\n", label);
  for (const std::string& l : lines) std::printf("      |%s\n", l.c_str());
}

std::vector<fs::path> Programs(const fs::path& dir) {
  std::vector<fs::path> out;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pas") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pascal_differential CORPUS_DIR WORK_DIR\n");
    return 2;
  }
  fs::path corpus = argv[1], work = argv[2];
  if (std::system("fpc -iV >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "pascal_differential: fpc not found (Debian's fp-compiler; tools/bootstrap installs it)\n");
    return 1;
  }
  std::vector<fs::path> common = Programs(corpus / "programs"), known = Programs(corpus / "known");
  if (common.empty()) {
    std::fprintf(stderr, "pascal_differential: no programs in %s\n", (corpus / "programs").c_str());
    return 1;
  }
  int failures = 0;
  size_t lines = 0;
  for (const fs::path& p : common) {
    std::string text = ReadText(p), why;
    std::vector<std::string> ours = RunOurs(text), theirs;
    bool ran = RunFpc(text, work / p.stem(), &theirs, &why);
    lines += ours.size();
    if (ran && ours == theirs) {
      std::printf("same   %s (%zu lines)\n", p.filename().c_str(), ours.size());
      continue;
    }
    ++failures;
    std::printf("DIFFER %s%s%s\n", p.filename().c_str(), why.empty() ? "" : ": ", why.c_str());
    PrintLines("interpreter", ours);
    PrintLines("fpc -Mdelphi", theirs);
  }
  std::printf("\nKnown differences (rules of the script language):\n");
  for (const fs::path& p : known) {
    std::string text = ReadText(p), why;
    std::vector<std::string> rule = Tagged(text, "rule"), wantOurs = Tagged(text, "ours"), wantFpc = Tagged(text, "fpc");
    std::vector<std::string> ours = RunOurs(text), theirs;
    bool ran = RunFpc(text, work / ("known_" + p.stem().string()), &theirs, &why);
    bool ok = ran && !rule.empty() && ours == wantOurs && theirs == wantFpc && ours != theirs;
    std::printf("%s %s: %s\n", ok ? "  as listed" : "  NOT AS LISTED", p.filename().c_str(), rule.empty() ? "(no rule line)" : rule[0].c_str());
    if (ok) continue;
    ++failures;
    if (!why.empty()) std::printf("    %s\n", why.c_str());
    PrintLines("interpreter", ours);
    PrintLines("listed for the interpreter", wantOurs);
    PrintLines("fpc -Mdelphi", theirs);
    PrintLines("listed for fpc", wantFpc);
  }
  std::printf("\n%zu programs (%zu lines) compared, %zu known differences, %d failing\n", common.size(), lines, known.size(),
              failures);
  return failures ? 1 : 0;
}
