// The script editor over a long script under Wine (or Windows): a 10,000-line script loaded into
// the editor's memo, the time to colour every line, and to colour again after one typed
// character (an ordinary letter, a "{" that opens a comment up to the next "}", and the "*" of a
// "(*" that turns everything below into a comment). Prints
// the times; run by hand with tools/wine-run (needs a display).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/qLogSystem.h"
#include "forms/Application.h"
#include "script/qUserScripting.h"
#include "script/uRunScript.h"
#include "pascal/Highlight.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// A script of the shape the bases ship: procedures of a few lines with strings, comments and
// calls of the system's functions.
std::string LongScript(int lines) {
  std::string s = "var S : string; i : integer;\r\n";
  int n = 1;
  while (n < lines - 1) {
    s += "{ block " + std::to_string(n) + " }\r\n";
    s += "procedure P" + std::to_string(n) + ";\r\nbegin\r\n";
    s += "  S := 'C:\\Windows\\temp\\file" + std::to_string(n) + ".exe'; // the leftover\r\n";
    s += "  if FileExists(S) then DeleteFile(S) else AddToLog('not found: ' + S);\r\n";
    s += "  for i := 1 to 10 do RegKeyStrParamWrite('HKCU', 'Software\\Test', 'v' + IntToStr(i), S);\r\n";
    s += "end;\r\n";
    n += 7;
  }
  s += "begin end.";
  return s;
}

// The names of the function library, as the editor shows them.
std::string LibraryNames() {
  std::string list;
  for (const ytk::TScriptLibraryEntry& e : ytk::ScriptLibrary()) {
    std::string d = e.declaration;
    size_t from = d.find(' ');
    size_t to = d.find_first_of("(:; ", from + 1);
    if (from != std::string::npos) list += "," + d.substr(from + 1, to - from - 1);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  ytk::InitLogSystem();
  ytk::TRunScriptDLG dlg;
  ytk::forms::TSyntaxMemo& memo = *dlg.mmSyntax;
  memo.SetHighlighter(ytk::ScriptHighlighter(ytk::pas::ParseKeywordList(LibraryNames())));
  dlg.Show();
  ytk::forms::Application().ProcessMessages();

  const std::string text = LongScript(lines);
  auto t = Clock::now();
  memo.SetText(text);
  UpdateWindow(memo.Handle());
  const double load = Ms(t);
  const int last = memo.LineCount() - 1;

  t = Clock::now();
  int coloured = 0;
  for (int l = 0; l <= last; ++l) coloured += memo.StyleAt(l, 2) != 0;
  const double colourAll = Ms(t);

  auto typeAt = [&](int row, int col, char c) {
    memo.SetCaret(row, col);
    auto start = Clock::now();
    PostMessageA(memo.Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
    ytk::forms::Application().ProcessMessages();
    UpdateWindow(memo.Handle());
    memo.StyleAt(last, 0);  // every line below is known again
    return Ms(start);
  };
  const double letter = typeAt(lines / 2, 1, 'x');
  const double brace = typeAt(4, 1, '{');
  memo.SetCaret(3, 1);
  memo.InsertText("(");
  const double open = typeAt(3, 2, '*');
  std::printf("lines %d (memo %d), coloured tokens at col 3: %d\n", lines, memo.LineCount(), coloured);
  std::printf("load and first paint: %8.1f ms\n", load);
  std::printf("colour every line:    %8.1f ms\n", colourAll);
  std::printf("one letter typed:     %8.1f ms (repaint and states below)\n", letter);
  std::printf("'{' typed near top:   %8.1f ms (the lines to the next '}' become a comment)\n", brace);
  std::printf("'*' after '(' at top: %8.1f ms (every line below becomes a comment)\n", open);
  std::printf("last line's style now: %d (comment: %d)\n", memo.StyleAt(last, 0),
              static_cast<int>(ytk::pas::HlClass::Comment));
  return 0;
}
