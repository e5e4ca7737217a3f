// The registry's root keys: their values on this target and their names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ytk {

// Registry root keys, as the bit patterns of the predefined HKEY values on this target: windows.h
// defines them as (HKEY)(ULONG_PTR)(LONG)0x8000000N, so on x86-64 they are sign-extended. The
// registry code converts with reinterpret_cast<HKEY>(key) and back with
// reinterpret_cast<RootKey>(hkey). 0 means "no key".
using RootKey = uintptr_t;

constexpr RootKey MakeRootKey(uint32_t code) {
  return static_cast<RootKey>(static_cast<intptr_t>(static_cast<int32_t>(code)));
}
constexpr RootKey kHkeyClassesRoot = MakeRootKey(0x80000000u);
constexpr RootKey kHkeyCurrentUser = MakeRootKey(0x80000001u);
constexpr RootKey kHkeyLocalMachine = MakeRootKey(0x80000002u);
constexpr RootKey kHkeyUsers = MakeRootKey(0x80000003u);
constexpr RootKey kHkeyPerformanceData = MakeRootKey(0x80000004u);
constexpr RootKey kHkeyCurrentConfig = MakeRootKey(0x80000005u);
constexpr RootKey kHkeyDynData = MakeRootKey(0x80000006u);

// Root key of a name (upper-cased and trimmed): the seven long names and the short forms HKLM,
// HKCR, HKCU, HKCC and HKUS (not HKU); 0 for anything else.
RootKey StrToRootKey(std::string_view name);
// The long name of one of the seven root keys; empty for any other value. Accepts the key both
// as RootKey and as its 32-bit code (0x80000000..0x80000006).
std::string RootKeyToStr(uint64_t key);

}  // namespace ytk
