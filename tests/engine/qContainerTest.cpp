// Container lookup and listing, the base-folder precedence, and the load steps every reader runs.
#include "engine/bases/qContainer.h"

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "TestUtil.h"

using namespace ytk;
using ytktest::PackBase;
using ytktest::ScopedContainer;

namespace {

TEST(ContainerLookup, NameIgnoresFolderAndCaseAndFirstMatchWins) {
  const std::string a = PackBase("first", 1), b = PackBase("second", 1), c = PackBase("third", 1);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", a}, {"MAIN001.ytk", b}, {"daily.ytk", c}}));
  std::string d;
  struct Row {
    const char* lookup;
    const std::string* expect;
  } rows[] = {
      {"C:\\Tool\\BASE\\Main001.YTK", &a},  // no such file on disk: the container answers
      {"  main001.ytk ", &a},
      {"Z:\\daily.ytk", &c},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lookup);
    EXPECT_TRUE(LoadContainerFile(d, r.lookup));
    EXPECT_EQ(d, *r.expect);
  }
  EXPECT_FALSE(LoadContainerFile(d, "main002.ytk"));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(LoadContainerFile(d, ""));

  std::vector<std::string> list{"stale"};
  EXPECT_TRUE(ListContainerFiles(" main*.ytk ", list));
  EXPECT_EQ(list, (std::vector<std::string>{"main001.ytk", "MAIN001.ytk"}));
  EXPECT_TRUE(ListContainerFiles("signf*.ytk", list));
  EXPECT_TRUE(list.empty());
}

TEST(ContainerLookup, NoContainerFailsEveryCall) {
  std::string shortOne(kContainerDirSize - 1, '\0');
  std::string count256 = ytktest::Container({{"main001.ytk", PackBase("x", 1)}});
  count256[2] = static_cast<char>(0x00 ^ count256[0]);
  count256[3] = static_cast<char>(0x01 ^ count256[0]);
  for (const std::string* bytes : {&shortOne, &count256}) {
    ScopedContainer sc(*bytes);
    std::string d;
    std::vector<std::string> list{"stale"};
    EXPECT_FALSE(LoadContainerFile(d, "main001.ytk"));
    EXPECT_FALSE(ListContainerFiles("*", list));
    EXPECT_TRUE(list.empty());
  }
  SetContainerSource([](ByteView*) { return false; });
  std::vector<std::string> list;
  EXPECT_FALSE(ListContainerFiles("*", list));
  ResetContainerSource();
}

TEST(ContainerLookup, ValidBaseInTheBaseFolderWinsOverTheEntry) {
  ytktest::TempDir dir;
  const std::string inContainer = PackBase("old", 1), onDisk = PackBase("new", 1);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", inContainer}, {"daily.ytk", inContainer}}));
  std::string d;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main001.ytk"), onDisk));
  EXPECT_TRUE(LoadContainerFile(d, dir.File("main001.ytk")));
  EXPECT_EQ(d, onDisk);
  EXPECT_TRUE(LoadContainerFile(d, "main001.ytk")) << "without a folder only the container counts";
  EXPECT_EQ(d, inContainer);

  // A damaged or foreign file in the folder does not replace a good entry.
  std::string damaged = onDisk;
  damaged.back() ^= 0x10;
  std::string foreign = onDisk;
  foreign[0] = 'X';
  std::string tooNew = PackBase("new", 1, ytktest::kTestDate, {0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A});
  for (const std::string* bad : {&damaged, &foreign, &tooNew}) {
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), *bad));
    EXPECT_TRUE(LoadContainerFile(d, dir.File("daily.ytk")));
    EXPECT_EQ(d, inContainer);
  }
}

