// The registry-based extension lists on an in-memory registry: browser extensions, Explorer
// extensions, print extensions, protocols and downloaded program files. Which entries are
// listed, the "-" twins with their values' own types, the 32-bit view, deletes, the report
// tables and XML sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "investigate/extensions/qBHO.h"
#include "investigate/syscheck/qExtensionSections.h"
#include "investigate/extensions/qDPF.h"
#include "investigate/extensions/qExplorerExt.h"
#include "investigate/extensions/qPrintExt.h"
#include "investigate/extensions/qProtocols.h"
#include "investigate/syscheck/uSysCheck.h"

namespace ytk {
namespace {

// Class ids, used as key or value names. None has a file until a test calls Class for it. No test
// does so for kC, so its rows expect an empty file name or, for protocols, no row.
const char kA[] = "{AAAAAAAA-0000-0000-0000-000000000001}";
const char kB[] = "{BBBBBBBB-0000-0000-0000-000000000002}";
const char kC[] = "{CCCCCCCC-0000-0000-0000-000000000003}";
// Key paths below a root. The lists' RegKey fields are compared with these strings byte for byte,
// so the mixed "Software" and "SOFTWARE" spelling matters. Appending "-" gives the path of the
// disabled twin.
const char kBHO[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kToolbar[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
const char kExtensions[] = "Software\\Microsoft\\Internet Explorer\\Extensions";
const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kBars[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars";
const char kApproved[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const char kColumns[] = "SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers";
const char kMonitors[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
const char kProviders[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers";
const char kProtocols[] = "SOFTWARE\\Classes\\PROTOCOLS";
const char kUnits[] = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units";

// Windows registry type numbers. ValueThere puts the same number in front of the data, so "3:"
// marks a binary value. The bare 4 passed to Raw below is a DWORD, used where a list expects text.
constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3;

// Each test gets its own empty registry, fake paths and fake system. The constructor makes mem the
// process-wide default, so the TRegistry objects in the helpers and the lists under test work on
// the same data without being handed it.
class RegistryListsTest : public ::testing::Test {
 protected:
  // The in-memory registry shows one key to both views: a machine with one view unless a test
  // says otherwise.
  RegistryListsTest() : prev_(SetDefaultRegistryApi(&mem)) {
    InitLogSystem();
    // ThirtyTwoBitViewEntriesUseTheirOwnClassesOnce sets this folder again before its Refresh to
    // get the second view.
    env.wow64.clear();
  }
  ~RegistryListsTest() override {
    // The destructor body runs before the members are destroyed, so the default is switched back
    // while mem still exists. The other way round it would point at a dead object.
    SetDefaultRegistryApi(prev_);
    // A global that DownloadedUnitsCodeBaseTwinAndRemovalLinks turns on; reset here so it does not
    // carry over into tests run later in the same process.
    HtmlLinksEnabled = false;
  }
  // Writes the bytes exactly as given, with any type number, so a test can store a type that does
  // not fit the value. No terminator is added: text needs Sz. A failed ASSERT in here leaves only
  // this helper; the test itself goes on.
  static void Raw(RootKey root, const std::string& key, const std::string& name, uint32_t type,
                  const std::string& data) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteRawValue(name, type, data);
  }
  // Stores ordinary text, which reads back as type 1 with its terminator. An empty name addresses
  // the key's default value, which is how Class sets the DLL path.
  static void Str(RootKey root, const std::string& key, const std::string& name, const std::string& value) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(name, value);
  }
  // Creates a key without values, for the kinds of entry where the subkey's name alone is the
  // entry, such as helper objects, column handlers and downloaded units.
  static void Key(RootKey root, const std::string& key) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
  }
  // Registers a class's DLL as the default value of InprocServer32. With wow set, the path starts
  // with "Wow6432Node\CLSID\", so one id can have a different file in each view.
  static void Class(const std::string& id, const std::string& file, bool wow = false) {
    Str(kHkeyClassesRoot, std::string(wow ? "Wow6432Node\\" : "") + "CLSID\\" + id + "\\InprocServer32", "", file);
  }
  // Asks the registry through a fresh TRegistry rather than the list, so a row that was updated
  // without the key being touched does not pass.
  static bool KeyThere(RootKey root, const std::string& key) {
    TRegistry r;
    r.SetRootKey(root);
    return r.KeyExists(key);
  }
  // "" when missing, else the registry type number and the data.
  static std::string ValueThere(RootKey root, const std::string& key, const std::string& name) {
    // The type prefix keeps a value with empty data apart from a missing one: an empty binary
    // value gives "3:", a missing value or key gives "". It also lets one comparison check that a
    // move kept both type and bytes.
    TRegistry r;
    r.SetRootKey(root);
    uint32_t type = 0;
    std::string bytes;
    if (!r.OpenKeyReadOnly(key) || !r.ReadRawValue(name, type, bytes)) return "";
    return std::to_string(type) + ":" + bytes;
  }
  // Text as the registry holds it, with the closing NUL counted in the size. A std::string does
  // not count its own terminator, so it is appended explicitly.
  static std::string Sz(const std::string& s) { return s + std::string(1, '\0'); }

  // Declared before prev_ on purpose: members are built in this order, and initializing prev_
  // already installs mem as the default.
  MemRegistryApi mem;
  // The registry that was the default before the test, put back by the destructor.
  IRegistryApi* prev_;
  ytktest::FakePathEnv env;
  // Stands in for the system each list is given: tests put vouched-for files and version texts in,
  // keyed by lower-case path, and read the quarantine requests back from copies.
  ytktest::FakeManagerSystem sys;
};

// ---- Browser extensions ----

TEST_F(RegistryListsTest, BrowserExtensionsListedPerRootKindAndTwin) {
  Class(kA, "C:\\x\\a.dll");
  Class(kB, "C:\\x\\b.dll");
  // One class under both roots has to give two rows, one for each root.
  Key(kHkeyLocalMachine, std::string(kBHO) + "\\" + kA);
  Key(kHkeyCurrentUser, std::string(kBHO) + "\\" + kA);
  // Toolbars are listed by value name, not by subkey, so the empty data does not matter.
  Str(kHkeyLocalMachine, kToolbar, kB, "");
  Str(kHkeyLocalMachine, kToolbar, "NoBrace", "");  // not a class: not listed
  // Binary data under the twin key: the entry counts by its name, whatever the type of its data,
  // and is listed as disabled.
  Raw(kHkeyLocalMachine, std::string(kToolbar) + "-", kA, kRegBinary, std::string("\x01\x02", 2));
  Key(kHkeyLocalMachine, std::string(kExtensions) + "\\" + kB);
  Str(kHkeyLocalMachine, std::string(kExtensions) + "\\" + kB, "ClsidExtension", kA);
  Key(kHkeyLocalMachine, std::string(kExtensions) + "\\{E0}");  // none of the three values
  Str(kHkeyLocalMachine, std::string(kExtensions) + "\\{E1}", "Exec", "C:\\x\\tool.exe");
  // Exec is a number where text is expected. This entry alone is left out; {E1} must still be
  // listed.
  Raw(kHkeyLocalMachine, std::string(kExtensions) + "\\{E2}", "Exec", 4, std::string(4, '\0'));  // dropped
  Str(kHkeyCurrentUser, std::string(kExtensions) + "\\{E3}", "Exec", "C:\\x\\user.exe");  // users' are ignored
  // The default value has no name and so no class id. Only kB below it becomes a row, although
  // this value's data is a DLL path.
  Str(kHkeyCurrentUser, kHooks, "", "C:\\x\\default.dll");
  Str(kHkeyCurrentUser, kHooks, kB, "");
  // The blanks around the id are part of the key name; the row must show the id without them.
  Key(kHkeyLocalMachine, std::string(kBars) + "-\\ " + kC + " ");

  TBHOList l(sys);
  l.Refresh();
  // The rows stand in the order Refresh must produce: the machine's live entries by kind, then the
  // machine's "-" twins, then the current user's entries. The kinds are 1 for helper objects, 2
  // toolbars, 3 extensions, 4 search hooks and 5 explorer bars.
  struct Want {
    const char* root;
    const char* key;
    const char* clsid;
    int32_t kind;
    const char* file;
    int32_t enabled;
  } want[] = {
      {"HKEY_LOCAL_MACHINE", kBHO, kA, 1, "C:\\x\\a.dll", 1},
      {"HKEY_LOCAL_MACHINE", kToolbar, kB, 2, "C:\\x\\b.dll", 1},
      // The class of an extension is the one named like its key, not the value's data.
      {"HKEY_LOCAL_MACHINE", kExtensions, kB, 3, "C:\\x\\b.dll", 1},
      {"HKEY_LOCAL_MACHINE", kExtensions, "{E0}", 3, "", 1},
      {"HKEY_LOCAL_MACHINE", kExtensions, "{E1}", 3, "C:\\x\\tool.exe", 1},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar-", kA, 2, "C:\\x\\a.dll", 0},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars-", kC, 5, "", 0},
      {"HKEY_CURRENT_USER", kBHO, kA, 1, "C:\\x\\a.dll", 1},
      {"HKEY_CURRENT_USER", kHooks, kB, 4, "C:\\x\\b.dll", 1},
  };
  // An exact count shows that NoBrace, {E2}, {E3} and the unnamed hook were left out, and stops
  // the test before the loop could index past the end.
  ASSERT_EQ(l.Count(), static_cast<int32_t>(std::size(want)));
  for (size_t i = 0; i < std::size(want); ++i) {
    const TBHOInfo& e = l.Items[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.RootKey, want[i].root);
    EXPECT_EQ(e.RegKey, want[i].key);
    EXPECT_EQ(e.CLSID, want[i].clsid) << "trimmed";
    EXPECT_EQ(e.BHOType, want[i].kind);
    EXPECT_EQ(e.FileName, want[i].file);
    EXPECT_EQ(l.State(static_cast<int32_t>(i)), want[i].enabled);
  }
}

TEST_F(RegistryListsTest, BrowserExtensionTwinMovesKeepTypeAndAnswerOnlyWhenMoved) {
  Class(kA, "C:\\x\\a.dll");
  const std::string disabled = std::string(kToolbar) + "-";
  // After Refresh the live kB value is row 0, this disabled one row 1 and the current user's key
  // row 2; the indexes below rely on that order.
  Raw(kHkeyLocalMachine, disabled, kA, kRegBinary, std::string("\x01\x02", 2));
  Raw(kHkeyLocalMachine, kToolbar, kB, kRegExpandSz, Sz("%SystemRoot%\\t.dll"));
  Key(kHkeyCurrentUser, std::string(kBHO) + "\\" + kC);
  TBHOList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 3);
  // A reference, not a copy: SetEnabled must also rewrite RegKey in the list's own row. The test
  // does not call Refresh again, so the reference stays on this row.
  TBHOInfo& bin = l.Items[1];
  ASSERT_EQ(bin.CLSID, kA);
  EXPECT_FALSE(l.SetEnabled(bin, false)) << "already disabled";
  ASSERT_TRUE(l.SetEnabled(bin, true));
  EXPECT_EQ(bin.RegKey, kToolbar);
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, kToolbar, kA), "3:" + std::string("\x01\x02", 2)) << "binary stays binary";
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, disabled, kA), "");
  EXPECT_FALSE(l.SetEnabled(bin, true)) << "a stale row does nothing";

  TBHOInfo& exp = l.Items[0];
  ASSERT_TRUE(l.SetEnabled(exp, false));
  // Type 2 and the unexpanded %SystemRoot% both survive. A move that read the value as plain text
  // and wrote it back could change either.
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, disabled, kB), "2:" + Sz("%SystemRoot%\\t.dll"));
  // The twin already holds the name: nothing moves, nothing is lost.
  Raw(kHkeyLocalMachine, kToolbar, kB, kRegSz, Sz("new"));
  // The move above left RegKey on the twin. Pointing it at the live key again makes the row
  // describe the value just written there, while the twin still holds the old kB. Disabling now
  // would overwrite that older value, so it must be refused.
  exp.RegKey = kToolbar;
  EXPECT_FALSE(l.SetEnabled(exp, false));
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, kToolbar, kB), "1:" + Sz("new"));
  EXPECT_EQ(exp.RegKey, kToolbar);

  // A key kind whose move cannot happen (the key is gone) answers false and keeps its place.
  TBHOInfo gone = l.Items[2];
  ASSERT_EQ(gone.RootKey, "HKEY_CURRENT_USER");
  TRegistry r;
  r.SetRootKey(kHkeyCurrentUser);
  // Removes the key without telling the list, so the row describes something that no longer
  // exists.
  r.DeleteKey(std::string(kBHO) + "\\" + kC);
  EXPECT_FALSE(l.SetEnabled(gone, false));
  EXPECT_EQ(gone.RegKey, kBHO);
}

