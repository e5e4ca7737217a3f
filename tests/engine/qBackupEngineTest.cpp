// The registry backup engine over the in-memory registry: the ".zbk" stream (round trip, every
// byte covered, damaged and truncated bodies), recording and undoing each kind of record, and the
// recording layer that backs up every change before it lets it through.
#include "engine/removal/qBackupEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "RegistrySnapshot.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

using ytktest::RegistrySnapshot;

// Checks that what a registry backup engine records can be undone, using an in-memory registry. A
// typical test snapshots a key, lets the engine record it, changes the key, calls Restore and
// compares a second snapshot with the first. The fixture installs its in-memory registry as the
// default one, so helpers that take no registry argument see the same data as engines built on it.
// The stream tests damage packed bytes and check what a load keeps. The last group puts a
// recording layer in front, which needs a record and a successful commit before a change goes
// through.
const std::string kKey = "Software\\YtkBackupTest";

class BackupEngineTest : public ::testing::Test {
 protected:
  // Member order matters here: mem is declared before prev_, so it already exists when its address
  // becomes the default, and reg_ is declared last, so it is built after the switch.
  BackupEngineTest() : prev_(SetDefaultRegistryApi(&mem)) {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  }
  ~BackupEngineTest() override {
    // The callback captures this and appends to logs, so it has to be gone before the members are
    // destroyed.
    Ctx().Logger->SetOnLog(nullptr);
    SetDefaultRegistryApi(prev_);
  }

  // The tests share one TRegistry, so the returned reference points at this key only until the
  // next Open moves it. The key is created when absent, which is why a bare Open call is enough to
  // make an empty key.
  TRegistry& Open(const std::string& key, RootKey root = kHkeyCurrentUser) {
    reg_.SetRootKey(root);
    EXPECT_TRUE(reg_.OpenKey(key, true)) << key;
    return reg_;
  }
  std::vector<std::string> Snap(RootKey root = kHkeyCurrentUser, const std::string& key = kKey) {
    return RegistrySnapshot(root, key);
  }
  // The comparison yields 0 or 1, so the sum counts the lines logged at error level and passes
  // over the other levels.
  int ErrorLines() const {
    int n = 0;
    for (const auto& l : logs) n += l.second == kLogError;
    return n;
  }

  MemRegistryApi mem;
  // Text and level of each line in the order logged. Tests that loop over cases clear it per case,
  // so that counts and back() speak of that case alone.
  std::vector<std::pair<std::string, int32_t>> logs;

 private:
  IRegistryApi* prev_;
  TRegistry reg_;
};

// The root is fixed to "HKCU"; a test that needs another one overwrites Root afterwards, as the
// one with planted HKLM paths does.
TBackupRec Rec(const std::string& id, uint16_t kind, uint32_t view, const std::string& path,
               const std::string& name = {}, const std::string& data = {}, uint32_t regType = 0) {
  TBackupRec r;
  r.BackupID = id;
  r.RecType = kind;
  r.View = view;
  r.RegType = regType;
  r.Root = "HKCU";
  r.KeyPath = path;
  r.ValueName = name;
  r.Data = data;
  return r;
}

void ExpectSameRecords(const std::vector<TBackupRec>& a, const std::vector<TBackupRec>& b) {
  // A size mismatch must leave this helper at once, because the loop indexes b with positions
  // taken from a. The ASSERT returns from the helper only, so the calling test runs on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(a[i].BackupID, b[i].BackupID);
    EXPECT_EQ(a[i].RecType, b[i].RecType);
    EXPECT_EQ(a[i].View, b[i].View);
    EXPECT_EQ(a[i].RegType, b[i].RegType);
    EXPECT_EQ(a[i].Root, b[i].Root);
    EXPECT_EQ(a[i].KeyPath, b[i].KeyPath);
    EXPECT_EQ(a[i].ValueName, b[i].ValueName);
    EXPECT_EQ(a[i].Data, b[i].Data);
  }
}