TEST(ContainerLookup, FindBaseFileGivesTheStoredBytesWithoutACopy) {
  ytktest::TempDir dir;
  const std::string a = PackBase("first", 1), onDisk = PackBase("from the base folder", 1);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", a}, {"daily.ytk", a}}, 0x3D));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), onDisk));
  TStoredBase b;
  ASSERT_TRUE(FindBaseFile(dir.File("MAIN001.YTK"), &b));
  const std::string& c = sc.Bytes();
  EXPECT_GE(b.Bytes.data(), reinterpret_cast<const uint8_t*>(c.data())) << "a view into the container";
  EXPECT_LE(b.Bytes.data() + b.Bytes.size(), reinterpret_cast<const uint8_t*>(c.data() + c.size()));
  EXPECT_EQ(b.Key, 0x3D);
  std::string unmasked;
  for (uint64_t i = 0; i < b.Bytes.size(); ++i) unmasked.push_back(static_cast<char>(b.Bytes.data()[i] ^ b.Key));
  EXPECT_EQ(unmasked, a);
  EXPECT_TRUE(b.Loose.empty());

  ASSERT_TRUE(FindBaseFile(dir.File("daily.ytk"), &b)) << "the base folder's valid copy wins";
  EXPECT_EQ(b.Key, 0);
  EXPECT_EQ(b.Loose, onDisk);
  EXPECT_EQ(b.Bytes.data(), reinterpret_cast<const uint8_t*>(b.Loose.data()));
  EXPECT_FALSE(FindBaseFile("main002.ytk", &b));
  EXPECT_TRUE(b.Bytes.empty());
}

TEST(ContainerLookup, FindBaseFileMapsTheBaseFolderCopyWhenAsked) {
  ytktest::TempDir dir;
  const std::string inContainer = PackBase("old", 1), onDisk = PackBase("new", 1);
  ScopedContainer sc(ytktest::Container({{"daily.ytk", inContainer}}));
  std::string damaged = onDisk;
  damaged.back() ^= 0x10;
  std::string foreign = onDisk;
  foreign[0] = 'X';
  const std::string tooNew = PackBase("new", 1, ytktest::kTestDate, {0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A});
  // A mapped copy passes the same checks as a read one; a rejected one leaves the entry.
  const struct {
    const std::string* file;
    const std::string* want;
  } cases[] = {{&onDisk, &onDisk}, {&damaged, &inContainer}, {&foreign, &inContainer}, {&tooNew, &inContainer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file == &onDisk ? "valid" : "rejected");
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), *c.file));
    TStoredBase b;
    ASSERT_TRUE(FindBaseFile(dir.File("daily.ytk"), &b, true));
    std::string got;
    for (uint64_t i = 0; i < b.Bytes.size(); ++i) got.push_back(static_cast<char>(b.Bytes.data()[i] ^ b.Key));
    EXPECT_EQ(got, *c.want);
    EXPECT_TRUE(b.Loose.empty());
    EXPECT_EQ(b.Mapped != nullptr, c.want == &onDisk);
  }
}

TEST(LoadBaseFile, ReportsEachOutcome) {
  std::string notYtk = PackBase("body", 1);
  notYtk[0] = 'Q';  // the checksum still fits after a reseal below
  {
    uint32_t sum = BaseChecksum(notYtk);
    for (int i = 0; i < 4; ++i) notYtk[kBaseChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  std::string damaged = PackBase("body", 1);
  damaged[kBaseHeaderSize] ^= 0x01;
  ScopedContainer sc(ytktest::Container({{"good.ytk", PackBase("body", 1)}, {"damaged.ytk", damaged}, {"foreign.ytk", notYtk}}));
  std::string s;
  TBaseHeader h;
  EXPECT_EQ(LoadBaseFile("good.ytk", 0, s, &h), TBaseLoad::kOk);
  EXPECT_EQ(s.substr(kBaseHeaderSize), "body");
  EXPECT_EQ(h.RecordCount, 1);
  EXPECT_EQ(LoadBaseFile("good.ytk", 2, s, &h), TBaseLoad::kDamaged) << "the wrong row group";
  EXPECT_EQ(LoadBaseFile("damaged.ytk", 0, s, &h), TBaseLoad::kDamaged);
  EXPECT_EQ(LoadBaseFile("foreign.ytk", 0, s, &h), TBaseLoad::kNotBase);
  EXPECT_EQ(LoadBaseFile("missing.ytk", 0, s, &h), TBaseLoad::kMissing);
}

}  // namespace
