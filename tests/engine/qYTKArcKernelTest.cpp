// The unpacker: dispatch by file facts, temporary item files, the chain and its display text,
// bombs, log gating, the stop flag, and nesting through the re-entrant callback.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <stdexcept>

#include "archive/Deflate.h"
#include "archive/GeneratedFixtures.h"
#include "archive/ZipTestWriter.h"
#include "archive/ZipWriter.h"
#include "common/TestUtil.h"
#include "core/text/QBase64.h"
#include "core/text/qText.h"
#include "engine/EngineTestUtil.h"
#include "engine/UnpackRecorder.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qEmailUnpacker.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

using ytktest::FixturePayload;
using ytktest::GeneratedFixture;
using ytktest::ReadGeneratedFixture;
using archive::ZipWriter;

using Seen = ytktest::UnpackedItem;
using Unpacker = ytktest::UnpackRecorder;

std::string Suffix(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

TEST(ArcKernel, DisplayPathOfAChain) {
  EXPECT_EQ(ArcInfoToDisplayPath({}), "");
  EXPECT_EQ(ArcInfoToDisplayPath({{"C:\\a.zip", "ZIP", "b.rar", "t1"}, {"t1", "RAR", "c.exe", "t2"}}),
            "C:\\a.zip/{ZIP}/b.rar/{RAR}/c.exe");
  EXPECT_EQ(ArcInfoToDisplayPath({{"C:\\m.eml", "E-MAIL:base64", "x.zip", "t1"},
                                  {"ignored", "ZIP", "dir/y.exe", "t2"}}),
            "C:\\m.eml/{E-MAIL:base64}/x.zip/{ZIP}/dir/y.exe");
}

// The log names each outcome in the reader's language: one key per outcome, none shared, so a
// damaged archive never reads as an encrypted one.
TEST(ArcKernel, EachArchiveOutcomeHasAKeyOfItsOwn) {
  using archive::Status;
  const Status all[] = {Status::kOk,          Status::kNotFormat,   Status::kTruncated,  Status::kCorrupt,
                        Status::kLimit,       Status::kUnsupported, Status::kNeedPassword, Status::kBadPassword,
                        Status::kCrcMismatch, Status::kIoError,     Status::kNoMemory};
  std::map<std::string, int> seen;
  for (Status s : all) {
    const std::string key = ArchiveStatusKey(s);
    SCOPED_TRACE(archive::StatusText(s));
    ASSERT_EQ(key.size(), 8u) << key;
    EXPECT_EQ(key.compare(0, 4, "$YTK"), 0) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789", 4), std::string::npos) << key;
    EXPECT_EQ(++seen[key], 1) << key << " names two outcomes";
  }
  EXPECT_EQ(ArchiveStatusKey(static_cast<Status>(99)), "$YTK3762");  // never an empty reason
}

TEST(ArcKernel, BombRuleBoundaries) {
  struct Row { const char* name; uint64_t u, c; bool bomb; };
  const Row rows[] = {
      {"20 MB from 1000 bytes", 20000000, 1000, true},
      {"20 MB from 500000 bytes", 20000000, 500000, false},
      {"size limit itself is not over it", 10000000, 10, false},
      {"ratio exactly 100 is not over it", 100 * (200000 + 2), 200000, false},
      {"2 GiB, the signed size's negative", 0x80000000ull, 0x80000000ull, true},
      {"ZIP64 sizes far beyond", 1ull << 40, 1ull << 39, true},
      {"small and dense", 5000, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(TYTKDecompress::IsBomb(r.u, r.c), r.bomb);
  }
}

TEST(ArcKernel, ZipItemsGoToTheDepthOneFileAndAreDeleted) {
  Unpacker u;
  EXPECT_TRUE(u.Run(GeneratedFixture("zip_folder_two_files.zip")));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP dir/one.txt", "ZIP two.bin"}));
  ASSERT_EQ(u.seen.size(), 2u);
  EXPECT_EQ(u.seen[0].body, FixturePayload("one", 3000));
  EXPECT_EQ(u.seen[1].body, FixturePayload("two", 5000));
  EXPECT_EQ(Suffix(u.seen[0].tempFile), u.kernel.TempPrefix + "_1.tmp");
  // In the work folder, never the temporary folder the options give.
  EXPECT_EQ(u.seen[0].tempFile.compare(0, WorkFolder().size(), WorkFolder()), 0);
  EXPECT_NE(u.seen[0].tempFile.compare(0, u.items.Path().size(), u.items.Path()), 0);
  EXPECT_FALSE(ytktest::FileExists(u.seen[0].tempFile));
  EXPECT_EQ(u.kernel.Depth, 0);
}

// The scan holds the file it checked open and hands it to the unpacker: the outermost readers
// read from there, deeper ones still read their item files, and what comes out is the same.
TEST(ArcKernel, AFileHeldOpenByItsScanGivesTheSameItemsWithoutASecondOpen) {
  ytktest::TempDir dir;
  ZipWriter w;
  ASSERT_TRUE(w.Add("inner.zip", ReadGeneratedFixture("zip_folder_two_files.zip"), 0, 0x21, false));
  ASSERT_TRUE(w.Add("bomb.zip", ReadGeneratedFixture("zip_bomb_ratio.zip"), 0, 0x21, false));
  const std::string outer = dir.File("outer.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(outer, w.Finish()));
  struct Row {
    std::string path;
    uint64_t wholeBytes;  // read whole by the check, or mapped at the reader's first use
  };
  const Row rows[] = {
      {GeneratedFixture("zip_folder_two_files.zip"), 1u << 20}, {GeneratedFixture("zip_folder_two_files.zip"), 0},
      {GeneratedFixture("nested.tar.gz"), 1u << 20},           {GeneratedFixture("sfx_concatenated.exe"), 1u << 20},
      {GeneratedFixture("gzip_two_members.gz"), 0},                {outer, 1u << 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path + " whole up to " + std::to_string(r.wholeBytes));
    std::map<std::string, int> opens[2];
    std::vector<std::string> names[2], displays[2], bodies[2];
    std::vector<std::pair<std::string, int32_t>> logs[2];
    for (int held = 0; held < 2; ++held) {
      Unpacker u;
      u.nest = true;
      u.kernel.LogErrors = true;
      // Item files by their names alone: each unpacker has a private folder of its own.
      u.kernel.SetContainerOpener([&opens, held, &r](const std::string& name) {
        ++opens[held][name == r.path ? name : Suffix(name)];
        return MapReadFile(name);
      });
      TFileScanner facts;
      if (held) {
        std::unique_ptr<TScanFile> opened = OpenScanFile(r.path, r.wholeBytes);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(facts.ScanReadFile(opened->File(), r.path));
        u.kernel.UnpackFile(r.path, facts, {}, opened.get());
      } else {
        ASSERT_TRUE(facts.ScanFile(r.path));
        u.kernel.UnpackFile(r.path, facts, {});
      }
      for (const Seen& s : u.seen) {
        names[held].push_back(s.kind + " " + s.name);
        displays[held].push_back(s.display);
        bodies[held].push_back(s.body);
      }
      logs[held] = u.logs;
    }
    EXPECT_FALSE(names[0].empty());
    EXPECT_EQ(names[1], names[0]);
    EXPECT_EQ(displays[1], displays[0]);
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_GE(opens[0][r.path], 1);
    EXPECT_EQ(opens[1].count(r.path), 0u);
    // Every other container (the item files of nested levels) is opened alike.
    opens[0].erase(r.path);
    EXPECT_EQ(opens[1], opens[0]);
  }
}

TEST(ArcKernel, AHeldFileServesOnlyItsOwnNameAtTheOutermostLevel) {
  const std::string path = GeneratedFixture("zip_folder_two_files.zip");
  const std::string other = GeneratedFixture("nested.tar.gz");
  std::unique_ptr<TScanFile> opened = OpenScanFile(other, 1u << 20);
  ASSERT_TRUE(opened);
  {
    SCOPED_TRACE("held for another file: the file itself is read");
    Unpacker u;
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(path));
    EXPECT_TRUE(u.kernel.UnpackFile(path, facts, {}, opened.get()));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP dir/one.txt", "ZIP two.bin"}));
  }
  {
    SCOPED_TRACE("inside a chain the held file is not used");
    Unpacker u;
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(path));
    const TYTKArcInfoArray chain = {{"C:\\box.zip", "ZIP", "a.zip", path}};
    u.kernel.UnpackFile(path, facts, chain, opened.get());
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP dir/one.txt", "ZIP two.bin"}));
  }
}

TEST(ArcKernel, ExecutablesWithAppendedData) {
  {
    SCOPED_TRACE("ZIP behind a PE, both offset forms");
    for (const char* name : {"sfx_concatenated.exe", "sfx_adjusted.exe"}) {
      Unpacker u;
      EXPECT_FALSE(u.Run(GeneratedFixture(name)));  // an MZ file ends the dispatch
      EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP-SFX dir/one.txt", "ZIP-SFX two.bin"})) << name;
    }
  }
  {
    SCOPED_TRACE("two joined executables at overlay + 0 and + 40");
    Unpacker u;
    std::string file = ReadGeneratedFixture("exe_joined_two.exe");
    EXPECT_FALSE(u.Run(GeneratedFixture("exe_joined_two.exe")));
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"EXE-Joiner .exe", "EXE-Joiner .exe"}));
    EXPECT_EQ(u.seen[0].body, file.substr(1024));
    EXPECT_EQ(u.seen[1].body, file.substr(1024 + 40));
  }
  {
    SCOPED_TRACE("the overlay must start more than 200 bytes before the end");
    ytktest::TempDir dir;
    std::string pe = ReadGeneratedFixture("minimal_pe.exe");
    ASSERT_EQ(pe.size(), 1024u);
    struct Row { size_t tail; size_t items; };
    for (const Row& r : {Row{200, 0}, Row{201, 1}}) {
      SCOPED_TRACE(r.tail);
      std::string path = dir.File("tail.exe");
      ASSERT_TRUE(ytktest::WriteFileBytes(path, pe + "MZ" + std::string(r.tail - 2, 'x')));
      Unpacker u;
      EXPECT_FALSE(u.Run(path));
      EXPECT_EQ(u.seen.size(), r.items);
    }
  }
  {
    SCOPED_TRACE("a PE without overlay, an MZ file without PE header");
    ytktest::TempDir dir;
    std::string mz = "MZ" + std::string(2000, '\0');
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("plain.exe"), mz));
    for (const std::string& path : {GeneratedFixture("minimal_pe.exe"), dir.File("plain.exe")}) {
      Unpacker u;
      EXPECT_FALSE(u.Run(path));
      EXPECT_TRUE(u.seen.empty());
    }
  }
}

