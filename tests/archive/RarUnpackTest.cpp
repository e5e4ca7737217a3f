// Compressed RAR entries: the decoders and the library's entry points over real archives
// (tests/archive/data/rar, with their licence), against libarchive's bsdtar natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "archive/RarLz.h"
#include "archive/RarReader.h"
#include "archive/RarTestTools.h"
#include "archive/RarTestWriter.h"
#include "archive/RarUnpack.h"
#include "archive/UnrarLib.h"
#include "common/TestUtil.h"
#include "core/text/qText.h"

namespace ytk::archive {
namespace {

std::string RarData(const std::string& name = "") { return std::string(YTK_TEST_DATA) + "/rar/" + name; }

std::vector<std::string> OracleArchives() {
  std::vector<std::string> v;
  std::ifstream f(RarData("bsdtar-extracts.txt"));
  for (std::string line; std::getline(f, line);)
    if (!line.empty()) v.push_back(line);
  return v;
}

std::vector<std::string> AllArchives() {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(RarData())) {
    const std::string n = e.path().filename().string();
    if (n.size() > 4 && (n.substr(n.size() - 4) == ".rar" || n.substr(n.size() - 4) == ".exe")) v.push_back(n);
  }
  std::sort(v.begin(), v.end());
  return v;
}

// One item as the library's entry points give it.
struct LibItem {
  std::string name;  // UTF-8, '/' separated
  uint32_t flags = 0;
  int result = 0;
  std::string bytes;
};

struct LibRun {
  int openResult = 0;
  int endResult = 0;  // what ended the header walk
  std::vector<LibItem> items;
};

// The library's handle of an archive; *openResult gets what the open answered.
RarHandle OpenLib(const std::string& arc, int* openResult) {
  std::vector<char> name(arc.begin(), arc.end());
  name.push_back('\0');
  RAROpenArchiveDataEx data;
  std::memset(&data, 0, sizeof data);
  data.ArcName = name.data();
  data.OpenMode = kRarOmExtract;
  RarHandle h = RarLibOpenArchiveEx(&data);
  *openResult = static_cast<int>(data.OpenResult);
  return h;
}

// Every item extracted (or, with Test, only tested) in order through the four entry points.
LibRun ThroughLibrary(const std::string& arc, bool test = false) {
  LibRun run;
  ytktest::TempDir dir;
  RarHandle h = OpenLib(arc, &run.openResult);
  if (!h) return run;
  auto header = std::make_unique<RARHeaderDataEx>();
  for (int n = 0;; ++n) {
    std::memset(header.get(), 0, sizeof *header);
    const int r = RarLibReadHeaderEx(h, header.get());
    if (r != kErarSuccess || n > 100000) {
      run.endResult = r;
      break;
    }
    LibItem it;
    it.name = ytktest::RarUtf8Of(std::u16string(header->FileNameW));
    std::replace(it.name.begin(), it.name.end(), '\\', '/');
    it.flags = header->Flags;
    if (test) {
      it.result = RarLibProcessFile(h, kRarTest, nullptr, nullptr);
    } else {
      std::string out = dir.File("item" + std::to_string(n));
      it.result = RarLibProcessFile(h, kRarExtract, nullptr, out.data());
      if (it.result == kErarSuccess && !(it.flags & kRhdfDirectory)) ytktest::ReadFileBytes(out, it.bytes);
    }
    run.items.push_back(std::move(it));
  }
  RarLibCloseArchive(h);
  return run;
}

// ---- Filters, against their transforms written out by hand ----

TEST(RarFilters, UndoTheirTransforms) {
  struct Row {
    const char* name;
    RarFilterType type;
    bool rar5;
    uint32_t channels;
    uint64_t fileOffset;
    std::vector<uint8_t> in, out;
  } rows[] = {
      // A call at 0x10 (address bytes at 0x11) to absolute 0x100 becomes relative 0x100-0x11.
      {"E8 absolute to relative", RarFilterType::kE8, true, 0, 0x10,
       {0xE8, 0x00, 0x01, 0x00, 0x00, 0x90}, {0xE8, 0xEF, 0x00, 0x00, 0x00, 0x90}},
      // A negative address whose sum with the offset is not negative gets the file size added.
      {"E8 negative", RarFilterType::kE8, false, 0, 0,
       {0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x90}, {0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0x90}},
      {"E8 leaves E9 alone", RarFilterType::kE8, true, 0, 0,
       {0xE9, 0x00, 0x01, 0x00, 0x00, 0x90}, {0xE9, 0x00, 0x01, 0x00, 0x00, 0x90}},
      {"E8E9 takes E9", RarFilterType::kE8E9, true, 0, 0,
       {0xE9, 0x00, 0x01, 0x00, 0x00, 0x90}, {0xE9, 0xFF, 0x00, 0x00, 0x00, 0x90}},
      // The last four bytes are never an address.
      {"E8 in the last bytes", RarFilterType::kE8, true, 0, 0,
       {0x90, 0xE8, 0x00, 0x01, 0x00}, {0x90, 0xE8, 0x00, 0x01, 0x00}},
      // BL at file offset 8: the 24-bit target 0x000010 loses (8 + 0) / 4 = 2.
      {"ARM BL", RarFilterType::kArm, true, 0, 8,
       {0x10, 0x00, 0x00, 0xEB, 0x10, 0x00, 0x00, 0xEA}, {0x0E, 0x00, 0x00, 0xEB, 0x10, 0x00, 0x00, 0xEA}},
      // Two channels stored one after the other, each as negated differences.
      {"delta", RarFilterType::kDelta, true, 2, 0,
       {0xFF, 0xFF, 0xFE, 0xFE}, {0x01, 0x02, 0x02, 0x04}},
      // Byte 2 escapes a capital (the next byte less 32) or itself.
      {"upcase", RarFilterType::kUpcase, false, 0, 0,
       {'a', 2, 'b', 2, 2, 'c', 2, 0x20}, {'a', 'B', 2, 'c', 0}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    RarFilter f;
    f.type = row.type;
    f.rar5 = row.rar5;
    f.channels = row.channels;
    f.data = row.in;
    ASSERT_TRUE(ApplyRarFilter(f, row.fileOffset));
    EXPECT_EQ(f.data, row.out);
  }
  RarFilter bad;
  bad.type = RarFilterType::kRgb;
  bad.channels = 100;  // a line wider than the data
  bad.data.assign(10, 0);
  EXPECT_FALSE(ApplyRarFilter(bad, 0));
  bad.type = RarFilterType::kAudio;
  bad.channels = 0;
  EXPECT_FALSE(ApplyRarFilter(bad, 0));
  bad.type = RarFilterType::kUpcase;
  bad.data = {'a', 2};  // an escape with nothing after it
  EXPECT_FALSE(ApplyRarFilter(bad, 0));
  RarFilter none;
  none.type = RarFilterType::kDelta;
  none.data = {1, 2, 3};
  ASSERT_TRUE(ApplyRarFilter(none, 0));
  EXPECT_EQ(none.data, std::vector<uint8_t>(3, 0));
}

// ---- Bounds of the window ----

TEST(RarUnpack, TheWindowIsBoundedByTheItemAndTheLimit) {
  RarWindow w;
  ASSERT_EQ(w.Reserve(10), Status::kOk);
  EXPECT_EQ(w.Size(), RarWindow::kMinWindowBytes);
  ASSERT_EQ(w.Reserve(3u << 20), Status::kOk);
  EXPECT_EQ(w.Size(), 4u << 20);
  EXPECT_EQ(w.Reserve(kMaxRarWindowBytes + 1), Status::kLimit);
  EXPECT_EQ(w.Size(), 4u << 20);
  // A distance before the stream's start is refused, one inside it is copied.
  StringSink out;
  w.Restart();
  w.BeginItem(&out, 6);
  EXPECT_FALSE(w.Copy(1, 3));
  w.Put('a');
  w.Put('b');
  EXPECT_FALSE(w.Copy(3, 1));
  EXPECT_TRUE(w.Copy(2, 4));
  EXPECT_EQ(w.Finish(), Status::kOk);
  EXPECT_EQ(out.bytes, "ababab");
  // A solid continuation that grows the window keeps what it refers to.
  ASSERT_EQ(w.Reserve(8u << 20), Status::kOk);
  StringSink more;
  w.BeginItem(&more, 3);
  EXPECT_TRUE(w.Copy(6, 3));
  EXPECT_EQ(w.Finish(), Status::kOk);
  EXPECT_EQ(more.bytes, "aba");
}

TEST(RarUnpack, AnUpcaseBlockMakesTheItemTakeMoreDecodedBytes) {
  // "xAB" is sent as 'x', 2, 'a', 2, 'b' under an upcase block, then "yz" follow: 7 decoded
  // bytes for an item of 5.
  RarWindow w;
  ASSERT_EQ(w.Reserve(10), Status::kOk);
  w.Restart();
  StringSink out;
  w.BeginItem(&out, 5);
  RarFilter f;
  f.type = RarFilterType::kUpcase;
  f.start = 0;
  f.length = 5;
  ASSERT_EQ(w.AddFilter(std::move(f)), Status::kOk);
  const std::string decoded = std::string("x\2a\2b") + "yz";
  size_t fed = 0;
  while (!w.ItemFull()) {
    ASSERT_LT(fed, decoded.size());
    w.Put(static_cast<uint8_t>(decoded[fed++]));
  }
  EXPECT_EQ(fed, decoded.size());
  EXPECT_EQ(w.Finish(), Status::kOk);
  EXPECT_EQ(out.bytes, "xAByz");
  // A damaged block ends the item at once, with the error.
  StringSink cut;
  w.BeginItem(&cut, 2);
  RarFilter g;
  g.type = RarFilterType::kUpcase;
  g.start = w.Position();
  g.length = 2;
  ASSERT_EQ(w.AddFilter(std::move(g)), Status::kOk);
  w.Put('q');
  w.Put(2);
  EXPECT_TRUE(w.ItemFull());
  EXPECT_EQ(w.Finish(), Status::kCorrupt);
}

TEST(RarUnpack, AnItemNeedingAHugeWindowIsRefusedBeforeReading) {
  // A RAR 5 entry stating a 4 GiB dictionary and a 3 GiB size: the window would be 4 GiB.
  RarEntry e;
  e.unpVer = 50;
  e.method = kRarMethodStored + 3;
  e.dictBytes = 4ull << 30;
  e.unpSize = 3ull << 30;
  e.packSize = 16;
  std::string filler(16, '\0');
  RarViewInput in{ByteView(filler)};
  RarUnpacker u;
  StringSink out;
  EXPECT_EQ(u.Decode(in, e, out), Status::kLimit);
  // The same dictionary for a small item allocates only what the item can use.
  e.unpSize = 100;
  EXPECT_NE(u.Decode(in, e, out), Status::kLimit);
  EXPECT_TRUE(out.bytes.size() <= 100);
}

#ifdef YTK_BSDTAR
// ---- Against an independent reader: libarchive's bsdtar ----

// Every decodable entry decoded in order by one decoder reading its input ReadChunk bytes at
// a time; entries that are not decoded are passed to the decoder's chain as broken.
std::vector<std::pair<std::string, Status>> ThroughDecoder(const std::string& bytes, size_t readChunk,
                                                           std::vector<std::string>* outputs) {
  std::vector<std::pair<std::string, Status>> v;
  RarViewInput in{ByteView(bytes)};
  RarReader r;
  if (r.Open(in) != Status::kOk) return v;
  RarUnpacker u(readChunk);
  for (;;) {
    RarEntry e;
    bool end = false;
    if (r.Next(&e, &end) != Status::kOk || end) break;
    if (e.directory || e.Stored() || e.packSize == 0) continue;
    if (!RarMethodDecodable(e) || e.encrypted || e.splitBefore || e.splitAfter) {
      u.BreakChain();
      continue;
    }
    StringSink out;
    v.emplace_back(e.name, u.Decode(in, e, out));
    outputs->push_back(out.bytes);
  }
  return v;
}


TEST(RarBsdtar, EveryOracleArchiveGivesTheSameNamesAndBytes) {
  // Declined as of an unknown format: links, which are never created.
  const std::set<std::pair<std::string, std::string>> declined = {
      {"test_read_format_rar.rar", "testlink"},
      {"test_read_format_rar_compress_best.rar", "testlink"},
      {"test_read_format_rar_compress_normal.rar", "testlink"},
      {"test_read_format_rar_unicode.rar", "\xE8\xA1\xA8\xE3\x81\xA0\xE3\x82\x88/"
                                           "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
      {"test_read_format_rar5_unicode.rar", "\xE2\x92\xBD\xE2\x93\x90\xE2\x93\xA1\xE2\x93\x93 \xE2\x93\x81\xE2\x93\x98\xE2\x93\x9D\xE2\x93\x9A.txt"},
      {"test_read_format_rar5_unicode.rar", "\xF0\x9D\x92\xAE\xF0\x9D\x93\x8E\xF0\x9D\x93\x82\xF0\x9D\x92\xB7\xF0\x9D\x91\x9C\xF0\x9D\x93\x81\xF0\x9D\x92\xBE\xF0\x9D\x92\xB8 \xF0\x9D\x90\xBF\xF0\x9D\x92\xBE\xF0\x9D\x93\x83\xF0\x9D\x93\x80.txt"},
  };
  for (const std::string& name : OracleArchives()) {
    SCOPED_TRACE(name);
    const std::string arc = RarData(name);
    LibRun ours = ThroughLibrary(arc);
    ASSERT_EQ(ours.openResult, kErarSuccess);
    EXPECT_EQ(ours.endResult, kErarEndArchive);
    ytktest::TempDir work;
    int status = 0;
    ytktest::RunCommand("LC_ALL=C.UTF-8 " YTK_BSDTAR " -xf '" + arc + "' -C '" + work.Path() + "' 2>&1", &status);
    std::map<std::string, std::string> theirs = ytktest::FilesBelow(work.Path());
    std::set<std::string> seen;
    for (const LibItem& it : ours.items) {
      SCOPED_TRACE(it.name);
      if (it.flags & kRhdfDirectory) continue;
      if (it.flags & (kRhdfSplitBefore | kRhdfSplitAfter)) {
        // Volumes are not followed.
        EXPECT_EQ(it.result, kErarEOpen);
        seen.insert(it.name);
        continue;
      }
      if ((it.flags & kRhdfEncrypted) && it.result == kErarMissingPassword) {
        // The header says encrypted; bsdtar copies such data as it stands, we never guess.
        seen.insert(it.name);
        continue;
      }
      if (declined.count({name, it.name})) {
        EXPECT_EQ(it.result, kErarUnknownFormat);
        seen.insert(it.name);
        continue;
      }
      ASSERT_EQ(it.result, kErarSuccess);
      seen.insert(it.name);
      if (name == "test_read_format_rar5_zip_in_rar.rar") {
        if (it.name.find(".zip") == std::string::npos) continue;
        // bsdtar takes this file for the ZIP archive stored in it and extracts the ZIP's items:
        // the ZIP we extracted must give bsdtar the same.
        ytktest::TempDir inner;
        ASSERT_TRUE(ytktest::WriteFileBytes(inner.File("inner.zip"), it.bytes));
        ytktest::TempDir again;
        ytktest::RunCommand(YTK_BSDTAR " -xf '" + inner.File("inner.zip") + "' -C '" + again.Path() + "' 2>&1", &status);
        EXPECT_EQ(ytktest::FilesBelow(again.Path()), theirs);
        seen.insert(theirs.begin()->first);
        continue;
      }
      auto t = theirs.find(it.name);
      ASSERT_NE(t, theirs.end());
      EXPECT_TRUE(t->second == it.bytes) << "bytes differ, " << it.bytes.size() << " against " << t->second.size();
    }
    for (const auto& [path, bytes] : theirs) EXPECT_TRUE(seen.count(path)) << path << " missing from ours";
  }
}

TEST(RarBsdtar, ArchivesFedInSmallChunksDecodeTheSame) {
  for (const std::string& name : OracleArchives()) {
    SCOPED_TRACE(name);
    std::string bytes;
    ASSERT_TRUE(ytktest::ReadFileBytes(RarData(name), bytes));
    std::vector<std::string> whole;
    auto ref = ThroughDecoder(bytes, kRarReadChunkBytes, &whole);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4093}}) {
      SCOPED_TRACE(chunk);
      std::vector<std::string> parts;
      auto got = ThroughDecoder(bytes, chunk, &parts);
      ASSERT_EQ(got.size(), ref.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].second, ref[i].second) << got[i].first;
        EXPECT_TRUE(parts[i] == whole[i]) << got[i].first;
      }
      if (bytes.size() > (256u << 10)) break;  // one pass at byte steps is enough for the big ones
    }
  }
}
#endif

