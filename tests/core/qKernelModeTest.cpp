// System module buffers in both layouts, and service numbers from crafted ntdll images.
#include "core/system/qKernelMode.h"

#include <gtest/gtest.h>

#include "PEImageBuilder.h"
#include "core/pe/qPELoader.h"

using namespace ytk;
using ytktest::SetLE;

namespace {

struct Mod {
  uint64_t base;
  uint32_t size;
  const char* path;
};

// The bases are not in rising order, so a look-up can't lean on sorting. The third path has spaces
// around it and mixed case: the parser must drop the spaces and keep the case, and the name search
// must ignore both.
const Mod kMods[] = {
    {0xFFFFF80002A00000ull, 0x5E6000, "\\SystemRoot\\system32\\ntoskrnl.exe"},
    {0xFFFFF80002400000ull, 0x49000, "\\SystemRoot\\system32\\hal.dll"},
    {0xFFFFF96000000000ull, 0x310000, "  \\SystemRoot\\System32\\WIN32K.SYS  "},
    {0xFFFFF88001000000ull, 0x8000, "\\SystemRoot\\system32\\DRIVERS\\last.sys"},
};

// The buffer as the system fills it: a count, then fixed-size entries.
std::string Buffer(TModuleBufferLayout layout, const Mod* mods, size_t n) {
  const bool is64 = layout == TModuleBufferLayout::k64;
  // Both layouts leave 256 bytes for the path: 296 - 40 with 8-byte pointers, 284 - 28 with 4-byte
  // ones. The buffer is zero-filled first, so the unused tail of each path field ends the name.
  const uint64_t first = is64 ? 8 : 4, entry = is64 ? 296 : 284;
  std::string b(first + entry * n, '\0');
  SetLE(b, 0, n, 4);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t e = first + entry * i;
    SetLE(b, e + (is64 ? 16 : 8), mods[i].base, is64 ? 8 : 4);
    SetLE(b, e + (is64 ? 24 : 12), mods[i].size, 4);
    SetLE(b, e + (is64 ? 16 : 8) + (is64 ? 8 : 4) + 4, 0xDEADBEEF, 4);  // flags: not read
    const std::string p = mods[i].path;
    b.replace(e + (is64 ? 40 : 28), p.size(), p);
  }
  return b;
}

class KernelBuffer : public ::testing::TestWithParam<TModuleBufferLayout> {};

TEST_P(KernelBuffer, ParsesAndLooksUp) {
  const TModuleBufferLayout layout = GetParam();
  const bool is64 = layout == TModuleBufferLayout::k64;
  Mod mods[4];
  for (int i = 0; i < 4; ++i) {
    mods[i] = kMods[i];
    // The cut leaves win32k at base 0 and hal at 0x02400000. A found module may thus have base 0,
    // and only the return value of the search tells it from a miss.
    if (!is64) mods[i].base &= 0xFFFFFFFF;  // a 32-bit system's addresses
  }
  const std::string buf = Buffer(layout, mods, 4);
  std::vector<TKernelModule> list = {{1, 2, "earlier line"}};
  ASSERT_TRUE(ParseSystemModuleBuffer(ByteView(buf), layout, list));
  ASSERT_EQ(list.size(), 5u) << "the list is appended to";
  list.erase(list.begin());
  EXPECT_EQ(list[0].FileName, "\\SystemRoot\\system32\\ntoskrnl.exe");
  EXPECT_EQ(list[0].ImageBase, mods[0].base);
  EXPECT_EQ(list[0].ImageSize, 0x5E6000u);
  EXPECT_EQ(list[2].FileName, "\\SystemRoot\\System32\\WIN32K.SYS");

  // For hal in the 64-bit layout the hits run from 0xFFFFF80002400001 to 0xFFFFF80002448FFF: both
  // the base and base + 0x49000 miss.
  EXPECT_EQ(KernelModuleByAddress(list, mods[1].base), "") << "the base itself is outside";
  EXPECT_EQ(KernelModuleByAddress(list, mods[1].base + 1), list[1].FileName);
  EXPECT_EQ(KernelModuleByAddress(list, mods[1].base + mods[1].size - 1), list[1].FileName);
  EXPECT_EQ(KernelModuleByAddress(list, mods[1].base + mods[1].size), "");
  EXPECT_EQ(KernelModuleByAddress(list, mods[3].base + 0x10), list[3].FileName) << "last entry";
  EXPECT_EQ(KernelModuleByAddress(list, is64 ? 0xFFFFFFFFFFFFFFF0ull : 0xFFFFFFF0u), "");

  // The 7 is neither a base nor a size in the table, so a value left unwritten would show; on a
  // miss both must come back as 0.
  uint64_t base = 7;
  uint32_t size = 7;
  EXPECT_TRUE(FindKernelModuleIn(list, " win32k.sys ", &base, &size));
  EXPECT_EQ(base, mods[2].base);
  EXPECT_EQ(size, 0x310000u);
  EXPECT_TRUE(FindKernelModuleIn(list, "LAST.SYS", &base, &size));
  EXPECT_EQ(base, mods[3].base);
  // An empty name must miss too, although a plain suffix or substring comparison would find it in
  // every path.
  for (const char* miss : {"nosuch.sys", ""}) {
    SCOPED_TRACE(miss);
    base = size = 7;
    EXPECT_FALSE(FindKernelModuleIn(list, miss, &base, &size));
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(size, 0u);
  }
}

