// The registry, shutdown, self-guard, backup-file and XML-list families over the in-memory
// registry: value types and conversions, reads of the wrong type, exact key names, the
// VirtualStore redirection, exports, class removal, and undo of a script's changes.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/files/qxml.h"
#include "engine/RegistrySnapshot.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"

namespace ytktest {
namespace {

// Scripts are run as text against an in-memory registry, and the tests then check what they
// returned, what they logged and what the registry holds afterwards. The fixture makes its
// registry the process default, so script functions and the C++ helpers below work on the same
// data. The usual path is to plant keys with the helpers, run a script, then read raw bytes or
// take a snapshot instead of trusting the script's own answer. Tests about undo also install a
// backup engine and take it out again before judging the result. The report and shutdown tests use
// the plain script host, because the state they share is the global context and a replaceable
// function.
const char* const kKey = "Software\\YtkScriptReg";

class ScriptRegistryTest : public ScriptHostTest {
 protected:
  // The base is set up first and the registry swapped second; TearDown undoes these in reverse.
  // The previous default is kept in prev_, so a test leaves the process as it found it.
  void SetUp() override {
    ScriptHostTest::SetUp();
    prev_ = ytk::SetDefaultRegistryApi(&mem);
  }
  void TearDown() override {
    ytk::SetDefaultRegistryApi(prev_);
    // The flag is global. Resetting it here covers a test that returns early from a failed ASSERT
    // while the redirection is still on; without it later tests would have their machine deletions
    // redirected.
    ytk::ScriptVirtualStore = false;
    ScriptHostTest::TearDown();
  }
  // The type and bytes of a value; type 0xFFFF when it cannot be read.
  std::pair<uint32_t, std::string> Raw(const std::string& key, const std::string& name,
                                       ytk::RootKey root = ytk::kHkeyCurrentUser) {
    // No registry is passed to the object, so it works on the current default, which a test may
    // have swapped. A failed read puts the type back to 0xFFFF, since ReadRawValue takes it by
    // reference and could have changed it. The bytes come back raw, with the ending NUL of a
    // string included: "v" reads as two bytes.
    ytk::TRegistry r;
    r.SetRootKey(root);
    uint32_t type = 0xFFFF;
    std::string bytes;
    if (!r.OpenKeyReadOnly(key) || !r.ReadRawValue(name, type, bytes)) type = 0xFFFF;
    return {type, bytes};
  }
  // Opens the key with creation on and writes a string value. With both name and value empty only
  // the key is made. A name with an empty value still writes an empty string, and an empty name
  // with a text writes the default value. ASSERT_TRUE leaves just this helper on failure, not the
  // calling test.
  void Put(ytk::RootKey root, const std::string& key, const std::string& name, const std::string& value) {
    ytk::TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    if (!name.empty() || !value.empty()) r.WriteString(name, value);
  }
  bool KeyExists(ytk::RootKey root, const std::string& key) {
    ytk::TRegistry r;
    r.SetRootKey(root);
    return r.KeyExists(key);
  }

  // Lives as long as the fixture object, and gtest builds a new one for each test, so every test
  // starts with an empty registry. It is open to the tests because backup engines are built over
  // it.
  ytk::MemRegistryApi mem;

 private:
  ytk::IRegistryApi* prev_ = nullptr;
};

// The four bytes as they lie in memory, which is how a DWORD value is stored: 31 becomes 1F 00 00
// 00 on a little-endian machine.
std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Each row gives a type name, a value and the exact bytes that must be stored. Type names are
// accepted in either case and with blanks around them. A DWORD text may be hexadecimal with 0x or
// $, 'abc' is written as 0, and '-2' wraps to 0xFFFFFFFE. The multi-string 'a'#0'bc'#0 is five
// characters and is stored with one more NUL, six bytes in all.
TEST_F(ScriptRegistryTest, ParamWriteTypesAndConversions) {
  const struct {
    const char* type;
    const char* value;  // a Pascal expression
    bool result;
    uint32_t regType;   // 0xFFFF: nothing written
    // A std::string with an explicit length is needed for the rows with NUL bytes; a plain C
    // string would be cut at the first one.
    std::string bytes;
  } cases[] = {
      {"reg_dword ", "'0x1F'", true, ytk::kRegDword, Dword(31)},
      {"REG_DWORD", "' $ff '", true, ytk::kRegDword, Dword(255)},
      {"REG_DWORD", "'abc'", true, ytk::kRegDword, Dword(0)},
      {"REG_DWORD", "'-2'", true, ytk::kRegDword, Dword(0xFFFFFFFEu)},
      {"REG_SZ", "'a b'", true, ytk::kRegSz, std::string("a b\0", 4)},
      {" reg_expand_sz", "'%WinDir%'", true, ytk::kRegExpandSz, std::string("%WinDir%\0", 9)},
      {"REG_MULTI_SZ", "'a'#0'bc'#0", true, ytk::kRegMultiSz, std::string("a\0bc\0\0", 6)},
      {"REG_BINARY", "'01, 02,zz,03'", true, ytk::kRegBinary, std::string("\x01\x02", 2)},
      {"REG_QWORD", "'5'", false, 0xFFFF, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.type) + " " + tc.value);
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    // Each case starts without the key. Otherwise the value "v" of the row before would still be
    // there, and the row that must write nothing could not be told from one that wrote.
    r.DeleteKey(kKey);
    log.clear();
    EXPECT_EQ(Out(std::string("OutRes := BoolToStr(RegKeyParamWrite('HKCU', '") + kKey + "', 'v', '" + tc.type +
                  "', " + tc.value + "), true)"),
              tc.result ? "True" : "False");
    const auto got = Raw(kKey, "v");
    EXPECT_EQ(got.first, tc.regType);
    if (tc.regType != 0xFFFF) {
      // Compared as hexadecimal text so that a mismatch in NUL or control bytes can be read in the
      // failure message.
      EXPECT_EQ(HexBytes(got.second), HexBytes(tc.bytes));
    }
    // Only a value written is logged as written, a type the function does not know as an error;
    // the binary write names the root as the script gave it.
    const std::string root = std::string(tc.type) == "REG_BINARY" ? "HKCU" : "HKEY_CURRENT_USER";
    EXPECT_EQ(LinesWith(log, "$YTK0413 v $YTK0339 " + root + "\\" + kKey), tc.result ? 1 : 0);
    EXPECT_EQ(LinesWith(log, "$YTK5504 "), tc.result ? 0 : 1);
  }
  // The procedures.
  EXPECT_TRUE(Run(std::string("begin RegKeyStrParamWrite('HKEY_CURRENT_USER', '") + kKey +
                  "', 's', 'text'); RegKeyIntParamWrite('hkcu', '" + kKey + "', 'i', 4294967295);" +
                  " RegKeyBinParamWrite('HKCU', '" + kKey + "', 'b', '100') end."));
  EXPECT_EQ(Raw(kKey, "s").first, ytk::kRegSz);
  // 4294967295 is the largest unsigned 32-bit number and has to arrive whole, with no clamping to
  // the signed range.
  EXPECT_EQ(Raw(kKey, "i").second, Dword(0xFFFFFFFFu));
  EXPECT_EQ(Raw(kKey, "b").second, std::string(1, '\0'));  // only the low byte of "100"
  EXPECT_EQ(LinesWith(log, std::string("$YTK0413 i $YTK0339 hkcu\\") + kKey), 1);  // the root as given
}

// The unnamed (default) value is named "@" in the lines that say what was written or deleted,
// as a registry export names it, never as an empty word between two blanks.
TEST_F(ScriptRegistryTest, TheDefaultValueIsNamedAtSign) {
  const std::string k = std::string("'") + kKey + "'";
  // All five calls address the same unnamed value: four writes through the four different
  // functions, each over the one before, then one delete. That is why four lines of writing and a
  // single line of deletion are expected.
  EXPECT_TRUE(Run("begin RegKeyStrParamWrite('HKCU', " + k + ", '', 'a'); RegKeyIntParamWrite('HKCU', " + k +
                  ", '', 1); RegKeyParamWrite('HKCU', " + k + ", '', 'REG_SZ', 'b'); RegKeyBinParamWrite('HKCU', " + k +
                  ", '', '01'); RegKeyParamDel('HKCU', " + k + ", '') end."));
  EXPECT_EQ(LinesWith(log, "$YTK0413 @ $YTK0339 "), 4);
  EXPECT_EQ(LinesWith(log, "$YTK0418 @ $YTK0339 HKEY_CURRENT_USER\\" + std::string(kKey)), 1);
  // An empty name would leave the code and the next word parted by two blanks, so this pattern
  // catches any line that forgot the sign.
  EXPECT_EQ(LinesWith(log, "$YTK0413  "), 0);
  EXPECT_EQ(LinesWith(log, "$YTK0418  "), 0);
}

// The parser needs no registry, so there is no fixture. Pieces are parted by commas, trimmed and
// read as hexadecimal in either case; the first piece that cannot be read ends the list and the
// bytes before it are kept. An empty piece counts as unreadable, so "01,,02" gives one byte. The $
// prefix that a DWORD text may carry is not accepted here.
TEST(ScriptRegistryBinary, HexListReadsUpToTheFirstBadPiece) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"01, 02,zz,03", std::string("\x01\x02", 2)},
      {"", ""},
      {"zz", ""},
      {"100", std::string(1, '\0')},
      {" a , B ,ff", "\x0a\x0b\xff"},
      {"01,,02", "\x01"},
      {"$01", ""},
      {"123456789", ""},  // more than a 32-bit number
  };
  for (const auto& tc : cases) EXPECT_EQ(HexBytes(ytk::ParseRegBinaryList(tc.text)), HexBytes(tc.bytes)) << tc.text;
}

