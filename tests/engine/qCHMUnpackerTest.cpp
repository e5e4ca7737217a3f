// Compiled help files: a container made by the help compiler decodes byte for byte; built
// containers pin the directory rules, the section kinds and windows, reset intervals, the bomb
// rule and what damaged or truncated files give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "archive/ArcCommon.h"
#include "common/TestUtil.h"
#include "engine/ChmTestWriter.h"
#include "engine/EngineTestUtil.h"
#include "engine/unpack/qCHMUnpacker.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

using ytktest::BuildChm;
using ytktest::ChmEntry;
using ytktest::ChmLayout;

const char kIndexHtml[] = "<html><body><h1>Index</h1><a href=\"sub/page.html\">page</a></body></html>\n";
const char kPageHtml[] = "<html><body>Page with \xE8 bytes \xE8\x01\x02\x03\x04 here</body></html>\n";

// The generator of make-chm.sh for big.html.
std::string BigHtml() {
  const char* words[] = {"alpha", "beta", "gamma", "delta"};
  std::string s;
  uint32_t x = 12345;
  while (s.size() < 150000) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    s += std::string("<p>") + words[(x >> 16) & 3] + " " + words[(x >> 20) & 3] + "</p>\n";
  }
  return s;
}

std::string ChmFixture() {
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "help_lzx.chm"), bytes));
  return bytes;
}

std::string Extract(TCHMUnpacker& chm, const std::string& name, bool* ok = nullptr) {
  int i = chm.FindItem(name);
  EXPECT_GE(i, 0) << name;
  archive::StringSink sink;
  bool r = i >= 0 && chm.ExtractItem(sink, chm.Items[i]);
  if (ok) *ok = r;
  return sink.bytes;
}

// Text filler with enough repeats to compress, and enough variety to need real matches.
std::string Filler(size_t n, uint32_t seed) {
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += "<li>item " + std::to_string((seed >> 16) % 5000) + " of the list</li>\n";
  }
  s.resize(n);
  return s;
}

// An unpacker that records every item and log line.
struct Recorder {
  Recorder() : kernel("base") {
    kernel.SetTempFolder(items.Path());
    kernel.BombCheck = true;
    kernel.LogErrors = true;
    kernel.SetOnLog([this](const std::string& t, int32_t level) { logs.push_back({t, level}); });
    kernel.SetOnCheckItem([this](const TYTKArcInfoArray& chain) {
      std::string body;
      EXPECT_TRUE(ytktest::ReadFileBytes(chain.back().TempFile, body));
      sizes.push_back(body.size());
      if (body.size() > 1000000) body.clear();  // only the size of huge items is kept
      kinds.push_back(chain.back().ArcType);
      names.push_back(chain.back().ItemName);
      bodies.push_back(body);
    });
  }
  ~Recorder() { kernel.DeleteTempFiles(); }
  bool Run(const std::string& path) {
    TFileScanner facts;
    EXPECT_TRUE(facts.ScanFile(path));
    return kernel.UnpackFile(path, facts, {});
  }
  bool RunBytes(const std::string& bytes) {
    std::string path = dir.File("test.chm");
    EXPECT_TRUE(ytktest::WriteFileBytes(path, bytes));
    return Run(path);
  }
  std::string Body(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return bodies[i];
    }
    ADD_FAILURE() << name << " not reported";
    return std::string();
  }
  size_t LinesAt(int32_t level) const {
    size_t n = 0;
    for (const auto& l : logs) n += l.second == level;
    return n;
  }
  ytktest::TempDir items, dir;
  TYTKDecompress kernel;
  std::vector<std::string> names, kinds, bodies;
  std::vector<size_t> sizes;
  std::vector<std::pair<std::string, int32_t>> logs;
};

// Two pages in the LZX section and one in the plain section.
ChmLayout SmallSpec() {
  ChmLayout s;
  s.plainFiles = {{"/plain.txt", "stored as it is"}};
  s.lzxFiles = {{"/a.html", Filler(70000, 1)}, {"/dir/b.html", Filler(90000, 2)}};
  return s;
}