TEST_P(KernelBuffer, RejectsShortBuffers) {
  const TModuleBufferLayout layout = GetParam();
  std::string buf = Buffer(layout, kMods, 4);
  std::vector<TKernelModule> list;
  // One byte less cuts only the fourth entry: 1191 of 1192 bytes in the 64-bit layout.
  EXPECT_FALSE(ParseSystemModuleBuffer(ByteView(buf.data(), buf.size() - 1), layout, list));
  EXPECT_EQ(list.size(), 3u) << "entries read before the cut stay";
  list.clear();
  EXPECT_FALSE(ParseSystemModuleBuffer(ByteView(buf.data(), 3), layout, list));
  // The parser appends and the list is not cleared from here on. That it is empty at the end
  // therefore also shows that this huge count was refused before the first entry was taken, unlike
  // the cut buffer above.
  SetLE(buf, 0, 0xFFFFFFFF, 4);
  EXPECT_FALSE(ParseSystemModuleBuffer(ByteView(buf), layout, list));
  SetLE(buf, 0, 0, 4);
  EXPECT_TRUE(ParseSystemModuleBuffer(ByteView(buf), layout, list));
  EXPECT_TRUE(list.empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, KernelBuffer,
                         ::testing::Values(TModuleBufferLayout::k32, TModuleBufferLayout::k64),
                         [](const auto& info) {
                           return info.param == TModuleBufferLayout::k64 ? "x64" : "x86";
                         });

// An ntdll image whose Zw exports point at stubs of the given bytes.
std::string NtdllImage(bool is64, const std::vector<std::pair<std::string, std::string>>& stubs) {
  ytktest::PEImageBuilder b(is64, 0x180000000ull);
  std::string text;
  std::vector<ytktest::ExportDef> exports;
  for (const auto& [name, code] : stubs) {
    exports.push_back({name, static_cast<uint32_t>(ytktest::PEImageBuilder::SectionRva(0) + text.size()), ""});
    text += code;
    // Rounds up to the next 16 bytes: an 11-byte 64-bit stub and a 15-byte 32-bit one both take
    // 16.
    text.resize((text.size() + 15) & ~size_t{15}, '\xC3');
  }
  text.append(16, '\xCC');
  b.AddSection(".text", text);
  // The export data holds image addresses, so its own place must be known before it is built.
  // Index 1 is right only while .text is the one section added earlier.
  const uint32_t rva = ytktest::PEImageBuilder::SectionRva(1);
  const std::string exp = ytktest::BuildExports(rva, "ntdll.dll", exports);
  b.AddSection(".rdata", exp);
  b.SetDirectory(kPEDirExport, rva, static_cast<uint32_t>(exp.size()));
  return b.Build();
}

std::string Stub64(uint32_t n) {
  std::string s = "\x4C\x8B\xD1\xB8";
  for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  return s + "\x0F\x05\xC3";
}
std::string Stub32(uint32_t n) {
  std::string s = "\xB8";
  for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  // The length is given because the bytes include zeros; as a plain literal the string would end
  // after its first byte.
  return s + std::string("\xBA\x00\x03\xFE\x7F\xFF\x12\xC2\x2C\x00", 10);
}

TEST(Syscalls, NumbersFromStubsOfBothKinds) {
  for (bool is64 : {true, false}) {
    SCOPED_TRACE(is64 ? "x64" : "x86");
    auto stub = is64 ? Stub64 : Stub32;
    const std::string img = NtdllImage(
        is64, {{"NtClose", stub(0x0F)},            // not a Zw name
               {"ZwClose", stub(0x0F)},
               {"ZwCreateFile", stub(0x55)},
               {"ZwHooked", std::string("\xE9\x10\x20\x30\x40\x90\x90\x90\x90\x90", 10)},
               {"ZwDuplicate", stub(0x55)},       // number taken: skipped
               {"ZwTooLarge", stub(0x10000)},
               {"zwLowerCase", stub(0x20)},
               {"ZwOpenFile", stub(0x33)}});
    TPEImageLoader pe;
    ASSERT_TRUE(pe.LoadFromMemory(img.data(), img.size()));
    // Unlike the module list, this one is replaced: the stale entry must be gone.
    TSyscallList list = {{"stale", 1}};
    ASSERT_TRUE(BuildSyscallList(pe, list));
    // Of eight exports four remain, in the order given above and not by number: 0x0F, 0x55, 0x20,
    // 0x33. NtClose comes first with the number of ZwClose, so if it were accepted it would also
    // push out the right name.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Name, "ZwClose");
    EXPECT_EQ(list[0].Number, 0x0Fu);
    EXPECT_EQ(list[1].Name, "ZwCreateFile");
    EXPECT_EQ(list[2].Name, "zwLowerCase");
    EXPECT_EQ(list[3].Number, 0x33u);
    // A hooked or unknown stub gets no guessed number: the next one keeps its own.
    EXPECT_EQ(GetSyscallName(list, 0x56, false), "");
    EXPECT_EQ(GetSyscallName(list, 0x55, true), "NtCreateFile");
    EXPECT_EQ(GetSyscallName(list, 0x55, false), "ZwCreateFile");
    EXPECT_EQ(GetSyscallName(list, 0x20, true), "NtLowerCase");
    EXPECT_EQ(GetSyscallName(list, 0x1234, true), "");
  }
  // The 32-bit pattern means nothing in a 64-bit ntdll.
  const std::string img = NtdllImage(true, {{"ZwClose", Stub32(0x0F)}});
  TPEImageLoader pe;
  ASSERT_TRUE(pe.LoadFromMemory(img.data(), img.size()));
  TSyscallList list;
  // An image without a recognised stub is still a success with an empty list; failure is kept for
  // a loader that holds no image.
  EXPECT_TRUE(BuildSyscallList(pe, list));
  EXPECT_TRUE(list.empty());
  TPEImageLoader empty;
  EXPECT_FALSE(BuildSyscallList(empty, list));
}

}  // namespace