TEST(ArcKernel, DispatchByTheHead) {
  ytktest::TempDir dir;
  // A ZIP whose bytes 257..261 also read "ustar": both readers run.
  ZipWriter w;
  std::string name = std::string(227, 'n') + "ustar" + ".txt";
  ASSERT_TRUE(w.Add(name, std::string("zip body")));
  std::string zipTar = w.Finish();
  ASSERT_EQ(zipTar.substr(257, 5), "ustar");
  struct Row { const char* name; std::string content; std::vector<std::string> items; bool result; };
  const Row rows[] = {
      {"X-Apparently-To: is a mail", "X-Apparently-To: a@b\r\n\r\nbody\r\n", {"E-MAIL: MainBody"}, true},
      {"lower-case from is not", "from a@b\r\n\r\nbody\r\n", {}, true},
      {"From: is", "From: a@b\r\n\r\nbody\r\n", {"E-MAIL: MainBody"}, true},
      {"begin goes to UU, not mail", "begin 644 x.com\r\n#0V%T\r\nend\r\n", {"MIME x.com"}, true},
      {"MIME-Version: starts a mail too", "MIME-Version: 1.0\r\n\r\nbody\r\n", {"E-MAIL: MainBody"}, true},
      {"so do two address fields in any case", "subject: a\r\nTO: b\r\n\r\nbody\r\n", {"E-MAIL: MainBody"}, true},
      {"one of them alone does not", "Subject: a\r\n\r\nbody\r\n", {}, true},
      {"ZIP and TAR tests are independent", zipTar, {"ZIP " + name}, true},
      {"text", "nothing to unpack here", {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = dir.File("input.bin");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, r.content));
    Unpacker u;
    u.kernel.LogErrors = true;
    EXPECT_EQ(u.Run(path), r.result);
    EXPECT_EQ(u.Names(), r.items);
    if (r.content == zipTar) {
      // The tar reader ran and found no tar header there.
      ASSERT_EQ(u.logs.size(), 1u);
      EXPECT_EQ(u.logs[0].first, path + " $YTK4100");
    }
  }
}

