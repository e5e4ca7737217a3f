// The portable process helpers: native registry paths, the WOW64 path rule, the machine-specific
// name and the driver service keys (over the in-memory registry).
#include "core/system/qProcessHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/text/QBase64.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

using namespace ytk;

namespace {

// The root name is matched without regard to case or surrounding blanks and swapped for its native
// prefix. The HKU and HKCR rows lose the root with nothing put in its place, so "HKU\x" gives
// plain "x". A text without a known root comes back as it was.
TEST(ProcessHelpers, RegPathToNative) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"HKLM\\SYSTEM\\x", "\\Registry\\Machine\\SYSTEM\\x"},
      {"hkey_current_user\\Software", "\\Registry\\User\\Software"},
      {" HKEY_LOCAL_MACHINE \\a\\b", "\\Registry\\Machine\\a\\b"},
      {"hkcu\\", "\\Registry\\User\\"},
      {"HKU\\x", "x"},
      {"HKCR\\.txt\\shell", ".txt\\shell"},
      {"abc", "abc"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(RegPathToNative(r.in), r.out) << r.in;
}

TEST(ProcessHelpers, Wow64RedirectedPaths) {
  const std::string sys = "C:\\Windows\\System32\\";
  struct Row {
    const char* path;
    bool redirected;
  } rows[] = {
      {"C:\\Windows\\System32\\drivers\\etc\\hosts", false},
      {"c:\\windows\\system32\\DRIVERS\\x.sys", true},
      {"  C:\\WINDOWS\\SYSTEM32\\kernel32.dll  ", true},
      {"C:\\Windows\\System32\\catroot\\{x}\\a.cat", false},
      {"C:\\Windows\\System32\\catroot2\\edb.log", false},
      {"C:\\Windows\\System32\\LogFiles\\x.log", false},
      {"C:\\Windows\\System32\\spool\\drivers\\x.dll", false},
      {"C:\\Windows\\System32\\catrootX\\a", true},
      {"C:\\Windows\\SysWOW64\\kernel32.dll", false},
      {"D:\\Tools\\x.exe", false},
      // The folder may occur anywhere in the path, as the rule has it.
      {"\\\\?\\C:\\Windows\\System32\\x.dll", true},
  };
  for (const Row& r : rows) EXPECT_EQ(IsWow64RedirectedPathIn(r.path, sys), r.redirected) << r.path;
}

// The short form is E9, a signed 32-bit distance counted from the end of the 5-byte jump, then a
// NOP. From 0x1000 to 0x2000 that is 0x2000 - 0x1005 = 0xFFB, stored low byte first as FB 0F 00
// 00. A distance of 0x80000000 no longer fits, so FF 25 with offset 0 jumps through the 8-byte
// absolute target stored right behind it.
TEST(ProcessHelpers, JumpPatchBytesNearAndFar) {
  struct Row {
    const char* name;
    uint64_t address, target;
    const char* bytes;
  } rows[] = {
      {"forward", 0x1000, 0x2000, "E9 FB 0F 00 00 90"},
      {"backward", 0x2000, 0x1000, "E9 FB EF FF FF 90"},
      {"to itself", 0x1000, 0x1000, "E9 FB FF FF FF 90"},
      {"the farthest rel32 reaches", 0x140000000, 0x140000005 + 0x7FFFFFFF, "E9 FF FF FF 7F 90"},
      {"one byte beyond", 0x140000000, 0x140000005 + 0x80000000ull, "FF 25 00 00 00 00 05 00 00 C0 01 00 00 00"},
      {"far below", 0x7FF612340000, 0x10000, "FF 25 00 00 00 00 00 00 01 00 00 00 00 00"},
  };
  for (const Row& r : rows) {
    std::string hex;
    char b[4];
    // The bytes become spaced hex text, so a mismatch prints readably. Taking them as unsigned
    // char matters: a sign-extended E9 would print as FFFFFFE9 and be cut by the 4-byte buffer.
    for (unsigned char c : JumpPatchBytes(r.address, r.target)) {
      std::snprintf(b, sizeof b, hex.empty() ? "%02X" : " %02X", c);
      hex += b;
    }
    EXPECT_EQ(hex, r.bytes) << r.name;
  }
}

