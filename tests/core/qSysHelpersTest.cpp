// The .reg export against each registry, the hosts path, digests, UTF-8 lists and the date text.
#include "core/system/qSysHelpers.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PathEnvFake.h"
#include "RegistryBackend.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/runtime/qThreadContext.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/registry/qRootKey.h"

namespace ytktest {

namespace {

using namespace ytk;

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The text of a Unicode .reg file: its UTF-16LE after the byte-order mark; none without the mark.
std::optional<std::u16string> UnicodeRegText(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return std::nullopt;
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return text;
}

class ExportTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    InitLogSystem();
    be_ = MakeRegistryBackend(GetParam());
    scope_ = std::make_unique<DefaultRegistryScope>(be_->Api());
  }

  // The tree of the golden file; values in name order, as every registry lists them then.
  void BuildTree() {
    TRegistry r(be_->Api());
    const std::string x = "\\" + be_->Base() + "\\X";
    ASSERT_TRUE(r.OpenKey(x, true));
    auto raw = [&](const char* name, uint32_t type, const std::string& data) {
      ASSERT_EQ(r.Api().SetValue(r.CurrentKey, name, type, data.data(), static_cast<uint32_t>(data.size())),
                kErrorSuccess);
    };
    r.WriteString("", "default");
    raw("big", kRegDwordBigEndian, std::string("\0\0\0\x07", 4));
    std::string b45;
    for (int i = 0; i < 45; ++i) b45 += static_cast<char>(i);
    r.WriteBinaryData("bin45", b45.data(), 45);
    r.WriteInteger("dw", 255);
    r.WriteString("empty", "");
    r.WriteExpandString("exp", "ab");
    r.WriteString("lines", "a\r\nb");
    r.WriteMultiString("multi", std::string("a\0b\0", 4));
    r.WriteString("n\"a\\me", "a\\b\"c'");
    raw("none", kRegNone, "");
    raw("qword", kRegQword, "\x01\x02\x03\x04\x05\x06\x07\x08");
    r.WriteString("sz", "plain");
    ASSERT_TRUE(r.OpenKey(x + "\\Sub", true));
    r.WriteString("v", "1");
    ASSERT_TRUE(r.OpenKey(x + "\\Sub\\Deep", true));
    ASSERT_TRUE(r.OpenKey(x + "\\zz", true));
    r.WriteInteger("d", 0);
  }

  std::string Golden() {
    std::string g;
    EXPECT_TRUE(ReadFileBytes(DataFile(YTK_TEST_DATA, "export_tree.reg"), g));
    return ReplaceAll(g, "@BASE@", be_->Base());
  }

  std::string ExportFile() {
    // The caller's lines stay; the export adds a blank line after them.
    std::vector<std::string> lines{"REGEDIT4"};
    EXPECT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\X", lines));
    return Join(lines);
  }

  std::unique_ptr<RegistryBackend> be_;
  std::unique_ptr<DefaultRegistryScope> scope_;
};

TEST_P(ExportTest, TreeMatchesTheGoldenText) {
  BuildTree();
  EXPECT_EQ(ExportFile(), Golden());
}

