// Whole-file reads with a cap, the replacing write they pair with, and C files and fstreams
// opened by name text.
#include "core/files/qFileIO.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestUtil.h"
#include "core/files/qNameStream.h"
#include "core/text/qText.h"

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
    bool tooLarge;
  } cases[] = {
      {&ten, 10, true, 10, false}, {&ten, 1000, true, 10, false}, {&ten, 9, false, 0, true},
      {&ten, 0, false, 0, true},   {&empty, 0, true, 0, false},   {&empty, 5, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file + " cap " + std::to_string(c.cap));
    std::string bytes = "left over";
    EXPECT_EQ(ReadFileCapped(*c.file, c.cap, bytes), c.ok);
    EXPECT_EQ(bytes.size(), c.size);
    if (c.ok && c.size == 10) {
      EXPECT_EQ(bytes, std::string("0123\0" "56789", 10));
    }
    bool tooLarge = !c.tooLarge;
    bytes = "left over";
    EXPECT_EQ(ReadFileCapped(*c.file, c.cap, bytes, &tooLarge), c.ok);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(tooLarge, c.tooLarge);
  }
  std::string bytes = "left over";
  EXPECT_FALSE(ReadFileCapped(dir.File("missing.bin"), 100, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadFileCapped(dir.File(""), 100, bytes));  // the folder itself
  // Neither is too large: the reader cannot open them at all.
  bool tooLarge = true;
  EXPECT_FALSE(ReadFileCapped(dir.File("missing.bin"), 0, bytes, &tooLarge));
  EXPECT_FALSE(tooLarge);
  tooLarge = true;
  EXPECT_FALSE(ReadFileCapped(dir.File(""), 0, bytes, &tooLarge));
  EXPECT_FALSE(tooLarge);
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

#ifdef _WIN32
// A name text opens its own file: not the best-fit twin "setupa.com" beside "setup<U+0101>.com",
// and not a refusal past MAX_PATH, whether through a C file or an fstream.
TEST(NameStreams, OpenTheNamedFileNotItsTwinAndPastMaxPath) {
  ytktest::TempDir dir;
  const std::wstring root = L"\\\\?\\" + LossyPageToWide(dir.Path());
  const std::wstring deep = std::wstring(100, L'd') + L"\\" + std::wstring(100, L'e') + L"\\";
  ASSERT_TRUE(CreateDirectoryW((root + deep.substr(0, 100)).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + deep.substr(0, 201)).c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytesW(root + L"setupa.com", "twin"));
  const struct {
    const char* name;
    std::wstring file;
    std::string text;
  } rows[] = {
      {"a character outside the page", L"setup\u0101.com", "setup<U+0101>.com"},
      {"a path past MAX_PATH", deep + L"setup\u0101.com",
       std::string(100, 'd') + "\\" + std::string(100, 'e') + "\\setup<U+0101>.com"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = dir.File(r.text);
    std::FILE* f = OpenFileN(name, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("by C file", 1, 9, f), 9u);
    EXPECT_EQ(std::fclose(f), 0);
    std::string bytes;
    EXPECT_TRUE(ytktest::ReadFileBytesW(root + r.file, bytes));
    EXPECT_EQ(bytes, "by C file");
    {
      std::ofstream out(NameStreamPath(name), std::ios::binary | std::ios::app);
      out << ", by stream";
      EXPECT_TRUE(out.good());
    }
    std::ifstream in(NameStreamPath(name), std::ios::binary);
    std::getline(in, bytes);
    EXPECT_EQ(bytes, "by C file, by stream");
  }
  std::string twin;
  EXPECT_TRUE(ytktest::ReadFileBytesW(root + L"setupa.com", twin));
  EXPECT_EQ(twin, "twin");
}
#endif

}  // namespace
}  // namespace ytk
