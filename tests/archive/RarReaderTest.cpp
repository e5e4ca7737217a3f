// RAR 4 and RAR 5 headers, and the project's RAR library over them (stored entries only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "archive/RarReader.h"
#include "archive/RarTestTools.h"
#include "archive/RarTestWriter.h"
#include "archive/UnrarLib.h"
#include "common/TestUtil.h"
#include "core/text/qText.h"

namespace ytk::archive {
namespace {

using ytktest::RarItem;

// Builds small archives in memory and checks what the header reader and the library above it
// report for them. The reader tests go through ReadAll or open a RarReader directly, and one
// counts the bytes read to hold the signature search to a limit. The library tests write the
// archive to a temporary folder and use OpenArchive, where each header read must come before the
// extraction of that entry. The last test, built only when YTK_BSDTAR is defined, compares names
// and contents with bsdtar.
std::vector<RarItem> FolderFileEncryptedFile() {
  RarItem dir{"dir"};
  dir.dir = true;
  RarItem a{"dir\\a.txt", "first file"};
  RarItem enc{"secret.bin", std::string(40, '\x9C')};
  enc.encrypted = true;
  RarItem b{"b.txt", std::string(70000, 'b')};  // longer than one copy chunk
  return {dir, a, enc, b};
}

// Collects entries until the end or the first failure and keeps those read before it. Last gets
// kOk only after a clean end. The input lives no longer than this call, so callers ask the copied
// reader just for its version and signature offset.
std::vector<RarEntry> ReadAll(const std::string& bytes, Status* last = nullptr, RarReader* out = nullptr) {
  RarViewInput in{ByteView(bytes)};
  RarReader r;
  std::vector<RarEntry> v;
  Status s = r.Open(in);
  while (s == Status::kOk) {
    RarEntry e;
    bool end = false;
    s = r.Next(&e, &end);
    // The end is reported with kOk, so the flag has to be looked at before the entry is kept.
    if (s != Status::kOk || end) break;
    v.push_back(e);
  }
  if (last) *last = s;
  if (out) *out = r;
  return v;
}

// The same items go through both writers, so apart from the version and the folder separator one
// set of expectations serves both.
TEST(RarReader, WalksBothVersions) {
  struct Row {
    const char* name;
    std::string bytes;
    RarVersion version;
    const char* storedName;  // each version's folder separator
  } rows[] = {
      {"RAR 4", ytktest::Rar4(FolderFileEncryptedFile()), RarVersion::kRar4, "dir\\a.txt"},
      {"RAR 5", ytktest::Rar5(FolderFileEncryptedFile()), RarVersion::kRar5, "dir/a.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Status s;
    RarReader r;
    std::vector<RarEntry> v = ReadAll(row.bytes, &s, &r);
    EXPECT_EQ(s, Status::kOk);
    EXPECT_EQ(r.Version(), row.version);
    EXPECT_EQ(r.SignatureOffset(), 0u);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(v[0].directory);
    EXPECT_EQ(v[0].unpSize, 0u);
    EXPECT_EQ(v[1].name, row.storedName);
    EXPECT_FALSE(v[1].directory);
    EXPECT_TRUE(v[1].Stored());
    // The data offset counts from the start of the file, so the stored bytes can be cut straight
    // out of it.
    EXPECT_EQ(row.bytes.substr(v[1].dataOffset, v[1].packSize), "first file");
    EXPECT_TRUE(v[2].encrypted);
    EXPECT_FALSE(v[1].encrypted);
    EXPECT_EQ(v[3].unpSize, 70000u);
    EXPECT_EQ(v[3].crc, ytktest::TestCrc(std::string(70000, 'b')));
    EXPECT_EQ(v[3].hostOS, kRarHostWin32);
  }
}

TEST(RarReader, FindsTheArchiveBehindASelfExtractorAndSkipsFalseMarkers) {
  // The module's own code holds the marker text (it searches for it), but no header follows it.
  std::string stub = "MZ" + std::string(300, 'x') + std::string("Rar!\x1A\x07\x00", 7) + std::string(200, 'y') +
                     std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(100, 'z');
  // The stub holds a marker of each version, so either archive has to be found behind both. It is
  // 2 + 300 + 7 + 200 + 8 + 100 = 617 bytes long, which is the expected signature offset.
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "RAR 5" : "RAR 4");
    std::vector<RarItem> items{{"x.exe", "payload"}};
    std::string file = stub + (five ? ytktest::Rar5(items) : ytktest::Rar4(items));
    RarReader r;
    std::vector<RarEntry> v = ReadAll(file, nullptr, &r);
    EXPECT_EQ(r.SignatureOffset(), stub.size());
    ASSERT_EQ(v.size(), 1u);
    // The data offset includes the stub; counted from the signature it would point into the
    // filler.
    EXPECT_EQ(file.substr(v[0].dataOffset, 7), "payload");
  }
}

// Counts what a reader asks of its input.
class CountingInput : public RarInput {
 public:
  explicit CountingInput(const std::string& bytes) : in_(ByteView(bytes)) {}
  uint64_t Size() const override { return in_.Size(); }
  bool ReadAt(uint64_t off, void* buf, size_t len) override {
    ++reads;
    // Counts the length asked for before the read is tried, so failed reads count too.
    bytes += len;
    return in_.ReadAt(off, buf, len);
  }
  uint64_t reads = 0, bytes = 0;

