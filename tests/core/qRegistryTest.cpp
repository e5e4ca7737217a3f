// The registry class against each backend: paths, masks, typed reads, tree delete and move.
#include "core/registry/qRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "RegistryBackend.h"
#include "RegistryTreeText.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"
#include "core/text/qText.h"

namespace ytktest {

namespace {

// Backend over a registry held in memory. The registry is a member, so each backend starts with no
// keys but its scratch key, and nothing has to be cleaned up afterwards. Access limits and link
// marks are set directly in the memory registry, and the reason text is left untouched even when
// that fails.
class MemBackend final : public RegistryBackend {
 public:
  MemBackend() {
    ytk::RegKey h = 0;
    // The member initializers have run before this body, so base_ already holds its path although
    // it is declared last. The key outlives the handle, which is closed at once to keep the open
    // handle count at zero.
    api_.CreateKey(ytk::kHkeyCurrentUser, base_, ytk::kKeyAllAccess, &h, nullptr);
    api_.CloseKey(h);
  }
  ytk::IRegistryApi& Api() override { return api_; }
  const std::string& Base() const override { return base_; }
  bool RestrictKey(const std::string& path, uint32_t mask, std::string*) override {
    return api_.RestrictKey(ytk::kHkeyCurrentUser, path, mask);
  }
  bool MarkLink(const std::string& path, std::string*) override {
    return api_.MarkLink(ytk::kHkeyCurrentUser, path);
  }
  ytk::MemRegistryApi& Mem() { return api_; }

 private:
  ytk::MemRegistryApi api_;
  std::string base_ = "Software\\YtkTest\\mem";
};

}  // namespace

// These names are the parameters of the fixture and also the suffixes of the test names, so each
// must be a valid test name part. MakeRegistryBackend has to know every name listed here, as it
// answers an unknown one with the memory backend.
std::vector<std::string> RegistryBackendNames() {
#ifdef _WIN32
  return {"mem", "win32"};
#else
  return {"mem"};
#endif
}

// Each call builds a new backend. Off Windows the name is not looked at, because "mem" is the one
// name listed there.
std::unique_ptr<RegistryBackend> MakeRegistryBackend(const std::string& name) {
#ifdef _WIN32
  if (name == "win32") return MakeWin32RegistryBackend();
#else
  (void)name;
#endif
  return std::make_unique<MemBackend>();
}

namespace {

using namespace ytk;

// Records the masks asked for, passing every call on.
class RecordingApi final : public IRegistryApi {
 public:
  // The inner registry is held by reference and not owned, so it must outlive this object and the
  // TRegistry built on top of it.
  explicit RecordingApi(IRegistryApi& inner) : in_(inner) {}
  int32_t OpenKey(RegKey b, const std::string& s, uint32_t a, RegKey* o) override {
    // The mask is noted before the call goes on, so a refused open is recorded too. That lets a
    // test look at the first mask tried, even when a narrower one follows.
    opens.push_back(a);
    return in_.OpenKey(b, s, a, o);
  }
  int32_t CreateKey(RegKey b, const std::string& s, uint32_t a, RegKey* o, bool* c) override {
    creates.push_back(a);
    return in_.CreateKey(b, s, a, o, c);
  }
  int32_t CloseKey(RegKey k) override { return in_.CloseKey(k); }
  int32_t FlushKey(RegKey k) override {
    ++flushes;
    return in_.FlushKey(k);
  }
  int32_t DeleteKey(RegKey b, const std::string& s, uint32_t v) override {
    deleteViews.push_back(v);
    return in_.DeleteKey(b, s, v);
  }
  int32_t DeleteValue(RegKey k, const std::string& n) override { return in_.DeleteValue(k, n); }
  int32_t QueryInfoKey(RegKey k, RegKeyInfoRaw* i) override { return in_.QueryInfoKey(k, i); }
  int32_t EnumKey(RegKey k, uint32_t i, std::string* n) override { return in_.EnumKey(k, i, n); }
  int32_t EnumValue(RegKey k, uint32_t i, std::string* n) override { return in_.EnumValue(k, i, n); }
  int32_t QueryValue(RegKey k, const std::string& n, uint32_t* t, void* d, uint32_t* s) override {
    return in_.QueryValue(k, n, t, d, s);
  }
  int32_t SetValue(RegKey k, const std::string& n, uint32_t t, const void* d, uint32_t s) override {
    return in_.SetValue(k, n, t, d, s);
  }
  int32_t IsLinkKey(RegKey b, const std::string& s, uint32_t v, bool* l) override {
    return in_.IsLinkKey(b, s, v, l);
  }
  int32_t OpenKeyAsIs(RegKey b, const std::string& s, uint32_t a, bool c, RegKey* o, RegLinkSeen* l) override {
    // Kept apart from the plain opens, so a test can tell the open made by a deletion from those
    // made by OpenKey or KeyExists.
    asIsOpens.push_back(a);
    return in_.OpenKeyAsIs(b, s, a, c, o, l);
  }
  int32_t DeleteKeyOf(RegKey k) override { return in_.DeleteKeyOf(k); }
  std::vector<uint32_t> opens, creates, deleteViews, asIsOpens;
  int flushes = 0;

 private:
  IRegistryApi& in_;
};

// Restores the process-wide extra access bits after a test that changes them.
struct ExtraAccessScope {
  // The value is taken when the scope object is built, so it must be declared before the test
  // changes the global. The destructor also runs when an ASSERT leaves the test early.
  uint32_t saved = RegistryExtraAccess;
  ~ExtraAccessScope() { RegistryExtraAccess = saved; }
};

// Each test runs once per backend name and gets its own backend. Tests name keys relative to the
// scratch key: P makes the absolute path that TRegistry takes, and Cur makes the form that
// CurrentPath shows and that the raw calls take. For "A", P gives "\Software\YtkTest\mem\A" on the
// memory backend and Cur gives the same without the first backslash.
class RegistryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Some cases log; each starts with a fresh log system so no earlier test's receiver is called.
    InitLogSystem();
    be_ = MakeRegistryBackend(GetParam());
  }

