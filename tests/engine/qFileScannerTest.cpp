// File facts over crafted files: windows, sums, format flags and the PE walk's bounds.
#include "engine/qFileScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "TestUtil.h"

using namespace ytk;

namespace {

struct Section {
  uint32_t vsize, va, rawSize, rawOff;
};

// A minimal PE image as the scanner sees it: MZ header pointing at L, the file header, an
// optional header of OptSize bytes holding the entry point, and the section table.
std::string MakePE(uint32_t l, const std::vector<Section>& sections, uint32_t entry, uint16_t machine = 0x014C,
                   uint16_t characteristics = 0x0102, uint16_t optSize = 224, size_t fileSize = 0,
                   uint16_t numberOfSections = 0xFFFF) {
  std::string f(std::max<size_t>(fileSize, l + 24 + optSize + 40 * sections.size()), '\0');
  auto put16 = [&](size_t o, uint16_t v) {
    if (o + 2 <= f.size()) std::memcpy(&f[o], &v, 2);
  };
  auto put32 = [&](size_t o, uint32_t v) {
    if (o + 4 <= f.size()) std::memcpy(&f[o], &v, 4);
  };
  f[0] = 'M';
  f[1] = 'Z';
  put32(60, l);
  f[l] = 'P';
  f[l + 1] = 'E';
  put16(l + 4, machine);
  put16(l + 6, numberOfSections == 0xFFFF ? static_cast<uint16_t>(sections.size()) : numberOfSections);
  put16(l + 20, optSize);
  put16(l + 22, characteristics);
  put32(l + 40, entry);
  size_t t = l + 24 + optSize;
  for (size_t i = 0; i < sections.size(); ++i) {
    put32(t + 40 * i + 8, sections[i].vsize);
    put32(t + 40 * i + 12, sections[i].va);
    put32(t + 40 * i + 16, sections[i].rawSize);
    put32(t + 40 * i + 20, sections[i].rawOff);
  }
  return f;
}

std::string Pattern(size_t n, uint32_t seed = 7) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

uint32_t RefSum(const std::string& s, size_t off, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i < len && off + i < s.size(); ++i) sum += static_cast<uint32_t>(i) * static_cast<uint8_t>(s[off + i]);
  return sum;
}

// Scans Bytes from a real file and from memory; both must give the same facts.
TYTKFileInfo Scan(const std::string& bytes, TFileScanner& sc, bool* ok) {
  ytktest::TempDir dir;
  std::string path = dir.File("Sample.EXE");
  EXPECT_TRUE(ytktest::WriteFileBytes(path, bytes));
  *ok = sc.ScanFile(path);
  TYTKFileInfo fromFile = sc.FileInfo;
  TFileScanner mem;
  auto f = MemoryReadFile(bytes);
  EXPECT_EQ(mem.ScanReadFile(*f, path), *ok);
  EXPECT_EQ(mem.FileInfo.HeadSum, fromFile.HeadSum);
  EXPECT_EQ(mem.FileInfo.TailSum, fromFile.TailSum);
  EXPECT_EQ(mem.FileInfo.Sum5000, fromFile.Sum5000);
  EXPECT_EQ(mem.FileInfo.Sum10000, fromFile.Sum10000);
  EXPECT_EQ(mem.FileInfo.OverlayOffset, fromFile.OverlayOffset);
  return fromFile;
}