TEST(ProcessHelpers, MachineSpecificNameIsStableAndSeeded) {
  // Drive size 0x12345678, computer "PC", seed 1: S = 0x12345678 ^ (6410 * 107) + 'P' + 'C'
  // = 306061801; T = chr(81) + "30" + "61801" (no leading zeros).
  const std::string expected = AnsiLowerCase(EncodeBase64("Q3061801").substr(0, 8));
  // The first argument limits the length: eight characters of the lower-cased Base64 text are kept
  // here.
  EXPECT_EQ(MachineSpecificNameFrom(8, 1, 0x12345678, "PC"), expected);
  EXPECT_EQ(MachineSpecificNameFrom(8, 1, 0x12345678, "PC"), MachineSpecificNameFrom(8, 1, 0x12345678, "PC"));
  EXPECT_NE(MachineSpecificNameFrom(8, 1, 0x12345678, "PC"), MachineSpecificNameFrom(8, 2, 0x12345678, "PC"));
  EXPECT_NE(MachineSpecificNameFrom(8, 1, 0x12345678, "PC"), MachineSpecificNameFrom(8, 1, 0x22345678, "PC"));
  EXPECT_EQ(MachineSpecificNameFrom(8, 0, 0x12345678, "PC"), "") << "seed 0 divides by zero";
  // A length of 0 leaves no characters, whatever the seed.
  EXPECT_EQ(MachineSpecificNameFrom(0, 1, 1, "PC"), "");
  EXPECT_EQ(MachineSpecificNameFrom(1000, 3, 1, "PC"), AnsiLowerCase(MachineSpecificNameFrom(1000, 3, 1, "PC")));
  // A product that overflows 32 bits wraps instead of trapping.
  for (int32_t seed : {0x7FFFFFFF, -1, INT32_MIN}) {
    const std::string name = MachineSpecificNameFrom(8, seed, 1, "");
    // For these seeds only the shape is checked: some text, no longer than asked for.
    EXPECT_FALSE(name.empty()) << seed;
    EXPECT_LE(name.size(), 8u) << seed;
  }
}

// A start time names one process among those a reused id has had: to the 100 ns the system keeps.
TEST(ProcessHelpers, ProcessStartedTextKeepsEveryUnit) {
  const struct {
    uint64_t fileTime;
    const char* text;
  } rows[] = {
      {0, ""},
      {1, "1601-01-01 00:00:00.0000001"},
      {116444736000000000ull, "1970-01-01 00:00:00.0000000"},
      {125911584000000000ull, "2000-01-01 00:00:00.0000000"},
      {125962560000000000ull, "2000-02-29 00:00:00.0000000"},
      {157521023999999999ull, "2100-03-01 23:59:59.9999999"},
      {134105860012345678ull, "2025-12-19 02:46:41.2345678"},
  };
  for (const auto& r : rows) EXPECT_EQ(ProcessStartedText(r.fileTime), r.text) << r.fileTime;
  // Two starts one unit apart must give different texts, or a reused id could be taken for the
  // earlier process.
  EXPECT_NE(ProcessStartedText(134105860012345678ull), ProcessStartedText(134105860012345679ull));
}

TEST(ProcessHelpers, DriverServiceKeys) {
  MemRegistryApi api;
  EXPECT_EQ(RegisterDriverService(api, "C:\\Windows\\System32\\drivers\\abcd.sys", "abcdsvc", "Abcd driver", 0x103), 0);
  TRegistry reg(api);
  reg.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\abcdsvc"));
  EXPECT_EQ(reg.ReadString("ImagePath"), "\\??\\C:\\Windows\\System32\\drivers\\abcd.sys");
  EXPECT_EQ(reg.ReadString("DisplayName"), "Abcd driver");
  EXPECT_EQ(reg.ReadInteger("Start"), 3) << "only the start type's low byte";
  EXPECT_EQ(reg.ReadInteger("Type"), 1);
  EXPECT_EQ(reg.ReadInteger("ErrorControl"), 0);
  EXPECT_EQ(reg.GetDataType("Start"), rdInteger);
  // While a key is open, a path without a leading backslash goes below it. Closing it makes the
  // following full paths start at the root again.
  reg.CloseKey();

  // The service key gets a sub-key first, so the deletion has to remove a tree and not just a
  // single empty key.
  reg.OpenKey("SYSTEM\\CurrentControlSet\\Services\\abcdsvc\\Enum", true);
  reg.CloseKey();
  reg.OpenKey("SYSTEM\\CurrentControlSet\\Services\\other", true);
  reg.CloseKey();
  EXPECT_EQ(DeleteDriverService(api, "abcdsvc"), 0);
  EXPECT_FALSE(reg.KeyExists("SYSTEM\\CurrentControlSet\\Services\\abcdsvc"));
  // A blank name never names the whole Services key.
  EXPECT_EQ(DeleteDriverService(api, " "), 0);
  EXPECT_EQ(DeleteDriverService(api, ""), 0);
  EXPECT_TRUE(reg.KeyExists("SYSTEM\\CurrentControlSet\\Services\\other"));
  // A blank service name is refused with 1, where a registration that worked returns 0.
  EXPECT_EQ(RegisterDriverService(api, "x.sys", "", "x", 1), 1);
}

}  // namespace
