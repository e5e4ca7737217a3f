// PE loader over generated PE32 and PE32+ images: headers, sections, imports, exports,
// relocations, and malformed images that must be refused without reading out of bounds.
#include "core/pe/qPELoader.h"

#include <gtest/gtest.h>

#include "PEImageBuilder.h"
#include "TestUtil.h"

using namespace ytk;
using ytktest::BuildExports;
using ytktest::BuildImports;
using ytktest::BuildRelocs;
using ytktest::GetLE;
using ytktest::PEImageBuilder;
using ytktest::SetLE;

namespace {

constexpr uint64_t kBase32 = 0x10000000;
constexpr uint64_t kBase64 = 0x180000000ull;

bool Load(TPEImageLoader& pe, const std::string& img) { return pe.LoadFromMemory(img.data(), img.size()); }

// A plain image: .text and .rdata (imports, with one bound DLL, and exports with a forwarder).
std::string SampleImage(bool is64) {
  PEImageBuilder b(is64, is64 ? kBase64 : kBase32);
  b.AddSection(".text", std::string(0x300, '\xCC'));
  const uint32_t rdata = PEImageBuilder::SectionRva(1);
  uint32_t impSize = 0;
  std::string imports = BuildImports(
      rdata, is64,
      {{"KERNEL32.DLL", {{"CreateFileA"}, {"", 17}, {"CloseHandle"}}},
       {"user32.dll", {{"MessageBoxA"}}, /*bound=*/true}},
      &impSize);
  const uint32_t expRva = rdata + 0x800;
  std::string exports = BuildExports(expRva, "sample.dll",
                                     {{"AlphaProc", 0x1010, ""}, {"BetaProc", 0x1020, ""},
                                      {"HeapAllocFwd", 0, "NTDLL.RtlAllocateHeap"}});
  std::string rd = imports;
  rd.resize(0x800, '\0');
  rd += exports;
  b.AddSection(".rdata", rd);
  b.SetDirectory(kPEDirImport, rdata, impSize);
  b.SetDirectory(kPEDirExport, expRva, static_cast<uint32_t>(exports.size()));
  return b.Build();
}

class PEBothKinds : public ::testing::TestWithParam<bool> {};

TEST_P(PEBothKinds, ReadsHeadersAndSections) {
  const bool is64 = GetParam();
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, SampleImage(is64)));
  EXPECT_TRUE(pe.Loaded());
  EXPECT_EQ(pe.Is64(), is64);
  EXPECT_EQ(pe.ImageBase(), is64 ? kBase64 : kBase32);
  EXPECT_EQ(pe.LfaNew(), PEImageBuilder::kLfaNew);
  EXPECT_EQ(pe.NtHeaders().size(), is64 ? 264u : 248u);
  ASSERT_EQ(pe.Sections().size(), 2u);
  EXPECT_EQ(pe.Sections()[0].Name, ".text");
  EXPECT_EQ(pe.FindSectionByName(" .TEXT "), 0);
  EXPECT_EQ(pe.FindSectionByName(".rdata"), 1);
  EXPECT_EQ(pe.FindSectionByName(".data"), -1);
  EXPECT_EQ(pe.FindSectionByRva(0x1000), 0);
  EXPECT_EQ(pe.FindSectionByRva(0x12FF), 0);
  EXPECT_EQ(pe.FindSectionByRva(0x1300), -1);  // past VirtualSize
  EXPECT_EQ(pe.FindSectionByRva(0xFFF), -1);
  EXPECT_EQ(pe.RvaToOffset(0x1010), PEImageBuilder::kHeaderBytes + 0x10u);
  EXPECT_EQ(pe.RvaToOffset(0x50000), 0u);
  EXPECT_TRUE(pe.CheckImage());
}

TEST_P(PEBothKinds, ImportsByNameAreListedAndOrdinalsSkipped) {
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, SampleImage(GetParam())));
  TImportList list = {{"stale.dll", {"x"}}};
  ASSERT_TRUE(pe.GetImportList(list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].DllName, "KERNEL32.DLL");
  EXPECT_EQ(list[0].Functions, (std::vector<std::string>{"CreateFileA", "CloseHandle"}));
  // A bound DLL's names come from its lookup table, not from the addresses in its IAT.
  EXPECT_EQ(list[1].Functions, (std::vector<std::string>{"MessageBoxA"}));
  EXPECT_TRUE(TPEImageLoader::IsImported(list, " kernel32.dll ", "createfilea"));
  EXPECT_TRUE(TPEImageLoader::IsImported(list, "USER32.DLL", "MESSAGEBOXA"));
  EXPECT_FALSE(TPEImageLoader::IsImported(list, "kernel32.dll", "MessageBoxA"));
  EXPECT_FALSE(TPEImageLoader::IsImported(list, "ntdll.dll", "CloseHandle"));
}