TEST(FileFacts, WindowsAndSums) {
  struct Row {
    const char* name;
    size_t size;
    bool tail, s5000, s10000;
  } rows[] = {
      {"empty file", 0, false, false, false},
      {"1500 bytes: head only", 1500, false, false, false},
      {"1999 bytes: no tail (the seek before the start fails)", 1999, false, false, false},
      {"2000 bytes: tail equals head", 2000, true, false, false},
      {"5100 bytes: 5000 window over 100 bytes", 5100, true, true, false},
      {"10150 bytes", 10150, true, true, true},
      {"70000 bytes", 70000, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string bytes = Pattern(r.size);
    TFileScanner sc;
    bool ok = false;
    TYTKFileInfo fi = Scan(bytes, sc, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fi.FileName, "sample.exe");
    EXPECT_EQ(fi.Size, static_cast<int32_t>(r.size));
    EXPECT_EQ(fi.HeadSum, RefSum(bytes, 0, 2000));
    EXPECT_EQ(fi.TailSum, r.tail ? RefSum(bytes, r.size - 2000, 2000) : 0u);
    EXPECT_EQ(fi.Sum5000, r.s5000 ? RefSum(bytes, 5000, 200) : 0u);
    EXPECT_EQ(fi.Sum10000, r.s10000 ? RefSum(bytes, 10000, 200) : 0u);
    if (r.size == 2000) {
      EXPECT_EQ(fi.TailSum, fi.HeadSum);
    }
    EXPECT_EQ(fi.IsMZ + fi.IsPE + fi.IsDLL + fi.IsPE64 + fi.IsOLE, 0);
  }
  // The first byte of every window has weight 0.
  std::string ones(12000, '\0');
  ones[0] = ones[5000] = ones[10000] = static_cast<char>(0xFF);
  ones[1] = ones[5001] = ones[10001] = 1;
  TFileScanner sc;
  bool ok = false;
  TYTKFileInfo fi = Scan(ones, sc, &ok);
  EXPECT_EQ(fi.HeadSum, 1u);
  EXPECT_EQ(fi.Sum5000, 1u);
  EXPECT_EQ(fi.Sum10000, 1u);
  // Sums wrap at 2^32: 2000 bytes of 0xFF give 255 * (0 + ... + 1999) mod 2^32.
  EXPECT_EQ(WeightedSum(reinterpret_cast<const uint8_t*>(std::string(2000, '\xFF').data()), 2000),
            static_cast<uint32_t>(255ull * 1999 * 2000 / 2));
}

TEST(FileFacts, FormatFlagsAndPEWalk) {
  const std::vector<Section> two = {{0x1000, 0x1000, 0x200, 0x400}, {0x800, 0x2000, 0x300, 0x600}};
  struct Row {
    const char* name;
    std::string bytes;
    uint8_t mz, pe, dll, pe64;
    int32_t ole, entry;
    uint32_t overlay;
  };
  std::string zm = Pattern(100);
  zm[0] = 'Z';
  zm[1] = 'M';
  std::string farPE = MakePE(4097, {}, 0, 0x8664, 0x2000, 224, 5000);
  std::string pastHead = MakePE(2100, two, 0x1010, 0x014C, 0x0102, 224, 4000);
  std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1" + Pattern(600);
  std::string many = MakePE(64, {}, 0x1010, 0x014C, 0x0102, 224, 3000, 50);
  Row rows[] = {
      {"\"ZM\" counts as MZ", zm, 1, 0, 0, 0, 0, 0, 0},
      {"header pointer 4097: MZ, not PE", farPE, 1, 0, 0, 0, 0, 0, 0},
      {"PE header past the first 2000 bytes is not found", pastHead, 1, 0, 0, 0, 0, 0, 0},
      {"compound document", ole, 0, 0, 0, 0, 1, 0, 0},
      {"entry in the first section; overlay = the end of the last raw data, file has more",
       MakePE(64, two, 0x1010, 0x014C, 0x0102, 224, 0x1000), 1, 1, 0, 0, 0, 0x410, 0x900},
      {"entry in the second section; DLL and 64-bit", MakePE(64, two, 0x2004, 0x8664, 0x2022, 240, 0x900), 1, 1, 1, 1, 0,
       0x604, 0x900},
      {"machine 0x014C is not 64-bit, 0x0200 is", MakePE(64, two, 0x2004, 0x0200, 0x0102, 224, 0x900), 1, 1, 0, 1, 0, 0x604, 0x900},
      {"entry in no section: offset 0, overlay still set", MakePE(64, two, 0x9000, 0x014C, 0x0102, 224, 0x900), 1, 1, 0, 0,
       0, 0, 0x900},
      {"50 sections: no entry point and no overlay", many, 1, 1, 0, 0, 0, 0, 0},
      {"a section near 4 GiB does not wrap around the entry",
       MakePE(64, {{0x20, 0xFFFFFFF0, 0x10, 0x100}, {0x100, 0x5, 0x10, 0x200}}, 0x8, 0x014C, 0x0102, 224, 0x1000), 1, 1, 0,
       0, 0, 0x203, 0x210},
      {"entry point offset beyond the file reads nothing",
       MakePE(64, {{0x1000, 0x1000, 0x100, 0x7FFFFF00}}, 0x1010, 0x014C, 0x0102, 224, 0x800), 1, 1, 0, 0, 0, 0x7FFFFF10,
       0x80000000},
      {"section table beyond the head is read as zeros", MakePE(1900, two, 0x1010, 0x014C, 0x0102, 224, 3000), 1, 1, 0, 0, 0, 0,
       0},
  };
  TFileScanner sc;  // one scanner for all rows: nothing may stay from the file before
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool ok = false;
    TYTKFileInfo fi = Scan(r.bytes, sc, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fi.IsMZ, r.mz);
    EXPECT_EQ(fi.IsPE, r.pe);
    EXPECT_EQ(fi.IsDLL, r.dll);
    EXPECT_EQ(fi.IsPE64, r.pe64);
    EXPECT_EQ(fi.IsOLE, r.ole);
    EXPECT_EQ(fi.EntryPointOffset, r.entry);
    EXPECT_EQ(fi.OverlayOffset, r.overlay);
  }
}

