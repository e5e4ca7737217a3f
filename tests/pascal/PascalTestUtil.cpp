// The declaration fixture of the script library.
#include "PascalTestUtil.h"

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace ytktest {

// The scoped trace puts the case's name on its failures. A compile failure returns at once,
// leaving the remaining cases unrun.
void ExpectScriptCases(const ScriptCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ScriptCase& c = cases[i];
    SCOPED_TRACE(c.name);
    ScriptRun r = RunScript(c.script);
    ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
    EXPECT_TRUE(r.run.ok) << r.run.errorClass << ": " << r.run.message << " at " << r.run.position;
    EXPECT_EQ(r.outRes, c.outRes);
  }
}

// Returns an empty list when the data file cannot be read, so a caller should check the count
// before looping.
std::vector<std::string> LibraryDeclarations() {
  std::string bytes;
  std::vector<std::string> out;
  if (!ReadFileBytes(DataFile(YTK_TEST_DATA, "library_declarations.txt"), bytes)) return out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = bytes.find('\n', i);
    if (e == std::string::npos) e = bytes.size();
    std::string line = bytes.substr(i, e - i);
    // Removed before the empty check, so a blank line ending in CR LF is skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    i = e + 1;
  }
  return out;
}

}  // namespace ytktest