TEST_P(PEBothKinds, ExportsWithRvasAndForwarders) {
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, SampleImage(GetParam())));
  TExportList list;
  ASSERT_TRUE(pe.GetExportList(list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "AlphaProc");
  EXPECT_EQ(list[0].Rva, 0x1010u);
  EXPECT_EQ(list[0].Forwarder, "");
  EXPECT_EQ(list[1].Name, "BetaProc");
  EXPECT_EQ(list[2].Name, "HeapAllocFwd");
  EXPECT_EQ(list[2].Forwarder, "NTDLL.RtlAllocateHeap");
  // The forwarder's RVA points at its text inside the export directory.
  const uint32_t expRva = pe.DirectoryRva(kPEDirExport);
  EXPECT_GE(list[2].Rva, expRva);
  EXPECT_LT(list[2].Rva, expRva + pe.DirectorySize(kPEDirExport));
}

// HIGHLOW entries in a PE32 image, DIR64 entries in a PE32+ one, padding entries of type 0 and a
// HIGH entry (type 1) that must not be patched as a 32-bit value.
TEST_P(PEBothKinds, RelocateShiftsEveryEntryOfItsKind) {
  const bool is64 = GetParam();
  const uint64_t base = is64 ? kBase64 : kBase32;
  const int width = is64 ? 8 : 4;
  const uint16_t type = is64 ? 10 : 3;
  PEImageBuilder b(is64, base);
  std::string text(0x2000, '\0');
  const std::vector<uint32_t> at = {0x10, 0x24, 0xFF8 - 8, 0x1100};
  for (uint32_t off : at) SetLE(text, off, base + 0x1000 + off, width);
  SetLE(text, 0x40, 0xAAAABBBB, 4);  // target of the type-1 entry
  b.AddSection(".text", text);
  std::string relocs = BuildRelocs({
      {0x1000, {uint16_t(type << 12 | 0x10), uint16_t(type << 12 | 0x24), uint16_t(1 << 12 | 0x40),
                uint16_t(type << 12 | (0xFF8 - 8)), 0}},
      {0x2000, {uint16_t(type << 12 | 0x100)}},
  });
  b.AddSection(".reloc", relocs);
  b.SetDirectory(kPEDirBaseReloc, PEImageBuilder::SectionRva(1), static_cast<uint32_t>(relocs.size()));
  const std::string img = b.Build();
  const uint32_t raw = b.RawOffset(0);

  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, img));
  pe.Relocate(base);
  EXPECT_EQ(pe.Image().Str(0, pe.Image().size()), img) << "relocating to the own base changes nothing";

  pe.Relocate(base + 0x10000);
  const std::string out = pe.Image().Str(0, pe.Image().size());
  for (uint32_t off : at) {
    SCOPED_TRACE(off);
    EXPECT_EQ(GetLE(out, raw + off, width), base + 0x1000 + off + 0x10000);
  }
  EXPECT_EQ(GetLE(out, raw + 0x40, 4), 0xAAAABBBBu);
  // Only the relocated values changed.
  size_t changed = 0;
  for (size_t i = 0; i < img.size(); ++i) changed += img[i] != out[i];
  EXPECT_LE(changed, at.size() * 2);
  EXPECT_GT(changed, 0u);
}

