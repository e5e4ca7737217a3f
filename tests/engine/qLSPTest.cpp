// The Winsock catalogues on the in-memory registry: reading, renumbering, the delete walks,
// backup and repair, the check's finding lines and the report tables.
#include "engine/network/qLSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "../core/MarkingDictionary.h"
#include "../core/PathEnvFake.h"
#include "../core/RegistryBackend.h"
#include "LSPFixture.h"
#include "TestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/runtime/qThreadContext.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"

namespace {

using ytk::kLSPBits32;
using ytk::kLSPBits64;
using ytk::TLSPManager;

// Each test hands these names to the fixture, which stores them as the names of the two current
// catalogues. A manager has to find them in the registry by itself, and the first test compares
// NameSpaceCatalog and ProtocolCatalog with them.
constexpr char kNs[] = "NameSpace_Catalog5";
constexpr char kProto[] = "Protocol_Catalog9";

// Files the fake knows: a fixed size, attributes and times, so the tooltips are stable.
class FakeFacts final : public ytk::TFileFactsSource {
 public:
  // Only a reference to the path environment is kept, so it must outlive this object. A file added
  // later in a test is found by the next lookup.
  explicit FakeFacts(ytktest::FakePathEnv& fs) : fs_(fs) {}
  bool FindEntry(const std::string& name, ytk::TSearchRec& rec) override {
    if (!fs_.FileExists(name)) return false;
    rec.Name = name;
    rec.Size = 20480;
    rec.Attr = ytk::kFileAttrArchive;
    return true;
  }
  // A TDateTime counts days, with the time of day as the fraction, so .5 is noon. The argument is
  // ignored, which gives each file the same time whatever its record holds.
  ytk::TDateTime LocalTime(uint64_t) override { return 41703.5; }  // 05.03.2014 12:00:00
  std::string MD5(const std::string&) override { return {}; }
  std::string SHA1(const std::string&) override { return "x"; }
  bool TrustedSigner(const std::string&, std::string&, std::string&) override { return false; }
  bool VersionFacts(const std::string&, TVersionFacts&) override { return false; }
  bool ScanPE(const std::string&, bool&, bool&, bool&) override { return false; }
  // With -1 for each file, no entry gets a trusted verdict from the platform. Report tests that
  // need one write CheckResult = 0 into the manager's list after Refresh.
  int32_t CheckResult(const std::string&) override { return -1; }

 private:
  ytktest::FakePathEnv& fs_;
};

class FakePlatform final : public ytk::ILSPPlatform {
 public:
  // The version texts and the API list are held by reference, not copied. A test may fill them
  // before or after it makes the manager, but both must live longer than the platform. In LSPTest
  // they are fixture members and the managers are locals of the test bodies, so that order holds.
  FakePlatform(ytktest::FakePathEnv& fs, std::map<std::string, std::pair<std::string, std::string>>& versions,
               std::vector<ytk::TLSPApiNameSpace>& api)
      : facts_(fs), versions_(versions), api_(api) {}
  ytk::TFileFactsSource& FileFacts() override { return facts_; }
  // An empty list is still a successful enumeration, so a test that sets up no API entries
  // exercises "no providers", not "the call failed".
  bool EnumNameSpaceProviders(std::vector<ytk::TLSPApiNameSpace>* out) override {
    *out = api_;
    return true;
  }
  // The lookup is an exact, case-sensitive match on the full path. For an unknown file both
  // outputs stay untouched and the result is false, so a test must register the path as the
  // manager resolves it, for example Sys("a.dll") and not the bare name.
  bool ReadVersionTexts(const std::string& f, std::string* d, std::string* c) override {
    auto it = versions_.find(f);
    if (it == versions_.end()) return false;
    *d = it->second.first;
    *c = it->second.second;
    return true;
  }

 private:
  FakeFacts facts_;
  std::map<std::string, std::pair<std::string, std::string>>& versions_;
  std::vector<ytk::TLSPApiNameSpace>& api_;
};

// Shared ground for the catalogue tests: an in-memory registry installed as the default one, a
// fake file system, version texts and an API provider list. Tests write entries through the
// fixture, run a manager on them, then compare the registry keys, the manager's lists or the
// finding lines. Nothing carries over between tests except process-wide state such as
// HtmlLinksEnabled and the logger, which has to be put back.
class LSPTest : public ::testing::Test {
 protected:
  LSPTest() : scope(mem), fx(ytk::kHkeyLocalMachine, ytk::kWinsockParametersKey) {
    fx.Catalogs(kNs, kProto);
    // These DLLs exist in System32 only. While the fake keeps its SysWOW64 folder, an entry of the
    // 32-bit list that names one of them there counts as missing, so many tests clear wow64 first
    // to get the plain 32-bit layout.
    for (const char* f : {"a.dll", "b.dll", "c.dll", "d.dll", "e.dll", "mswsock.dll"}) fs.AddFile(Sys(f));
  }
  // HtmlLinksEnabled is a global, so a report test that turns it on would otherwise change the
  // HTML of the tests that run after it.
  ~LSPTest() override { ytk::HtmlLinksEnabled = false; }
  static std::string Sys(const std::string& f) { return "C:\\Windows\\system32\\" + f; }
  static std::string Wow(const std::string& f) { return "C:\\Windows\\SysWOW64\\" + f; }
  // Each call builds a fresh manager over the same registry, files, version texts and API list.
  // Tests that index into a list call Refresh or one of the Read methods first, while the check,
  // the renumbering, the missing-entry walks and the repair are also called straight on a new
  // manager.
  std::unique_ptr<TLSPManager> Manager() {
    return std::make_unique<TLSPManager>(std::make_unique<FakePlatform>(fs, versions, api));
  }
  static std::vector<std::string> Names(const std::vector<ytk::TLSPProtocolInfo>& list) {
    std::vector<std::string> r;
    for (const auto& i : list) r.push_back(i.KeyName);
    return r;
  }
  static std::vector<std::string> Names(const std::vector<ytk::TNameSpaceInfo>& list) {
    std::vector<std::string> r;
    for (const auto& i : list) r.push_back(i.KeyName);
    return r;
  }
  // Each protocol is named "MSAFD " plus its key. Entries go into the 32-bit list unless the
  // caller asks for the other one, and no count value is asked for here; tests that depend on one
  // write it with Count.
  void Protocols(const std::vector<std::pair<std::string, std::string>>& keysAndFiles, int bits = kLSPBits32) {
    for (const auto& [key, file] : keysAndFiles) fx.Protocol(kProto, bits, key, file, u"MSAFD " + Utf16(key));
  }
  // Each char becomes one UTF-16 unit, which is right for ASCII only. Names with other characters
  // have to be passed as u"" literals.
  static std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

