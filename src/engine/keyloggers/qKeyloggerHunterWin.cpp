// The hunter's splices, handlers and phases of activity in the own process.
#include <windows.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/Forms.h"

namespace ytk {

namespace {

// One interception. Trampoline stays set once a slot was given: a thread still inside a
// handler after the splice is removed must find the real function.
struct TInterceptInfo {
  void* ApiAddress = nullptr;
  void* Handler = nullptr;
  std::array<uint8_t, kSavedCodeBytes> SavedCode{};
  uint32_t SavedSize = 0;
  std::array<uint8_t, kJumpPatchBytes> JumpPatch{};
  uint8_t* Trampoline = nullptr;
  bool Installed = false;
  bool SplicedInLastRun = false;
};

TInterceptInfo gIntercepts[kHunterRowCount];

// Set while a handler records, so whatever the recording calls goes straight to the real code.
thread_local bool tInHandler = false;

// ---- Relay pages: kept for the life of the process ----

// Each row has its slot at the same offset in every page: trampoline, then the jump to the
// handler.
constexpr size_t kRelaySlotBytes = 64;
constexpr size_t kRelayJumpOffset = kTrampolineBytes;
static_assert(kRelayJumpOffset + kAbsJumpBytes <= kRelaySlotBytes);
constexpr size_t kRelayPageBytes = 4096;
static_assert(kRelaySlotBytes * kHunterRowCount <= kRelayPageBytes);
// A relay page serves functions this close, so every rel32 from the entry and from the
// trampoline to what the saved code reaches stays inside 2 GiB.
constexpr uint64_t kRelayReach = 0x70000000;

std::vector<uint8_t*> gRelayPages;

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

uint8_t* AllocateNear(uint64_t target) {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  const uint64_t gran = si.dwAllocationGranularity ? si.dwAllocationGranularity : 0x10000;
  const uint64_t low = target > kRelayReach ? target - kRelayReach : gran;
  const uint64_t high = target + kRelayReach;
  auto tryAt = [&](uint64_t a) -> uint8_t* {
    MEMORY_BASIC_INFORMATION m{};
    if (!VirtualQuery(reinterpret_cast<void*>(a), &m, sizeof m) || m.State != MEM_FREE) return nullptr;
    return static_cast<uint8_t*>(
        VirtualAlloc(reinterpret_cast<void*>(a), kRelayPageBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  };
  for (uint64_t a = target & ~(gran - 1); a >= low && a >= gran; a -= gran)
    if (uint8_t* p = tryAt(a)) return p;
  for (uint64_t a = (target + gran) & ~(gran - 1); a < high; a += gran)
    if (uint8_t* p = tryAt(a)) return p;
  return nullptr;
}

uint8_t* RelayPageNear(uint64_t api) {
  for (uint8_t* p : gRelayPages)
    if (Distance(reinterpret_cast<uint64_t>(p), api) < kRelayReach) return p;
  uint8_t* p = AllocateNear(api);
  if (p) gRelayPages.push_back(p);
  return p;
}

// Sets the protection of every relay page.
void ProtectRelayPages(DWORD protection) {
  for (uint8_t* p : gRelayPages) {
    DWORD old = 0;
    VirtualProtect(p, kRelayPageBytes, protection, &old);
    if (protection == PAGE_EXECUTE_READ) FlushInstructionCache(GetCurrentProcess(), p, kRelayPageBytes);
  }
}

// Writes N bytes of code at Address in the own process. A write inside one aligned 8-byte word
// is one atomic store, so another thread never runs half of it.
bool WriteCode(uint8_t* address, const uint8_t* bytes, size_t n) {
  DWORD old = 0;
  if (!VirtualProtect(address, n, PAGE_EXECUTE_READWRITE, &old)) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  bool ok = false;
  if ((a & 7) + n <= 8) {
    auto* word = reinterpret_cast<uint64_t*>(a & ~static_cast<uintptr_t>(7));
    uint64_t v = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + (a & 7), bytes, n);
    __atomic_store_n(word, v, __ATOMIC_SEQ_CST);
    ok = true;
  } else {
    SIZE_T written = 0;
    ok = WriteProcessMemory(GetCurrentProcess(), address, bytes, n, &written) && written == n;
  }
  DWORD ignored = 0;
  VirtualProtect(address, n, old, &ignored);
  FlushInstructionCache(GetCurrentProcess(), address, n);
  return ok;
}

// ---- Handlers ----

// While set, the calling thread's own calls are not recorded.
class TBusyScope {
 public:
  TBusyScope() : saved_(Ctx().KeyloggerHunterBusy) { Ctx().KeyloggerHunterBusy = 1; }
  ~TBusyScope() { Ctx().KeyloggerHunterBusy = saved_; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  int32_t saved_;
};

template <int32_t Kind, typename T>
void Detail(uint64_t& param, std::string& text, T first) {
  if constexpr (Kind == kKindClassName || Kind == kKindSendMessage || Kind == kKindPostMessage ||
                Kind == kKindModuleFileName) {
    param = reinterpret_cast<uintptr_t>(first);
  } else if constexpr (Kind == kKindCreateFile) {
    if constexpr (std::is_same_v<T, LPCWSTR>) {
      if (first) text = NameFromWide(first);
    } else {
      if (first) text = first;
    }
  } else if constexpr (Kind == kKindWriteFile) {
    text = GetFileNameByHandle(first);
  }
}

template <int Row, typename... A>
void Record(uint64_t returnAddress, A... args) {
  if (HunterPhase() == 0 || tInHandler) return;
  tInHandler = true;
  try {
    constexpr int32_t kind = kHunterRows[Row].Kind;
    uint64_t param = 0;
    std::string text;
    if constexpr (sizeof...(A) > 0) Detail<kind>(param, text, std::get<0>(std::make_tuple(args...)));
    RecordHunterCall(returnAddress, kind, param, text);
  } catch (...) {
    // Recording never stands between the caller and the real function.
  }
  tInHandler = false;
}

template <int Row, typename Fn>
struct THook;
template <int Row, typename R, typename... A>
struct THook<Row, R (*)(A...)> {
  static R Call(A... args) {
    Record<Row>(reinterpret_cast<uint64_t>(__builtin_return_address(0)), args...);
    return reinterpret_cast<R (*)(A...)>(gIntercepts[Row].Trampoline)(args...);
  }
};

template <int Row, typename Fn>
void* HandlerOf(Fn) {
  return reinterpret_cast<void*>(&THook<Row, Fn>::Call);
}

// In table order; the signatures are those of the intercepted functions.
void* const kHandlers[kHunterRowCount] = {
    HandlerOf<0>(&::CallNextHookEx),      HandlerOf<1>(&::GetKeyboardState),
    HandlerOf<2>(&::GetForegroundWindow), HandlerOf<3>(&::ToAscii),
    HandlerOf<4>(&::ToAsciiEx),           HandlerOf<5>(&::GetFocus),
    HandlerOf<6>(&::GetKeyState),         HandlerOf<7>(&::GetClassNameA),
    HandlerOf<8>(&::GetClassNameW),       HandlerOf<9>(&::GetActiveWindow),
    HandlerOf<10>(&::SendMessageA),       HandlerOf<11>(&::SendMessageW),
    HandlerOf<12>(&::PostMessageA),       HandlerOf<13>(&::PostMessageW),
    HandlerOf<14>(&::CreateFileA),        HandlerOf<15>(&::CreateFileW),
    HandlerOf<16>(&::WriteFile),          HandlerOf<17>(&::WriteFileEx),
    HandlerOf<18>(&::GetKeyboardLayout),  HandlerOf<19>(&::GetKeyNameTextA),
    HandlerOf<20>(&::GetKeyNameTextW),    HandlerOf<21>(&::GetModuleFileNameA),
    HandlerOf<22>(&::GetModuleFileNameW), HandlerOf<23>(&::GetCurrentProcessId),
};

// ---- Splicing ----

// The readable bytes at Address, at most N.
size_t ReadableBytes(const void* address, size_t n) {
  MEMORY_BASIC_INFORMATION m{};
  if (!VirtualQuery(address, &m, sizeof m) || m.State != MEM_COMMIT || (m.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
    return 0;
  const uint64_t end = reinterpret_cast<uint64_t>(m.BaseAddress) + m.RegionSize;
  const uint64_t left = end - reinterpret_cast<uint64_t>(address);
  return left < n ? static_cast<size_t>(left) : n;
}

// Prepares row Row: its trampoline and jump to the handler in a relay slot, the saved code and
// the patch. Nothing is installed yet. False with a debug line when the row cannot be spliced.
bool PrepareSplice(int row) {
  TInterceptInfo& info = gIntercepts[row];
  info.ApiAddress = nullptr;
  info.SavedSize = 0;
  info.Installed = false;
  info.SplicedInLastRun = false;
  info.Handler = kHandlers[row];
  const THunterRow& r = kHunterRows[static_cast<size_t>(row)];
  // Looked up among the loaded modules only: nothing is loaded for the hunt.
  HMODULE module = GetModuleHandleA(r.DllName);
  void* api = module ? reinterpret_cast<void*>(GetProcAddress(module, r.ApiName)) : nullptr;
  if (!api) return false;
  uint8_t entry[kSavedCodeBytes] = {};
  const size_t readable = ReadableBytes(api, sizeof entry);
  SIZE_T got = 0;
  if (readable == 0 || !ReadProcessMemory(GetCurrentProcess(), api, entry, readable, &got) || got != readable)
    return false;
  const uint64_t apiAddress = reinterpret_cast<uint64_t>(api);
  uint8_t* page = RelayPageNear(apiAddress);
  if (!page) {
    AddToDebugLog(std::string("Keylogger hunter: no relay memory near ") + r.ApiName);
    return false;
  }
  uint8_t* slot = page + kRelaySlotBytes * static_cast<size_t>(row);
  TSplicePlan plan;
  std::string reason;
  if (!PlanSplice(ByteView(entry, readable), apiAddress, reinterpret_cast<uint64_t>(slot),
                  reinterpret_cast<uint64_t>(slot + kRelayJumpOffset), plan, &reason)) {
    AddToDebugLog(std::string("Keylogger hunter: ") + r.ApiName + " is not spliced: " + reason);
    return false;
  }
  uint8_t content[kRelaySlotBytes] = {};
  std::memcpy(content, plan.Trampoline.data(), plan.TrampolineSize);
  const auto toHandler = AbsoluteJumpBytes(reinterpret_cast<uint64_t>(info.Handler));
  std::memcpy(content + kRelayJumpOffset, toHandler.data(), toHandler.size());
  // An unchanged slot is not touched: a thread may still return into it from an earlier run.
  if (std::memcmp(slot, content, sizeof content) != 0) {
    DWORD old = 0;
    if (!VirtualProtect(page, kRelayPageBytes, PAGE_READWRITE, &old)) return false;
    std::memcpy(slot, content, sizeof content);
  }
  info.Trampoline = slot;
  info.ApiAddress = api;
  info.SavedCode = plan.SavedCode;
  info.SavedSize = plan.SavedSize;
  info.JumpPatch = plan.JumpPatch;
  return true;
}

bool WriteInterceptPatch(TInterceptInfo& info, bool install) {
  if (!info.ApiAddress || info.SavedSize == 0) return false;
  auto* at = static_cast<uint8_t*>(info.ApiAddress);
  if (install) {
    info.Installed = WriteCode(at, info.JumpPatch.data(), kJumpPatchBytes);
    info.SplicedInLastRun = info.Installed;
    return info.Installed;
  }
  bool ok = WriteCode(at, info.SavedCode.data(), kJumpPatchBytes);
  // The bytes behind the jump were never written; put them back should anything have.
  if (std::memcmp(at + kJumpPatchBytes, info.SavedCode.data() + kJumpPatchBytes, info.SavedSize - kJumpPatchBytes))
    ok = WriteCode(at + kJumpPatchBytes, info.SavedCode.data() + kJumpPatchBytes,
                   info.SavedSize - kJumpPatchBytes) && ok;
  info.Installed = false;
  return ok;
}

// ---- Activity ----

void PumpMessages() { forms::Application().ProcessMessages(); }

void ResetHunterPhase() {
  SetHunterPhase(0);
  PumpMessages();
  PumpMessages();
}

HWND TopLevelWindow() {
  forms::TApplication& app = forms::Application();
  return app.MainForm && app.MainForm->Handle() ? app.MainForm->Handle() : app.HiddenWindow();
}

// Whether the foreground window belongs to the own process, asked without being recorded.
bool OwnWindowInFront() {
  TBusyScope quiet;
  HWND w = GetForegroundWindow();
  DWORD pid = 0;
  if (w) GetWindowThreadProcessId(w, &pid);
  return w && pid == GetCurrentProcessId();
}

constexpr BYTE kTestKeys[4] = {84, 69, 83, 84};  // "TEST"
constexpr BYTE kTestScanCode = 123;
constexpr int kKeyboardPasses = 50;
constexpr int kSlowPasses = 4;
constexpr DWORD kSlowPassSleepMs = 50;
constexpr int kMousePasses = 5;
constexpr int kMessagePasses = 5;

void MouseEvents() {
  mouse_event(MOUSEEVENTF_MOVE, 1, 1, 0, 0);
  mouse_event(MOUSEEVENTF_WHEEL, 1, 1, 0, 0);
}

void StimulateWindowEvents() {
  forms::TForm form;
  form.SetBounds(10000, form.Top(), form.Width(), form.Height());
  UpdateWindow(form.Handle());
  PumpMessages();
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  PumpMessages();
  form.SetBounds(form.Left(), form.Top(), 100, 100);
  PumpMessages();
  form.SetBounds(form.Left() + 1, form.Top(), form.Width(), form.Height());
  PumpMessages();
  form.SetBounds(form.Left(), form.Top() + 1, form.Width(), form.Height());
}

// The keyboard phase. Key events go to whatever window has the focus, so they are made only
// while a window of the own process is in front; the messages to the own window go always.
void KeyboardPhase() {
  std::unique_ptr<forms::TForm> front;
  if (!OwnWindowInFront()) {
    // A small window of our own to take the keys; nothing to see in it.
    front = std::make_unique<forms::TForm>();
    front->SetBorderStyle(forms::TBorderStyle::ToolWindow);
    front->SetBounds(0, 0, 1, 1);
    front->Show();
    SetForegroundWindow(front->Handle());
    PumpMessages();
  }
  bool keys = true;
  const HWND top = TopLevelWindow();
  for (int pass = 1; pass <= kKeyboardPasses; ++pass) {
    if (keys && !(HunterFocusCheck ? HunterFocusCheck() : OwnWindowInFront())) {
      AddToDebugLog("Keylogger hunter: no key events, another program's window has the focus");
      keys = false;
    }
    if (keys) {
      for (BYTE vk : kTestKeys) {
        keybd_event(vk, kTestScanCode, 16, 0);
        keybd_event(vk, kTestScanCode, KEYEVENTF_KEYUP, 0);
      }
    }
    PumpMessages();
    if (pass <= kSlowPasses) Sleep(kSlowPassSleepMs);
    SendMessageA(top, WM_KEYDOWN, 1, 2);
    PostMessageA(top, WM_KEYDOWN, 1, 2);
    SendMessageA(top, WM_KEYUP, 1, 2);
    PumpMessages();
  }
}

// Puts every spliced function back, on every way out of a run.
class TUnspliceGuard {
 public:
  TUnspliceGuard() = default;
  TUnspliceGuard(const TUnspliceGuard&) = delete;
  TUnspliceGuard& operator=(const TUnspliceGuard&) = delete;
  ~TUnspliceGuard() {
    SetHunterPhase(0);
    try {
      PumpMessages();
    } catch (...) {
      // The splices go whatever the last messages did.
    }
    for (int row = 0; row < kHunterRowCount; ++row)
      if (IsInterceptEnabled(row + 1) && gIntercepts[row].Installed) WriteInterceptPatch(gIntercepts[row], false);
    Ctx().KeyloggerHunterBusy = 0;
  }
};

class TSystemHunterLookup : public THunterLookup {
 public:
  uint32_t WindowProcessId(uint64_t window) override {
    return GetWindowProcessId(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)));
  }
  std::string ProcessMainModule(uint32_t pid) override { return GetProcessMainModule(pid); }
  std::string WindowCaption(uint64_t window) override {
    return GetWindowTextStr(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)));
  }
  std::string ModuleFileName(uint64_t module) override {
    return GetModuleFileNameN(module);
  }
};

}  // namespace

THunterLookup& SystemHunterLookup() {
  static TSystemHunterLookup lookup;
  return lookup;
}

bool HunterRowSpliced(int row) { return row >= 1 && row <= kHunterRowCount && gIntercepts[row - 1].SplicedInLastRun; }

bool RunKeyloggerHunter() {
  ClearHunterTraces();
  for (TInterceptInfo& info : gIntercepts) info.SplicedInLastRun = false;
  // Declared first, so it runs last: whatever a phase raises, the splices go.
  TUnspliceGuard unsplice;
  ResetHunterPhase();
  Ctx().KeyloggerHunterBusy = 1;
  bool any = false;
  for (int row = 0; row < kHunterRowCount; ++row)
    if (IsInterceptEnabled(row + 1)) any = PrepareSplice(row) || any;
  // Trampolines are sealed before any entry jumps to them.
  ProtectRelayPages(PAGE_EXECUTE_READ);
  for (int row = 0; row < kHunterRowCount && any; ++row)
    if (IsInterceptEnabled(row + 1)) WriteInterceptPatch(gIntercepts[row], true);
  Ctx().KeyloggerHunterBusy = 0;
  ResetHunterPhase();

  SetHunterPhase(kHunterPhaseKeyboard);
  KeyboardPhase();
  ResetHunterPhase();

  SetHunterPhase(kHunterPhaseMouse);
  for (int pass = 0; pass < kMousePasses; ++pass) {
    MouseEvents();
    PumpMessages();
  }
  ResetHunterPhase();

  SetHunterPhase(kHunterPhaseWindow);
  StimulateWindowEvents();
  ResetHunterPhase();

  SetHunterPhase(kHunterPhaseMessages);
  const HWND top = TopLevelWindow();
  for (UINT i = 1; i <= kMessagePasses; ++i) SendMessageA(top, WM_USER + i, 1, 2);
  ResetHunterPhase();
  return true;
}

}  // namespace ytk
