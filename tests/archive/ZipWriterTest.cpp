// ZIP writer: read back by our reader and, natively, by Info-ZIP's unzip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/GeneratedFixtures.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"

namespace ytk::archive {
namespace {

struct ZipMember {
  std::string name, body;
  bool compress;
};

std::vector<ZipMember> Members() {
  return {
      {"report.txt", ytktest::FixturePayload("report", 20000) + std::string(20000, ' '), true},
      {"folder/", "", false},
      {"folder/random.bin", ytktest::FixturePayload("random", 777), false},
      {"empty.txt", "", true},
  };
}

std::string Build(const std::string& password) {
  ZipWriter w(password);
  for (const ZipMember& m : Members()) EXPECT_TRUE(w.Add(m.name, m.body, 0x6000, 0x5821, m.compress));
  EXPECT_EQ(w.Count(), Members().size());
  return w.Finish();
}

TEST(ZipWriter, ReadBackByOwnReader) {
  for (const char* pw : {"", "s3cret"}) {
    SCOPED_TRACE(pw);
    std::string z = Build(pw);
    ZipReader r;
    ASSERT_EQ(r.Open(z), Status::kOk);
    const std::vector<ZipMember> members = Members();
    ASSERT_EQ(r.Count(), members.size());
    for (size_t i = 0; i < r.Count(); ++i) {
      const ZipMember& m = members[i];
      EXPECT_EQ(r.Entry(i).name, m.name);
      EXPECT_EQ(r.Entry(i).size, m.body.size());
      EXPECT_EQ(r.Entry(i).Encrypted(), *pw != 0);
      StringSink out;
      EXPECT_EQ(r.Extract(i, out, 1 << 20, pw), Status::kOk) << m.name;
      EXPECT_EQ(out.bytes, m.body) << m.name;
    }
  }
}

TEST(ZipWriter, RefusesWhatItCannotStore) {
  ZipWriter w;
  EXPECT_FALSE(w.Add("", std::string("x")));
  EXPECT_FALSE(w.Add(std::string(70000, 'n'), std::string("x")));
  EXPECT_EQ(w.Count(), 0u);
  ZipReader r;
  EXPECT_EQ(r.Open(w.Finish()), Status::kOk);  // an empty archive is still an archive
  EXPECT_EQ(r.Count(), 0u);
}

#ifndef _WIN32
// Info-ZIP is the reference reader: test archive integrity and compare every member's bytes.
TEST(ZipWriter, ReadBackByInfoZipUnzip) {
  if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_FAIL() << "unzip is not installed";
  ytktest::TempDir dir;
  for (const char* pw : {"", "s3cret"}) {
    SCOPED_TRACE(pw);
    std::string path = dir.File(*pw ? "locked.zip" : "plain.zip");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, Build(pw)));
    std::string pwArg = *pw ? std::string(" -P ") + pw : "";
    EXPECT_EQ(std::system(("unzip -tqq" + pwArg + " '" + path + "'").c_str()), 0);
    for (const ZipMember& m : Members()) {
      if (m.name.back() == '/') continue;
      std::string outPath = dir.File("out.bin");
      std::string cmd = "unzip -p" + pwArg + " '" + path + "' '" + m.name + "' > '" + outPath + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      std::string got;
      ASSERT_TRUE(ytktest::ReadFileBytes(outPath, got));
      EXPECT_EQ(got, m.body) << m.name;
    }
    if (*pw) {  // and the wrong password is refused by unzip too
      EXPECT_NE(std::system(("unzip -tqq -P wrong '" + path + "' >/dev/null 2>&1").c_str()), 0);
    }
  }
}
#endif

}  // namespace
}  // namespace ytk::archive
