// Container lookup and listing, the base-folder precedence, and the load steps every reader runs.
#include "engine/bases/qContainer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "EngineTestUtil.h"
#include "core/security/md5.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/bases/qUpdateRecord.h"
#include "TestUtil.h"

using namespace ytk;
using ytktest::PackBase;
using ytktest::ScopedContainer;

namespace {

// The three bases have different bodies, so the bytes that come back tell which entry answered.
// Two entries differ in case alone, which makes the order in the container decide: a lookup of
// main001 in any spelling gives the first.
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
  // d still holds the last row's base here, so the empty string below shows that a failed lookup
  // clears its output and leaves no earlier base behind.
  EXPECT_FALSE(LoadContainerFile(d, "main002.ytk"));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(LoadContainerFile(d, ""));

  // The list starts with an old name to show that listing replaces the contents instead of
  // appending. The mask is trimmed and matched without regard to case, and both spellings of
  // main001 are kept, in container order.
  std::vector<std::string> list{"stale"};
  EXPECT_TRUE(ListContainerFiles(" main*.ytk ", list));
  EXPECT_EQ(list, (std::vector<std::string>{"main001.ytk", "MAIN001.ytk"}));
  // A mask that matches nothing is still a success with an empty list; False is kept for a
  // container that cannot be read, as the next test shows.
  EXPECT_TRUE(ListContainerFiles("signf*.ytk", list));
  EXPECT_TRUE(list.empty());
}

// Three ways to have no usable container: too few bytes for the directory, an entry count out of
// range, and a source that gives nothing. Each must fail the calls outright, not look like an
// empty container.
TEST(ContainerLookup, NoContainerFailsEveryCall) {
  std::string shortOne(kContainerDirSize - 1, '\0');
  std::string count256 = ytktest::Container({{"main001.ytk", PackBase("x", 1)}});
  // Byte 0 is the mask of the count field, so XOR with it stores bytes that read back as 0x00 and
  // 0x01. Low byte first that is 0x0100 = 256, while the rest of the container stays well formed.
  count256[2] = static_cast<char>(0x00 ^ count256[0]);
  count256[3] = static_cast<char>(0x01 ^ count256[0]);
  for (const std::string* bytes : {&shortOne, &count256}) {
    ScopedContainer sc(*bytes);
    std::string d;
    std::vector<std::string> list{"stale"};
    EXPECT_FALSE(LoadContainerFile(d, "main001.ytk"));
    EXPECT_FALSE(ListContainerFiles("*", list));
    // Failure empties the list too, so a caller that ignores the result does not go on with stale
    // names.
    EXPECT_TRUE(list.empty());
  }
  // This source is set by hand, not through ScopedContainer, so the reset below is needed;
  // otherwise the failing source would stay in place for the tests that follow.
  SetContainerSource([](ByteView*) { return false; });
  std::vector<std::string> list;
  EXPECT_FALSE(ListContainerFiles("*", list));
  ResetContainerSource();
}

// A lookup with a folder may be answered by the file on disk, a bare name by the container alone.
// The bodies "old" and "new" tell the two apart.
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
  // One flipped bit in the last byte leaves the header readable but breaks the match between the
  // contents and the stored checksum.
  damaged.back() ^= 0x10;
  std::string foreign = onDisk;
  foreign[0] = 'X';
  // The date is spelled out just to reach the version argument behind it. The file is otherwise
  // intact, so the version alone must get it rejected.
  std::string tooNew = PackBase("new", 1, ytktest::kTestDate, {0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A});
  for (const std::string* bad : {&damaged, &foreign, &tooNew}) {
    // Each bad file overwrites the one before under the same name, and the container's daily.ytk
    // has to answer all three times.
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), *bad));
    EXPECT_TRUE(LoadContainerFile(d, dir.File("daily.ytk")));
    EXPECT_EQ(d, inContainer);
  }
}