  // An absolute path below the scratch key.
  std::string P(const std::string& rel) const { return "\\" + be_->Base() + (rel.empty() ? "" : "\\" + rel); }
  // The same without the leading backslash, as CurrentPath shows it.
  std::string Cur(const std::string& rel) const { return P(rel).substr(1); }

  bool Exists(const std::string& rel) {
    // A separate TRegistry does the asking, so the current key and access mask of the object under
    // test stay as they are.
    TRegistry r(be_->Api());
    return r.KeyExists(P(rel));
  }

  // A key with values of every kind the tests read back.
  void MakeKey(const std::string& rel) {
    TRegistry r(be_->Api());
    // Missing parents are created along the way. A failed ASSERT in a helper leaves just the
    // helper: the test is marked failed but runs on.
    ASSERT_TRUE(r.OpenKey(P(rel), true));
  }

  // Turns the raised message into a value that can be compared. If nothing is raised the fixed
  // text comes back, so a comparison with a real message fails instead of passing silently.
  // Exceptions of other types go through to the test framework.
  std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ERegistryException& e) {
      return e.what();
    }
    return "(nothing raised)";
  }

  std::unique_ptr<RegistryBackend> be_;
};

TEST_P(RegistryTest, RelativePathsGoBelowTheCurrentKeyAbsoluteOnesFromTheRoot) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("A"), true));
  EXPECT_EQ(r.CurrentPath, Cur("A"));
  ASSERT_TRUE(r.OpenKey("B", true));
  EXPECT_EQ(r.CurrentPath, Cur("A\\B"));
  // The leading backslash makes this start at the root although A\B is open. The checks below
  // would find A\C if the path had been taken as relative.
  ASSERT_TRUE(r.OpenKey(P("C"), true));
  EXPECT_EQ(r.CurrentPath, Cur("C"));
  r.CloseKey();
  EXPECT_TRUE(Exists("A\\B"));
  EXPECT_FALSE(Exists("B"));
  EXPECT_FALSE(Exists("A\\C"));
  EXPECT_TRUE(Exists("C"));

  // Without a current key a relative path starts at the root.
  ASSERT_TRUE(r.OpenKey(Cur("A"), false));
  EXPECT_EQ(r.CurrentPath, Cur("A"));
  // A failed open leaves the object as it was.
  EXPECT_FALSE(r.OpenKey("Missing", false));
  EXPECT_EQ(r.CurrentPath, Cur("A"));
  EXPECT_NE(r.CurrentKey, 0u);
}

// Setting a root acts as a reset even when the value does not change: relative paths afterwards
// start at the root. The first open works without naming a root because a new object already
// stands at HKEY_CURRENT_USER.
TEST_P(RegistryTest, SettingTheSameRootStillClosesTheCurrentKey) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("A"), true));
  r.SetRootKey(kHkeyCurrentUser);
  EXPECT_EQ(r.CurrentKey, 0u);
  EXPECT_EQ(r.CurrentPath, "");
}

// The recorder sits between the class and the backend and counts flushes. A new object writes
// lazily, so its first close adds none; with LazyWrite off the second close adds exactly one.
TEST_P(RegistryTest, ClosingFlushesOnlyWithoutLazyWrite) {
  RecordingApi rec(be_->Api());
  TRegistry r(rec);
  ASSERT_TRUE(r.OpenKey(P("A"), true));
  r.CloseKey();
  EXPECT_EQ(rec.flushes, 0);
  r.LazyWrite = false;
  ASSERT_TRUE(r.OpenKey(P("A"), false));
  r.CloseKey();
  EXPECT_EQ(rec.flushes, 1);
}

TEST_P(RegistryTest, StringReadsCutAtNulAndDefaultOnlyWhenTheReadRaises) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("V"), true));
  r.WriteString("s", "text");
  r.WriteString("empty", "");
  r.WriteExpandString("e", "%TEMP%\\x");
  // Six bytes are "ab", a NUL, "cd" and the literal's closing NUL. All are stored, but ReadString
  // stops at the first NUL and gives "ab".
  r.PutData("nul", "ab\0cd", 6, rdString);
  r.WriteInteger("d", 7);

  EXPECT_EQ(r.ReadString("s"), "text");
  EXPECT_EQ(r.GetDataSize("s"), 5);  // the closing NUL is stored
  EXPECT_EQ(r.ReadString("e"), "%TEMP%\\x");
  EXPECT_EQ(r.GetDataType("e"), rdExpandString);
  EXPECT_EQ(r.ReadString("nul"), "ab");
  // A missing value reads as an empty string without raising, so the default is not used. It comes
  // into play for "d", whose integer type makes the read raise.
  EXPECT_EQ(r.ReadStringDef("missing", "def"), "");
  EXPECT_EQ(r.ReadStringDef("empty", "def"), "");
  EXPECT_EQ(r.ReadStringDef("d", "def"), "def");
  EXPECT_EQ(ErrorOf([&] { r.ReadString("d"); }), "Invalid data type for 'd'");
}

TEST_P(RegistryTest, MultiStringKeepsItsNulsAndGainsTheFinalOne) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("V"), true));
  // The explicit length is needed, since a string built from the plain literal would end at the
  // first NUL. The four bytes given are stored as five, with the NUL that ends the list added.
  r.WriteMultiString("m", std::string("a\0b\0", 4));
  r.WriteString("s", "x");
  EXPECT_EQ(r.GetDataType("m"), rdMultiString);
  EXPECT_EQ(r.ReadMultiString("m"), std::string("a\0b\0\0", 5));
  EXPECT_EQ(r.ReadMultiString("missing"), "");
  EXPECT_EQ(ErrorOf([&] { r.ReadMultiString("s"); }), "Invalid data type for 's'");
}

