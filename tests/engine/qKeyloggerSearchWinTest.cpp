// The keylogger search under Wine: verdicts on test libraries loaded into the test program,
// the report of a module with and without hunter findings, the score of the test libraries read
// from their files, and whole searches with the keyboard-hook library.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BaseFixtures.h"
#include "common/TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

// The result keeps its trailing separator, so a file name can be appended directly. Without any
// separator, npos + 1 wraps to 0 and the result is empty, which leaves a name relative to the
// current folder.
std::string TestFolder() {
  const std::string self = ytktest::SelfPath();
  return self.substr(0, self.find_last_of("/\\") + 1);
}

// Builds the content of a keylogger base from bare names. The check is an EXPECT because the fatal
// ASSERT forms of GoogleTest need a function that returns void.
std::string KeyloggerBaseFile(const std::vector<std::string>& names) {
  std::vector<TKeyloggerModule> m;
  for (const std::string& n : names) m.push_back({n, 1});
  std::string body;
  EXPECT_TRUE(WriteKeyloggerBody(m, body, nullptr));
  return ytktest::BaseFile(body, static_cast<int32_t>(m.size()));
}

// A module handle is the address where the image is mapped, so the size can be read from the
// headers in memory. The handle must therefore not be null, and the module must be a 64-bit one.
TModuleInfo ModuleOf(HMODULE m) {
  TModuleInfo info;
  info.Handle = reinterpret_cast<uintptr_t>(m);
  char buf[MAX_PATH * 2] = {};
  GetModuleFileNameA(m, buf, sizeof buf);
  info.FileName = buf;
  const auto* base = reinterpret_cast<const uint8_t*>(m);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(m)->e_lfanew);
  info.Size = nt->OptionalHeader.SizeOfImage;
  return info;
}

class KeyloggerSearchWin : public ytktest::ContainerTest {
 protected:
  void SetUp() override {
    savedBase_ = BaseFolder;
    BaseFolder = Base();
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t l) { log.emplace_back(t, l); });
    savedAv_ = Ctx().Antivirus;
    savedCheck_ = Ctx().FileSignCheck;
    Ctx().Antivirus = &av_;
    // Without a signature checker no module can be passed over as trusted. Tests that need one set
    // their own.
    Ctx().FileSignCheck = nullptr;
    Ctx().VirFileList = std::make_unique<TVirFileList>();
    Ctx().XMLLogger.Clear();
    // Traces are kept outside the fixture. Left over from an earlier run, they could turn up as
    // findings where a test expects none.
    ClearHunterTraces();
  }
  void TearDown() override {
    // Each successful Load added one reference, given back here. This happens before dir_ is
    // destroyed, because Windows does not delete a library file while it is mapped.
    for (HMODULE m : loaded_) FreeLibrary(m);
    BaseFolder = savedBase_;
    Ctx().Antivirus = savedAv_;
    // A test may have left this pointing at a checker on its own stack, which is gone by now, so
    // the pointer is replaced without being used.
    Ctx().FileSignCheck = savedCheck_;
    Ctx().VirFileList.reset();
    Ctx().XMLLogger.Clear();
    InitLogSystem();
  }
  // Loads a copy of a test library under Name from the test's own folder.
  HMODULE LoadCopy(const std::string& library, const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ytktest::ReadFileBytes(TestFolder() + library, bytes));
    EXPECT_TRUE(ytktest::WriteFileBytes(dir_.File(name), bytes));
    return Load(dir_.File(name));
  }
  HMODULE Load(const std::string& path) {
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_NE(m, nullptr) << path;
    if (m) loaded_.push_back(m);
    return m;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& [t, l] : log) out.push_back(t);
    return out;
  }
  // Compares whole lines, so an expected text must include its leading and trailing spaces.
  bool Logged(const std::string& text) const {
    for (const auto& [t, l] : log)
      if (t == text) return true;
    return false;
  }
  std::vector<std::string> Xml() const {
    std::vector<std::string> out;
    Ctx().XMLLogger.SaveToStrings(out);
    return out;
  }

  TAntivirus av_{""};
  ytktest::TempDir dir_;
  std::vector<std::pair<std::string, int32_t>> log;

 private:
  std::string savedBase_;
  TAntivirus* savedAv_ = nullptr;
  TFileSignCheck* savedCheck_ = nullptr;
  std::vector<HMODULE> loaded_;
};

