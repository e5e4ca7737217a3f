// The snapshot model over a folder tree in memory: what a build records, the five change kinds of
// a compare, the packed file (layout, checksum, damaged and hostile files) and AddRoot.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemSnapshotDisk.h"
#include "TestUtil.h"
#include "app/snapshots/qRudivuz.h"

namespace ytk::app {
namespace {

using ytktest::MemSnapshotDisk;

// 2025-12-09 16:17:37: its milliseconds give the scramble a key byte other than 0.
constexpr double kCreated = 46000.6789;

struct Change {
  int kind;
  std::string path;
  int64_t oldSize = -1, newSize = -1;
  bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Change& c) {
  return os << "{" << c.kind << ", " << c.path << ", " << c.oldSize << ", " << c.newSize << "}";
}

// A small tree under c:\r\ with files of the dangerous types and others.
void FillTree(MemSnapshotDisk& disk) {
  disk.AddFile("C:\\r\\a.exe", "MZ one");
  disk.AddFile("C:\\r\\notes.txt", "text");
  disk.AddFile("C:\\r\\sub\\b.dll", "MZ two");
  disk.AddFile("C:\\r\\sub\\deep\\c.sys", "MZ three");
  disk.AddDir("C:\\r\\empty");
}

// Builds a snapshot of Roots, packs it, loads it back into a fresh model and compares.
class SnapshotTest : public ::testing::Test {
 protected:
  bool FilterExe(const std::string& n) { return EndsText(".exe", n) || EndsText(".dll", n) || EndsText(".sys", n); }

