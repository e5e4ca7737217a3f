// The hunter's records, its report and the planning of a splice: everything that needs no
// Windows call.
#include "engine/keyloggers/qKeyloggerHunter.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/pe/LDasm.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"

namespace ytk {

// Collects which call sites reached the intercepted functions, turns them into a report for one
// module, and computes the bytes of a splice without writing them anywhere. Handlers feed
// RecordHunterCall while a phase is set; it merges the calls into gTraces under gTracesLock.
// KeyloggerHunterReport copies those traces, lets BuildHunterReport pick the ones inside the
// module's address range and translates the result. PlanSplice shares no state with this and works
// only on the bytes and addresses it is given.
std::string HunterMask(45, '1');
THunterFocusCheck HunterFocusCheck = nullptr;

// The range is tested before the character is read, so row 0 or a row past the mask is simply off.
// With the mask "101", rows 1 and 3 are on, rows 2 and 4 off.
bool IsInterceptEnabled(int row) {
  return row >= 1 && static_cast<size_t>(row) <= HunterMask.size() && HunterMask[static_cast<size_t>(row) - 1] == '1';
}

namespace {

// Atomic because handlers read it before taking gTracesLock; with recording off they leave without
// touching the lock.
std::atomic<int32_t> gPhase{0};
// Serialises the recording: handlers run on any thread of the process.
std::mutex gTracesLock;
std::vector<TTraceInfo> gTraces;

}  // namespace

int32_t HunterPhase() { return gPhase.load(); }
void SetHunterPhase(int32_t phase) { gPhase.store(phase); }

// Returning a copy lets a report query windows and modules without holding the lock, which is not
// recursive and which a recorded call would need.
std::vector<TTraceInfo> HunterTraces() {
  std::lock_guard<std::mutex> lock(gTracesLock);
  return gTraces;
}

void ClearHunterTraces() {
  std::lock_guard<std::mutex> lock(gTracesLock);
  gTraces.clear();
}

int32_t RecordHunterCall(uint64_t returnAddress, int32_t kind, uint64_t param, const std::string& text) {
  try {
    const int32_t phase = gPhase.load();
    if (phase == 0 || Ctx().KeyloggerHunterBusy > 0) return -1;
    // An indirect call through a 32-bit displacement is 6 bytes long, so a return address of
    // 0x1006 gives the call site 0x1000.
    const uint64_t caller = returnAddress - 6;
    const std::string detail = AnsiLowerCase(Trim(text));
    std::lock_guard<std::mutex> lock(gTracesLock);
    size_t i = 0;
    // Address, kind and phase together make the key: the same call made in two phases yields two
    // traces. Traces are only appended until the list is cleared, so an index stays valid that
    // long.
    while (i < gTraces.size() &&
           !(gTraces[i].CallerAddress == caller && gTraces[i].ApiKind == kind && gTraces[i].HookType == phase))
      ++i;
    if (i == gTraces.size()) {
      TTraceInfo t;
      t.CallerAddress = caller;
      t.HookType = phase;
      t.ApiKind = kind;
      gTraces.push_back(std::move(t));
    }
    // The reference is taken after the possible push_back, which may move the elements.
    TTraceInfo& t = gTraces[i];
    ++t.CallCount;
    // A call with neither a parameter nor a text is counted but adds no detail.
    if (param != 0 || !detail.empty()) {
      bool known = false;
      for (const TTraceDopInfo& d : t.Details) known = known || (d.Param == param && d.Text == detail);
      if (!known) t.Details.push_back({param, detail});
    }
    return static_cast<int32_t>(i);
  } catch (...) {
    // The intercepted call must reach the real function whatever happens here.
    return -1;
  }
}

namespace {

// Indexed by HookType; the report admits only 1 to 4, so the index stays inside the table.
const char* const kHookTypeNames[] = {"", "$YTK0334", "$YTK0446", "$YTK0567", "$YTK0156"};

void AddUnique(std::vector<uint64_t>& list, uint64_t v) {
  for (uint64_t x : list)
    if (x == v) return;
  list.push_back(v);
}

}  // namespace

std::string BuildHunterReport(const std::vector<TTraceInfo>& traces, uint64_t base, uint64_t size,
                              THunterLookup& lookup) {
  std::vector<uint64_t> phases, windows;
  std::vector<std::string> opened, written, modules;
  // Marks in report order: window asked, key state, keyboard state, layout, key names,
  // characters, process identifier.
  bool marks[7] = {};
  // The upper bound is inclusive. Base 0x10000000 and size 0x5000 give 0x100053E8.
  const uint64_t high = base + size + kHunterReportSlackBytes;
  for (const TTraceInfo& t : traces) {
    if (t.CallerAddress < base || t.CallerAddress > high || t.CallCount <= 0) continue;
    if (t.HookType >= 1 && t.HookType <= 4) AddUnique(phases, static_cast<uint64_t>(t.HookType));
    switch (t.ApiKind) {
      case kKindForegroundWindow:
      case kKindFocus:
      case kKindActiveWindow: marks[0] = true; break;
      case kKindKeyState: marks[1] = true; break;
      case kKindKeyboardState: marks[2] = true; break;
      case kKindKeyboardLayout: marks[3] = true; break;
      case kKindKeyName: marks[4] = true; break;
      case kKindToAscii:
      case kKindToAsciiEx: marks[5] = true; break;
      case kKindProcessId: marks[6] = true; break;
      default: break;
    }
    for (const TTraceDopInfo& d : t.Details) {
      // Windows are listed once over all traces. File names are distinct only within a trace, so
      // two call sites opening the same file give two lines.
      if (t.ApiKind == kKindSendMessage || t.ApiKind == kKindPostMessage) AddUnique(windows, d.Param);
      else if (t.ApiKind == kKindCreateFile) opened.push_back(d.Text);
      else if (t.ApiKind == kKindWriteFile) written.push_back(d.Text);
      else if (t.ApiKind == kKindModuleFileName) modules.push_back(lookup.ModuleFileName(d.Param));
    }
  }
  std::string out;
  if (!phases.empty()) {
    std::string names;
    for (uint64_t p : phases) AppendToDelimitedList(names, kHookTypeNames[p], ", ");
    AppendToDelimitedList(out, "$YTK0902: " + names, "\r\n");
  }
  for (uint64_t w : windows) {
    const uint32_t pid = lookup.WindowProcessId(w);
    AppendToDelimitedList(out,
                          "$YTK0702: " + std::to_string(pid) + " " + lookup.ProcessMainModule(pid) +
                              " ($YTK0566 = \"" + lookup.WindowCaption(w) + "\")",
                          "\r\n");
  }
  for (const std::string& f : opened) AppendToDelimitedList(out, "$YTK0885: " + f, "\r\n");
  for (const std::string& f : written) AppendToDelimitedList(out, "$YTK0271: " + f, "\r\n");
  for (const std::string& m : modules)
    if (!m.empty()) AppendToDelimitedList(out, "$YTK0593: " + ExtractFileName(m), "\r\n");
  // The order must match the indexes of marks: marks[1], the key state, prints the second text.
  static const char* const kMarkTexts[7] = {"$YTK0198", "$YTK0590", "$YTK0589", "$YTK0587",
                                            "$YTK0588", "$YTK0591", "$YTK0592"};
  for (int i = 0; i < 7; ++i)
    if (marks[i]) AppendToDelimitedList(out, kMarkTexts[i], "\r\n");
  return out;
}

std::array<uint8_t, kAbsJumpBytes> AbsoluteJumpBytes(uint64_t target) {
  // The zero displacement makes the jump read its target from the 8 bytes right behind it, so no
  // register is changed. They are stored lowest byte first: for 0x1122334455667788, b[6] is 0x88
  // and b[13] is 0x11.
  std::array<uint8_t, kAbsJumpBytes> b{0xFF, 0x25, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) b[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(target >> (8 * i));
  return b;
}

namespace {

bool Fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

bool FitsRel32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Copied with memcpy because an operand inside code may lie at an unaligned address.
int32_t GetI32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Instructions after which the function's code does not go on in the next bytes.
bool EndsFlow(ByteView code, const TLdInstruction& ins) {
  uint8_t op = 0, modrm = 0;
  if (!code.U8(ins.OpcodeOffset, &op)) return false;
  if (op == 0xC3 || op == 0xC2 || op == 0xCB || op == 0xCA || op == 0xCC || op == 0xE9 || op == 0xEB) return true;
  if (op == 0xFF && ins.HasModRM && code.U8(ins.OpcodeOffset + 1, &modrm)) {
    // Bits 3 to 5 of ModRM select the operation: 4 and 5 are indirect jumps. FF 25 gives 4 and
    // ends the flow, while FF 15 gives 2, a call that returns.
    const uint8_t reg = (modrm >> 3) & 7;
    return reg == 4 || reg == 5;
  }
  return false;
}

}  // namespace

// Works in two passes: the first finds how many whole instructions the jump covers, the second
// corrects the copied ones for their new address. The plan is filled step by step, so it may be
// used only when the answer is true.
bool PlanSplice(ByteView entry, uint64_t apiAddress, uint64_t trampolineAddress, uint64_t relayJumpAddress,
                TSplicePlan& plan, std::string* reason) {
  plan = TSplicePlan{};
  // Measure whole instructions until the jump's 5 bytes are covered.
  uint32_t saved = 0;
  // Instructions of 4 and 3 bytes give 4, then 7, and the loop stops with 7 bytes saved.
  while (saved < kJumpPatchBytes) {
    const TLdInstruction ins = DecodeInstruction(entry.From(saved), TLdMode::k64);
    if (ins.Length == 0) return Fail(reason, "an instruction at the entry cannot be measured");
    // This limit also keeps both copies below, and the jump appended to the trampoline, inside
    // their arrays.
    if (saved + ins.Length > kSavedCodeBytes) return Fail(reason, "the entry's instructions are too long to move");
    const ByteView here = entry.From(saved);
    saved += ins.Length;
    // The 5 bytes would overwrite whatever follows the function's end.
    if (saved < kJumpPatchBytes && EndsFlow(here, ins)) return Fail(reason, "the function is shorter than the jump");
  }
  std::memcpy(plan.SavedCode.data(), entry.data(), saved);
  std::memcpy(plan.Trampoline.data(), entry.data(), saved);
  // Re-point every operand that is relative to the instruction's own address.
  for (uint32_t off = 0; off < saved;) {
    const TLdInstruction ins = DecodeInstruction(entry.From(off), TLdMode::k64);
    // Moving code changes the distance to its target by the opposite of the move. From 0x10000 to
    // 0x14000 this is -0x4000, so a displacement of 0x100 becomes -0x3F00 and reaches the same
    // target.
    const int64_t moved = static_cast<int64_t>(apiAddress - trampolineAddress);
    // Zero means nothing to correct; an operand cannot start there, since the opcode comes first.
    uint32_t at = 0;
    if (ins.RipRelative && ins.DispSize == 4) {
      at = ins.DispOffset;
    } else if (ins.RelativeBranch) {
      if (ins.RelSize != 4) return Fail(reason, "a short relative branch cannot be moved");
      at = ins.RelOffset;
    }
    if (at != 0) {
      const int64_t disp = static_cast<int64_t>(GetI32(plan.Trampoline.data() + off + at)) + moved;
      if (!FitsRel32(disp)) return Fail(reason, "a relative target is out of reach of the trampoline");
      PutI32(plan.Trampoline.data() + off + at, static_cast<int32_t>(disp));
    }
    off += ins.Length;
  }
  // The way back leads behind the last saved instruction, not behind the 5-byte jump, which could
  // land in the middle of an instruction.
  const auto back = AbsoluteJumpBytes(apiAddress + saved);
  std::memcpy(plan.Trampoline.data() + saved, back.data(), back.size());
  plan.TrampolineSize = saved + kAbsJumpBytes;
  // The processor counts from the end of the jump: entry 0x10000 and relay 0x1402E give 0x4029.
  const int64_t rel = static_cast<int64_t>(relayJumpAddress - (apiAddress + kJumpPatchBytes));
  if (!FitsRel32(rel)) return Fail(reason, "the relay is out of reach of the entry");
  plan.JumpPatch[0] = 0xE9;
  PutI32(plan.JumpPatch.data() + 1, static_cast<int32_t>(rel));
  plan.SavedSize = saved;
  return true;
}

std::string KeyloggerHunterReport(uint64_t base, uint64_t size) {
  return TranslateStr(BuildHunterReport(HunterTraces(), base, size, SystemHunterLookup()));
}

#ifndef _WIN32

namespace {
// Natively there are no windows or modules to ask about.
class TNoSystemLookup : public THunterLookup {
 public:
  uint32_t WindowProcessId(uint64_t) override { return 0; }
  std::string ProcessMainModule(uint32_t) override { return {}; }
  std::string WindowCaption(uint64_t) override { return {}; }
  std::string ModuleFileName(uint64_t) override { return {}; }
};
}  // namespace

THunterLookup& SystemHunterLookup() {
  static TNoSystemLookup lookup;
  return lookup;
}

bool HunterRowSpliced(int) { return false; }

bool RunKeyloggerHunter() {
  // Old traces are dropped even though nothing runs, so a later report finds none.
  ClearHunterTraces();
  return false;
}

#endif

}  // namespace ytk