TEST(FileFacts, BuffersHoldTheWindowsAndAreClearedForTheNextFile) {
  const std::vector<Section> two = {{0x1000, 0x1000, 0x200, 0x400}, {0x800, 0x2000, 0x300, 0x600}};
  std::string pe = MakePE(64, two, 0x1010, 0x8664, 0x2022, 224, 0x1000);
  for (size_t i = 0x410; i < 0x1000; ++i) pe[i] = static_cast<char>(i);
  TFileScanner sc;
  bool ok = false;
  Scan(pe, sc, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(0, std::memcmp(sc.EntryPointBuffer.data(), pe.data() + 0x410, 0x1000 - 0x410));
  EXPECT_EQ(0, std::memcmp(sc.OverlayBuffer.data(), pe.data() + 0x900, 128));
  EXPECT_EQ(sc.FileHeader[0], 0x64);
  EXPECT_EQ(sc.OptionalHeader[16], 0x10);  // the entry point field
  EXPECT_EQ(sc.FileInfo.IsDLL, 1);

  // No overlay: OverlayOffset equals Size and the overlay buffer is zero.
  std::string exact = MakePE(64, two, 0x1010, 0x014C, 0x0102, 224, 0x900);
  Scan(exact, sc, &ok);
  EXPECT_EQ(sc.FileInfo.OverlayOffset, 0x900u);
  EXPECT_EQ(sc.FileInfo.Size, 0x900);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sc.OverlayBuffer.data()), 128), std::string(128, '\0'));

  // A text file after the DLL: no flag and no buffer survives.
  Scan("just some text\r\n", sc, &ok);
  EXPECT_EQ(sc.FileInfo.IsDLL, 0);
  EXPECT_EQ(sc.FileInfo.IsPE, 0);
  EXPECT_EQ(sc.FileInfo.EntryPointOffset, 0);
  EXPECT_EQ(sc.FileHeader[0], 0);
  EXPECT_EQ(sc.EntryPointBuffer[0], 0);
  EXPECT_EQ(sc.HeadBuffer[16], 0);
}