  // Declaration order matters here: members are built from top to bottom, so the registry exists
  // before the scope that takes it, and both exist before the fixture object. Destruction runs the
  // other way, so the scope ends while the registry is still alive.
  ytk::MemRegistryApi mem;
  ytktest::DefaultRegistryScope scope;
  ytktest::FakePathEnv fs;
  std::map<std::string, std::pair<std::string, std::string>> versions;
  std::vector<ytk::TLSPApiNameSpace> api;
  ytktest::LSPFixture fx;
};

using V = std::vector<std::string>;

// wow64 stays set, so this is the 64-bit layout: the same %SystemRoot%\system32 text leads to
// SysWOW64 for a 32-bit entry and to System32 for a 64-bit one. The blanks around the names check
// that they are trimmed.
TEST_F(LSPTest, ReadsBothListsAndJudgesThe32BitOneInSysWow64) {
  fs.AddFile(Wow("wow.dll"));
  versions[Sys("a.dll")] = {"Provider A", "(c) A"};
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "  Tcpip32  ", "%SystemRoot%\\system32\\wow.dll", 1);
  fx.NameSpace(kNs, kLSPBits64, "000000000001", "Tcpip64", "%SystemRoot%\\system32\\a.dll", 1);
  fx.NameSpace(kNs, kLSPBits64, "000000000002", "Only32", "%SystemRoot%\\system32\\wow.dll", 2);
  fx.Protocol(kProto, kLSPBits32, "000000000001", "b.dll", u"  MSAFD [TCP/IP] \u0416  ");
  auto m = Manager();
  m->Refresh();
  EXPECT_EQ(m->NameSpaceCatalog, kNs);
  EXPECT_EQ(m->ProtocolCatalog, kProto);
  // The 32-bit entries come first and the 64-bit ones follow, which is why index 0 is Tcpip32 and
  // indexes 1 and 2 are the two 64-bit entries.
  ASSERT_EQ(m->NameSpaces.size(), 3u);
  const ytk::TNameSpaceInfo& n32 = m->NameSpaces[0];
  EXPECT_EQ(n32.Bits, kLSPBits32);
  EXPECT_EQ(n32.DisplayString, "Tcpip32");
  EXPECT_EQ(n32.LibraryPath, Wow("wow.dll"));
  EXPECT_EQ(n32.FileExists, 1);
  EXPECT_EQ(n32.Valid, 1);
  EXPECT_EQ(n32.Complete, 1);
  EXPECT_EQ(n32.CheckResult, -1);
  EXPECT_EQ(n32.SupportedNameSpace, 12u);
  EXPECT_EQ(n32.ProviderId, ytktest::LSPFixture::Guid(1));
  const ytk::TNameSpaceInfo& n64 = m->NameSpaces[1];
  EXPECT_EQ(n64.Bits, kLSPBits64);
  EXPECT_EQ(n64.LibraryPath, Sys("a.dll"));
  EXPECT_EQ(n64.FileExists, 1);
  EXPECT_EQ(n64.FileDescription, "Provider A");
  EXPECT_EQ(n64.LegalCopyright, "(c) A");
  // The same path in the 64-bit list means System32, where this DLL is not.
  EXPECT_EQ(m->NameSpaces[2].LibraryPath, Sys("wow.dll"));
  EXPECT_EQ(m->NameSpaces[2].FileExists, 0);
  ASSERT_EQ(m->Protocols.size(), 1u);
  // A bare name found in the (32-bit) system folder gets the folder.
  EXPECT_EQ(m->Protocols[0].LibraryPath, "b.dll");
  // b.dll does exist in System32, but this entry is in the 32-bit list, so only SysWOW64 counts.
  // Until the file is there, the bare name is kept and the entry is missing.
  EXPECT_EQ(m->Protocols[0].FileExists, 0);
  EXPECT_EQ(m->Protocols[0].ProtocolName, "MSAFD [TCP/IP] \xD0\x96");  // UTF-8, trimmed
  // Reading again must judge the files afresh: the registry is unchanged, yet the entry turns from
  // a bare, missing name into a full SysWOW64 path.
  fs.AddFile(Wow("b.dll"));
  m->ReadProtocols();
  EXPECT_EQ(m->Protocols[0].LibraryPath, Wow("b.dll"));
  EXPECT_EQ(m->Protocols[0].FileExists, 1);
}

// With wow64 cleared there is no second system folder, so a bare name is looked up in System32. A
// name that is not found there stays as written, so later messages show what the registry holds.
TEST_F(LSPTest, BareNameInTheSystemFolderOfA32BitWindows) {
  fs.wow64.clear();
  Protocols({{"000000000001", "mswsock.dll"}, {"000000000002", "nowhere.dll"}});
  auto m = Manager();
  m->ReadProtocols();
  ASSERT_EQ(m->Protocols.size(), 2u);
  EXPECT_EQ(m->Protocols[0].LibraryPath, Sys("mswsock.dll"));
  EXPECT_EQ(m->Protocols[0].FileExists, 1);
  EXPECT_EQ(m->Protocols[1].LibraryPath, "nowhere.dll");
  EXPECT_EQ(m->Protocols[1].FileExists, 0);
}

TEST_F(LSPTest, PackedItemReadAtItsRealSize) {
  fs.wow64.clear();
  // Longer than the 2633 bytes the catalogue was once read with; still a provider.
  fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("a.dll"), u"Big", 3000);
  // Shorter than the name's offset: the path is there, the name is not.
  fx.Protocol(kProto, kLSPBits32, "000000000002", Sys("b.dll"), u"", 300);
  auto m = Manager();
  m->ReadProtocols();
  ASSERT_EQ(m->Protocols.size(), 2u);
  // Valid and Complete are separate facts. The 300-byte item still yields its path, so it is Valid
  // and its DLL can be judged, but it has no room for the name and so is not Complete.
  EXPECT_EQ(m->Protocols[0].Valid, 1);
  EXPECT_EQ(m->Protocols[0].ProtocolName, "Big");
  EXPECT_EQ(m->Protocols[0].FileExists, 1);
  EXPECT_EQ(m->Protocols[1].Valid, 1);
  EXPECT_EQ(m->Protocols[1].LibraryPath, Sys("b.dll"));
  EXPECT_EQ(m->Protocols[1].ProtocolName, "");
  EXPECT_EQ(m->Protocols[1].Complete, 0);
}

TEST_F(LSPTest, ProtocolNameAsUtf8WithinItsLimit) {
  fs.wow64.clear();
  // 200 two-byte characters: cut to 255 bytes at a character's end, never inside one.
  fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("a.dll"), std::u16string(200, u'\u0416'));
  // An unpaired surrogate, then a pair (U+1F600).
  fx.Protocol(kProto, kLSPBits32, "000000000002", Sys("a.dll"), u"a\xD800z\xD83D\xDE00");
  auto m = Manager();
  m->ReadProtocols();
  ASSERT_EQ(m->Protocols.size(), 2u);
  std::string cut;
  // Each of these characters takes two bytes, so 127 of them fill 254 bytes. The 128th would end
  // at byte 256, past the limit of 255, and has to be dropped whole; half of it would leave broken
  // UTF-8.
  for (int i = 0; i < 127; ++i) cut += "\xD0\x96";
  EXPECT_EQ(m->Protocols[0].ProtocolName, cut);
  // The lone surrogate becomes U+FFFD (EF BF BD) and the text after it is kept. The proper pair is
  // joined into one four-byte character, not written as two three-byte halves.
  EXPECT_EQ(m->Protocols[1].ProtocolName, "a\xEF\xBF\xBDz\xF0\x9F\x98\x80");
}

