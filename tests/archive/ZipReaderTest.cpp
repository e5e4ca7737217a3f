// ZIP reader over archives made by Info-ZIP and python's zipfile.
#include <gtest/gtest.h>

#include <functional>

#include "archive/GeneratedFixtures.h"
#include "archive/ZipReader.h"
#include "archive/ZipTestWriter.h"
#include "archive/ZipWriter.h"
#include "core/text/qText.h"

namespace ytk::archive {
namespace {

using ytktest::FixturePayload;
using ytktest::ReadGeneratedFixture;

struct Opened {
  std::string bytes;
  ZipReader zip;
  Status status = Status::kCorrupt;
};

void OpenFixture(const std::string& name, Opened* o) {
  o->bytes = ReadGeneratedFixture(name);
  ASSERT_FALSE(o->bytes.empty()) << name << " missing in " << ytktest::GeneratedFixtureDir();
  o->status = o->zip.Open(o->bytes);
}

std::string ExtractAll(const ZipReader& z, size_t i, const std::string& pw, Status* s) {
  StringSink out;
  *s = z.Extract(i, out, 1 << 30, pw);
  return out.bytes;
}

TEST(ZipReader, FolderAndTwoFilesInEveryLayout) {
  // Plain archive, one behind a PE (offsets relative to the archive) and the same adjusted to
  // the whole file, and one with ZIP64 end records.
  for (const char* name : {"zip_folder_two_files.zip", "sfx_concatenated.exe", "sfx_adjusted.exe",
                           "zip64_forced.zip"}) {
    SCOPED_TRACE(name);
    Opened o;
    OpenFixture(name, &o);
    ASSERT_EQ(o.status, Status::kOk);
    std::vector<std::string> files;
    for (size_t i = 0; i < o.zip.Count(); ++i) {
      const ZipEntry& e = o.zip.Entry(i);
      if (e.size == 0 && e.compSize == 0) {
        EXPECT_TRUE(e.IsDir()) << e.name;
        continue;
      }
      Status s;
      std::string body = ExtractAll(o.zip, i, "", &s);
      EXPECT_EQ(s, Status::kOk) << e.name;
      EXPECT_EQ(body.size(), e.size);
      std::string want = e.name == "dir/one.txt" ? FixturePayload("one", 3000) : FixturePayload("two", 5000);
      EXPECT_EQ(body, want) << e.name;
      files.push_back(e.name);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"dir/one.txt", "two.bin"}));
  }
}

TEST(ZipReader, TraditionalEncryption) {
  for (const char* name : {"zip_crypto_infected.zip", "zip_crypto_streamed.zip"}) {
    SCOPED_TRACE(name);
    Opened o;
    OpenFixture(name, &o);
    ASSERT_EQ(o.status, Status::kOk);
    ASSERT_GE(o.zip.Count(), 1u);
    size_t last = o.zip.Count() - 1;  // two.bin in both
    EXPECT_TRUE(o.zip.Entry(last).Encrypted());
    Status s;
    EXPECT_EQ(ExtractAll(o.zip, last, "infected", &s), FixturePayload("two", 5000));
    EXPECT_EQ(s, Status::kOk);
    ExtractAll(o.zip, last, "", &s);
    EXPECT_EQ(s, Status::kNeedPassword);
    // A wrong password fails the check byte, or (1 in 256) passes it and fails as data.
    ExtractAll(o.zip, last, "wrong", &s);
    EXPECT_NE(s, Status::kOk);
  }
}

TEST(ZipReader, BrokenSecondEntryFailsAloneAndDuplicatesReadByIndex) {
  Opened o;
  OpenFixture("zip_broken_second.zip", &o);
  ASSERT_EQ(o.status, Status::kOk);
  ASSERT_EQ(o.zip.Count(), 3u);
  Status s;
  EXPECT_EQ(ExtractAll(o.zip, 0, "", &s), FixturePayload("first", 2000));
  EXPECT_EQ(s, Status::kOk);
  ExtractAll(o.zip, 1, "", &s);
  EXPECT_TRUE(s == Status::kCorrupt || s == Status::kCrcMismatch) << StatusText(s);
  EXPECT_EQ(ExtractAll(o.zip, 2, "", &s), FixturePayload("third", 2000));
  EXPECT_EQ(s, Status::kOk);

  Opened d;
  OpenFixture("zip_duplicate_names.zip", &d);
  ASSERT_EQ(d.zip.Count(), 2u);
  EXPECT_EQ(d.zip.Entry(0).name, d.zip.Entry(1).name);
  EXPECT_EQ(ExtractAll(d.zip, 0, "", &s), "first body");
  EXPECT_EQ(ExtractAll(d.zip, 1, "", &s), "second body, longer");
}