TEST(ArcKernel, DamagedEncryptedDuplicateAndLyingEntries) {
  {
    SCOPED_TRACE("broken second entry: logged, the third still read");
    for (bool logErrors : {false, true}) {
      Unpacker u;
      u.kernel.LogErrors = logErrors;
      std::string path = GeneratedFixture("zip_broken_second.zip");
      u.Run(path);
      EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP first.txt", "ZIP third.txt"}));
      ASSERT_EQ(u.logs.size(), logErrors ? 1u : 0u);
      if (logErrors) {
        EXPECT_EQ(u.logs[0].second, 10);
        EXPECT_EQ(u.logs[0].first.compare(0, path.size() + 12, path + " second.txt:"), 0) << u.logs[0].first;
      }
    }
  }
  {
    SCOPED_TRACE("traditional encryption with and without the default password");
    Unpacker u;
    u.kernel.DefaultPassword = "infected";
    u.Run(GeneratedFixture("zip_crypto_infected.zip"));
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"ZIP dir/one.txt", "ZIP two.bin"}));
    EXPECT_EQ(u.seen[1].body, FixturePayload("two", 5000));
    Unpacker none;
    none.kernel.LogErrors = true;
    none.Run(GeneratedFixture("zip_crypto_infected.zip"));
    EXPECT_TRUE(none.seen.empty());
    // One line per entry, the first shown without debug logging: the reader went on after the
    // first, and the archive is not checked in full.
    EXPECT_EQ(none.LinesAt(2).size(), 1u);
    EXPECT_EQ(none.LinesAt(10).size(), 1u);
    EXPECT_FALSE(none.kernel.LastFileWhole());
  }
  {
    SCOPED_TRACE("duplicate names are two items");
    Unpacker u;
    u.Run(GeneratedFixture("zip_duplicate_names.zip"));
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"ZIP same.txt", "ZIP same.txt"}));
    EXPECT_EQ(u.seen[0].body, "first body");
    EXPECT_EQ(u.seen[1].body, "second body, longer");
  }
  {
    SCOPED_TRACE("a CRC mismatch is logged and the bytes still go to the scan");
    ytktest::TempDir dir;
    ZipWriter w;
    ASSERT_TRUE(w.Add("stored.exe", std::string("MZ stored body"), 0, 0x21, false));
    std::string z = w.Finish();
    z[z.find("MZ stored")] = 'N';
    std::string path = dir.File("crc.zip");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, z));
    Unpacker u;
    u.kernel.LogErrors = true;
    u.Run(path);
    ASSERT_EQ(u.Names(), (std::vector<std::string>{"ZIP stored.exe"}));
    EXPECT_EQ(u.seen[0].body, "NZ stored body");
    ASSERT_EQ(u.logs.size(), 1u);
    EXPECT_EQ(u.logs[0].first, path + " stored.exe: $YTK4107");
  }
  {
    SCOPED_TRACE("a size that lies is dropped with one line for the archive");
    Unpacker u;
    u.kernel.LogErrors = true;
    std::string path = GeneratedFixture("zip_size_lie.zip");
    u.Run(path);
    EXPECT_TRUE(u.seen.empty());
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                          {path + " $YTK3751 1", 10}}));
  }
}

TEST(ArcKernel, BombsAreSkippedWithTheirLine) {
  for (bool logErrors : {false, true}) {  // bomb lines pass the gate either way
    Unpacker u;
    u.kernel.LogErrors = logErrors;
    u.Run(GeneratedFixture("zip_bomb_ratio.zip"));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP after.txt"}));
    ASSERT_EQ(u.logs.size(), 1u);
    EXPECT_EQ(u.logs[0], (std::pair<std::string, int32_t>{" bomb.bin MailBomb detected !", 2}));
    EXPECT_FALSE(u.kernel.LastFileWhole());  // the bomb is not checked
  }
  {
    SCOPED_TRACE("a program padded past the ratio, and each bomb of a file gets its line");
    Unpacker u;
    u.Run(GeneratedFixture("zip_padded_program.zip"));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP readme.txt"}));
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{" padded.exe MailBomb detected !", 2}}));
    EXPECT_FALSE(u.kernel.LastFileWhole());
  }
  {
    SCOPED_TRACE("gzip: the rule on the real output, capped while writing");
    Unpacker u;
    u.Run(GeneratedFixture("gzip_bomb.gz"));
    EXPECT_TRUE(u.seen.empty());
    ASSERT_EQ(u.logs.size(), 1u);
    EXPECT_EQ(u.logs[0], (std::pair<std::string, int32_t>{" gzip_bomb MailBomb detected !", 2}));
    EXPECT_FALSE(u.kernel.LastFileWhole());
  }
  {
    SCOPED_TRACE("inside a chain the line starts with the chain's display text");
    ytktest::TempDir dir;
    ZipWriter w;
    ASSERT_TRUE(w.Add("bomb.zip", ReadGeneratedFixture("zip_bomb_ratio.zip"), 0, 0x21, false));
    std::string path = dir.File("outer.zip");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, w.Finish()));
    Unpacker u;
    u.nest = true;
    u.Run(path);
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP bomb.zip", "ZIP after.txt"}));
    ASSERT_EQ(u.logs.size(), 1u);
    EXPECT_EQ(u.logs[0].first, path + "/{ZIP}/bomb.zip bomb.bin MailBomb detected !");
  }
}