 private:
  RarViewInput in_;
};

// A false RAR 5 candidate: the signature and a header that claims Size bytes and fails its CRC.
std::string False5(uint64_t size, size_t padTo) {
  // The string lengths are given because the signature contains a zero byte. Then come four zero
  // bytes for the checksum, the claimed size and the header type.
  std::string c = std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(4, '\0') + ytktest::Vint(size) + ytktest::Vint(1);
  // Padding only lengthens: the 14 bytes of a candidate with a one-byte size become 24 for PadTo
  // 24, and a smaller PadTo cuts nothing.
  c.resize(std::max(c.size(), padTo), '\0');
  return c;
}
// A false RAR 4 candidate: a main header of Size bytes whose CRC is wrong.
std::string False4(uint16_t size) {
  // After the signature come two checksum bytes, the type 0x73 and two flag bytes; the size
  // follows, low byte first.
  std::string c = std::string("Rar!\x1A\x07\x00", 7) + std::string("\x01\x02\x73\x00\x00", 5);
  c += static_cast<char>(size & 0xFF);
  c += static_cast<char>(size >> 8);
  // Twenty bytes in all, whatever size the header claims, so 63 candidates in a row put the
  // archive at 1260.
  c.resize(7 + 13, '\0');
  return c;
}
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Holds the search to limits on candidates and on bytes read. Sixty-three false candidates before
// the archive are accepted and sixty-four are not, so the archive has to be among the first 64
// tried.
TEST(RarReader, TheSignatureSearchIsBounded) {
  const std::string archive = ytktest::Rar4({{"x.txt", "payload"}});
  // A main header of 9000 bytes with a valid checksum: larger than a main header can be.
  std::string oversized = std::string("Rar!\x1A\x07\x00", 7) + ytktest::Rar4Block(0x73, 0, std::string(9000 - 7, '\0'));
  // The claimed size takes three bytes, so a candidate is exactly 16 bytes and 655360 of them fill
  // the 10 MiB. Reading 2 MiB for each would far exceed the row's limit.
  std::string tenMiB = Repeat(False5((2u << 20) - 1, 16), (10u << 20) / 16);
  std::string fourGrowing = Repeat(False4(0xFFFF), 100000);
  struct Row {
    const char* name;
    std::string bytes;
    // Where the search begins. Starting at 2 + 100 * 24 = 2402 passes over the hundred false
    // candidates, which from offset 0 use up the tries.
    uint64_t searchFrom;
    Status status;
    uint64_t sigOffset;
    uint64_t maxBytesRead;  // all reads of the search together
  };
  const Row rows[] = {
      {"10 MiB of RAR 5 candidates claiming 2 MiB headers", tenMiB, 0, Status::kNotFormat, 0, 2u << 20},
      {"RAR 4 candidates claiming 64 KiB main headers", fourGrowing, 0, Status::kNotFormat, 0, 2u << 20},
      {"63 false candidates, then the archive", Repeat(False4(13), 63) + archive, 0, Status::kOk, 63 * 20, 2u << 20},
      {"64 false candidates, then the archive", Repeat(False4(13), 64) + archive, 0, Status::kNotFormat, 0, 2u << 20},
      {"an oversized main header is no archive", oversized, 0, Status::kNotFormat, 0, 1u << 20},
      {"searched from the overlay, the module's false candidates are not tried",
       "MZ" + Repeat(False5(40, 24), 100) + archive, 2 + 100 * 24, Status::kOk, 2 + 100 * 24, 2u << 20},
      {"the same from the start", "MZ" + Repeat(False5(40, 24), 100) + archive, 0, Status::kNotFormat, 0, 2u << 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new counter for each row, so the limit covers the reads of one Open alone.
    CountingInput in(r.bytes);
    RarReader reader;
    EXPECT_EQ(reader.Open(in, r.searchFrom), r.status);
    // The offset is compared only after a successful open; the other rows hold 0 merely to fill
    // the field.
    if (r.status == Status::kOk) {
      EXPECT_EQ(reader.SignatureOffset(), r.sigOffset);
    }
    EXPECT_LE(in.bytes, r.maxBytesRead);
  }
}

// Locked headers must be told apart from a file that is no archive: the first asks for a password,
// the others are kNotFormat. A marker with no header behind it counts as no archive.
TEST(RarReader, OpenFailures) {
  struct Row {
    const char* name;
    std::string bytes;
    Status expected;
  } rows[] = {
      {"no signature", std::string(4096, 'R'), Status::kNotFormat},
      {"empty", "", Status::kNotFormat},
      {"RAR 4 with encrypted headers", ytktest::Rar4({}, 0x0080), Status::kNeedPassword},
      {"RAR 5 with encrypted headers", ytktest::Rar5({}, 0, true), Status::kNeedPassword},
      {"marker alone", std::string("Rar!\x1A\x07\x00", 7), Status::kNotFormat},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RarViewInput in{ByteView(row.bytes)};
    RarReader r;
    EXPECT_EQ(r.Open(in), row.expected);
  }
}

// Checks that a bad second header costs only the entries from there on, and that a changed byte
// and a missing end give different statuses.
TEST(RarReader, DamageKeepsTheEntriesBeforeIt) {
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "RAR 5" : "RAR 4");
    std::vector<RarItem> items{{"one.txt", "1111"}, {"two.txt", "2222"}};
    std::string good = five ? ytktest::Rar5(items) : ytktest::Rar4(items);
    std::vector<RarEntry> v = ReadAll(good);
    ASSERT_EQ(v.size(), 2u);
    // A flipped byte inside the second header's name breaks its checksum.
    std::string bad = good;
    // The file's contents are only digits, so the name is first found in the second header.
    size_t at = bad.find("two.txt");
    bad[at] = 'T';
    Status s;
    v = ReadAll(bad, &s);
    EXPECT_EQ(s, Status::kCorrupt);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].name, "one.txt");
    // Cut inside the second header: truncated, the first entry kept.
    v = ReadAll(good.substr(0, at), &s);
    EXPECT_EQ(s, Status::kTruncated);
    EXPECT_EQ(v.size(), 1u);
  }
}

