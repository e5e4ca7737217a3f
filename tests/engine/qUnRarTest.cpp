// The RAR reader through the four entry points (bound here to the project's RAR library in
// process), the code-library list of the extract base, the bomb and depth rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "archive/RarTestWriter.h"
#include "archive/UnrarLib.h"
#include "common/TestUtil.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/unpack/UnRAR.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qUnRar.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "qUnRarTestUtil.h"

namespace ytk {
namespace {

using ytktest::RarItem;

#ifdef _WIN32
std::FILE* OpenWide(const archive::RarWChar* name) { return _wfopen(reinterpret_cast<const wchar_t*>(name), L"rb"); }
#endif

// The entry points bound to the library in this process for the life of the object. On Windows
// the archive is opened by its UTF-16 name, as the library's DLL sets up when it loads.
struct InProcessLibrary {
  InProcessLibrary() {
    RAROpenArchiveEx = archive::RarLibOpenArchiveEx;
    RARCloseArchive = archive::RarLibCloseArchive;
    RARReadHeaderEx = archive::RarLibReadHeaderEx;
    RARProcessFile = archive::RarLibProcessFile;
#ifdef _WIN32
    archive::SetRarPlatform(nullptr, OpenWide);
#endif
  }
  ~InProcessLibrary() {
    UnbindRarEntryPoints();
    archive::SetRarPlatform(nullptr, nullptr);
  }
};

TEST(UnRar, FolderFileAndEncryptedEntryInBothVersions) {
  InProcessLibrary lib;
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "RAR 5" : "RAR 4");
    ytktest::RarUnpacker u;
    std::string arc = u.items.File("a.rar");
    ASSERT_TRUE(ytktest::WriteFileBytes(arc, five ? ytktest::Rar5(ytktest::RarFixtureItems())
                                                  : ytktest::Rar4(ytktest::RarFixtureItems())));
    EXPECT_TRUE(u.Run(arc));
    EXPECT_EQ(u.Names(), ytktest::RarFixtureNames("RAR"));
    ASSERT_EQ(u.bodies.size(), 2u);
    EXPECT_EQ(u.bodies[0], "first file");
    EXPECT_EQ(u.bodies[1], std::string(70000, 'b'));
    // The encrypted entry is not silently lost.
    EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{
                          {arc + " $YTK3755 1", 2}}));
    EXPECT_EQ(u.kernel.Depth, 0);
  }
}

TEST(UnRar, SelfExtractorIsReadAsRarSfx) {
  InProcessLibrary lib;
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "RAR 5" : "RAR 4");
    ytktest::RarUnpacker u;
    std::string exe = u.items.File("sfx.exe");
    std::vector<RarItem> items = ytktest::RarFixtureItems();
    ASSERT_TRUE(ytktest::WriteFileBytes(exe, ytktest::SfxStub() + (five ? ytktest::Rar5(items) : ytktest::Rar4(items))));
    EXPECT_FALSE(u.Run(exe));  // an MZ file ends the dispatch after the overlay tests
    EXPECT_EQ(u.Names(), ytktest::RarFixtureNames("RAR-SFX"));
  }
}

TEST(UnRar, ASelfExtractorIsSearchedFromItsOverlay) {
  InProcessLibrary lib;
  // The module holds 72 copies of the signature, more than a search from the start would try.
  const std::string marker("Rar!\x1A\x07\x00R", 8);
  std::string stub = ytktest::SfxStub();
  for (size_t at = 0x1C0; at < 0x400; at += marker.size()) stub.replace(at, marker.size(), marker);
  ytktest::RarUnpacker u;
  std::string exe = u.items.File("sfx.exe");
  ASSERT_TRUE(ytktest::WriteFileBytes(exe, stub + ytktest::Rar4(ytktest::RarFixtureItems())));
  EXPECT_FALSE(u.Run(exe));
  EXPECT_EQ(u.Names(), ytktest::RarFixtureNames("RAR-SFX"));
}

TEST(UnRar, AFileOfFalseSignaturesEndsQuicklyWithALine) {
  InProcessLibrary lib;
  // Ten MiB of RAR 5 signatures, one every 16 bytes, each followed by a header that claims
  // 2 MiB and fails its checksum.
  std::string candidate = std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(4, '\0') +
                          ytktest::Vint((2u << 20) - 1) + ytktest::Vint(1);
  candidate.resize(16, '\0');
  std::string file;
  file.reserve(10u << 20);
  while (file.size() < (10u << 20)) file += candidate;
  ytktest::RarUnpacker u;
  std::string path = u.items.File("false.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, file));
  EXPECT_TRUE(u.Run(path));
  EXPECT_TRUE(u.Names().empty());
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{path + " $YTK3782", 10}}));
}