// A blank catalogue name counts as no name, the same as an empty one. Appending it to the
// Parameters path would give Parameters itself, and the entry planted there names a missing DLL
// with a valid number, so a walk that fell for it would delete the key. The final check shows that
// it is still there.
TEST_F(LSPTest, EmptyCatalogueNamesReadNothingAndFindNothing) {
  fx.Catalogs("", "  ");
  // Entries directly under Parameters must not be taken for a catalogue.
  fx.Protocol("", kLSPBits32, "000000000001", "gone.dll", u"x");
  auto m = Manager();
  std::vector<std::string> lines;
  EXPECT_EQ(m->CheckCatalogs(lines), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(m->Protocols.empty());
  m->DeleteMissingProtocols();
  m->RenumberProtocols();
  EXPECT_EQ(fx.Keys("", kLSPBits32), V{"000000000001"});
}

// One layout of key names and the names expected after renumbering. Expected names are in the
// registry's sorted order, which is not always the order of the entries' numbers.
struct RenumberCase {
  const char* name;
  V keys;
  V expected;
};

TEST_F(LSPTest, RenumberClosesGapsAtTheCatalogueWidth) {
  // An entry is renamed only when its number differs from its position. In "width 3 becomes 12",
  // 001 and 002 are already right and keep their short names, while 004 is third and becomes
  // 000000000003, which sorts before 001. The cases pin the widths at their edges: 4 and 14 digits
  // are kept, while 1, 3 and 15 give new names of 12 digits.
  const RenumberCase kCases[] = {
      {"gap", {"000000000001", "000000000003", "000000000004"}, {"000000000001", "000000000002", "000000000003"}},
      {"width 3 becomes 12", {"001", "002", "004"}, {"000000000003", "001", "002"}},
      {"width 1 becomes 12", {"2", "3"}, {"000000000001", "000000000002"}},
      {"width 4 kept", {"0002", "0003"}, {"0001", "0002"}},
      {"width 14 kept", {"00000000000002"}, {"00000000000001"}},
      {"width 15 becomes 12", {"000000000000002"}, {"000000000001"}},
      {"a name that is no number", {"000000000001", "abc"}, {"000000000001", "000000000002"}},
      {"no gap, nothing moves", {"000000000001", "000000000002"}, {"000000000001", "000000000002"}},
  };
  for (const RenumberCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ytk::TRegistry r;
    r.RootKey = ytk::kHkeyLocalMachine;
    // The cases share one registry, so the keys left by the previous case must go first or they
    // would be counted and numbered along with the new ones.
    r.DeleteKey(std::string(ytk::kWinsockParametersKey) + "\\" + kProto);
    for (const std::string& k : c.keys) fx.Protocol(kProto, kLSPBits32, k, Sys("a.dll"), Utf16("p" + k));
    // A wrong count is stored on purpose: the renumbering has to write the real number of entries,
    // even in the last case, where no key moves.
    fx.Count(kProto, kLSPBits32, 99);
    auto m = Manager();
    m->RenumberProtocols();
    EXPECT_EQ(fx.Keys(kProto, kLSPBits32), c.expected);
    EXPECT_EQ(fx.ReadCount(kProto, kLSPBits32), static_cast<int32_t>(c.keys.size()));
    // No second list on this layout: no count is added for one.
    EXPECT_EQ(fx.ReadCount(kProto, kLSPBits64), -1);
    // The values went with their keys, and the lists show the registry after the change.
    ASSERT_EQ(m->Protocols.size(), c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(m->Protocols[i].Valid, 1);
    EXPECT_EQ(Names(m->Protocols), c.expected);
  }
}

// Each list has its own numbering and count. With one counter for both, the 64-bit entries would
// start at 2 after the single 32-bit one, and both stored counts would be wrong.
TEST_F(LSPTest, EachListIsRenumberedOnItsOwn) {
  fx.Protocol(kProto, kLSPBits32, "000000000002", Sys("a.dll"), u"a");
  fx.Protocol(kProto, kLSPBits64, "000000000001", Sys("a.dll"), u"a");
  fx.Protocol(kProto, kLSPBits64, "000000000005", Sys("b.dll"), u"b");
  auto m = Manager();
  m->RenumberProtocols();
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), V{"000000000001"});
  EXPECT_EQ(fx.Keys(kProto, kLSPBits64), (V{"000000000001", "000000000002"}));
  EXPECT_EQ(fx.ReadCount(kProto, kLSPBits32), 1);
  EXPECT_EQ(fx.ReadCount(kProto, kLSPBits64), 2);
}

TEST_F(LSPTest, DeleteProtocolByFileRemovesAdjacentEntries) {
  fs.wow64.clear();
  Protocols({{"000000000001", Sys("a.dll")},
             {"000000000002", Sys("evil.dll")},
             {"000000000003", Sys("EVIL.DLL")},
             {"000000000004", Sys("b.dll")},
             {"000000000005", "D:\\other\\evil.dll"}});
  auto m = Manager();
  m->ReadProtocols();
  // The match ignores case, and with false it compares the whole path, so D:\other\evil.dll
  // survives. The two hits are neighbours: a forward walk that steps on after deleting entry 2
  // would skip entry 3. Five entries become three, renumbered 1 to 3.
  m->DeleteProtocolByFile("c:\\windows\\SYSTEM32\\evil.dll", false);
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), (V{"000000000001", "000000000002", "000000000003"}));
  ASSERT_EQ(m->Protocols.size(), 3u);
  EXPECT_EQ(m->Protocols[1].LibraryPath, Sys("b.dll"));
  EXPECT_EQ(m->Protocols[2].LibraryPath, "D:\\other\\evil.dll");
  // By the file-name part only.
  m->DeleteProtocolByFile("evil.dll", true);
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), (V{"000000000001", "000000000002"}));
  // An empty name matches nothing, not every entry with an empty path.
  fx.Protocol(kProto, kLSPBits32, "000000000003", "", u"empty");
  // The entry was added behind the manager's back, so the list has to be read again before the
  // delete calls can see it.
  m->ReadProtocols();
  m->DeleteProtocolByFile("", true);
  m->DeleteProtocolByFile("  ", false);
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32).size(), 3u);
}