TEST_P(RegistryTest, BinaryReadsAreBoundedByTheCallersBuffer) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("V"), true));
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  r.WriteBinaryData("x", data, 5);
  // A QWORD is of no own type, so it reads as binary.
  const uint8_t q[8] = {1, 0, 0, 0, 0, 0, 0, 0x80};
  // Written through the raw call so that the stored type is really QWORD.
  ASSERT_EQ(r.Api().SetValue(r.CurrentKey, "q", kRegQword, q, 8), kErrorSuccess);

  // The filler shows which bytes a read touched: a refused read must leave index 0 alone, and a
  // 5-byte read must leave index 5 alone.
  uint8_t buf[9] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(ErrorOf([&] { r.ReadBinaryData("x", buf, 4); }), "Invalid data type for 'x'");
  EXPECT_EQ(buf[0], 0xEE) << "nothing is written on a refused read";
  EXPECT_EQ(r.ReadBinaryData("x", buf, 5), 5);
  EXPECT_EQ(buf[4], 5);
  EXPECT_EQ(buf[5], 0xEE) << "no byte past the value";
  EXPECT_EQ(r.ReadBinaryData("q", buf, 8), 8);
  EXPECT_EQ(buf[7], 0x80);
  EXPECT_EQ(r.ReadBinaryData("missing", buf, 8), 0);
  r.WriteString("s", "abc");
  // "abc" takes 4 bytes with its NUL and would fit into 8, so it is the type that refuses this
  // read and not the size.
  EXPECT_EQ(ErrorOf([&] { r.ReadBinaryData("s", buf, 8); }), "Invalid data type for 's'");
}

TEST_P(RegistryTest, IntegerReadsRaiseByWhatIsWrong) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("V"), true));
  r.WriteInteger("d", -5);
  r.WriteBool("t", true);
  const uint8_t q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(r.Api().SetValue(r.CurrentKey, "q", kRegQword, q, 8), kErrorSuccess);
  const uint8_t two[2] = {1, 2};
  r.WriteBinaryData("b", two, 2);
  r.WriteString("s", "ab");

  EXPECT_EQ(r.ReadInteger("d"), -5);
  EXPECT_TRUE(r.ReadBool("t"));
  EXPECT_EQ(r.GetDataType("d"), rdInteger);
  // Size is judged before type. The 8-byte "q" does not fit into the 4-byte integer, so getting
  // the data fails. The 2 bytes of "b" and the 3 bytes of "s" ("ab" and its NUL) do fit, and are
  // then refused for their type. A missing integer raises, unlike a missing string.
  struct Row {
    const char* name;
    const char* message;
  } rows[] = {
      {"q", "Failed to get data for 'q'"},  // longer than 4 bytes
      {"b", "Invalid data type for 'b'"},   // fits, but is no integer
      {"s", "Invalid data type for 's'"},
      {"missing", "Failed to get data for 'missing'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorOf([&] { r.ReadInteger(row.name); }), row.message);
  }
}

TEST_P(RegistryTest, FailuresRaiseTheirOwnMessagesAndQueriesNever) {
  TRegistry r(be_->Api());
  // No key open: writes raise, queries answer their failure value.
  EXPECT_EQ(ErrorOf([&] { r.WriteString("w", "x"); }), "Failed to set data for 'w'");
  EXPECT_EQ(r.GetDataSize("w"), -1);
  EXPECT_EQ(r.GetDataType("w"), rdUnknown);
  EXPECT_FALSE(r.ValueExists("w"));
  EXPECT_FALSE(r.DeleteValue("w"));
  TRegKeyInfo info;
  // A preset value proves that a failed query clears the structure, so a caller cannot mistake old
  // counts for an answer.
  info.SubKeyCount = 99;
  EXPECT_FALSE(r.GetKeyInfo(info));
  EXPECT_EQ(info.SubKeyCount, 0u);

  // A key opened read-only refuses writes.
  MakeKey("RO");
  ASSERT_TRUE(r.OpenKeyReadOnly(P("RO")));
  EXPECT_EQ(ErrorOf([&] { r.WriteInteger("w", 1); }), "Failed to set data for 'w'");

  TRegistry bad(be_->Api());
  // Root 0 is no usable root. CreateKey reports that by raising, while OpenKey and KeyExists
  // answer false, so callers have to handle the two ways differently.
  bad.SetRootKey(0);
  EXPECT_EQ(ErrorOf([&] { bad.CreateKey("X"); }), "Failed to create key X");
  EXPECT_FALSE(bad.OpenKey("X", true));
  EXPECT_FALSE(bad.KeyExists("X"));
}

// CreateKey resolves its path like OpenKey, "Sub" below the current key and the absolute path from
// the root, but keeps no handle to what it made. Writes that follow still go to A.
TEST_P(RegistryTest, CreateKeyLeavesTheCurrentKeyAlone) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("A"), true));
  RegKey before = r.CurrentKey;
  EXPECT_TRUE(r.CreateKey("Sub"));
  EXPECT_TRUE(r.CreateKey(P("Other")));
  EXPECT_EQ(r.CurrentKey, before);
  EXPECT_EQ(r.CurrentPath, Cur("A"));
  EXPECT_TRUE(Exists("A\\Sub"));
  EXPECT_TRUE(Exists("Other"));
}