TEST(ArcKernel, NestedContainersThroughTheCallback) {
  Unpacker u;
  u.nest = true;
  std::string path = GeneratedFixture("nested.tar.gz");
  EXPECT_TRUE(u.Run(path));
  ASSERT_EQ(u.seen.size(), 4u);
  const char* kinds[] = {"GZIP", "TAR", "ZIP", "ZIP"};
  const char* displays[] = {
      "/{GZIP}/nested.tar",
      "/{GZIP}/nested.tar/{TAR}/outer.zip",
      "/{GZIP}/nested.tar/{TAR}/outer.zip/{ZIP}/inner.zip",
      "/{GZIP}/nested.tar/{TAR}/outer.zip/{ZIP}/inner.zip/{ZIP}/deep.txt",
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(u.seen[i].kind, kinds[i]);
    EXPECT_EQ(u.seen[i].depth, i + 1);
    EXPECT_EQ(u.seen[i].display, path + displays[i]);
    // Each level has its own item file, so an outer item stays intact while an inner one is read.
    EXPECT_EQ(Suffix(u.seen[i].tempFile), u.kernel.TempPrefix + "_" + std::to_string(i + 1) + ".tmp");
  }
  EXPECT_EQ(u.seen[3].body, FixturePayload("deep", 900));
  EXPECT_EQ(u.kernel.Depth, 0);
}

TEST(ArcKernel, ItemsHeldInMemoryGiveWhatTheirFilesGave) {
  ytktest::TempDir dir;
  ZipWriter inner;
  ASSERT_TRUE(inner.Add("deep/x.exe", FixturePayload("x", 700)));
  ZipWriter outer;
  ASSERT_TRUE(outer.Add("inner.zip", inner.Finish(), 0, 0x21, false));
  ASSERT_TRUE(outer.Add("big.bin", FixturePayload("big", 5000)));  // past the memory limit below
  ASSERT_TRUE(outer.Add("small.txt", std::string("small")));
  const std::string outerPath = dir.File("outer.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(outerPath, outer.Finish()));
  for (const std::string& path : {outerPath, GeneratedFixture("nested.tar.gz"),
                                  GeneratedFixture("zip_duplicate_names.zip"), GeneratedFixture("zip_size_lie.zip"),
                                  GeneratedFixture("zip_bomb_ratio.zip")}) {
    SCOPED_TRACE(path);
    std::vector<std::string> got[2];
    for (bool memory : {false, true}) {
      Unpacker u;
      u.nest = true;
      u.kernel.LogErrors = true;
      u.kernel.ItemsInMemory = memory;
      u.kernel.MaxMemoryItemBytes = 1000;
      std::vector<std::string>& out = got[memory];
      out.push_back(u.Run(path) ? "true" : "false");
      for (const Seen& s : u.seen)
        out.push_back(s.display + " " + s.kind + " " + std::to_string(s.depth) + " " + Suffix(s.tempFile) + " " +
                      s.body);
      for (const auto& l : u.logs) out.push_back(std::to_string(l.second) + " " + l.first);
      EXPECT_EQ(u.kernel.Depth, 0);
    }
    EXPECT_GT(got[0].size(), 1u);
    EXPECT_EQ(got[1], got[0]);
  }
  {
    SCOPED_TRACE("the item file is written on demand, once, and deleted after the item");
    Unpacker u;
    u.kernel.ItemsInMemory = true;
    u.kernel.MaxMemoryItemBytes = 1000;
    std::vector<std::string> notes;
    u.hook = [&](const TYTKArcInfoArray& chain) {
      const TYTKArcInfo& last = chain.back();
      std::string onDisk;
      const bool before = ytktest::FileExists(last.TempFile);
      const bool saved = u.kernel.SaveItem(last.TempFile) && u.kernel.SaveItem(last.TempFile);
      ytktest::ReadFileBytes(last.TempFile, onDisk);
      notes.push_back(last.ItemName + (last.Bytes.empty() ? " file" : " memory") + (before ? " there" : " absent") +
                      (saved ? " saved " : " failed ") + std::to_string(onDisk.size()));
    };
    u.Run(outerPath);
    EXPECT_EQ(notes, (std::vector<std::string>{"inner.zip memory absent saved " + std::to_string(u.seen[0].body.size()),
                                               "big.bin file there saved 5000", "small.txt memory absent saved 5"}));
    for (const Seen& s : u.seen) EXPECT_FALSE(ytktest::FileExists(s.tempFile)) << s.name;
    EXPECT_TRUE(u.kernel.SaveItem(dir.File("never-in-memory.bin")));  // nothing held: nothing to do
  }
}

TEST(ArcKernel, GzipMembersTarNamesMailAndUU) {
  {
    Unpacker u;
    u.Run(GeneratedFixture("gzip_two_members.gz"));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"GZIP alpha.txt", "GZIP beta.txt"}));
    ASSERT_EQ(u.seen.size(), 2u);
    EXPECT_EQ(u.seen[1].body, FixturePayload("beta.txt", 4000));
  }
  {
    Unpacker u;
    u.Run(GeneratedFixture("tar_pax.tar"));
    std::string longPath = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(40, 'f') + ".txt";
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"TAR short.txt", "TAR " + longPath}));
  }
  {
    Unpacker u;
    EXPECT_TRUE(u.Run(GeneratedFixture("mail_multipart.eml")));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"E-MAIL:7bit Part1", "E-MAIL:base64 a.exe",
                                                   "E-MAIL:quoted-printable Part3",
                                                   "E-MAIL:x-uuencode u.bin"}));
    ASSERT_EQ(u.seen.size(), 4u);
    EXPECT_EQ(u.seen[1].body, ReadGeneratedFixture("mail_attachment.bin"));
  }
  for (const char* name : {"uu_crlf.uue", "uu_lf.uue"}) {
    SCOPED_TRACE(name);
    Unpacker u;
    u.Run(GeneratedFixture(name));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"MIME x.com"}));
    ASSERT_EQ(u.seen.size(), 1u);
    EXPECT_EQ(u.seen[0].body, ReadGeneratedFixture("uu_body.bin"));
  }
}