TEST_F(RegistryListsTest, BrowserExtensionDeleteStaysInItsRoot) {
  // Expected rows: the machine's key at 0, the current user's key of the same class at 1, the hook
  // value at 2.
  Key(kHkeyLocalMachine, std::string(kBHO) + "\\" + kA);
  Key(kHkeyCurrentUser, std::string(kBHO) + "\\" + kA);
  Str(kHkeyCurrentUser, kHooks, kB, "");
  TBHOList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 3);
  // Deleting a helper object removes a key, deleting a hook on the next line removes a single
  // value. Row 2 is still valid after row 1 is deleted, because Delete leaves the list's rows in
  // place.
  EXPECT_TRUE(l.Delete(l.Items[1]));
  EXPECT_TRUE(l.Delete(l.Items[2]));
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kBHO) + "\\" + kA));
  EXPECT_FALSE(KeyThere(kHkeyCurrentUser, std::string(kBHO) + "\\" + kA));
  EXPECT_EQ(ValueThere(kHkeyCurrentUser, kHooks, kB), "");
}

TEST_F(RegistryListsTest, ThirtyTwoBitViewEntriesUseTheirOwnClassesOnce) {
  // A non-empty folder makes the lists read the 32-bit view as well.
  env.wow64 = "C:\\Windows\\SysWOW64\\";
  // kA has a different file in each view, kB the same one in both. The 32-bit path is written as
  // system32 but expected under SysWOW64, where a 32-bit program's system32 really leads.
  Class(kA, "C:\\Windows\\system32\\a.dll");
  Class(kA, "C:\\Windows\\system32\\a32.dll", true);
  Class(kB, "C:\\x\\b.dll");
  Class(kB, "C:\\x\\b.dll", true);
  Key(kHkeyLocalMachine, std::string(kBHO) + "\\" + kA);
  Key(kHkeyLocalMachine, std::string(kBHO) + "\\" + kB);
  TBHOList l(sys);
  l.Refresh();
  std::vector<std::string> files;
  // Two keys read through two views could give four rows. kB's two are alike and merge into one,
  // so three remain, with the 64-bit ones first.
  for (const TBHOInfo& e : l.Items) files.push_back(e.FileName + (e.View ? " x32" : " x64"));
  // Both views read the one key here: alike entries are listed once.
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\Windows\\system32\\a.dll x64", "C:\\x\\b.dll x64",
                                             "C:\\Windows\\SysWOW64\\a32.dll x32"}));
}