// 'zz' parses to no bytes at all. The write must then give up before it opens the key with
// creation, or an empty key would be left behind by a call that returned false.
TEST_F(ScriptRegistryTest, BinaryWriteOfNoBytesWritesNothing) {
  EXPECT_EQ(Out(std::string("OutRes := BoolToStr(RegKeyParamWrite('HKCU', '") + kKey +
                "', 'b', 'REG_BINARY', 'zz'), true)"),
            "False");
  EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, kKey));  // not even the key is created
  EXPECT_EQ(LinesWith(log, "$YTK0413"), 0);
}

TEST_F(ScriptRegistryTest, ReadsOfTheWrongTypeOrMissingPlaces) {
  Put(ytk::kHkeyCurrentUser, kKey, "s", "12");
  ASSERT_TRUE(Run(std::string("begin RegKeyIntParamWrite('HKCU', '") + kKey + "', 'd', 7) end."));
  const std::string k = std::string("'") + kKey + "'";
  // The number read answers -1 for every failure. In order: a real DWORD gives 7, the string "12"
  // is not converted, then come a key that does not exist, an unknown root and a blank key.
  EXPECT_EQ(Out("OutRes := IntToStr(RegKeyIntParamRead('HKCU', " + k + ", 'd')) + ',' + "
                "IntToStr(RegKeyIntParamRead('HKCU', " + k + ", 's')) + ',' + "
                "IntToStr(RegKeyIntParamRead('HKCU', 'Software\\Nothing', 'd')) + ',' + "
                "IntToStr(RegKeyIntParamRead('XYZ', " + k + ", 'd')) + ',' + "
                "IntToStr(RegKeyIntParamRead('HKCU', '  ', 'd'))"),
            "7,-1,-1,-1,-1");
  // The string read answers with an empty text in the same situations, so the three separators
  // stand side by side after "12". A DWORD is not turned into text either.
  EXPECT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', " + k + ", 's') + '|' + RegKeyStrParamRead('HKCU', " + k +
                ", 'd') + '|' + RegKeyStrParamRead('HKCU', " + k + ", 'none') + '|' + RegKeyStrParamRead('XYZ', " +
                k + ", 's')"),
            "12|||");
  // The root name is trimmed and compared without regard to case, here as the long form in lower
  // case. The last check asks for the same path under another root, where it must not be found.
  EXPECT_EQ(Out("OutRes := BoolToStr(RegKeyParamExists('HKCU', " + k + ", 's'), true) + BoolToStr(RegKeyParamExists('HKCU', " +
                k + ", 'x'), true) + BoolToStr(RegKeyExists(' hkey_current_user ', " + k +
                "), true) + BoolToStr(RegKeyExists('HKU', " + k + "), true)"),
            "TrueFalseTrueFalse");
}

