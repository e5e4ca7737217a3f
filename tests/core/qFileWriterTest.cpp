// The writer of files at names a caller gives: a link or a second name at the name is replaced,
// never written through; an append refuses both; a failed write leaves the old file and no
// scratch file.
#include "core/files/qFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace ytk {
namespace {

namespace fs = std::filesystem;

// A folder of the user's with a link and a second name of a file in a folder of its own.
struct WriterFolders {
  ytktest::TempDir dir;
  std::string victim, user, linked, second;
  std::string skip;
  WriterFolders() {
    fs::create_directories(fs::path(dir.Path()) / "victim");
    fs::create_directories(fs::path(dir.Path()) / "user");
    victim = (fs::path(dir.Path()) / "victim" / "v.txt").string();
    user = (fs::path(dir.Path()) / "user").string();
    linked = (fs::path(user) / "link.txt").string();
    second = (fs::path(user) / "second.txt").string();
    ytktest::WriteFileBytes(victim, "precious");
    if (!ytktest::MakeFileSymlink(linked, (fs::path("..") / "victim" / "v.txt").string(), &skip)) return;
    std::error_code ec;
    fs::create_hard_link(victim, second, ec);
    if (ec) skip = "no hard link: " + ec.message();
  }
  std::string Read(const std::string& f) const {
    std::string bytes;
    return ytktest::ReadFileBytes(f, bytes) ? bytes : "<unreadable>";
  }
  std::vector<std::string> UserEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(user)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(FileWriter, ReplacesALinkOrASecondNameAndLeavesWhatTheyNamed) {
  WriterFolders f;
  if (!f.skip.empty()) GTEST_SKIP() << f.skip;
  ASSERT_EQ(f.Read(f.linked), "precious");
  for (const std::string* name : {&f.linked, &f.second}) {
    SCOPED_TRACE(*name);
    EXPECT_TRUE(WriteFileReplacing(*name, "the caller's text"));
    EXPECT_EQ(f.Read(*name), "the caller's text");
    EXPECT_EQ(f.Read(f.victim), "precious");
  }
  EXPECT_EQ(f.UserEntries(), (std::vector<std::string>{"link.txt", "second.txt"})) << "no scratch file is left";
  // Written in pieces, as a download is.
  TReplacingFile w(f.linked);
  ASSERT_TRUE(w.Open());
  EXPECT_TRUE(w.Write("one, ", 5));
  EXPECT_TRUE(w.Write("two", 3));
  EXPECT_EQ(f.Read(f.linked), "the caller's text") << "nothing shows at the name before the commit";
  EXPECT_TRUE(w.Commit());
  EXPECT_EQ(f.Read(f.linked), "one, two");
  EXPECT_EQ(w.Error(), 0u);
}

TEST(FileWriter, AFailedOrAbandonedWriteLeavesTheNameAsItWasAndNoScratchFile) {
  WriterFolders f;
  const std::string old = (fs::path(f.user) / "old.txt").string();
  ASSERT_TRUE(ytktest::WriteFileBytes(old, "old text"));
  // A folder stands at the name: the move cannot replace it.
  fs::create_directory(fs::path(f.user) / "folder");
  unsigned long error = 0;
  EXPECT_FALSE(WriteFileReplacing((fs::path(f.user) / "folder").string(), "x", &error));
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(WriteFileReplacing((fs::path(f.user) / "no such folder" / "x.txt").string(), "x"));
  {
    TReplacingFile w(old);
    ASSERT_TRUE(w.Open());
    EXPECT_TRUE(w.Write("half", 4));
  }
  EXPECT_EQ(f.Read(old), "old text");
  std::vector<std::string> want = {"folder", "old.txt"};
  if (f.skip.empty()) want = {"folder", "link.txt", "old.txt", "second.txt"};
  EXPECT_EQ(f.UserEntries(), want);
  EXPECT_TRUE(fs::is_empty(fs::path(f.user) / "folder"));
}

TEST(FileWriter, AppendMakesOrExtendsAFileOfItsOwnAndRefusesALinkOrASecondName) {
  WriterFolders f;
  const std::string own = (fs::path(f.user) / "own.txt").string();
  TAppendRefusal why = TAppendRefusal::Link;
  EXPECT_TRUE(AppendFileNoLink(own, "a\r\n", &why));
  EXPECT_EQ(why, TAppendRefusal::None);
  EXPECT_TRUE(AppendFileNoLink(own, "b\r\n"));
  EXPECT_EQ(f.Read(own), "a\r\nb\r\n");
  if (!f.skip.empty()) GTEST_SKIP() << f.skip;
  const struct {
    const std::string* name;
    TAppendRefusal why;
  } rows[] = {{&f.linked, TAppendRefusal::Link}, {&f.second, TAppendRefusal::HardLinks}};
  for (const auto& r : rows) {
    SCOPED_TRACE(*r.name);
    why = TAppendRefusal::None;
    EXPECT_FALSE(AppendFileNoLink(*r.name, "planted", &why));
    EXPECT_EQ(why, r.why);
    EXPECT_EQ(f.Read(f.victim), "precious");
  }
  // A link to a file that is gone makes no file where it points.
  const std::string gone = (fs::path(f.dir.Path()) / "victim" / "gone.txt").string();
  const std::string dangling = (fs::path(f.user) / "dangling.txt").string();
  ASSERT_TRUE(ytktest::WriteFileBytes(gone, "x"));
  std::string skip;
  ASSERT_TRUE(ytktest::MakeFileSymlink(dangling, (fs::path("..") / "victim" / "gone.txt").string(), &skip)) << skip;
  ASSERT_TRUE(fs::remove(gone));
  EXPECT_FALSE(AppendFileNoLink(dangling, "planted"));
  EXPECT_FALSE(fs::exists(gone));
}

TEST(FileWriter, RefusalLinesNameTheReasonAndTheFile) {
  EXPECT_EQ(AppendRefusalLine("C:\\u\\k.txt", TAppendRefusal::Link), "$YTK7960 C:\\u\\k.txt");
  EXPECT_EQ(AppendRefusalLine("C:\\u\\k.txt", TAppendRefusal::HardLinks), "$YTK7961 C:\\u\\k.txt");
}

}  // namespace
}  // namespace ytk