TEST(FileFacts, UnreadableAndHugeFilesGiveFalse) {
  ytktest::TempDir dir;
  TFileScanner sc;
  EXPECT_FALSE(sc.ScanFile(dir.File("missing.bin")));
  EXPECT_EQ(sc.FileInfo.FileName, "missing.bin");
  EXPECT_FALSE(sc.ScanFile(dir.Path())) << "a folder is not a file";
  // 3 GiB, sparse: the size alone decides, nothing is read.
  std::string big = dir.File("big.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(big, "x"));
  std::error_code ec;
  std::filesystem::resize_file(big, 3ull << 30, ec);
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  EXPECT_FALSE(sc.ScanFile(big));
  std::filesystem::resize_file(big, (2ull << 30) - 1, ec);
  EXPECT_TRUE(sc.ScanFile(big)) << "2 GiB - 1 is still scanned";
  EXPECT_EQ(sc.FileInfo.Size, 0x7FFFFFFF);
}

// The facts read windows that may cross or lie past a file's end; the file, memory and
// borrowed forms all answer those reads alike.
TEST(FileReader, ReadsAroundTheEndOfAFile) {
  ytktest::TempDir dir;
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const std::string path = dir.File("five.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, bytes));
  struct Row { uint64_t offset; uint32_t len, got; };
  const Row rows[] = {{0, 2000, 2000}, {3000, 2000, 2000}, {4000, 2000, 1000}, {4999, 10, 1},
                      {5000, 200, 0}, {10000, 200, 0}, {1ull << 40, 16, 0}};
  std::unique_ptr<TReadFile> forms[] = {OpenReadFile(path, TFileShare::kRead), MemoryReadFile(ByteView(bytes)),
                                        BorrowedReadFile(ByteView(bytes))};
  for (size_t f = 0; f < 3; ++f) {
    ASSERT_TRUE(forms[f]) << f;
    uint64_t size = 0;
    EXPECT_TRUE(forms[f]->GetSize(&size));
    EXPECT_EQ(size, bytes.size());
    for (const Row& r : rows) {
      SCOPED_TRACE(std::to_string(f) + " at " + std::to_string(r.offset));
      std::string buf(r.len, '\x55');
      uint32_t got = 99;
      EXPECT_TRUE(forms[f]->ReadAt(r.offset, buf.data(), r.len, &got));
      ASSERT_EQ(got, r.got);
      EXPECT_EQ(buf.substr(0, got), bytes.substr(static_cast<size_t>(std::min<uint64_t>(r.offset, bytes.size())), got));
    }
  }
}

}  // namespace

// Files read whole share memory from one open to the next: files open at the same time must
// each keep their own bytes, and a file after a larger or a smaller one shows only its own.
TEST(FileReader, FilesReadWholeOneAfterAnotherAndAtOnceKeepTheirOwnBytes) {
  ytktest::TempDir dir;
  auto write = [&dir](const std::string& name, size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 31 + (i >> 9));
    EXPECT_TRUE(ytktest::WriteFileBytes(dir.File(name), s));
    return s;
  };
  const std::string a = write("a", 300000, 1), b = write("b", 100000, 2), c = write("c", 70000, 3),
                    d = write("d", 500000, 4), e = write("e", 5, 5);
  const auto always = [](ByteView) { return true; };
  auto open = [&](const std::string& name) { return OpenScanFile(dir.File(name), 1u << 20, always); };
  auto viewIs = [](TScanFile* f, const std::string& bytes) {
    const TFileView* v = f ? f->View() : nullptr;
    return v && v->View().Chars() == bytes;
  };
  {
    auto fa = open("a");
    auto fb = open("b");  // while a is open
    EXPECT_TRUE(viewIs(fa.get(), a));
    EXPECT_TRUE(viewIs(fb.get(), b));
    fb.reset();
    auto fc = open("c");  // after b, while a is open
    EXPECT_TRUE(viewIs(fc.get(), c));
    EXPECT_TRUE(viewIs(fa.get(), a));
  }
  for (const auto& [name, bytes] : {std::pair{"c", &c}, {"d", &d}, {"e", &e}, {"a", &a}}) {
    SCOPED_TRACE(name);
    auto f = open(name);
    EXPECT_TRUE(viewIs(f.get(), *bytes));
    uint8_t tail[8];
    uint32_t got = 0;
    ASSERT_TRUE(f->File().ReadAt(bytes->size() - 3, tail, sizeof tail, &got));
    EXPECT_EQ(got, 3u);
  }
}