TEST(RarReader, SizesAndBounds) {
  {
    SCOPED_TRACE("RAR 4 64-bit sizes");
    RarItem big{"big.bin", "tiny"};
    // Needs more than 32 bits: the low word alone would read as 1. The packed size stays at the
    // four bytes really stored.
    big.unpSizeOverride = (1ull << 32) + 1;
    std::vector<RarEntry> v = ReadAll(ytktest::Rar4({big}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].unpSize, (1ull << 32) + 1);
    EXPECT_EQ(v[0].packSize, 4u);
  }
  {
    SCOPED_TRACE("RAR 5 data size at the top of the 64-bit range");
    // A file header by hand: flags that announce a checksum, unpacked size 1 and attributes, then
    // the checksum, method, host and a one-character name.
    std::string f = ytktest::Vint(4) + ytktest::Vint(1) + ytktest::Vint(0x20);
    ytk::PutU32(f, 0);
    f += ytktest::Vint(0) + ytktest::Vint(0) + ytktest::Vint(1) + "x";
    std::string file = std::string("Rar!\x1A\x07\x01\x00", 8) + ytktest::Rar5Block(1, 0, ytktest::Vint(0)) +
                       ytktest::Rar5Block(2, 0, f, "", "", UINT64_MAX - 10);
    Status s;
    // The data size is 10 below the largest 64-bit value. Added to an offset past the signature it
    // would wrap around to a small position, so the entry has to be refused and not listed.
    std::vector<RarEntry> v = ReadAll(file, &s);
    EXPECT_EQ(s, Status::kCorrupt);
    EXPECT_TRUE(v.empty());
  }
  {
    SCOPED_TRACE("RAR 5 header larger than 2 MiB");
    std::string file = std::string("Rar!\x1A\x07\x01\x00", 8) + ytktest::Rar5Block(1, 0, ytktest::Vint(0));
    ytk::PutU32(file, 0);
    // Only 64 bytes follow the claimed size, so the file is also too short. Expecting kCorrupt
    // instead of kTruncated shows that the size limit is judged first.
    file += ytktest::Vint(kMaxRar5HeaderBytes + 1) + std::string(64, '\0');
    Status s;
    ReadAll(file, &s);
    EXPECT_EQ(s, Status::kCorrupt);
  }
}