// The item of a UU file is named by its head, in either form; a text that only starts with the
// word is no UU file at all.
TEST(ArcKernel, UUFilesOfBothFormsAndTextsThatOnlyBeginWithTheWord) {
  struct Row {
    const char* name;
    std::string content;  // empty: the fixture
    const char* fixture;
    std::vector<std::string> items;
    std::string body;
  };
  const Row rows[] = {
      {"begin-base64, as uuencode -m writes it",
       "",
       "uu_base64.uue",
       {"MIME program.exe"},
       ReadGeneratedFixture("uu_base64_body.bin")},
      {"a four-digit mode", "begin 0755 run.com\r\n#0V%T\r\n`\r\nend\r\n", "", {"MIME run.com"}, "Cat"},
      {"a text that begins with the word", "beginning of the story\r\n#0V%T\r\nend\r\n", "", {}, ""},
      {"no mode", "begin x.com\r\n#0V%T\r\nend\r\n", "", {}, ""},
  };
  ytktest::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = *r.fixture ? GeneratedFixture(r.fixture) : dir.File("text.uue");
    if (!*r.fixture) {
      ASSERT_TRUE(ytktest::WriteFileBytes(path, r.content));
    }
    Unpacker u;
    EXPECT_TRUE(u.Run(path));
    EXPECT_EQ(u.Names(), r.items);
    if (!u.seen.empty()) {
      EXPECT_EQ(u.seen[0].body, r.body);
    }
    EXPECT_TRUE(u.logs.empty()) << ::testing::PrintToString(u.logs);
  }
}

// An item stored under one name with a Unicode Path field that gives another is written under
// either, by the extractor's choice: either name choosing it is enough, and it shows both.
TEST(ArcKernel, AZipItemOfTwoNamesIsChosenByEitherAndShowsBoth) {
  Unpacker u;
  std::vector<std::string> asked;
  u.kernel.SetOnFilterItem([&](const std::string& name) {
    asked.push_back(name);
    return EndsText(".com", name) || EndsText(".scr", name);
  });
  EXPECT_TRUE(u.Run(GeneratedFixture("zip_two_names.zip")));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP readme.txt (evil.com)", "ZIP run.scr (notes.txt)"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"readme.txt", "evil.com", "run.scr"}));
  for (const Seen& s : u.seen) EXPECT_EQ(s.body.substr(0, 3), "X5O");
}

// A program as a mail attaches it, and its base64 lines.
const std::string kArcMailProgram = std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF", 14) + "attached by hand";

std::string ArcBase64Lines(const std::string& bytes) {
  const std::string b64 = EncodeBase64(bytes);
  std::string out;
  for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\r\n";
  return out;
}

// A multipart message of one base64 attachment: Head, then the part's header lines.
std::string ArcMailOfOne(const std::string& head, const std::string& boundary, const std::string& partHeader) {
  return head + "\r\n--" + boundary + "\r\nContent-Transfer-Encoding: base64\r\n" + partHeader + "\r\n\r\n" +
         ArcBase64Lines(kArcMailProgram) + "--" + boundary + "--\r\n";
}