TEST_P(RegistryTest, NamesAreListedAndValuesDeleted) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("L"), true));
  r.CreateKey("k2");
  r.CreateKey("K1");
  r.WriteString("a", "1");
  r.WriteInteger("b", 2);
  std::vector<std::string> keys, values;
  r.GetKeyNames(keys);
  r.GetValueNames(values);
  // The key names are compared unsorted, so this also pins their order: by name without regard to
  // case, K1 before k2. The value names are sorted first because their order is not part of the
  // rule.
  EXPECT_EQ(keys, (std::vector<std::string>{"K1", "k2"}));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
  TRegKeyInfo info;
  ASSERT_TRUE(r.GetKeyInfo(info));
  EXPECT_EQ(info.SubKeyCount, 2u);
  EXPECT_EQ(info.ValueCount, 2u);
  EXPECT_GE(info.MaxSubKeyNameLen, 2u);
  EXPECT_TRUE(r.DeleteValue("a"));
  EXPECT_FALSE(r.ValueExists("a"));
  EXPECT_FALSE(r.DeleteValue("a"));
}

// Names that the Win32 calls cut or that a trim would shorten, each beside the genuine name it
// hides behind: every read, write and deletion reaches exactly the one it names.
TEST_P(RegistryTest, NamesWithANulOrBlanksAreTheirOwnValuesAndKeys) {
  using namespace std::string_literals;
  // The s suffix builds each string with its full length; without it, the names holding a NUL
  // would be cut in the test itself and several would become equal.
  const std::vector<std::string> names = {"YtkUpd", "YtkUpd\0"s, "\0hidden"s, "YtkUpd ", " YtkUpd", "  ",
                                          "Ytk\0Upd"s};
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("N"), true));
  // The data carries the index of the name, so two names that end up on one value show as a wrong
  // number when read back.
  for (size_t i = 0; i < names.size(); ++i) r.WriteString(names[i], "C:\\f" + std::to_string(i) + ".exe");
  std::vector<std::string> listed;
  r.GetValueNames(listed);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed, want);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.ReadString(names[i]), "C:\\f" + std::to_string(i) + ".exe");
  }
  // Each deletion takes its own value and leaves every other.
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r.DeleteValue(names[i]));
    // After round i the names up to i are gone and the later ones remain. With i = 1, both
    // "YtkUpd" and its twin with a NUL are deleted, while "YtkUpd " and the rest must still be
    // there.
    for (size_t j = 0; j < names.size(); ++j) EXPECT_EQ(r.ValueExists(names[j]), j > i) << j;
  }

  const std::vector<std::string> keys = {"\0evil"s, "sib1", "sib2", "a", "a ", "ev\0il"s};
  for (const std::string& k : keys) {
    MakeKey("N\\" + k + "\\inner");
    TRegistry w(be_->Api());
    ASSERT_TRUE(w.OpenKey(P("N\\" + k), false));
    // Each key stores its own name in visible form. Opening the wrong neighbour, such as "a" for
    // "a ", is then seen in the value read back.
    w.WriteString("v", VisibleControlChars(k));
  }
  std::vector<std::string> subkeys;
  r.GetKeyNames(subkeys);
  EXPECT_EQ(subkeys.size(), keys.size());
  for (const std::string& k : keys) {
    SCOPED_TRACE(VisibleControlChars(k));
    TRegistry q(be_->Api());
    ASSERT_TRUE(q.OpenKeyReadOnly(P("N\\" + k)));
    EXPECT_EQ(q.ReadString("v"), VisibleControlChars(k));
    EXPECT_TRUE(q.KeyExists("inner"));
  }
  // One name starts with a NUL and the other ends in a blank. If either were cut or trimmed on the
  // way, the deletion could hit the parent N or the key "a" instead, which is why the neighbours
  // are checked afterwards.
  for (const std::string& gone : {"\0evil"s, "a "s}) {
    SCOPED_TRACE(VisibleControlChars(gone));
    EXPECT_TRUE(r.DeleteKey("\\" + Cur("N\\" + gone)));
    EXPECT_FALSE(Exists("N\\" + gone));
  }
  for (const char* kept : {"sib1", "sib2", "a"}) EXPECT_TRUE(Exists("N\\" + std::string(kept))) << kept;
  EXPECT_TRUE(Exists("N\\" + "ev\0il"s));
  // A value of a key whose path holds a NUL, through a relative path below the current key.
  ASSERT_TRUE(r.OpenKey("ev\0il\\inner"s, false));
  r.WriteString("x\0"s, "deep");
  EXPECT_EQ(r.ReadString("x\0"s), "deep");
  // The value just written is "x" followed by a NUL. Plain "x" was not written, so finding it
  // would mean the name had been cut.
  EXPECT_FALSE(r.ValueExists("x"));
}

// The sub-keys have to go before their parent, since the raw call refuses a key that still has
// any. Branches of different depth and a stored value are there to show that the whole tree is
// walked, and Keep shows that the walk stays below D.
TEST_P(RegistryTest, DeleteKeyRemovesAWholeTreeAndNothingOutsideIt) {
  MakeKey("D\\L1\\L2\\L3");
  MakeKey("D\\L1\\Other");
  MakeKey("Keep");
  {
    TRegistry r(be_->Api());
    ASSERT_TRUE(r.OpenKey(P("D\\L1\\L2\\L3"), false));
    r.WriteString("v", "x");
  }
  TRegistry r(be_->Api());
  EXPECT_TRUE(r.DeleteKey(P("D")));
  EXPECT_FALSE(Exists("D"));
  EXPECT_TRUE(Exists("Keep"));
  EXPECT_FALSE(r.DeleteKey(P("D")));
  EXPECT_FALSE(r.DeleteKey(P("Missing")));

  // Relative to the current key.
  MakeKey("R\\Sub\\Deeper");
  ASSERT_TRUE(r.OpenKey(P("R"), false));
  EXPECT_TRUE(r.DeleteKey("Sub"));
  EXPECT_FALSE(Exists("R\\Sub"));
  EXPECT_TRUE(Exists("R"));
}