TEST_F(RegistryListsTest, BrowserExtensionReportTableAndXml) {
  // An apostrophe and angle brackets in the file name show whether the table escapes what it takes
  // from the registry.
  Class(kA, "C:\\x\\a'<b>.dll");
  Key(kHkeyLocalMachine, std::string(kBHO) + "\\" + kA);
  Str(kHkeyLocalMachine, std::string(kToolbar) + "-", kB, "");
  sys.vouched = {"c:\\x\\a'<b>.dll"};
  sys.versions["c:\\x\\a'<b>.dll"] = {"Helper & co", "(c) <me>"};
  TBHOList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 2);
  std::vector<std::string> html;
  l.AddToHTMLLog(html, false);
  // Two heading lines, two entries, the totals line and the closing line, so entry i is at html[i
  // + 2].
  ASSERT_EQ(html.size(), 6u);
  EXPECT_EQ(html[2],
            "<TR bgColor=\"#00CC66\"><TD><a href=\"\" title=\"&#36;YTK0676\">C:\\x\\a&#39;&lt;b&gt;.dll</a><TD>BHO"
            "<TD>Helper &amp; co<TD>(c) &lt;me&gt;<TD>" + std::string(kA) +
                "<br><font size=-2> <a href='Javascript:add_scr_bho(\"" + kA + "\")'>$YTK7704</a>");
  EXPECT_NE(html[3].find("<TR bgColor=\"#ffc06d\"><TD><a href=\"\" title=\"&#36;YTK0676\"></a><TD>$YTK0689<TD>"),
            std::string::npos)
      << html[3];
  EXPECT_EQ(html[4], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 2, $YTK0586 - 1");
  std::vector<std::string> xml;
  l.AddToXMLLog(xml, false);
  // The opening tag, two entries and the closing tag, so entry i is at xml[i + 1].
  ASSERT_EQ(xml.size(), 4u);
  EXPECT_EQ(xml[0], " <BHO>");
  EXPECT_EQ(xml[2],
            "  <ITEM File=\"\" CheckResult=\"-1\" Enabled=\"0\" BHOType=\"2\" "
            "RegKey=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar-\" CLSID=\"" +
                std::string(kB) + "\" Descr=\"\" LegalCopyright=\"\"   />");
  EXPECT_EQ(xml[3], " </BHO>");
  l.QuarantineUnknown();
  EXPECT_TRUE(sys.copies.empty()) << "the vouched-for file is kept, the entry without file has nothing to copy";
}