TEST(CHMUnpacker, CompilerMadeContainerDecodesByteForByte) {
  std::string bytes = ChmFixture();
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  ASSERT_EQ(chm.Sections.size(), 2u);
  EXPECT_EQ(chm.Sections[0].Kind, "Not compressed");
  EXPECT_EQ(chm.Sections[1].Name, "MSCompressed");
  EXPECT_EQ(chm.Sections[1].Kind, "LZXC");
  EXPECT_EQ(chm.Sections[1].WindowBits, 16);
  EXPECT_EQ(chm.Sections[1].ResetIntervalBytes, 65536u);
  EXPECT_GT(chm.Sections[1].UncompressedLength, 2 * 65536u);  // three reset intervals
  EXPECT_EQ(Extract(chm, "/index.html"), kIndexHtml);
  EXPECT_EQ(Extract(chm, "  /SUB/page.HTML "), kPageHtml);  // found upper-cased and trimmed
  EXPECT_TRUE(Extract(chm, "/big.html") == BigHtml());
  EXPECT_EQ(chm.Decompressions, 1);  // one decode serves every file of the section
  EXPECT_EQ(chm.FindItem("/missing.html"), -1);
  EXPECT_TRUE(chm.Notes.empty());
}

TEST(CHMUnpacker, ReaderReportsFilesButNotFoldersOrContainerData) {
  Recorder r;
  EXPECT_TRUE(r.Run(ytktest::DataFile(YTK_TEST_DATA, "help_lzx.chm")));
  // Section by section: the compressed files (the first file is one of them), then the two
  // stored ones, each in directory order.
  const std::vector<std::string> want = {"/#IDXHDR", "/#STRINGS", "/$OBJINST", "/big.html",
                                         "/index.html", "/sub/page.html", "/#SYSTEM", "/_#_README_#_"};
  EXPECT_EQ(r.names, want);
  for (const std::string& k : r.kinds) EXPECT_EQ(k, "CHM");
  EXPECT_EQ(r.Body("/index.html"), kIndexHtml);
  EXPECT_EQ(r.Body("/sub/page.html"), kPageHtml);
  EXPECT_TRUE(r.Body("/big.html") == BigHtml());
  EXPECT_TRUE(r.logs.empty());
  EXPECT_EQ(r.kernel.Depth, 0);
}