// The scan's one open serves the facts from the bytes it read first (and from the whole file
// when told to): the facts must be those of reading the file window by window, at every size
// around the windows and the first read's length, and the view must be the file.
TEST(FileReader, TheScansOneOpenGivesTheSameFactsAndTheWholeFile) {
  ytktest::TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  auto pattern = [](size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return s;
  };
  for (size_t n : {size_t{0}, size_t{1}, size_t{1999}, size_t{2000}, size_t{5100}, size_t{10100}, size_t{10200},
                   size_t{12287}, size_t{12288}, size_t{12289}, size_t{14300}, size_t{300000}})
    files.push_back({"plain" + std::to_string(n), pattern(n, static_cast<uint32_t>(n))});
  files.push_back({"pe", MakePE(128, {{0x1000, 0x1000, 0x3000, 0x400}}, 0x1010, 0x014C, 0x0102, 224, 30000)});
  files.push_back({"zip", "PK\x03\x04" + pattern(20000, 7)});
  const auto always = [](ByteView) { return true; };
  const auto zipOnly = [](ByteView head) { return head.size() >= 2 && head.data()[0] == 'P' && head.data()[1] == 'K'; };
  for (const auto& [name, bytes] : files) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(ytktest::WriteFileBytes(path, bytes));
    TFileScanner byWindows;
    ASSERT_TRUE(byWindows.ScanFile(path));
    struct Way {
      const char* name;
      uint64_t wholeBytes;
      TWholeReadTest wholeIf;
    };
    const Way ways[] = {{"never whole", 0, nullptr},
                        {"whole when the start says so", 1u << 20, zipOnly},
                        {"always whole", 1u << 20, always},
                        {"too large to be whole", 100, always}};
    for (const Way& w : ways) {
      SCOPED_TRACE(name + ", " + w.name);
      std::unique_ptr<TScanFile> opened = OpenScanFile(path, w.wholeBytes, w.wholeIf);
      ASSERT_TRUE(opened);
      TFileScanner once;
      ASSERT_TRUE(once.ScanReadFile(opened->File(), path));
      const TYTKFileInfo &a = once.FileInfo, &b = byWindows.FileInfo;
      EXPECT_EQ(std::tie(a.FileName, a.Size, a.IsMZ, a.IsPE, a.IsDLL, a.IsPE64, a.IsOLE, a.EntryPointOffset,
                         a.OverlayOffset, a.HeadSum, a.TailSum, a.Sum5000, a.Sum10000),
                std::tie(b.FileName, b.Size, b.IsMZ, b.IsPE, b.IsDLL, b.IsPE64, b.IsOLE, b.EntryPointOffset,
                         b.OverlayOffset, b.HeadSum, b.TailSum, b.Sum5000, b.Sum10000));
      EXPECT_EQ(once.HeadBuffer, byWindows.HeadBuffer);
      EXPECT_EQ(once.TailBuffer, byWindows.TailBuffer);
      EXPECT_EQ(once.Buffer5000, byWindows.Buffer5000);
      EXPECT_EQ(once.Buffer10000, byWindows.Buffer10000);
      EXPECT_EQ(once.EntryPointBuffer, byWindows.EntryPointBuffer);
      EXPECT_EQ(once.OverlayBuffer, byWindows.OverlayBuffer);
      // Reads past the end answer nothing, as the file does.
      uint8_t b4[4];
      uint32_t got = 7;
      EXPECT_TRUE(opened->File().ReadAt(bytes.size(), b4, 4, &got));
      EXPECT_EQ(got, 0u);
      const TFileView* view = opened->View();
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(view->View().Chars() == bytes);
    }
  }
}