// A stream whose plain body the test writes itself, packed as the engine packs its own.
std::string PackedStream(const std::string& body, uint32_t count) {
  // The header is laid out by hand: 6 bytes of magic, 8 of date left at zero, 6 of version, 4 of
  // count, 4 of checksum and 1 scramble byte, 29 in total. PackBackupStream then turns header and
  // plain body into the stored form in place.
  std::string s = "BACKUP";
  s.append(8, '\0');
  s.append("\x83\x29\x5C\x8F\xC2\x05", 6);
  // The count comes from the caller and is not derived from the body, so a test can make the
  // header promise more records than the body holds.
  PutU32(s, count);
  PutU32(s, 0);
  s.push_back('\x2A');
  s += body;
  EXPECT_TRUE(PackBackupStream(s));
  return s;
}

// Lays out one record: the 16-bit type, then each text behind its 16-bit length, in the order ID,
// root, key path, value name, data. With "ID", "HKCU", "K", "a", "1" that is 2 + 4 + 6 + 3 + 3 + 3
// = 21 bytes. Texts must stay below 0xFFFF bytes, since that length is the escape to the long
// form. It writes no registry type, which a kind 7 record would need.
std::string PlainRecord(uint16_t type, const std::vector<std::string>& texts) {
  std::string r;
  PutU16(r, type);
  for (const std::string& t : texts) {
    PutU16(r, static_cast<uint16_t>(t.size()));
    r += t;
  }
  return r;
}

// ---- The stream ----

TEST_F(BackupEngineTest, StreamRoundTripKeepsEveryFieldAndTheOrder) {
  TQBackupEngine e(mem);
  std::string big(70000, '\0');
  // Since 7 is odd, the values run through all 256 bytes before they repeat, so NULs and high
  // bytes pass through the long form as well.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::vector<TBackupRec> recs = {
      Rec("TSW.12", kBackupKeyExisted, 0, "A"),
      Rec("TSW.12", kBackupValueMissing, kKeyWow64_32Key, "A", "gone"),
      Rec("EXC.1", kBackupDword, kKeyWow64_64Key, "A\\B", "n", "-5"),
      Rec("TSW.12", kBackupString, 0, "A", "s", std::string("t\xE9xt", 4)),
      Rec("TSW.12", kBackupExpandString, kKeyWow64_32Key, "A", "", "%SystemRoot%\\x"),
      Rec("TSW.12", kBackupMultiString, 0, "A", "m", std::string("a\0b\0\0", 5)),
      Rec("TSW.12", kBackupRawValue, 0, "A", "q", std::string("\1\2\3\4\5\6\7\0", 8), kRegQword),
      // 64 KiB and more takes the long length form; one byte short of the escape does not.
      Rec("TSW.12", kBackupRawValue, 0, "A", "big", big, kRegBinary),
      Rec("TSW.12", kBackupRawValue, 0, "A", "edge", std::string(0xFFFE, 'e'), kRegNone),
      Rec("TSW.12", kBackupRawValue, 0, "A", "escape", std::string(0xFFFF, 'f'), kRegBinary),
      Rec("TSW.12", kBackupKeyMissing, 0, "A\\New"),
  };
  for (const TBackupRec& r : recs) e.AddRecord(r);
  std::string stream;
  ASSERT_TRUE(e.SaveToStream(stream));

  TQBackupEngine loaded(mem);
  // This record is there before the load and must be gone after it: the comparison below allows
  // exactly the records of the stream.
  loaded.AddRecord(Rec("OLD", kBackupKeyExisted, 0, "X"));
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  ExpectSameRecords(loaded.Records(), recs);
  EXPECT_FALSE(loaded.HasBackupID("old")) << "a load replaces what was there";
  EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(BackupEngineTest, HeaderIsPlainAndTheChecksumCoversTheScrambledBody) {
  TQBackupEngine e(mem);
  e.AddRecord(Rec("A", kBackupString, 0, "K", "v", "some text that repeats, some text that repeats"));
  e.AddRecord(Rec("A", kBackupString, 0, "K", "w", "more"));
  std::string s;
  ASSERT_TRUE(e.SaveToStream(s));
  ByteView v(s);
  EXPECT_EQ(s.substr(0, 6), "BACKUP");
  TReal48 version;
  for (int i = 0; i < 6; ++i) version[i] = v.data()[kBackupVersionOffset + i];
  EXPECT_NEAR(Real48ToDouble(version), 4.18, 1e-9);
  // Both start at 0, so a read that failed would leave a value that the count check cannot accept.
  uint32_t count = 0, sum = 0;
  v.U32(kBackupCountOffset, &count);
  v.U32(kBackupChecksumOffset, &sum);
  EXPECT_EQ(count, 2u);
  // The sum is taken over the finished stream, whose checksum field is already filled, and must
  // still equal that field. The stored value therefore must not influence the result.
  EXPECT_EQ(sum, BackupChecksum(s));
  EXPECT_LE(v.data()[kBackupScrambleOffset], 254);
  uint64_t dateBits = 0;
  v.U64(kBackupDateOffset, &dateBits);
  const double date = std::bit_cast<double>(dateBits);
  EXPECT_GT(date, 45000.0) << "days since 1899-12-30: after 2023";
  // 80000 days after the same epoch falls in early 2119, so the two bounds together catch a date
  // stored in another unit or with its bytes in the wrong order.
  EXPECT_LT(date, 80000.0);
  EXPECT_EQ(s.find("some text"), std::string::npos) << "the body is neither plain nor merely deflated";
}

