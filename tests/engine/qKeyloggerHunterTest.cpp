// The keylogger hunter without Windows: the splice plan over synthetic entries, the recording
// of calls and the report a module gets from the traces.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

// Copies the bytes because a displacement can lie at any offset, where a direct 32-bit read might
// be misaligned.
int32_t I32At(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t U64At(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

constexpr uint64_t kApi = 0x7FF800001000;
// Near enough for the signed 32-bit displacements used below, which reach about 2 GiB either way.
constexpr uint64_t kTramp = 0x7FF7F0000000;  // 256 MiB below
// The relay follows directly behind the trampoline's bytes, so one block near the entry can hold
// both.
constexpr uint64_t kRelay = kTramp + kTrampolineBytes;

struct SavedSizeCase {
  const char* name;
  std::string code;
  uint32_t saved;
};

// The entry is overwritten by a 5-byte jump, and a partly overwritten instruction could not run
// from the trampoline. Whole instructions are therefore saved until at least 5 bytes are covered:
// lengths 3 and 6 give 9, lengths 4 and 6 give 10.
TEST(SplicePlan, SavesWholeInstructionsCoveringTheJump) {
  const SavedSizeCase cases[] = {
      {"one 5-byte move", std::string("\xB8\x01\x00\x00\x00\xC3", 6), 5},
      {"2 + 1 + 2 bytes", std::string("\x8B\xFF\x55\x8B\xEC\x5D\xC3", 7), 5},
      {"3 then 6 bytes", std::string("\x48\x8B\xEC\x81\xEC\x00\x01\x00\x00\xC3", 10), 9},
      {"REX sub then push", std::string("\x48\x83\xEC\x28\x53\x90\x90", 7), 5},
      {"an absolute jump of the import", std::string("\xFF\x25\x10\x00\x00\x00\xCC\xCC", 8), 6},
      {"4 bytes then an indirect jump", std::string("\x48\x83\xEC\x28\xFF\x25\x10\x00\x00\x00", 10), 10},
  };
  for (const SavedSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSplicePlan plan;
    std::string why;
    ASSERT_TRUE(PlanSplice(ByteView(c.code), kApi, kTramp, kRelay, plan, &why)) << why;
    EXPECT_EQ(plan.SavedSize, c.saved);
    EXPECT_EQ(0, std::memcmp(plan.SavedCode.data(), c.code.data(), c.saved));
    // The trampoline goes on at the entry behind the saved bytes.
    const uint8_t* back = plan.Trampoline.data() + c.saved;
    // FF 25 with displacement 0 jumps through the 8 bytes right behind it, so the way back can
    // reach any 64-bit address and needs no register.
    EXPECT_EQ(back[0], 0xFF);
    EXPECT_EQ(back[1], 0x25);
    EXPECT_EQ(I32At(back + 2), 0);
    EXPECT_EQ(U64At(back + 6), kApi + c.saved);
    EXPECT_EQ(plan.TrampolineSize, c.saved + kAbsJumpBytes);
    // The entry jumps to the relay's jump to the handler.
    EXPECT_EQ(plan.JumpPatch[0], 0xE9);
    // The displacement counts from the end of the 5-byte jump. The relay lies below the entry, so
    // the unsigned difference wraps and becomes the expected negative number when cast.
    EXPECT_EQ(static_cast<int64_t>(I32At(plan.JumpPatch.data() + 1)), static_cast<int64_t>(kRelay - (kApi + 5)));
  }
}

// Moving code changes what its relative operands refer to, so each displacement must grow by the
// distance moved, here 10001000h. A call with 100h gets 10001100h and still reaches 7FF800001105.
TEST(SplicePlan, RePointsRelativeOperandsToTheSameTargets) {
  struct Case {
    const char* name;
    std::string code;
    uint32_t dispAt;  // where the 32-bit displacement lies
    uint32_t next;    // the end of its instruction
  } cases[] = {
      {"jmp [rip+disp]", std::string("\xFF\x25\x10\x20\x00\x00", 6), 2, 6},
      {"call rel32", std::string("\xE8\x00\x01\x00\x00\xC3", 6), 1, 5},
      {"jmp rel32", std::string("\xE9\xF0\xFF\xFF\xFF", 5), 1, 5},
      {"mov rax, [rip+disp] after sub", std::string("\x48\x83\xEC\x28\x48\x8B\x05\x00\x10\x00\x00", 11), 7, 11},
      {"jne rel32 after push", std::string("\x55\x0F\x85\x40\x00\x00\x00", 7), 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplicePlan plan;
    std::string why;
    ASSERT_TRUE(PlanSplice(ByteView(c.code), kApi, kTramp, kRelay, plan, &why)) << why;
    // Read as signed and then widened, so that a backward displacement such as -16 keeps its sign
    // in the sum below.
    const int64_t before = I32At(reinterpret_cast<const uint8_t*>(c.code.data()) + c.dispAt);
    const int64_t after = I32At(plan.Trampoline.data() + c.dispAt);
    EXPECT_EQ(kApi + c.next + static_cast<uint64_t>(before), kTramp + c.next + static_cast<uint64_t>(after));
    // The saved code stays as it was, for the removal.
    EXPECT_EQ(0, std::memcmp(plan.SavedCode.data(), c.code.data(), plan.SavedSize));
  }
}

// Each row breaks one condition: a short branch has no room for a new 32-bit distance, code that
// ends or cannot be decoded within 5 bytes leaves nothing whole to save, and targets 4 or 6 GiB
// away do not fit a 32-bit displacement.
TEST(SplicePlan, RefusesWhatCannotBeMoved) {
  struct Case {
    const char* name;
    std::string code;
    uint64_t tramp;
    uint64_t relay;
  } cases[] = {
      {"short jump", std::string("\xEB\x05\x90\x90\x90\x90\x90", 7), kTramp, kRelay},
      {"short jcc after a move", std::string("\x8B\xFF\x74\x03\x90\x90\x90", 7), kTramp, kRelay},
      {"function shorter than the jump", std::string("\x31\xC0\xC3\xCC\xCC\xCC\xCC", 7), kTramp, kRelay},
      {"padding within the jump", std::string("\x90\xCC\xCC\xCC\xCC\xCC", 6), kTramp, kRelay},
      {"undecodable opcode", std::string("\x0F\x0B\x0F\xFF\xFF\xFF\xFF\xFF", 8), kTramp, kRelay},
      {"bytes run out", std::string("\x48\x8B", 2), kTramp, kRelay},
      {"rip target beyond the trampoline's reach", std::string("\xFF\x25\x10\x00\x00\x00", 6),
       kApi + 0x180000000ull, kRelay},
      {"relay beyond the entry's reach", std::string("\xB8\x01\x00\x00\x00", 5), kTramp, kApi + 0x100000000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplicePlan plan;
    std::string why;
    EXPECT_FALSE(PlanSplice(ByteView(c.code), kApi, c.tramp, c.relay, plan, &why));
    EXPECT_FALSE(why.empty());
    // After a refusal the plan holds no saved bytes, so a caller cannot mistake it for a usable
    // one.
    EXPECT_EQ(plan.SavedSize, 0u);
  }
}

// The traces, the phase and the busy mark are shared by the whole process, so they are reset both
// before and after each test.
class HunterRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHunterTraces();
    SetHunterPhase(0);
    Ctx().KeyloggerHunterBusy = 0;
  }
  void TearDown() override { SetUp(); }
};

// The result is the index of the trace the call was added to, or -1 when nothing is recorded. A
// repeated call raises the count of its trace, while the same caller in another phase opens a new
// one.
TEST_F(HunterRecordTest, CountsCallSitesPerPhaseAndKeepsDistinctDetails) {
  EXPECT_EQ(RecordHunterCall(0x1006, kKindSendMessage, 0x50, ""), -1) << "phase 0 records nothing";
  SetHunterPhase(kHunterPhaseKeyboard);
  Ctx().KeyloggerHunterBusy = 1;
  EXPECT_EQ(RecordHunterCall(0x1006, kKindSendMessage, 0x50, ""), -1) << "the busy thread records nothing";
  Ctx().KeyloggerHunterBusy = 0;
  EXPECT_TRUE(HunterTraces().empty());

  EXPECT_EQ(RecordHunterCall(0x1006, kKindSendMessage, 0x50, ""), 0);
  EXPECT_EQ(RecordHunterCall(0x1006, kKindSendMessage, 0x50, ""), 0);
  EXPECT_EQ(RecordHunterCall(0x2006, kKindCreateFile, 0, "  C:\\Log\\Keys.TXT "), 1);
  EXPECT_EQ(RecordHunterCall(0x2006, kKindCreateFile, 0, "c:\\log\\keys.txt"), 1);
  EXPECT_EQ(RecordHunterCall(0x2006, kKindCreateFile, 0, "c:\\log\\other.txt"), 1);
  EXPECT_EQ(RecordHunterCall(0x3006, kKindKeyState, 0, ""), 2);
  SetHunterPhase(kHunterPhaseMessages);
  EXPECT_EQ(RecordHunterCall(0x1006, kKindSendMessage, 0x50, ""), 3);

  const std::vector<TTraceInfo> t = HunterTraces();
  ASSERT_EQ(t.size(), 4u);
  // The stored address is 6 below the one passed in: 1006h becomes 1000h.
  EXPECT_EQ(t[0].CallerAddress, 0x1000u);
  EXPECT_EQ(t[0].HookType, kHunterPhaseKeyboard);
  EXPECT_EQ(t[0].CallCount, 2);
  ASSERT_EQ(t[0].Details.size(), 1u);
  EXPECT_EQ(t[0].Details[0].Param, 0x50u);
  EXPECT_EQ(t[1].CallCount, 3);
  // Three calls leave two details, because the text is trimmed and lower-cased before it is
  // compared; the first two name the same file.
  ASSERT_EQ(t[1].Details.size(), 2u);
  EXPECT_EQ(t[1].Details[0].Text, "c:\\log\\keys.txt");
  EXPECT_EQ(t[1].Details[1].Text, "c:\\log\\other.txt");
  // A call with parameter 0 and no text is counted but adds no detail.
  EXPECT_TRUE(t[2].Details.empty());
  EXPECT_EQ(t[3].HookType, kHunterPhaseMessages);
  EXPECT_EQ(t[3].CallCount, 1);
}

// Row n is governed by character n of the mask, counted from 1. Only 1 switches it on; another
// character, a position behind the end or row 0 means off.
TEST(HunterMaskTest, SwitchesRowsByPosition) {
  const std::string saved = HunterMask;
  HunterMask = "0";
  for (int row = 1; row <= kHunterRowCount; ++row) EXPECT_FALSE(IsInterceptEnabled(row)) << row;
  HunterMask = std::string(24, '1');
  for (int row = 1; row <= kHunterRowCount; ++row) EXPECT_TRUE(IsInterceptEnabled(row)) << row;
  HunterMask = "1x1";
  EXPECT_TRUE(IsInterceptEnabled(1));
  EXPECT_FALSE(IsInterceptEnabled(2));
  EXPECT_TRUE(IsInterceptEnabled(3));
  EXPECT_FALSE(IsInterceptEnabled(4));
  EXPECT_FALSE(IsInterceptEnabled(0));
  // The mask is shared by the process and must be put back; the next check also pins its default
  // of 45 ones.
  HunterMask = saved;
  EXPECT_EQ(HunterMask, std::string(45, '1'));
}

// Answers from plain arithmetic, so the expected report can be worked out by hand: window 7
// belongs to process 1007, whose file is p1007.exe. The captions contain quotes to show that the
// report does not escape them.
class FakeLookup : public THunterLookup {
 public:
  uint32_t WindowProcessId(uint64_t w) override { return static_cast<uint32_t>(w) + 1000; }
  std::string ProcessMainModule(uint32_t pid) override { return "c:\\app\\p" + std::to_string(pid) + ".exe"; }
  std::string WindowCaption(uint64_t w) override { return "Win \"" + std::to_string(w) + "\""; }
  // Asks count first, because operator[] alone would insert an empty entry for an unknown handle.
  std::string ModuleFileName(uint64_t m) override { return modules.count(m) ? modules[m] : std::string(); }
  std::map<uint64_t, std::string> modules{{0x400000, "C:\\Windows\\System32\\Target.DLL"}};
};

TTraceInfo Trace(uint64_t caller, int32_t phase, int32_t kind, std::vector<TTraceDopInfo> details = {}) {
  TTraceInfo t;
  t.CallerAddress = caller;
  t.HookType = phase;
  t.ApiKind = kind;
  // A trace with a count of 0 is left out of the report, so the helper needs at least 1.
  t.CallCount = 1;
  t.Details = std::move(details);
  return t;
}

// The lines follow the report's own order and not that of the traces: the created file comes
// before the written one although its trace is later. Window 7 occurs in two traces but gets one
// line, and handle 999h has no name and gets none.
TEST(HunterReportTest, ListsPhasesWindowsFilesModulesAndMarksInOrder) {
  const uint64_t base = 0x10000000, size = 0x8000;
  const std::vector<TTraceInfo> traces = {
      Trace(base + 0x10, kHunterPhaseMessages, kKindProcessId),
      Trace(base + 0x20, kHunterPhaseKeyboard, kKindToAscii),
      Trace(base + 0x30, kHunterPhaseKeyboard, kKindSendMessage, {{7, ""}, {9, ""}}),
      Trace(base + 0x40, kHunterPhaseMessages, kKindPostMessage, {{7, ""}}),
      Trace(base + 0x50, kHunterPhaseKeyboard, kKindWriteFile, {{0, "\\log\\k.txt"}}),
      Trace(base + 0x60, kHunterPhaseKeyboard, kKindCreateFile, {{0, "c:\\log\\k.txt"}}),
      Trace(base + 0x70, kHunterPhaseKeyboard, kKindModuleFileName, {{0x400000, ""}, {0x999, ""}}),
      Trace(base + 0x80, kHunterPhaseKeyboard, kKindKeyState),
      Trace(base + 0x90, kHunterPhaseKeyboard, kKindFocus),
      Trace(base + 0xA0, kHunterPhaseKeyboard, kKindKeyboardState),
      Trace(base + 0xB0, kHunterPhaseKeyboard, kKindKeyboardLayout),
      Trace(base + 0xC0, kHunterPhaseKeyboard, kKindKeyName),
      Trace(base + 0xD0, kHunterPhaseKeyboard, kKindCallNextHook),
      Trace(0x20000000, kHunterPhaseMouse, kKindKeyName),  // another module
  };
  FakeLookup lookup;
  EXPECT_EQ(BuildHunterReport(traces, base, size, lookup),
            "$YTK0902: $YTK0156, $YTK0334\r\n"
            "$YTK0702: 1007 c:\\app\\p1007.exe ($YTK0566 = \"Win \"7\"\")\r\n"
            "$YTK0702: 1009 c:\\app\\p1009.exe ($YTK0566 = \"Win \"9\"\")\r\n"
            "$YTK0885: c:\\log\\k.txt\r\n"
            "$YTK0271: \\log\\k.txt\r\n"
            "$YTK0593: Target.DLL\r\n"
            "$YTK0198\r\n$YTK0590\r\n$YTK0589\r\n$YTK0587\r\n$YTK0588\r\n$YTK0591\r\n$YTK0592");
}

// A caller counts from base up to and including base + size + 1000. With these numbers the last
// one is 100083E8, and 100083E9 gives an empty report.
TEST(HunterReportTest, CountsCallersUpTo1000BytesPastTheImage) {
  const uint64_t base = 0x10000000, size = 0x8000;
  FakeLookup lookup;
  struct Case {
    const char* name;
    uint64_t caller;
    bool counted;
  } cases[] = {
      {"the first byte", base, true},
      {"one below", base - 1, false},
      {"1000 past the end", base + size + 1000, true},
      {"1001 past the end", base + size + 1001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string r = BuildHunterReport({Trace(c.caller, kHunterPhaseMouse, kKindKeyState)}, base, size, lookup);
    EXPECT_EQ(r, c.counted ? "$YTK0902: $YTK0446\r\n$YTK0590" : "");
  }
  TTraceInfo unused = Trace(base, kHunterPhaseMouse, kKindKeyState);
  unused.CallCount = 0;
  EXPECT_EQ(BuildHunterReport({unused}, base, size, lookup), "");
}

}  // namespace
}  // namespace ytk