// Each byte carries seven bits, the lowest first, and its top bit says that more follow: 80 01 is
// 0 + 1 * 128. Nine full bytes fill 63 bits, so the tenth may only add the value 1.
TEST(RarReader, Vints) {
  struct Row {
    const char* name;
    std::string bytes;
    bool ok;
    uint64_t value;
    uint64_t used;
  } rows[] = {
      {"one byte", "\x05", true, 5, 1},
      {"two bytes", "\x80\x01", true, 128, 2},
      {"largest", std::string(9, '\xFF') + '\x01', true, UINT64_MAX, 10},
      {"beyond 64 bits", std::string(9, '\xFF') + '\x02', false, 0, 0},
      {"eleven bytes", std::string(10, '\x80') + '\x00', false, 0, 0},
      {"cut", "\x80", false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint64_t pos = 0, v = 0;
    EXPECT_EQ(ReadRarVint(ByteView(row.bytes), pos, &v), row.ok);
    // After a failure neither the value nor the position is checked.
    if (row.ok) {
      EXPECT_EQ(v, row.value);
      EXPECT_EQ(pos, row.used);
    }
  }
}

TEST(RarReader, Rar4UnicodeNames) {
  const std::u16string cyr = u"\u043F\u0430\u043F\u043A\u0430\\\u0444\u0430\u0439\u043B.txt";
  {
    SCOPED_TRACE("full 16-bit characters through the archive");
    // The OEM name has a question mark for each Cyrillic letter. Both names are checked, so the
    // Unicode one must not replace it.
    RarItem it{"?????\\????.txt", "x"};
    it.unicode = cyr;
    std::vector<RarEntry> v = ReadAll(ytktest::Rar4({it}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].nameW, cyr);
    EXPECT_EQ(v[0].name, "?????\\????.txt");
  }
  // Stored is the OEM name, a zero byte, the common high byte, then a flag byte whose bit pairs,
  // from the top, say how each following item is coded. In the corrected run, length byte 80 means
  // 0 + 2 characters with a correction, and 20 + 10 under high byte 04 gives U+0430. A run of 7
  // over a one-character name adds nothing, not even the character that is there.
  struct Row {
    const char* name;
    std::string stored;
    std::u16string expected;
  } rows[] = {
      // Flags 11 (a run): length 1 + 2 = 3 characters copied from the OEM name.
      {"run copied from the OEM name", std::string("abc\0\x00\xC0\x01", 7), u"abc"},
      // A corrected run: OEM bytes + 0x10 with high byte 0x04 (Cyrillic).
      {"corrected run with high byte", std::string("\x20\x21\0\x04\xC0\x80\x10", 7), u"\u0430\u0431"},
      // Flags 01: low byte + high byte; flags 00: a byte as it stands.
      {"high-byte and plain characters", std::string("??\0\x04\x40\x30\x41", 7), u"\u0430A"},
      {"no zero byte: UTF-8", "\xD0\xB0.txt", u"\u0430.txt"},
      {"run past the OEM name stops", std::string("a\0\x00\xC0\x05", 5), u""},
      {"cut full character", std::string("a\0\x00\x80\x41", 5), u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeRar4UnicodeName(row.stored), row.expected);
  }
  // The bars keep the pieces apart, so the number of replacement characters shows: two for the
  // overlong pair C0 AF, one for the lone FF. The four-byte character becomes a surrogate pair.
  EXPECT_EQ(RarUtf8ToUtf16("\xF0\x9F\x98\x80|\xC0\xAF|\xFF"), u"\U0001F600|\uFFFD\uFFFD|\uFFFD");
  // A UTF-8 name is held to the same length, and no surrogate pair is cut.
  EXPECT_EQ(DecodeRar4UnicodeName(std::string(2000, 'n')), std::u16string(kMaxRarNameChars, u'n'));
  // Each of the two last characters takes two UTF-16 units. The limit has no room for the first
  // pair, so the name ends at 1022 instead of with half a pair.
  std::u16string pairs = DecodeRar4UnicodeName(std::string(1022, 'n') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  EXPECT_EQ(pairs, std::u16string(1022, u'n'));
}

// ---- The library's entry points ----

struct OpenArchive {
  // Opens in the constructor. A failed open leaves the handle null and the reason in
  // data.OpenResult, so tests check the handle before reading.
  explicit OpenArchive(const std::string& path) {
    std::memset(&data, 0, sizeof data);
    name.assign(path.begin(), path.end());
    name.push_back('\0');
    // The library takes a writable, zero-terminated name. The pointer leads into the member, which
    // has to stay unchanged while data is in use; the struct cannot be copied or moved, so the
    // pointer stays valid.
    data.ArcName = name.data();
    data.OpenMode = kRarOmExtract;
    handle = RarLibOpenArchiveEx(&data);
  }
  ~OpenArchive() {
    if (handle) RarLibCloseArchive(handle);
  }
  int Read() {
    // Clears what the entry before left, so a field the library does not fill reads as zero.
    // Checks on the last entry therefore have to come before the read that finds the end.
    std::memset(header.get(), 0, sizeof *header);
    return RarLibReadHeaderEx(handle, header.get());
  }
  int Extract(const std::string& dest) {
    // A local copy, because the library takes the name through a non-const pointer.
    std::string d = dest;
    return RarLibProcessFile(handle, kRarExtract, nullptr, d.data());
  }
  std::u16string NameW() const { return std::u16string(header->FileNameW); }
  std::vector<char> name;
  RAROpenArchiveDataEx data;
  RarHandle handle = nullptr;
  std::unique_ptr<RARHeaderDataEx> header = std::make_unique<RARHeaderDataEx>();
};

// Entries that can be extracted stand among others that must be refused, each with its own error.
// Every next header must still be read, so a refusal must not stop the walk.
TEST(UnrarLib, ExtractsStoredEntriesAndRefusesTheRest) {
  for (bool five : {false, true}) {
    SCOPED_TRACE(five ? "RAR 5" : "RAR 4");
    ytktest::TempDir dir;
    std::vector<RarItem> items = FolderFileEncryptedFile();
    RarItem packed{"packed.txt", "zz"};
    packed.compressed = true;
    packed.unpSizeOverride = 100;
    RarItem old{"old.txt", "zz"};
    old.compressed = old.oldFormat = true;
    RarItem split{"split.txt", "half"};
    split.splitAfter = true;
    RarItem bad{"bad.txt", "bad crc"};
    bad.badCrc = true;
    // The order must match the steps below, which are compared with the entries one by one.
    items.insert(items.end(), {packed, old, split, bad});
    std::string arc = dir.File("a.rar");
    ASSERT_TRUE(ytktest::WriteFileBytes(arc, five ? ytktest::Rar5(items) : ytktest::Rar4(items)));
    OpenArchive a(arc);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(a.data.OpenResult, static_cast<uint32_t>(kErarSuccess));
    std::string out = dir.File("out.tmp");
    struct Step {
      const char* name;
      int result;
      std::string body;  // expected file contents when extracted
    } steps[] = {
        {"dir", kErarSuccess, ""},
        {"dir\\a.txt", kErarSuccess, "first file"},
        {"secret.bin", kErarMissingPassword, ""},
        {"b.txt", kErarSuccess, std::string(70000, 'b')},
        {"packed.txt", kErarBadData, ""},  // filler, not a compressed stream
        {"old.txt", kErarUnknownFormat, ""},
        {"split.txt", kErarEOpen, ""},
        {"bad.txt", kErarBadData, ""},
    };
    for (const Step& st : steps) {
      SCOPED_TRACE(st.name);
      ASSERT_EQ(a.Read(), kErarSuccess);
      EXPECT_EQ(a.NameW(), std::u16string(st.name, st.name + std::strlen(st.name)));
      // Removes the file of the step before; otherwise an extraction that wrote nothing could pass
      // on old contents.
      std::remove(out.c_str());
      EXPECT_EQ(a.Extract(out), st.result);
      std::string body;
      // A folder succeeds too, but there are no contents to compare.
      if (st.result == kErarSuccess && std::string(st.name) != "dir") {
        ASSERT_TRUE(ytktest::ReadFileBytes(out, body));
        EXPECT_EQ(body, st.body);
      }
    }
    // Still the header of bad.txt; the next line's read clears it.
    EXPECT_EQ(a.header->Flags & kRhdfDirectory, 0u);
    EXPECT_EQ(a.Read(), kErarEndArchive);
  }
}

int CountData(uint32_t msg, RarLParam user, RarLParam, RarLParam len) {
  // User carries the address of the caller's counter. Other messages leave it alone, and the
  // return value of 1 lets the library go on.
  if (msg == kUcmProcessData) *reinterpret_cast<int*>(user) += static_cast<int>(len);
  return 1;
}

TEST(UnrarLib, HeaderFieldsCallbacksAndRefusals) {
  ytktest::TempDir dir;
  std::string arc = dir.File("h.rar");
  RarItem big{"big.bin", "12345"};
  // Five stored bytes claim 2^32 + 5, so the low word of the size agrees with the data and only
  // the high word gives it away.
  big.unpSizeOverride = (1ull << 32) + 5;
  RarItem one{"dir/one.txt", "one"};
  ASSERT_TRUE(ytktest::WriteFileBytes(arc, ytktest::Rar5({one, big})));
  {
    OpenArchive a(arc);
    ASSERT_NE(a.handle, nullptr);
    ASSERT_EQ(a.Read(), kErarSuccess);
    EXPECT_EQ(a.NameW(), u"dir\\one.txt");  // RAR 5's '/' reported as the Windows separator
    EXPECT_STREQ(a.header->FileName, "dir\\one.txt");
    EXPECT_STREQ(a.header->ArcName, arc.c_str());
    EXPECT_EQ(a.header->Method, kRarMethodStored);
    // No destination name: the library never builds a path from the stored name.
    std::string destPath = dir.Path();
    // A folder alone is refused, and the read after it shows that the walk still goes on to the
    // next entry.
    EXPECT_EQ(RarLibProcessFile(a.handle, kRarExtract, destPath.data(), nullptr), kErarECreate);
    ASSERT_EQ(a.Read(), kErarSuccess);
    EXPECT_EQ(a.header->UnpSize, 5u);
    // The size is split over two 32-bit fields: 1 * 2^32 + 5.
    EXPECT_EQ(a.header->UnpSizeHigh, 1u);
    EXPECT_EQ(a.header->PackSize, 5u);
    EXPECT_EQ(a.Extract(dir.File("big.tmp")), kErarBadData);  // stored data shorter than stated
  }
  {
    int seen = 0;
    OpenArchive a(arc);
    // The constructor has already opened the archive without a callback. It is closed and opened
    // again with the callback and counter in place, and the destructor closes the second handle.
    RarLibCloseArchive(a.handle);
    a.data.Callback = CountData;
    a.data.UserData = reinterpret_cast<RarLParam>(&seen);
    a.handle = RarLibOpenArchiveEx(&a.data);
    ASSERT_EQ(a.Read(), kErarSuccess);
    EXPECT_EQ(RarLibProcessFile(a.handle, kRarTest, nullptr, nullptr), kErarSuccess);
    // Testing writes no file, but the three bytes of "one" still pass through the callback.
    EXPECT_EQ(seen, 3);
  }
  struct Row {
    const char* name;
    std::string bytes;
    uint32_t result;
  } rows[] = {
      {"not an archive", "plain text", kErarBadArchive},
      {"encrypted headers", ytktest::Rar5({}, 0, true), kErarMissingPassword},
  };
  // Both rows use the same file name, each overwriting the file before it is opened. The handle
  // stays null, and the result tells a foreign file from one that needs a password.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("x.rar"), row.bytes));
    OpenArchive a(dir.File("x.rar"));
    EXPECT_EQ(a.handle, nullptr);
    EXPECT_EQ(a.data.OpenResult, row.result);
  }
  OpenArchive missing(dir.File("missing.rar"));
  EXPECT_EQ(missing.handle, nullptr);
  EXPECT_EQ(missing.data.OpenResult, static_cast<uint32_t>(kErarEOpen));
}

#ifdef YTK_BSDTAR
// ---- Against an independent reader: libarchive's bsdtar ----

TEST(RarBsdtar, TheWriterArchivesGiveTheSameNamesAndBytes) {
  // The same archives are read by the library and by bsdtar, so a mistake shared by the test's
  // writer and the reader would show.
  RarItem dir{"docs"};
  dir.dir = true;
  RarItem cyr{"?????.txt", "cyrillic name"};
  cyr.unicode = u"\u0444\u0430\u0439\u043B.txt";
  const std::vector<RarItem> items{dir, {"docs\\a.txt", "first file"}, {"b.bin", std::string(70000, '\xB7')},
                                   {"docs\\deeper\\c.txt", "third"}};
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"RAR 4", ytktest::Rar4(items)},
      {"RAR 5", ytktest::Rar5(items)},
      {"RAR 4 with a Unicode name", ytktest::Rar4({cyr, {"plain.txt", "plain"}})},
      {"RAR 5 with a UTF-8 name", ytktest::Rar5({{"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", "utf-8 name"}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ytktest::TempDir work;
    const std::string arc = work.File("test.rar");
    ASSERT_TRUE(ytktest::WriteFileBytes(arc, row.bytes));
    // Ours: the library the engine calls, every file extracted by its reported name.
    std::map<std::string, std::string> ours;
    {
      OpenArchive a(arc);
      ASSERT_NE(a.handle, nullptr);
      int n = 0;
      // Ends at any result but success. An early stop leaves fewer names here, which the
      // comparison of the counts below would show.
      while (a.Read() == kErarSuccess) {
        std::string name = ytktest::RarUtf8Of(a.NameW());
        // The library reports backslashes and bsdtar forward slashes, so one form is needed for
        // the names to serve as keys.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (a.header->Flags & kRhdfDirectory) {
          RarLibProcessFile(a.handle, kRarSkip, nullptr, nullptr);
          continue;
        }
        // Numbered files in the work folder, so that no stored name becomes a path and no
        // subfolder has to exist.
        const std::string out = work.File("ours" + std::to_string(n++));
        ASSERT_EQ(a.Extract(out), kErarSuccess) << name;
        ASSERT_TRUE(ytktest::ReadFileBytes(out, ours[name]));
      }
    }
    // Theirs.
    const std::string theirs = work.File("theirs");
    std::filesystem::create_directory(theirs);
    int status = 0;
    // A UTF-8 locale lets bsdtar list and create the Cyrillic names in the form the map's keys
    // have.
    const std::string env = "LC_ALL=C.UTF-8 ";
    // Error output is joined to the listing, so a failed command shows its message in the test's
    // report.
    std::string listing = ytktest::RunCommand(env + YTK_BSDTAR + " -tf '" + arc + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << listing;
    ytktest::RunCommand(env + YTK_BSDTAR + " -xf '" + arc + "' -C '" + theirs + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> extracted = ytktest::FilesBelow(theirs);
    // With equal counts, finding each of our names among theirs also rules out a file that only
    // bsdtar saw.
    EXPECT_EQ(ours.size(), extracted.size());
    for (const auto& [name, bytes] : ours) {
      SCOPED_TRACE(name);
      EXPECT_NE(listing.find(name), std::string::npos) << listing;
      auto it = extracted.find(name);
      ASSERT_NE(it, extracted.end());
      // Compared inside EXPECT_TRUE so that a difference does not print 70000 bytes.
      EXPECT_TRUE(it->second == bytes);
    }
  }
}
#endif

}  // namespace
}  // namespace ytk::archive