TEST_F(BackupEngineTest, EveryFlippedByteIsRefusedAndLeavesNoRecord) {
  TQBackupEngine e(mem);
  e.AddRecord(Rec("ID", kBackupString, 0, "K", "v", "text"));
  e.AddRecord(Rec("ID", kBackupKeyMissing, kKeyWow64_32Key, "K\\New"));
  std::string good;
  ASSERT_TRUE(e.SaveToStream(good));
  // The masks flip the lowest bit, the highest bit and all eight. The inner loop visits header and
  // body alike, so fields that are not needed to unpack the body, such as the date, must also be
  // covered.
  for (uint8_t mask : {0x01, 0x80, 0xFF}) {
    for (size_t i = 0; i < good.size(); ++i) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ mask);
      TQBackupEngine loaded(mem);
      // A refused load must clear the engine too. Without this record the emptiness check would
      // also pass if the load had simply left the engine untouched.
      loaded.AddRecord(Rec("OLD", kBackupKeyExisted, 0, "X"));
      EXPECT_FALSE(loaded.LoadFromStream(bad)) << "offset " << i << " mask " << int(mask);
      EXPECT_TRUE(loaded.Records().empty()) << "offset " << i;
    }
  }
  TQBackupEngine loaded(mem);
  EXPECT_TRUE(loaded.LoadFromStream(good));
  EXPECT_FALSE(loaded.LoadFromStream(good.substr(0, kBackupHeaderSize - 1))) << "shorter than a header";
  EXPECT_FALSE(loaded.LoadFromStream(good.substr(0, good.size() - 1))) << "one byte cut off";
}