TEST_F(KeyloggerSearchWin, JudgesLoadedModulesByLoaderNameAndFolder) {
  TKeyloggerBase base("");
  for (const char* n : {"ytklisted.dll", "acledit.dll", "kernel32.dll"}) base.ModuleNames.push_back({n, 0});
  const TModuleInfo quiet = ModuleOf(Load(TestFolder() + "ytkquiet.dll"));
  const TModuleInfo listed = ModuleOf(LoadCopy("ytkquiet.dll", "ytklisted.dll"));
  const TModuleInfo system = ModuleOf(LoadCopy("ytkquiet.dll", "acledit.dll"));
  // The loader may answer a system name with its own library instead of the copy. The path it
  // recorded shows which one was loaded, and the case means something only for the copy.
  if (!StartsText(dir_.Path(), system.FileName)) GTEST_SKIP() << "Wine gave its own acledit.dll for the copy";
  TModuleInfo other = quiet;
  // Same path as quiet but another address. Images are mapped at multiples of 0x10000, so the
  // shifted handle cannot equal the real one, and the lookup by path exposes the difference.
  other.Handle += 0x10000;
  // A file that is not loaded: judged without being loaded.
  ASSERT_TRUE(ytktest::WriteFileBytes(dir_.File("never.dll"), "MZ not loaded"));
  TModuleInfo never;
  never.Handle = 0x10000000;
  never.FileName = dir_.File("never.dll");
  const TModuleInfo kernel = ModuleOf(GetModuleHandleA("kernel32.dll"));
  // The program is not in the list above, yet its expected verdict is empty: the main module is
  // exempt from the unknown-name verdict.
  const TModuleInfo self = ModuleOf(GetModuleHandleA(nullptr));

  struct Case {
    const char* name;
    TModuleInfo module;
    std::string verdict;  // empty: in order
  } cases[] = {
      {"unknown name", quiet, kVerdictUnknownName},
      {"listed, no folder of its own", listed, kVerdictNoFolder},
      {"system name in another folder", system, kVerdictWrongFolder},
      {"another module at that path", other, kVerdictOtherHandle},
      {"not loaded", never, kVerdictOtherHandle},
      {"in order", kernel, ""},
      {"the program itself", self, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that a line found below belongs to this module and an empty log
    // really means no report.
    log.clear();
    CheckLoadedModule(c.module, base);
    if (c.verdict.empty()) {
      EXPECT_TRUE(log.empty()) << c.module.FileName;
    } else {
      EXPECT_TRUE(Logged(c.module.FileName + " --> " + c.verdict)) << c.module.FileName;
    }
  }
  EXPECT_EQ(GetModuleHandleA(dir_.File("never.dll").c_str()), nullptr);
  // Every reported module is in the found-threats list with the keylogger kind, and in the XML.
  ASSERT_EQ(Ctx().VirFileList->Count(), 4);
  for (const TVirusRec& r : Ctx().VirFileList->Items) EXPECT_EQ(r.Kind, 5) << r.File;
  const std::vector<std::string> xml = Xml();
  // Five of the seven cases carry a verdict and each adds an item, within two lines that frame the
  // section. The list of found files has only four entries because quiet and other share one path.
  ASSERT_EQ(xml.size(), 2u + 5u);
  EXPECT_EQ(xml.front(), " <KEYLOGGER>");
}

TEST_F(KeyloggerSearchWin, ModuleWithoutFindingsGetsNoScoreAndTrustedModulesNothing) {
  // The definition is present, so a missing score line below comes from the missing findings and
  // not from a missing network.
  av_.Neuros.push_back({"Keylogger", "[Inputs]\r\nsize"});
  const TModuleInfo quiet = ModuleOf(Load(TestFolder() + "ytkquiet.dll"));
  // The counter is global and runs on across tests, so only its growth can be checked.
  const int32_t count = KeyloggerFoundCount;
  ReportKeyloggerModule(quiet, kVerdictUnknownName);
  EXPECT_EQ(KeyloggerFoundCount, count + 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{quiet.FileName + " --> $YTK0726", quiet.FileName + ">>> $YTK0720 ",
                                               " $YTK1063"}));

  TFileSignCheck trusting("");
  // A result of 0 marks the file as trusted. The same call that reported the module above must
  // then leave both the log and the counter alone.
  trusting.OnCheckFile = [](const std::string&, int32_t& result) { result = 0; };
  Ctx().FileSignCheck = &trusting;
  log.clear();
  ReportKeyloggerModule(quiet, kVerdictUnknownName);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(KeyloggerFoundCount, count + 1);
}