  std::string Build(bool noChecksums, std::function<bool(const std::string&)> filter = nullptr) {
    TRudivuz s(disk);
    s.OnFilter = filter;
    s.Clock = [] { return kCreated; };
    EXPECT_TRUE(s.AddRoot("C:\\r"));
    s.SetIncludeMasks("*.exe *.dll *.sys");
    s.BuildSnapshot(noChecksums);
    std::string stream;
    EXPECT_TRUE(s.SaveToStream(stream));
    return stream;
  }
  std::vector<Change> Compare(const std::string& stream, bool noChecksums,
                              std::function<bool(const std::string&)> filter = nullptr) {
    TRudivuz s(disk);
    s.OnFilter = filter;
    std::vector<Change> out;
    s.OnChange = [&](TRudivuzDir& dir, const std::string& name, TRudivuzFile* o, TRudivuzFile* n, int kind) {
      out.push_back({kind, dir.GetDirPath() + name, o ? int64_t(o->Size) : -1, n ? int64_t(n->Size) : -1});
    };
    EXPECT_TRUE(s.LoadFromStream(stream));
    s.CompareSnapshot(noChecksums);
    return out;
  }
  MemSnapshotDisk disk;
};

TEST_F(SnapshotTest, UnchangedTreeGivesNoChangeInEitherMode) {
  FillTree(disk);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    EXPECT_EQ(Compare(Build(fast), fast), std::vector<Change>{});
  }
}

TEST_F(SnapshotTest, EachKindOfChange) {
  struct Row {
    const char* name;
    std::function<void(MemSnapshotDisk&)> change;
    bool fast;  // built and compared without checksums
    std::vector<Change> expected;
  } rows[] = {
      {"file deleted", [](MemSnapshotDisk& d) { d.Remove("C:\\r\\sub\\b.dll"); }, false,
       {{1, "c:\\r\\sub\\b.dll", 6, -1}}},
      {"file added", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\sub\\New.EXE", "x"); }, false,
       {{2, "c:\\r\\sub\\new.exe"}}},
      {"file grown", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\a.exe", "MZ one more"); }, true,
       {{3, "c:\\r\\a.exe", 6, 11}}},
      {"same size, new content, checksums", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\a.exe", "MZ eno"); }, false,
       {{3, "c:\\r\\a.exe", 6, 6}}},
      {"same size, new content, no checksums", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\a.exe", "MZ eno"); },
       true, {}},
      {"folder deleted (its content is not listed)", [](MemSnapshotDisk& d) { d.Remove("C:\\r\\sub"); }, false,
       {{4, "c:\\r\\sub"}}},
      {"folder added", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\Fresh\\z.exe", "z"); }, false,
       {{5, "c:\\r\\fresh"}}},
      {"name changed in letter case only",
       [](MemSnapshotDisk& d) {
         d.Remove("C:\\r\\a.exe");
         d.AddFile("C:\\r\\A.EXE", "MZ one");
         d.Remove("C:\\r\\empty");
         d.AddDir("C:\\r\\EMPTY");
       },
       false, {}},
      {"a file that fails the filter is not compared", [](MemSnapshotDisk& d) { d.AddFile("C:\\r\\more.txt", "m"); },
       false, {}},
      {"folder replaced by a file that passes",
       [](MemSnapshotDisk& d) {
         d.Remove("C:\\r\\empty");
         d.AddFile("C:\\r\\empty", "now a file");
       },
       false, {{2, "c:\\r\\empty"}, {4, "c:\\r\\empty"}}},
      {"unreadable file counts as changed in checksum mode",
       [](MemSnapshotDisk& d) { d.Find("C:\\r\\a.exe")->unreadable = true; }, false, {{3, "c:\\r\\a.exe", 6, 6}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    disk = MemSnapshotDisk();
    FillTree(disk);
    // Every name passes, except the text files.
    auto filter = [](const std::string& n) { return !EndsText(".txt", n); };
    const std::string stream = Build(row.fast, filter);
    row.change(disk);
    EXPECT_EQ(Compare(stream, row.fast, filter), row.expected);
  }
}

// A crafted file may hold one name twice: the first file entry is the one compared, the second
// is missing; every folder of the name is compared.
TEST_F(SnapshotTest, NamesRecordedTwiceAreMatchedInRecordOrder) {
  disk.AddFile("C:\\r\\a.exe", "MZ one");
  disk.AddFile("C:\\r\\sub\\b.dll", "MZ two");
  TRudivuz s(disk);
  ASSERT_TRUE(s.AddRoot("C:\\r"));
  TRudivuzDir& root = *s.Roots[0];
  for (uint32_t size : {6u, 99u}) {
    root.Files.push_back(std::make_unique<TRudivuzFile>());
    root.Files.back()->Name = "a.exe";
    root.Files.back()->Size = size;
  }
  for (const char* name : {"Sub", "SUB"}) root.SubDirs.push_back(std::make_unique<TRudivuzDir>(&s, &root, name));
  std::vector<Change> out;
  s.OnChange = [&](TRudivuzDir& dir, const std::string& name, TRudivuzFile* o, TRudivuzFile* n, int kind) {
    out.push_back({kind, dir.GetDirPath() + name, o ? int64_t(o->Size) : -1, n ? int64_t(n->Size) : -1});
  };
  s.CompareSnapshot(true);
  EXPECT_EQ(out, (std::vector<Change>{{2, "c:\\r\\Sub\\b.dll"}, {2, "c:\\r\\SUB\\b.dll"},
                                      {1, "c:\\r\\a.exe", 99, -1}}));
}

TEST_F(SnapshotTest, FoldersAreRecordedWhateverTheMasks) {
  FillTree(disk);
  TRudivuz s(disk);
  s.OnFilter = [](const std::string&) { return false; };
  s.AddRoot("c:\\R\\");
  s.BuildSnapshot(true);
  ASSERT_EQ(s.Roots.size(), 1u);
  TRudivuzDir& r = *s.Roots[0];
  EXPECT_EQ(r.Name, "c:\\r\\");
  EXPECT_TRUE(r.Files.empty());
  ASSERT_EQ(r.SubDirs.size(), 2u);
  EXPECT_EQ(r.SubDirs[0]->Name, "sub");
  ASSERT_EQ(r.SubDirs[0]->SubDirs.size(), 1u);
  EXPECT_EQ(r.SubDirs[0]->SubDirs[0]->GetDirPath(), "c:\\r\\sub\\deep\\");
  EXPECT_TRUE(r.SubDirs[0]->SubDirs[0]->Files.empty());
}

TEST_F(SnapshotTest, RecordedEntriesKeepSizeAttributesAndChecksum) {
  disk.AddFile("C:\\r\\Mixed.Exe", std::string("\x01\x02\xFF", 3), 0x27);
  disk.AddDir("C:\\r\\Case Kept");
  TRudivuz s(disk);
  s.AddRoot("C:\\r");
  s.BuildSnapshot(false);
  std::string stream;
  ASSERT_TRUE(s.SaveToStream(stream));
  TRudivuz back(disk);
  ASSERT_TRUE(back.LoadFromStream(stream));
  ASSERT_EQ(back.Roots.size(), 1u);
  ASSERT_EQ(back.Roots[0]->Files.size(), 1u);
  const TRudivuzFile& f = *back.Roots[0]->Files[0];
  EXPECT_EQ(f.Name, "mixed.exe");
  EXPECT_EQ(f.Size, 3u);
  EXPECT_EQ(f.Attr, 0x27);
  EXPECT_EQ(f.Checksum, 1u * 1 + 2u * 2 + 255u * 3);
  ASSERT_EQ(back.Roots[0]->SubDirs.size(), 1u);
  EXPECT_EQ(back.Roots[0]->SubDirs[0]->Name, "Case Kept");
  EXPECT_FALSE(back.NoChecksums);
}

TEST(SnapshotChecksum, ContentSumWrapsAndUnreadableGivesZero) {
  MemSnapshotDisk disk;
  // 70,000 bytes of 0xFF: more than one block of the system's reader, and the sum wraps.
  disk.AddFile("C:\\big.bin", std::string(70000, '\xFF'));
  disk.AddFile("C:\\locked.bin", "x");
  disk.Find("C:\\locked.bin")->unreadable = true;
  uint32_t sum = 1;
  uint64_t size = 0;
  ASSERT_TRUE(GetFileChecksum(disk, "C:\\big.bin", sum, size));
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(sum, static_cast<uint32_t>(255ull * 70000 * 70001 / 2));
  EXPECT_FALSE(GetFileChecksum(disk, "C:\\locked.bin", sum, size));
  EXPECT_EQ(sum, 0u);
}

TEST(SnapshotRoots, InnerRootIsSkippedAndOuterRootReplacesInnerOnes) {
  MemSnapshotDisk disk;
  TRudivuz s(disk);
  auto names = [&] {
    std::vector<std::string> out;
    for (auto& r : s.Roots) out.push_back(r->Name);
    return out;
  };
  s.AddRoot("C:\\sub\\");
  s.AddRoot("c:\\other");
  s.AddRoot("  C:\\SUB  ");
  EXPECT_EQ(names(), (std::vector<std::string>{"c:\\sub\\", "c:\\other\\"}));
  s.AddRoot("C:\\");
  EXPECT_EQ(names(), (std::vector<std::string>{"c:\\"}));
  s.AddRoot("C:\\sub\\deeper");
  EXPECT_EQ(names(), (std::vector<std::string>{"c:\\"}));
  // A sibling whose name starts like a root is not inside it.
  s.ClearRoots();
  s.AddRoot("c:\\ab");
  s.AddRoot("c:\\abc");
  EXPECT_EQ(names(), (std::vector<std::string>{"c:\\ab\\", "c:\\abc\\"}));
  EXPECT_FALSE(s.AddRoot("   "));
  EXPECT_FALSE(s.AddRoot("c:\\" + std::string(300, 'x')));
  EXPECT_EQ(s.Roots.size(), 2u);
}

TEST_F(SnapshotTest, OverlongNamesAreLeftOutAndJunctionsNotEntered) {
  disk.AddFile("C:\\r\\" + std::string(256, 'n') + ".exe", "long");
  disk.AddFile("C:\\r\\" + std::string(251, 'k') + ".exe", "fits");
  disk.AddFile("C:\\r\\link\\inside.exe", "elsewhere");
  disk.Find("C:\\r\\link")->attr = 0x10 | 0x400;
  TRudivuz s(disk);
  s.AddRoot("C:\\r");
  s.BuildSnapshot(true);
  ASSERT_EQ(s.Roots[0]->Files.size(), 1u);
  EXPECT_EQ(s.Roots[0]->Files[0]->Name.size(), 255u);
  ASSERT_EQ(s.Roots[0]->SubDirs.size(), 1u);
  EXPECT_TRUE(s.Roots[0]->SubDirs[0]->Files.empty());
  // The compare neither reports the long name nor walks into the junction.
  std::string stream;
  ASSERT_TRUE(s.SaveToStream(stream));
  disk.AddFile("C:\\r\\link\\new.exe", "more");
  EXPECT_EQ(Compare(stream, true), std::vector<Change>{});
}

TEST_F(SnapshotTest, AStopThrownByAHandlerUnwindsTheWalk) {
  FillTree(disk);
  TRudivuz s(disk);
  int events = 0;
  s.OnProgress = [&](TRudivuzDir&, const std::string&, TRudivuzFile*) {
    if (++events == 2) throw std::runtime_error("stop");
  };
  s.AddRoot("C:\\r");
  EXPECT_THROW(s.BuildSnapshot(true), std::runtime_error);
  EXPECT_EQ(events, 2);
}

TEST_F(SnapshotTest, HeaderLayoutAndModeFlag) {
  FillTree(disk);
  const std::string stream = Build(true);
  ASSERT_GE(stream.size(), kFrzHeaderSize);
  ByteView v(stream);
  EXPECT_EQ(stream.substr(0, 3), "ARZ");
  uint64_t bits = 0;
  v.U64(kFrzVersionOffset, &bits);
  EXPECT_EQ(bits, 0x3FF0000000000000ull);  // 1.0
  v.U64(kFrzTimeOffset, &bits);
  double created;
  std::memcpy(&created, &bits, 8);
  EXPECT_EQ(created, kCreated);
  uint32_t u = 0;
  v.U32(kFrzRootCountOffset, &u);
  EXPECT_EQ(u, 1u);
  v.U32(kFrzModeOffset, &u);
  EXPECT_EQ(u, 1u);
  v.U32(kFrzReservedOffset, &u);
  EXPECT_EQ(u, 0u);
  v.U32(kFrzChecksumOffset, &u);
  EXPECT_EQ(u, FrzFileChecksum(v));
  TRudivuz s(disk);
  ASSERT_TRUE(s.LoadFromStream(stream));
  EXPECT_TRUE(s.NoChecksums);
  EXPECT_EQ(s.Header.Created, kCreated);
  EXPECT_EQ(s.IncludeMasks, "*.exe *.dll *.sys");
  EXPECT_EQ(s.ExcludeMasks, "");
}

// The checked-in file pins the layout, the deflate settings and the scramble: a change there
// would make the snapshots users keep unreadable.
TEST_F(SnapshotTest, GoldenFileMatchesAndLoads) {
  FillTree(disk);
  const std::string stream = Build(false);
  std::string golden;
  ASSERT_TRUE(ytktest::ReadFileBytes(std::string(YTK_TEST_DATA) + "/snapshot_golden.frz", golden));
  EXPECT_EQ(stream, golden);
  EXPECT_NE(stream[kFrzKeyOffset], 0);
  EXPECT_EQ(Compare(golden, false), std::vector<Change>{});
}

TEST_F(SnapshotTest, EveryByteFlipButTheFirstFailsTheLoad) {
  FillTree(disk);
  const std::string stream = Build(false);
  for (size_t i = 0; i < stream.size(); ++i) {
    std::string bad = stream;
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    TRudivuz s(disk);
    EXPECT_EQ(s.LoadFromStream(bad), i == 0) << "offset " << i;
    if (i != 0) {
      EXPECT_TRUE(s.Roots.empty());
    }
  }
  TRudivuz s(disk);
  EXPECT_FALSE(s.LoadFromStream(stream.substr(0, stream.size() - 1)));
  EXPECT_FALSE(s.LoadFromStream(stream.substr(0, 20)));
  EXPECT_FALSE(s.LoadFromStream(std::string()));
}

// Plain bodies packed as the model packs its own, so only the record reader can refuse them.
TEST(SnapshotFile, MalformedBodiesAreRefusedOrReadSafely) {
  auto header = [](uint32_t roots) {
    std::string h = "ARZ";
    h.append(16, '\0');
    PutU32(h, roots);
    h.push_back('\x11');
    h.append(12, '\0');
    return h;
  };
  auto folder = [](uint32_t files, uint32_t dirs, const std::string& name, char tag = 'D') {
    std::string d(1, tag);
    PutU32(d, files);
    PutU32(d, dirs);
    d.push_back(static_cast<char>(name.size()));
    return d + name;
  };
  const std::string masks = std::string("\0\0\0\0", 4);
  std::string deep;
  for (int i = 0; i < 1100; ++i) deep += folder(0, 1, "d");
  struct Row {
    const char* name;
    std::string stream;
    bool loads;
    size_t roots;
  } rows[] = {
      {"one empty root", header(1) + masks + folder(0, 0, "c:\\"), true, 1},
      {"no roots", header(0) + masks, true, 0},
      {"more roots than records", header(2) + masks + folder(0, 0, "c:\\"), false, 0},
      {"a root count no body can hold", header(0xFFFFFFFF) + masks, false, 0},
      {"a file count no body can hold", header(1) + masks + folder(0xFFFFFFFF, 0, "c:\\"), false, 0},
      {"a subfolder count no body can hold", header(1) + masks + folder(0, 0x7FFFFFFF, "c:\\"), false, 0},
      {"a name past the end", header(1) + masks + folder(0, 0, "c:\\").substr(0, 11), false, 0},
      {"a file record cut short", header(1) + masks + folder(1, 0, "c:\\") + "\x05" + "a.exe" + "\1\0", false, 0},
      {"masks cut short", header(1) + std::string("\x09\0ab", 4), false, 0},
      {"a record without its tag leaves the root empty", header(1) + masks + folder(3, 3, "", 'X'), true, 1},
      {"nesting deeper than the cap", header(1) + masks + deep, false, 0},
  };
  MemSnapshotDisk disk;
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string packed = row.stream;
    ASSERT_TRUE(PackSnapshot(packed));
    TRudivuz s(disk);
    EXPECT_EQ(s.LoadFromStream(packed), row.loads);
    EXPECT_EQ(s.Roots.size(), row.roots);
  }
}

TEST(SnapshotFile, OverlongMaskTextIsNotSaved) {
  MemSnapshotDisk disk;
  TRudivuz s(disk);
  s.SetExcludeMasks(std::string(65536, 'x'));
  std::string stream = "old";
  EXPECT_FALSE(s.SaveToStream(stream));
  EXPECT_TRUE(stream.empty());
  s.SetExcludeMasks(std::string(65535, 'x'));
  EXPECT_TRUE(s.SaveToStream(stream));
  TRudivuz back(disk);
  ASSERT_TRUE(back.LoadFromStream(stream));
  EXPECT_EQ(back.ExcludeMasks.size(), 65535u);
}

}  // namespace
}  // namespace ytk::app