// SOFTWAREXY is planted so that a comparison by prefix would show itself: "SOFTWAREX" begins an
// existing name but is no key. Case is ignored and one slash at the end, of either kind, is
// dropped. A blank key and a lone backslash are answered with false instead of standing for the
// root.
TEST_F(ScriptRegistryTest, ExactKeyExistenceComparesWholeNames) {
  Put(ytk::kHkeyLocalMachine, "SOFTWAREXY", "", "");
  Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Vendor\\App", "", "");
  const struct {
    const char* key;
    bool exists;
  } cases[] = {
      {"SOFTWARE\\", true},   {"software", true},      {"SOFTWAREX", false},      {"SOFTWARE\\Vendor\\app/", true},
      {"SOFTWARE\\Vend", false}, {"  ", false},        {"\\", false},             {"SOFTWARE\\Vendor\\App\\X", false},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(Out(std::string("OutRes := BoolToStr(RegKeyExistsEx('HKLM', '") + tc.key + "'), true)"),
              tc.exists ? "True" : "False")
        << tc.key;
}

TEST_F(ScriptRegistryTest, KeyCreateDeleteAndValueDeleteLogWhatHappened) {
  const std::string k = std::string("'") + kKey + "\\Sub'";
  // One call makes both the key and its parent, as neither exists before. The delete that follows
  // finds no such value and must stay silent.
  EXPECT_TRUE(Run("begin RegKeyCreate('HKCU', " + k + "); RegKeyParamDel('HKCU', " + k + ", 'none') end."));
  EXPECT_TRUE(KeyExists(ytk::kHkeyCurrentUser, std::string(kKey) + "\\Sub"));
  EXPECT_EQ(LinesWith(log, std::string("$YTK0414 HKEY_CURRENT_USER\\") + kKey + "\\Sub"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK0418"), 0);  // only what was deleted is logged
  Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\Sub", "v", "1");
  EXPECT_TRUE(Run("begin RegKeyParamDel('HKCU', " + k + ", 'v'); RegKeyDel('HKCU', '" + kKey + "'); "
                  "RegKeyDel('HKCU', '" + kKey + "') end."));
  EXPECT_EQ(LinesWith(log, std::string("$YTK0418 v $YTK0339 HKEY_CURRENT_USER\\") + kKey + "\\Sub"), 1);
  // The key is deleted twice in the script but logged once, because the second call finds nothing.
  // The first one takes the subkey "Sub" along with it.
  EXPECT_EQ(LinesWith(log, std::string("$YTK0417 HKEY_CURRENT_USER\\") + kKey), 1);
  EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, kKey));
  // An empty key never reaches the root's content.
  Put(ytk::kHkeyCurrentUser, "Keep", "", "");
  EXPECT_TRUE(Run("begin RegKeyDel('HKCU', '  '); RegKeyDel('HKCU', '\\') end."));
  EXPECT_TRUE(KeyExists(ytk::kHkeyCurrentUser, "Keep"));
}

// The cure lines a report builds name keys and values as they are: "a " is not "a", "YtkUpd " and
// "YtkUpd" + NUL are not "YtkUpd". Each line acts on its own name and leaves the genuine one.
TEST_F(ScriptRegistryTest, CureLinesActOnTheNameAsWrittenBlanksAndNulIncluded) {
  using namespace std::string_literals;
  const std::string base = std::string(kKey) + "\\Run";
  // The s suffix keeps the NUL inside the name; a plain literal would end at it and "YtkUpd" would
  // be in the list twice. The genuine name comes first, which the order of deletion below relies
  // on.
  const std::vector<std::string> names = {"YtkUpd", "YtkUpd ", " YtkUpd", "  ", "YtkUpd\0"s, "\0hidden"s};
  // Each value holds the visible form of its own name, so a read that lands on a neighbour returns
  // the wrong text.
  for (const std::string& n : names) Put(ytk::kHkeyCurrentUser, base, n, "C:\\" + ytk::VisibleControlChars(n) + ".exe");
  // Builds a Pascal literal through the same helper for keys and names, so blanks and NUL reach
  // the script as part of the text.
  auto lit = [](const std::string& text) { return "'" + ytk::PascalLiteralBody(text) + "'"; };
  // Counts down over an unsigned index: the test compares before the decrement, so the body sees 5
  // down to 0 and never wraps. Going backwards keeps the genuine name until last, so a delete that
  // trimmed its argument would take it too early.
  for (size_t i = names.size(); i-- > 0;) {
    SCOPED_TRACE(ytk::VisibleControlChars(names[i]));
    EXPECT_EQ(Out("OutRes := RegKeyStrParamRead('HKCU', " + lit(base) + ", " + lit(names[i]) + ")"),
              "C:\\" + ytk::VisibleControlChars(names[i]) + ".exe");
    ASSERT_TRUE(Run("begin RegKeyParamDel('HKCU', " + lit(base) + ", " + lit(names[i]) + "); end."));
    // After name i is deleted just the names before it may still be readable. With i at 1, "YtkUpd
    // " has gone and "YtkUpd" alone is left.
    for (size_t j = 0; j < names.size(); ++j) EXPECT_EQ(Raw(base, names[j]).first != 0xFFFF, j < i) << j;
  }
  // A key with a blank at its end beside the genuine key.
  for (const char* k : {"a", "a "}) Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\" + k, "v", k);
  ASSERT_TRUE(Run("begin RegKeyParamDel('HKCU', " + lit(std::string(kKey) + "\\a ") + ", 'v'); end."));
  EXPECT_EQ(Raw(std::string(kKey) + "\\a ", "v").first, 0xFFFFu);
  EXPECT_EQ(Raw(std::string(kKey) + "\\a", "v").second, std::string("a\0", 2));
  // Deleting its one value leaves the key itself in place, and the exact lookup finds it with the
  // blank kept.
  EXPECT_EQ(Out("OutRes := BoolToStr(RegKeyExistsEx('HKCU', " + lit(std::string(kKey) + "\\a ") + "), true)"), "True");
  ASSERT_TRUE(Run("begin RegKeyDel('HKCU', " + lit(std::string(kKey) + "\\a ") + "); end."));
  EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, std::string(kKey) + "\\a "));
  EXPECT_TRUE(KeyExists(ytk::kHkeyCurrentUser, std::string(kKey) + "\\a"));
}

TEST_F(ScriptRegistryTest, VirtualStoreRedirectsMachineSoftwareDeletions) {
  // The redirected place of HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\App: the part from SOFTWARE on is
  // appended below the user's VirtualStore\MACHINE key.
  const std::string store = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Vendor\\App";
  // The same application key is planted in both places, so the test can see which of the two a
  // deletion reached. The SYSTEM key has no twin in the store.
  Put(ytk::kHkeyCurrentUser, store, "", "");
  Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Vendor\\App", "", "");
  Put(ytk::kHkeyLocalMachine, "SYSTEM\\Vendor", "", "");
  ytk::ScriptVirtualStore = true;
  // The root is given once in lower case, since the redirection has to recognise the root and not
  // its spelling.
  EXPECT_TRUE(Run("begin RegKeyDel('hklm', 'SOFTWARE\\Vendor\\App'); RegKeyDel('HKLM', 'SYSTEM\\Vendor') end."));
  EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, store));
  EXPECT_TRUE(KeyExists(ytk::kHkeyLocalMachine, "SOFTWARE\\Vendor\\App"));
  EXPECT_FALSE(KeyExists(ytk::kHkeyLocalMachine, "SYSTEM\\Vendor"));  // not under SOFTWARE: unchanged
  EXPECT_EQ(LinesWith(log, "$YTK0417 HKEY_CURRENT_USER\\" + store), 1);
  // Off: the machine's key itself.
  ytk::ScriptVirtualStore = false;
  EXPECT_TRUE(Run("begin RegKeyDel('HKLM', 'SOFTWARE\\Vendor\\App') end."));
  EXPECT_FALSE(KeyExists(ytk::kHkeyLocalMachine, "SOFTWARE\\Vendor\\App"));
}

