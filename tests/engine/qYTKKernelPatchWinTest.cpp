// Patching the test program's own code under Wine: jumps to near and far targets and their
// removal, the write that goes on when WriteProcessMemory and the loaded ntdll.dll are hooked,
// import slots, and the computer's identity checked against the system's own answers.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/pe/LDasm.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

// Functions to patch: each begins with more than 14 bytes of straight code (checked below).
extern "C" __attribute__((noinline)) int YtkPatchVictim(int x) {
  volatile int a = x;
  a = a * 3 + 7;
  a = a ^ 0x55;
  a = a + 1000;
  return a;
}
extern "C" __attribute__((noinline)) int YtkNearTarget(int x) { return x + 1; }

using IntFn = int (*)(int);
// Called through a variable, so the compiler cannot see which function runs.
IntFn volatile g_victim = YtkPatchVictim;

constexpr size_t kLongJump = 14;

// The instructions a jump of Count bytes overwrites hold no branch or return, so the victim's
// code is whole again once the bytes are back.
void ExpectStraightCode(const void* code, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(code);
  size_t at = 0;
  while (at < count) {
    const TLdInstruction i = DecodeInstruction(ByteView(p + at, kMaxLdInstructionBytes), TLdMode::k64);
    ASSERT_GT(i.Length, 0u) << "at " << at;
    ASSERT_FALSE(i.RelativeBranch) << "at " << at;
    ASSERT_NE(p[at + i.OpcodeOffset], 0xC3) << "at " << at;
    at += i.Length;
  }
}

// Executable memory beyond rel32's reach of the test program, holding "mov eax, 42; ret".
class FarCode {
 public:
  FarCode() {
    const uintptr_t self = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    for (uintptr_t step = 1; step <= 64 && !mem_; ++step) {
      mem_ = VirtualAlloc(reinterpret_cast<void*>(self + (step << 33)), 4096, MEM_RESERVE | MEM_COMMIT,
                          PAGE_EXECUTE_READWRITE);
    }
    if (mem_) std::memcpy(mem_, "\xB8\x2A\x00\x00\x00\xC3", 6);
  }
  ~FarCode() {
    if (mem_) VirtualFree(mem_, 0, MEM_RELEASE);
  }
  void* Get() const { return mem_; }

 private:
  void* mem_ = nullptr;
};

TEST(OwnCodePatch, JumpsToNearAndFarTargetsAndTheOriginalComesBack) {
  void* victim = reinterpret_cast<void*>(YtkPatchVictim);
  ExpectStraightCode(victim, kLongJump);
  std::string original(static_cast<const char*>(victim), kLongJump);
  ASSERT_EQ(g_victim(1), ((1 * 3 + 7) ^ 0x55) + 1000);
  FarCode distant;
  ASSERT_NE(distant.Get(), nullptr);
  const int64_t distance = static_cast<int64_t>(reinterpret_cast<uintptr_t>(distant.Get()) - reinterpret_cast<uintptr_t>(victim));
  ASSERT_GT(distance, int64_t{INT32_MAX});

  struct Row {
    const char* name;
    const void* target;
    size_t bytes;
    int answer;
  } rows[] = {
      {"near", reinterpret_cast<const void*>(YtkNearTarget), 6, 2},
      {"far", distant.Get(), kLongJump, 42},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(WriteJump(victim, r.target));
    EXPECT_EQ(std::string(static_cast<const char*>(victim), r.bytes),
              JumpPatchBytes(reinterpret_cast<uintptr_t>(victim), reinterpret_cast<uintptr_t>(r.target)));
    EXPECT_EQ(g_victim(1), r.answer);
    size_t written = 0;
    ASSERT_TRUE(HookProofWriteMemory(GetCurrentProcess(), victim, original.data(), &written, original.size()));
    EXPECT_EQ(written, original.size());
    EXPECT_EQ(std::string(static_cast<const char*>(victim), kLongJump), original);
    EXPECT_EQ(g_victim(1), ((1 * 3 + 7) ^ 0x55) + 1000);
  }
  EXPECT_FALSE(WriteJump(nullptr, distant.Get()));
}

// Overwrites the start of a loaded function for the life of the object.
class InlineHook {
 public:
  InlineHook(void* entry, const std::string& bytes) : entry_(entry), saved_(static_cast<const char*>(entry), bytes.size()) {
    Put(bytes);
  }
  ~InlineHook() { Put(saved_); }
  InlineHook(const InlineHook&) = delete;
  InlineHook& operator=(const InlineHook&) = delete;