// An empty path would resolve to the open key E, and a lone backslash to the root of the hive.
// Both are refused before anything is removed.
TEST_P(RegistryTest, DeleteKeyOfAnEmptyPathDeletesNothing) {
  MakeKey("E\\Child");
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("E"), false));
  EXPECT_FALSE(r.DeleteKey(""));
  EXPECT_FALSE(r.DeleteKey("\\"));
  EXPECT_TRUE(Exists("E\\Child"));
}

// The link lies inside the tree, not at its top. The deletion answers false and what is reached
// through the link stays.
TEST_P(RegistryTest, DeleteKeyDoesNotFollowLinkKeys) {
  MakeKey("T\\Link\\TargetContent");
  std::string why;
  ASSERT_TRUE(be_->MarkLink(Cur("T\\Link"), &why)) << why;
  TRegistry r(be_->Api());
  EXPECT_FALSE(r.DeleteKey(P("T")));
  EXPECT_TRUE(Exists("T\\Link\\TargetContent"));
}

// A user can make any key of the hive a link to a key of the machine: a change the finding named
// below the link's name would land in the target. Each is refused with one line naming the link;
// the link key itself, when it is the key to delete, goes as the link.
TEST_P(RegistryTest, ChangesStopAtALinkOnTheWayAndALinkKeyGoesAsTheLink) {
  // The keys and the value are made while L is still a plain key, since the changes tried later
  // are refused once it is a link.
  MakeKey("L\\Sub");
  {
    TRegistry w(be_->Api());
    ASSERT_TRUE(w.OpenKey(P("L\\Sub"), false));
    w.WriteString("keep", "v");
  }
  std::string why;
  ASSERT_TRUE(be_->MarkLink(Cur("L"), &why)) << why;
  std::vector<std::pair<std::string, int32_t>> lines;
  // The receiver holds a reference to the local list, so it is taken off again at the end of the
  // test, before the list goes out of scope.
  ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t l) { lines.emplace_back(t, l); });
  // Just the start of the line is compared: the link's path and the beginning of its target. The
  // rest of the target depends on the backend and the user.
  const std::string refusal = "$YTK7880 HKEY_CURRENT_USER\\" + Cur("L") + " $YTK7881 \\Registry\\";
  // Counts the error lines that begin with the refusal text, then empties the list so that each
  // case is judged by its own lines. Two refusals for one change fail as surely as none.
  auto refusedOnce = [&] {
    int n = 0;
    for (const auto& [text, level] : lines) n += text.rfind(refusal, 0) == 0 && level == kLogError;
    lines.clear();
    return n == 1;
  };
  const struct {
    const char* what;
    std::function<bool(TRegistry&)> change;
  } refused[] = {
      {"a value's key opened to change", [&](TRegistry& r) { return r.OpenKeyToChange(P("L\\Sub"), false); }},
      {"a key created behind it", [&](TRegistry& r) { return r.OpenKeyToChange(P("L\\New"), true); }},
      {"the link key opened to change", [&](TRegistry& r) { return r.OpenKeyToChange(P("L"), false); }},
      {"a key deleted behind it", [&](TRegistry& r) { return r.DeleteKey(P("L\\Sub")); }},
      {"a relative path from its parent",
       [&](TRegistry& r) { return r.OpenKey(P(""), false) && r.DeleteKey("L\\Sub"); }},
      // Keys opened the plain way, as readers and older callers open them, change no less safely.
      {"a value deleted in a key opened plainly",
       [&](TRegistry& r) { return r.OpenKey(P("L\\Sub"), false) && r.DeleteValue("keep"); }},
      {"a value written in a key opened plainly",
       [&](TRegistry& r) {
         if (!r.OpenKey(P("L\\Sub"), false)) return false;
         // WriteString reports by raising, so its outcome is turned into the bool the table
         // expects: the usual failure message gives false, meaning refused, and anything else
         // gives true.
         return ErrorOf([&] { r.WriteString("keep", "changed"); }) != "Failed to set data for 'keep'";
       }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    TRegistry r(be_->Api());
    EXPECT_FALSE(c.change(r));
    EXPECT_TRUE(r.LinkRefused);
    EXPECT_TRUE(refusedOnce());
  }
  EXPECT_FALSE(Exists("L\\New"));
  {
    TRegistry r(be_->Api());
    // Reading through a link is still allowed; the refusal concerns changes. This is also how the
    // test sees that none of the refused calls altered the value.
    ASSERT_TRUE(r.OpenKeyReadOnly(P("L\\Sub")));
    EXPECT_EQ(r.ReadString("keep"), "v") << "what lies behind the link is untouched";
  }
  // A plain key beside it is changed as ever.
  MakeKey("Plain");
  {
    TRegistry r(be_->Api());
    EXPECT_TRUE(r.OpenKeyToChange(P("Plain\\Made"), true));
    EXPECT_FALSE(r.LinkRefused);
    EXPECT_EQ(r.CurrentPath, Cur("Plain\\Made"));
  }
  EXPECT_TRUE(Exists("Plain\\Made"));
  TRegistry r(be_->Api());
  // Here the link is the last part of the path and not on the way to it, so the key itself is
  // removed and its target is not entered.
  EXPECT_TRUE(r.DeleteKey(P("L")));
  bool link = true;
  // The return code decides here: asking about a key that no longer exists must fail. The flag is
  // just a place for the answer.
  EXPECT_NE(be_->Api().IsLinkKey(kHkeyCurrentUser, Cur("L"), 0, &link), kErrorSuccess) << "the link is gone";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().first.rfind("$YTK7882 HKEY_CURRENT_USER\\" + Cur("L") + " $YTK7881 \\Registry\\", 0), 0u);
  ThreadCtx().Logger->SetOnLog(nullptr);
}