TEST_F(ScriptRegistryTest, ExportEscapesAndRefusesUnknownRoots) {
  // The stored text is a\b"c. In the export both the backslash and the quote get a backslash in
  // front, which gives a\\b\"c.
  Put(ytk::kHkeyCurrentUser, kKey, "p", "a\\b\"c");
  Put(ytk::kHkeyCurrentUser, kKey, "q", "it's");  // registry files know no escape for it
  Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\Sub", "", "");
  ASSERT_TRUE(Run(std::string("begin RegKeyIntParamWrite('HKCU', '") + kKey + "', 'd', 31) end."));
  ScopedTempDir dir("ytk_expregkey");
  // Neither "out" nor "deeper" exists yet, so the export has to create the folders on the way to
  // its file.
  const std::string file = dir / "out/deeper/x.reg";
  EXPECT_EQ(Out(std::string("OutRes := BoolToStr(ExpRegKey('HKCU', '") + kKey + "', '" + file + "'), true)"), "True");
  // The exact text, with CRLF line ends. A blank line stands before each section, a section name
  // ends with a backslash, and the number 31 is written as eight hexadecimal digits in upper case.
  // The subkey has no values, so its section is a heading alone.
  const std::string want = std::string("REGEDIT4\r\n\r\n\r\n[HKEY_CURRENT_USER\\") + kKey +
                           "\\]\r\n\"p\"=\"a\\\\b\\\"c\"\r\n\"q\"=\"it's\"\r\n\"d\"=dword:0000001F\r\n\r\n"
                           "[HKEY_CURRENT_USER\\" + kKey + "\\Sub\\]\r\n";
  EXPECT_EQ(FileText(file), want);
  // The same lines appended to a list.
  EXPECT_EQ(Program(std::string("var L : TStringList; begin L := TStringList.Create; L.Add('first'); "
                                "if ExpRegKeyEx('HKCU', '") + kKey + "', L) then OutRes := L.Text; L.Free end."),
            "first\r\n" + want.substr(std::string("REGEDIT4\r\n\r\n").size()));
  log.clear();
  const std::string bad = dir / "bad.reg";
  EXPECT_EQ(Out(std::string("OutRes := BoolToStr(ExpRegKey('XYZ', '") + kKey + "', '" + bad + "'), true)"), "False");
  // An unknown root is reported in one line and the file is not even created, so a failed export
  // cannot be taken for an empty one.
  EXPECT_EQ(LinesWith(log, "$YTK0630 [2, EXPREGKEY]"), 1);
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_EQ(Out("OutRes := BoolToStr(ExpRegKeyEx('HKCU', 'x', nil), true)"), "False");
}

// The user owns the folder the export goes to and the key it exports: a link at the file's name
// would have the administrator write the user's text over any file. The export replaces the link
// with a file of its own and leaves the link's target, and no scratch file, behind.
TEST_F(ScriptRegistryTest, ExportToALinkedNameReplacesTheLinkNotItsTarget) {
  Put(ytk::kHkeyCurrentUser, "Software\\YtkT7", "Debugger", "C:\\Users\\bob\\evil.exe");
  ScopedTempDir dir("ytk_expregkey_link");
  std::filesystem::create_directories(dir.path / "victim");
  std::filesystem::create_directories(dir.path / "userdir");
  const std::string victim = (dir.path / "victim" / "v.reg").string();
  ASSERT_TRUE(ytktest::WriteFileBytes(victim, "the victim's own text"));
  const std::string file = (dir.path / "userdir" / "k.reg").string();
  std::string why;
  // The link's target is relative and is resolved from the folder the link lies in. Where the
  // system does not let the test create links, it is skipped with the reason.
  if (!ytktest::MakeFileSymlink(file, (std::filesystem::path("..") / "victim" / "v.reg").string(), &why))
    GTEST_SKIP() << why;
  // A guard whose destructor runs on every way out, a failed ASSERT included. It is declared after
  // the temporary folder, so it is destroyed first, while that folder still exists.
  struct LinkGone {
    std::string link;
    ~LinkGone() { ytktest::RemoveFileSymlink(link); }
  } gone{file};
  // Proves the link works before the export. If reading through it did not reach the victim, an
  // untouched victim afterwards would show nothing.
  ASSERT_EQ(FileText(file), "the victim's own text");
  EXPECT_EQ(Out("OutRes := BoolToStr(ExpRegKey('HKEY_CURRENT_USER', 'Software\\YtkT7', '" + file + "'), true)"),
            "True");
  EXPECT_EQ(FileText(victim), "the victim's own text");
  // Searching backwards from position 0 can match at the start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(FileText(file).rfind("REGEDIT4\r\n\r\n\r\n[HKEY_CURRENT_USER\\Software\\YtkT7\\]\r\n", 0), 0u)
      << FileText(file);
  // Lists the whole folder, so a scratch file left beside the export would show up as a second
  // name.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path / "userdir"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"k.reg"});
}

TEST_F(ScriptRegistryTest, EnumerationFillsTheListOrRefusesNil) {
  Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\B", "", "");
  Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\a", "", "");
  Put(ytk::kHkeyCurrentUser, kKey, "v1", "x");
  Put(ytk::kHkeyCurrentUser, kKey, "v2", "y");
  const std::string k = std::string("'") + kKey + "'";
  // The list starts with 'old', which must be gone after the first call: filling replaces and does
  // not append. The subkeys come in an order that ignores case, "a" before "B" although "B" was
  // made first. For a key that does not exist the call returns false and leaves the list empty,
  // hence the 0.
  EXPECT_EQ(Program("var L : TStringList; begin L := TStringList.Create; L.Add('old'); "
                "if RegKeyEnumKey('HKCU', " + k + ", L) then OutRes := L.CommaText; "
                "if RegKeyEnumVal('HKCU', " + k + ", L) then OutRes := OutRes + '|' + L.CommaText; "
                "if not RegKeyEnumVal('HKCU', 'Software\\None', L) then OutRes := OutRes + '|' + IntToStr(L.Count); "
                "L.Free end."),
            "a,B|v1,v2|0");
  EXPECT_EQ(Out("OutRes := BoolToStr(RegKeyEnumKey('HKCU', " + k + ", nil), true)"), "False");
}