INSTANTIATE_TEST_SUITE_P(PE, PEBothKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32plus" : "PE32"; });

TEST(PELoader, RelocationWalkStopsAtBrokenBlocks) {
  PEImageBuilder b(false, kBase32);
  std::string text(0x1000, '\0');
  SetLE(text, 0x10, 0x11111111, 4);
  SetLE(text, 0x20, 0x22222222, 4);
  SetLE(text, 0xFFE, 0x3333, 2);  // an entry whose value would run past the section's data
  b.AddSection(".text", text);
  // Block 1 is sound; block 2 claims a size of 4, which would never move the walk on; block 3
  // follows it and must not be reached.
  std::string relocs = BuildRelocs({{0x1000, {uint16_t(3 << 12 | 0x10)}},
                                    {0x1000, {}, 4},
                                    {0x1000, {uint16_t(3 << 12 | 0x20)}}});
  b.AddSection(".reloc", relocs);
  b.SetDirectory(kPEDirBaseReloc, PEImageBuilder::SectionRva(1), static_cast<uint32_t>(relocs.size()));
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, b.Build()));
  pe.Relocate(kBase32 + 0x10000);
  const uint64_t raw = b.RawOffset(0);
  uint32_t v = 0;
  pe.Image().U32(raw + 0x10, &v);
  EXPECT_EQ(v, 0x11121111u);
  pe.Image().U32(raw + 0x20, &v);
  EXPECT_EQ(v, 0x22222222u);

  // A block whose size runs past the directory, and an entry at the very end of the image.
  PEImageBuilder c(false, kBase32);
  c.AddSection(".text", std::string(0x200, '\0'));
  std::string r2 = BuildRelocs({{0x1000, {uint16_t(3 << 12 | 0x1FE)}}, {0x1000, {}, 0x7FFFFFFF}});
  c.AddSection(".reloc", r2);
  c.SetDirectory(kPEDirBaseReloc, PEImageBuilder::SectionRva(1), static_cast<uint32_t>(r2.size()));
  std::string img = c.Build();
  img.resize(c.RawOffset(0) + 0x200);  // cut the file after .text
  TPEImageLoader pe2;
  ASSERT_TRUE(Load(pe2, img));
  pe2.Relocate(kBase32 + 0x10000);  // the .reloc data lies past the cut: nothing to walk
  EXPECT_EQ(pe2.Image().Str(0, pe2.Image().size()), img);
}

TEST(PELoader, RejectsMalformedHeaders) {
  const std::string good = SampleImage(false);
  const std::string good64 = SampleImage(true);
  auto with = [](std::string s, uint64_t off, uint64_t v, int n) {
    SetLE(s, off, v, n);
    return s;
  };
  const uint64_t pe = PEImageBuilder::kLfaNew;
  struct Row {
    const char* name;
    std::string image;
  } rows[] = {
      {"no data", ""},
      {"63 bytes", good.substr(0, 63)},
      {"lfanew past end", with(good, 60, 0x7FFFFFF0, 4)},
      {"lfanew near 4 GiB", with(good, 60, 0xFFFFFFFF, 4)},
      {"no PE signature", with(good, pe, 0x00004550 ^ 0x01, 4)},
      {"unknown optional magic", with(good, pe + 24, 0x107, 2)},
      {"PE32 optional header cut", good.substr(0, pe + 24 + 223)},
      {"PE32+ optional header cut", good64.substr(0, pe + 24 + 239)},
      {"header only", good.substr(0, pe + 24)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPEImageLoader loader;
    ytktest::TempDir dir;
    const std::string file = dir.File("x.dll");
    ASSERT_TRUE(ytktest::WriteFileBytes(file, r.image));
    EXPECT_FALSE(loader.LoadFromFile(file));
    EXPECT_FALSE(loader.Loaded());
    EXPECT_EQ(loader.Image().size(), 0u);
    EXPECT_EQ(loader.FindSectionByRva(0x1000), -1);
    TImportList imports;
    EXPECT_FALSE(loader.GetImportList(imports));
    EXPECT_FALSE(loader.CheckImage());
  }
  TPEImageLoader loader;
  EXPECT_FALSE(loader.LoadFromFile("no-such-file.dll"));
}

TEST(PELoader, LoadFromMemoryBelow100BytesChangesNothing) {
  TPEImageLoader pe;
  const std::string img = SampleImage(true);
  ASSERT_TRUE(Load(pe, img));
  EXPECT_FALSE(pe.LoadFromMemory(img.data(), 99));
  EXPECT_TRUE(pe.Loaded());
  EXPECT_EQ(pe.Image().size(), img.size());
  EXPECT_EQ(pe.Sections().size(), 2u);
  EXPECT_TRUE(pe.Reset());
  EXPECT_FALSE(pe.Loaded());
  EXPECT_EQ(pe.FindSectionByName(".text"), -1);
}

TEST(PELoader, OversizedOrMisplacedSectionTableLoadsWithoutSections) {
  // 1001 sections, with room in the file for all their headers.
  std::string img = SampleImage(false);
  img.resize(img.size() + 1001 * 40, '\0');
  SetLE(img, PEImageBuilder::kLfaNew + 6, 1001, 2);
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, img));
  EXPECT_TRUE(pe.Sections().empty());
  for (uint32_t rva : {0u, 0x1000u, 0x11000u, 0xFFFFFFFFu}) EXPECT_EQ(pe.FindSectionByRva(rva), -1);
  EXPECT_EQ(pe.RvaToOffset(0x1000), 0u);
  EXPECT_FALSE(pe.CheckImage());
  TImportList imports;
  EXPECT_FALSE(pe.GetImportList(imports));

  // A SizeOfOptionalHeader that puts the table past the end of the file.
  std::string img2 = SampleImage(true);
  SetLE(img2, PEImageBuilder::kLfaNew + 20, 0xFFFF, 2);
  ASSERT_TRUE(Load(pe, img2));
  EXPECT_TRUE(pe.Sections().empty());
}