TEST_P(ExportTest, MissingKeyLeavesTheListAlone) {
  std::vector<std::string> lines{"kept"};
  EXPECT_FALSE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\Missing", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

// Names of the machine that would end their line in the file and make the rest a header or a
// value of their own: a sub-key "b]" CR LF "[HKEY_LOCAL_MACHINE\...\sethc.exe" with a Debugger,
// one that starts a "[-" deletion after a lone LF, and a value name with a header in it.
const char kSethcHeader[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe";

struct HostileNames {
  std::string forgedKey, deletingKey, forgedValue;
};

HostileNames PlantHostileNames(IRegistryApi& api, const std::string& x, const std::string& outside) {
  HostileNames n{std::string("b]\r\n") + kSethcHeader, "c]\n[-" + outside, "v\r\n" + std::string(kSethcHeader) + "]\r\n\"Debugger"};
  TRegistry r(api);
  EXPECT_TRUE(r.OpenKey(x + "\\" + n.forgedKey, true));
  r.WriteString("Debugger", "cmd.exe");
  EXPECT_TRUE(r.OpenKey(x + "\\" + n.deletingKey, true));
  r.WriteString("v", "1");
  // What the syntax carries stays: "]" inside a name, a tab.
  EXPECT_TRUE(r.OpenKey(x + "\\ok]name\tx", true));
  r.WriteString("kept", "1");
  EXPECT_TRUE(r.OpenKey(x, false));
  r.WriteString(n.forgedValue, "cmd.exe");
  r.WriteString("plain", "1");
  return n;
}

TEST_P(ExportTest, NamesThatWouldEndTheirLineAreLeftOutAndLogged) {
  std::vector<std::pair<std::string, int32_t>> logged;
  ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t l) { logged.emplace_back(t, l); });
  const std::string base = "HKEY_CURRENT_USER\\" + be_->Base() + "\\X\\";
  PlantHostileNames(be_->Api(), "\\" + be_->Base() + "\\X", "HKEY_CURRENT_USER\\" + be_->Base() + "\\Victim");
  std::vector<std::string> lines;
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\X", lines));
  ThreadCtx().Logger->SetOnLog(nullptr);
  for (const std::string& l : lines) {
    SCOPED_TRACE(l);
    EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
    if (!l.empty() && l[0] == '[') {
      EXPECT_EQ(l.compare(0, base.size() + 1, "[" + base), 0);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[" + base + "]", "\"plain\"=\"1\"", "", "[" + base + "ok]name\tx\\]",
                                             "\"kept\"=\"1\""}));
  std::vector<std::string> texts;
  for (const auto& [t, l] : logged) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "$YTK5201 " + base + " \"v#13#10" + kSethcHeader + "]#13#10\"Debugger\"",
                       // The first part of each name ends at its first backslash.
                       "$YTK5200 " + base + "b]#13#10[HKEY_LOCAL_MACHINE\\",
                       "$YTK5200 " + base + "c]#10[-HKEY_CURRENT_USER\\"}));
}

// The search's and the script functions' exports take the same path: a key given by a path
// that cannot be written is refused whole, not written cut at its line break.
TEST_P(ExportTest, AKeyWhosePathCannotBeWrittenIsRefused) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey("\\" + be_->Base() + "\\a\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE", true));
  r.CloseKey();
  std::vector<std::string> lines{"kept"};
  EXPECT_FALSE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\a\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

// Names and texts the ANSI page lacks: the file becomes the Unicode form, string data in hex
// re-encoded as UTF-16; a file without them stays the caller's ANSI text byte for byte.
TEST_P(ExportTest, NamesThePageLacksMakeAUnicodeFileAndOthersStayAnsi) {
  BuildTree();
  {
    std::vector<std::string> lines{"REGEDIT4"};
    ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\X", lines));
    EXPECT_EQ(RegFileText(lines, Join(lines)), Join(lines));
  }
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey("\\" + be_->Base() + "\\U\\<U+65E5>", true));
  r.WriteString("v<U+0101>", "C:\\setup<U+0101>.com <none>");
  r.WriteExpandString("e", "%x%\\<U+65E5>");
  r.WriteMultiString("m", std::string("a\0<U+0101>\0", 11));
  r.WriteString("plain", "\xC4\xE0");
  r.CloseKey();
  std::vector<std::string> lines{"REGEDIT4"};
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\U", lines));
  const std::string bytes = RegFileText(lines, Join(lines));
  const std::optional<std::u16string> unicode = UnicodeRegText(bytes);
  ASSERT_TRUE(unicode) << bytes;
  const std::u16string& text = *unicode;
  const std::u16string key = u"[HKEY_CURRENT_USER\\" + Utf8ToUtf16(be_->Base()) + u"\\U\\\u65E5\\]\r\n";
  for (const std::u16string& want :
       {std::u16string(u"Windows Registry Editor Version 5.00\r\n"), key,
        std::u16string(u"\"v\u0101\"=\"C:\\\\setup\u0101.com <none>\"\r\n"),
        std::u16string(u"\"e\"=hex(2):25,00,78,00,25,00,5C,00,E5,65,00,00\r\n"),
        std::u16string(u"\"m\"=hex(7):61,00,00,00,01,01,00,00,00,00\r\n"),
        std::u16string(u"\"plain\"=\"\u0414\u0430\"\r\n")}) {
    EXPECT_NE(text.find(want), std::u16string::npos) << Utf16ToUtf8(want) << "\n" << Utf16ToUtf8(text);
  }
}