TEST_F(ScriptRegistryTest, DelCLSIDWithOrWithoutBracesRemovesTheSameEntries) {
  const std::string id = "{11111111-2222-3333-4444-555555555555}";
  // Puts the class id in six places, some as a key and some as the name of a value. It is called
  // again for each spelling, because the run before has removed the entries.
  auto plant = [&] {
    Put(ytk::kHkeyClassesRoot, "CLSID\\" + id + "\\InprocServer32", "", "x.dll");
    Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", id, "x");
    Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id,
        "", "");
    Put(ytk::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar", id, "");
    Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + id, "", "");
    Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", id, "");
  };
  const auto empty = RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE");
  // The three spellings are the id with braces, without them, and with the closing brace alone
  // between blanks. They must lead to the same removals.
  for (const std::string& form : {id, id.substr(1, id.size() - 2), " " + id.substr(1) + " "}) {
    SCOPED_TRACE(form);
    plant();
    log.clear();
    ASSERT_TRUE(Run("begin DelCLSID('" + form + "') end."));
    EXPECT_FALSE(KeyExists(ytk::kHkeyClassesRoot, "CLSID\\" + id));
    EXPECT_TRUE(RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                                         "Browser Helper Objects")
                    .size() == 1);
    EXPECT_EQ(Raw("SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar", id).first, 0xFFFFu);
    EXPECT_EQ(Raw("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", id,
                  ytk::kHkeyLocalMachine)
                  .first,
              0xFFFFu);
    EXPECT_FALSE(KeyExists(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\" + id));
    // Each of the six places has its own line, and each line must name the id in its full form
    // with braces, whatever form the script used.
    for (const char* line : {"$YTK0415 ", "$YTK0418 ", "$YTK3702 ", "$YTK3700 ", "$YTK0419 ", "$YTK0420 "})
      EXPECT_EQ(LinesWith(log, line + id), 1) << line;
  }
  // Blanks do nothing at all.
  plant();
  const auto before = RegistrySnapshot(ytk::kHkeyClassesRoot, "CLSID");
  // A blank id must be turned away early: joined to "CLSID\" it would otherwise address the parent
  // of all classes.
  EXPECT_TRUE(Run("begin DelCLSID('   '); DelBHO('') end."));
  EXPECT_EQ(RegistrySnapshot(ytk::kHkeyClassesRoot, "CLSID"), before);
  (void)empty;
}

// A delete from a plain script run has no undo; the log says so plainly. Where a backup engine
// records, the backup is the undo and nothing more is said.
TEST_F(ScriptRegistryTest, ADeleteWhereNoBackupIsKeptSaysSo) {
  const std::string key = kKey, place = std::string("HKEY_CURRENT_USER\\") + kKey;
  // Three states: no engine installed, an engine that records, and an engine installed but
  // switched off. The last must behave like the first, since neither keeps anything to undo.
  enum Engine { kNone, kRecording, kSwitchedOff };
  for (Engine e : {kNone, kRecording, kSwitchedOff}) {
    SCOPED_TRACE(e);
    Put(ytk::kHkeyCurrentUser, key + "\\Tree\\Deep", "leaf", "1");
    Put(ytk::kHkeyCurrentUser, key, "gone", "x");
    // Built in every pass, even when it is not installed, so that its list of records can be
    // checked the same way in each state.
    ytk::TQBackupEngine engine(mem);
    engine.SetBackupID("S");
    engine.Enabled = e != kSwitchedOff;
    if (e != kNone) script.SetBackupEngine(&engine);
    log.clear();
    ASSERT_TRUE(
        Run("begin RegKeyParamDel('HKCU', '" + key + "', 'gone'); RegKeyDel('HKCU', '" + key + "\\Tree') end."));
    script.SetBackupEngine(nullptr);
    EXPECT_EQ(Raw(key, "gone").first, 0xFFFFu);
    EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, key + "\\Tree"));
    // Whole lines are compared, not parts of them, so each notice must name the full place of the
    // value or the key exactly.
    const bool said = std::count(log.begin(), log.end(), "$YTK7883 " + place + "\\gone") == 1 &&
                      std::count(log.begin(), log.end(), "$YTK7883 " + place + "\\Tree") == 1;
    EXPECT_EQ(said, e != kRecording);
    EXPECT_EQ(engine.Records().empty(), e != kRecording);
  }
}

// A key the finding names may lie behind a link the user made: nothing behind it is changed or
// backed up, and each refusal is one line naming the link. The link key itself goes as the link.
TEST_F(ScriptRegistryTest, ChangesBehindARegistryLinkAreRefusedAndALinkKeyGoesAlone) {
  const std::string key = kKey, link = key + "\\L";
  // The content below the key is planted before the key is marked as a link. It stands for what
  // lies behind the link and must survive the refused changes.
  Put(ytk::kHkeyCurrentUser, link + "\\Sub", "keep", "v");
  ASSERT_TRUE(mem.MarkLink(ytk::kHkeyCurrentUser, link, "\\Registry\\Machine\\Software\\YtkVictim"));
  const std::string refusal =
      "$YTK7880 HKEY_CURRENT_USER\\" + link + " $YTK7881 \\Registry\\Machine\\Software\\YtkVictim";
  // The answer is the link's target, both for the link key and for a key below it. A key above the
  // link and an unknown root give an empty text.
  EXPECT_EQ(Out("OutRes := RegKeyIsLink('HKCU', '" + link + "') + '|' + RegKeyIsLink('HKCU', '" + link +
                "\\Sub') + '|' + RegKeyIsLink('HKCU', '" + key + "') + '|' + RegKeyIsLink('XYZ', '" + link + "')"),
            "\\Registry\\Machine\\Software\\YtkVictim|\\Registry\\Machine\\Software\\YtkVictim||");
  ytk::TQBackupEngine engine(mem);
  engine.SetBackupID("S");
  script.SetBackupEngine(&engine);
  // %K stands for the path of the link and is replaced before each run. The third change writes to
  // the link key itself and is refused like those below it; deleting that key is the one change
  // allowed, and is tested after the loop.
  const char* changes[] = {
      "RegKeyParamDel('HKEY_CURRENT_USER', '%K\\Sub', 'keep')",
      "RegKeyStrParamWrite('HKCU', '%K\\Sub', 'keep', 'changed')",
      "RegKeyParamWrite('HKCU', '%K', 'new', 'REG_SZ', 'x')",
      "RegKeyDel('HKCU', '%K\\Sub')",
      "RegKeyCreate('HKCU', '%K\\New\\Deeper')",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    log.clear();
    std::string line = change;
    line.replace(line.find("%K"), 2, link);
    ASSERT_TRUE(Run("begin " + line + " end."));
    // The whole log is compared, so one refusal must produce one line and nothing else.
    EXPECT_EQ(log, std::vector<std::string>{refusal});
    EXPECT_TRUE(engine.Records().empty());
    EXPECT_EQ(Raw(link + "\\Sub", "keep").second, std::string("v\0", 2));
  }
  log.clear();
  ASSERT_TRUE(Run("begin RegKeyDel('HKCU', '" + link + "') end."));
  script.SetBackupEngine(nullptr);
  EXPECT_FALSE(KeyExists(ytk::kHkeyCurrentUser, link));
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "$YTK7882 HKEY_CURRENT_USER\\" + link + " $YTK7881 \\Registry\\Machine\\Software\\YtkVictim"),
            1);
  // Its record is the key alone: the target's content is no part of the link.
  ASSERT_EQ(engine.Records().size(), 1u);
  // One record, although a subkey was planted below: the backup stops at the link key and does not
  // walk into it.
  EXPECT_EQ(engine.Records()[0].RecType, ytk::kBackupKeyExisted);
  EXPECT_EQ(engine.Records()[0].KeyPath, link);
}