TEST(ArcKernel, EveryAttachmentOfMailAsMailProgramsWriteIt) {
  struct Want {
    std::string item, body;
  };
  struct Row {
    const char* name;
    std::string content;  // a message; empty: the fixture
    const char* fixture;
    std::vector<Want> items;
  };
  auto fx = [](const char* name) { return ReadGeneratedFixture(std::string("mail_mz_") + name + ".bin"); };
  const std::string named = "Content-Disposition: attachment; filename=\"s.exe\"";
  const Row rows[] = {
      {"starts with Subject:",
       ArcMailOfOne("Subject: hello\r\nFrom: a@b\r\nContent-Type: multipart/mixed; boundary=\"s\"\r\n", "s", named),
       "",
       {{"E-MAIL:base64 s.exe", kArcMailProgram}}},
      {"Multipart/Mixed with Boundary= in capitals, the name in Content-Type",
       ArcMailOfOne("From: a\r\nContent-Type: Multipart/Mixed; Boundary=\"NextPart\"\r\n", "NextPart",
                    "Content-Type: Application/Octet-Stream; Name=\"c.exe\""),
       "",
       {{"E-MAIL:base64 c.exe", kArcMailProgram}}},
      {"an RFC 2231 boundary",
       ArcMailOfOne(
           "To: b\r\nDate: Mon, 1 Jan 2024\r\nContent-Type: multipart/mixed; boundary*=\"us-ascii''b%2D1\"\r\n", "b-1",
           named),
       "",
       {{"E-MAIL:base64 s.exe", kArcMailProgram}}},
      {"a name in an encoded word",
       ArcMailOfOne("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=w\r\n", "w",
                    "Content-Disposition: attachment; filename=\"=?utf-8?b?6LOH5paZLmV4ZQ==?=\""),
       "",
       {{"E-MAIL:base64 " + NameFromUtf16(u"\u8CC7\u6599.exe"), kArcMailProgram}}},
      {"starts with MIME-Version:, CR LF",
       "",
       "mail_mime_version_first.eml",
       {{"E-MAIL:7bit Part1", "see the attachment\r\n"}, {"E-MAIL:base64 invoice.exe", fx("invoice")}}},
      {"a name in RFC 2231",
       "",
       "mail_rfc2231_name.eml",
       {{"E-MAIL:base64 " + NameFromUtf16(u"\u0444.exe"), fx("cyrillic")}}},
      {"a forwarded message whose header starts Content-Type:",
       "",
       "mail_forwarded.eml",
       {{"E-MAIL:7bit Part1", "forwarded below\r\n"}, {"E-MAIL:base64 inner.exe", fx("forwarded")}}},
      {"a digest",
       "",
       "mail_digest.eml",
       {{"E-MAIL:base64 digest1.exe", fx("digest1")}, {"E-MAIL:base64 digest2.exe", fx("digest2")}}},
      {"a mailbox of three messages",
       "",
       "mail_three.mbox",
       {{"E-MAIL:7bit Message1/Part1", "From the sender 1\r\n\r\n"},
        {"E-MAIL:base64 Message1/box1.exe", fx("box1")},
        {"E-MAIL:7bit Message2/Part1", "From the sender 2\r\n\r\n"},
        {"E-MAIL:base64 Message2/box2.exe", fx("box2")},
        {"E-MAIL:7bit Message3/Part1", "From the sender 3\r\n\r\n"},
        {"E-MAIL:base64 Message3/box3.exe", fx("box3")}}},
      // Each message is as long as its Content-Length says, so the "From " lines its writer left
      // in bodies after a blank line neither cut it nor lose their words.
      {"mboxcl2: Content-Length, \"From \" lines in bodies as they are",
       "",
       "mail_content_length.mbox",
       {{"E-MAIL:7bit Message1/Part1",
         "Hello 1,\r\n\r\nFrom the minutes of the meeting:\r\n\r\nFrom now on, see the program.\r\n\r\n"},
        {"E-MAIL:base64 Message1/cl1.exe", fx("cl1")},
        {"E-MAIL:7bit Message2/Part1",
         "Hello 2,\r\n\r\nFrom the minutes of the meeting:\r\n\r\nFrom now on, see the program.\r\n\r\n"},
        {"E-MAIL:base64 Message2/cl2.exe", fx("cl2")},
        {"E-MAIL:7bit Message3/Part1",
         "Hello 3,\r\n\r\nFrom the minutes of the meeting:\r\n\r\nFrom now on, see the program.\r\n\r\n"},
        {"E-MAIL:base64 Message3/cl3.exe", fx("cl3")}}},
      {"mboxrd without a blank line between messages",
       "",
       "mail_no_blank_line.mbox",
       {{"E-MAIL:7bit Message1/Part1", "Hello 1,\r\n\r\nFrom the minutes of the meeting:\r\nsee the program.\r\n\r\n"},
        {"E-MAIL:base64 Message1/rd1.exe", fx("rd1")},
        {"E-MAIL:7bit Message2/Part1", "Hello 2,\r\n\r\nFrom the minutes of the meeting:\r\nsee the program.\r\n\r\n"},
        {"E-MAIL:base64 Message2/rd2.exe", fx("rd2")},
        {"E-MAIL:7bit Message3/Part1", "Hello 3,\r\n\r\nFrom the minutes of the meeting:\r\nsee the program.\r\n\r\n"},
        {"E-MAIL:base64 Message3/rd3.exe", fx("rd3")}}},
      {"a mailbox joined to another after its closing boundary",
       "",
       "mail_joined_after_boundary.mbox",
       {{"E-MAIL:7bit Message1/Part1",
         "Hello 1,\r\nthe notes:\r\nFrom the desk of the manager, see the program.\r\n\r\n"},
        {"E-MAIL:base64 Message1/joined1.exe", fx("joined1")},
        {"E-MAIL:7bit Message2/Part1", "Hello 2,\r\n\r\nsee the program.\r\n\r\n"},
        {"E-MAIL:base64 Message2/joined2.exe", fx("joined2")}}},
  };
  ytktest::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = *r.fixture ? GeneratedFixture(r.fixture) : dir.File("message.eml");
    if (!*r.fixture) ASSERT_TRUE(ytktest::WriteFileBytes(path, r.content));
    Unpacker u;
    EXPECT_TRUE(u.Run(path));
    std::vector<std::string> names, wantNames;
    for (const Want& w : r.items) wantNames.push_back(w.item);
    EXPECT_EQ(u.Names(), wantNames);
    for (size_t i = 0; i < r.items.size() && i < u.seen.size(); ++i) {
      ASSERT_FALSE(r.items[i].body.empty()) << r.items[i].item;
      EXPECT_EQ(u.seen[i].body, r.items[i].body) << r.items[i].item;
    }
    EXPECT_TRUE(u.kernel.LastFileWhole());
    EXPECT_TRUE(u.logs.empty()) << ::testing::PrintToString(u.logs);
  }
}