TEST(RegistrySystemLinks, OnlyTheLinksWindowsKeepsArePassedThrough) {
  const std::string sid = "S-1-5-21-1-2-3-1001";
  // A link passes when its own place and its target fit together; one half is not enough.
  // CurrentControlSet may lead to a numbered control set but not to a key below it, and a user's
  // Classes link must lead to the _Classes key of the same SID. Upper and lower case do not
  // matter, as the first row shows.
  const struct {
    std::string link, target;
    bool system;
  } cases[] = {
      {"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", "\\Registry\\Machine\\System\\ControlSet001", true},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", "\\Registry\\Machine\\Software\\Evil", false},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet", "\\Registry\\Machine\\System\\ControlSet001\\Services", false},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       "\\Registry\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\0001", true},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet002\\Hardware Profiles\\Current",
       "\\Registry\\Machine\\System\\ControlSet002\\Hardware Profiles\\0001", true},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current",
       "\\Registry\\Machine\\System\\ControlSet001\\Services\\0001", false},
      {"\\REGISTRY\\USER\\" + sid + "\\Software\\Classes", "\\REGISTRY\\USER\\" + sid + "_Classes", true},
      // Another user's classes, a key of the user's own hive, or the machine's classes: a user's doing.
      {"\\REGISTRY\\USER\\" + sid + "\\Software\\Classes", "\\REGISTRY\\USER\\S-1-5-18_Classes", false},
      {"\\REGISTRY\\USER\\" + sid + "\\Software\\Classes", "\\REGISTRY\\MACHINE\\SOFTWARE\\Classes", false},
      {"\\REGISTRY\\USER\\" + sid + "\\Software\\YtkL", "\\REGISTRY\\USER\\" + sid + "_Classes", false},
      {"\\REGISTRY\\USER\\" + sid + "\\Software\\Classes\\exefile", "\\REGISTRY\\USER\\" + sid + "_Classes", false},
      {"\\REGISTRY\\MACHINE\\SOFTWARE\\Wow6432Node\\Classes", "\\REGISTRY\\MACHINE\\SOFTWARE\\Classes\\Wow6432Node",
       true},
      {"\\REGISTRY\\MACHINE\\SOFTWARE\\Wow6432Node\\Classes", "\\REGISTRY\\USER\\" + sid + "_Classes", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    EXPECT_EQ(IsSystemRegistryLink(c.link, c.target), c.system);
  }
}

TEST_P(RegistryTest, MoveKeyCopiesEveryValueWithItsOwnTypeAndBytes) {
  // The types include ones TRegistry has no own writer for in these tests, an unnamed default
  // value and two values with no data at all. A copy made through typed reads would lose or change
  // some of them.
  struct Val {
    const char* name;
    uint32_t type;
    std::string data;
  } vals[] = {
      {"", kRegSz, std::string("default\0", 8)},
      {"sz", kRegSz, std::string("text\0", 5)},
      {"exp", kRegExpandSz, std::string("%windir%\0", 9)},
      {"dw", kRegDword, std::string("\x01\x02\x03\x04", 4)},
      {"be", kRegDwordBigEndian, std::string("\x00\x00\x00\x07", 4)},
      {"qw", kRegQword, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"multi", kRegMultiSz, std::string("a\0b\0\0", 5)},
      {"none0", kRegNone, std::string()},
      {"bin0", kRegBinary, std::string()},
      {"res", kRegResourceList, std::string("\x01\x00\x00\x00", 4)},
  };
  {
    TRegistry r(be_->Api());
    ASSERT_TRUE(r.OpenKey(P("M\\Src\\Sub\\Deep"), true));
    r.WriteString("deep", "d");
    ASSERT_TRUE(r.OpenKey(P("M\\Src"), false));
    // The raw call stores type and bytes exactly as listed, without the closing NUL or conversion
    // that the typed writers add.
    for (const Val& v : vals)
      ASSERT_EQ(r.Api().SetValue(r.CurrentKey, v.name, v.type, v.data.data(), static_cast<uint32_t>(v.data.size())),
                kErrorSuccess);
  }
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("M"), false));
  EXPECT_TRUE(r.MoveKey("Src", "Dst", true));
  EXPECT_EQ(r.CurrentPath, Cur("M")) << "the caller's current key is unchanged";
  EXPECT_FALSE(Exists("M\\Src"));
  ASSERT_TRUE(r.OpenKey(P("M\\Dst"), false));
  for (const Val& v : vals) {
    SCOPED_TRACE(v.name);
    // The odd start type shows whether the query filled it in. The size goes in as the room in buf
    // and comes back as the length stored, which is 0 for "none0" and "bin0".
    uint32_t type = 0xDEADBEEF, size = 64;
    char buf[64];
    ASSERT_EQ(r.Api().QueryValue(r.CurrentKey, v.name, &type, buf, &size), kErrorSuccess);
    EXPECT_EQ(type, v.type);
    EXPECT_EQ(std::string(buf, size), v.data);
  }
  ASSERT_TRUE(r.OpenKey("Sub\\Deep", false));
  EXPECT_EQ(r.ReadString("deep"), "d");
}