// FindBaseFile hands out bytes as they are stored, still masked, together with the key that
// unmasks them. The caller must apply the key, and the view depends on storage it does not own.
TEST(ContainerLookup, FindBaseFileGivesTheStoredBytesWithoutACopy) {
  ytktest::TempDir dir;
  const std::string a = PackBase("first", 1), onDisk = PackBase("from the base folder", 1);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", a}, {"daily.ytk", a}}, 0x3D));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), onDisk));
  TStoredBase b;
  // The folder has no main001.ytk, so the upper-case path falls through to the container entry.
  ASSERT_TRUE(FindBaseFile(dir.File("MAIN001.YTK"), &b));
  const std::string& c = sc.Bytes();
  // The two bounds together prove that the view lies inside the container's own buffer, which a
  // copy on the heap would not.
  EXPECT_GE(b.Bytes.data(), reinterpret_cast<const uint8_t*>(c.data())) << "a view into the container";
  EXPECT_LE(b.Bytes.data() + b.Bytes.size(), reinterpret_cast<const uint8_t*>(c.data() + c.size()));
  EXPECT_EQ(b.Key, 0x3D);
  std::string unmasked;
  for (uint64_t i = 0; i < b.Bytes.size(); ++i) unmasked.push_back(static_cast<char>(b.Bytes.data()[i] ^ b.Key));
  EXPECT_EQ(unmasked, a);
  EXPECT_TRUE(b.Loose.empty());

  // The same b is used again, so this also checks that a key and view from the earlier result are
  // replaced. A loose file is stored unmasked and its key is 0, which lets callers run the same
  // XOR loop for both sources.
  ASSERT_TRUE(FindBaseFile(dir.File("daily.ytk"), &b)) << "the base folder's valid copy wins";
  EXPECT_EQ(b.Key, 0);
  EXPECT_EQ(b.Loose, onDisk);
  // The view points into b's own string, so it is good only while b lives and Loose is left
  // unchanged.
  EXPECT_EQ(b.Bytes.data(), reinterpret_cast<const uint8_t*>(b.Loose.data()));
  // A miss must clear the view, or b would go on pointing at the bytes of daily.ytk.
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
  // The container's daily.ytk stays the same throughout; only the folder's copy changes, so a
  // rejected copy shows itself by "old" coming back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file == &onDisk ? "valid" : "rejected");
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), *c.file));
    TStoredBase b;
    ASSERT_TRUE(FindBaseFile(dir.File("daily.ytk"), &b, true));
    std::string got;
    for (uint64_t i = 0; i < b.Bytes.size(); ++i) got.push_back(static_cast<char>(b.Bytes.data()[i] ^ b.Key));
    EXPECT_EQ(got, *c.want);
    // Loose stays empty in both outcomes: a mapped file is viewed in place, and a container entry
    // is a view as well.
    EXPECT_TRUE(b.Loose.empty());
    // The mapping is kept just for the file that won. After a rejection the result must not hold
    // on to the refused file.
    EXPECT_EQ(b.Mapped != nullptr, c.want == &onDisk);
  }
}