// Data written in hex hides its forms from the line: the Unicode form is chosen on the data too,
// so expandable, multi-string and multi-line data the page lacks is not written as literal forms.
TEST_P(ExportTest, DataThePageLacksInHexMakesAUnicodeFile) {
  const std::string path = "C:\\<U+014D><U+014D><U+014D>\\%SystemRoot%\\x.exe";
  struct Row {
    const char* name;
    std::function<void(TRegistry&)> write;
    std::u16string line;
  };
  const Row rows[] = {
      {"expandable", [&](TRegistry& r) { r.WriteExpandString("e", path); },
       u"\"e\"=hex(2):43,00,3A,00,5C,00,4D,01,4D,01,4D,01,5C,00,25,00"},
      {"multi-string", [&](TRegistry& r) { r.WriteMultiString("m", path + std::string(1, '\0') + "b" + std::string(2, '\0')); },
       u"\"m\"=hex(7):43,00,3A,00,5C,00,4D,01,4D,01,4D,01,5C,00,25,00"},
      {"multi-line", [&](TRegistry& r) { r.WriteString("s", path + "\r\n"); },
       u"\"s\"=hex(1):43,00,3A,00,5C,00,4D,01,4D,01,4D,01,5C,00,25,00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRegistry r(be_->Api());
    const std::string key = "\\" + be_->Base() + "\\D";
    r.DeleteKey(key);
    ASSERT_TRUE(r.OpenKey(key, true));
    row.write(r);
    r.CloseKey();
    std::vector<std::string> lines{"REGEDIT4"};
    ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\D", lines));
    const std::string bytes = RegFileText(lines, Join(lines));
    const std::optional<std::u16string> text = UnicodeRegText(bytes);
    ASSERT_TRUE(text) << bytes;
    EXPECT_NE(text->find(row.line), std::u16string::npos) << Utf16ToUtf8(*text);
  }
}

TEST(Export, OnlyControlCharactersButTheTabKeepANameOut) {
  struct Row {
    const char* name;
    std::string text;
    bool exportable;
    const char* logText;
  } rows[] = {
      {"plain", "Run", true, "Run"},
      {"brackets", "a]b[-c]", true, "a]b[-c]"},
      {"quotes and backslash", "n\"a\\me", true, "n\"a\\me"},
      {"tab", "a\tb", true, "a#9b"},
      {"CR LF", "a\r\nb", false, "a#13#10b"},
      {"LF", "a\n[-b", false, "a#10[-b"},
      {"NUL", std::string("a\0b", 3), false, "a#0b"},
      {"Ctrl-Z", "a\x1A", false, "a#26"},
      {"DEL", "a\x7F", true, "a#127"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RegExportableName(row.text), row.exportable);
    EXPECT_EQ(VisibleControlChars(row.text), row.logText);
  }
}

#ifdef _WIN32
// Imported by the system's Registry Editor, the export makes nothing outside the exported key:
// the forged header lands in the test's own tree instead of HKLM (which a test must not touch),
// and the deletion aims at a key of its own.
TEST(RegeditExport, AnImportOfNamesThatHoldHeadersChangesNothingOutsideTheKey) {
  std::unique_ptr<RegistryBackend> be = MakeWin32RegistryBackend();
  DefaultRegistryScope scope(be->Api());
  InitLogSystem();
  const std::string root = "HKEY_CURRENT_USER\\" + be->Base();
  TRegistry r(be->Api());
  ASSERT_TRUE(r.OpenKey("\\" + be->Base() + "\\Victim", true));
  r.WriteString("keep", "1");
  // The same names as above with the header turned to the test's own "Outside" key.
  const std::string forged = "b]\r\n[" + root + "\\Outside\\sethc.exe";
  ASSERT_TRUE(r.OpenKey("\\" + be->Base() + "\\X\\" + forged, true));
  r.WriteString("Debugger", "cmd.exe");
  ASSERT_TRUE(r.OpenKey("\\" + be->Base() + "\\X\\c]\n[-" + root + "\\Victim", true));
  ASSERT_TRUE(r.OpenKey("\\" + be->Base() + "\\X", false));
  r.WriteString("v\r\n[" + root + "\\Outside\\v]\r\n\"Debugger", "cmd.exe");
  r.CloseKey();
  std::vector<std::string> lines{"REGEDIT4"};
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be->Base() + "\\X", lines));
  TempDir dir;
  const std::string file = dir.File("x.reg");
  ASSERT_TRUE(WriteFileBytes(file, Join(lines)));
  std::string why;
  if (!ImportWithRegedit(file, &why)) GTEST_SKIP() << why;
  EXPECT_FALSE(r.KeyExists("\\" + be->Base() + "\\Outside"));
  EXPECT_TRUE(r.KeyExists("\\" + be->Base() + "\\Victim"));
}
#endif