TEST_F(ScriptRegistryTest, ABackupEngineUndoesEveryChangeOfAScriptExactly) {
  const std::string id = "{AAAAAAAA-2222-3333-4444-555555555555}";
  Put(ytk::kHkeyCurrentUser, std::string(kKey) + "\\Tree\\Deep", "leaf", "1");
  Put(ytk::kHkeyCurrentUser, kKey, "old", "before");
  Put(ytk::kHkeyCurrentUser, kKey, "gone", "x");
  // Run before the engine is installed, so the starting state is not itself recorded and undone.
  ASSERT_TRUE(Run(std::string("begin RegKeyParamWrite('HKCU', '") + kKey + "', 'bin', 'REG_BINARY', '0a,0b') end."));
  Put(ytk::kHkeyClassesRoot, "CLSID\\" + id + "\\InprocServer32", "", "x.dll");
  Put(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id, "a", "b");
  // The snapshots are taken after all planting and before the engine starts, and are what the
  // restore is measured against.
  const auto user = RegistrySnapshot(ytk::kHkeyCurrentUser, "Software");
  const auto classes = RegistrySnapshot(ytk::kHkeyClassesRoot, "CLSID");
  const auto machine = RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE");

  ytk::TQBackupEngine engine(mem);
  engine.SetBackupID("SCRIPT");
  script.SetBackupEngine(&engine);
  const std::string k = std::string("'") + kKey + "'";
  // The changes cover the different kinds of undo: a value overwritten, a value that is new,
  // another type of data, a value deleted, keys created two levels deep, a write that creates its
  // own keys, a whole tree deleted, and a class removal that reaches other roots.
  ASSERT_TRUE(Run("begin\n"
                  "  RegKeyStrParamWrite('HKCU', " + k + ", 'old', 'after');\n"
                  "  RegKeyIntParamWrite('HKCU', " + k + ", 'new', 5);\n"
                  "  RegKeyParamWrite('HKCU', " + k + ", 'bin', 'REG_BINARY', 'ff');\n"
                  "  RegKeyParamWrite('HKCU', " + k + ", 'm', 'REG_MULTI_SZ', 'x'#0);\n"
                  "  RegKeyParamDel('HKCU', " + k + ", 'gone');\n"
                  "  RegKeyCreate('HKCU', " + k + " + '\\Made\\Two');\n"
                  "  RegKeyStrParamWrite('HKCU', " + k + " + '\\Fresh\\Deep', 'v', 'w');\n"
                  "  RegKeyDel('HKCU', " + k + " + '\\Tree');\n"
                  "  DelCLSID('" + id + "');\n"
                  "end."));
  script.SetBackupEngine(nullptr);
  // The script must have changed something first; otherwise comparing the restored state with the
  // old one would pass without any undo.
  ASSERT_NE(RegistrySnapshot(ytk::kHkeyCurrentUser, "Software"), user);
  ASSERT_FALSE(KeyExists(ytk::kHkeyClassesRoot, "CLSID\\" + id));
  ASSERT_FALSE(KeyExists(ytk::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + id));
  engine.Restore("SCRIPT", true);
  EXPECT_EQ(RegistrySnapshot(ytk::kHkeyCurrentUser, "Software"), user)
      << SnapshotDiff(user, RegistrySnapshot(ytk::kHkeyCurrentUser, "Software"));
  EXPECT_EQ(RegistrySnapshot(ytk::kHkeyClassesRoot, "CLSID"), classes);
  EXPECT_EQ(RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE"), machine)
      << SnapshotDiff(machine, RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE"));
  // A restore uses up its records, so the same changes are not left to be undone a second time.
  EXPECT_TRUE(engine.Records().empty());
}

// A change the registry refuses is named with its place and the system's reason at the error
// level, is not logged as made, leaves the value as it was and leaves no record to undo.
TEST_F(ScriptRegistryTest, AChangeTheRegistryRefusesIsNamedWithItsReason) {
  const std::string locked = std::string(kKey) + "\\Locked", k = "'" + locked + "'";
  // The place is the value's name, added to the key in the expected line. It is empty for the
  // deletion of the key, whose line ends at the key.
  const struct {
    std::string statement, place, madeLine;
  } cases[] = {
      {"RegKeyStrParamWrite('HKCU', " + k + ", 'v', 'new')", "v", "$YTK0413"},
      {"RegKeyIntParamWrite('HKCU', " + k + ", 'v', 7)", "v", "$YTK0413"},
      {"if RegKeyParamWrite('HKCU', " + k + ", 'v', 'REG_EXPAND_SZ', 'x') then OutRes := 'written'", "v", "$YTK0413"},
      {"RegKeyBinParamWrite('HKCU', " + k + ", 'v', '01,02')", "v", "$YTK0413"},
      {"RegKeyParamDel('HKCU', " + k + ", 'v')", "v", "$YTK0418"},
      {"RegKeyDel('HKCU', " + k + ")", "", "$YTK0417"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.statement);
    // Each case gets its own registry, so the restriction placed on the key cannot carry over to
    // the next one. The fixture's registry is made the default again at the end of the pass,
    // before this one is destroyed.
    ytk::MemRegistryApi fresh;
    ytk::SetDefaultRegistryApi(&fresh);
    // The value has to be written before access is cut down to reading, as the write would be
    // refused afterwards.
    Put(ytk::kHkeyCurrentUser, locked, "v", "old");
    ASSERT_TRUE(fresh.RestrictKey(ytk::kHkeyCurrentUser, locked, ytk::kKeyRead));
    // Built over the same registry, where reading is still permitted, so the old state can be
    // recorded. What is tested is that this record is withdrawn when the change itself fails.
    ytk::TQBackupEngine engine(fresh);
    script.SetBackupEngine(&engine);
    std::vector<std::pair<std::string, int32_t>> lines;
    // Takes the level together with the text, because the fixture's log keeps the texts alone.
    ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
    // An empty result shows that the script ran on and that RegKeyParamWrite returned false, as
    // OutRes would otherwise read 'written'.
    EXPECT_EQ(Out(tc.statement), "");
    script.SetBackupEngine(nullptr);
    const std::string want =
        "$YTK5501 HKEY_CURRENT_USER\\" + locked + (tc.place.empty() ? "" : "\\" + tc.place) + " ($YTK5502)";
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{{want, ytk::kLogError}}));
    EXPECT_EQ(Raw(locked, "v"), std::make_pair(ytk::kRegSz, std::string("old\0", 4)));
    EXPECT_TRUE(engine.Records().empty()) << "a record of a change that did not happen";
    ytk::SetDefaultRegistryApi(&mem);
  }
}