// The loader tells apart a missing base, a damaged one and a file that is no base at all. Each
// entry has a single defect, so the answer can come from one check.
TEST(LoadBaseFile, ReportsEachOutcome) {
  std::string notYtk = PackBase("body", 1);
  notYtk[0] = 'Q';  // the checksum still fits after a reseal below
  {
    // Writes the new checksum back low byte first. Without this the changed first byte would also
    // break the checksum, and the result could not show that the signature was what failed.
    uint32_t sum = BaseChecksum(notYtk);
    for (int i = 0; i < 4; ++i) notYtk[kBaseChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  std::string damaged = PackBase("body", 1);
  // The first body byte changes and the checksum is left as it was, the reverse of the entry
  // above: a right signature over wrong contents.
  damaged[kBaseHeaderSize] ^= 0x01;
  ScopedContainer sc(ytktest::Container({{"good.ytk", PackBase("body", 1)}, {"damaged.ytk", damaged}, {"foreign.ytk", notYtk}}));
  std::string s;
  TBaseHeader h;
  EXPECT_EQ(LoadBaseFile("good.ytk", 0, s, &h), TBaseLoad::kOk);
  // The loaded string keeps its header, so the body starts at kBaseHeaderSize.
  EXPECT_EQ(s.substr(kBaseHeaderSize), "body");
  EXPECT_EQ(h.RecordCount, 1);
  EXPECT_EQ(LoadBaseFile("good.ytk", 2, s, &h), TBaseLoad::kDamaged) << "the wrong row group";
  EXPECT_EQ(LoadBaseFile("damaged.ytk", 0, s, &h), TBaseLoad::kDamaged);
  EXPECT_EQ(LoadBaseFile("foreign.ytk", 0, s, &h), TBaseLoad::kNotBase);
  EXPECT_EQ(LoadBaseFile("missing.ytk", 0, s, &h), TBaseLoad::kMissing);
}

// Where each base comes from: the built-in entry and the base folder's file compete by their
// header dates; a file that cannot be used never wins and is named once.
TEST(BaseSource, HeaderDatesDecideBetweenTheFolderAndTheContainer) {
  // The logger has to exist before a callback can be attached to it.
  InitLogSystem();
  std::vector<std::pair<std::string, int32_t>> logs;
  // The callback writes to a local vector by reference, which is why it is detached at the end of
  // the test, before the vector goes away.
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  ytktest::TempDir dir;
  const double day = ytktest::kTestDate;
  const std::string builtIn = PackBase("built in", 1, day);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", builtIn}}));
  // Dated nine days after the built-in base, so by date alone this file would win. Its defect must
  // be checked before the dates are compared, and the same holds for the next one.
  std::string damaged = PackBase("newer but damaged", 1, day + 9);
  damaged.back() ^= 0x10;
  const std::string tooNew = PackBase("for a newer program", 1, day + 9, ytktest::Real48(4.33));
  const struct {
    const char* name;
    std::string loose;  // empty: no file in the folder
    bool folderWins;
    const char* logged;  // the line the rejected file gives, once
    uint64_t sparseSize = 0;  // the file grown (sparse) to this size after its bytes
  } rows[] = {
      {"no file", "", false, nullptr},
      {"an older file loses to a newer built-in base", PackBase("older", 1, day - 30), false, nullptr},
      {"a newer file wins", PackBase("newer", 1, day + 1), true, nullptr},
      {"equal dates: the updater's file", PackBase("same day", 1, day), true, nullptr},
      {"a damaged file never wins", damaged, false, "$YTK3500 "},
      {"a file for a newer program never wins", tooNew, false, "$YTK3501 "},
      {"a file over 512 MiB is named too large, not damaged", PackBase("huge", 1, day + 1), false, "$YTK7701 ",
       (512ull << 20) + 1},
  };
  // The rule the rows pin is that the folder wins when its date is equal or later: day - 30 loses,
  // day and day + 1 win. All rows use one path, and the three rejected files each still give their
  // line, so the once-only logging cannot go by path alone.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    logs.clear();
    const std::string path = dir.File("main001.ytk");
    if (r.loose.empty()) {
      std::remove(path.c_str());
    } else {
      ASSERT_TRUE(ytktest::WriteFileBytes(path, r.loose));
      // Growing the file after the write keeps its valid header in front. The size is 536870913
      // bytes, one past 512 MiB, and the added part reads as zeros without being written here.
      if (r.sparseSize) std::filesystem::resize_file(path, r.sparseSize);
    }
    // Reading and mapping must choose the same source, so both go through the same expectations.
    for (bool map : {false, true}) {
      TStoredBase b;
      ASSERT_TRUE(FindBaseFile(path, &b, map));
      std::string got;
      for (uint64_t i = 0; i < b.Bytes.size(); ++i) got.push_back(static_cast<char>(b.Bytes.data()[i] ^ b.Key));
      EXPECT_EQ(got, r.folderWins ? r.loose : builtIn) << "mapped " << map;
      EXPECT_EQ(b.FromFolder, r.folderWins);
      TBaseHeader h;
      // The header is parsed again from the unmasked bytes, so the reported date is checked
      // against the base that was really chosen, not against the row.
      ASSERT_TRUE(ReadBaseHeader(got, &h));
      EXPECT_EQ(b.Date, h.Date);
    }
    std::string d;
    EXPECT_TRUE(LoadContainerFile(d, path));
    EXPECT_EQ(d, r.folderWins ? r.loose : builtIn);
    if (r.logged) {
      // Two FindBaseFile calls and one LoadContainerFile call met the same bad file; the later two
      // must stay silent.
      ASSERT_EQ(logs.size(), 1u) << "three loads, one line";
      EXPECT_EQ(logs[0].first, r.logged + path);
      EXPECT_EQ(logs[0].second, kLogError);
    } else {
      EXPECT_TRUE(logs.empty()) << logs.front().first;
    }
  }
  // A base only the folder holds is the folder's, whatever its date.
  const std::string only = PackBase("only here", 1, day - 400);
  // The container has no extra.ytk, so there is no date to compete with and even a base 400 days
  // older is taken.
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("extra.ytk"), only));
  TStoredBase b;
  ASSERT_TRUE(FindBaseFile(dir.File("extra.ytk"), &b));
  EXPECT_TRUE(b.FromFolder);
  EXPECT_EQ(b.Loose, only);
  Ctx().Logger->SetOnLog(nullptr);
}