TEST(CHMUnpacker, BuiltContainersDecodeForEveryResetIntervalAndBlockKind) {
  using B = ytktest::LzxEncodeOptions;
  struct Row {
    const char* name;
    int windowBits;
    uint32_t reset;
    B::Blocks blocks;
    int32_t translation;
  };
  const Row rows[] = {
      {"reset = window", 16, 65536, B::kVerbatim, 0},
      {"reset below the window, mixed blocks", 17, 32768, B::kMixed, 0},
      {"reset above the window, aligned blocks", 15, 98304, B::kAligned, 0},
      {"call translation", 16, 65536, B::kMixed, 3000000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChmLayout layout = SmallSpec();
    layout.lzx.windowBits = row.windowBits;
    layout.lzx.resetInterval = row.reset;
    layout.lzx.blocks = row.blocks;
    layout.lzx.blockBytes = 11111;
    layout.lzx.translationSize = row.translation;
    layout.lzxFiles.push_back({"/calls.bin", std::string("\xE8\x10\x00\x00\x00 call \xE8\xF0\xFF\xFF\xFF", 16) + Filler(500, 3)});
    std::string bytes = BuildChm(layout);
    Recorder r;
    EXPECT_TRUE(r.RunBytes(bytes));
    EXPECT_EQ(r.names, (std::vector<std::string>{"/plain.txt", "/a.html", "/dir/b.html", "/calls.bin"}));
    EXPECT_EQ(r.Body("/plain.txt"), "stored as it is");
    EXPECT_TRUE(r.Body("/a.html") == layout.lzxFiles[0].second);
    EXPECT_TRUE(r.Body("/dir/b.html") == layout.lzxFiles[1].second);
    EXPECT_TRUE(r.Body("/calls.bin") == layout.lzxFiles[2].second);
    EXPECT_TRUE(r.logs.empty()) << r.logs[0].first;
  }
}

TEST(CHMUnpacker, ControlDataKindsAndWindowCodes) {
  struct Row {
    const char* name;
    uint32_t windowCode;
    const char* kind;
    int32_t wantBits;
    bool decoded;
  };
  const Row rows[] = {
      {"code 1 is 32 KB", 1, "LZXC", 15, true},
      {"code 2 is 64 KB", 2, "LZXC", 16, true},
      {"code 64 is 2 MB", 64, "LZXC", 21, true},
      {"code 3 is unknown", 3, "LZXC", -1, false},
      {"another compression kind", 2, "LZXD", 16, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChmLayout layout = SmallSpec();
    layout.lzx.windowBits = row.wantBits > 0 ? row.wantBits : 16;
    layout.lzx.resetInterval = 1u << layout.lzx.windowBits;
    layout.windowCode = row.windowCode;
    layout.controlKind = row.kind;
    std::string bytes = BuildChm(layout);
    TCHMUnpacker chm;
    ASSERT_TRUE(chm.Open(bytes));
    EXPECT_EQ(chm.Sections[1].WindowBits, row.wantBits);
    EXPECT_EQ(chm.Sections[1].Kind, row.kind);
    Recorder r;
    EXPECT_TRUE(r.RunBytes(bytes));
    // The section's files are still reported; empty when the section cannot be read.
    ASSERT_EQ(r.names.size(), 3u);
    EXPECT_EQ(r.Body("/a.html").empty(), !row.decoded);
    if (row.decoded) {
      EXPECT_TRUE(r.Body("/a.html") == layout.lzxFiles[0].second);
    }
    EXPECT_EQ(r.LinesAt(10), row.decoded ? 0u : 2u);
  }
}

TEST(CHMUnpacker, LongNameEndsItsChunkAndTheNextChunkIsRead) {
  ChmLayout layout = SmallSpec();
  ChmEntry longName{std::string(1001, 'x'), 0, 0, 5, ""};
  ChmEntry after{"/after-long-name.txt", 0, 0, 5, ""};
  ChmEntry next{"/next-chunk.txt", 0, 0, 6, ""};
  layout.extraChunks = {{ChmEntry{"/first.txt", 0, 0, 4, ""}, longName, after}, {next}};
  std::string bytes = BuildChm(layout);
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  EXPECT_GE(chm.FindItem("/first.txt"), 0);
  EXPECT_EQ(chm.FindItem("/after-long-name.txt"), -1);
  EXPECT_GE(chm.FindItem("/next-chunk.txt"), 0);
  // A name of exactly 1000 bytes is still an entry.
  layout.extraChunks = {{ChmEntry{std::string(1000, 'y'), 0, 0, 4, ""}, after}};
  bytes = BuildChm(layout);
  ASSERT_TRUE(chm.Open(bytes));
  EXPECT_GE(chm.FindItem("/after-long-name.txt"), 0);
}

// Patches a 32-bit or 16-bit field of a built container.
std::string Patched32(std::string s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(CHMUnpacker, MalformedHeadersGiveNoItems) {
  const std::string good = BuildChm(SmallSpec());
  const size_t dir = 0x78;
  const size_t listAt = good.find(std::string("\x0C\x00U\x00n\x00", 6)) - 4;  // name list start
  struct Row {
    const char* name;
    std::string bytes;
    bool pastEnd;  // the reader also answers False, which ends the dispatch
    std::vector<std::string> notes;  // what the log names, values after their keys
  };
  std::string noItsp = good;
  noItsp[dir + 3] = 'X';
  std::string tooManyNames = good;
  tooManyNames[listAt + 2] = 101;
  const Row rows[] = {
      {"directory header missing", noItsp, false, {"$YTK4117"}},
      {"directory offset past the end", Patched32(good, 72, 0x7FFFFFF0), false, {"$YTK4115"}},
      {"header longer than the section offsets", Patched32(good, 8, 0x100), false, {"$YTK4115"}},
      {"101 section names", tooManyNames, false, {"$YTK4126 101"}},
      {"chunk size 0", Patched32(good, dir + 16, 0), false, {"$YTK4118 0", "$YTK4124"}},
      {"chunk size 19", Patched32(good, dir + 16, 19), false, {"$YTK4118 19", "$YTK4124"}},
      {"header cut short", good.substr(0, 70), true, {"$YTK4114"}},
      {"directory cut short", good.substr(0, dir + 40), true, {"$YTK4116"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TCHMUnpacker chm;
    EXPECT_FALSE(chm.Open(row.bytes));
    EXPECT_EQ(chm.ReadPastEnd, row.pastEnd);
    EXPECT_EQ(chm.Notes, row.notes);
    Recorder r;
    EXPECT_EQ(r.RunBytes(row.bytes), !row.pastEnd);
    EXPECT_TRUE(r.names.empty());
  }
  // 100 names pass the count rule (the names behind the two real ones are garbage).
  std::string hundred = good;
  hundred[listAt + 2] = 100;
  TCHMUnpacker chm;
  chm.Open(hundred);
  for (const std::string& note : chm.Notes) EXPECT_EQ(note.find("$YTK4126"), std::string::npos) << note;
}

TEST(CHMUnpacker, ChunkCountAndFreeSpaceAreBoundedByTheFile) {
  const std::string good = BuildChm(SmallSpec());
  const size_t itsp = 0x78, firstChunk = itsp + 84;
  // A count far beyond the file: the chunks inside it are read, the rest is a read past the end.
  TCHMUnpacker chm;
  EXPECT_TRUE(chm.Open(Patched32(good, itsp + 44, 0xFFFFFFFFu)));
  EXPECT_GE(chm.FindItem("/a.html"), 0);
  EXPECT_TRUE(chm.ReadPastEnd);
  ASSERT_EQ(chm.Notes.size(), 1u);
  // "directory chunk N: lies outside the file; chunks stated: 4294967295"
  const std::string& note = chm.Notes[0];
  EXPECT_EQ(note.compare(0, 9, "$YTK4119 "), 0) << note;
  const std::string tail = ": $YTK4120 4294967295";
  EXPECT_TRUE(note.size() > tail.size() && note.compare(note.size() - tail.size(), tail.size(), tail) == 0) << note;
  // A free-space length beyond the chunk leaves no room for entries (no underflow).
  TCHMUnpacker none;
  EXPECT_FALSE(none.Open(Patched32(good, firstChunk + 4, 0xFFFFFFFFu)));
  EXPECT_TRUE(none.Items.empty());
  EXPECT_FALSE(none.ReadPastEnd);
}

TEST(CHMUnpacker, EntriesOutsideTheirSectionAreReportedEmpty) {
  ChmLayout layout = SmallSpec();
  layout.extraEntries = {
      {"/no-such-section.bin", 7, 0, 10, ""},
      {"/beyond-decoded.bin", 1, 0x7FFFFFF0, 100, ""},
      {"/plain-past-end.bin", 0, 0x7FFFFFF0, 100, ""},
      {"/huge-encint.bin", 0, 0, 0, std::string("\x10/huge-encint.bin\x00\x81\x80\x80\x80\x80\x00\x01", 25)},
  };
  std::string bytes = BuildChm(layout);
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  EXPECT_EQ(chm.FindItem("/huge-encint.bin"), -1);  // a value beyond 32 bits ends the chunk
  ASSERT_EQ(chm.Notes.size(), 1u);
  Recorder r;
  // The plain entry lies outside the file: its read fails as a read past the end.
  EXPECT_FALSE(r.RunBytes(bytes));
  EXPECT_TRUE(r.Body("/a.html") == layout.lzxFiles[0].second);
  for (const char* name : {"/no-such-section.bin", "/beyond-decoded.bin", "/plain-past-end.bin"}) {
    EXPECT_EQ(r.Body(name), "") << name;
  }
  EXPECT_EQ(r.LinesAt(10), 4u);
  // Each line names its entry and what is wrong with it.
  const std::string file = r.dir.File("test.chm") + " ";
  std::vector<std::string> lines;
  for (const auto& l : r.logs) lines.push_back(l.first);
  EXPECT_EQ(lines, (std::vector<std::string>{file + "$YTK4119 0: $YTK4122 /huge-encint.bin",
                                             file + "/plain-past-end.bin: $YTK4137",
                                             file + "/beyond-decoded.bin: $YTK4139 MSCompressed",
                                             file + "/no-such-section.bin: $YTK4136 7"}));
  // The cache never grows past the section's stated length and its spare bytes.
  TCHMUnpacker again;
  ASSERT_TRUE(again.Open(bytes));
  archive::NullSink sink;
  again.ExtractItem(sink, again.Items[again.FindItem("/beyond-decoded.bin")]);
  EXPECT_LE(again.Sections[1].Cache.size(), again.Sections[1].UncompressedLength + 32768u);
}

TEST(CHMUnpacker, ResetTableLengthsAreBoundedByTheData) {
  ChmLayout layout = SmallSpec();
  layout.resetTableUncompressed = 0xFFFFFFF0;  // claims 4 GiB
  std::string bytes = BuildChm(layout);
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  EXPECT_EQ(chm.Sections[1].UncompressedLength, 0xFFFFFFF0u);
  EXPECT_TRUE(Extract(chm, "/dir/b.html") == layout.lzxFiles[1].second);
  // Only what the files reach (in whole frames) was made.
  EXPECT_LE(chm.Sections[1].Cache.size(), 70000u + 90000u + 32768u);
}

TEST(CHMUnpacker, AFileTheBombRuleRefusesDoesNotMakeItsSectionDecodeFurther) {
  ChmLayout layout = SmallSpec();
  layout.resetTableUncompressed = 0xFFFFFFF0;  // claims 4 GiB
  layout.extraEntries = {{"/bomb.bin", 1, 0, 200000000, ""}};
  const std::string bytes = BuildChm(layout);
  for (uint64_t limit : {UINT64_MAX, TYTKDecompress::kChmBombSizeBytes}) {
    SCOPED_TRACE(limit);
    TCHMUnpacker chm;
    chm.ItemLimitBytes = limit;
    ASSERT_TRUE(chm.Open(bytes));
    EXPECT_TRUE(Extract(chm, "/dir/b.html") == layout.lzxFiles[1].second);
    // Without the rule the bomb's length sets how far the section is decoded.
    const bool counted = limit == UINT64_MAX;
    EXPECT_EQ(chm.Sections[1].Cache.size() > 1000000, counted) << chm.Sections[1].Cache.size();
  }
}

TEST(CHMUnpacker, DamagedOrTruncatedLzxDataGivesZerosWhereDecodingFailed) {
  ChmLayout layout = SmallSpec();
  std::string stream;
  std::string good = BuildChm(layout, &stream);
  const size_t at = good.find(stream);
  ASSERT_NE(at, std::string::npos);
  struct Row {
    const char* name;
    std::string bytes;
    bool result;
    const char* lzxKey;  // damage, or data that ends early
  };
  std::string damaged = good;
  for (size_t i = stream.size() / 2; i < stream.size() / 2 + 64; ++i) damaged[at + i] = '\xFF';
  const Row rows[] = {
      {"damaged in the middle", damaged, true, "$YTK4134"},
      {"file cut in the middle of the data", good.substr(0, at + stream.size() / 2), false, "$YTK4135"},
  };
  const std::string all = layout.lzxFiles[0].second + layout.lzxFiles[1].second;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TCHMUnpacker chm;
    ASSERT_TRUE(chm.Open(row.bytes));
    const std::string got = Extract(chm, "/a.html") + Extract(chm, "/dir/b.html");
    ASSERT_EQ(got.size(), all.size());
    const uint64_t decoded = chm.Sections[1].DecodedLength;
    EXPECT_LT(decoded, all.size());
    // A sound prefix up to the damage, and nothing but zeros after what was decoded.
    size_t same = 0;
    while (same < got.size() && got[same] == all[same]) ++same;
    EXPECT_GT(same, 32768u);
    EXPECT_LE(same, decoded);
    EXPECT_EQ(got.find_first_not_of('\0', static_cast<size_t>(decoded)), std::string::npos);
    const std::string note = "$YTK4128 1 (MSCompressed): " + std::string(row.lzxKey) + " " + std::to_string(decoded);
    EXPECT_NE(std::find(chm.Notes.begin(), chm.Notes.end(), note), chm.Notes.end()) << note;
    Recorder r;
    EXPECT_EQ(r.RunBytes(row.bytes), row.result);
    EXPECT_EQ(r.names.size(), 3u);
    EXPECT_GE(r.LinesAt(10), 1u);
  }
}

TEST(CHMUnpacker, BombRuleAtOneHundredMillionBytes) {
  ChmLayout layout;
  layout.lzxFiles = {{"/small.html", "x"}};
  const uint64_t limit = TYTKDecompress::kChmBombSizeBytes;
  // The two entries share one stretch of data behind the plain section; the file is sparse.
  std::string probe = BuildChm(layout);
  const uint64_t dataAt = probe.size();
  const uint64_t contentAt = 0x78 + 0x54 + 4096;
  layout.extraEntries = {{"/exact.bin", 0, dataAt - contentAt, limit, ""},
                       {"/bomb.bin", 0, dataAt - contentAt, limit + 1, ""}};
  std::string bytes = BuildChm(layout);
  ASSERT_EQ(bytes.size(), dataAt);  // the entries did not move the data
  Recorder r;
  std::string path = r.dir.File("sparse.chm");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, bytes));
  std::filesystem::resize_file(path, dataAt + limit + 1);
  EXPECT_TRUE(r.Run(path));
  EXPECT_EQ(r.names, (std::vector<std::string>{"/small.html", "/exact.bin"}));
  ASSERT_EQ(r.sizes.size(), 2u);
  EXPECT_EQ(r.sizes[1], limit);
  ASSERT_EQ(r.LinesAt(2), 1u);
  EXPECT_EQ(r.logs[0].first, "/bomb.bin MailBomb detected !");
  // With the rule off the bomb is extracted too.
  Recorder off;
  off.kernel.BombCheck = false;
  EXPECT_TRUE(off.Run(path));
  EXPECT_EQ(off.names.size(), 3u);
}

TEST(CHMUnpacker, SectionsNamingTheSameDataShareOneDecodeBudget) {
  // Ten LZX sections over one compressed stream; each of sections 2 to 10 has one file at
  // 200000 bytes in, so each would have to be decoded that far on its own.
  ChmLayout layout;
  const std::string data = Filler(300000, 7);
  layout.lzxFiles = {{"/a.html", data}};
  layout.sharedSections = 9;
  for (uint32_t k = 2; k <= 10; ++k) layout.extraEntries.push_back({"/s" + std::to_string(k) + ".html", k, 200000, 1000, ""});
  const std::string bytes = BuildChm(layout);
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  ASSERT_EQ(chm.Sections.size(), 11u);
  // With 1000000 bytes left to the scanned file, decoding gets no more: 300000 for the first
  // section, 201000 each for the next three, and not enough for the fifth.
  TUnpackLimits limits;
  limits.MaxExtractedBytes = 1000000;
  ytktest::ScopedUnpackLimits scoped(limits);
  Recorder r;
  EXPECT_TRUE(r.RunBytes(bytes));
  EXPECT_EQ(r.names, (std::vector<std::string>{"/a.html", "/s2.html", "/s3.html", "/s4.html"}));
  EXPECT_TRUE(r.Body("/a.html") == data);
  EXPECT_EQ(r.Body("/s3.html"), data.substr(200000, 1000));
  ASSERT_EQ(r.LinesAt(2), 1u);
  for (const auto& l : r.logs) {
    if (l.second == 2) {
      EXPECT_EQ(l.first, r.dir.File("test.chm") + " $YTK3754 6");
    }
  }
  EXPECT_EQ(r.LinesAt(10), 1u);  // where the budget ran out
}

TEST(CHMUnpacker, TheDirectoryIsReadUpToItsEntryLimit) {
  ChmLayout layout = SmallSpec();
  size_t n = 0;
  while (n < TCHMUnpacker::kMaxChmItems + 500) {
    std::vector<ChmEntry> chunk;
    for (int i = 0; i < 330; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/f%06zu", n++);
      chunk.push_back({name, 0, 0, 1, ""});
    }
    layout.extraChunks.push_back(chunk);
  }
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(BuildChm(layout)));
  EXPECT_EQ(chm.Items.size(), TCHMUnpacker::kMaxChmItems);
  EXPECT_GE(chm.FindItem("/dir/b.html"), 0);  // the first chunk is read whole
  EXPECT_EQ(chm.FindItem("/f100499"), -1);
  ASSERT_EQ(chm.Notes.size(), 1u);
  EXPECT_EQ(chm.Notes[0], "$YTK4121 100000");
}

}  // namespace
}  // namespace ytk