TEST(ZipReader, LyingSizeIsCappedNotTrusted) {
  Opened o;
  OpenFixture("zip_size_lie.zip", &o);
  ASSERT_EQ(o.status, Status::kOk);
  ASSERT_EQ(o.zip.Entry(0).size, 1000u);
  StringSink out;
  uint64_t written = 0;
  EXPECT_EQ(o.zip.Extract(0, out, o.zip.Entry(0).size + 1, "", &written), Status::kLimit);
  EXPECT_EQ(written, 1001u);
  EXPECT_EQ(out.bytes.size(), 1001u);
}

TEST(ZipReader, PlainViewHandsOutStoredMembersAsExtractWould) {
  // A stored member, a deflated one, and the same archive with a byte of the stored data
  // changed (its CRC no longer matches); then fixtures with encryption and lying sizes.
  const std::string stored = FixturePayload("stored", 3000);
  ZipWriter w;
  ASSERT_TRUE(w.Add("stored.bin", stored, 0, 0x21, false));
  ASSERT_TRUE(w.Add("deflated.txt", FixturePayload("deflated", 3000)));
  const std::string made = w.Finish();
  std::string damaged = made;
  const size_t at = damaged.find(stored);
  ASSERT_NE(at, std::string::npos);
  damaged[at + 100] ^= 0x01;
  std::vector<std::pair<std::string, std::string>> archives = {{"made", made}, {"damaged", damaged}};
  for (const char* name : {"zip_crypto_infected.zip", "zip_size_lie.zip", "zip_folder_two_files.zip"})
    archives.emplace_back(name, ReadGeneratedFixture(name));
  std::vector<std::string> plain;
  for (const auto& [name, bytes] : archives) {
    SCOPED_TRACE(name);
    ZipReader zip;
    ASSERT_EQ(zip.Open(bytes), Status::kOk);
    for (size_t i = 0; i < zip.Count(); ++i) {
      const ZipEntry& e = zip.Entry(i);
      ByteView view;
      const Status p = zip.PlainView(i, &view);
      if (p == Status::kUnsupported) {
        EXPECT_TRUE(view.empty());
        continue;
      }
      StringSink out;
      uint64_t written = 0;
      EXPECT_EQ(p, zip.Extract(i, out, e.size + 1, "", &written)) << e.name;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()), static_cast<size_t>(view.size())), out.bytes) << e.name;
      EXPECT_EQ(view.size(), written);
      plain.push_back(name + " " + e.name + " " + StatusText(p));
    }
  }
  const std::string ok = StatusText(Status::kOk), crc = StatusText(Status::kCrcMismatch);
  // The folder entry is a stored member of no bytes.
  EXPECT_EQ(plain, (std::vector<std::string>{"made stored.bin " + ok, "damaged stored.bin " + crc,
                                             "zip_folder_two_files.zip dir/ " + ok}));
}

