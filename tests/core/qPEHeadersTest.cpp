// The one PE header reader: both header kinds, malformed headers and section tables refused at
// the edge of the buffer, RVA look-ups that cannot wrap, and the relocation block walk.
#include "core/pe/qPEHeaders.h"

#include <gtest/gtest.h>

#include "PEImageBuilder.h"

using namespace ytk;
using ytktest::PEImageBuilder;
using ytktest::SetLE;

namespace {

constexpr uint64_t kPe = PEImageBuilder::kLfaNew;

std::string TwoSections(bool is64) {
  PEImageBuilder b(is64, is64 ? 0x180000000ull : 0x10000000);
  b.AddSection(".text", std::string(0x300, '\xCC'));
  // Only 0x100 bytes of data for 0x2000 in memory: with the file alignment of 0x200 the raw size
  // becomes 0x200, so raw and virtual size differ in the checks below.
  b.AddSection(".data", std::string(0x100, '\x01'), 0x2000);
  b.SetDirectory(kPEDirImport, 0x11000, 0x28);
  b.SetDirectory(kPEDirBaseReloc, 0x11100, 0x10);
  return b.Build();
}

std::string With(std::string s, uint64_t off, uint64_t v, int bytes) {
  SetLE(s, off, v, bytes);
  return s;
}

class PEHeaderKinds : public ::testing::TestWithParam<bool> {};

TEST_P(PEHeaderKinds, ReadsEveryFieldAtItsOffset) {
  const bool is64 = GetParam();
  const std::string img = TwoSections(is64);
  TPEHeaders h;
  std::string why;
  ASSERT_TRUE(ReadPEHeaders(img, &h, &why)) << why;
  EXPECT_TRUE(h.HasDosMagic);
  EXPECT_EQ(h.LfaNew, kPe);
  EXPECT_EQ(h.Is64, is64);
  EXPECT_EQ(h.Magic, is64 ? kPEMagic64 : kPEMagic32);
  EXPECT_EQ(h.Machine, is64 ? kPEMachineAmd64 : kPEMachineI386);
  EXPECT_EQ(h.NumberOfSections, 2);
  EXPECT_EQ(h.SizeOfOptionalHeader, is64 ? 240 : 224);
  EXPECT_EQ(h.ImageBase, is64 ? 0x180000000ull : 0x10000000u);
  EXPECT_EQ(h.SectionAlignment, 0x1000u);
  EXPECT_EQ(h.FileAlignment, 0x200u);
  EXPECT_EQ(h.SizeOfHeaders, PEImageBuilder::kHeaderBytes);
  EXPECT_EQ(h.DirCount, 16u);
  EXPECT_EQ(h.Dir(kPEDirImport).Rva, 0x11000u);
  EXPECT_EQ(h.Dir(kPEDirBaseReloc).Size, 0x10u);
  // An index outside the 16 entries, above or below, answers with a zero entry instead of reading
  // beyond the array.
  EXPECT_EQ(h.Dir(16).Rva, 0u);
  EXPECT_EQ(h.Dir(-1).Size, 0u);
  // Signature 4, file header 20, then the optional header: 4 + 20 + 240 = 264, or 248 with 224.
  EXPECT_EQ(h.NtHeadersBytes(), is64 ? 264u : 248u);
  EXPECT_EQ(h.SectionTableOffset(), kPe + 24 + (is64 ? 240 : 224));

  std::vector<TPESection> s;
  ASSERT_TRUE(ReadPESections(img, h, 96, &s, &why)) << why;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Name, ".text");
  EXPECT_EQ(s[1].Name, ".data");
  EXPECT_EQ(s[1].VirtualAddress, PEImageBuilder::SectionRva(1));
  EXPECT_EQ(s[1].VirtualSize, 0x2000u);
  EXPECT_EQ(s[1].SizeOfRawData, 0x200u);
  // With raw size 0x200 and virtual size 0x2000, the bytes to copy are the smaller value and the
  // span in memory the larger.
  EXPECT_EQ(s[1].CopyBytes(), 0x200u);
  EXPECT_EQ(s[1].SpanBytes(), 0x2000u);
  EXPECT_EQ(s[0].Characteristics, 0x40000040u);
}

