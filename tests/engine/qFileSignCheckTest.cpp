// The known-files check: the CheckFlags steps with a fake signature check, the checksum, the
// clusters and the loading of several bases.
#include "engine/bases/qFileSignCheck.h"

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "TestUtil.h"

using namespace ytk;
using ytktest::ScopedContainer;

namespace {

std::string SignBase(const std::vector<TFileSign>& pairs, TReal48 minVersion = {}) {
  return ytktest::PackBase(WriteFileSignBody(pairs), static_cast<int32_t>(pairs.size()), ytktest::kTestDate, minVersion);
}

uint32_t RefChecksum(const std::string& s) {
  uint32_t sum = 0;
  for (size_t i = 0; i < s.size(); ++i) sum += static_cast<uint32_t>(i + 1) * static_cast<uint8_t>(s[i]);
  return sum;
}

TEST(KnownFilesChecksum, Vectors) {
  ytktest::TempDir dir;
  TFileSignCheck fc(dir.Path());
  uint32_t sum = 99, size = 99;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("three"), "\x01\x02\x03"));
  EXPECT_TRUE(fc.ComputeFileChecksum(dir.File("three"), sum, size));
  EXPECT_EQ(sum, 14u);
  EXPECT_EQ(size, 3u);
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("empty"), ""));
  EXPECT_TRUE(fc.ComputeFileChecksum(dir.File("empty"), sum, size));
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(size, 0u);
  // Across the 60001-byte blocks the numbering goes on.
  std::string big(120003, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("big"), big));
  EXPECT_TRUE(fc.ComputeFileChecksum(dir.File("big"), sum, size));
  EXPECT_EQ(sum, RefChecksum(big));
  EXPECT_EQ(size, 120003u);
  EXPECT_FALSE(fc.ComputeFileChecksum("", sum, size));
  EXPECT_FALSE(fc.ComputeFileChecksum(dir.File("missing"), sum, size));
}

struct FlagsFixture {
  FlagsFixture() : fc(dir.Path()) {
    ytktest::WriteFileBytes(dir.File("listed.dll"), "listed file");
    ytktest::WriteFileBytes(dir.File("signed.dll"), "signed file");
    ytktest::WriteFileBytes(dir.File("plain.dll"), "plain file");
    sc = std::make_unique<ScopedContainer>(
        ytktest::Container({{"signf001.ytk", SignBase({{11, RefChecksum("listed file")}})}}));
    EXPECT_TRUE(fc.LoadBases()) << fc.LoadErrors;
    fc.SignatureCheck = [this](const std::string& f, void*) {
      ++signatureChecks;
      return f.find("signed.dll") != std::string::npos;
    };
    fc.OpenFile = [this](const std::string& f) -> std::unique_ptr<TReadFile> {
      ++opens;
      // A file another process holds open without sharing cannot be read for its checksum.
      if (f.find("locked") != std::string::npos) return nullptr;
      return OpenReadFile(f, TFileShare::kReadWrite);
    };
  }
  ytktest::TempDir dir;
  std::unique_ptr<ScopedContainer> sc;
  TFileSignCheck fc;
  int signatureChecks = 0, opens = 0;
};

