// Whole-file reads with a cap, and the replacing write they pair with.
#include "core/qFileIO.h"

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"

namespace ytk {
namespace {

TEST(ReadFileCapped, WholeFileUpToTheCapAndNothingBeyondIt) {
  ytktest::TempDir dir;
  const std::string ten = dir.File("ten.bin");
  const std::string empty = dir.File("empty.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(ten, std::string("0123\0" "56789", 10)));
  ASSERT_TRUE(ytktest::WriteFileBytes(empty, ""));
  struct Case {
    const std::string* file;
    uint64_t cap;
    bool ok;
    size_t size;
  } cases[] = {
      {&ten, 10, true, 10}, {&ten, 1000, true, 10}, {&ten, 9, false, 0}, {&ten, 0, false, 0},
      {&empty, 0, true, 0}, {&empty, 5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file + " cap " + std::to_string(c.cap));
    std::string bytes = "left over";
    EXPECT_EQ(ReadFileCapped(*c.file, c.cap, bytes), c.ok);
    EXPECT_EQ(bytes.size(), c.size);
    if (c.ok && c.size == 10) {
      EXPECT_EQ(bytes, std::string("0123\0" "56789", 10));
    }
  }
  std::string bytes = "left over";
  EXPECT_FALSE(ReadFileCapped(dir.File("missing.bin"), 100, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadFileCapped(dir.File(""), 100, bytes));  // the folder itself
}

TEST(WriteFileReplacing, ReplacesTheOldFileWholeAndLeavesNoScratchFile) {
  ytktest::TempDir dir;
  const std::string f = dir.File("state.dat");
  ASSERT_TRUE(ytktest::WriteFileBytes(f, "old contents, longer than the new"));
  ASSERT_TRUE(WriteFileReplacing(f, "new"));
  std::string bytes;
  ASSERT_TRUE(ReadFileCapped(f, 100, bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_FALSE(ytktest::FileExists(f + ".new"));
  // A target in a missing folder fails and creates nothing.
  EXPECT_FALSE(WriteFileReplacing(dir.File("no such folder/state.dat"), "x"));
  EXPECT_FALSE(ytktest::FileExists(dir.File("no such folder/state.dat.new")));
}

}  // namespace
}  // namespace ytk