// Listing merges the container's names with the folder's, without regard to case, so main001
// appears once although both hold it.
TEST(BaseSource, MainAndKnownFileBasesAreTheUnionOfContainerAndFolder) {
  ytktest::TempDir dir;
  const std::string base = PackBase("x", 1);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", base}, {"signf001.ytk", base}, {"daily.ytk", base}}));
  // The names are written out of order, with one that differs in case from a container entry and
  // one that fits "main" but not the extension.
  for (const char* f : {"MAIN001.ytk", "main003.ytk", "main002.ytk", "signf002.ytk", "mainly.txt", "daily.ytk"})
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File(f), base));
  ASSERT_TRUE(ForceFolders(dir.File("main009.ytk")));  // a folder is no base
  std::vector<std::string> list;
  EXPECT_TRUE(ListBaseFiles(dir.Path(), "main*.ytk", list));
  // The shared name has the container's spelling, main002 comes before main003 although it was
  // written later, and neither mainly.txt nor the folder main009.ytk is listed.
  EXPECT_EQ(list, (std::vector<std::string>{"main001.ytk", "main002.ytk", "main003.ytk"}));
  EXPECT_TRUE(ListBaseFiles(dir.Path(), "signf*.ytk", list));
  EXPECT_EQ(list, (std::vector<std::string>{"signf001.ytk", "signf002.ytk"}));
  // A base folder that does not exist is no error; the container's names are enough.
  EXPECT_TRUE(ListBaseFiles(dir.File("none"), "main*.ytk", list));
  EXPECT_EQ(list, std::vector<std::string>{"main001.ytk"});
  {
    // Ten bytes are too few for a container, so the folder is the one source left and main001 now
    // shows the folder's own spelling.
    ScopedContainer broken(std::string(10, 'x'));
    EXPECT_TRUE(ListBaseFiles(dir.Path(), "main0*.ytk", list)) << "the folder alone";
    EXPECT_EQ(list, (std::vector<std::string>{"MAIN001.ytk", "main002.ytk", "main003.ytk"}));
    // With no readable container and no matching file the listing fails. Compare the last block,
    // where the container is readable and the same mask gives True with an empty list.
    EXPECT_FALSE(ListBaseFiles(dir.Path(), "rk*.ytk", list));
  }
  {
    ScopedContainer other(ytktest::Container({{"daily.ytk", base}}));
    EXPECT_TRUE(ListBaseFiles(dir.Path(), "signf*.ytk", list));
    EXPECT_EQ(list, std::vector<std::string>{"signf002.ytk"});
    EXPECT_TRUE(ListBaseFiles(dir.Path(), "rk*.ytk", list));
    EXPECT_TRUE(list.empty());
  }
}

// The record of installed files is the verified descriptor itself: a file counts as installed
// when a descriptor whose signature holds with the program's key lists its digest. The RSA
// check runs under Wine; here a stand-in check (the key's name and the data's digest) plays it.
std::string Md5Hex(const std::string& b) {
  TMD5Digest d{};
  MD5OfBuffer(b.data(), b.size(), d);
  return MD5DigestToHex(d);
}
// Joins the key's name and the digest of the text, so a change to either one gives a different
// signature.
std::string StandInSignature(const std::string& data, const std::string& key) { return key + ":" + Md5Hex(data); }

class StandInTrust {
 public:
  StandInTrust() {
    SetUpdateRecordKey("project key");
    SetUpdateRecordCheck([](std::string_view data, std::string_view sig, const std::string& key) {
      return sig == StandInSignature(std::string(data), key);
    });
  }
  ~StandInTrust() {
    SetUpdateRecordKey("");
    SetUpdateRecordCheck(nullptr);
  }
};

