// The keylogger hunter: splices keyboard, window and file functions of user32 and kernel32 in
// the own process, produces keyboard, mouse, window and message activity, and tells which
// module called what while it lasted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// Phases of a run (HookType of a trace); 0 means recording is off.
constexpr int32_t kHunterPhaseKeyboard = 1;
constexpr int32_t kHunterPhaseMouse = 2;
constexpr int32_t kHunterPhaseWindow = 3;
constexpr int32_t kHunterPhaseMessages = 4;

// Kinds of intercepted functions.
constexpr int32_t kKindCallNextHook = 1;
constexpr int32_t kKindKeyboardState = 2;
constexpr int32_t kKindForegroundWindow = 3;
constexpr int32_t kKindToAscii = 4;
constexpr int32_t kKindToAsciiEx = 5;
constexpr int32_t kKindFocus = 6;
constexpr int32_t kKindKeyState = 7;
constexpr int32_t kKindClassName = 8;
constexpr int32_t kKindActiveWindow = 9;
constexpr int32_t kKindSendMessage = 10;
constexpr int32_t kKindPostMessage = 11;
constexpr int32_t kKindCreateFile = 12;
constexpr int32_t kKindKeyboardLayout = 14;
constexpr int32_t kKindKeyName = 15;
constexpr int32_t kKindWriteFile = 16;
constexpr int32_t kKindModuleFileName = 17;
constexpr int32_t kKindProcessId = 18;

struct THunterRow {
  const char* DllName;
  const char* ApiName;
  int32_t Kind;
};
// The intercepted functions in splice order; row N (1-based) is switched by HunterMask[N].
constexpr int kHunterRowCount = 24;
inline constexpr std::array<THunterRow, kHunterRowCount> kHunterRows = {{
    {"user32.dll", "CallNextHookEx", kKindCallNextHook},
    {"user32.dll", "GetKeyboardState", kKindKeyboardState},
    {"user32.dll", "GetForegroundWindow", kKindForegroundWindow},
    {"user32.dll", "ToAscii", kKindToAscii},
    {"user32.dll", "ToAsciiEx", kKindToAsciiEx},
    {"user32.dll", "GetFocus", kKindFocus},
    {"user32.dll", "GetKeyState", kKindKeyState},
    {"user32.dll", "GetClassNameA", kKindClassName},
    {"user32.dll", "GetClassNameW", kKindClassName},
    {"user32.dll", "GetActiveWindow", kKindActiveWindow},
    {"user32.dll", "SendMessageA", kKindSendMessage},
    {"user32.dll", "SendMessageW", kKindSendMessage},
    {"user32.dll", "PostMessageA", kKindPostMessage},
    {"user32.dll", "PostMessageW", kKindPostMessage},
    {"kernel32.dll", "CreateFileA", kKindCreateFile},
    {"kernel32.dll", "CreateFileW", kKindCreateFile},
    {"kernel32.dll", "WriteFile", kKindWriteFile},
    {"kernel32.dll", "WriteFileEx", kKindWriteFile},
    {"user32.dll", "GetKeyboardLayout", kKindKeyboardLayout},
    {"user32.dll", "GetKeyNameTextA", kKindKeyName},
    {"user32.dll", "GetKeyNameTextW", kKindKeyName},
    {"kernel32.dll", "GetModuleFileNameA", kKindModuleFileName},
    {"kernel32.dll", "GetModuleFileNameW", kKindModuleFileName},
    {"kernel32.dll", "GetCurrentProcessId", kKindProcessId},
}};

// Process-wide: character N (1-based) "1" switches row N on; a missing character switches it
// off. The start-up parameter "KHM" replaces it. Default: 45 characters "1".
extern std::string HunterMask;
bool IsInterceptEnabled(int row);

// One detail of a call site: a window or module handle, or a file name (trimmed, lower case).
struct TTraceDopInfo {
  uint64_t Param = 0;
  std::string Text;
};

// One call site as seen in one phase.
struct TTraceInfo {
  uint64_t CallerAddress = 0;  // return address - 6: the start of a "call [rip+disp32]"
  int32_t HookType = 0;
  int32_t ApiKind = 0;
  int32_t CallCount = 0;
  std::vector<TTraceDopInfo> Details;  // distinct, in order of first appearance
};