TEST(ZipReader, DamagedDirectoriesAndMembers) {
  std::string good;
  {
    ZipWriter w;
    ASSERT_TRUE(w.Add("a.txt", std::string(3000, 'a')));
    ASSERT_TRUE(w.Add("b.txt", std::string("bee")));
    good = w.Finish();
  }
  const size_t eocd = good.size() - 22;
  struct Row {
    const char* name;
    std::function<void(std::string&)> patch;
    Status open;
  };
  const Row rows[] = {
      {"intact", [](std::string&) {}, Status::kOk},
      {"no end record", [&](std::string& z) { z.resize(eocd); }, Status::kNotFormat},
      {"count beyond the directory", [&](std::string& z) { z[eocd + 10] = '\x50'; }, Status::kCorrupt},
      {"directory size past the start", [&](std::string& z) { z[eocd + 15] = '\x7F'; }, Status::kCorrupt},
      {"directory signature damaged", [&](std::string& z) { z[z.rfind("PK\x01\x02", eocd)] = 'X'; }, Status::kCorrupt},
      {"spanned archive", [&](std::string& z) { z[eocd + 4] = 1; }, Status::kUnsupported},
      {"empty", [](std::string& z) { z.clear(); }, Status::kNotFormat},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string z = good;
    r.patch(z);
    ZipReader zip;
    EXPECT_EQ(zip.Open(z), r.open);
  }

  // Member failures leave the directory usable.
  std::string z = good;
  z[z.find("PK\x03\x04", 1)] = 'Q';  // second local header
  ZipReader zip;
  ASSERT_EQ(zip.Open(z), Status::kOk);
  Status s;
  EXPECT_EQ(ExtractAll(zip, 0, "", &s), std::string(3000, 'a'));
  ExtractAll(zip, 1, "", &s);
  EXPECT_EQ(s, Status::kCorrupt);

  std::string m = good;
  m[8] = 12;  // first entry's method: bzip2, local and central
  m[m.find("PK\x01\x02") + 10] = 12;
  ASSERT_EQ(zip.Open(m), Status::kOk);
  ExtractAll(zip, 0, "", &s);
  EXPECT_EQ(s, Status::kUnsupported);

  std::string t = good.substr(0, 40);  // directory gone, data cut
  EXPECT_EQ(zip.Open(t), Status::kNotFormat);
}

TEST(ZipReader, ZeroPaddingInExtraFieldsIsSkipped) {
  // A time block ("UT", five bytes of data) as most writers put first.
  const std::string time = std::string("UT\x05\x00\x01", 5) + std::string(4, '\x11');
  const std::string zeros4(4, '\0');
  // A type-0 block whose length counts its own header, as aligning writers state it.
  const std::string padBlock = std::string("\x00\x00\x08\x00", 4) + zeros4;
  struct Row {
    const char* name;
    std::string local, central;
  } const rows[] = {
      {"padding block in the central header", "", padBlock},
      {"padding block after a time block, both headers", time + padBlock, time + padBlock},
      {"three zero bytes after a time block", time + std::string(3, '\0'), time + std::string(3, '\0')},
      {"zero bytes only, local header", std::string(7, '\0'), ""},
      {"type-0 block of no length before a time block", zeros4 + time, zeros4 + time},
  };
  const std::string body = FixturePayload("padded", 700);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string z = ytktest::ZipOfStoredWithExtra({{"first.txt", "one"}, {"second.bin", body}}, r.local, r.central);
    ZipReader zip;
    ASSERT_EQ(zip.Open(z), Status::kOk);
    ASSERT_EQ(zip.Count(), 2u);
    EXPECT_EQ(zip.Entry(1).name, "second.bin");
    Status s;
    EXPECT_EQ(ExtractAll(zip, 1, "", &s), body);
    EXPECT_EQ(s, Status::kOk);
  }
  // A block of another type that runs past the field is damage, not padding.
  const std::string cut = std::string("UT\x09\x00\x01", 5);
  ZipReader zip;
  EXPECT_EQ(zip.Open(ytktest::ZipOfStoredWithExtra({{"a.txt", "a"}}, "", cut)), Status::kCorrupt);
}

TEST(ZipReader, ProbeLooksAtTheFirstBytesOnly) {
  EXPECT_EQ(ProbeZip(std::string("PK\x03\x04rest", 8)), Probe::kYes);
  EXPECT_EQ(ProbeZip(std::string("PK\x03", 3)), Probe::kNeedMore);
  EXPECT_EQ(ProbeZip(std::string("MZ\x90\x00", 4)), Probe::kNo);
}

