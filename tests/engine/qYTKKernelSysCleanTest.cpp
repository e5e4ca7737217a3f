// The registry clean-up after deletions over the in-memory registry: which classes a deleted file
// serves, the removal of its references through the real catalogues with every change backed up
// first, the order of the steps, and what an error or a missing backup stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../core/PathEnvFake.h"
#include "LSPFixture.h"
#include "RegistrySnapshot.h"
#include "TestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/network/qLSP.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"

namespace ytk {
namespace {

using ytktest::RegistrySnapshot;
using TextLines = std::vector<std::string>;

// The registry gets the path in mixed case while the clean-up is handed kListed, the same path in
// lower case, so each match in these tests also proves that letter case is ignored.
const std::string kEvilDll = "C:\\Temp\\Evil.DLL";
const std::string kListed = "c:\\temp\\evil.dll";
const std::string kEvilClass = "{E1E1E1E1-0000-0000-0000-000000000001}";
// This class names the deleted file too, but with arguments after the closing quote. Such a server
// is not counted as a match, so its key is expected to survive the clean-up.
const std::string kArgsClass = "{E2E2E2E2-0000-0000-0000-000000000002}";
const std::string kQuotedClass = "{E3E3E3E3-0000-0000-0000-000000000003}";
const std::string kGoodClass = "{00000000-0000-0000-0000-0000000000AA}";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kNotify = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
const std::string kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr char kNs[] = "NameSpace_Catalog5";
constexpr char kProto[] = "Protocol_Catalog9";

// The fixture makes mem the default registry, so each TRegistry opened by the helpers here or by
// the clean-up works on memory alone. Fixture fills it, Run starts the clean-up, and Machine turns
// the result into sorted lines that can be compared before and after.
class SysCleanTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: mem exists before its address is
  // installed, and lsp is built only after that, so it cannot reach another registry.
  SysCleanTest() : prev_(SetDefaultRegistryApi(&mem)), parser(""), lsp(kHkeyLocalMachine, kWinsockParametersKey) {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    Ctx().ParserAR = &parser;
    env.wow64.clear();  // the in-memory registry keeps one view
    // The hooks are global and tests fill them with lambdas over their own locals, so they are
    // emptied at both ends of a test.
    SysCleanHooks = {};
  }
  // The body runs before the members are destroyed, so the log handler, the parser pointer and the
  // registry are all detached while logs, parser and mem are still alive.
  ~SysCleanTest() override {
    Ctx().Logger->SetOnLog(nullptr);
    SysCleanHooks = {};
    Ctx().ParserAR = nullptr;
    SetDefaultRegistryApi(prev_);
  }