TEST(PELoader, ImportDirectoryLimitsAndBrokenEntries) {
  // An import directory over 100000 bytes.
  std::string img = SampleImage(false);
  const uint64_t impDir = PEImageBuilder::kLfaNew + 24 + 96 + 8 * kPEDirImport;
  SetLE(img, impDir + 4, 100001, 4);
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, img));
  TImportList list = {{"stale.dll", {}}};
  EXPECT_FALSE(pe.GetImportList(list));
  EXPECT_TRUE(list.empty());

  // Descriptors that run to the very end of the image without a terminating one, a DLL name with
  // no terminator, and a thunk array that leaves the image: the walk ends at the edge.
  PEImageBuilder b(true, kBase64);
  const uint32_t rva = PEImageBuilder::SectionRva(0);
  std::string data(0x200, '\x41');
  SetLE(data, 0, rva + 0x100, 4);   // lookup table
  SetLE(data, 4, 1, 4);             // "bound", so the lookup table is used
  SetLE(data, 12, rva + 0x1F0, 4);  // name: 'A' up to the end of the data, no zero
  SetLE(data, 20 + 12, rva + 0x80, 4);
  data[0x85] = 0;                   // second DLL "AAAAA"
  SetLE(data, 20 + 0, rva + 0x1F8, 4);  // its thunks start 8 bytes before the end
  SetLE(data, 20 + 4, 1, 4);
  b.AddSection(".idata", data);
  b.SetDirectory(kPEDirImport, rva, 40);
  std::string img2 = b.Build();
  TPEImageLoader pe2;
  ASSERT_TRUE(Load(pe2, img2));
  EXPECT_TRUE(pe2.GetImportList(list));
  ASSERT_GE(list.size(), 1u);
  EXPECT_EQ(list[0].DllName, "AAAAA");
}