// ---- Explorer extensions ----

TEST_F(RegistryListsTest, ExplorerExtensionsApprovedValuesAndColumnHandlers) {
  // The class below names the DLL without a folder; only this fake file lets it be resolved to a
  // full path.
  env.AddFile("C:\\Windows\\system32\\shellx.dll");
  Class(kA, "shellx.dll");
  Class(kB, "C:\\x\\col.dll");
  Str(kHkeyLocalMachine, kApproved, kA, "Shell thing");
  Raw(kHkeyLocalMachine, kApproved, kC, kRegBinary, "\x05");
  // Stored under the twin key, so this handler starts out disabled and is enabled further down.
  Key(kHkeyLocalMachine, std::string(kColumns) + "-\\" + kB);
  TExplorerExtList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items[0].FileName, "C:\\Windows\\system32\\shellx.dll") << "a bare name found as a DLL";
  EXPECT_EQ(l.Items[0].ExtName, "Shell thing");
  EXPECT_EQ(l.Items[1].ExtName, "") << "a binary value has no name";
  EXPECT_EQ(l.Items[1].FileName, "");
  EXPECT_EQ(l.Items[2].ExtName, "ColumnHandler");
  EXPECT_EQ(l.State(2), 0);

  std::vector<std::string> html;
  l.AddToHTMLLog(html, false);
  EXPECT_NE(html[3].find("</a><TD>$YTK0452<TD>"), std::string::npos) << html[3];
  std::vector<std::string> xml;
  l.AddToXMLLog(xml, false);
  EXPECT_EQ(xml[3],
            "  <ITEM File=\"C:\\x\\col.dll\" CheckResult=\"-1\" Enabled=\"0\" ExtType=\"2\" ExtName=\"ColumnHandler\" "
            "RegKey=\"SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers-\" CLSID=\"" + std::string(kB) +
                "\" Descr=\"\" LegalCopyright=\"\"   />");

  // The binary value disables and comes back with its type; the string one likewise.
  ASSERT_TRUE(l.SetEnabled(l.Items[1], false));
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, std::string(kApproved) + "-", kC), "3:\x05");
  ASSERT_TRUE(l.SetEnabled(l.Items[1], true));
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, kApproved, kC), "3:\x05");
  // A column handler is a key, so the whole subkey moves, unlike the single values moved above.
  ASSERT_TRUE(l.SetEnabled(l.Items[2], true));
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kColumns) + "\\" + kB));

  EXPECT_TRUE(l.Delete(l.Items[0]));
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, kApproved, kA), "");
  EXPECT_NE(ValueThere(kHkeyLocalMachine, kApproved, kC), "") << "only that value goes";
  // The row's RegKey followed the move above, so Delete works on the live key rather than on the
  // twin.
  EXPECT_TRUE(l.Delete(l.Items[2]));
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kColumns) + "\\" + kB));
  // A row without a class id. For a value kind an empty name would address the default value of
  // the shared Approved key, so Delete has to refuse it.
  TExplorerExtInfo none;
  none.ExtKind = 1;
  none.RegKey = kApproved;
  EXPECT_FALSE(l.Delete(none));
}