TEST_F(LSPTest, DeleteMissingWalksPassOverAnUndeletableKey) {
  fs.wow64.clear();
  Protocols({{"000000000001", Sys("gone1.dll")},
             {"000000000002", Sys("gone2.dll")},
             {"000000000003", Sys("a.dll")},
             {"000000000004", Sys("gone3.dll")},
             {"000000000005", Sys("gone4.dll")}});
  // Read-only access makes deleting this one key fail while its neighbours can still go. A walk
  // that kept returning to the first missing entry would meet it again and again and never get to
  // gone4.
  ASSERT_TRUE(
      mem.RestrictKey(ytk::kHkeyLocalMachine, fx.Entries(kProto, kLSPBits32) + "\\000000000004", ytk::kKeyRead));
  auto m = Manager();
  m->DeleteMissingProtocols();
  // gone1, gone2 and gone4 deleted, a.dll renumbered to 1; gone3 stays under its own name
  // (moving it needs a delete too) and is not listed twice; the walk ended.
  V keys = fx.Keys(kProto, kLSPBits32);
  // The list must mirror the registry after the walk, one item for each remaining key, even though
  // one deletion failed.
  ASSERT_EQ(m->Protocols.size(), keys.size());
  std::vector<std::string> paths;
  for (const auto& p : m->Protocols) paths.push_back(p.LibraryPath);
  EXPECT_EQ(paths, (V{Sys("a.dll"), Sys("gone3.dll")}));
  // The stored count covers what is really left, including the entry that should have gone but
  // could not.
  EXPECT_EQ(fx.ReadCount(kProto, kLSPBits32), 2);
}

TEST_F(LSPTest, RepairFailuresAndTheBackupAreLoggedUnderTheirKeys) {
  fs.wow64.clear();
  std::vector<std::pair<std::string, int32_t>> logs;
  ytk::InitLogSystem();
  // The callback holds the local logs vector by reference, so it must not outlive this test. That
  // is why the log system is set up anew at the end.
  ytk::Ctx().Logger->SetOnLog([&](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  auto logged = [&](const std::string& text, int32_t level) {
    return std::find(logs.begin(), logs.end(), std::make_pair(text, level)) != logs.end();
  };
  Protocols({{"000000000001", Sys("gone1.dll")}, {"000000000002", Sys("gone2.dll")}});
  const std::string stuck = fx.Entries(kProto, kLSPBits32) + "\\000000000002";
  ASSERT_TRUE(mem.RestrictKey(ytk::kHkeyLocalMachine, stuck, ytk::kKeyRead));
  auto m = Manager();
  m->DeleteMissingProtocols();
  // The one locked key gives two errors: $YTK3705 carries just the key's name, $YTK3707 its full
  // path under the root. A change to either text or level shows up here, since both are compared
  // exactly.
  EXPECT_TRUE(logged("$YTK3705 000000000002", ytk::kLogError));
  EXPECT_TRUE(logged("$YTK3707 " + stuck, ytk::kLogError));

#ifdef _WIN32
  // Natively the backup's folder path is written with backslashes, which name no folder there.
  ytktest::TempDir tmp;
  // A plain file where a folder is needed makes creating "file/backup" fail on a real disk,
  // without depending on access rights.
  ASSERT_TRUE(ytktest::WriteFileBytes(tmp.File("file"), "x"));
  logs.clear();
  EXPECT_FALSE(m->SaveBackup(tmp.File("file") + "/backup"));
  ASSERT_EQ(logs.size(), 1u);
  // rfind with position 0 is a starts-with test; the rest of the message is left uncompared. The
  // size check before it makes sure that a failed backup logs one line and not several.
  EXPECT_EQ(logs[0].first.rfind("$YTK3710 ", 0), 0u) << logs[0].first;
  EXPECT_EQ(logs[0].second, ytk::kLogError);
  logs.clear();
  EXPECT_TRUE(m->SaveBackup(tmp.Path()));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].first.rfind("$YTK3711 " + tmp.Path(), 0), 0u) << logs[0].first;
  EXPECT_EQ(logs[0].second, ytk::kLogInfo);
#endif
  ytk::InitLogSystem();
}

// An entry whose values could not be read has an empty path, which must not be mistaken for a
// missing DLL. Such entries stay in the list with Valid 0 and their key name, so they are neither
// reported nor deleted, but they are still renumbered.
TEST_F(LSPTest, EntriesThatCouldNotBeReadAreNeverDeleted) {
  fs.wow64.clear();
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "gone", Sys("gone.dll"), 1);
  fx.NameSpace(kNs, kLSPBits32, "000000000002", "broken", Sys("a.dll"), 2);
  fx.NameSpace(kNs, kLSPBits32, "000000000003", "after", Sys("b.dll"), 3);
  fx.Count(kNs, kLSPBits32, 3);
  {
    // A value of the wrong type ends the reading: this entry and the next stay not read.
    ytk::TRegistry r;
    // The inner block closes this registry object before the manager starts reading. OpenKey gets
    // false because the entry must exist already; only its Version value is replaced by a string.
    r.RootKey = ytk::kHkeyLocalMachine;
    r.OpenKey(fx.Entries(kNs, kLSPBits32) + "\\000000000002", false);
    r.WriteString("Version", "one");
  }
  auto m = Manager();
  m->ReadNameSpaces();
  ASSERT_EQ(m->NameSpaces.size(), 3u);
  EXPECT_EQ(m->NameSpaces[0].Valid, 1);
  EXPECT_EQ(m->NameSpaces[1].Valid, 0);
  EXPECT_EQ(m->NameSpaces[1].LibraryPath, "");  // nothing of a half-read entry is kept
  EXPECT_EQ(m->NameSpaces[2].Valid, 0);
  EXPECT_EQ(m->NameSpaces[2].KeyName, "000000000003");
  std::vector<std::string> lines;
  m->CheckCatalogs(lines);
  // The two unread entries give no line, and the stored count of 3 matches the three keys, so the
  // missing DLL of the first is the only finding.
  EXPECT_EQ(lines, V{"$YTK0637: \"gone\" --> $YTK0623 " + Sys("gone.dll")});
  m->DeleteMissingNameSpaces();
  // Only "gone" was deleted. The unread entries moved from 2 and 3 to 1 and 2 with their values,
  // as the paths read straight from the registry show.
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32), (V{"000000000001", "000000000002"}));
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits32, "000000000001"), Sys("a.dll"));
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits32, "000000000002"), Sys("b.dll"));
}