 private:
  void Put(const std::string& bytes) {
    DWORD old = 0;
    VirtualProtect(entry_, bytes.size(), PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(entry_, bytes.data(), bytes.size());
    VirtualProtect(entry_, bytes.size(), old, &old);
    FlushInstructionCache(GetCurrentProcess(), entry_, bytes.size());
  }
  void* entry_;
  std::string saved_;
};

TEST(OwnCodePatch, WriteGoesOnWhenWriteProcessMemoryAndTheLoadedNtdllAreHooked) {
  void* target = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(target, nullptr);
  {
    // WriteProcessMemory answers FALSE; the loaded ntdll's system call answers access denied.
    InlineHook wpm(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteProcessMemory")),
                   "\x31\xC0\xC3");
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    InlineHook nt(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtWriteVirtualMemory")),
                  std::string("\xB8\x22\x00\x00\xC0\xC3", 6));
    SIZE_T plain = 0;
    ASSERT_FALSE(WriteProcessMemory(GetCurrentProcess(), target, "\x01", 1, &plain));

    size_t written = 0;
    EXPECT_TRUE(HookProofWriteMemory(GetCurrentProcess(), target, "\xAA\xBB\xCC", &written, 3));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(std::memcmp(target, "\xAA\xBB\xCC", 3), 0);
    // A write the kernel refuses fails on the private path too.
    EXPECT_FALSE(HookProofWriteMemory(GetCurrentProcess(), nullptr, "\xAA", &written, 1));
    EXPECT_EQ(written, 0u);
  }
  VirtualFree(target, 0, MEM_RELEASE);
}

DWORD WINAPI FakeProcessId() { return 4242; }
DWORD OwnProcessIdFromTheSystem() {
  using Fn = DWORD(WINAPI*)();
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId")))();
}
// A call of its own, so that each one reads the import slot afresh.
__attribute__((noinline)) DWORD ProcessIdThroughTheSlot() { return GetCurrentProcessId(); }

TEST(OwnCodePatch, ImportSlots) {
  HMODULE self = GetModuleHandleA(nullptr);
  void** slot = FindImportSlot(self, "USER32.dll", "PeekMessageA");
  ASSERT_NE(slot, nullptr);
  void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "PeekMessageA"));
  EXPECT_EQ(*slot, real);
  EXPECT_EQ(FindImportSlot(self, "user32.dll", "NoSuchFunctionAnywhere"), nullptr);
  EXPECT_EQ(FindImportSlot(self, "nosuch.dll", "PeekMessageA"), nullptr);
  EXPECT_EQ(FindImportSlot(nullptr, "user32.dll", "PeekMessageA"), nullptr);

  // A slot rewritten leads the program's calls elsewhere, and back.
  void** slot2 = FindImportSlot(self, "kernel32.dll", "GetCurrentProcessId");
  ASSERT_NE(slot2, nullptr);
  void* previous = nullptr;
  ASSERT_TRUE(WriteImportSlot(slot2, reinterpret_cast<void*>(FakeProcessId), &previous));
  EXPECT_EQ(ProcessIdThroughTheSlot(), 4242u);
  ASSERT_TRUE(WriteImportSlot(slot2, previous, nullptr));
  EXPECT_EQ(ProcessIdThroughTheSlot(), OwnProcessIdFromTheSystem());
}

// The MD5 of the system's CryptoAPI, apart from the program's own.
std::string CryptoApiMd5(const std::string& text) {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(prov, CALG_MD5, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0)) {
    BYTE digest[16];
    DWORD n = sizeof digest;
    if (CryptGetHashParam(hash, HP_HASHVAL, digest, &n, 0)) {
      char b[3];
      for (DWORD i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", digest[i]);
        hex += b;
      }
    }
  }
  if (hash) CryptDestroyHash(hash);
  if (prov) CryptReleaseContext(prov, 0);
  return hex;
}

TEST(ComputerIdentity, HashOfTheVolumeSerialAndTheName) {
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 2u);
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationA(std::string(windows, 3).c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &n));
  const std::string expected = CryptoApiMd5(std::to_string(serial) + AnsiUpperCase(std::string(name, n)));
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(GetComputerHash(), expected);
  EXPECT_EQ(GetComputerHash(), GetComputerHash());
  EXPECT_EQ(GetLocalComputerName(), std::string(name, n));
}

TEST(ComputerIdentity, AddressOfANameOrNone) {
  EXPECT_EQ(ResolveFirstIPv4("localhost"), "127.0.0.1");
  EXPECT_EQ(ResolveFirstIPv4(""), "");
  // A name of the reserved top-level domain that never resolves.
  EXPECT_EQ(ResolveFirstIPv4("ytk-test-host.invalid"), "");
  const std::string ip = GetComputerIP();
  EXPECT_EQ(ip, ResolveFirstIPv4(GetLocalComputerName()));
  if (!ip.empty()) {
    EXPECT_EQ(SplitText(ip, ".").size(), 4u) << ip;
  }
}

}  // namespace
}  // namespace ytk