TEST_P(RegistryTest, MoveKeyOntoAnExistingKeyChangesNothing) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey(P("S"), true));
  r.WriteString("from", "s");
  ASSERT_TRUE(r.OpenKey(P("T"), true));
  r.WriteString("to", "t");
  r.CloseKey();
  // An existing target is refused as a whole and not merged, so neither side gains or loses a
  // value.
  EXPECT_FALSE(r.MoveKey(P("S"), P("T"), true)) << "the target exists";
  ASSERT_TRUE(r.OpenKey(P("S"), false));
  EXPECT_EQ(r.ReadString("from"), "s");
  ASSERT_TRUE(r.OpenKey(P("T"), false));
  EXPECT_FALSE(r.ValueExists("from"));
  EXPECT_EQ(r.ReadString("to"), "t");

  // Missing source: nothing is created.
  EXPECT_FALSE(r.MoveKey(P("Nope"), P("New"), true));
  EXPECT_FALSE(Exists("New"));
  // Into itself: refused, the source stays.
  EXPECT_FALSE(r.MoveKey(P("S"), P("S\\Inner"), true));
  EXPECT_TRUE(Exists("S"));
  EXPECT_FALSE(Exists("S\\Inner"));
  // Without Delete both stay.
  EXPECT_TRUE(r.MoveKey(P("S"), P("Copy"), false));
  EXPECT_TRUE(Exists("S"));
  EXPECT_TRUE(Exists("Copy"));
}

TEST_P(RegistryTest, MoveKeyKeepsTheSourceWhenPartOfItCouldNotBeCopied) {
  MakeKey("P\\Src\\Open");
  MakeKey("P\\Src\\Locked");
  std::string why;
  // With nothing but the right to query values, the sub-keys of Locked cannot be listed, so it
  // cannot be copied in full. A backend that cannot set such a limit skips the test and gives its
  // reason.
  if (!be_->RestrictKey(Cur("P\\Src\\Locked"), kKeyQueryValue, &why)) GTEST_SKIP() << why;
  TRegistry r(be_->Api());
  EXPECT_FALSE(r.MoveKey(P("P\\Src"), P("P\\Dst"), true)) << "the copy is incomplete";
  // The part that could be copied stays in the target; the move does not roll it back. The source
  // is therefore still the one complete tree.
  EXPECT_TRUE(Exists("P\\Dst\\Open"));
  EXPECT_TRUE(Exists("P\\Src")) << "the source stays while its copy is incomplete";
}

// Between the scan and the move, the user can swap any key of it for a link to a key of the
// machine: the move would copy the link's target, or make and fill keys where it points. Each is
// refused with one line naming the link, before anything changes.
TEST_P(RegistryTest, MoveKeyStopsAtALinkAndChangesNothing) {
  // The link is placed in turn on the source, on its way, on the target, on the target's way and
  // deep inside the source tree. The last kind means the whole source has to be looked through
  // before the first key is created.
  const struct {
    const char* what;
    const char* link;  // below the case's key; made a link after the keys are filled
    const char* from;
    const char* to;
  } cases[] = {
      {"the source is a link", "Run\\Item", "Run\\Item", "Run-\\Item"},
      {"the twin parent is a link", "Run-", "Run\\Item", "Run-\\Item"},
      {"the live key is a link when switching back on", "Run", "Run-\\Off", "Run\\Off"},
      {"a key on the source's way is a link", "Run-", "Run-\\Off", "Run\\Off"},
      {"the target itself is a link", "Run-\\Item", "Run\\Item", "Run-\\Item"},
      {"a sub-key of the source is a link", "Run\\Item\\Sub", "Run\\Item", "Run-\\Item"},
      {"a key deep in the source tree is a link", "Run\\Item\\Sub\\Deep", "Run\\Item", "Run-\\Item"},
  };
  std::vector<std::pair<std::string, int32_t>> lines;
  ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t l) { lines.emplace_back(t, l); });
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works below its own key, C0, C1 and so on, so a link made for one case cannot
    // stand in the way of the next.
    const std::string at = "C" + std::to_string(n++) + "\\";
    {
      TRegistry w(be_->Api());
      for (const char* k : {"Run\\Item", "Run\\Item\\Sub", "Run\\Item\\Sub\\Deep", "Run-\\Off\\Sub"}) {
        ASSERT_TRUE(w.OpenKey(P(at + k), true));
        w.WriteString("v", k);
      }
      // A key must exist before it can be made a link. It is made for this case alone, because in
      // the others an existing target would be a reason of its own to refuse the move.
      if (std::string(c.link) == "Run-\\Item") {
        ASSERT_TRUE(w.OpenKey(P(at + c.link), true));
      }
    }
    std::string why;
    ASSERT_TRUE(be_->MarkLink(Cur(at + c.link), &why)) << why;
    TRegistry snap(be_->Api());
    // Taken after the link is made and before the move, so the comparison at the end shows what
    // the move did and nothing else.
    const std::vector<std::string> before = ytktest::RegistryTreeText(snap, P(at.substr(0, at.size() - 1)));
    lines.clear();
    TRegistry r(be_->Api());
    EXPECT_FALSE(r.MoveKey(P(at + c.from), P(at + c.to), true));
    EXPECT_TRUE(r.LinkRefused);
    const std::string refusal = "$YTK7880 HKEY_CURRENT_USER\\" + Cur(at + c.link) + " $YTK7881 \\Registry\\";
    int refusals = 0;
    for (const auto& [text, level] : lines) refusals += text.rfind(refusal, 0) == 0 && level == kLogError;
    EXPECT_EQ(refusals, 1);
    // The refusal must be the one line logged, so a second message about the same failed move also
    // fails the case.
    EXPECT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front().first);
    EXPECT_EQ(ytktest::RegistryTreeText(snap, P(at.substr(0, at.size() - 1))), before) << "nothing changed";
  }
  // A plain key beside them moves as ever, with no refusal.
  MakeKey("Plain\\Run\\Item\\Sub");
  lines.clear();
  TRegistry r(be_->Api());
  EXPECT_TRUE(r.MoveKey(P("Plain\\Run\\Item"), P("Plain\\Run-\\Item"), true));
  EXPECT_FALSE(r.LinkRefused);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(Exists("Plain\\Run-\\Item\\Sub"));
  EXPECT_FALSE(Exists("Plain\\Run\\Item"));
  ThreadCtx().Logger->SetOnLog(nullptr);
}