// When the old state cannot be recorded (the backup engine does not see the key) the change is
// refused before it is made; an engine switched off by the settings records nothing and refuses
// nothing.
TEST_F(ScriptRegistryTest, AChangeWithoutItsBackupIsRefused) {
  const std::string k = std::string("'") + kKey + "'";
  const std::string statements[] = {
      "RegKeyStrParamWrite('HKCU', " + k + ", 'v', 'new')",
      "RegKeyParamDel('HKCU', " + k + ", 'v')",
      "RegKeyDel('HKCU', " + k + ")",
      "DelBHO('{11111111-2222-3333-4444-555555555555}')",
  };
  // Gives DelBHO an entry to remove; with nothing there the registry would stay unchanged whether
  // or not the removal was refused.
  const std::string bar = "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\{11111111-2222-3333-4444-555555555555}";
  for (bool enabled : {true, false}) {
    for (const std::string& statement : statements) {
      SCOPED_TRACE(statement + (enabled ? "" : ", backups off"));
      // Planted anew for each statement, because in the passes with backups off the statements
      // really do change the registry.
      Put(ytk::kHkeyCurrentUser, kKey, "v", "old");
      Put(ytk::kHkeyLocalMachine, bar, "", "");
      const auto before = RegistrySnapshot(ytk::kHkeyCurrentUser, "Software");
      const auto machine = RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE");
      // An empty registry for the engine alone. The script sees the key in the fixture's registry
      // while the engine looks here and does not find it, so it cannot record the old state.
      ytk::MemRegistryApi elsewhere;
      ytk::TQBackupEngine engine(elsewhere);
      engine.Enabled = enabled;
      script.SetBackupEngine(&engine);
      log.clear();
      ASSERT_TRUE(Run("begin " + statement + " end."));
      script.SetBackupEngine(nullptr);
      // Both roots are compared, since DelBHO works on the machine's keys and the other statements
      // on the user's. With backups on nothing may differ; switched off, each statement must take
      // effect.
      const bool unchanged = RegistrySnapshot(ytk::kHkeyCurrentUser, "Software") == before &&
                             RegistrySnapshot(ytk::kHkeyLocalMachine, "SOFTWARE") == machine;
      EXPECT_EQ(unchanged, enabled);
      EXPECT_EQ(LinesWith(log, "$YTK3718 "), enabled ? 1 : 0);
      EXPECT_TRUE(engine.Records().empty());
    }
  }
}

TEST_F(ScriptRegistryTest, WithoutAnEngineNothingIsRecorded) {
  // The engine is asked only while installed: a run after removal leaves its records alone.
  ytk::TQBackupEngine engine(mem);
  script.SetBackupEngine(&engine);
  ASSERT_TRUE(Run(std::string("begin RegKeyStrParamWrite('HKCU', '") + kKey + "', 'a', 'b') end."));
  // The number is compared after the second run instead of expecting none, because the records of
  // the first run stay with the engine.
  const size_t recorded = engine.Records().size();
  EXPECT_GT(recorded, 0u);
  script.SetBackupEngine(nullptr);
  ASSERT_TRUE(Run(std::string("begin RegKeyStrParamWrite('HKCU', '") + kKey + "', 'c', 'd'); RegKeyDel('HKCU', '" +
                  kKey + "') end."));
  EXPECT_EQ(engine.Records().size(), recorded);
}

// The time is fixed so the names can be written out in full. The year field counts from 1900 and
// the month field from 0, so month 0 prints as 01. With an empty stem the name begins with the
// underscore, and with an empty extension the counter comes last.
TEST(ScriptBackupNames, CounterBeforeTheExtensionUntilFree) {
  std::tm now{};
  now.tm_year = 2026 - 1900;
  now.tm_mon = 0;
  now.tm_mday = 2;
  now.tm_hour = 3;
  now.tm_min = 4;
  now.tm_sec = 5;
  std::set<std::string> taken;
  // Stands in for the check on disk. It holds the set by reference, so names added later are seen
  // at once.
  auto exists = [&](const std::string& n) { return taken.count(n) != 0; };
  const struct {
    const char* stem;
    const char* ext;
    int taken;  // names already there
    const char* want;
  } cases[] = {
      {"run", ".reg", 0, "B\\run_20260102-030405.reg"},
      {"run", ".reg", 1, "B\\run_20260102-030405_01.reg"},
      {"run", ".reg", 2, "B\\run_20260102-030405_02.reg"},
      {"data", "", 1, "B\\data_20260102-030405_01"},
      {"", ".txt", 0, "B\\_20260102-030405.txt"},
  };
  for (const auto& tc : cases) {
    taken.clear();
    // The names already there are made by the function itself: the first call gives the plain name
    // and the second adds _01. With two taken, the call under test has to arrive at _02.
    for (int i = 0; i < tc.taken; ++i) {
      const std::string n = ytk::UniqueBackupFileName("B\\", tc.stem, tc.ext, now, exists);
      taken.insert(n);
    }
    EXPECT_EQ(ytk::UniqueBackupFileName("B\\", tc.stem, tc.ext, now, exists), tc.want);
  }
}