TEST(ArcKernel, StopFlagFilterAndCallbackFailures) {
  {
    SCOPED_TRACE("Aborted in the callback ends the item loop");
    Unpacker u;
    u.hook = [&](const TYTKArcInfoArray&) { u.kernel.Aborted = true; };
    u.Run(GeneratedFixture("zip_folder_two_files.zip"));
    EXPECT_EQ(u.seen.size(), 1u);
  }
  {
    SCOPED_TRACE("Aborted deep in a nesting ends every level");
    Unpacker u;
    u.nest = true;
    u.hook = [&](const TYTKArcInfoArray& chain) {
      if (chain.size() == 2) u.kernel.Aborted = true;
    };
    u.Run(GeneratedFixture("nested.tar.gz"));
    EXPECT_EQ(u.seen.size(), 2u);
    EXPECT_EQ(u.kernel.Depth, 0);
  }
  {
    SCOPED_TRACE("the filter skips items by name");
    Unpacker u;
    u.kernel.SetOnFilterItem([](const std::string& n) { return n != "two.bin"; });
    u.Run(GeneratedFixture("zip_folder_two_files.zip"));
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP dir/one.txt"}));
  }
  {
    SCOPED_TRACE("an exception in the callback is dropped");
    Unpacker u;
    u.hook = [](const TYTKArcInfoArray&) { throw std::runtime_error("scan failed"); };
    u.Run(GeneratedFixture("zip_folder_two_files.zip"));
    EXPECT_EQ(u.seen.size(), 2u);
  }
  {
    SCOPED_TRACE("a mail that cannot be read ends the dispatch with False");
    ytktest::TempDir dir;
    std::string path = dir.File("gone.eml");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, "From: a\r\n\r\nbody\r\n"));
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(path));
    std::remove(path.c_str());
    Unpacker u;
    EXPECT_FALSE(u.kernel.UnpackFile(path, facts, {}));
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

// Ten million zero bytes: exactly the bomb rule's size limit, so never a bomb by itself.
struct TenMegabytes {
  TenMegabytes() {
    const std::string plain(TYTKDecompress::kBombSizeBytes, '\0');
    EXPECT_EQ(archive::DeflateRaw(plain, &packed), archive::Status::kOk);
    crc = archive::Crc32(plain);
  }
  std::string packed;
  uint32_t crc = 0;
  const uint32_t size = static_cast<uint32_t>(TYTKDecompress::kBombSizeBytes);
};

TEST(UnpackBudget, EntriesSharingOneLocalHeaderGiveOneItemAndOneLine) {
  TenMegabytes m;
  ytktest::TempDir dir;
  const std::string path = dir.File("shared.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, ytktest::ZipOfCopies(m.packed, m.crc, m.size, 200, true)));
  Unpacker u;
  u.kernel.LogErrors = true;
  EXPECT_TRUE(u.Run(path));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"ZIP m0000.bin"}));
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                        {path + " $YTK3752 199", 10}}));
}

TEST(UnpackBudget, TheByteBudgetStopsTheFileAndTheNextFileGetsItsOwn) {
  TenMegabytes m;
  ytktest::TempDir dir;
  const std::string big = dir.File("big.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(big, ytktest::ZipOfCopies(m.packed, m.crc, m.size, 200, false)));
  TUnpackLimits limits;
  limits.MaxExtractedBytes = 35000000;
  ytktest::ScopedUnpackLimits scoped(limits);
  Unpacker u;
  EXPECT_TRUE(u.Run(big));
  EXPECT_EQ(u.seen.size(), 3u);
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                        {big + " $YTK4108 35000000 $YTK4109", 2}}));
  // The scan goes on: the next file starts with a budget of its own.
  u.seen.clear();
  u.logs.clear();
  EXPECT_TRUE(u.Run(GeneratedFixture("zip_folder_two_files.zip")));
  EXPECT_EQ(u.seen.size(), 2u);
  EXPECT_TRUE(u.logs.empty());
  EXPECT_EQ(u.kernel.Depth, 0);
}

uint64_t gFakeNow = 0;
uint64_t AdvancingClock() { return gFakeNow += 50000; }  // every look at the clock: 50 s later

TEST(UnpackBudget, ItemsAndTimeCountOverEveryNestingLevel) {
  // outer.zip holds two ZIP archives of five files each.
  ZipWriter inner;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(inner.Add("f" + std::to_string(i) + ".txt", std::string("body")));
  const std::string innerZip = inner.Finish();
  ZipWriter outer;
  ASSERT_TRUE(outer.Add("a.zip", innerZip, 0, 0x21, false));
  ASSERT_TRUE(outer.Add("b.zip", innerZip, 0, 0x21, false));
  ytktest::TempDir dir;
  const std::string path = dir.File("outer.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, outer.Finish()));
  struct Row {
    const char* name;
    uint32_t maxItems, maxSeconds;
    std::vector<std::string> items;
    std::string limit;
  };
  const Row rows[] = {
      {"items: a.zip and its five files", 6, 1000000,
       {"ZIP a.zip", "ZIP f0.txt", "ZIP f1.txt", "ZIP f2.txt", "ZIP f3.txt", "ZIP f4.txt"}, "6 $YTK4110"},
      {"time: each item looks at the clock once", 10000, 120, {"ZIP a.zip", "ZIP f0.txt"}, "120 $YTK4111"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TUnpackLimits limits;
    limits.MaxItems = r.maxItems;
    limits.MaxSeconds = r.maxSeconds;
    ytktest::ScopedUnpackLimits scoped(limits);
    Unpacker u;
    u.nest = true;
    u.kernel.Clock = AdvancingClock;
    EXPECT_TRUE(u.Run(path));
    EXPECT_EQ(u.Names(), r.items);
    // One line, naming the scanned file, not the item file the limit was reached in.
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                          {path + " $YTK4108 " + r.limit, 2}}));
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

TEST(UnpackBudget, AFailureNoReaderHandlesEndsTheFileWithALine) {
  struct Row {
    const char* name;
    std::function<void()> fail;
    std::string reason;
  };
  const Row rows[] = {
      {"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"another exception", [] { throw std::runtime_error("read error"); }, "read error"},
      {"not an exception at all", [] { throw 42; }, "$YTK3762"},
  };
  const std::string path = GeneratedFixture("zip_folder_two_files.zip");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Unpacker u;
    u.kernel.LogErrors = true;
    u.kernel.SetContainerOpener([&](const std::string&) -> std::unique_ptr<TFileView> {
      r.fail();
      return nullptr;
    });
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(path));
    bool result = true;
    EXPECT_NO_THROW(result = u.kernel.UnpackFile(path, facts, {}));
    EXPECT_FALSE(result);
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{path + " " + r.reason, 10}}));
    EXPECT_EQ(u.kernel.Depth, 0);
    // The budget of the failed file is gone with it: the next file is read in full.
    u.kernel.SetContainerOpener(nullptr);
    EXPECT_TRUE(u.Run(path));
    EXPECT_EQ(u.seen.size(), 2u);
  }
}