TEST_P(RegistryTest, ReadOnlyOpenFallsBackToTheMaskTheKeyGrants) {
  MakeKey("Q");
  std::string why;
  // KEY_ALL_ACCESS and the usual read mask both ask for more than this grants, so the read-only
  // open succeeds only by trying a narrower mask.
  if (!be_->RestrictKey(Cur("Q"), kKeyQueryValue, &why)) GTEST_SKIP() << why;
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKeyReadOnly(P("Q")));
  // Access takes over the mask that worked, with the object's extra bits still in it. KeyExists
  // below must not disturb it.
  EXPECT_EQ(r.Access, kKeyQueryValue | r.ExtraAccess);
  EXPECT_EQ(r.CurrentPath, Cur("Q"));
  r.CloseKey();
  r.KeyExists(P("Q"));
  EXPECT_EQ(r.Access, kKeyQueryValue | r.ExtraAccess);
  // The granted mask stays for later opens.
  TRegistry other(be_->Api());
  EXPECT_FALSE(other.OpenKey(P("Q"), false)) << "KEY_ALL_ACCESS is refused";
  // The same call fails on a new object, which asks for full access, and works here because this
  // object goes on using the mask it was granted.
  EXPECT_TRUE(r.OpenKey(P("Q"), false));
}

TEST_P(RegistryTest, ExtraAccessBitsGoIntoEveryMask) {
  // Declared before the global is changed, so the original bits come back however the test ends.
  ExtraAccessScope keep;
  MakeKey("X");
  RegistryExtraAccess = kKeyWow64_64Key;
  RecordingApi rec(be_->Api());
  TRegistry r(rec);
  EXPECT_EQ(r.ExtraAccess, 0x100u);
  // Full access 0xF003F combined with the 64-bit view bit 0x100 gives 0xF013F. In the same way the
  // read mask 0x20019 becomes 0x20119.
  EXPECT_EQ(r.Access, 0xF013Fu);
  ASSERT_TRUE(r.OpenKeyReadOnly(P("X")));
  ASSERT_FALSE(rec.opens.empty());
  EXPECT_EQ(rec.opens.front(), 0x20119u);
  EXPECT_EQ(r.Access, 0x20119u);
  r.SetAccess(kKeyAllAccess);
  EXPECT_EQ(r.Access, 0xF013Fu);
  rec.opens.clear();
  r.KeyExists(P("X"));
  // KeyExists opens once with a narrower mask of its own, 0x20009 and the view bit, and leaves
  // Access as it was.
  EXPECT_EQ(rec.opens, (std::vector<uint32_t>{0x20109u}));
  r.CreateKey(P("X\\Y"));
  EXPECT_EQ(rec.creates.back(), 0xF013Fu);
  r.DeleteKey(P("X"));
  // The delete acts on the key it opens, so the view travels in that open.
  ASSERT_FALSE(rec.asIsOpens.empty());
  // Only the view bits are compared, since the other rights a deletion asks for are not the point
  // here.
  EXPECT_EQ(rec.asIsOpens.back() & kKeyWow64Res, 0x100u) << "the delete honours the view";

  // An object takes the bits when it is created; later changes do not reach it.
  RegistryExtraAccess = kKeyWow64_32Key;
  EXPECT_EQ(r.ExtraAccess, 0x100u);
  TRegistry later(rec);
  EXPECT_EQ(later.Access, kKeyAllAccess | 0x200u);
}

// The backend's name ends each test name, so a failure shows which registry it came from. On
// Windows the whole suite runs against both.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryTest, ::testing::ValuesIn(RegistryBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// The handle to A\B stays open while its key is deleted. Its use then fails with the deleted-key
// code, but it still counts as open until it is closed, so callers owe the CloseKey even then.
TEST(MemRegistry, HandlesOfADeletedKeyAnswerKeyDeleted) {
  MemRegistryApi api;
  RegKey h = 0;
  ASSERT_EQ(api.CreateKey(kHkeyCurrentUser, "A\\B", kKeyAllAccess, &h, nullptr), kErrorSuccess);
  EXPECT_EQ(api.DeleteKey(kHkeyCurrentUser, "A", 0), kErrorAccessDenied) << "a key with sub-keys stays";
  ASSERT_EQ(api.DeleteKey(kHkeyCurrentUser, "A\\B", 0), kErrorSuccess);
  uint32_t size = 0;
  EXPECT_EQ(api.QueryValue(h, "", nullptr, nullptr, &size), kErrorKeyDeleted);
  EXPECT_EQ(api.CloseKey(h), kErrorSuccess);
  EXPECT_EQ(api.OpenHandleCount(), 0u);
}

TEST(MemRegistry, TheClassLeavesNoHandleOpen) {
  MemRegistryApi api;
  {
    TRegistry r(api);
    ASSERT_TRUE(r.OpenKey("\\S\\A\\B", true));
    r.WriteString("v", "1");
    r.KeyExists("\\S\\A");
    r.MoveKey("\\S\\A", "\\S\\C", true);
    r.DeleteKey("\\S\\C");
    // The object leaves the scope with this key still open, so its destructor has to close it. The
    // count of 0 also covers the handles that KeyExists, MoveKey and DeleteKey use inside.
    r.OpenKeyReadOnly("\\S");
  }
  EXPECT_EQ(api.OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace ytktest