TEST_F(RegistryListsTest, EmptyListsGiveOnlyTheSectionTags) {
  TExplorerExtList e(sys);
  TPrintExtList p(sys);
  TDPFList d(sys);
  e.Refresh();
  p.Refresh();
  d.Refresh();
  std::vector<std::string> xml;
  // The three lists write to one vector without clearing it, so this also checks that AddToXMLLog
  // appends.
  e.AddToXMLLog(xml, false);
  p.AddToXMLLog(xml, false);
  d.AddToXMLLog(xml, false);
  EXPECT_EQ(xml, (std::vector<std::string>{" <ExplorerExt>", " </ExplorerExt>", " <PrintEXT>", " </PrintEXT>",
                                           " <DPF>", " </DPF>"}));
}

// ---- Print extensions ----

TEST_F(RegistryListsTest, PrintMonitorsAndProvidersResolvedSkippedAndDeletedByFile) {
  // One DLL lies in system32 and the other in the Windows folder itself; a bare name has to be
  // found in either place.
  env.AddFile("C:\\Windows\\system32\\localspl.dll");
  env.AddFile("C:\\Windows\\winprov.dll");
  Str(kHkeyLocalMachine, std::string(kMonitors) + "\\Local Port", "Driver", "localspl.dll");
  // A monitor is skipped when Driver is a number, and also when it is missing, as in the next key.
  Raw(kHkeyLocalMachine, std::string(kMonitors) + "\\Odd", "Driver", 4, std::string(4, '\0'));
  Key(kHkeyLocalMachine, std::string(kMonitors) + "\\NoDriver");
  Str(kHkeyLocalMachine, std::string(kProviders) + "\\P1", "Name", "C:\\x\\Shared.dll");
  Str(kHkeyLocalMachine, std::string(kProviders) + "\\P1", "DisplayName", "First");
  // The same path as P1 in other letter case, so that one DeleteByFileName call has to remove
  // both.
  Str(kHkeyLocalMachine, std::string(kProviders) + "\\P2", "Name", "C:\\X\\shared.DLL");
  // Only the display name is unusable here, so the provider keeps its row with an empty one. A bad
  // Driver, by contrast, costs a monitor its row.
  Raw(kHkeyLocalMachine, std::string(kProviders) + "\\P2", "DisplayName", 4, std::string(4, '\0'));
  Str(kHkeyLocalMachine, std::string(kProviders) + "\\P3", "Name", "winprov.dll");
  // No fake file has this name, so it stays bare in the row and must not be taken for
  // C:\x\Shared.dll.
  Str(kHkeyLocalMachine, std::string(kProviders) + "-\\Off", "Name", "shared.dll");
  TPrintExtList l(sys);
  l.Refresh();
  struct Want {
    const char* name;
    const char* display;
    const char* file;
    int32_t kind, enabled;
  } want[] = {
      {"Local Port", "Local Port", "C:\\Windows\\system32\\localspl.dll", 1, 1},
      {"P1", "First", "C:\\x\\Shared.dll", 2, 1},
      {"P2", "", "C:\\X\\shared.DLL", 2, 1},
      {"P3", "", "C:\\Windows\\winprov.dll", 2, 1},
      {"Off", "", "shared.dll", 2, 0},
  };
  ASSERT_EQ(l.Count(), static_cast<int32_t>(std::size(want))) << "the odd monitor skipped, the rest still read";
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.Items[i].ExtName, want[i].name);
    EXPECT_EQ(l.Items[i].DisplayName, want[i].display);
    EXPECT_EQ(l.Items[i].FileName, want[i].file);
    EXPECT_EQ(l.Items[i].ExtKind, want[i].kind);
    EXPECT_EQ(l.State(static_cast<int32_t>(i)), want[i].enabled);
  }
  std::vector<std::string> xml;
  l.AddToXMLLog(xml, false);
  // xml[5] is the fifth entry, the disabled provider, because xml[0] is the opening tag.
  EXPECT_EQ(xml[5],
            "  <ITEM File=\"shared.dll\" CheckResult=\"-1\" Enabled=\"0\" "
            "RegKey=\"SYSTEM\\CurrentControlSet\\Control\\Print\\Providers-\" Descr=\"\" LegalCopyright=\"\"   />");
  std::vector<std::string> html;
  l.AddToHTMLLog(html, false);
  EXPECT_NE(html[2].find("</a><TD>$YTK0443<TD>Local Port<TD>&nbsp;<TD>&nbsp;"), std::string::npos) << html[2];

  // The whole path is compared without regard to case. P1 and P2 both match, so the search must
  // not stop at the first hit.
  l.DeleteByFileName("c:\\x\\SHARED.dll");
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kProviders) + "\\P1"));
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kProviders) + "\\P2")) << "two providers on one DLL";
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kProviders) + "-\\Off")) << "a bare name is not that path";
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kMonitors) + "\\Local Port"));
  // An empty name must match nothing.
  l.DeleteByFileName("");
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kProviders) + "\\P3"));

  sys.copies.clear();
  sys.vouched = {"c:\\windows\\system32\\localspl.dll", "c:\\windows\\winprov.dll", "c:\\x\\shared.dll"};
  // Refresh is needed for the new vouched list to reach the rows. It also drops the deleted P1 and
  // P2, which leaves Local Port, P3 and Off.
  l.Refresh();
  l.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"shared.dll|$YTK0976|Quarantine"}));
  sys.copies.clear();
  // Disabled entries come last, so the last row is Off. Copying a single row gives a different
  // message id from the bulk copy above.
  l.CopyToQuarantine(l.Count() - 1);
  l.CopyToQuarantine(0);  // vouched for: nothing
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"shared.dll|$YTK0973|Quarantine"}));
}

