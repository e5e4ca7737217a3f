// The keylogger hunter in the test program's own process under Wine and Xvfb: moved code that
// still runs from a trampoline, a run against a library with a thread keyboard hook, the exact
// bytes of every spliced function afterwards, and the mask.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

using NoArgIntFn = int (*)();

TEST(SpliceTrampolineWin, MovedCallAndRipOperandStillReachTheirTargets) {
  struct Case {
    const char* name;
    std::string entry;  // at offset 0 of the page; the helper at 0x100, data at 0x200
    int expected;
  } cases[] = {
      // call helper (mov eax, 42; ret); add eax, 1; ret
      {"near call", std::string("\xE8\xFB\x00\x00\x00\x83\xC0\x01\xC3", 9), 43},
      // mov eax, [rip + 0x1FA] (the data word, 41); add eax, 1; ret
      {"rip-relative load", std::string("\x8B\x05\xFA\x01\x00\x00\x83\xC0\x01\xC3", 10), 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    std::memset(page, 0xCC, 4096);
    std::memcpy(page, c.entry.data(), c.entry.size());
    std::memcpy(page + 0x100, "\xB8\x2A\x00\x00\x00\xC3", 6);
    const int32_t data = 41;
    std::memcpy(page + 0x200, &data, 4);
    uint8_t* tramp = page + 0x800;
    TSplicePlan plan;
    std::string why;
    ASSERT_TRUE(PlanSplice(ByteView(page, 64), reinterpret_cast<uint64_t>(page), reinterpret_cast<uint64_t>(tramp),
                           reinterpret_cast<uint64_t>(page + 0x900), plan, &why))
        << why;
    std::memcpy(tramp, plan.Trampoline.data(), plan.TrampolineSize);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_EXECUTE_READ, &old));
    FlushInstructionCache(GetCurrentProcess(), page, 4096);
    EXPECT_EQ(reinterpret_cast<NoArgIntFn>(page)(), c.expected);
    EXPECT_EQ(reinterpret_cast<NoArgIntFn>(tramp)(), c.expected);
    VirtualFree(page, 0, MEM_RELEASE);
  }
}

struct Entry {
  const void* address = nullptr;
  uint8_t bytes[32] = {};
};

std::vector<Entry> EntryBytes() {
  std::vector<Entry> out;
  for (const THunterRow& r : kHunterRows) {
    Entry e;
    HMODULE m = GetModuleHandleA(r.DllName);
    e.address = m ? reinterpret_cast<const void*>(GetProcAddress(m, r.ApiName)) : nullptr;
    if (e.address) std::memcpy(e.bytes, e.address, sizeof e.bytes);
    out.push_back(e);
  }
  return out;
}

uint32_t ImageSize(HMODULE m) {
  const auto* base = reinterpret_cast<const uint8_t*>(m);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfImage;
}

class HunterRunWin : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string self = ytktest::SelfPath();
    library_ = LoadLibraryExA((self.substr(0, self.find_last_of("/\\") + 1) + "ytkkeyhook.dll").c_str(), nullptr,
                              LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(library_, nullptr);
    install_ = Proc<BOOL (*)(const char*)>("InstallKeyHook");
    remove_ = Proc<BOOL (*)()>("RemoveKeyHook");
    calls_ = Proc<LONG (*)()>("KeyHookCalls");
    ASSERT_TRUE(install_ && remove_ && calls_);
    log_ = dir_.File("keys.log");
    savedMask_ = HunterMask;
    savedDebug_ = DebugMode;
    DebugMode = true;
    InitLogSystem();
    Ctx().Logger->SetOnDebugLog([this](const std::string& t) { debug_.push_back(t); });
  }
  void TearDown() override {
    if (remove_) remove_();
    HunterMask = savedMask_;
    DebugMode = savedDebug_;
    InitLogSystem();
    if (library_) FreeLibrary(library_);
  }
  template <typename T>
  T Proc(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }
  std::string Report() {
    return KeyloggerHunterReport(reinterpret_cast<uintptr_t>(library_), ImageSize(library_));
  }

  ytktest::TempDir dir_;
  HMODULE library_ = nullptr;
  BOOL (*install_)(const char*) = nullptr;
  BOOL (*remove_)() = nullptr;
  LONG (*calls_)() = nullptr;
  std::string log_;
  std::string savedMask_;
  bool savedDebug_ = false;
  std::vector<std::string> debug_;
};