TEST(KnownFilesCheck, FlagsTable) {
  struct Row {
    const char* name;
    uint8_t flags;
    const char* file;
    bool allow;
    int32_t result;
    int opens;
  } rows[] = {
      {"11: listed", 11, "listed.dll", true, 0, 1},
      {"11: unlisted signed, allowed", 11, "signed.dll", true, 0, 1},
      {"11: unlisted signed, not allowed", 11, "signed.dll", false, -1, 1},
      {"11: unlisted unsigned", 11, "plain.dll", true, -1, 1},
      {"11: missing file", 11, "missing.dll", true, -1, 1},
      {"11: held open, signed: the signature still vouches", 11, "locked-signed.dll", true, 0, 1},
      {"11: held open, signed, not allowed", 11, "locked-signed.dll", false, -1, 1},
      {"11: held open, unsigned", 11, "locked-plain.dll", true, -1, 1},
      {"2: listed", 2, "listed.dll", true, 0, 1},
      {"2: signed does not count", 2, "signed.dll", true, -1, 1},
      {"8: signature only, no checksum", 8, "signed.dll", true, 0, 0},
      {"8: the database does not count", 8, "listed.dll", true, -1, 0},
      {"0: nothing asked", 0, "listed.dll", true, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FlagsFixture f;
    f.fc.SetCheckFlags(r.flags);
    EXPECT_EQ(f.fc.CheckFile(f.dir.File(r.file), r.allow), r.result);
    EXPECT_EQ(f.opens, r.opens);
  }
}

TEST(KnownFilesCheck, OnCheckFileSteps) {
  FlagsFixture f;
  std::vector<std::string> calls;
  f.fc.OnCheckFile = [&](const std::string& file, int32_t& result) {
    calls.push_back(file);
    if (file.find("plain") != std::string::npos) result = 0;
  };
  f.fc.SetCheckFlags(1);
  EXPECT_EQ(f.fc.CheckFile(f.dir.File("plain.dll"), true), 0);
  EXPECT_EQ(f.opens, 0) << "decided before the database";
  f.fc.SetCheckFlags(4 | 2);
  EXPECT_EQ(f.fc.CheckFile(f.dir.File("listed.dll"), true), 0);
  EXPECT_EQ(calls.size(), 1u) << "a database hit returns before the second call";
  EXPECT_EQ(f.fc.CheckFile(f.dir.File("plain.dll"), true), 0);
  EXPECT_EQ(calls.size(), 2u);
  f.fc.SetCheckFlags(11);
  EXPECT_EQ(f.fc.CheckFile(f.dir.File("signed.dll"), true), 0);
  EXPECT_EQ(calls.size(), 3u) << "bit 0 asks first, bit 2 is not set";
}

TEST(KnownFilesCheck, LoadsEveryBaseAndClustersBySize) {
  ytktest::TempDir dir;
  std::string damaged = SignBase({{5, 5}});
  damaged.back() ^= 0x01;
  const TReal48 v433{0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A};
  ScopedContainer sc(ytktest::Container({{"signf001.ytk", SignBase({{0, 0}, {4096, 1}, {4097, 2}})},
                                         {"signf002.ytk", damaged},
                                         {"signf003.ytk", SignBase({{4097, 3}}, v433)},
                                         {"signf004.ytk", SignBase({{0xFFFFFFFF, 4}, {4097, 3}})},
                                         {"main001.ytk", SignBase({{1, 1}})}}));
  TFileSignCheck fc(dir.Path());
  EXPECT_FALSE(fc.LoadBases());
  EXPECT_EQ(fc.LoadErrors, "YTK-001 $YTK1109 signf002.ytk $YTK0721;YTK-002 $YTK1109 signf003.ytk $YTK0477");
  EXPECT_EQ(fc.GetCount(), 5) << "the bases after a failure are still read";
  EXPECT_EQ(fc.Clusters[0].List.size(), 2u);
  EXPECT_EQ(fc.Clusters[1].List.size(), 2u);
  EXPECT_EQ(fc.Clusters[1].List[0].Checksum, 2u) << "file order kept";
  EXPECT_EQ(fc.Clusters[127].List.size(), 1u);
  EXPECT_EQ(fc.Clusters[1].Low, 4097u);
  EXPECT_EQ(fc.Clusters[1].High, 8192u);
  EXPECT_EQ(FileSignClusterIndex(4096 * 127 + 1), 127);

  // An empty file is trusted only with a (0, 0) pair: the first pair of the first base.
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("empty"), ""));
  fc.SetCheckFlags(2);
  EXPECT_EQ(fc.CheckFile(dir.File("empty"), false), 0);
  fc.LoadErrors.clear();
  ScopedContainer none(ytktest::Container({{"other.ytk", SignBase({})}}));
  EXPECT_TRUE(fc.LoadBases()) << "nothing listed is no failure";
  EXPECT_EQ(fc.GetCount(), 0);
  EXPECT_EQ(fc.CheckFile(dir.File("empty"), false), -1);
}

// A damaged base of the folder beside it is named and left; it stops no other base.
TEST(KnownFilesCheck, ABaseAnUpdateBroughtUnderANewNameIsLoaded) {
  InitLogSystem();
  std::vector<std::string> logs;
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t) { logs.push_back(t); });
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("tool.exe"), "a tool the update vouches for"));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("old.exe"), "a tool the program came with"));
  ScopedContainer sc(ytktest::Container({{"signf001.ytk", SignBase({{28, RefChecksum("a tool the program came with")}})}}));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("signf002.ytk"),
                                      SignBase({{29, RefChecksum("a tool the update vouches for")}})));
  std::string damaged = SignBase({{3, 3}});
  damaged.back() ^= 0x10;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("signf003.ytk"), damaged));
  TFileSignCheck fc(dir.Path());
  fc.SetCheckFlags(2);
  EXPECT_TRUE(fc.LoadBases()) << fc.LoadErrors;
  EXPECT_EQ(fc.GetCount(), 2);
  EXPECT_EQ(logs, std::vector<std::string>{"$YTK3500 " + fc.BaseFolder + "signf003.ytk"});
  EXPECT_EQ(fc.CheckFile(dir.File("tool.exe"), false), 0);
  EXPECT_EQ(fc.CheckFile(dir.File("old.exe"), false), 0);
  Ctx().Logger->SetOnLog(nullptr);
}

TEST(KnownFilesCheck, DefaultSignatureCheckIsProcessWide) {
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("a.exe"), "a"));
  SetDefaultSignatureCheck([](const std::string&, void*) { return true; });
  TFileSignCheck fc(dir.Path());
  SetDefaultSignatureCheck(nullptr);
  TFileSignCheck without(dir.Path());
  EXPECT_EQ(fc.CheckFile(dir.File("a.exe"), true), 0);
  EXPECT_EQ(without.CheckFile(dir.File("a.exe"), true), -1) << "no check installed: not signed";
}

}  // namespace