// Whatever leaves part of a file unchecked (a limit, a container nested too deep, an item file
// or a nested container's file that cannot be made) says so at a level shown without debug
// logging, and the file is not counted as checked whole; the next file starts whole again.
TEST(UnpackBudget, EveryWayPartOfAFileGoesUncheckedLeavesItNotWhole) {
  ZipWriter inner;
  ASSERT_TRUE(inner.Add("deep.txt", std::string("deep body")));
  ZipWriter outer;
  ASSERT_TRUE(outer.Add("first.txt", std::string("first body")));
  ASSERT_TRUE(outer.Add("inner.zip", inner.Finish(), 0, 0x21, false));
  ytktest::TempDir dir;
  const std::string path = dir.File("outer.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, outer.Finish()));
  struct Row {
    const char* name;
    uint32_t maxItems = 10000, maxChain = 70;
    bool inMemory = false;
    int plantDepth = 0;  // an item file name already taken at that depth
    std::vector<std::string> items;
    std::string line;  // the one line, at level 2 (empty: none, and the file is whole)
  };
  const std::string prefix = "budget";
  const Row rows[] = {
      {"intact", 10000, 70, false, 0, {"ZIP first.txt", "ZIP inner.zip", "ZIP deep.txt"}, ""},
      {"item limit", 2, 70, false, 0, {"ZIP first.txt", "ZIP inner.zip"}, path + " $YTK4108 2 $YTK4110"},
      {"nested too deep", 10000, 1, false, 0, {"ZIP first.txt", "ZIP inner.zip"}, path + " $YTK4112 1 $YTK4113"},
      {"item file cannot be made", 10000, 70, false, 1, {}, path + " $YTK3758 "},
      {"nested container's file cannot be made", 10000, 70, true, 1, {"ZIP first.txt", "ZIP inner.zip"},
       path + ": $YTK3758 "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TUnpackLimits limits;
    limits.MaxItems = r.maxItems;
    limits.MaxChainElements = r.maxChain;
    ytktest::ScopedUnpackLimits scoped(limits);
    Unpacker u;
    u.nest = true;
    u.kernel.ItemsInMemory = r.inMemory;
    u.kernel.TempPrefix = prefix;
    std::unique_ptr<TWorkFile> planted;
    if (r.plantDepth > 0) {
      planted = TWorkFile::Create(prefix + "_" + std::to_string(r.plantDepth) + ".tmp");
      ASSERT_NE(planted, nullptr);
    }
    EXPECT_TRUE(u.Run(path));
    EXPECT_EQ(u.Names(), r.items);
    EXPECT_EQ(u.kernel.LastFileWhole(), r.line.empty());
    if (r.line.empty()) {
      EXPECT_TRUE(u.logs.empty());
    } else {
      ASSERT_EQ(u.logs.size(), 1u) << ::testing::PrintToString(u.logs);
      EXPECT_EQ(u.logs[0].first.substr(0, r.line.size()), r.line);
      EXPECT_EQ(u.logs[0].second, 2);
    }
    planted.reset();
    u.seen.clear();
    u.nest = false;  // its text items are no containers to go deeper into
    EXPECT_TRUE(u.Run(GeneratedFixture("zip_folder_two_files.zip")));
    EXPECT_TRUE(u.kernel.LastFileWhole());
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

TEST(UnpackBudget, MessagesAndPartsPastTheCapsLeaveTheFileNotWhole) {
  struct Row {
    const char* name;
    std::string text;
    std::string line;
  };
  std::string parts = "From: a\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n";
  for (size_t i = 0; i <= TEmailParser::kMaxMailParts; ++i) parts += "--B\r\n\r\nx\r\n";
  std::string box;
  for (size_t i = 0; i <= TEmailParser::kMaxMailMessages; ++i)
    box += "From a@b Mon Jan  1 00:00:00 2024\nSubject: m\n\nx\n\n";
  const Row rows[] = {
      {"parts", parts + "--B--\r\n", " $YTK3753 10000"},
      {"messages", box, " $YTK8200 10000"},
  };
  ytktest::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.File("many.eml");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, r.text));
    Unpacker u;
    // One item is enough: the line and the verdict come before the items.
    u.hook = [&](const TYTKArcInfoArray&) { u.kernel.Aborted = true; };
    EXPECT_TRUE(u.Run(path));
    EXPECT_EQ(u.seen.size(), 1u);
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{path + r.line, 2}}));
    EXPECT_FALSE(u.kernel.LastFileWhole());
  }
}

TEST(UnpackBudget, AMailOfTooManyPartsSaysSo) {
  std::string msg = "From: a\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n";
  for (size_t i = 0; i <= TEmailParser::kMaxMailParts; ++i) msg += "--B\r\n\r\nx\r\n";
  msg += "--B--\r\n";
  ytktest::TempDir dir;
  const std::string path = dir.File("many.eml");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, msg));
  TUnpackLimits limits;
  limits.MaxItems = 3;
  ytktest::ScopedUnpackLimits scoped(limits);
  Unpacker u;
  EXPECT_TRUE(u.Run(path));
  EXPECT_EQ(u.seen.size(), 3u);
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                        {path + " $YTK3753 10000", 2},
                        {path + " $YTK4108 3 $YTK4110", 2}}));
}

}  // namespace
}  // namespace ytk