INSTANTIATE_TEST_SUITE_P(Backends, ExportTest, ::testing::ValuesIn(RegistryBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

#ifdef _WIN32
// The system's Registry Editor writes the real registry only.
class RegeditExportTest : public ExportTest {};

TEST_P(RegeditExportTest, RegeditImportsTheExportBackToTheSameTree) {
  BuildTree();
  std::string first = ExportFile();
  TempDir dir;
  const std::string file = dir.File("tree.reg");
  ASSERT_TRUE(WriteFileBytes(file, first));
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.DeleteKey("\\" + be_->Base() + "\\X"));
  ASSERT_FALSE(r.KeyExists("\\" + be_->Base() + "\\X"));
  std::string why;
  if (!ImportWithRegedit(file, &why)) GTEST_SKIP() << why;
  EXPECT_EQ(ExportFile(), first);
}

// The Unicode file imports back to the very names and texts it was exported from.
TEST_P(RegeditExportTest, NamesThePageLacksComeBackWholeFromTheRegistryEditor) {
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey("\\" + be_->Base() + "\\U\\<U+65E5>", true));
  r.WriteString("v<U+0101>", "C:\\setup<U+0101>.com");
  r.WriteExpandString("e", "%x%\\<U+65E5>");
  r.WriteMultiString("m", std::string("a\0<U+0101>\0", 11));
  r.CloseKey();
  std::vector<std::string> lines{"REGEDIT4"};
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\U", lines));
  TempDir dir;
  const std::string file = dir.File("names.reg");
  ASSERT_TRUE(WriteFileBytes(file, RegFileText(lines, Join(lines))));
  ASSERT_TRUE(r.DeleteKey("\\" + be_->Base() + "\\U"));
  std::string why;
  if (!ImportWithRegedit(file, &why)) GTEST_SKIP() << why;
  std::vector<std::string> again{"REGEDIT4"};
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\U", again));
  // Read through the wide layer: a name imported as its escape would come back as "<U+003C>U+0101>".
  EXPECT_EQ(Join(again), Join(lines));
}

// Data the page lacks, written in hex, comes back as the very characters: a backup restored
// before a repair of User Shell Folders or a service's image path gives back that path.
TEST_P(RegeditExportTest, HexDataThePageLacksComesBackWholeFromTheRegistryEditor) {
  const std::string path = "C:\\<U+014D><U+014D><U+014D>\\%SystemRoot%\\x.exe";
  const std::u16string wide = u"C:\\\u014D\u014D\u014D\\%SystemRoot%\\x.exe";
  TRegistry r(be_->Api());
  ASSERT_TRUE(r.OpenKey("\\" + be_->Base() + "\\D", true));
  r.WriteExpandString("e", path);
  r.WriteMultiString("m", path + std::string(1, '\0') + path + std::string(1, '\0'));
  r.WriteString("s", path + "\r\n" + path);
  r.CloseKey();
  // Read through the wide call, as the system reads it: type and data.
  const std::wstring key = NameToWide(be_->Base() + "\\D");
  auto read = [&](const wchar_t* value, DWORD* type) {
    wchar_t data[512] = {};
    DWORD size = sizeof data;
    *type = 0;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, type, data, &size),
              ERROR_SUCCESS);
    return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2);
  };
  const wchar_t* const names[] = {L"e", L"m", L"s"};
  std::vector<std::pair<DWORD, std::u16string>> before;
  for (const wchar_t* n : names) {
    DWORD type = 0;
    before.emplace_back(0, read(n, &type));
    before.back().first = type;
    EXPECT_NE(before.back().second.find(wide), std::u16string::npos) << NameFromWide(n);
  }
  std::vector<std::string> lines{"REGEDIT4"};
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, be_->Base() + "\\D", lines));
  TempDir dir;
  const std::string file = dir.File("data.reg");
  ASSERT_TRUE(WriteFileBytes(file, RegFileText(lines, Join(lines))));
  ASSERT_TRUE(r.DeleteKey("\\" + be_->Base() + "\\D"));
  std::string why;
  if (!ImportWithRegedit(file, &why)) GTEST_SKIP() << why;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(NameFromWide(names[i]));
    DWORD type = 0;
    EXPECT_EQ(read(names[i], &type), before[i].second);
    EXPECT_EQ(type, before[i].first);
  }
  EXPECT_EQ(before[0].first, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(before[1].first, static_cast<DWORD>(REG_MULTI_SZ));
}