// Builds a descriptor that lists each file by name and digest. serialAttr is pasted right behind
// the tag name, so it needs its own leading space; an empty one leaves the serial out. The
// signature is made last because it covers the whole text.
TSignedDescriptor SignedSet(const std::string& serialAttr, const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& key = "project key") {
  TSignedDescriptor d;
  d.Text = "<YTK" + serialAttr + "><BASE>";
  for (const auto& f : files) d.Text += "<FILE Name=\"" + f.first + "\" MD5=\"" + Md5Hex(f.second) + "\"/>";
  d.Text += "</BASE></YTK>";
  d.Signature = StandInSignature(d.Text, key);
  return d;
}

TEST(BaseSource, OnlyAVerifiedDescriptorMakesAFileInstalled) {
  ytktest::TempDir dir;
  StandInTrust trust;
  const std::string v1 = "library v1", v2 = "library v2";
  // Signed while it lists another digest; the next line swaps the text and keeps the old
  // signature. The text then names v1 correctly, so nothing but the signature check can refuse it.
  TSignedDescriptor edited = SignedSet(" Serial=\"3\"", {{"extract.ytk", "something else"}});
  edited.Text = SignedSet(" Serial=\"3\"", {{"extract.ytk", v1}}).Text;  // the signature is of the other text
  const struct {
    const char* name;
    TSignedDescriptor finished, pending;
    std::string oldList;  // a line as the program once kept beside the files
    bool v1Installed, v2Installed;
  } rows[] = {
      {"no record", {}, {}, "", false, false},
      {"a hand-written line in the old list proves nothing", {}, {}, "extract.ytk=" + Md5Hex(v1) + "\r\n", false,
       false},
      {"a finished update", SignedSet(" Serial=\"3\"", {{"main002.ytk", "m"}, {"EXTRACT.YTK", v1}}), {}, "", true,
       false},
      {"an update that did not finish counts beside it", SignedSet(" Serial=\"3\"", {{"extract.ytk", v1}}),
       SignedSet(" Serial=\"4\"", {{"extract.ytk", v2}}), "", true, true},
      {"a descriptor changed after it was signed", edited, {}, "", false, false},
      {"signed with another key", SignedSet(" Serial=\"3\"", {{"extract.ytk", v1}}, "another key"), {}, "", false,
       false},
      {"a descriptor without a serial", SignedSet("", {{"extract.ytk", v1}}), {}, "", false, false},
  };
  // Both library versions are asked about under one name. A finished descriptor for v1 and a
  // pending one for v2 make both count, since either may be on disk while an update is under way.
  // The EXTRACT.YTK row shows that names match without regard to case.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one folder, so what an earlier row wrote must go first, or it would vouch for
    // files in a row that expects no record.
    std::remove(dir.File(kUpdateRecordFile).c_str());
    std::remove(dir.File("update.lst").c_str());
    if (!r.oldList.empty()) {
      ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("update.lst"), r.oldList));
    }
    // With neither descriptor present no record file is written, so those rows test a folder
    // without one.
    if (r.finished.Present() || r.pending.Present()) {
      TUpdateRecord record;
      record.Finished = r.finished;
      record.Pending = r.pending;
      ASSERT_TRUE(WriteUpdateRecord(dir.Path(), record));
    }
    EXPECT_EQ(IsInstalledBase(dir.Path(), "extract.ytk", ByteView(v1)), r.v1Installed);
    EXPECT_EQ(IsInstalledBase(dir.Path(), "extract.ytk", ByteView(v2)), r.v2Installed);
    EXPECT_FALSE(IsInstalledBase(dir.Path(), "other.ytk", ByteView(v1))) << "listed under another name";
  }
  // The record read back keeps each verified descriptor with its serial.
  TUpdateRecord back;
  TUpdateRecord record;
  record.Finished = SignedSet(" Serial=\"3\"", {{"extract.ytk", v1}});
  record.Pending = SignedSet(" Serial=\"4\"", {{"extract.ytk", v2}});
  ASSERT_TRUE(WriteUpdateRecord(dir.Path(), record));
  // The key and the check are passed in here, so this read does not rely on the ones StandInTrust
  // set.
  ASSERT_TRUE(ReadUpdateRecord(dir.Path(), "project key",
                               [](std::string_view data, std::string_view sig, const std::string& key) {
                                 return sig == StandInSignature(std::string(data), key);
                               },
                               back));
  EXPECT_EQ(back.Finished.Text, record.Finished.Text);
  EXPECT_EQ(back.Pending.Text, record.Pending.Text);
  // The finished descriptor has serial 3 and the pending one 4; the record as a whole answers 4.
  EXPECT_EQ(back.Serial(), 4u);
  // Without the program's key nothing is installed.
  SetUpdateRecordKey("");
  // The record just written is still in the folder and lists v1, so the answer changes with the
  // key alone.
  EXPECT_FALSE(IsInstalledBase(dir.Path(), "extract.ytk", ByteView(v1)));
}