// ---- Damaged, encrypted and split archives ----

TEST(RarUnpack, ArchivesOutsideTheOracleEndWithARefusalOrAnError) {
  // Archives bsdtar does not extract completely that are nonetheless sound: three RAR 2.9
  // streams on which bsdtar reports CRC errors (one of 230 MiB switching between PPMd and LZ
  // blocks), and archives whose only fault is a folder entry for
  // bsdtar's -xO. Every item of these decodes with a matching CRC.
  const std::set<std::string> sound = {
      "test_read_format_rar3_lowdist_reset.rar",          "test_read_format_rar_multi_lzss_blocks.rar",
      "test_read_format_rar_ppmd_lzss_conversion.rar",
      "test_read_format_rar5_fileattr.rar",               "test_read_format_rar5_win32.rar",
      "test_read_format_rar5_main_block_extra_bytes.rar", "test_read_format_rar5_skip_block_extra_bytes.rar",
  };
  const std::vector<std::string> oracle = OracleArchives();
  for (const std::string& name : AllArchives()) {
    if (std::find(oracle.begin(), oracle.end(), name) != oracle.end()) continue;
    SCOPED_TRACE(name);
    // A stream that loops would hang here until the test program's timeout.
    LibRun run = ThroughLibrary(RarData(name), true);
    if (sound.count(name)) {
      EXPECT_EQ(run.openResult, kErarSuccess);
      EXPECT_EQ(run.endResult, kErarEndArchive);
      EXPECT_FALSE(run.items.empty());
      for (const LibItem& it : run.items) EXPECT_EQ(it.result, kErarSuccess) << it.name;
      continue;
    }
    // Something in each of the others is refused or fails: the open, a header, or an item.
    bool refused = run.openResult != kErarSuccess || run.endResult != kErarEndArchive;
    for (const LibItem& it : run.items) {
      refused |= it.result != kErarSuccess;
      // Refusals carry their reason.
      if (it.flags & kRhdfEncrypted) {
        EXPECT_EQ(it.result, kErarMissingPassword) << it.name;
      } else if (it.flags & (kRhdfSplitBefore | kRhdfSplitAfter)) {
        EXPECT_EQ(it.result, kErarEOpen) << it.name;
      }
    }
    EXPECT_TRUE(refused);
    if (name.find("encrypted_filenames") != std::string::npos || name.find("encryption_header") != std::string::npos) {
      EXPECT_EQ(run.openResult, kErarMissingPassword);
    }
  }
}