INSTANTIATE_TEST_SUITE_P(PE, PEHeaderKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32plus" : "PE32"; });

TEST(PEHeaders, MalformedHeadersAreRefusedAtTheEdge) {
  const std::string good = TwoSections(false);
  const std::string good64 = TwoSections(true);
  // Several rows sit one byte short of a limit. e_lfanew takes bytes 60 to 63, so 62 bytes cut it
  // in half. Signature and file header need 24 bytes, so 23 are too few. 0xFFFFFFF0 + 24 would
  // wrap to 8 in 32 bits and look like a place inside the file. The word in why ties each refusal
  // to the kind of check that made it.
  struct Row {
    const char* name;
    std::string image;
    const char* why;
  } rows[] = {
      {"no bytes", "", "DOS header"},
      {"cut inside e_lfanew", good.substr(0, 62), "DOS header"},
      {"e_lfanew past the end", With(good, 60, good.size(), 4), "past the end"},
      {"e_lfanew leaves 23 bytes", With(good, 60, good.size() - 23, 4), "past the end"},
      {"e_lfanew near 4 GiB", With(good, 60, 0xFFFFFFF0, 4), "past the end"},
      {"e_lfanew at the DOS header", With(good, 60, 0, 4), "signature"},
      {"signature PE without zeros", With(good, kPe + 2, 0x4D4D, 2), "signature"},
      {"file header cut", good.substr(0, kPe + 23), "past the end"},
      {"no optional magic", good.substr(0, kPe + 25), "cut"},
      {"ROM magic", With(good, kPe + 24, 0x107, 2), "magic"},
      {"PE32 optional header cut by a byte", good.substr(0, kPe + 24 + 223), "cut"},
      {"PE32+ optional header cut by a byte", good64.substr(0, kPe + 24 + 239), "cut"},
      // A PE32+ magic in a file laid out as PE32 needs 16 bytes more than the PE32 header.
      {"PE32+ magic on a PE32 header at the end", With(good.substr(0, kPe + 24 + 224), kPe + 24, 0x20B, 2), "cut"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPEHeaders h;
    h.LfaNew = 7;
    std::string why;
    EXPECT_FALSE(ReadPEHeaders(r.image, &h, &why));
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    EXPECT_FALSE(h.Is64);
    EXPECT_EQ(h.DirCount, 0u);
  }
  // The magic "MZ" is reported, not required: the file-image loader reads headers without it.
  TPEHeaders h;
  ASSERT_TRUE(ReadPEHeaders(With(good, 0, 0, 2), &h, nullptr));
  EXPECT_FALSE(h.HasDosMagic);
  // A directory count beyond 16 reads 16; a smaller one leaves the rest zero.
  ASSERT_TRUE(ReadPEHeaders(With(good, kPe + 24 + 92, 0xFFFFFFFF, 4), &h, nullptr));
  // The image is PE32, where the count sits at byte 92 of the optional header; in PE32+ it is at
  // byte 108.
  EXPECT_EQ(h.DirCount, 16u);
  ASSERT_TRUE(ReadPEHeaders(With(good, kPe + 24 + 92, 2, 4), &h, nullptr));
  // A count of 2 covers the indexes 0 and 1. The import entry has index 1 and is read; the
  // relocation entry has index 5 and stays zero, although its bytes are in the file.
  EXPECT_EQ(h.DirCount, 2u);
  EXPECT_EQ(h.Dir(kPEDirImport).Rva, 0x11000u);
  EXPECT_EQ(h.Dir(kPEDirBaseReloc).Rva, 0u);
}

TEST(PEHeaders, SectionTablePastTheEndOrTooLongIsRefused) {
  const std::string good = TwoSections(false);
  const uint64_t tableEnd = kPe + 24 + 224 + 2 * 40;
  // 65535 sections would need 2621400 bytes; the limit is raised to 100000 in that row so that the
  // size of the buffer, not the limit, is what refuses them.
  struct Row {
    const char* name;
    std::string image;
    uint32_t maxSections;
    const char* why;
  } rows[] = {
      {"table cut by a byte", good.substr(0, tableEnd - 1), 96, "past the end"},
      {"SizeOfOptionalHeader moves it off the file", With(good, kPe + 20, 0xFFFF, 2), 96, "past the end"},
      {"65535 sections", With(good, kPe + 6, 0xFFFF, 2), 100000, "past the end"},
      {"more sections than allowed", good, 1, "more than 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPEHeaders h;
    // The header reader accepts every one of these images: the section table is checked only when
    // it is read.
    ASSERT_TRUE(ReadPEHeaders(r.image, &h, nullptr));
    std::vector<TPESection> s = {TPESection()};
    std::string why;
    EXPECT_FALSE(ReadPESections(r.image, h, r.maxSections, &s, &why));
    EXPECT_TRUE(s.empty());
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
  }
  // The table ending at the very last byte is whole.
  TPEHeaders h;
  const std::string cut = good.substr(0, tableEnd);
  ASSERT_TRUE(ReadPEHeaders(cut, &h, nullptr));
  std::vector<TPESection> s;
  EXPECT_TRUE(ReadPESections(cut, h, 96, &s, nullptr));
  EXPECT_EQ(s.size(), 2u);
}

TEST(PEHeaders, RvaLookupCannotWrapAtTheTopOfTheAddressSpace) {
  // Raw size above virtual size: by kVirtual the last address inside is 0x10FF, by kMapped, which
  // goes by the larger of the two, it is 0x11FF.
  TPESection low;
  low.VirtualAddress = 0x1000;
  low.VirtualSize = 0x100;
  low.SizeOfRawData = 0x200;
  low.PointerToRawData = 0x400;
  TPESection top;
  top.VirtualAddress = 0xFFFFF000;
  top.VirtualSize = 0x2000;  // its end lies past 4 GiB
  top.PointerToRawData = 0xFFFFFF00;
  const std::vector<TPESection> sections = {low, top};
  // The top section ends at 0xFFFFF000 + 0x2000 = 0x100001000, so 0x100000FFF, which no longer
  // fits 32 bits, is still inside and the next address is not.
  struct Row {
    uint64_t rva;
    int virtualRule, mappedRule;
  } rows[] = {
      {0x0FFF, -1, -1}, {0x1000, 0, 0}, {0x10FF, 0, 0}, {0x1100, -1, 0}, {0x11FF, -1, 0}, {0x1200, -1, -1},
      // A wrapped end (0xFFFFF000 + 0x2000 = 0x1000 in 32 bits) would take these into the top section.
      {0x0000, -1, -1}, {0x0800, -1, -1},
      {0xFFFFF000, 1, 1}, {0xFFFFFFFF, 1, 1}, {0x100000FFF, 1, 1}, {0x100001000, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rva);
    EXPECT_EQ(FindPESectionByRva(sections, r.rva, TPEExtent::kVirtual), r.virtualRule);
    EXPECT_EQ(FindPESectionByRva(sections, r.rva, TPEExtent::kMapped), r.mappedRule);
  }
  // The file offset is summed in 64 bits.
  EXPECT_EQ(PESectionRvaToOffset(top, 0xFFFFFFFF), 0xFFFFFF00ull + 0xFFF);
  EXPECT_EQ(PESectionRvaToOffset(low, 0x1010), 0x410u);
  EXPECT_EQ(FindPESectionByRva({}, 0x1000, TPEExtent::kVirtual), -1);
}

// The size is written as given and not worked out from the entries, so that a block can state a
// false length. A matching one is 8 bytes plus 2 per entry.
std::string Block(uint32_t page, uint32_t size, std::vector<uint16_t> entries) {
  std::string s;
  PutU32(s, page);
  PutU32(s, size);
  for (uint16_t e : entries) PutU16(s, e);
  return s;
}

TEST(PEHeaders, RelocationWalkVisitsEntriesAndStopsAtBrokenBlocks) {
  struct Seen {
    uint32_t page;
    uint16_t type, offset;
    bool operator==(const Seen&) const = default;
  };
  // An entry holds the type in its top 4 bits and the offset in the low 12: 0xA010 is type 10 at
  // 0x010, 0x3FFF is type 3 at 0xFFF. The sizes are 8 + 2 * 2 = 12 and 8 + 2 = 10.
  const std::string two = Block(0x1000, 12, {0xA010, 0x3FFF}) + Block(0x2000, 10, {0x0000});
  // A size below 8 can't cover the block's own header, and a step of 0 would never move on. Size
  // 11 leaves 3 bytes for entries, one whole and a half. Entries before a broken block have
  // already been visited when the walk fails, so a caller that applies them at once is left with
  // part of the work done.
  struct Row {
    const char* name;
    std::string data;
    bool ok;
    std::vector<Seen> seen;
    const char* why;
  } rows[] = {
      {"two blocks", two, true, {{0x1000, 10, 0x10}, {0x1000, 3, 0xFFF}, {0x2000, 0, 0}}, ""},
      {"seven trailing bytes are no block", two + std::string(7, '\xFF'), true,
       {{0x1000, 10, 0x10}, {0x1000, 3, 0xFFF}, {0x2000, 0, 0}}, ""},
      {"an odd size drops the half entry", Block(0x1000, 11, {0xA010, 0xA020}).substr(0, 11), true,
       {{0x1000, 10, 0x10}}, ""},
      {"size below the header", two + Block(0x3000, 4, {}), false,
       {{0x1000, 10, 0x10}, {0x1000, 3, 0xFFF}, {0x2000, 0, 0}}, "size 4"},
      {"size 0", Block(0x3000, 0, {0xA000}), false, {}, "size 0"},
      {"size past the data", Block(0x1000, 12, {0xA010, 0xA020}) + Block(0x2000, 0xFFFFFFFF, {0xA000}), false,
       {{0x1000, 10, 0x10}, {0x1000, 10, 0x20}}, "size 4294967295"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Seen> seen;
    std::string why;
    const bool ok = WalkPERelocations(
        r.data,
        [&](uint32_t page, uint16_t type, uint16_t offset) {
          seen.push_back({page, type, offset});
          return true;
        },
        &why);
    EXPECT_EQ(ok, r.ok);
    EXPECT_EQ(seen, r.seen);
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
  }
  // A visit that answers false stops the walk there, the reason left to the caller.
  int visits = 0;
  std::string why = "untouched";
  // Two of the three entries are visited. The walk returns false as for a broken block, so the
  // untouched why is how a caller can tell the two apart.
  EXPECT_FALSE(WalkPERelocations(two, [&](uint32_t, uint16_t, uint16_t) { return ++visits < 2; }, &why));
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(why, "untouched");
}

}  // namespace