TEST(ZipReader, EntriesWhoseDataOverlapsAnEarlierOneAreRefused) {
  // b.txt's stored data is a whole local entry of its own, as in archives built to hand out
  // the same bytes many times.
  ZipWriter planted;
  ASSERT_TRUE(planted.Add("x.txt", std::string(20, 'x'), 0, 0x21, false));
  ZipWriter w;
  ASSERT_TRUE(w.Add("a.txt", std::string(100, 'a'), 0, 0x21, false));
  ASSERT_TRUE(w.Add("b.txt", planted.Finish().substr(0, 30 + 5 + 20), 0, 0x21, false));
  ASSERT_TRUE(w.Add("c.txt", std::string(100, 'c'), 0, 0x21, false));
  const std::string good = w.Finish();
  // a.txt at 0 (its data at 35), b.txt at 135 (the planted entry at 170), c.txt at 225.
  const uint64_t cd = good.size() - 22 - 3 * (46 + 5);
  auto pointing = [&](int entry, uint32_t local) {
    std::string z = good;
    for (int i = 0; i < 4; ++i) z[cd + entry * (46 + 5) + 42 + i] = static_cast<char>((local >> (8 * i)) & 0xFF);
    return z;
  };
  // The same with the third central entry damaged: the two read before it are still checked.
  std::string cut = pointing(1, 0);
  cut[cd + 2 * (46 + 5)] = 'X';
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
    uint64_t refused;
    Status status = Status::kOk;
  };
  const Row rows[] = {
      {"adjacent entries are all kept", good, {"a.txt", "b.txt", "c.txt"}, 0},
      {"the second at the first's header", pointing(1, 0), {"a.txt", "c.txt"}, 1},
      {"the third inside the second's data", pointing(2, 170), {"a.txt", "b.txt"}, 1},
      {"the entry read first wins, even a misplaced one", pointing(0, 170), {"a.txt"}, 2},
      {"a directory damaged after them", cut, {"a.txt"}, 1, Status::kCorrupt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZipReader zip;
    ASSERT_EQ(zip.Open(r.bytes), r.status);
    std::vector<std::string> names;
    for (const ZipEntry& e : zip.Entries()) names.push_back(e.name);
    EXPECT_EQ(names, r.names);
    EXPECT_EQ(zip.OverlappingEntries(), r.refused);
  }
}