TEST_F(LSPTest, DeleteNameSpaceByIdAndByFile) {
  fs.wow64.clear();
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "A", Sys("a.dll"), 1);
  fx.NameSpace(kNs, kLSPBits32, "000000000002", "B", Sys("b.dll"), 2);
  fx.NameSpace(kNs, kLSPBits32, "000000000003", "C", Sys("c.dll"), 3);
  auto m = Manager();
  // An id that no entry has must return false and leave the keys alone, not just report failure.
  EXPECT_FALSE(m->DeleteNameSpace(ytktest::LSPFixture::Guid(9)));
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32).size(), 3u);
  EXPECT_FALSE(m->DeleteNameSpace(ytk::TLSPGuid{}));
  // Deleting the middle entry closes the gap at once: C moves from key 3 to key 2, and its path
  // goes with it.
  EXPECT_TRUE(m->DeleteNameSpace(ytktest::LSPFixture::Guid(2)));
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32), (V{"000000000001", "000000000002"}));
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits32, "000000000002"), Sys("c.dll"));
  EXPECT_FALSE(m->DeleteNameSpaceByFile("", true));
  // With false the whole path has to match, so x\a.dll does not hit the a.dll in System32. With
  // true only the part after the last backslash counts, and case is ignored, so x\A.DLL does.
  EXPECT_FALSE(m->DeleteNameSpaceByFile("x\\a.dll", false));
  EXPECT_TRUE(m->DeleteNameSpaceByFile("x\\A.DLL", true));
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32), V{"000000000001"});
  // C has now moved twice, from 3 to 2 to 1, and still carries its own path.
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits32, "000000000001"), Sys("c.dll"));
  EXPECT_EQ(fx.ReadCount(kNs, kLSPBits32), 1);
}

TEST_F(LSPTest, DeleteMissingNameSpacesDeletesTheMissingEntryNotItsTwin) {
  // The same provider in both lists; only the 64-bit entry's DLL is missing.
  fs.AddFile(Wow("twin.dll"));
  // Both entries share one provider id and one path text, but they resolve to different folders:
  // SysWOW64, where twin.dll exists, and System32, where it does not. A deletion that looked up
  // the provider id alone would hit the healthy 32-bit entry, which is listed first.
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "Twin", "%SystemRoot%\\system32\\twin.dll", 7);
  fx.NameSpace(kNs, kLSPBits64, "000000000001", "Twin", "%SystemRoot%\\system32\\twin.dll", 7);
  fx.NameSpace(kNs, kLSPBits64, "000000000002", "A", Sys("a.dll"), 1);
  auto m = Manager();
  m->DeleteMissingNameSpaces();
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32), V{"000000000001"});
  EXPECT_EQ(fx.Keys(kNs, kLSPBits64), V{"000000000001"});
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits64, "000000000001"), Sys("a.dll"));
  EXPECT_EQ(fx.ReadCount(kNs, kLSPBits64), 1);
}

TEST_F(LSPTest, DeleteProtocolByIndex) {
  fs.wow64.clear();
  Protocols({{"000000000001", Sys("a.dll")}, {"000000000002", Sys("b.dll")}});
  auto m = Manager();
  m->ReadProtocols();
  // With two entries, only indexes 0 and 1 are valid. One below and one above must return 0
  // without touching the registry.
  EXPECT_EQ(m->DeleteProtocol(-1), 0);
  EXPECT_EQ(m->DeleteProtocol(2), 0);
  ASSERT_TRUE(
      mem.RestrictKey(ytk::kHkeyLocalMachine, fx.Entries(kProto, kLSPBits32) + "\\000000000002", ytk::kKeyRead));
  EXPECT_EQ(m->DeleteProtocol(1), 0);  // not deleted: not reported as done
  EXPECT_EQ(m->DeleteProtocol(0), 1);
  // The entry left over keeps its old number: moving it to 000000000001 would need the delete that
  // its read-only key refuses.
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), V{"000000000002"});
}

TEST_F(LSPTest, SetNameSpaceEnabledRenumbersTheNameSpacesOnly) {
  fs.wow64.clear();
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "A", Sys("a.dll"), 1);
  // Both catalogues get the same gap, 1 and 3, so the end of the test can tell which of them was
  // renumbered.
  fx.NameSpace(kNs, kLSPBits32, "000000000003", "B", Sys("b.dll"), 2);
  Protocols({{"000000000001", Sys("a.dll")}, {"000000000003", Sys("b.dll")}});
  auto m = Manager();
  m->Refresh();
  EXPECT_EQ(m->SetNameSpaceEnabled(2, false), 0);
  EXPECT_EQ(m->SetNameSpaceEnabled(-1, false), 0);
  // The return value is the number of entries changed here: 1 for a valid index, 0 for one outside
  // the list. The list is then read anew, so B is still at index 1 but under its new key name
  // 000000000002, while A stays enabled.
  EXPECT_EQ(m->SetNameSpaceEnabled(1, false), 1);
  ASSERT_EQ(m->NameSpaces.size(), 2u);
  EXPECT_EQ(m->NameSpaces[1].Enabled, 0);
  EXPECT_EQ(m->NameSpaces[1].KeyName, "000000000002");
  EXPECT_EQ(m->NameSpaces[0].Enabled, 1);
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), (V{"000000000001", "000000000003"}));
}

// The API gives no DLL path, so each API entry is matched to the catalogue by provider id and
// takes the path from there. Id 1 is in both lists with different DLLs, which shows which list is
// used; id 5 is in neither, so its path stays empty and its file counts as missing.
TEST_F(LSPTest, ApiListTakesItsPathFromTheCatalogue) {
  fs.wow64.clear();
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "A32", Sys("b.dll"), 1);
  fx.NameSpace(kNs, kLSPBits64, "000000000001", "A64", Sys("a.dll"), 1);
  ytk::TLSPApiNameSpace a;
  a.ProviderId = ytktest::LSPFixture::Guid(1);
  a.NameSpace = 12;
  a.Active = true;
  a.Version = 3;
  a.Identifier = " Api name ";
  api.push_back(a);
  // The same struct is pushed again with only the id changed, so any difference between the two
  // results comes from the catalogue match.
  a.ProviderId = ytktest::LSPFixture::Guid(5);
  api.push_back(a);
  auto m = Manager();
  m->Refresh();
  ASSERT_EQ(m->ApiNameSpaces.size(), 2u);
  EXPECT_EQ(m->ApiNameSpaces[0].DisplayString, "Api name");
  EXPECT_EQ(m->ApiNameSpaces[0].LibraryPath, Sys("a.dll"));  // the 64-bit entry, this process's
  EXPECT_EQ(m->ApiNameSpaces[0].FileExists, 1);
  EXPECT_EQ(m->ApiNameSpaces[0].Enabled, 1);
  EXPECT_EQ(m->ApiNameSpaces[0].Version, 3u);
  EXPECT_EQ(m->ApiNameSpaces[1].LibraryPath, "");
  EXPECT_EQ(m->ApiNameSpaces[1].FileExists, 0);
}