// These bodies are damaged before packing, so their checksum is right and the fault shows up only
// while records are read. Such a load returns true, keeps the records before the fault and logs
// one line with the failing record's number and the header's count. A count of 3 over two whole
// records fails at the third and gives "3/3". After an unknown kind the reader does not look for
// the next record: r2 follows intact and is still not kept.
TEST_F(BackupEngineTest, DamagedOrIncompleteBodyKeepsTheRecordsBeforeIt) {
  const std::string r1 = PlainRecord(kBackupString, {"ID", "HKCU", "K", "a", "1"});
  const std::string r2 = PlainRecord(kBackupDword, {"ID", "HKCU", "K", "b", "2"});
  struct Case {
    const char* name;
    std::string body;
    uint32_t count;
    size_t kept;
    const char* line;  // the one error line: damaged or incomplete, the record and the count; empty when none
  };
  const Case cases[] = {
      {"whole", r1 + r2, 2, 2, ""},
      {"cut inside the second record", r1 + r2.substr(0, r2.size() - 1), 2, 1, "$YTK3717 2/2"},
      {"cut inside the first record's type", r1.substr(0, 1), 1, 0, "$YTK3717 1/1"},
      {"count larger than the records", r1 + r2, 3, 2, "$YTK3717 3/3"},
      {"unknown kind", r1 + PlainRecord(8, {"ID", "HKCU", "K", "", ""}) + r2, 3, 1, "$YTK3716 2/3"},
      {"both view bits", r1 + PlainRecord(kBackupString | 0x300, {"ID", "HKCU", "K", "c", "3"}), 2, 1, "$YTK3716 2/2"},
      {"long length past the end", r1 + std::string("\x04\x00\xFF\xFF\xFF\xFF\xFF\x7F", 8), 2, 1, "$YTK3717 2/2"},
      {"kind 7 without its type", r1 + std::string("\x07\x00\x01", 3), 2, 1, "$YTK3717 2/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    TQBackupEngine e(mem);
    EXPECT_TRUE(e.LoadFromStream(PackedStream(c.body, c.count)));
    EXPECT_EQ(e.Records().size(), c.kept);
    const bool logged = *c.line != '\0';
    EXPECT_EQ(ErrorLines(), logged ? 1 : 0);
    // EXPECT lets the test run on after a wrong count, so back() is guarded against an empty log.
    if (logged && !logs.empty()) {
      EXPECT_EQ(logs.back().first, c.line);
    }
  }
  // Past the checksum, a body that is no deflate stream is refused as a whole.
  std::string s = PackedStream(r1, 1);
  // The packed stream lends its plain header, including the scramble byte read on the next line,
  // while its body is replaced by text that has not been deflated.
  std::string plain = s.substr(0, kBackupHeaderSize) + "not deflate at all";
  const uint8_t param = static_cast<uint8_t>(plain[kBackupScrambleOffset]);
  // The scramble depends on the byte's position in the whole stream, so p starts at the header's
  // size and not at 0. With a position counted from the body the reader would unscramble to other
  // bytes than these.
  for (size_t p = kBackupHeaderSize; p < plain.size(); ++p)
    plain[p] = static_cast<char>(ScrambleBaseByte(static_cast<uint8_t>(plain[p]), p, param, 0));
  // The new body needs a new checksum, stored low byte first. Otherwise the load would already
  // stop at the checksum and the deflate check would not be reached.
  const uint32_t sum = BackupChecksum(plain);
  for (int i = 0; i < 4; ++i) plain[kBackupChecksumOffset + i] = static_cast<char>(sum >> (8 * i));
  TQBackupEngine e(mem);
  EXPECT_FALSE(e.LoadFromStream(plain));
  EXPECT_TRUE(e.Records().empty());
}

// ---- Recording and undoing ----

TEST_F(BackupEngineTest, ValuesComeBackWithTheirTypesAndBytes) {
  // A value gets a typed record when its bytes fit that type exactly, and a raw record otherwise.
  // "abc" without a NUL, "ab\0cd\0" with text behind its first NUL and a two-byte number all go
  // raw, because a text or number form would not give back the same bytes.
  struct Case {
    const char* name;
    uint32_t type;
    std::string bytes;
    uint16_t kind;
  };
  const Case cases[] = {
      {"string", kRegSz, std::string("C:\\x.exe\0", 9), kBackupString},
      {"expandable string", kRegExpandSz, std::string("%SystemRoot%\\x\0", 15), kBackupExpandString},
      {"negative number", kRegDword, std::string("\xFE\xFF\xFF\xFF", 4), kBackupDword},
      {"multi-string", kRegMultiSz, std::string("a\0b\0\0", 5), kBackupMultiString},
      {"binary", kRegBinary, std::string("\0\1\2", 3), kBackupRawValue},
      {"qword keeps its type", kRegQword, std::string("\1\0\0\0\0\0\0\x80", 8), kBackupRawValue},
      {"none with no data", kRegNone, std::string(), kBackupRawValue},
      {"string without its NUL", kRegSz, std::string("abc", 3), kBackupRawValue},
      {"string with a hidden tail", kRegSz, std::string("ab\0cd\0", 6), kBackupRawValue},
      {"short number", kRegDword, std::string("\1\2", 2), kBackupRawValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kKey).WriteRawValue("v", c.type, c.bytes);
    const std::vector<std::string> before = Snap();
    TQBackupEngine e(mem);
    // The ID is trimmed and put in upper case when it is set, so " fix.1 " is stored as "FIX.1",
    // and Restore finds it under "Fix.1".
    e.SetBackupID(" fix.1 ");
    // The name in another letter case: the undo writes back the spelling the registry holds.
    e.BackupValue("HKEY_CURRENT_USER", kKey, "V");
    ASSERT_EQ(e.Records().size(), 1u);
    EXPECT_EQ(e.Records()[0].RecType, c.kind);
    EXPECT_EQ(e.Records()[0].Root, "HKEY_CURRENT_USER") << "value records keep the root as given";
    EXPECT_EQ(e.Records()[0].BackupID, "FIX.1");
    // For most cases this changes the type as well as the data, so the undo has to bring back
    // both.
    Open(kKey).WriteString("v", "changed by a repair");
    // With false the records stay after the undo, which the HasBackupID check below relies on;
    // with true they are removed.
    e.Restore("Fix.1", false);
    EXPECT_EQ(Snap(), before);
    EXPECT_TRUE(e.HasBackupID("FIX.1"));
    Open(kKey).DeleteValue("v");
  }
}

TEST_F(BackupEngineTest, AValueThatDidNotExistIsDeletedAgain) {
  Open(kKey).WriteString("keep", "k");
  const std::vector<std::string> before = Snap();
  TQBackupEngine e(mem);
  e.SetBackupID("ID");
  e.BackupValue("HKCU", kKey, "new");
  // Both calls meet a missing value. BackupValue notes the absence, so that the undo can delete
  // what a repair adds, while BackupExistingValue records nothing.
  e.BackupExistingValue("HKCU", kKey, "new");
  ASSERT_EQ(e.Records().size(), 1u) << "only the value backup records a missing value";
  EXPECT_EQ(e.Records()[0].RecType, kBackupValueMissing);
  Open(kKey).WriteString("new", "made by a repair");
  e.Restore("ID", true);
  EXPECT_EQ(Snap(), before);
  EXPECT_FALSE(e.HasBackupID("ID"));
  EXPECT_TRUE(e.Records().empty());
}

TEST_F(BackupEngineTest, AWholeTreeComesBackAfterItsDeletion) {
  Open(kKey).WriteString("", "default");
  Open(kKey).WriteInteger("n", 7);
  Open(kKey + "\\Sub").WriteExpandString("e", "%TEMP%");
  Open(kKey + "\\Sub\\Deeper").WriteRawValue("q", kRegQword, std::string(8, '\x11'));
  // This key has no values, so the record saying that it existed is all that can bring it back.
  Open(kKey + "\\Empty");
  const std::vector<std::string> before = Snap();
  TQBackupEngine e(mem);
  e.SetBackupID("ID");
  // The path is given in another letter case, yet the records must carry the registry's own
  // spelling. The long root name is shortened to "HKCU", unlike in value records.
  e.BackupKey("HKEY_CURRENT_USER", "Software\\ytkbackuptest");
  ASSERT_FALSE(e.Records().empty());
  // The key first, its values, then each sub-key's tree in turn.
  EXPECT_EQ(e.Records()[0].RecType, kBackupKeyExisted);
  EXPECT_EQ(e.Records()[0].Root, "HKCU");
  EXPECT_EQ(e.Records()[0].KeyPath, kKey);
  std::vector<std::string> keys;
  for (const TBackupRec& r : e.Records())
    if (r.RecType == kBackupKeyExisted) keys.push_back(r.KeyPath);
  EXPECT_EQ(keys, (std::vector<std::string>{kKey, kKey + "\\Empty", kKey + "\\Sub", kKey + "\\Sub\\Deeper"}));
  TRegistry r;
  r.SetRootKey(kHkeyCurrentUser);
  ASSERT_TRUE(r.DeleteKey(kKey));
  ASSERT_TRUE(Snap().empty());
  e.Restore("ID", false);
  EXPECT_EQ(Snap(), before);
}

TEST_F(BackupEngineTest, ACreatedKeyIsDeletedAgainButNeverAShallowOne) {
  Open("SOFTWARE", kHkeyLocalMachine).WriteString("x", "y");
  TQBackupEngine e(mem);
  e.SetBackupID("ID");
  e.BackupMissingKey("hkey_local_machine", "SOFTWARE\\YtkMade");
  // SOFTWARE exists at this moment, so no record is made. Had one been made, undoing it would mean
  // deleting the whole of SOFTWARE.
  e.BackupMissingKey("HKLM", "SOFTWARE");
  ASSERT_EQ(e.Records().size(), 1u) << "an existing key records nothing";
  EXPECT_EQ(e.Records()[0].Root, "HKLM");
  EXPECT_EQ(e.Records()[0].RecType, kBackupKeyMissing);
  // The key is filled with a sub-key after its absence was recorded, so the undo has to remove a
  // tree and not just an empty key.
  Open("SOFTWARE\\YtkMade\\Below", kHkeyLocalMachine).WriteString("x", "y");
  e.Restore("ID", false);
  EXPECT_TRUE(RegistrySnapshot(kHkeyLocalMachine, "SOFTWARE\\YtkMade").empty());
  EXPECT_FALSE(RegistrySnapshot(kHkeyLocalMachine, "SOFTWARE").empty());

  // A planted record whose path is empty or one level deep would empty a hive.
  Open("SOFTWARE\\Vendor", kHkeyLocalMachine).WriteString("x", "y");
  const std::vector<std::string> before = RegistrySnapshot(kHkeyLocalMachine, "SOFTWARE");
  // Backslashes at the ends do not count as levels: "\SOFTWARE\" is still one level deep and is
  // refused like "SOFTWARE". The error line quotes the path as the record holds it.
  for (const char* path : {"", "SOFTWARE", "\\SOFTWARE\\", "SOFTWARE\\\\"}) {
    SCOPED_TRACE(path);
    logs.clear();
    TQBackupEngine planted(mem);
    TBackupRec rec = Rec("P", kBackupKeyMissing, 0, path);
    rec.Root = "HKLM";
    planted.AddRecord(rec);
    planted.Restore("P", false);
    EXPECT_EQ(RegistrySnapshot(kHkeyLocalMachine, "SOFTWARE"), before);
    ASSERT_EQ(ErrorLines(), 1);
    EXPECT_EQ(logs.back().first, std::string("$YTK3715 HKLM\\") + path);
  }
}

TEST_F(BackupEngineTest, RestoreWalksNewestFirstAndTouchesOnlyItsID) {
  Open(kKey).WriteString("v", "original");
  TQBackupEngine e(mem);
  e.SetBackupID("FIRST");
  e.BackupValue("HKCU", kKey, "v");
  Open(kKey).WriteString("v", "first repair");
  // The second record for v holds "first repair". Undone newest first, v becomes "first repair"
  // and then "original"; in the opposite order it would end as "first repair".
  e.BackupValue("HKCU", kKey, "v");
  Open(kKey).WriteString("v", "second repair");
  e.SetBackupID("OTHER");
  e.BackupValue("HKCU", kKey, "w");
  Open(kKey).WriteString("w", "other repair");
  e.Restore("first", true);
  EXPECT_EQ(Open(kKey).ReadString("v"), "original");
  EXPECT_EQ(Open(kKey).ReadString("w"), "other repair");
  EXPECT_TRUE(e.HasBackupID("OTHER"));
  // Both records of FIRST are gone, and the one left is the missing value w recorded under OTHER.
  EXPECT_EQ(e.Records().size(), 1u);
}

TEST_F(BackupEngineTest, NothingIsRecordedWhenDisabledOrUnknown) {
  Open(kKey).WriteString("v", "x");
  const std::string missing = kKey + "\\Missing";
  struct Case {
    const char* name;
    bool enabled;
    std::string root, key, missingKey;
  };
  // Each row blocks all four backup calls at once. The last row swaps the keys: the calls that
  // need an existing key get a missing one, and BackupMissingKey gets kKey, which exists.
  const Case cases[] = {
      {"disabled", false, "HKCU", kKey, missing},
      {"unknown root", true, "HKEY_NOWHERE", kKey, missing},
      {"HKU is no root name", true, "HKU", kKey, missing},
      {"empty key path", true, "HKCU", "", ""},
      {"missing key", true, "HKCU", missing, kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQBackupEngine e(mem);
    e.Enabled = c.enabled;
    e.BackupValue(c.root, c.key, "v");
    e.BackupExistingValue(c.root, c.key, "v");
    e.BackupKey(c.root, c.key);
    e.BackupMissingKey(c.root, c.missingKey);
    EXPECT_TRUE(e.Records().empty());
  }
  TQBackupEngine e(mem);
  EXPECT_FALSE(e.DeleteRecord(0));
  e.BackupValue("HKCU", kKey, "v");
  EXPECT_TRUE(e.DeleteRecord(0));
  EXPECT_TRUE(e.Records().empty());
}

TEST_F(BackupEngineTest, ANumberThatDoesNotReadBackLeavesTheValueAlone) {
  Open(kKey).WriteInteger("n", 3);
  TQBackupEngine e(mem);
  // Reading the leading digits would give 12. The whole text has to be a number, so the value
  // stays 3 and an error line names it.
  e.AddRecord(Rec("ID", kBackupDword, 0, kKey, "n", "12abc"));
  e.Restore("ID", false);
  EXPECT_EQ(Open(kKey).ReadInteger("n"), 3);
  ASSERT_EQ(ErrorLines(), 1);
  EXPECT_EQ(logs.back().first, "$YTK3714 " + kKey + "\\n");
}

// ---- The recording layer ----

class BackupLayerTest : public BackupEngineTest {
 protected:
  // The engine reads the registry below the layer.
  TQBackupEngine engine{mem};
  int commits = 0;
  // Setting this to false plays a backup that could not be written.
  bool commitAnswer = true;
  // The callback reads commitAnswer when it is called, so a test can change the answer after
  // handing it over. It captures this and must not outlive the fixture.
  TBackupRegistryApi::Commit Commit() {
    return [this] {
      ++commits;
      return commitAnswer;
    };
  }
};

TEST_F(BackupLayerTest, EveryChangeThroughTheLayerIsUndone) {
  Open(kKey).WriteString("s", "old");
  Open(kKey).WriteRawValue("q", kRegQword, std::string(8, '\x22'));
  Open(kKey + "\\Tree\\Leaf").WriteMultiString("m", std::string("a\0b\0", 4));
  Open(kKey + "\\Tree").WriteInteger("n", 1);
  Open(kKey + "\\Move").WriteString("x", "moved");
  const std::vector<std::string> before = Snap();
  engine.SetBackupID("SYSCLEAN");
  {
    // Inside this block the layer is the default registry, so the handles r opens are known to it.
    // The snapshot after the block reads the registry without the layer again.
    ScopedRegistryBackup layer(engine, Commit());
    TRegistry r;
    r.SetRootKey(kHkeyCurrentUser);
    ASSERT_TRUE(r.OpenKey(kKey, false));
    r.WriteString("s", "new");
    r.WriteString("added", "a");
    r.DeleteValue("q");
    r.CloseKey();
    ASSERT_TRUE(r.DeleteKey(kKey + "\\Tree"));
    r.MoveKey(kKey + "\\Move", kKey + "\\Moved\\Here", true);
    // Three levels are new here, but a single record for "Made" is enough, since deleting that key
    // on undo takes "Deep" and "Er" with it.
    ASSERT_TRUE(r.OpenKey(kKey + "\\Made\\Deep\\Er", true));
    EXPECT_EQ(layer.Layer().Refused(), 0u);
  }
  EXPECT_NE(Snap(), before);
  EXPECT_GT(commits, 0);
  // Only the created key at the top of a new branch is recorded.
  for (const TBackupRec& rec : engine.Records()) {
    if (rec.RecType != kBackupKeyMissing) continue;
    EXPECT_TRUE(rec.KeyPath == kKey + "\\Made" || rec.KeyPath == kKey + "\\Moved") << rec.KeyPath;
  }
  std::string stream;
  ASSERT_TRUE(engine.SaveToStream(stream));
  // The undo runs from a second engine filled from the stream, which shows that the saved bytes
  // alone are enough and no state of the recording engine is needed.
  TQBackupEngine fromFile(mem);
  ASSERT_TRUE(fromFile.LoadFromStream(stream));
  fromFile.Restore("SYSCLEAN", false);
  EXPECT_EQ(Snap(), before);
}

TEST_F(BackupLayerTest, NoChangeWithoutItsBackup) {
  Open(kKey + "\\Tree").WriteString("s", "old");
  const std::vector<std::string> before = Snap();
  struct Case {
    const char* name;
    bool enabled, commit;
  };
  for (const Case& c : {Case{"the backup cannot be written", true, false}, Case{"the engine records nothing", false, true}}) {
    SCOPED_TRACE(c.name);
    logs.clear();
    engine.Enabled = c.enabled;
    commitAnswer = c.commit;
    {
      ScopedRegistryBackup layer(engine, Commit());
      TRegistry r;
      r.SetRootKey(kHkeyCurrentUser);
      ASSERT_TRUE(r.OpenKey(kKey + "\\Tree", false));
      // A refused write surfaces as an exception, while refused deletes and key creations return
      // false.
      EXPECT_THROW(r.WriteString("s", "new"), ERegistryException);
      EXPECT_FALSE(r.DeleteValue("s"));
      r.CloseKey();
      EXPECT_FALSE(r.DeleteKey(kKey));
      EXPECT_FALSE(r.OpenKey(kKey + "\\New", true));
      // Four operations are tried, and the bound is a minimum because one call on a tree may lead
      // to more than one refused registry call.
      EXPECT_GE(layer.Layer().Refused(), 4u);
    }
    EXPECT_EQ(Snap(), before);
    EXPECT_TRUE(engine.Records().empty()) << "the records of refused changes are dropped";
    EXPECT_GE(ErrorLines(), 4);
    for (const auto& l : logs) {
      if (l.second == kLogError) {
        EXPECT_EQ(l.first.rfind("$YTK3718 ", 0), 0u) << l.first;
      }
    }
  }
}

TEST_F(BackupLayerTest, AHandleOpenedBeforeTheLayerChangesNothing) {
  Open(kKey).WriteString("s", "old");
  RegKey outside = 0;
  // The handle comes from mem directly, so the layer never saw which key it stands for and cannot
  // record a change made through it. It answers access denied, and no commit is made.
  ASSERT_EQ(mem.OpenKey(kHkeyCurrentUser, kKey, kKeyAllAccess, &outside), kErrorSuccess);
  logs.clear();
  {
    TBackupRegistryApi layer(mem, engine, Commit());
    EXPECT_EQ(layer.SetValue(outside, "s", kRegSz, "x", 2), kErrorAccessDenied);
    EXPECT_EQ(layer.DeleteValue(outside, "s"), kErrorAccessDenied);
    EXPECT_EQ(layer.DeleteKey(outside, "", 0), kErrorAccessDenied);
    EXPECT_EQ(layer.Refused(), 3u);
  }
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK3718 $YTK3731 s", kLogError},
                                                                {"$YTK3718 $YTK3731 s", kLogError},
                                                                {"$YTK3718 $YTK3730 ", kLogError}}));
  mem.CloseKey(outside);
  EXPECT_EQ(Open(kKey).ReadString("s"), "old");
  EXPECT_EQ(commits, 0);
}

TEST_F(BackupLayerTest, AFailedChangeLeavesNoRecord) {
  Open(kKey + "\\Tree\\Leaf");
  ScopedRegistryBackup layer(engine, Commit());
  RegKey h = 0;
  IRegistryApi& api = DefaultRegistryApi();
  ASSERT_EQ(api.OpenKey(kHkeyCurrentUser, kKey, kKeyAllAccess, &h), kErrorSuccess);
  // A key with sub-keys is not deleted by one call.
  EXPECT_NE(api.DeleteKey(h, "Tree", 0), kErrorSuccess);
  api.CloseKey(h);
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(engine.Records().empty());
}

}  // namespace
}  // namespace ytk
