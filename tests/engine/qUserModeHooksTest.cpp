// The portable rules of the user-mode hook search: name filters, the description of modified
// code, and the patch that sends a redirected function's callers back.
#include "engine/rootkits/qUserModeHooks.h"

#include <gtest/gtest.h>

#include <string>

#include "RootkitFixtures.h"

namespace ytk {
namespace {

TEST(UserModeHookRules, FiltersMatchLowerCaseNamesWithTheirComma) {
  // The list is trimmed, lower-cased and closed with a comma. A name is searched for together with
  // its comma, so only its end is fixed: "readfileex," is not found in "readfile,", but
  // "readfile," is found in "xreadfile,".
  const std::string include = PrepareExportFilter(" CreateFileA, LoadLibraryA ");
  EXPECT_EQ(include, "createfilea, loadlibrarya,");
  // A list of blanks alone comes back unchanged, with no comma added, and the row with a two-blank
  // include list shows that it filters nothing.
  EXPECT_EQ(PrepareExportFilter("   "), "   ");
  struct Row {
    const char* name;
    const char* include;
    const char* exclude;
    bool passes;
  } rows[] = {
      {"CreateFileA", " CreateFileA, LoadLibraryA ", "", true},
      {"LoadLibraryA", " CreateFileA, LoadLibraryA ", "", true},
      {"CreateFileW", " CreateFileA, LoadLibraryA ", "", false},
      {"ReadFile", "XReadFile", "", true},  // a plain substring test
      {"ReadFile", "", "", true},
      {"ReadFile", "  ", "", true},
      {"ReadFile", "", "READFILE", false},
      {"ReadFileEx", "", "ReadFile", true},
      {"ReadFile", "ReadFile", "ReadFile", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " / " + r.include + " / " + r.exclude);
    EXPECT_EQ(ExportPasses(r.name, PrepareExportFilter(r.include), PrepareExportFilter(r.exclude)), r.passes);
  }
}

TEST(UserModeHookRules, ModifiedCodeIsNamedByItsFirstInstructionAfterNops) {
  const auto noCell = [](uint64_t, uint64_t*) { return false; };
  // Answers for one address only: the jump FF 25 at 0x7FF000001000 is six bytes long with
  // displacement 0, so its cell lies right behind it, at 0x7FF000001006.
  const auto cell = [](uint64_t at, uint64_t* v) {
    *v = at == 0x7FF000001006ull ? 0x7FF0DEADBEEFull : 0;
    return at == 0x7FF000001006ull;
  };
  // A near jump's target counts from its end: after one nop the E9 stands at 0x7FF000001001, and
  // adding 5 - 5 gives that address again. The nop count stops at ten, so an eleventh nop is
  // itself named as other code. Codes with zero bytes carry a length, as a plain literal would end
  // at the first zero.
  struct Row {
    const char* name;
    std::string code;
    std::string text;
    bool withCell;
  } rows[] = {
      {"push", "\x50", " $YTK0715", false},
      {"pop ecx", "\x59", " $YTK0715", false},
      {"push imm8 after two nops", "\x90\x90\x6A", " $YTK0715, $YTK0384 2 $YTK0579", false},
      {"breakpoint", "\xCC", " $YTK0713", false},
      {"near jump to the next instruction", std::string("\xE9\x00\x00\x00\x00", 5), " $YTK0714[7FF000001005]", false},
      {"near jump backwards after a nop", "\x90\xE9\xFB\xFF\xFF\xFF", " $YTK0714, $YTK0384 1 $YTK0579,[7FF000001001]", false},
      {"jump through a cell shows the stored target", std::string("\xFF\x25\x00\x00\x00\x00", 6), " $YTK0714[7FF0DEADBEEF]", true},
      {"jump through an unreadable cell shows the cell", std::string("\xFF\x25\x00\x00\x00\x00", 6), " $YTK0714[7FF000001006]", false},
      {"call through memory gets no line", "\xFF\x15", "", false},
      {"other code", "\x48\x8B\xC4", " $YTK0716", false},
      {"ten nops, then a breakpoint", std::string(10, '\x90') + "\xCC", " $YTK0713, $YTK0384 10 $YTK0579", false},
      {"eleven nops", std::string(11, '\x90'), " $YTK0716, $YTK0384 10 $YTK0579", false},
  };
  std::vector<std::string> lines;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string live = r.code;
    live.resize(kUserCodeBytes, '\x11');
    const std::string got = DescribeModifiedCode(reinterpret_cast<const uint8_t*>(live.data()), 0x7FF000001000ull, "H",
                                                 r.withCell ? std::function<bool(uint64_t, uint64_t*)>(cell)
                                                            : std::function<bool(uint64_t, uint64_t*)>(noCell));
    EXPECT_EQ(got, r.text.empty() ? "" : "H" + r.text);
    if (!got.empty()) lines.push_back("$YTK1135 k.dll:F (1)" + got.substr(1));
  }
  ytktest::ExpectTextsReadWhole(lines);
}

TEST(UserModeHookRules, RedirectPatchReachesAnyAddress) {
  // The patch is FF 25 with displacement 0 and then the 8-byte target, low byte first. It takes 14
  // bytes and needs no register.
  EXPECT_EQ(RedirectPatchBytes(0x7FF812345678ull), std::string("\xFF\x25\x00\x00\x00\x00\x78\x56\x34\x12\xF8\x7F\x00\x00", 14));
}

}  // namespace
}  // namespace ytk