TEST_F(LSPTest, BackupTextAndFileName) {
  fs.wow64.clear();
  Protocols({{"000000000001", Sys("a.dll")}});
  auto m = Manager();
  V text = m->BackupText();
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text[0], "REGEDIT4");
  EXPECT_EQ(text[1], "");
  // In a .reg file a key with a leading minus is deleted on import. Coming before the exported
  // keys, it clears the whole tree first, so entries added after the backup do not survive a
  // restore.
  EXPECT_EQ(text[2], "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters]");
  EXPECT_EQ(text[3], "");
  // The closing bracket is left out on purpose: the first exported key may be Parameters or one of
  // its subkeys. StartsText takes the prefix first and the text second.
  EXPECT_TRUE(
      ytk::StartsText("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters", text[4]));
  bool hasItem = false;
  for (const std::string& l : text) hasItem = hasItem || ytk::StartsText("\"PackedCatalogItem\"=hex:", l);
  EXPECT_TRUE(hasItem);
  // Single-digit parts are padded with zeros, so 5 March, 14:07:09 becomes 20140305_140709 and the
  // names sort by time.
  EXPECT_EQ(TLSPManager::BackupFileName(2014, 3, 5, 14, 7, 9), "SPI_20140305_140709.reg");
  // A tree that cannot be exported gives no backup, never one that only deletes.
  m->ParametersKey = "SYSTEM\\NoSuchKey";
  // The delete line alone would make a file that wipes the tree on import and puts nothing back,
  // so a failed export has to return no lines at all.
  EXPECT_TRUE(m->BackupText().empty());
}

TEST_F(LSPTest, BackupAndRepair) {
  fs.wow64.clear();
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "gone", Sys("gone.dll"), 1);
  fx.NameSpace(kNs, kLSPBits32, "000000000002", "A", Sys("a.dll"), 2);
  Protocols({{"000000000001", Sys("a.dll")}, {"000000000002", Sys("gone.dll")}});
  auto m = Manager();
  // A folder that cannot be made (a file stands in its path): nothing is deleted.
  ytktest::TempDir tmp;
  ASSERT_TRUE(ytktest::WriteFileBytes(tmp.File("file"), "x"));
  EXPECT_FALSE(m->BackupAndRepair(tmp.File("file") + "/backup"));
  // The failed backup stops the run before either catalogue is touched, although each holds an
  // entry with a missing DLL that the repair would delete.
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32).size(), 2u);
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32).size(), 2u);
  // No folder: no backup, and the repair still runs.
  EXPECT_TRUE(m->BackupAndRepair("  "));
  // Both catalogues are repaired in one call. The missing name space was first, so A moves from 2
  // to 1; the missing protocol was last, so a.dll keeps its number.
  EXPECT_EQ(fx.Keys(kNs, kLSPBits32), V{"000000000001"});
  EXPECT_EQ(fx.PathOf(kNs, kLSPBits32, "000000000001"), Sys("a.dll"));
  EXPECT_EQ(fx.Keys(kProto, kLSPBits32), V{"000000000001"});
}

// The same keys, files and count are written to both catalogues. The expected lines are those of
// the name spaces only; the test derives the protocol lines from them.
struct CheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> keys;  // key, file
  int32_t count;  // the stored count; -1 none
  V expected;
};

TEST_F(LSPTest, CheckFindingLines) {
  fs.wow64.clear();
  std::vector<std::pair<std::string, std::string>> healthy;
  // Ten entries take the numbering past one digit, so 000000000010 has to follow 000000000009 as a
  // number. Twelve digits and the final zero fit the 16-byte buffer.
  for (int i = 1; i <= 10; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "%012d", i);
    healthy.push_back({k, Sys("a.dll")});
  }
  const std::string gone = Sys("gone.dll");
  // An entry can give two lines, the missing DLL first and then its numbering. A name that is no
  // number does not stand in for number 1: in the third numbering case "-" sorts before "0", so
  // 0000000000-x comes first, and the 2 after it is reported as a gap ($YTK0939), not as a wrong
  // first number ($YTK0528). In a count line the stored value comes first and the number found
  // second.
  const CheckCase kCases[] = {
      {"healthy 1..10", healthy, 10, {}},
      {"gap", {{"000000000001", Sys("a.dll")}, {"000000000002", Sys("a.dll")}, {"000000000004", Sys("a.dll")}},
       3, {"$YTK0637: \"N000000000004\" --> $YTK0939"}},
      {"first not 1", {{"000000000002", Sys("a.dll")}}, 1, {"$YTK0637: \"N000000000002\" --> $YTK0528 (000000000002)"}},
      {"no number, then the next is a gap",
       {{"0000000000-x", Sys("a.dll")}, {"000000000002", Sys("a.dll")}},
       2, {"$YTK0637: \"N0000000000-x\" --> $YTK0509 0000000000-x", "$YTK0637: \"N000000000002\" --> $YTK0939"}},
      {"name last", {{"000000000001", Sys("a.dll")}, {"abc", Sys("a.dll")}}, 2,
       {"$YTK0637: \"Nabc\" --> $YTK0509 abc"}},
      {"missing DLL and gap", {{"000000000001", Sys("a.dll")}, {"000000000003", gone}}, 2,
       {"$YTK0637: \"N000000000003\" --> $YTK0623 " + gone, "$YTK0637: \"N000000000003\" --> $YTK0939"}},
      {"count differs", {{"000000000001", Sys("a.dll")}}, 4, {"$YTK0639 4 $YTK0487 1"}},
      {"count unreadable", {{"000000000001", Sys("a.dll")}}, -1, {"$YTK0638"}},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ytk::TRegistry r;
    r.RootKey = ytk::kHkeyLocalMachine;
    r.DeleteKey(std::string(ytk::kWinsockParametersKey) + "\\" + kNs);
    r.DeleteKey(std::string(ytk::kWinsockParametersKey) + "\\" + kProto);
    for (const auto& [key, file] : c.keys) {
      fx.NameSpace(kNs, kLSPBits32, key, "N" + key, file, 1);
      fx.Protocol(kProto, kLSPBits32, key, file, Utf16("P" + key));
    }
    if (c.count >= 0) {
      fx.Count(kNs, kLSPBits32, c.count);
      fx.Count(kProto, kLSPBits32, c.count);
    } else {
      // Opening with true makes sure that the catalogue's key exists while no count is written, so
      // the check meets a catalogue whose count cannot be read.
      r.OpenKey(std::string(ytk::kWinsockParametersKey) + "\\" + kNs, true);
      r.CloseKey();
      r.OpenKey(std::string(ytk::kWinsockParametersKey) + "\\" + kProto, true);
      r.CloseKey();
    }
    // The protocol lines: "=" for a missing DLL and a name that is no number, ":" otherwise.
    V expected = c.expected;
    // Name space findings all come before protocol findings, so the derived lines are appended
    // behind the complete first set and not mixed in.
    for (const std::string& l : c.expected) {
      std::string p = l;
      if (ytk::StartsText("$YTK0637: \"N", p)) {
        bool equals = ytk::ContainsText(p, "$YTK0623") || ytk::ContainsText(p, "$YTK0509");
        // The prefix $YTK0637: "N is 12 characters long and is replaced as a whole. For example,
        // $YTK0637: "Nabc" --> $YTK0509 abc turns into $YTK0640 = "Pabc" --> $YTK0509 abc.
        p = std::string(equals ? "$YTK0640 = \"P" : "$YTK0640: \"P") + p.substr(12);
      } else if (p == "$YTK0638") {
        p = "$YTK0640: $YTK0092";
      } else {
        // Only the eight-character key at the front is swapped, so $YTK0639 4 $YTK0487 1 becomes
        // $YTK0640: $YTK0349 4 $YTK0487 1.
        p = "$YTK0640: $YTK0349" + p.substr(8);
      }
      expected.push_back(p);
    }
    auto m = Manager();
    // CheckCatalogs appends to the caller's lines, and its result counts only the ones it added.
    // The earlier line therefore goes into the expectation after the count has been compared.
    std::vector<std::string> lines = {"kept"};
    EXPECT_EQ(m->CheckCatalogs(lines), static_cast<int32_t>(expected.size()));
    expected.insert(expected.begin(), "kept");
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(LSPTest, CheckCountsOfTheSecondList) {
  fs.wow64.clear();
  fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("a.dll"), u"a");
  fx.Count(kProto, kLSPBits32, 1);
  fx.Protocol(kProto, kLSPBits64, "000000000001", Sys("a.dll"), u"a");
  fx.Protocol(kProto, kLSPBits64, "000000000003", Sys("a.dll"), u"b");
  auto m = Manager();
  std::vector<std::string> lines;
  // The 32-bit list is in order. The 64-bit one gives both findings: it has no stored count, and
  // its numbers jump from 1 to 3. The count line comes before the entry's line.
  EXPECT_EQ(m->CheckCatalogs(lines), 2);
  EXPECT_EQ(lines, (V{"$YTK0640: $YTK0092", "$YTK0640: \"b\" --> $YTK0939"}));
  // Once the right count is stored, only the gap remains, so each list's count is evidently judged
  // by itself. The lines are cleared because the check appends.
  fx.Count(kProto, kLSPBits64, 2);
  lines.clear();
  EXPECT_EQ(m->CheckCatalogs(lines), 1);
}