TEST_F(RegistryListsTest, PrintExtensionTwinAndTheEngineCleanUpHook) {
  Str(kHkeyLocalMachine, std::string(kMonitors) + "\\M", "Driver", "C:\\x\\m.dll");
  TPrintExtList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 1);
  ASSERT_TRUE(l.SetEnabled(l.Items[0], false));
  EXPECT_EQ(l.Items[0].RegKey, std::string(kMonitors) + "-");
  EXPECT_FALSE(l.SetEnabled(l.Items[0], false));
  // Reading again shows that the disabled state lives in the registry and not just in the row.
  l.Refresh();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.State(0), 0);

  InstallPrintExtCleanup();
  ASSERT_TRUE(SysCleanHooks.DeletePrintExtensions);
  // The hook is given only file names, not the list l. It has to find the monitor by itself, in
  // other letter case and although it is now disabled.
  SysCleanHooks.DeletePrintExtensions({"C:\\X\\M.DLL"});
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kMonitors) + "-\\M"));
  // The hook is global; clearing it keeps later tests from running it.
  SysCleanHooks.DeletePrintExtensions = nullptr;
}

// ---- Protocols ----

TEST_F(RegistryListsTest, ProtocolFiltersAndHandlers) {
  Class(kA, "C:\\x\\filter.dll");
  Class(kB, "C:\\x\\handler.dll");
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Filter\\text/x", "CLSID", kA);
  // The blanks around the class id must be trimmed, or the class would not be found and the
  // handler would be missing from the list.
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\ytk", "CLSID", std::string(" ") + kB + " ");
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\ytk", "", " Our <scheme> ");
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\noclsid", "", "text");
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\nofile", "CLSID", kC);
  Raw(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\odd", "CLSID", 4, std::string(4, '\0'));
  // Serves another scheme with the same DLL as ytk. Deleting ytk later must leave this one alone.
  Str(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\zz", "CLSID", kB);
  TProtocolList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 3) << "no class, no file, an odd value: not listed; the rest still read";
  EXPECT_EQ(TProtocolList::KindText(l.Items[0]), "$YTK6200 text/x");
  EXPECT_EQ(TProtocolList::KindText(l.Items[1]), "$YTK6201 ytk");
  EXPECT_EQ(l.Items[1].CLSID, kB);
  EXPECT_EQ(l.Items[1].DefaultText, "Our <scheme>");
  std::vector<std::string> html;
  l.AddToHTMLLog(html, false);
  // Each row names the MIME type or scheme it serves, so handlers of one file differ.
  EXPECT_NE(html[2].find("</a><TD>$YTK6200 text/x<TD> ()<TD>&nbsp;<TD>"), std::string::npos) << html[2];
  EXPECT_NE(html[3].find("</a><TD>$YTK6201 ytk<TD> (Our &lt;scheme&gt;)<TD>"), std::string::npos) << html[3];

  ASSERT_TRUE(l.SetEnabled(l.Items[1], false));
  // The "-" goes on the PROTOCOLS key, not on Handler, so filters and handlers share one twin
  // tree.
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kProtocols) + "-\\Handler\\ytk"));
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\ytk"));
  std::vector<std::string> xml;
  l.AddToXMLLog(xml, false);
  // No Refresh has happened since the move: the row itself must already carry the twin path and
  // the disabled state.
  EXPECT_EQ(xml[2],
            "  <ITEM File=\"C:\\x\\handler.dll\" CheckResult=\"-1\" Enabled=\"0\" "
            "RegKey=\"SOFTWARE\\Classes\\PROTOCOLS-\\Handler\\ytk\" CLSID=\"" + std::string(kB) +
                "\" Descr=\"\" LegalCopyright=\"\"   />");
  l.Refresh();
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items[2].ProtocolName, "ytk") << "disabled entries come after the live ones";
  ASSERT_TRUE(l.SetEnabled(l.Items[2], true));
  EXPECT_TRUE(l.Delete(l.Items[2]));
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\ytk"));
  EXPECT_TRUE(KeyThere(kHkeyLocalMachine, std::string(kProtocols) + "\\Handler\\zz"));
}