TEST_F(ScriptHostTest, XmlListOverTheLastReport) {
  ytk::Ctx().LastXMLReport.clear();
  // With no report to load, initialising returns false, and the other calls still answer: -1 for
  // the count and the given default for a parameter.
  EXPECT_EQ(Out("OutRes := BoolToStr(SC_INIT(), true) + IntToStr(SC_GetItemsCount) + SC_GetParamVal(-1, 'a', 'def')"),
            "False-1def");
  ytk::Ctx().LastXMLReport =
      "<?xml version=\"1.0\"?><YTK><PROCESS><ITEM File=\"c:\\a.exe\" Name=\"Alpha\"/>"
      "<ITEM File=\"c:\\b.exe\" Name=\"xABCx\"/><other Name=\"abc\"/></PROCESS></YTK>";
  // The path is matched without regard to case. Index 5 and an attribute that is not there give
  // the default; tag index -1 names the selected node itself, and index 3, one past the end, gives
  // an empty text. A search with false trims its text and finds it inside "xABCx", item 1; with
  // true the whole value must match, which leads to item 2.
  EXPECT_EQ(Out("OutRes := BoolToStr(SC_INIT, true) + BoolToStr(SC_SelectNode('ytk\\process'), true) + ',' + "
                "IntToStr(SC_GetItemsCount) + ',' + SC_GetParamVal(1, 'FILE', 'def') + ',' + "
                "SC_GetParamVal(5, 'name', 'def') + ',' + SC_GetParamVal(0, 'none', 'def') + ',' + "
                "SC_GetTagName(2) + ',' + SC_GetTagName(-1) + ',' + SC_GetTagName(3) + ',' + "
                "IntToStr(SC_SearchItem('name', ' ABC ', false)) + ',' + IntToStr(SC_SearchItem('name', 'abc', true)) + "
                "',' + IntToStr(SC_SearchItem('name', 'zzz', false))"),
            "TrueTrue,3,c:\\b.exe,def,def,OTHER,PROCESS,,1,2,-1");
  // The tree outlives the run; SC_FREE drops it, and a missing path selects nothing.
  EXPECT_EQ(Out("OutRes := IntToStr(SC_GetItemsCount) + BoolToStr(SC_SelectNode('ytk\\none'), true) + "
                "IntToStr(SC_GetItemsCount) + BoolToStr(SC_FREE, true) + IntToStr(SC_GetItemsCount)"),
            "3False-1True-1");
  EXPECT_EQ(Out("OutRes := BoolToStr(SC_INIT('/no/such/file.xml'), true) + GetInternalEnv('anything')"), "False");
  // The report is kept in the global context, so it is cleared for the tests that follow.
  ytk::Ctx().LastXMLReport.clear();
}

TEST_F(ScriptHostTest, ReportLinesKeepQuotesAndMarkupAsText) {
  ytk::Ctx().XMLLogger.Clear();
  // 'mysec' and 'MYSEC' are one section. The first item has no texts and gets the code alone; the
  // second holds characters that would break the markup if they were written as they are. A whole
  // item given as markup is trimmed and kept, and one of blanks is refused.
  EXPECT_EQ(Out("OutRes := BoolToStr(SC_Ext_AddItemSt('mysec', 7, '', '', '', ''), true) + "
                "BoolToStr(SC_Ext_AddItemSt('MYSEC', 5, 'v</ITEM>\"q''', '', 'x&y', ''), true) + "
                "BoolToStr(SC_Ext_AddItem('OTHER', '  <ITEM a=\"1\" />  '), true) + "
                "BoolToStr(SC_Ext_AddItem('OTHER', '   '), true)"),
            "TrueTrueTrueFalse");
  std::vector<std::string> lines;
  ytk::Ctx().XMLLogger.SaveToStrings(lines);
  // Seven lines: the first section's opening, two items and its closing, then the opening, the
  // item and the closing of the other. The indices checked next follow from this order.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "  <ITEM Code=\"7\" />");
  EXPECT_EQ(lines[4], " <OTHER>");
  EXPECT_EQ(lines[5], "  <ITEM a=\"1\" />");
  // Read back, the attributes hold the texts as given.
  std::string doc;
  for (const auto& l : lines) doc += l + "\n";
  ytk::TXMLParser parser;
  // The log holds two sections side by side, so they are wrapped in one root element before
  // parsing, and the path begins with it.
  parser.Parse("<R>" + doc + "</R>");
  const ytk::TXMLToken* sec = parser.FindPath("R\\MYSEC");
  ASSERT_NE(sec, nullptr);
  ASSERT_EQ(sec->Children.Count(), 2);
  const ytk::TXMLToken* item = sec->Children.GetItem(1);
  EXPECT_EQ(XmlDecoded(item->GetAttr("X1", "?")), "v</ITEM>\"q'");
  EXPECT_EQ(XmlDecoded(item->GetAttr("X3", "?")), "x&y");
  // X2 was given as an empty text, so it is left out instead of being written as an empty
  // attribute. X3 keeps its own number and does not move up.
  EXPECT_EQ(item->GetAttr("X2", "absent"), "absent");
  EXPECT_EQ(item->Attributes.size(), 3u);  // Code, X1, X3 in this order
  EXPECT_EQ(item->Attributes[0].rfind("Code=", 0), 0u);
  EXPECT_EQ(item->Attributes[2].rfind("X3=", 0), 0u);
  EXPECT_EQ(Out("OutRes := BoolToStr(SC_Ext_ClearByName(' mysec '), true)"), "True");
  lines.clear();
  ytk::Ctx().XMLLogger.SaveToStrings(lines);
  // The other section's three lines remain, so clearing took the whole named section, its tags
  // included, and nothing more.
  EXPECT_EQ(lines.size(), 3u);
  // A section that is not there (any more) is not reported as cleared.
  for (const char* name : {"mysec", "NOSUCH", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Out(std::string("OutRes := BoolToStr(SC_Ext_ClearByName('") + name + "'), true)"), "False");
  }
  ytk::Ctx().XMLLogger.Clear();
}

// Globals hold what the replaced shutdown function receives, so the lambda that stands in for it
// needs no capture.
uint32_t g_exitFlags = 0;
int g_exitCalls = 0;

TEST_F(ScriptHostTest, ShutdownGoesThroughTheSeamAndTheGuardRefreshes) {
  const ytk::TScriptExitWindows prev = ytk::ScriptExitWindows;
  // Records the call instead of shutting the machine down. It returns false, and the scripts below
  // are still expected to run to their end.
  ytk::ScriptExitWindows = [](uint32_t flags) {
    g_exitFlags = flags;
    ++g_exitCalls;
    return false;
  };
  // The argument true adds 4 to the flags: shutdown goes from 1 to 5 and reboot from 2 to 6.
  const struct {
    const char* call;
    uint32_t flags;
  } cases[] = {{"ShutdownWindows(false)", 1}, {"ShutdownWindows(true)", 5}, {"RebootWindows(false)", 2},
               {"RebootWindows(true)", 6}};
  for (const auto& tc : cases) {
    // Reset for each row, so the count shows that a single statement makes exactly one call.
    g_exitCalls = 0;
    EXPECT_TRUE(Run(std::string("begin ") + tc.call + " end."));
    EXPECT_EQ(g_exitCalls, 1) << tc.call;
    EXPECT_EQ(g_exitFlags, tc.flags) << tc.call;
  }
  ytk::ScriptExitWindows = prev;
  // No guard driver here: off already, so switching it off is true and still refreshes.
  commands.clear();
  EXPECT_EQ(Out("OutRes := BoolToStr(GetYTKGuardStatus, true) + BoolToStr(SetYTKGuardStatus(false), true)"),
            "FalseTrue");
  // The names are compared as a whole list, so both their order and the absence of further
  // commands are checked.
  EXPECT_EQ(CommandNames(), (std::vector<std::string>{"MAIN-REFRESHINTERFACE", "MAIN-ENABLE"}));
}

}  // namespace
}  // namespace ytktest