// ---- Solid streams ----

// The bytes of item Want of a solid archive when the items before it are passed over in the
// given way: 0 skipped with kRarSkip, 1 left without any call, 2 extracted.
int ExtractAfter(const std::string& arc, size_t want, int before, std::string* bytes) {
  ytktest::TempDir dir;
  int opened = 0;
  RarHandle h = OpenLib(arc, &opened);
  if (!h) return -1;
  auto header = std::make_unique<RARHeaderDataEx>();
  int r = -1;
  for (size_t i = 0; RarLibReadHeaderEx(h, header.get()) == kErarSuccess; ++i) {
    std::string out = dir.File("x" + std::to_string(i));
    if (i == want) {
      r = RarLibProcessFile(h, kRarExtract, nullptr, out.data());
      ytktest::ReadFileBytes(out, *bytes);
      break;
    }
    if (before == 0) RarLibProcessFile(h, kRarSkip, nullptr, nullptr);
    if (before == 2) RarLibProcessFile(h, kRarExtract, nullptr, out.data());
  }
  RarLibCloseArchive(h);
  return r;
}

TEST(RarUnpack, SolidItemsAfterPassedOverOnesDecodeInOrder) {
  for (const char* name : {"test_read_format_rar5_solid.rar", "test_read_format_rar5_multiple_files_solid.rar"}) {
    SCOPED_TRACE(name);
    LibRun all = ThroughLibrary(RarData(name));
    ASSERT_GE(all.items.size(), 3u);
    ASSERT_TRUE(all.items.back().flags & kRhdfSolid);
    for (int before : {0, 1, 2}) {
      SCOPED_TRACE(before);
      std::string bytes;
      EXPECT_EQ(ExtractAfter(RarData(name), all.items.size() - 1, before, &bytes), kErarSuccess);
      EXPECT_TRUE(bytes == all.items.back().bytes);
    }
  }
  // A solid item whose predecessor cannot be decoded fails instead of giving wrong bytes.
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(RarData("test_read_format_rar5_solid.rar"), bytes));
  RarViewInput in{ByteView(bytes)};
  RarReader r;
  ASSERT_EQ(r.Open(in), Status::kOk);
  RarEntry first, second;
  bool end = false;
  ASSERT_EQ(r.Next(&first, &end), Status::kOk);
  ASSERT_EQ(r.Next(&second, &end), Status::kOk);
  ASSERT_TRUE(second.solid);
  RarUnpacker u;
  StringSink out;
  EXPECT_EQ(u.Decode(in, second, out), Status::kCorrupt);  // nothing decoded before it
  EXPECT_EQ(u.Decode(in, first, out), Status::kOk);
  u.BreakChain();
  EXPECT_EQ(u.Decode(in, second, out), Status::kCorrupt);
  EXPECT_EQ(u.Decode(in, first, out), Status::kOk);
  StringSink good;
  EXPECT_EQ(u.Decode(in, second, good), Status::kOk);
  EXPECT_EQ(good.bytes.size(), second.unpSize);
}

}  // namespace
}  // namespace ytk::archive