// ---- Downloaded program files ----

TEST_F(RegistryListsTest, DownloadedUnitsCodeBaseTwinAndRemovalLinks) {
  HtmlLinksEnabled = true;
  Class(kA, "C:\\x\\ctl.ocx");
  // The address sits in a subkey of the unit, so disabling the unit has to move the whole tree and
  // not just its values.
  Str(kHkeyLocalMachine, std::string(kUnits) + "\\" + kA + "\\DownloadInformation", "CODEBASE",
      "http://evil/x.cab?a=1&b=<s>");
  Key(kHkeyLocalMachine, std::string(kUnits) + "\\" + kB);  // no DownloadInformation, no class
  TDPFList l(sys);
  l.Refresh();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Items[0].FileName, "C:\\x\\ctl.ocx");
  EXPECT_EQ(l.Items[1].FileName, "") << "listed without a file";
  // A unit without a file must not count as vouched for.
  EXPECT_NE(l.Items[1].CheckResult, 0);
  std::vector<std::string> xml;
  l.AddToXMLLog(xml, false);
  EXPECT_EQ(xml[2],
            "  <ITEM File=\"\" CheckResult=\"-1\" Enabled=\"1\" RegKey=\"" + std::string(kUnits) + "\" CLSID=\"" +
                kB + "\" CodeBase=\"\" Descr=\"\" LegalCopyright=\"\"   />");
  EXPECT_NE(xml[1].find("CodeBase=\"http://evil/x.cab?a=1&amp;b=&lt;s&gt;\""), std::string::npos) << xml[1];

  ASSERT_TRUE(l.SetEnabled(l.Items[0], false));
  EXPECT_EQ(ValueThere(kHkeyLocalMachine, std::string(kUnits) + "-\\" + kA + "\\DownloadInformation", "CODEBASE"),
            "1:" + Sz("http://evil/x.cab?a=1&b=<s>"))
      << "the whole unit moves";
  // The order changes here: the live kB unit becomes row 0 and the disabled kA unit row 1, so they
  // are html[2] and html[3] below.
  l.Refresh();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.State(1), 0);
  std::vector<std::string> html;
  l.AddToHTMLLog(html, false);
  // The address is text, never a link; the disabled unit's link removes the key it lives in.
  EXPECT_NE(html[3].find("<TD>http://evil/x.cab?a=1&amp;b=&lt;s&gt;"), std::string::npos) << html[3];
  EXPECT_EQ(html[3].find("href='http"), std::string::npos);
  // The link of a disabled unit spells out a RegKeyDel with the "Distribution Units-" path, while
  // the live unit's add_scr_dpf link needs only the class id. The quotes inside the script line
  // are written as \x27, since a plain apostrophe would end the href attribute.
  EXPECT_NE(html[3].find("add_scr_line_q(\" RegKeyDel(\\x27HKLM\\x27,\\x27SOFTWARE\\\\Microsoft\\\\Code Store "
                         "Database\\\\Distribution Units-\\\\"),
            std::string::npos)
      << html[3];
  EXPECT_NE(html[2].find("add_scr_dpf(\"" + std::string(kB) + "\")"), std::string::npos) << html[2];
  EXPECT_TRUE(l.Delete(l.Items[1]));
  EXPECT_FALSE(KeyThere(kHkeyLocalMachine, std::string(kUnits) + "-\\" + kA));
  // Delete removed the key but kept the row, so the file of kA can still be copied here and by
  // index below.
  l.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\x\\ctl.ocx|$YTK0971|Quarantine"}))
      << "the unit without a file has nothing to copy";
  sys.copies.clear();
  l.CopyToQuarantine(1);
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\x\\ctl.ocx|$YTK0967|Quarantine"}));
}