// A file of the folder dated past the clock would win over every later program's built-in
// base; it wins only when a verified update brought it.
TEST(BaseSource, AFarFutureFileWinsOnlyWhenAVerifiedUpdateBroughtIt) {
  InitLogSystem();
  std::vector<std::string> logs;
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t) { logs.push_back(t); });
  ytktest::TempDir dir;
  StandInTrust trust;
  // The rule compares a file's date with the clock, so the dates are built from the current time;
  // a fixed date would drift out of its case as time passes.
  const double now = UnixTimeToBaseDate(static_cast<int64_t>(std::time(nullptr)));
  const std::string builtIn = PackBase("built in", 1, now - 30);
  ScopedContainer sc(ytktest::Container({{"syscheck.ytk", builtIn}}));
  // Base dates count days, so this is 25550 days ahead, far outside the margin that lets
  // tomorrow's file through.
  const std::string farAhead = PackBase("dated 2099", 1, now + 365 * 70);
  const struct {
    const char* name;
    std::string loose;
    bool recorded;
    bool folderWins;
  } rows[] = {
      {"within the margin", PackBase("tomorrow", 1, now + 1), false, true},
      {"far ahead, copied by hand", farAhead, false, false},
      {"far ahead, from a verified update", farAhead, true, true},
  };
  // The built-in base is 30 days old, so by date the folder's file would win in all three rows.
  // The last two use the same bytes and differ only in the record.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    logs.clear();
    std::remove(dir.File(kUpdateRecordFile).c_str());
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("syscheck.ytk"), r.loose));
    if (r.recorded) {
      TUpdateRecord record;
      // The record lists the digest of the very bytes on disk; the name alone would not vouch for
      // them.
      record.Finished = SignedSet(" Serial=\"9\"", {{"syscheck.ytk", r.loose}});
      ASSERT_TRUE(WriteUpdateRecord(dir.Path(), record));
    }
    std::string d;
    EXPECT_TRUE(LoadContainerFile(d, dir.File("syscheck.ytk")));
    EXPECT_EQ(d, r.folderWins ? r.loose : builtIn);
    if (r.folderWins) {
      EXPECT_TRUE(logs.empty()) << logs.front();
    } else {
      // The refused file is named in one line, so the user can learn why the older built-in base
      // is in use.
      EXPECT_EQ(logs, std::vector<std::string>{"$YTK5408 " + dir.File("syscheck.ytk")});
    }
  }
  Ctx().Logger->SetOnLog(nullptr);
}

// With a program folder ordinary users can change, no file of its base folder is used or listed.
TEST(BaseSource, ARefusedBaseFolderGivesTheBuiltInBasesOnly) {
  ytktest::TempDir dir;
  // Five days older than the folder's file, so the folder wins unless it is refused.
  const std::string builtIn = PackBase("built in", 1, ytktest::kTestDate - 5);
  ScopedContainer sc(ytktest::Container({{"main001.ytk", builtIn}}));
  const std::string newer = PackBase("newer", 1, ytktest::kTestDate);
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main001.ytk"), newer));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main002.ytk"), newer));
  std::string d;
  std::vector<std::string> list;
  // The accepted pass comes first and shows that the files are good; the second pass changes
  // nothing but the flag.
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    SetBaseFolderRefused(refused);
    EXPECT_TRUE(LoadContainerFile(d, dir.File("main001.ytk")));
    EXPECT_EQ(d, refused ? builtIn : newer);
    // main002.ytk exists only in the folder, so refusing the folder makes it missing altogether,
    // not replaced.
    EXPECT_EQ(LoadContainerFile(d, dir.File("main002.ytk")), !refused);
    EXPECT_TRUE(ListBaseFiles(dir.Path(), "main*.ytk", list));
    // Accepted, the list has main001 (held by both) and main002; refused, just the container's
    // main001.
    EXPECT_EQ(list.size(), refused ? 1u : 2u);
  }
  // The flag outlives the test, so it is put back for whatever runs next.
  SetBaseFolderRefused(false);
}

}  // namespace