// An empty catalogue the registry keeps breaks every network program on Windows: a finding.
// One the registry does not keep (Wine names none) is not judged, so a clean prefix raises
// nothing. The repair cannot rebuild an empty catalogue and leaves it, count and all.
TEST_F(LSPTest, AnEmptyCatalogueIsAFindingTheRepairLeavesAlone) {
  fs.wow64.clear();
  // named says whether the catalogue names are stored, nsKey and protoKey whether the catalogue
  // keys exist, each made by writing a count. protoEntry adds one protocol with a missing DLL.
  // empty is the expected EmptyLists, and repaired the expected result of BackupAndRepair.
  struct Case {
    const char* name;
    bool named, nsKey, protoKey;
    int32_t nsCount;
    bool protoEntry;
    V lines;
    int32_t empty;
    bool repaired;
  };
  // An empty list is a finding only when its catalogue is both named and present. A wrong count is
  // reported in addition, as with 5 stored and 0 found. In the last case the protocol's own line
  // comes before the empty name space line, because the lines about empty lists are added last.
  const Case kCases[] = {
      {"not named", false, true, true, 0, false, {}, 0, false},
      {"named, no keys", true, false, false, 0, false, {}, 0, false},
      {"kept and empty", true, true, true, 0, false, {"$YTK8350", "$YTK8351"}, 2, false},
      {"kept, empty, wrong count", true, true, true, 5, false, {"$YTK0639 5 $YTK0487 0", "$YTK8350", "$YTK8351"}, 2,
       false},
      {"name spaces empty, a protocol missing", true, true, true, 0, true,
       {"$YTK0640 = \"P\" --> $YTK0623 " + Sys("gone.dll"), "$YTK8350"}, 1, true},
  };
  std::vector<std::pair<std::string, int32_t>> logs;
  ytk::InitLogSystem();
  ytk::Ctx().Logger->SetOnLog([&](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ytk::TRegistry r;
    r.RootKey = ytk::kHkeyLocalMachine;
    // The whole Parameters tree goes, and the stored catalogue names with it, so Catalogs has to
    // write them again for each case.
    r.DeleteKey(ytk::kWinsockParametersKey);
    fx.Catalogs(c.named ? kNs : "", c.named ? kProto : "");
    if (c.nsKey) fx.Count(kNs, kLSPBits32, c.nsCount);
    // The count matches the single entry when there is one, so the last case gives no count line
    // of its own.
    if (c.protoKey) fx.Count(kProto, kLSPBits32, c.protoEntry ? 1 : 0);
    if (c.protoEntry) fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("gone.dll"), u"P");
    auto m = Manager();
    std::vector<std::string> lines;
    EXPECT_EQ(m->CheckCatalogs(lines), static_cast<int32_t>(c.lines.size()));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(m->EmptyLists, c.empty);
    // Only what the repair logs is of interest below, so messages from the check are dropped
    // first.
    logs.clear();
    EXPECT_EQ(m->BackupAndRepair("  "), c.repaired);
    if (c.named && c.nsKey) {
      // The cast gives the pair the same type as the stored ones, string and int32_t, which the
      // comparison needs. None of the cases adds a name space entry, so a named, existing
      // catalogue is empty here and must bring this warning.
      EXPECT_NE(std::find(logs.begin(), logs.end(), std::make_pair(std::string("$YTK8352 $YTK0637"), static_cast<int32_t>(ytk::kLogWarning))),
                logs.end());
      EXPECT_EQ(fx.ReadCount(kNs, kLSPBits32), c.nsCount) << "an empty list keeps its stored count";
    }
    // The empty name spaces must not stop the repair of the protocols: the entry with the missing
    // DLL is deleted even though that empties this list too.
    if (c.protoEntry) EXPECT_TRUE(fx.Keys(kProto, kLSPBits32).empty()) << "the other catalogue is still repaired";
  }
  ytk::InitLogSystem();
}

class LSPReportTest : public LSPTest {
 protected:
  void Layout() {
    fs.wow64.clear();
    fx.NameSpace(kNs, kLSPBits32, "000000000001", "<script>alert(\"x\")</script> & co", Sys("a.dll"), 1);
    fx.NameSpace(kNs, kLSPBits32, "000000000002", "Trusted", Sys("b.dll"), 2);
    fx.Count(kNs, kLSPBits32, 2);
    fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("a.dll"), u"MSAFD <b>");
    fx.Protocol(kProto, kLSPBits32, "000000000003", "C:\\Evil\\a'b\"<x>.dll", u"Evil");
    fx.Count(kProto, kLSPBits32, 2);
    versions[Sys("a.dll")] = {"A", "(c) <A> & \"B\""};
  }
};

