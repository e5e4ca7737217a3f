// The running system's kernel-module list and ntdll service numbers, and instruction lengths
// of live export entry points, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestUtil.h"
#include "core/pe/LDasm.h"
#include "core/system/qKernelMode.h"

using namespace ytk;

namespace {

TEST(KernelModeWin, ReadsTheSystemModuleList) {
  std::vector<TKernelModule> all;
  ASSERT_TRUE(QuerySystemModules(all));
  ASSERT_FALSE(all.empty());
  EXPECT_FALSE(GetKernelFileName().empty());
  EXPECT_EQ(GetKernelFileName(), all[0].FileName);
  EXPECT_EQ(GetKernelBase(), all[0].ImageBase);
  EXPECT_EQ(GetKernelImageSize(), all[0].ImageSize);
  std::vector<TKernelModule> list = {{1, 1, "kept"}};
  ASSERT_TRUE(GetKernelModuleList(list));
  EXPECT_EQ(list.size(), all.size() + 1);
  EXPECT_EQ(list[0].FileName, "kept");
  for (const TKernelModule& m : all) EXPECT_FALSE(m.FileName.empty());
  // The last module is found by name like any other.
  const std::string last = all.back().FileName;
  const std::string name = last.substr(last.find_last_of('\\') + 1);
  uint64_t base = 0;
  uint32_t size = 0;
  EXPECT_TRUE(FindKernelModule(name, &base, &size)) << name;
  EXPECT_FALSE(FindKernelModule("no-such-module.sys", &base, &size));
  if (all[0].ImageBase != 0 && all[0].ImageSize > 1) {
    EXPECT_EQ(GetKernelModuleByAddress(all[0].ImageBase + 1), all[0].FileName);
  }
}

TEST(KernelModeWin, ServiceNumbersOfWinesNtdll) {
  TSyscallList list;
  ASSERT_TRUE(GetSyscallList(list));
  ASSERT_GT(list.size(), 100u) << "Wine's x64 ntdll stubs are mov r10,rcx; mov eax,n";
  uint32_t createFile = 0xFFFFFFFF;
  for (const TSyscallEntry& s : list)
    if (s.Name == "ZwCreateFile") createFile = s.Number;
  ASSERT_NE(createFile, 0xFFFFFFFFu);
  EXPECT_EQ(GetSyscallName(list, createFile, true), "NtCreateFile");
  // The number read from the file is the one in the loaded stub.
  const uint8_t* live = reinterpret_cast<const uint8_t*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "ZwCreateFile"));
  ASSERT_NE(live, nullptr);
  uint32_t liveNumber = 0;
  memcpy(&liveNumber, live + 4, 4);
  EXPECT_EQ(liveNumber, createFile);
}

// The dll: rows of the objdump corpus come from the disk files of Wine's DLLs; here the same
// entry points are measured in the loaded DLLs of this process.
TEST(LDasmWin, MeasuresLiveExportEntryPoints) {
  std::ifstream in(ytktest::DataFile(YTK_TEST_DATA, "ldasm_corpus64.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int measured = 0, differentBuild = 0;
  while (std::getline(in, line)) {
    if (line.rfind("dll:", 0) != 0) continue;
    std::istringstream row(line);
    std::string tag, hex;
    uint32_t expected = 0;
    row >> tag >> hex >> expected;
    const size_t bang = tag.find('!'), plus = tag.find('+');
    const std::string dll = tag.substr(4, bang - 4), fn = tag.substr(bang + 1, plus - bang - 1);
    const int at = std::stoi(tag.substr(plus + 1));
    HMODULE m = LoadLibraryA(dll.c_str());
    ASSERT_NE(m, nullptr) << dll;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(GetProcAddress(m, fn.c_str()));
    ASSERT_NE(entry, nullptr) << tag;
    // Relocations change operands but never lengths; a different Wine build changes the code.
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (entry[at] != static_cast<uint8_t>(bytes[0])) {
      ++differentBuild;
      continue;
    }
    EXPECT_EQ(InstructionLength(entry + at, TLdMode::k64), expected) << tag;
    ++measured;
  }
  if (measured == 0 && differentBuild > 0) GTEST_SKIP() << "the corpus was made from another Wine build";
  EXPECT_GT(measured, 20);
}

}  // namespace