INSTANTIATE_TEST_SUITE_P(RealRegistry, RegeditExportTest, ::testing::Values(std::string("win32")),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
#endif

TEST(Export, HeadersNameTheRootInFullAndEveryKeyWithItsBackslash) {
  MemRegistryApi reg;
  DefaultRegistryScope scope(reg);
  TRegistry r(reg);
  r.RootKey = kHkeyLocalMachine;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\X\\Y", true));
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\X \\Z", true));
  r.CloseKey();
  std::vector<std::string> lines;
  ASSERT_TRUE(ExportRegKey(kHkeyLocalMachine, "SOFTWARE\\X", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\]", "",
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\Y\\]"}));
  // A key with a blank at its end is another key: its backup holds it, not its twin.
  lines.clear();
  ASSERT_TRUE(ExportRegKey(kHkeyLocalMachine, "SOFTWARE\\X ", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X \\]", "",
                                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X \\Z\\]"}));
}

TEST(Export, ValuesThatCannotBeReadAreLeftOutNotBlanked) {
  // A DWORD of the wrong size keeps its bytes rather than becoming a different number.
  MemRegistryApi reg;
  DefaultRegistryScope scope(reg);
  TRegistry r(reg);
  ASSERT_TRUE(r.OpenKey("\\K", true));
  ASSERT_EQ(reg.SetValue(r.CurrentKey, "short", kRegDword, "\x01\x02", 2), kErrorSuccess);
  ASSERT_EQ(reg.SetValue(r.CurrentKey, "nul", kRegSz, "a\0b\0", 4), kErrorSuccess);
  r.CloseKey();
  std::vector<std::string> lines;
  ASSERT_TRUE(ExportRegKey(kHkeyCurrentUser, "K", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"[HKEY_CURRENT_USER\\K\\]", "\"short\"=hex(4):01,02",
                                             "\"nul\"=hex(1):61,00,62,00"}));
}

// The autologon passwords of any Winlogon key stay out of every export, each with a line; a
// value of the same name elsewhere, and Winlogon's other values, are exported.
TEST(Export, WinlogonPasswordsAreLeftOutWithALine) {
  InitLogSystem();
  std::vector<std::string> said;
  ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t) { said.push_back(t); });
  MemRegistryApi reg;
  DefaultRegistryScope scope(reg);
  struct Row {
    RootKey root;
    const char* key;
    std::vector<std::string> lines, logged;
  } rows[] = {
      {kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
       {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\]", "\"Shell\"=\"explorer.exe\""},
       {"$YTK5300 HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\, DefaultPassword",
        "$YTK5300 HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\, altdefaultpassword"}},
      {kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\winlogon",
       {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\winlogon\\]",
        "\"Shell\"=\"explorer.exe\""},
       {"$YTK5300 HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\winlogon\\, "
        "DefaultPassword",
        "$YTK5300 HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\winlogon\\, "
        "altdefaultpassword"}},
      {kHkeyCurrentUser, "Software\\Other",
       {"[HKEY_CURRENT_USER\\Software\\Other\\]", "\"Shell\"=\"explorer.exe\"", "\"DefaultPassword\"=\"pw\"",
        "\"altdefaultpassword\"=\"pw\""},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    TRegistry w(reg);
    w.RootKey = r.root;
    ASSERT_TRUE(w.OpenKey(r.key, true));
    w.WriteString("Shell", "explorer.exe");
    w.WriteString("DefaultPassword", "pw");
    w.WriteString("altdefaultpassword", "pw");
    w.CloseKey();
    said.clear();
    std::vector<std::string> lines;
    ASSERT_TRUE(ExportRegKey(r.root, r.key, lines));
    EXPECT_EQ(lines, r.lines);
    EXPECT_EQ(said, r.logged);
  }
  InitLogSystem();
}