  // A failed ASSERT in here leaves only this helper. The test is marked as failed but its body
  // goes on.
  void Put(RootKey root, const std::string& key, const std::string& name, const std::string& text) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true)) << key;
    r.WriteString(name, text);
  }
  void Server(const std::string& cls, const std::string& sub, const std::string& file) {
    // The empty value name addresses the key's default value, which is where a COM class keeps the
    // path of its server.
    Put(kHkeyClassesRoot, "CLSID\\" + cls + "\\" + sub, "", file);
  }
  // A machine on which everything names the deleted file once, beside entries of other files.
  void Fixture() {
    Server(kEvilClass, "InprocServer32", kEvilDll);
    Put(kHkeyClassesRoot, "CLSID\\" + kEvilClass + "\\InprocServer32", "ThreadingModel", "Both");
    Put(kHkeyClassesRoot, "CLSID\\" + kEvilClass + "\\ProgID", "", "Evil.Thing");
    Server(kArgsClass, "LocalServer32", "\"" + kEvilDll + "\" -Embedding");
    Server(kGoodClass, "InprocServer32", "C:\\Windows\\system32\\good.dll");
    Put(kHkeyLocalMachine, kApproved, kEvilClass, "evil");
    Put(kHkeyLocalMachine, kApproved, kGoodClass, "good");
    Put(kHkeyLocalMachine, kRun, "evil", kEvilDll);
    Put(kHkeyLocalMachine, kRun, "good", "C:\\good.exe");
    Put(kHkeyLocalMachine, kRun, "longer", kEvilDll + ".bak");  // another file, whose name holds the deleted one's
    Put(kHkeyLocalMachine, kNotify + "\\evilpkg", "DllName", kEvilDll);
    Put(kHkeyLocalMachine, kNotify + "\\other", "DllName", "C:\\Windows\\system32\\other.dll");
    lsp.Catalogs(kNs, kProto);
    lsp.NameSpace(kNs, kLSPBits32, "000000000001", "Good", "C:\\Windows\\system32\\good.dll", 1);
    lsp.NameSpace(kNs, kLSPBits32, "000000000002", "Evil", kEvilDll, 2);
    lsp.Count(kNs, kLSPBits32, 2);
    // The deleted file comes first in the protocol catalogue but last in the name space one.
    // Removing it here leaves a gap at 000000000001, so the good entry has to move down from
    // 000000000002, while the other catalogue only loses its tail.
    lsp.Protocol(kProto, kLSPBits32, "000000000001", kEvilDll, u"Evil");
    lsp.Protocol(kProto, kLSPBits32, "000000000002", "C:\\Windows\\system32\\good.dll", u"Good");
    lsp.Count(kProto, kLSPBits32, 2);
  }
  // The result has to be sorted, because the tests pass it to std::set_difference, which works
  // only on ordered ranges.
  TextLines Machine() {
    TextLines all;
    const std::pair<RootKey, const char*> trees[] = {
        {kHkeyClassesRoot, "CLSID"}, {kHkeyLocalMachine, "SOFTWARE"}, {kHkeyLocalMachine, "SYSTEM"}};
    for (const auto& [root, key] : trees) {
      TextLines part = RegistrySnapshot(root, key);
      // The root goes in front of each line so that equal paths under two roots stay distinct.
      for (std::string& l : part) all.push_back(RootKeyToStr(root) + " " + l);
    }
    std::sort(all.begin(), all.end());
    return all;
  }
  int ErrorLines() const {
    int n = 0;
    // The comparison gives a bool, which adds one for each line logged at error level.
    for (const auto& l : logs) n += l.second == kLogError;
    return n;
  }
  // Both later steps only note that they ran.
  static void HookBoth(bool* ran) {
    // The pointer is copied into both lambdas, so the caller's flag must outlive the run. One flag
    // serves both steps, which is enough for tests that expect neither to run.
    SysCleanHooks.DeletePrintExtensions = [ran](const std::vector<std::string>&) { *ran = true; };
    SysCleanHooks.RunCleanupDatabase = [ran](const std::vector<std::string>&, const THostCommandHandler&,
                                             const TSetupTextHandler&) { *ran = true; };
  }
  bool Run(const std::vector<std::string>& files, std::string* backup = nullptr) {
    return ExecuteSysClean(removal, files, nullptr, nullptr, tmp.Path(), backup);
  }

  MemRegistryApi mem;
  IRegistryApi* prev_;
  TRemovalSettings removal;
  ytktest::FakePathEnv env;
  TParserAR parser;
  ytktest::LSPFixture lsp;
  ytktest::TempDir tmp;
  std::vector<std::pair<std::string, int32_t>> logs;
};