TEST(PELoader, ImportAndExportListsHaveTotalsAndTheirDirectorySize) {
  const uint32_t rva = PEImageBuilder::SectionRva(0);
  struct Imports {
    uint32_t descriptors, dirSize;
    size_t dlls, functions;
  };
  {
    SCOPED_TRACE("4096 descriptors sharing one table of 1000 names: 65536 functions in all");
    // Descriptors, then the DLL name, one hint/name record and the table, every entry naming it.
    const uint32_t n = 4096, thunks = 1000;
    std::string data((n + 1) * 20, '\0');
    const uint32_t name = static_cast<uint32_t>(data.size());
    data += std::string("shared.dll\0", 11);
    const uint32_t hint = static_cast<uint32_t>(data.size());
    data += std::string("\0\0f\0", 4);
    const uint32_t table = static_cast<uint32_t>(data.size());
    for (uint32_t t = 0; t < thunks; ++t) SetLE(data, table + 4 * t, rva + hint, 4);
    SetLE(data, table + 4 * thunks, 0, 4);
    for (uint32_t d = 0; d < n; ++d) {
      SetLE(data, 20 * d + 12, rva + name, 4);
      SetLE(data, 20 * d + 16, rva + table, 4);
    }
    PEImageBuilder b(false, kBase32);
    b.AddSection(".idata", data);
    b.SetDirectory(kPEDirImport, rva, (n + 1) * 20);
    TPEImageLoader pe;
    ASSERT_TRUE(Load(pe, b.Build()));
    TImportList list;
    ASSERT_TRUE(pe.GetImportList(list));
    size_t functions = 0;
    for (const TImportItem& i : list) functions += i.Functions.size();
    EXPECT_EQ(functions, 65536u);
    EXPECT_EQ(list.size(), 66u);  // 65 whole tables and part of one more
  }
  {
    SCOPED_TRACE("a directory of two descriptors is read as two, whatever follows it");
    std::string img = SampleImage(false);
    TPEImageLoader pe;
    ASSERT_TRUE(Load(pe, img));
    const uint64_t dirOff = pe.RvaToOffset(pe.DirectoryRva(kPEDirImport));
    // A third descriptor behind the null one, and the null one moved out of the way.
    for (int i = 0; i < 20; ++i) img[dirOff + 40 + i] = img[dirOff + i];
    const uint64_t impDir = PEImageBuilder::kLfaNew + 24 + 96 + 8 * kPEDirImport;
    TImportList list;
    SetLE(img, impDir + 4, 60, 4);
    ASSERT_TRUE(Load(pe, img));
    ASSERT_TRUE(pe.GetImportList(list));
    EXPECT_EQ(list.size(), 3u);
    SetLE(img, impDir + 4, 40, 4);
    ASSERT_TRUE(Load(pe, img));
    ASSERT_TRUE(pe.GetImportList(list));
    EXPECT_EQ(list.size(), 2u);
  }
  {
    SCOPED_TRACE("70000 export names: 65536 are listed");
    std::vector<ytktest::ExportDef> defs;
    for (int i = 0; i < 70000; ++i) defs.push_back({"e" + std::to_string(i), 0x1010, ""});
    const std::string exports = BuildExports(rva, "many.dll", defs);
    PEImageBuilder b(false, kBase32);
    b.AddSection(".edata", exports);
    b.SetDirectory(kPEDirExport, rva, static_cast<uint32_t>(exports.size()));
    TPEImageLoader pe;
    ASSERT_TRUE(Load(pe, b.Build()));
    TExportList list;
    ASSERT_TRUE(pe.GetExportList(list));
    EXPECT_EQ(list.size(), 65536u);
  }
}

TEST(PELoader, ExportDirectoryMustHoldItsTables) {
  std::string img = SampleImage(false);
  const uint64_t expDir = PEImageBuilder::kLfaNew + 24 + 96 + 8 * kPEDirExport;
  TPEImageLoader pe;
  TExportList list;
  // Smaller than the 40-byte export directory itself.
  std::string small = img;
  SetLE(small, expDir + 4, 39, 4);
  ASSERT_TRUE(Load(pe, small));
  EXPECT_FALSE(pe.GetExportList(list));
  // A name count whose names array runs past the directory.
  ASSERT_TRUE(Load(pe, img));
  const uint64_t dirOff = pe.RvaToOffset(pe.DirectoryRva(kPEDirExport));
  std::string many = img;
  SetLE(many, dirOff + 24, 0x40000000, 4);
  ASSERT_TRUE(Load(pe, many));
  EXPECT_FALSE(pe.GetExportList(list));
  // An ordinal past the function table and a name outside the directory are skipped.
  std::string odd = img;
  uint32_t ords = static_cast<uint32_t>(GetLE(img, dirOff + 36, 4));
  uint32_t names = static_cast<uint32_t>(GetLE(img, dirOff + 32, 4));
  SetLE(odd, pe.RvaToOffset(ords), 7, 2);
  SetLE(odd, pe.RvaToOffset(names) + 4, 0x1000, 4);
  ASSERT_TRUE(Load(pe, odd));
  ASSERT_TRUE(pe.GetExportList(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "HeapAllocFwd");
}

TEST(PELoader, CheckImageRefusesSectionDataOutsideTheFile) {
  std::string img = SampleImage(false);
  const uint64_t sec1 = PEImageBuilder::kLfaNew + 24 + 224 + 40;
  SetLE(img, sec1 + 20, 0x7FFFFF00, 4);  // PointerToRawData of .rdata
  TPEImageLoader pe;
  ASSERT_TRUE(Load(pe, img));
  EXPECT_FALSE(pe.CheckImage());
  TImportList list;
  EXPECT_TRUE(pe.GetImportList(list));  // its descriptors lie outside: nothing is read
  EXPECT_TRUE(list.empty());
}

}  // namespace