TEST(UnRar, BombRuleOnSixtyFourBitSizesFilterAndStop) {
  InProcessLibrary lib;
  RarItem huge{"huge.bin", "x"};
  huge.unpSizeOverride = (1ull << 32) + 1;  // low half 1: a bomb only with both halves
  RarItem ratio{"ratio.bin", std::string(1000, 'r')};
  ratio.unpSizeOverride = 20000000;
  RarItem plain{"plain.txt", "plain"};
  RarItem last{"last.txt", "last"};
  ytktest::RarUnpacker u;
  std::string arc = u.items.File("b.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(arc, ytktest::Rar5({huge, ratio, plain, last})));
  EXPECT_TRUE(u.Run(arc));
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"RAR plain.txt", "RAR last.txt"}));
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{"huge.bin MailBomb detected !", 2},
                                                                   {"ratio.bin MailBomb detected !", 2}}));
  // The filter skips, the stop flag ends the loop before the next header.
  ytktest::RarUnpacker f;
  f.kernel.SetOnFilterItem([](const std::string& n) { return n != "plain.txt"; });
  f.stopAfterFirst = true;
  f.kernel.BombCheck = false;
  ASSERT_TRUE(ytktest::WriteFileBytes(arc, ytktest::Rar4({plain, last, RarItem{"never.txt", "n"}})));
  EXPECT_TRUE(f.Run(arc));
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"RAR last.txt"}));
}

TEST(UnRar, DepthLimit) {
  InProcessLibrary lib;
  ytktest::RarUnpacker u;
  std::string arc = u.items.File("d.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(arc, ytktest::Rar4({RarItem{"x.txt", "x"}})));
  u.kernel.Depth = 71;
  u.kernel.UnpackRar(arc, {}, false);
  EXPECT_TRUE(u.Names().empty());
  EXPECT_EQ(u.kernel.Depth, 71);
  u.kernel.Depth = 70;
  u.kernel.UnpackRar(arc, {}, false);
  ASSERT_EQ(u.Names(), (std::vector<std::string>{"RAR x.txt"}));
  EXPECT_NE(u.tempFiles[0].find(u.kernel.TempPrefix + "_71.tmp"), std::string::npos) << u.tempFiles[0];
  EXPECT_EQ(u.kernel.Depth, 70);
}

// Without its library a RAR archive cannot be checked: that is said, and the file does not
// count as checked whole.
TEST(UnRar, UnboundEntryPointsLeaveTheArchiveNotCheckedWithALine) {
  UnbindRarEntryPoints();
  ytktest::RarUnpacker u;
  std::string arc = u.items.File("n.rar");
  ASSERT_TRUE(ytktest::WriteFileBytes(arc, ytktest::Rar4(ytktest::RarFixtureItems())));
  EXPECT_TRUE(u.Run(arc));
  EXPECT_TRUE(u.Names().empty());
  EXPECT_EQ(u.logs, (std::vector<std::pair<std::string, int32_t>>{{arc + ": $YTK7400 " + u.kernel.RarUnavailable, 2}}));
  EXPECT_FALSE(u.kernel.RarUnavailable.empty());
  EXPECT_FALSE(u.kernel.LastFileWhole());
  TUnrarArchive a(arc);
  EXPECT_FALSE(a.Open());
  RARHeaderDataEx h;
  EXPECT_EQ(a.ReadHeader(h), -1);
  EXPECT_NE(a.Extract(u.items.File("x")), 0);
}

TEST(UnRar, ItemNamesAndBombRule) {
  auto h = std::make_unique<RARHeaderDataEx>();
  std::memset(h.get(), 0, sizeof *h);
  const std::u16string name = u"  \u043F\u0430\u043F\u043A\u0430\\\U0001F600.txt ";
  std::copy(name.begin(), name.end(), h->FileNameW);
  // A character the page lacks keeps its form; nothing becomes '?'.
  EXPECT_EQ(RarItemName(*h), ToAnsi("папка\\<U+1F600>.txt"));
  // A stored '<' is a character of the name, never the start of a form.
  std::memset(h.get(), 0, sizeof *h);
  const std::u16string formed = u"<U+005C>..<U+005C>x.bat";
  std::copy(formed.begin(), formed.end(), h->FileNameW);
  EXPECT_EQ(RarItemName(*h), "<U+003C>U+005C>..<U+003C>U+005C>x.bat");
  std::fill(std::begin(h->FileNameW), std::end(h->FileNameW), u'a');  // no terminator at all
  EXPECT_EQ(RarItemName(*h).size(), 1024u);
  struct Row {
    uint64_t u, c;
    bool bomb;
  } rows[] = {
      {20000000, 1000, true}, {20000000, 500000, false}, {10000000, 1, false},
      {(1ull << 32) + 1, 1, true}, {0x80000000ull, 0x80000000ull, true},  // beyond what the scan reads
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.u);
    EXPECT_EQ(IsRarBomb(r.u, r.c), r.bomb);
  }
}