// ---- The system-check report's sections ----

TEST_F(RegistryListsTest, ReportSectionsOfTheExtensionLists) {
  // The only entry in the registry, which is why PrintExt is expected to give three XML lines
  // below and the other registry lists two.
  Str(kHkeyLocalMachine, std::string(kMonitors) + "\\M", "Driver", "C:\\x\\m.dll");
  struct {
    TSysCheckSection id;
    const char* tag;
  } rows[] = {
      {TSysCheckSection::BHO, "BHO"},         {TSysCheckSection::ExplorerExt, "ExplorerExt"},
      {TSysCheckSection::PrintExt, "PrintEXT"}, {TSysCheckSection::TaskScheduler, "TaskScheduler"},
      {TSysCheckSection::DPF, "DPF"},         {TSysCheckSection::CPL, "CPL"},
      {TSysCheckSection::Protocols, "ProtocolExt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tag);
    std::unique_ptr<TReportSection> s = NewReportSection(r.id, TSysCheckOptions());
    ASSERT_TRUE(s);
    // A section is filled by RefreshList first; both log calls then write out what it read.
    s->RefreshList();
    std::vector<std::string> xml, html;
    s->AddToXMLLog(xml, false);
    s->AddToHTMLLog(html, false);
    // Stops the test before front() and back() could be used on an empty vector.
    ASSERT_GE(xml.size(), 2u);
    EXPECT_EQ(xml.front(), std::string(" <") + r.tag + ">");
    EXPECT_EQ(xml.back(), std::string(" </") + r.tag + ">");
    // Applets and task files come from the machine's own folders, which differ by machine.
    if (r.id != TSysCheckSection::CPL && r.id != TSysCheckSection::TaskScheduler) {
      EXPECT_EQ(xml.size(), r.id == TSysCheckSection::PrintExt ? 3u : 2u);
    }
    EXPECT_EQ(html.back(), "</TABLE>");
  }
  // The extension factory answers with an empty pointer for a section it does not build.
  EXPECT_FALSE(NewExtensionReportSection(TSysCheckSection::Hosts));
}

}  // namespace
}  // namespace ytk