// The current phase; recording happens only while it is above 0.
int32_t HunterPhase();
void SetHunterPhase(int32_t phase);
// A copy of the traces of the last run, taken under the lock.
std::vector<TTraceInfo> HunterTraces();
void ClearHunterTraces();
// Records one intercepted call unless recording is off or the calling thread's
// KeyloggerHunterBusy is set. The index of the trace, or -1. Never throws.
int32_t RecordHunterCall(uint64_t returnAddress, int32_t kind, uint64_t param, const std::string& text);

// What a report asks the system about windows and modules of the own process.
class THunterLookup {
 public:
  virtual ~THunterLookup() = default;
  virtual uint32_t WindowProcessId(uint64_t window) = 0;
  virtual std::string ProcessMainModule(uint32_t pid) = 0;
  virtual std::string WindowCaption(uint64_t window) = 0;
  // Empty when the handle is no module of the own process.
  virtual std::string ModuleFileName(uint64_t module) = 0;
};

// A call site counts for a module when it lies in [Base, Base + Size + this].
constexpr uint64_t kHunterReportSlackBytes = 1000;

// The untranslated report lines (joined by CR LF) of the traces whose caller lies in the module;
// empty when it called nothing intercepted.
std::string BuildHunterReport(const std::vector<TTraceInfo>& traces, uint64_t base, uint64_t size,
                              THunterLookup& lookup);
// The system's answers for the own process (natively: nothing is known).
THunterLookup& SystemHunterLookup();
// The same over the last run's traces, with the system's answers, translated.
std::string KeyloggerHunterReport(uint64_t base, uint64_t size);

// ---- The x86-64 splice ----
//
// The entry of a function gets "E9 rel32" to a relay slot within 2 GiB of it. The slot holds
// the trampoline (the saved whole instructions, RIP-relative operands and near branches
// re-pointed, then "FF 25" back to the entry + SavedSize) and "FF 25" to the handler.

// The saved instructions: at least the 5 bytes of the jump, at most this many.
constexpr uint32_t kSavedCodeBytes = 32;
// Saved instructions plus the 14-byte absolute jump back.
constexpr uint32_t kAbsJumpBytes = 14;
constexpr uint32_t kTrampolineBytes = kSavedCodeBytes + kAbsJumpBytes;
constexpr uint32_t kJumpPatchBytes = 5;

struct TSplicePlan {
  uint32_t SavedSize = 0;
  std::array<uint8_t, kSavedCodeBytes> SavedCode{};
  uint32_t TrampolineSize = 0;
  std::array<uint8_t, kTrampolineBytes> Trampoline{};
  std::array<uint8_t, kJumpPatchBytes> JumpPatch{};
};

// Plans the splice of the function whose first bytes are Entry (at ApiAddress), with its
// trampoline at TrampolineAddress and the jump to the handler at RelayJumpAddress. False, with
// the reason, when an instruction cannot be measured or moved (a short branch, a target out of
// rel32 reach from the trampoline), when the function ends within the jump's 5 bytes, or when
// the saved instructions would exceed kSavedCodeBytes.
bool PlanSplice(ByteView entry, uint64_t apiAddress, uint64_t trampolineAddress, uint64_t relayJumpAddress,
                TSplicePlan& plan, std::string* reason);
// "FF 25 00000000" and Target as 64 bits.
std::array<uint8_t, kAbsJumpBytes> AbsoluteJumpBytes(uint64_t target);

// Asked before each pass of key events: whether a window of the own process has the focus.
// Null (the default) asks the system; tests replace it.
using THunterFocusCheck = bool (*)();
extern THunterFocusCheck HunterFocusCheck;

// Whether the last run spliced row Row (1-based); false natively.
bool HunterRowSpliced(int row);

// One complete run (Windows; natively nothing happens and the answer is false). True when the
// run took place. Every spliced function has its bytes back when it returns, also on an error.
bool RunKeyloggerHunter();

}  // namespace ytk