TEST_F(HunterRunWin, ReportsTheKeyboardHookAndPutsEveryEntryBack) {
  ASSERT_TRUE(install_(log_.c_str()));
  const std::vector<Entry> before = EntryBytes();
  ASSERT_TRUE(RunKeyloggerHunter());
  const std::vector<Entry> after = EntryBytes();
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(kHunterRows[i].ApiName);
    ASSERT_NE(before[i].address, nullptr);
    EXPECT_EQ(0, std::memcmp(before[i].bytes, after[i].bytes, sizeof before[i].bytes));
    // Every row is spliced, or refused with its line.
    bool refused = false;
    for (const std::string& d : debug_)
      refused = refused || ContainsStr(d, std::string(kHunterRows[i].ApiName) + " is not spliced");
    EXPECT_TRUE(HunterRowSpliced(static_cast<int>(i) + 1) || refused);
  }
  if (calls_() == 0) GTEST_SKIP() << "the hook saw no key: no window of the test program came to the front";
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(log_, text));
  EXPECT_TRUE(ContainsStr(text, "key 84"));
  const std::string report = Report();
  const std::string logLower = AnsiLowerCase(log_);
  for (const std::string& line :
       {std::string("$YTK0902: $YTK0334"), "$YTK0885: " + logLower, std::string("$YTK0590"), std::string("$YTK0589"),
        std::string("$YTK0591"), std::string("$YTK0198")})
    EXPECT_TRUE(ContainsStr(report, line)) << line << "\n" << report;
  EXPECT_TRUE(ContainsStr(report, "$YTK0271: ")) << report;
  EXPECT_TRUE(ContainsStr(report, "keys.log\r\n")) << report;
  // Entries that begin with an indirect jump under Wine (CallNextHookEx, GetForegroundWindow)
  // were spliced and still did their work: the hook's calls went through them.
  bool nextHook = false;
  for (const TTraceInfo& t : HunterTraces())
    nextHook = nextHook || (t.ApiKind == kKindCallNextHook &&
                            t.CallerAddress >= reinterpret_cast<uintptr_t>(library_) &&
                            t.CallerAddress < reinterpret_cast<uintptr_t>(library_) + ImageSize(library_));
  EXPECT_EQ(nextHook, HunterRowSpliced(1));
}

int gFocusAnswers = 0;
bool gFocusHeld = true;
// Answers "in front" for three passes; notes whether a window of this process really was, as
// the key events of those passes reach the hook only then.
bool FocusForThreePasses() {
  const int savedBusy = Ctx().KeyloggerHunterBusy;
  Ctx().KeyloggerHunterBusy = 1;  // the check itself is not a traced call
  HWND w = GetForegroundWindow();
  Ctx().KeyloggerHunterBusy = savedBusy;
  DWORD pid = 0;
  if (w) GetWindowThreadProcessId(w, &pid);
  gFocusHeld = gFocusHeld && pid == GetCurrentProcessId();
  return ++gFocusAnswers <= 3;
}

TEST_F(HunterRunWin, StopsTheKeyEventsWhenTheFocusLeavesTheProgram) {
  ASSERT_TRUE(install_(log_.c_str()));
  gFocusAnswers = 0;
  gFocusHeld = true;
  HunterFocusCheck = FocusForThreePasses;
  const bool ran = RunKeyloggerHunter();
  HunterFocusCheck = nullptr;
  ASSERT_TRUE(ran);
  // Asked once more after the third pass, then never again.
  EXPECT_EQ(gFocusAnswers, 4);
  int lines = 0;
  for (const std::string& d : debug_) lines += ContainsStr(d, "no key events") ? 1 : 0;
  EXPECT_EQ(lines, 1);
  // Never more than three passes of four presses and releases; the posted and sent messages do
  // not reach it.
  EXPECT_LE(calls_(), 3 * 8);
  if (calls_() == 0) GTEST_SKIP() << "the hook saw no key: no window of the test program came to the front";
  if (!gFocusHeld) GTEST_SKIP() << "another program's window took the front during the three passes";
  EXPECT_EQ(calls_(), 3 * 8);
}

TEST_F(HunterRunWin, WithoutTheHookOrWithTheMaskOffTheLibraryReportsNothing) {
  ASSERT_TRUE(RunKeyloggerHunter());
  EXPECT_EQ(Report(), "");

  ASSERT_TRUE(install_(log_.c_str()));
  HunterMask = "0";
  const std::vector<Entry> before = EntryBytes();
  ASSERT_TRUE(RunKeyloggerHunter());
  for (int row = 1; row <= kHunterRowCount; ++row) EXPECT_FALSE(HunterRowSpliced(row)) << row;
  EXPECT_TRUE(HunterTraces().empty());
  EXPECT_EQ(Report(), "");
  const std::vector<Entry> after = EntryBytes();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(0, std::memcmp(before[i].bytes, after[i].bytes, sizeof before[i].bytes)) << kHunterRows[i].ApiName;
}

}  // namespace
}  // namespace ytk
