// The in-memory mapper's portable pieces: header checks, relocations, imports, exports,
// forwarders, TLS callbacks, protection and the digest rule, over hand-made images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/unpack/DLLUnit.h"

namespace ytk::dllunit {
namespace {

// Zero-filled byte image with little-endian fields patched in by offset. Fields a test leaves
// alone read as zero, which the PE structures below rely on for list terminators and absent
// directories. The offsets are not checked, so the buffer must be made large enough first.
struct Buf {
  std::string b;
  explicit Buf(size_t n) : b(n, '\0') {}
  // The writers go through memcpy, so an offset need not be aligned to the field's size.
  void P16(size_t o, uint16_t v) { std::memcpy(&b[o], &v, 2); }
  void P32(size_t o, uint32_t v) { std::memcpy(&b[o], &v, 4); }
  void P64(size_t o, uint64_t v) { std::memcpy(&b[o], &v, 8); }
  // Copies the terminating NUL as well, so the text takes size() + 1 bytes and ends properly even
  // over bytes written earlier.
  void Str(size_t o, const std::string& s) { std::memcpy(&b[o], s.c_str(), s.size() + 1); }
  uint64_t G64(size_t o) const {
    uint64_t v;
    std::memcpy(&v, &b[o], 8);
    return v;
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(b.data()); }
};

constexpr uint32_t kLfa = 0x80;
// The optional header follows the 4-byte signature and the 20-byte file header, at 0x98.
constexpr uint32_t kOpt = kLfa + 24;
// The section table starts behind the 240-byte optional header, at 0x188. The same 240 is written
// into the file header by MakeImage, and the two must change together.
constexpr uint32_t kTable = kOpt + 240;
constexpr uint32_t kText = 0x60000020;  // code, execute, read
constexpr uint32_t kData = 0xC0000040;  // initialised data, read, write

// One section in the order virtual size, RVA, raw size, file offset, characteristics. MakeImage
// stores them at offsets 8, 12, 16, 20 and 36 of a 40-byte table row.
struct Sec {
  uint32_t vsize, va, raw, ptr, ch;
};

// A PE32+ library file: headers of 0x400 bytes, sections as given, file as long as needed.
std::string MakeImage(const std::vector<Sec>& secs, const std::function<void(Buf&)>& patch = nullptr) {
  size_t size = 0x400;
  // The file ends with the section data that reaches furthest: kTwo gives 0x600 + 0x200 = 0x800
  // bytes. The cast makes the sum in size_t, so large test values do not wrap at 32 bits.
  for (const Sec& s : secs) size = std::max<size_t>(size, static_cast<size_t>(s.ptr) + s.raw);
  Buf f(size);
  f.b[0] = 'M';
  f.b[1] = 'Z';
  f.P32(0x3C, kLfa);
  // Str writes "PE" and one NUL; the fourth signature byte is already zero.
  f.Str(kLfa, "PE");
  f.P16(kLfa + 4, 0x8664);
  f.P16(kLfa + 6, static_cast<uint16_t>(secs.size()));
  f.P16(kLfa + 20, 240);
  // Includes the library bit 0x2000; the "executable, not a library" row below writes the same
  // flags without it.
  f.P16(kLfa + 22, 0x2022);
  f.P16(kOpt, 0x20B);
  f.P32(kOpt + 16, 0x1000);  // entry at the start of .text
  f.P64(kOpt + 24, 0x180000000ull);
  f.P32(kOpt + 32, 0x1000);
  f.P32(kOpt + 36, 0x200);
  f.P32(kOpt + 56, 0x4000);
  f.P32(kOpt + 60, 0x400);
  // Sixteen data directories of 8 bytes start at kOpt + 112, which fills the optional header's 240
  // bytes exactly. They stay zero, so the image has no imports, relocations or exports unless a
  // patch adds them.
  f.P32(kOpt + 108, 16);
  for (size_t i = 0; i < secs.size(); ++i) {
    size_t t = kTable + 40 * i;
    f.P32(t + 8, secs[i].vsize);
    f.P32(t + 12, secs[i].va);
    f.P32(t + 16, secs[i].raw);
    f.P32(t + 20, secs[i].ptr);
    f.P32(t + 36, secs[i].ch);
  }
  // The filler runs from 0x11 to 0x50 and is never zero, so a zero found in a mapped image cannot
  // have come from section data.
  for (const Sec& s : secs)
    for (uint32_t k = 0; k < s.raw && s.ptr + k < f.b.size(); ++k) f.b[s.ptr + k] = static_cast<char>(0x11 + (k & 0x3F));
  // The patch runs last, so it can overwrite any field set above. The file has its final size by
  // then: a patched section count or data offset does not make it grow.
  if (patch) patch(f);
  return f.b;
}

// The sections cover both size relations: the first has more raw data (0x200) than virtual size
// (0x180), the second a virtual size (0x300) beyond its raw data, leaving a tail that the file
// does not fill.
const std::vector<Sec> kTwo = {{0x180, 0x1000, 0x200, 0x400, kText}, {0x300, 0x2000, 0x200, 0x600, kData}};

TEST(DLLUnit, LayoutOfAGoodImageAndItsCopy) {
  std::string file = MakeImage(kTwo);
  TImageLayout l;
  std::string why;
  ASSERT_TRUE(ParseImageLayout(file, &l, &why)) << why;
  EXPECT_EQ(l.ImageBase, 0x180000000ull);
  EXPECT_EQ(l.SizeOfImage, 0x4000u);
  EXPECT_EQ(l.EntryPoint, 0x1000u);
  ASSERT_EQ(l.Sections.size(), 2u);
  EXPECT_EQ(l.Sections[0].CopyBytes(), 0x180u);  // min(virtual, raw)
  EXPECT_EQ(l.Sections[1].SpanBytes(), 0x300u);
  // The target must start out zeroed, because the check at 0x1180 expects bytes that no section
  // copy has touched. The file holds 0x11 at the matching offset 0x580, so copying the raw size
  // would show up there.
  std::string image(l.SizeOfImage, '\0');
  CopyImageSections(file, l, reinterpret_cast<uint8_t*>(image.data()));
  EXPECT_EQ(image.substr(0, 0x400), file.substr(0, 0x400));
  EXPECT_EQ(image.substr(0x1000, 0x180), file.substr(0x400, 0x180));
  EXPECT_EQ(image[0x1180], '\0');  // past VirtualSize: zeros, not the file's padding
  EXPECT_EQ(image.substr(0x2000, 0x200), file.substr(0x600, 0x200));
  // VirtualSize 0 (some linkers): the raw size is copied, not nothing.
  std::string zeroV = MakeImage({{0, 0x1000, 0x200, 0x400, kText}});
  ASSERT_TRUE(ParseImageLayout(zeroV, &l, &why)) << why;
  EXPECT_EQ(l.Sections[0].CopyBytes(), 0x200u);
}

TEST(DLLUnit, MalformedHeadersAreRefused) {
  // Each row damages one property of an otherwise valid image and expects the exact reason text.
  // Section numbers in the reasons count from 1, so patching the second table row gives "$YTK4155
  // 2", while "$YTK4150 1" carries the import directory's index counted from 0. The limits are
  // those of the 0x4000-byte image: a 0x2000-byte section at 0x3000 would end at 0x5000.
  struct Row {
    const char* name;
    std::string file;
    const char* why;  // the reason's key and what it names
  } rows[] = {
      {"32-bit image", MakeImage(kTwo, [](Buf& f) { f.P16(kOpt, 0x10B); }), "$YTK4143"},
      {"i386 machine", MakeImage(kTwo, [](Buf& f) { f.P16(kLfa + 4, 0x14C); }), "$YTK4144"},
      {"an executable, not a library", MakeImage(kTwo, [](Buf& f) { f.P16(kLfa + 22, 0x0022); }), "$YTK4145"},
      {"no MZ", MakeImage(kTwo, [](Buf& f) { f.b[0] = 'X'; }), "$YTK4140"},
      {"e_lfanew far away", MakeImage(kTwo, [](Buf& f) { f.P32(0x3C, 0x7FFFFFF0); }), "$YTK4141"},
      {"section alignment below a page", MakeImage(kTwo, [](Buf& f) { f.P32(kOpt + 32, 0x200); }), "$YTK4149 0x200"},
      {"image size beyond the limit", MakeImage(kTwo, [](Buf& f) { f.P32(kOpt + 56, 0xFFFFF000); }),
       "$YTK4147 0xFFFFF000"},
      {"headers larger than the image", MakeImage(kTwo, [](Buf& f) { f.P32(kOpt + 60, 0x5000); }), "$YTK4148 0x5000"},
      {"no sections", MakeImage({}), "$YTK4151"},
      {"section past the image", MakeImage({{0x2000, 0x3000, 0x200, 0x400, kText}}), "$YTK4154 1"},
      {"section data past the file", MakeImage(kTwo, [](Buf& f) { f.P32(kTable + 40 + 20, 0x10000); }), "$YTK4155 2"},
      {"overlapping sections", MakeImage({{0x1800, 0x1000, 0x200, 0x400, kText}, {0x100, 0x2000, 0x200, 0x600, kData}}),
       "$YTK4153 2"},
      {"unaligned section", MakeImage({{0x100, 0x1800, 0x200, 0x400, kText}}), "$YTK4153 1"},
      {"import directory past the image",
       MakeImage(kTwo, [](Buf& f) { f.P32(kOpt + 112 + 8, 0x3F00), f.P32(kOpt + 112 + 12, 0x200); }), "$YTK4150 1"},
      {"entry in a data section", MakeImage(kTwo, [](Buf& f) { f.P32(kOpt + 16, 0x2000); }), "$YTK4156"},
      {"section count beyond the table", MakeImage(kTwo, [](Buf& f) { f.P16(kLfa + 6, 90); }), "$YTK4152"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TImageLayout l;
    std::string why;
    EXPECT_FALSE(ParseImageLayout(row.file, &l, &why));
    EXPECT_EQ(why, row.why);
  }
  TImageLayout l;
  std::string why;
  EXPECT_FALSE(ParseImageLayout(ByteView(), &l, &why));
}

// The core's PE reader gives its reasons in English: the log line gets a key, the developer's
// trace keeps the detail.
TEST(DLLUnit, ThePEReadersOwnDetailGoesToTheDebugLog) {
  InitLogSystem();
  // DebugMode is shared by the whole program, so its value is kept and put back at the end.
  const bool savedDebug = DebugMode;
  DebugMode = true;
  std::vector<std::string> debug;
  // The handler holds a reference to the local vector and therefore has to be removed before the
  // test returns.
  Ctx().Logger->SetOnDebugLog([&](const std::string& t) { debug.push_back(t); });
  TImageLayout l;
  std::string why;
  EXPECT_FALSE(ParseImageLayout(MakeImage(kTwo, [](Buf& f) { f.P32(0x3C, 0x7FFFFFF0); }), &l, &why));
  EXPECT_EQ(why, "$YTK4141");
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0].compare(0, 14, "code library: "), 0) << debug[0];
  EXPECT_NE(debug[0].find("PE header"), std::string::npos) << debug[0];
  // A reason of the mapper's own leaves no trace line.
  debug.clear();
  EXPECT_FALSE(ParseImageLayout(MakeImage({}), &l, &why));
  EXPECT_EQ(why, "$YTK4151");
  EXPECT_TRUE(debug.empty());
  Ctx().Logger->SetOnDebugLog(nullptr);
  DebugMode = savedDebug;
}

TEST(DLLUnit, RelocationsAddTheDeltaToDir64TargetsOnly) {
  // Adding it to 0x180001000 gives 0x123580006000. A 32-bit addition would lose the upper part and
  // fail the comparisons.
  const uint64_t delta = 0x0000123400005000ull;  // a high half, as on x64
  Buf img(0x3000);
  img.P64(0x1010, 0x180001000ull);
  img.P64(0x1020, 0x180002000ull);
  img.P64(0x1030, 0x1111111111111111ull);  // named only by a padding entry
  // Block: page 0x1000, size 8 + 4 entries.
  img.P32(0x2000, 0x1000);
  // The block size counts its own 8-byte header: 8 + 4 entries of 2 bytes = 16.
  img.P32(0x2004, 16);
  // The top four bits are the type, 10 for DIR64, and the low twelve the offset in the page:
  // 0xA010 names 0x1000 + 0x010 = 0x1010.
  img.P16(0x2008, 0xA010);
  img.P16(0x200A, 0xA020);
  // Its offset bits would name 0x1030, so a reader that ignored the type would change the value
  // planted there.
  img.P16(0x200C, 0x0030);  // type 0
  img.P16(0x200E, 0x0000);
  std::string why;
  ASSERT_TRUE(ApplyRelocations(img.data(), img.b.size(), {0x2000, 16}, delta, &why)) << why;
  EXPECT_EQ(img.G64(0x1010), 0x180001000ull + delta);
  EXPECT_EQ(img.G64(0x1020), 0x180002000ull + delta);
  EXPECT_EQ(img.G64(0x1030), 0x1111111111111111ull);

  // A size of 10 is a header with a single entry. In the last row the target is 0x2FF8 + 4 =
  // 0x2FFC; it starts inside the image, but its eight bytes would end at 0x3004, past 0x3000.
  struct Row {
    const char* name;
    uint32_t page, size;
    uint16_t entry;
    uint32_t dirSize;
    const char* why;
  } rows[] = {
      {"HIGHLOW in a 64-bit image", 0x1000, 10, 0x3010, 10, "$YTK4158 3"},
      {"block shorter than its header", 0x1000, 4, 0, 16, "$YTK4160"},
      {"block running past the directory", 0x1000, 64, 0xA010, 16, "$YTK4160"},
      {"target past the image", 0x2FF8, 10, 0xA004, 10, "$YTK4159 0x2FFC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Buf b(0x3000);
    b.P32(0x2000, r.page);
    b.P32(0x2004, r.size);
    b.P16(0x2008, r.entry);
    std::string w;
    EXPECT_FALSE(ApplyRelocations(b.data(), b.b.size(), {0x2000, r.dirSize}, delta, &w));
    EXPECT_EQ(w, r.why);
  }
  std::string w;
  // Here the directory itself leaves the image: 0x2FF0 + 0x100 = 0x30F0.
  EXPECT_FALSE(ApplyRelocations(img.data(), img.b.size(), {0x2FF0, 0x100}, delta, &w));
}

// Two descriptors: KERNEL32 by name and ordinal through OriginalFirstThunk, user32 with
// FirstThunk only.
Buf ImportImage() {
  Buf img(0x3000);
  // Descriptors are 20 bytes each. The third one is left zero and ends the list, which is why the
  // tests pass a directory size of 60. The thunk lists end in the same way, at the zero entries
  // 0x2110 and 0x2288.
  const uint32_t d = 0x2000;
  img.P32(d + 0, 0x2100);   // OriginalFirstThunk
  img.P32(d + 12, 0x2300);  // Name
  img.P32(d + 16, 0x2200);  // FirstThunk
  // This descriptor's OriginalFirstThunk stays zero, so the names have to be taken from the
  // FirstThunk list.
  img.P32(d + 20 + 12, 0x2310);
  img.P32(d + 20 + 16, 0x2280);
  // Points at a 2-byte hint followed by the name, hence the text at 0x2402.
  img.P64(0x2100, 0x2400);                // by name
  // The top bit marks an import by ordinal; the ordinal itself is in the low 16 bits.
  img.P64(0x2108, (1ull << 63) | 0x1234); // by ordinal
  img.P64(0x2200, 0xDEAD);                // bound address: overwritten, not read
  img.P64(0x2280, 0x2420);
  img.Str(0x2300, "KERNEL32.dll");
  img.Str(0x2310, "user32.dll");
  img.Str(0x2402, "GetTickCount");
  img.Str(0x2422, "MessageBoxA");
  return img;
}

TEST(DLLUnit, ImportsByNameAndOrdinal) {
  Buf img = ImportImage();
  std::vector<TImportLibrary> libs;
  std::string why;
  ASSERT_TRUE(ReadImports(ByteView(img.b), {0x2000, 60}, &libs, &why)) << why;
  ASSERT_EQ(libs.size(), 2u);
  EXPECT_EQ(libs[0].Name, "KERNEL32.dll");
  ASSERT_EQ(libs[0].Thunks.size(), 2u);
  EXPECT_EQ(libs[0].Thunks[0].Name, "GetTickCount");
  // The slot to fill lies in the FirstThunk table even though the name came from the list at
  // 0x2100. The second import is one 8-byte slot further, at 0x2208.
  EXPECT_EQ(libs[0].Thunks[0].IatRva, 0x2200u);
  EXPECT_TRUE(libs[0].Thunks[1].ByOrdinal);
  EXPECT_EQ(libs[0].Thunks[1].Ordinal, 0x1234);
  EXPECT_EQ(libs[0].Thunks[1].IatRva, 0x2208u);
  ASSERT_EQ(libs[1].Thunks.size(), 1u);
  EXPECT_EQ(libs[1].Thunks[0].Name, "MessageBoxA");
  EXPECT_EQ(libs[1].Thunks[0].IatRva, 0x2280u);

  // The memset fills from 0x2300 exactly to the image's end at 0x3000, so no NUL is left to find.
  // The RVA 0x100002400 would become the valid 0x2400 if cut to 32 bits, so the full value must be
  // checked. A table at 0x2FFC has room for only half an 8-byte entry.
  struct Row {
    const char* name;
    std::function<void(Buf&)> patch;
    const char* why;
  } rows[] = {
      {"name not terminated", [](Buf& b) { std::memset(&b.b[0x2300], 'A', 0xD00); }, "$YTK4163 1"},
      {"import name outside the image", [](Buf& b) { b.P64(0x2100, 0x7FFFFFF0); }, "$YTK4167 KERNEL32.dll 1"},
      {"name RVA beyond 32 bits", [](Buf& b) { b.P64(0x2100, 0x100002400ull); }, "$YTK4167 KERNEL32.dll 1"},
      {"list past the image", [](Buf& b) { b.P32(0x2000, 0x2FFC); }, "$YTK4165 KERNEL32.dll"},
      {"address table past the image", [](Buf& b) { b.P32(0x2000 + 16, 0x2FFC); }, "$YTK4166 KERNEL32.dll"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    Buf b = ImportImage();
    rows[i].patch(b);
    EXPECT_FALSE(ReadImports(ByteView(b.b), {0x2000, 60}, &libs, &why));
    EXPECT_EQ(why, rows[i].why);
  }
  // Descriptors that never end run out of the image.
  Buf endless(0x3000);
  endless.Str(0x1000, "x.dll");
  // 204 whole descriptors fit into the last 0x1000 bytes. The one at 0x2FF0 has only 16 bytes
  // left, enough for its name field but not for FirstThunk, which the inner condition leaves out.
  for (uint32_t o = 0x2000; o + 16 <= 0x3000; o += 20) {
    endless.P32(o + 12, 0x1000);
    if (o + 20 <= 0x3000) endless.P32(o + 16, 0x1100);  // an empty thunk list
  }
  EXPECT_FALSE(ReadImports(ByteView(endless.b), {0x2000, 20}, &libs, &why));
  EXPECT_EQ(why, "$YTK4162");
}

TEST(DLLUnit, ExportsAndForwarders) {
  Buf img(0x3000);
  const uint32_t e = 0x2000;
  // Three functions but two names: function 0 is exported without a name and does not appear in
  // the result.
  img.P32(e + 20, 3);       // functions
  img.P32(e + 24, 2);       // names
  img.P32(e + 28, 0x2100);  // AddressOfFunctions
  img.P32(e + 32, 0x2200);  // AddressOfNames
  img.P32(e + 36, 0x2300);  // AddressOfNameOrdinals
  img.P32(0x2100, 0x1000);
  img.P32(0x2104, 0x1100);
  img.P32(0x2108, 0x2400);  // inside the directory: forwarded
  img.P32(0x2200, 0x2500);
  img.P32(0x2204, 0x2510);
  // Name i is joined to its function through this table of indexes from 0. "Forwarded" has index
  // 2, so its address is read at 0x2100 + 2 * 4 = 0x2108; "Plain" has index 1 and gets 0x1100.
  img.P16(0x2300, 2);
  img.P16(0x2302, 1);
  img.Str(0x2400, "NTDLL.RtlAllocateHeap");
  img.Str(0x2500, "Forwarded");
  img.Str(0x2510, "Plain");
  std::vector<TExportName> names;
  std::string why;
  // The directory covers 0x2000 to 0x2600, so the address 0x2400 falls inside and is read as
  // forwarder text. With size 0x300, as used further down, it ends at 0x2300 and the same address
  // counts as an ordinary one; the tables and names beyond that end must still be readable.
  ASSERT_TRUE(ReadExports(ByteView(img.b), {0x2000, 0x600}, &names, &why)) << why;
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].Name, "Forwarded");
  EXPECT_EQ(names[0].Forwarder, "NTDLL.RtlAllocateHeap");
  EXPECT_EQ(names[1].Name, "Plain");
  EXPECT_EQ(names[1].Rva, 0x1100u);
  EXPECT_TRUE(names[1].Forwarder.empty());
  // The same address outside the directory is no forwarder.
  ASSERT_TRUE(ReadExports(ByteView(img.b), {0x2000, 0x300}, &names, &why)) << why;
  EXPECT_TRUE(names[0].Forwarder.empty());

  Buf bad = img;
  // With three functions the valid indexes are 0 to 2, so 3 is the first one refused.
  bad.P16(0x2300, 3);  // ordinal index past the function table
  EXPECT_FALSE(ReadExports(ByteView(bad.b), {0x2000, 0x600}, &names, &why));
  EXPECT_EQ(why, "$YTK4172 Forwarded");
  bad = img;
  bad.P32(e + 24, 0x7FFFFFFF);
  EXPECT_FALSE(ReadExports(ByteView(bad.b), {0x2000, 0x600}, &names, &why));
  EXPECT_EQ(why, "$YTK4169 65536");
  bad = img;
  // Two 4-byte name addresses from 0x2FFE would end at 0x3006, beyond the image.
  bad.P32(e + 32, 0x2FFE);
  EXPECT_FALSE(ReadExports(ByteView(bad.b), {0x2000, 0x600}, &names, &why));
  EXPECT_EQ(why, "$YTK4170");

  // The split is at the last dot, as a library name may contain dots itself: "api.set.name.Func"
  // gives "api.set.name" and "Func". An ordinal needs digits only and must fit 16 bits, so 65535
  // passes and 65536 does not.
  struct Row {
    const char* text;
    bool ok;
    const char* lib;
    const char* func;
    bool byOrdinal;
    uint16_t ordinal;
  } rows[] = {
      {"lib.func", true, "lib", "func", false, 0},
      {"lib.#123", true, "lib", "", true, 123},
      {"api.set.name.Func", true, "api.set.name", "Func", false, 0},
      {"lib.#65535", true, "lib", "", true, 65535},
      {"lib.#65536", false, "", "", false, 0},
      {"lib.#", false, "", "", false, 0},
      {"lib.#12a", false, "", "", false, 0},
      {"nodot", false, "", "", false, 0},
      {".func", false, "", "", false, 0},
      {"lib.", false, "", "", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string lib, func;
    bool byOrdinal = false;
    uint16_t ordinal = 0;
    ASSERT_EQ(ParseForwarder(r.text, &lib, &func, &byOrdinal, &ordinal), r.ok);
    // For refused texts only the return value is checked; the output columns of those rows are not
    // compared.
    if (!r.ok) continue;
    EXPECT_EQ(lib, r.lib);
    EXPECT_EQ(func, r.func);
    EXPECT_EQ(byOrdinal, r.byOrdinal);
    EXPECT_EQ(ordinal, r.ordinal);
  }
}

TEST(DLLUnit, TlsCallbacksAndExceptionTable) {
  TImageLayout l;
  std::string why;
  ASSERT_TRUE(ParseImageLayout(MakeImage(kTwo), &l, &why)) << why;
  // Differs from the image base in the headers on purpose: callback addresses are absolute, and
  // only subtracting the base passed in yields the expected RVAs.
  const uint64_t base = 0x7FF600000000ull;
  Buf img(l.SizeOfImage);
  // The directory is set in the parsed layout, not in the file. The callbacks are judged by this
  // layout's sections, while the image buffer holds just the TLS data.
  l.Dirs[kPEDirTls] = {0x2000, 40};
  // The callback list's address is at offset 24 of the 40-byte TLS directory. The list ends at the
  // first zero entry, here at 0x2110.
  img.P64(0x2000 + 24, base + 0x2100);
  img.P64(0x2100, base + 0x1010);
  img.P64(0x2108, base + 0x1020);
  std::vector<uint32_t> rvas;
  ASSERT_TRUE(ReadTlsCallbacks(ByteView(img.b), l, base, &rvas, &why)) << why;
  EXPECT_EQ(rvas, (std::vector<uint32_t>{0x1010, 0x1020}));
  img.P64(0x2108, base + 0x2040);  // a callback in the data section
  EXPECT_FALSE(ReadTlsCallbacks(ByteView(img.b), l, base, &rvas, &why));
  EXPECT_EQ(why, "$YTK4178");
  // An address below the base would wrap to a huge value in an unsigned subtraction, so this must
  // be refused as a list outside the image.
  img.P64(0x2000 + 24, base - 8);
  EXPECT_FALSE(ReadTlsCallbacks(ByteView(img.b), l, base, &rvas, &why));
  EXPECT_EQ(why, "$YTK4176");
  l.Dirs[kPEDirTls] = {0x2000, 8};
  EXPECT_FALSE(ReadTlsCallbacks(ByteView(img.b), l, base, &rvas, &why));
  EXPECT_EQ(why, "$YTK4175");

  uint32_t count = 0;
  // A row is three 32-bit RVAs: begin, end and unwind data. The directory size of 12 therefore
  // means one function.
  img.P32(0x2200, 0x1000);
  img.P32(0x2204, 0x1080);
  img.P32(0x2208, 0x2300);
  ASSERT_TRUE(ReadExceptionTable(ByteView(img.b), {0x2200, 12}, &count, &why)) << why;
  EXPECT_EQ(count, 1u);
  img.P32(0x2204, 0x0800);  // ends before it begins
  EXPECT_FALSE(ReadExceptionTable(ByteView(img.b), {0x2200, 12}, &count, &why));
  EXPECT_EQ(why, "$YTK4180 1");
  EXPECT_FALSE(ReadExceptionTable(ByteView(img.b), {0x3FF0, 0x20}, &count, &why));
  EXPECT_EQ(why, "$YTK4179");
}

TEST(DLLUnit, SectionProtection) {
  // The three top bits are execute (0x20000000), read (0x40000000) and write (0x80000000). Pages
  // cannot be write-only, so write without read still gives read-write, and 0xA0000000 gives
  // execute-read-write. The 0x04000000 bit adds the no-cache flag to the protection chosen.
  struct Row {
    uint32_t ch, prot;
  } rows[] = {
      {0, kPageNoAccess},
      {0x80000000, kPageReadWrite},  // write-copy is not valid for private memory
      {0x40000000, kPageReadOnly},
      {0xC0000000, kPageReadWrite},
      {0x20000000, kPageExecute},
      {0xA0000000, kPageExecuteReadWrite},
      {0x60000000, kPageExecuteRead},
      {0xE0000000, kPageExecuteReadWrite},
      {0x44000000, kPageReadOnly | kPageNoCache},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ch);
    EXPECT_EQ(SectionProtection(r.ch), r.prot);
  }
}

TEST(DLLUnit, OnlyTrustedDigestsAreMapped) {
  // The digest list is shared by the whole program; it is saved here and restored at the end so
  // that later tests see it unchanged.
  const std::vector<std::string> saved = TrustedCodeLibDigests();
  std::string image = MakeImage(kTwo);
  // "abc" is the FIPS 180-1 test vector.
  EXPECT_EQ(CodeLibDigest(ByteView(std::string("abc"))), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  SetTrustedCodeLibDigests({"0000000000000000000000000000000000000000"});
  EXPECT_FALSE(IsTrustedCodeLib(image));
  // CodeLibDigest answers in upper case, so a lower-case entry shows that the comparison ignores
  // case.
  SetTrustedCodeLibDigests({AnsiLowerCase(CodeLibDigest(image))});
  EXPECT_TRUE(IsTrustedCodeLib(image));
  // Offset 0x500 lies in the first section's data. One flipped bit there leaves the headers
  // intact, yet the image no longer matches its digest.
  image[0x500] ^= 1;
  EXPECT_FALSE(IsTrustedCodeLib(image));
  SetTrustedCodeLibDigests({""});
  EXPECT_FALSE(IsTrustedCodeLib(ByteView()));
  SetTrustedCodeLibDigests(saved);
}

}  // namespace
}  // namespace ytk::dllunit