// Names enter as name texts: UTF-8 when flag bit 11 says so, else the OEM page; a stored '<'
// is a character of the name, never the start of a form.
TEST(ZipReader, ItemNamesAreDecodedByTheFormatsRule) {
  struct Row {
    const char* name;
    std::string stored;
    bool utf8;
    std::string expected;
  };
  const Row rows[] = {
      {"a form stays eight characters", "<U+005C>..<U+005C>..<U+005C>x.bat", false,
       "<U+003C>U+005C>..<U+003C>U+005C>..<U+003C>U+005C>x.bat"},
      {"a form in a UTF-8 name too", "a<U+002F>b", true, "a<U+003C>U+002F>b"},
      {"UTF-8 Cyrillic in the ANSI page", "\xD0\x94.exe", true, ToAnsi("\xD0\x94.exe")},
      {"UTF-8 the page lacks as its form", "\xE6\x97\xA5.exe", true, "<U+65E5>.exe"},
      // 0x84 is Д in the OEM page (866); read as ANSI bytes it would be another letter.
      {"OEM bytes without the flag", "\x84.exe", false, ToAnsi("\xD0\x94.exe")},
      {"ill-formed UTF-8 is no character", "\xC0\xAF.exe", true, "<U+FFFD><U+FFFD>.exe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZipWriter w;
    ASSERT_TRUE(w.Add(r.stored, std::string("data"), 0, 0x21, false));
    std::string zip = w.Finish();
    if (r.utf8) {
      // The flags of the local header (offset 6) and of the central entry (offset 8).
      const size_t cd = zip.size() - 22 - (46 + r.stored.size());
      zip[7] = static_cast<char>(zip[7] | 0x08);
      zip[cd + 9] = static_cast<char>(zip[cd + 9] | 0x08);
    }
    ZipReader reader;
    ASSERT_EQ(reader.Open(zip), Status::kOk);
    ASSERT_EQ(reader.Count(), 1u);
    EXPECT_EQ(reader.Entry(0).name, r.expected);
  }
}

TEST(ZipReader, InfoZipNamesOutsideAscii) {
  {
    SCOPED_TRACE("Info-ZIP on Linux: UTF-8 without the flag, made on Unix");
    Opened o;
    OpenFixture("zip_infozip_cyrillic.zip", &o);
    ASSERT_EQ(o.status, Status::kOk);
    ASSERT_EQ(o.zip.Count(), 1u);
    EXPECT_EQ(o.zip.Entry(0).name, NameFromUtf16(u"\u0424\u0430\u0439\u043B.txt"));
    Status s;
    EXPECT_EQ(ExtractAll(o.zip, 0, "", &s), FixturePayload("cyrillic", 300));
  }
  // Info-ZIP on Windows: the name in the OEM page (here 1251 bytes, which the OEM page 866 reads
  // as other letters, or "?" where it had none) and its UTF-8 form in the Unicode Path field,
  // with the CRC-32 of the stored name.
  auto unicodePath = [](uint8_t version, const std::string& stored, const std::string& utf8, uint32_t crcDelta) {
    std::string f;
    PutU16(f, 0x7075);
    PutU16(f, static_cast<uint16_t>(5 + utf8.size()));
    f.push_back(static_cast<char>(version));
    PutU32(f, Crc32(ByteView(stored)) + crcDelta);
    return f + utf8;
  };
  const std::string cp1251 = "\xD4\xE0\xE9\xEB.txt", utf8 = "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt";
  const std::string oem = StoredNameFromBytes(cp1251, OemCodePage());
  const std::string cyrillic = NameFromUtf16(u"\u0424\u0430\u0439\u043B.txt");
  struct Row {
    const char* name;
    std::string stored, extra, want;
  } const rows[] = {
      {"the field made for the stored name", cp1251, unicodePath(1, cp1251, utf8, 0), cyrillic},
      {"a name the OEM page lacked", "??.txt", unicodePath(1, "??.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 0),
       NameFromUtf16(u"\u65E5\u672C.txt")},
      {"after a time block", cp1251,
       std::string("UT\x05\x00\x01", 5) + std::string(4, '\x11') + unicodePath(1, cp1251, utf8, 0), cyrillic},
      {"stale: its CRC is of another name", cp1251, unicodePath(1, cp1251, utf8, 1), oem},
      {"a version not known", cp1251, unicodePath(2, cp1251, utf8, 0), oem},
      {"valid UTF-8 bytes from a DOS host stay OEM", utf8, "", StoredNameFromBytes(utf8, OemCodePage())},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ZipReader zip;
    ASSERT_EQ(zip.Open(ytktest::ZipOfStoredWithExtra({{r.stored, "data"}}, "", r.extra)), Status::kOk);
    ASSERT_EQ(zip.Count(), 1u);
    EXPECT_EQ(zip.Entry(0).name, r.want);
  }
}

// The name a Unicode Path field gives does not hide the stored one: extractors that ignore the
// field write the item under it.
TEST(ZipReader, AUnicodePathNameKeepsTheStoredNameBesideIt) {
  Opened o;
  OpenFixture("zip_two_names.zip", &o);
  ASSERT_EQ(o.status, Status::kOk);
  ASSERT_EQ(o.zip.Count(), 2u);
  EXPECT_EQ(o.zip.Entry(0).name, "readme.txt");
  EXPECT_EQ(o.zip.Entry(0).storedName, "evil.com");
  EXPECT_EQ(o.zip.Entry(1).name, "run.scr");
  EXPECT_EQ(o.zip.Entry(1).storedName, "notes.txt");
  // A field that gives the stored name again leaves nothing beside it.
  std::string f;
  PutU16(f, 0x7075);
  PutU16(f, static_cast<uint16_t>(5 + 5));
  f.push_back('\x01');
  PutU32(f, Crc32(ByteView(std::string("a.exe"))));
  f += "a.exe";
  ZipReader zip;
  ASSERT_EQ(zip.Open(ytktest::ZipOfStoredWithExtra({{"a.exe", "data"}}, "", f)), Status::kOk);
  ASSERT_EQ(zip.Count(), 1u);
  EXPECT_EQ(zip.Entry(0).name, "a.exe");
  EXPECT_EQ(zip.Entry(0).storedName, "");
}

}  // namespace
}  // namespace ytk::archive