TEST_F(KeyloggerSearchWin, ScoreInputsOfTheTestLibrariesComeFromTheirFiles) {
  struct Case {
    const char* library;
    double user32, getKeyState, getKeyboardState, callNextHook, toAscii, foreground;
  } cases[] = {
      {"ytkkeyhook.dll", 1, 1, 1, 1, 1, 1},
      {"ytkquiet.dll", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    TPEImageLoader pe;
    ASSERT_TRUE(pe.LoadFromFile(TestFolder() + c.library));
    std::map<std::string, double> in;
    // Put into a map because the checks go by name. A name that is absent would read as 0 there,
    // so it is the row of ones that proves these inputs exist.
    for (const auto& [n, v] : KeyloggerScoreInputs(pe)) in[n] = v;
    EXPECT_EQ(in["User32"], c.user32);
    EXPECT_EQ(in["P8"], c.getKeyState);
    EXPECT_EQ(in["P10"], c.getKeyboardState);
    EXPECT_EQ(in["P6"], c.callNextHook);
    EXPECT_EQ(in["P17"], c.toAscii);
    EXPECT_EQ(in["P12"], c.foreground);
    EXPECT_EQ(in["P1"], 0);
    EXPECT_GE(in["IC"], 1);
  }
  // Read from the files only: neither library was loaded for it.
  EXPECT_EQ(GetModuleHandleA("ytkquiet.dll"), nullptr);
}

TEST_F(KeyloggerSearchWin, SearchReportsTheHookLibraryWithFindingsAndScore) {
  av_.Neuros.push_back({"Keylogger", "[Inputs]\r\nsize"});
  // The hook library is missing from this list, which is what earns it the unknown-name verdict
  // $YTK0726.
  Install({{"keylogger.ytk", KeyloggerBaseFile({"kernel32.dll", "user32.dll", "ntdll.dll"})}});
  Ctx().XMLLogger.AddLine("KEYLOGGER", "<ITEM File=\"old\"/>");
  HMODULE hook = Load(TestFolder() + "ytkkeyhook.dll");
  auto install = reinterpret_cast<BOOL (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(hook, "InstallKeyHook")));
  auto remove = reinterpret_cast<BOOL (*)()>(reinterpret_cast<void*>(GetProcAddress(hook, "RemoveKeyHook")));
  auto calls = reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(hook, "KeyHookCalls")));
  ASSERT_TRUE(install && remove && calls);
  // The hook must be in place before the search starts, since the findings come from calls it
  // makes while the hunter runs.
  ASSERT_TRUE(install(dir_.File("keys.log").c_str()));
  const bool found = SearchKeylogger();
  // Removed before the ASSERT, which would leave the function at once on failure. The hook would
  // then still be installed when TearDown frees the library that holds its code.
  remove();
  ASSERT_TRUE(found);
  const std::string file = ModuleOf(hook).FileName;
  EXPECT_TRUE(Logged(file + " --> $YTK0726"));
  EXPECT_TRUE(Logged("$YTK0449"));
  const std::vector<std::string> xml = Xml();
  bool item = false, old = false;
  for (const std::string& x : xml) {
    item = item || ContainsText(x, "File=\"" + file + "\"");
    old = old || ContainsStr(x, "File=\"old\"");
  }
  EXPECT_TRUE(item);
  EXPECT_FALSE(old) << "the section is replaced by each search";
  // The checks above hold from name and folder alone. Those below need findings, and there are
  // none if the hook was not called. The counter can still be read because the library stays
  // loaded.
  if (calls() == 0) GTEST_SKIP() << "the hook saw no key: no window of the test program came to the front";
  EXPECT_TRUE(Logged(file + ">>> $YTK0720 "));
  EXPECT_TRUE(Logged("  1. $YTK0902: $YTK0334"));
  EXPECT_TRUE(Logged(file + ">>> $YTK0498 0.00% $YTK0792"));

  // Nothing reported this time (everything trusted), yet the counter of all searches speaks.
  TFileSignCheck trusting("");
  trusting.OnCheckFile = [](const std::string&, int32_t& result) { result = 0; };
  Ctx().FileSignCheck = &trusting;
  log.clear();
  ASSERT_TRUE(SearchKeylogger());
  EXPECT_FALSE(Logged(file + " --> $YTK0726"));
  // The first search already raised the counter, so this line appears although the second one
  // reports no hook library.
  EXPECT_TRUE(Logged("$YTK0449"));
}

TEST_F(KeyloggerSearchWin, WithoutTheBaseNothingIsJudged) {
  // A base is installed, but under another file name, so the search finds no keylogger.ytk and
  // returns false.
  Install({{"rootkit.ytk", KeyloggerBaseFile({"a.dll"})}});
  Ctx().XMLLogger.AddLine("KEYLOGGER", "<ITEM File=\"old\"/>");
  EXPECT_FALSE(SearchKeylogger());
  // The old item is gone too: the section is emptied even when the search cannot go on.
  EXPECT_TRUE(Xml().empty());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(HunterTraces().empty());
}

}  // namespace
}  // namespace ytk