// Each case stores one server value for the evil class and lists the views in which
// FindCLSIDsByFiles must report it: 0 for the native view, kKeyWow64_32Key for the 32-bit one.
TEST_F(SysCleanTest, ClassesServedByTheFileAreFoundInEitherView) {
  // A 32-bit system folder makes the search cover the 32-bit view as well. The in-memory registry
  // holds a single view, so a class that matches regardless of view is reported twice, once for
  // each.
  env.wow64 = "C:\\Windows\\SysWOW64\\";
  env.vars["SYSTEMROOT"] = "C:\\Windows";
  struct Case {
    const char* name;
    const char* sub;
    std::string value;
    std::vector<std::string> files;
    std::vector<uint32_t> views;  // one per match
  };
  const Case cases[] = {
      {"in-process server, letter case aside", "InprocServer32", "C:\\TEMP\\Evil.DLL", {kListed}, {0, kKeyWow64_32Key}},
      {"leading quote", "LocalServer32", "\"" + kEvilDll, {kListed}, {0, kKeyWow64_32Key}},
      {"quoted whole", "LocalServer32", "\"" + kEvilDll + "\"", {kListed}, {0, kKeyWow64_32Key}},
      {"arguments after the quote stay", "LocalServer32", "\"" + kEvilDll + "\" -Embedding", {kListed}, {}},
      {"16-bit local server", "LocalServer", kEvilDll, {kListed}, {0, kKeyWow64_32Key}},
      {"environment variable", "InprocServer32", "%SystemRoot%\\x.dll", {"C:\\Windows\\x.dll"}, {0, kKeyWow64_32Key}},
      {"listed twice, handled twice", "InprocServer32", kEvilDll, {kListed, kEvilDll}, {0, 0, kKeyWow64_32Key, kKeyWow64_32Key}},
      {"system folder of the native view", "InprocServer32", "C:\\Windows\\System32\\x.dll",
       {"C:\\Windows\\system32\\x.dll"}, {0}},
      // The 32-bit program that registered it meant the 32-bit system folder.
      {"system folder of the 32-bit view", "InprocServer32", "C:\\Windows\\System32\\x.dll",
       {"C:\\Windows\\SysWOW64\\x.dll"}, {kKeyWow64_32Key}},
      {"other server key", "InprocHandler32", kEvilDll, {kListed}, {}},
      {"empty value", "InprocServer32", "", {kListed}, {}},
      {"no files", "InprocServer32", kEvilDll, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each case keeps the server keys of earlier cases from matching. It must
    // be replaced by mem again before it goes out of scope at the end of the loop body.
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    Server(kEvilClass, c.sub, c.value);
    Server(kGoodClass, "InprocServer32", "C:\\good.dll");
    // A server value that is no text names no file.
    TRegistry r;
    r.SetRootKey(kHkeyClassesRoot);
    ASSERT_TRUE(r.OpenKey("CLSID\\" + kGoodClass + "\\LocalServer32", true));
    r.WriteInteger("", 1);
    // The key is closed by hand because r lives to the end of the iteration, and its open handle
    // would otherwise be counted in the leak check below.
    r.CloseKey();
    std::vector<uint32_t> views;
    for (const TCLSIDMatch& m : FindCLSIDsByFiles(c.files)) {
      EXPECT_EQ(m.ClassKey, kEvilClass);
      views.push_back(m.View);
    }
    // The order of the matches is not part of the contract tested here. Sorting puts view 0 first,
    // so a file listed twice gives 0, 0 and then the 32-bit flag twice.
    std::sort(views.begin(), views.end());
    EXPECT_EQ(views, c.views);
    EXPECT_EQ(fresh.OpenHandleCount(), 0u);
    SetDefaultRegistryApi(&mem);
  }
}

// The test compares snapshots from before and after the run, then loads the backup file and
// expects the first snapshot again.
TEST_F(SysCleanTest, ExactlyTheReferencesToTheFileGoAndTheBackupBringsThemBack) {
  Fixture();
  const TextLines before = Machine();
  std::vector<std::string> order;
  SysCleanHooks.DeletePrintExtensions = [&](const std::vector<std::string>& files) {
    order.push_back("print " + files.at(0));
  };
  SysCleanHooks.RunCleanupDatabase = [&](const std::vector<std::string>& files, const THostCommandHandler& commands,
                                         const TSetupTextHandler& setup) {
    order.push_back(std::string("wizard ") + (commands ? "with" : "without") + " handlers over " + files.at(0));
    THostValue v;
    // The played wizard calls the handlers it was given. The entries in sent then prove that they
    // lead to the caller's own functions.
    if (commands) commands(nullptr, 1, "MAIN-ENABLE", "", v);
    if (setup) setup("DEBUG=Y");
  };
  std::vector<std::string> sent;
  std::string backup;
  ASSERT_TRUE(ExecuteSysClean(
      removal, {kListed},
      [&](void*, int32_t, const std::string& c, const std::string&, THostValue&) {
        sent.push_back(c);
        return true;
      },
      [&](const std::string& s) { sent.push_back(s); }, tmp.Path(), &backup));
  EXPECT_EQ(order, (std::vector<std::string>{"print " + kListed, "wizard with handlers over " + kListed}));
  EXPECT_EQ(sent, (std::vector<std::string>{"MAIN-ENABLE", "DEBUG=Y"}));
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.front(), (std::pair<std::string, int32_t>{"$YTK0041", kLogInfo}));
  EXPECT_EQ(ErrorLines(), 0);
  // The name is appended without a separator, so tmp.Path() has to end in one. The first backup in
  // an empty folder gets number 1.
  EXPECT_EQ(backup, tmp.Path() + "sysclean_1.zbk");

  // Outside the Winsock catalogues only lines of the file and of its class went.
  const TextLines after = Machine();
  TextLines removed, added;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  // Closing the gap in a catalogue rewrites entries and counts, which shows up as added lines.
  // Those lines are left out of the strict comparison and checked through lsp further down.
  auto winsock = [](const std::string& l) { return ContainsText(l, "WinSock2"); };
  std::erase_if(removed, winsock);
  std::erase_if(added, winsock);
  // Calling front() on an empty vector would be undefined, but gtest evaluates the streamed part
  // only when the check fails, and then there is at least one line.
  EXPECT_TRUE(added.empty()) << added.front();
  for (const std::string& l : removed)
    EXPECT_TRUE((ContainsText(l, "evil") || ContainsText(l, kEvilClass)) && !ContainsText(l, "longer")) << l;
  for (const std::string& gone : {"CLSID\\" + kEvilClass, kNotify + "\\evilpkg"})
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const std::string& l) { return ContainsText(l, gone); }))
        << gone;
  for (const std::string& kept : {"CLSID\\" + kArgsClass, "CLSID\\" + kGoodClass, kNotify + "\\other", kRun + " | good",
                                  kRun + " | longer", kApproved + " | " + kGoodClass})
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& l) { return ContainsText(l, kept); }))
        << kept;
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const std::string& l) { return ContainsText(l, kRun + " | evil"); }));
  EXPECT_EQ(lsp.Keys(kNs, kLSPBits32), TextLines{"000000000001"});
  EXPECT_EQ(lsp.PathOf(kNs, kLSPBits32, "000000000001"), "C:\\Windows\\system32\\good.dll");
  // The good provider was written as 000000000002, so finding only 000000000001 shows that the
  // remaining entry was renumbered. The stored count goes from 2 to 1 with it.
  EXPECT_EQ(lsp.Keys(kProto, kLSPBits32), TextLines{"000000000001"});
  EXPECT_EQ(lsp.ReadCount(kProto, kLSPBits32), 1);
  EXPECT_EQ(lsp.ReadCount(kNs, kLSPBits32), 1);

  TQBackupEngine restore;
  // A new engine reads the file, so the restore depends on nothing kept in memory by the run.
  ASSERT_TRUE(LoadBackupFile(restore, backup));
  EXPECT_TRUE(restore.HasBackupID(kSysCleanBackupID));
  restore.Restore(kSysCleanBackupID, false);
  // This comparison includes the Winsock lines again, so the renumbering must be undone as well.
  EXPECT_EQ(ytktest::SnapshotDiff(before, Machine()), "");

  // Once nothing refers to the file any more, no backup file is left behind.
  restore.Clear();
  Fixture();
  ASSERT_TRUE(Run({kListed}));
  std::string second;
  // Finding nothing to remove still counts as success, and the empty path tells the caller that no
  // backup was written. The run before it took number 2, so a file with number 3 would mean an
  // empty backup had been saved.
  EXPECT_TRUE(Run({kListed}, &second));
  EXPECT_TRUE(second.empty());
  EXPECT_FALSE(ytktest::FileExists(tmp.Path() + "sysclean_3.zbk"));
  EXPECT_TRUE(ytktest::FileExists(tmp.Path() + "sysclean_1.zbk")) << "an earlier backup is never replaced";
  EXPECT_TRUE(ytktest::FileExists(tmp.Path() + "sysclean_2.zbk"));
}