TEST_F(LSPReportTest, GoldenHtml) {
  Layout();
  ytk::HtmlLinksEnabled = true;
  auto m = Manager();
  m->Refresh();
  // The fake platform never gives a trusted verdict, so it is set by hand. It must come after
  // Refresh, which builds the list.
  m->NameSpaces[1].CheckResult = 0;
  std::vector<std::string> list = {"before"};
  m->AddToHTMLLog(list, false);
  // Lines are joined with a newline after each, the last included, so the data file has to end
  // with one. The caller's "before" line is part of the comparison too, which shows that the
  // report appends.
  std::string html;
  for (const std::string& l : list) html += l + "\n";
  std::string golden;
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "lsp_report.html"), golden));
  EXPECT_EQ(html, golden);
  // No machine text reaches the page as markup.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>\""), std::string::npos);
  EXPECT_EQ(html.find("<x>"), std::string::npos);
}

TEST_F(LSPReportTest, HideTrustedLeavesRowsOutButCountsThem) {
  Layout();
  auto m = Manager();
  m->Refresh();
  // One of the two rows in each table is now trusted. Hiding them leaves one name space and one
  // protocol, so two data rows in all.
  m->NameSpaces[1].CheckResult = 0;
  m->Protocols[0].CheckResult = 0;
  std::vector<std::string> list;
  m->AddToHTMLLog(list, true);
  size_t rows = 0;
  for (const std::string& l : list) rows += ytk::StartsText("<TR bgColor=\"#ffc06d\">", l) ? 1 : 0;
  EXPECT_EQ(rows, 2u);
  // The prefix ends in a bare <TD>, so it matches a trusted data row but not the summary row of
  // the same colour, whose cell starts with <TD colspan=7>.
  for (const std::string& l : list) EXPECT_FALSE(ytk::StartsText("<TR bgColor=\"#00CC66\"><TD>", l)) << l;
  EXPECT_NE(std::find(list.begin(), list.end(), "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK3712 - 2, $YTK0586 - 1"),
            list.end());
  // Links are off outside a system-check run.
  for (const std::string& l : list) EXPECT_EQ(l.find("add_scr"), std::string::npos);
  // The check ran again for the third table; its gap is listed.
  // Untranslated here (no dictionary): the findings are escaped as the machine text they carry.
  EXPECT_NE(std::find(list.begin(), list.end(), "&#36;YTK0640: &quot;Evil&quot; --&gt; &#36;YTK0939"), list.end());
  // The two findings are the missing DLL of Evil and its gap; hiding trusted rows does not reduce
  // this number.
  EXPECT_NE(std::find(list.begin(), list.end(), "$YTK0117 - 2"), list.end());
  // On a catalogue object of its own: the verdicts the caller set survive for its XML section.
  EXPECT_EQ(m->NameSpaces[1].CheckResult, 0);
  EXPECT_EQ(m->Protocols[0].CheckResult, 0);
}

TEST_F(LSPReportTest, MachineTextIsNeverTranslated) {
  // A provider and a DLL named with a message key: the report translates its own words only.
  fs.wow64.clear();
  const std::string dll = "C:\\$YTK0018\\x.dll";
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "$YTK0018", dll, 1);
  fx.Count(kNs, kLSPBits32, 1);
  fx.Protocol(kProto, kLSPBits32, "000000000002", Sys("a.dll"), u"$YTK0018 proto");
  fx.Count(kProto, kLSPBits32, 1);
  // This dictionary turns a key such as $YTK0637 into [0637]. Translated text is then easy to tell
  // from a raw key, and a machine name that got translated by mistake would show up in brackets.
  ytktest::MarkingDictionary d;
  ytk::ThreadCtx().Translate = &d;
  ytk::HtmlLinksEnabled = true;
  auto m = Manager();
  std::vector<std::string> findings;
  m->CheckCatalogs(findings);
  std::vector<std::string> list = {"caller's line $YTK0001"};
  m->AddToHTMLLog(list, false);
  // Both settings outlive the test body if left alone, and Translate points at the local
  // dictionary, so it must be cleared before that object goes out of scope.
  ytk::HtmlLinksEnabled = false;
  ytk::ThreadCtx().Translate = nullptr;

  // The words around the name are translated while the quoted provider name and the DLL path keep
  // their raw $YTK0018. In this plain list nothing is escaped; that happens when the lines go into
  // the page.
  EXPECT_NE(std::find(findings.begin(), findings.end(), "[0637]: \"$YTK0018\" --> [0623] " + dll), findings.end());
  EXPECT_NE(std::find(findings.begin(), findings.end(), "[0640]: \"$YTK0018 proto\" --> [0528] (000000000002)"),
            findings.end());
  EXPECT_EQ(list[0], "caller's line $YTK0001");  // what the caller wrote before is not touched
  std::string html;
  // Starts at 1 to leave out the caller's line, which rightly still holds a raw key and would make
  // the last check fail.
  for (size_t i = 1; i < list.size(); ++i) html += list[i] + "\n";
  // The names' "$" is an entity in the page and an escape in the links: no later translation
  // of the page can expand them.
  EXPECT_NE(html.find("<TD>&#36;YTK0018<TD>"), std::string::npos) << html;
  EXPECT_NE(html.find("<TD>&#36;YTK0018 proto<TD>"), std::string::npos) << html;
  EXPECT_NE(html.find(">C:\\&#36;YTK0018\\x.dll</a>"), std::string::npos) << html;
  // Inside the script string a backslash is doubled and "$" is written as \x24, so C:\$YTK0018
  // becomes C:\\\x24YTK0018. The link's label is the same key used as the report's own word, so it
  // is translated to [0018] while the path is not.
  EXPECT_NE(html.find("add_scr_k(\"C:\\\\\\x24YTK0018\\\\x.dll\")'>[0018]</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("&quot;&#36;YTK0018&quot; --&gt; [0623] C:\\&#36;YTK0018\\x.dll"), std::string::npos) << html;
  // No raw key may remain: the report's own ones are translated, and each "$" that came from a
  // name or path is written in another form.
  EXPECT_EQ(html.find("$YTK"), std::string::npos) << html;
}

TEST_F(LSPReportTest, HealthyCatalogueReportsNoProblem) {
  fs.wow64.clear();
  fx.Protocol(kProto, kLSPBits32, "000000000001", Sys("a.dll"), u"a");
  fx.Count(kProto, kLSPBits32, 1);
  fx.NameSpace(kNs, kLSPBits32, "000000000001", "A", Sys("a.dll"), 1);
  fx.Count(kNs, kLSPBits32, 1);
  auto m = Manager();
  std::vector<std::string> list;
  m->AddToHTMLLog(list, false);
  // Guards the index arithmetic below: size() - 2 on a shorter list would wrap round or hit the
  // wrong line.
  ASSERT_GE(list.size(), 3u);
  // Without findings, a single message takes the place of the list, directly before the closing
  // tags.
  EXPECT_EQ(list[list.size() - 2], "$YTK0463");
  EXPECT_EQ(list.back(), "</pre></TABLE>");
}

}  // namespace