TEST(HostsFile, DataBasePathWinsOnlyWhenItNamesAFolder) {
  MemRegistryApi reg;
  DefaultRegistryScope scope(reg);
  FakePathEnv env;
  EXPECT_EQ(GetHostsFilePath(), "C:\\Windows\\system32\\Drivers\\Etc\\hosts");
  TRegistry r(reg);
  r.RootKey = kHkeyLocalMachine;
  ASSERT_TRUE(r.OpenKey("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", true));
  r.WriteExpandString("DataBasePath", "%SystemRoot%\\Custom\\etc");
  EXPECT_EQ(GetHostsFilePath(), "C:\\Windows\\system32\\Drivers\\Etc\\hosts") << "the folder does not exist";
  env.AddFile("C:\\Windows\\Custom\\etc\\hosts");
  EXPECT_EQ(GetHostsFilePath(), "C:\\Windows\\Custom\\etc\\hosts");
}

TEST(FileDigests, TextFormsAndTheirFailureValues) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("abc"), "abc"));
  EXPECT_EQ(GetFileMD5(dir.File("abc")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetFileSHA1(dir.File("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(GetFileMD5(dir.File("missing")), "");
  EXPECT_EQ(GetFileSHA1(dir.File("missing")), "x");
}

TEST(Utf8Lists, MarkThenLinesInUtf8) {
  InitLogSystem();  // the failure case logs
  TempDir dir;
  std::string bytes;
  ASSERT_TRUE(SaveListUtf8(dir.File("empty.txt"), {}));
  ASSERT_TRUE(ReadFileBytes(dir.File("empty.txt"), bytes));
  EXPECT_EQ(bytes, "\xEF\xBB\xBF");
  ASSERT_TRUE(SaveListUtf8(dir.File("one.txt"), {""}));
  ASSERT_TRUE(ReadFileBytes(dir.File("one.txt"), bytes));
  EXPECT_EQ(bytes, "\xEF\xBB\xBF\r\n");
  ASSERT_TRUE(SaveListUtf8(dir.File("ru.txt"), {ToAnsi("Да"), "b"}));
  ASSERT_TRUE(ReadFileBytes(dir.File("ru.txt"), bytes));
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" "Да\r\nb\r\n");
  const char sep = dir.Path().back();
  EXPECT_FALSE(SaveListUtf8(dir.File("missing") + sep + "x.txt", {"a"}));
  std::string stream = "head";
  WriteListUtf8(stream, {ToAnsi("Да"), "b"});
  EXPECT_EQ(stream, "head\xEF\xBB\xBF" "Даb");
}

TEST(ReportDate, DayMonthYearThenTime) {
  EXPECT_EQ(FormatReportDateTime(2014, 3, 5, 7, 4, 9), "05.03.2014 07:04:09");
  EXPECT_EQ(FormatReportDateTime(1999, 12, 31, 23, 59, 59), "31.12.1999 23:59:59");
}

// Where the Registry Editor shows a key of the 32-bit view.
TEST(Wow64EditorKeyPath, TheRedirectedTreesGetTheirNodeTheSharedOnesNone) {
  struct Row {
    const char* name;
    const char* key;
    const char* shown;
  } rows[] = {
      {"machine software", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {"short root, other case", "HKLM\\Software\\X", "HKLM\\Software\\WOW6432Node\\X"},
      {"the top alone", "HKLM\\SOFTWARE", "HKLM\\SOFTWARE\\WOW6432Node"},
      {"doubled and trailing separators", "HKLM\\\\SOFTWARE\\X\\", "HKLM\\SOFTWARE\\WOW6432Node\\X"},
      {"a name that only begins like the top", "HKLM\\SOFTWAREX\\Y", ""},
      {"machine system: shared", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\x", ""},
      {"user software: shared", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", ""},
      {"user classes", "HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{1}",
       "HKEY_CURRENT_USER\\Software\\Classes\\WOW6432Node\\CLSID\\{1}"},
      {"classes root", "HKEY_CLASSES_ROOT\\CLSID\\{1}", "HKEY_CLASSES_ROOT\\WOW6432Node\\CLSID\\{1}"},
      {"already the node", "HKLM\\SOFTWARE\\Wow6432Node\\X", ""},
      {"no root", "SOFTWARE\\X", ""},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Wow64EditorKeyPath(r.key), r.shown);
  }
}

}  // namespace
}  // namespace ytktest