TEST_F(SysCleanTest, AnEmptyListDoesNothing) {
  Fixture();
  const TextLines before = Machine();
  bool hooked = false;
  HookBoth(&hooked);
  // An empty list gives false without a log line and without reaching either hook.
  EXPECT_FALSE(Run({}));
  EXPECT_FALSE(hooked);
  EXPECT_TRUE(logs.empty());
  EXPECT_EQ(Machine(), before);
}

TEST_F(SysCleanTest, AnErrorEndsTheRestWithOneLineAndKeepsTheBackup) {
  Fixture();
  const TextLines before = Machine();
  bool wizard = false;
  // By the time this step throws, the references are already removed, which the changed snapshot
  // further down confirms.
  SysCleanHooks.DeletePrintExtensions = [](const std::vector<std::string>&) { throw std::runtime_error("print list broke"); };
  SysCleanHooks.RunCleanupDatabase = [&](const std::vector<std::string>&, const THostCommandHandler&,
                                         const TSetupTextHandler&) {
    wizard = true;
  };
  std::string backup;
  // The error does not turn the result into false: the caller still gets true and the path of a
  // usable backup.
  EXPECT_TRUE(Run({kListed}, &backup));
  EXPECT_FALSE(wizard);
  ASSERT_EQ(ErrorLines(), 1);
  for (const auto& [text, level] : logs) {
    if (level != kLogError) continue;
    EXPECT_EQ(text, "$YTK3740 print list broke");
  }
  // The level is converted to int32_t so that the pair has the same type as the elements of logs.
  EXPECT_NE(std::find(logs.begin(), logs.end(), std::make_pair("$YTK3743 " + backup, int32_t{kLogInfo})), logs.end());
  EXPECT_NE(Machine(), before);
  TQBackupEngine restore;
  ASSERT_TRUE(LoadBackupFile(restore, backup));
  restore.Restore(kSysCleanBackupID, true);
  EXPECT_EQ(ytktest::SnapshotDiff(before, Machine()), "");

  // An error of the clean-up database's run is the last step's: it too gets its line.
  logs.clear();
  // The throwing print hook has to go, or the run would end there again and the single error line
  // would say nothing about the last step.
  SysCleanHooks.DeletePrintExtensions = nullptr;
  SysCleanHooks.RunCleanupDatabase = [](const std::vector<std::string>&, const THostCommandHandler&,
                                        const TSetupTextHandler&) {
    throw std::runtime_error("exc");
  };
  EXPECT_TRUE(Run({kListed}));
  EXPECT_EQ(ErrorLines(), 1);
}

TEST_F(SysCleanTest, WithoutABackupNothingIsChanged) {
  Fixture();
  const TextLines before = Machine();
  bool hooked = false;
  HookBoth(&hooked);
  // A folder below a file cannot be made.
  ASSERT_TRUE(ytktest::WriteFileBytes(tmp.File("file"), "x"));
  // The preset text shows that a failed run clears the caller's string and does not leave an old
  // path in it.
  std::string backup = "preset";
  EXPECT_FALSE(ExecuteSysClean(removal, {kListed}, nullptr, nullptr, tmp.File("file") + "/Backup/", &backup));
  EXPECT_TRUE(backup.empty());
  EXPECT_FALSE(hooked);
  ASSERT_EQ(ErrorLines(), 1);
  EXPECT_EQ(logs.back(), (std::pair<std::string, int32_t>{"$YTK3741 " + tmp.File("file") + "/Backup/", kLogError}));
  // The failed save stops the run before the first change, so the whole snapshot must be equal.
  EXPECT_EQ(Machine(), before);
}

}  // namespace
}  // namespace ytk