TEST(UnRar, CodeLibFileRecordsNamesAndChecks) {
  ytktest::TempDir base;
  const std::string file = base.File("extract.ytk");
  const std::string named = NormalizeFolderPath(base.Path()) + "extract.ytk";  // as the lines name it
  std::vector<TCodeLibRecord> recs{{"unrar ", "MZ-not-a-trusted-image"}, {"other", "bytes"}};
  std::string body, error;
  ASSERT_TRUE(WriteCodeLibBody(recs, body, &error)) << error;
  auto writeBase = [&](const std::string& b, int32_t count, double minVersion) {
    TBaseWriteOptions o;
    o.RecordCount = count;
    DoubleToReal48(minVersion, &o.MinVersion);
    ASSERT_TRUE(ytktest::WriteFileBytes(file, PackBaseFile(b, o)));
  };
  {
    SCOPED_TRACE("read: names upper-cased and trimmed, codes kept");
    writeBase(body, 2, 4.32);
    TYTKDecompress k(base.Path());
    ASSERT_TRUE(k.ReadCodeLibFile(file));
    ASSERT_EQ(k.CodeLibs.size(), 2u);
    EXPECT_EQ(k.CodeLibs[0].Name, "UNRAR");
    EXPECT_EQ(k.CodeLibs[0].Code, "MZ-not-a-trusted-image");
    EXPECT_EQ(k.CodeLibs[1].Name, "OTHER");
    // Load: the UNRAR entry is offered to the mapper (which refuses an untrusted image) and its
    // code dropped; the other entry is kept as it is.
    RAROpenArchiveEx = archive::RarLibOpenArchiveEx;
    EXPECT_TRUE(k.LoadCodeLibs());
    ASSERT_EQ(k.CodeLibs.size(), 2u);
    EXPECT_TRUE(k.CodeLibs[0].Code.empty());
    EXPECT_EQ(k.CodeLibs[0].LibInfo.ImageBase, nullptr);
    EXPECT_EQ(k.CodeLibs[1].Code, "bytes");
    EXPECT_EQ(k.RarUnavailable, "$YTK7403 " + named);
    k.FreeCodeLibs();
    EXPECT_TRUE(k.CodeLibs.empty());
    EXPECT_EQ(RAROpenArchiveEx, nullptr);
  }
  {
    SCOPED_TRACE("a count beyond the records keeps the whole ones");
    writeBase(body + "\x05", 7, 4.0);
    TYTKDecompress k(base.Path());
    EXPECT_TRUE(k.ReadCodeLibFile(file));
    EXPECT_EQ(k.CodeLibs.size(), 2u);
    std::vector<TCodeLibRecord> out;
    EXPECT_FALSE(ReadCodeLibRecords(ByteView(body).Sub(0, body.size() - 1), 2, out));
    EXPECT_EQ(out.size(), 1u);
  }
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string unavailable;  // why RAR archives cannot be checked
  } rows[] = {
      {"needs a newer program", [&] { writeBase(body, 2, 4.33); }, "$YTK7401 " + named},
      {"damaged", [&] {
         writeBase(body, 2, 4.0);
         std::string b;
         ytktest::ReadFileBytes(file, b);
         b[b.size() - 3] ^= 0x40;
         ytktest::WriteFileBytes(file, b);
       }, "$YTK7401 " + named},
      {"missing", [&] { std::remove(file.c_str()); }, named + " $YTK3761"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    TYTKDecompress k(base.Path());
    RARReadHeaderEx = archive::RarLibReadHeaderEx;
    EXPECT_FALSE(k.ReadCodeLibFile(file));
    EXPECT_FALSE(k.LoadCodeLibs());
    EXPECT_TRUE(k.CodeLibs.empty());
    EXPECT_EQ(RARReadHeaderEx, nullptr);  // a load unbinds even when nothing is read
    EXPECT_EQ(k.RarUnavailable, row.unavailable);
  }
  std::vector<TCodeLibRecord> tooLong{{std::string(256, 'n'), "x"}};
  EXPECT_FALSE(WriteCodeLibBody(tooLong, body, &error));
}

}  // namespace
}  // namespace ytk
