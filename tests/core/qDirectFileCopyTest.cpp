// The raw-volume copy's core: the system's cluster map, the copy of extents, and the FAT and
// NTFS readers on images that Debian's mkfs tools make at test time. mtools and ntfs-3g's tools
// put the files in and, independently of the code under test, name the clusters they took.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/runtime/ByteView.h"
#include "core/files/qDirectFileCopy.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// A RETRIEVAL_POINTERS_BUFFER as the system fills it: count, start 0, (next VCN, LCN) pairs.
std::string RetrievalBuffer(const std::vector<std::pair<int64_t, int64_t>>& nextAndLcn, uint32_t count,
                            uint64_t start = 0) {
  std::string b;
  PutU32(b, count);
  PutU32(b, 0);
  PutU64(b, start);
  for (const auto& [next, lcn] : nextAndLcn) {
    PutU64(b, static_cast<uint64_t>(next));
    PutU64(b, static_cast<uint64_t>(lcn));
  }
  return b;
}

TEST(RetrievalPointersTest, MapsAreReadOrRefused) {
  struct Row {
    const char* name;
    std::string buffer;
    bool ok;
    std::vector<TFileExtent> extents;
  };
  const Row rows[] = {
      {"two extents in file order", RetrievalBuffer({{3, 100}, {5, 40}}, 2), true, {{100, 3}, {40, 2}}},
      {"no extent", RetrievalBuffer({}, 0), false, {}},
      {"count beyond the buffer", RetrievalBuffer({{3, 100}}, 2), false, {}},
      {"start other than 0", RetrievalBuffer({{3, 100}}, 1, 1), false, {}},
      {"virtual clusters that do not rise", RetrievalBuffer({{3, 100}, {3, 200}}, 2), false, {}},
      {"virtual clusters that go back", RetrievalBuffer({{3, 100}, {1, 200}}, 2), false, {}},
      {"sparse or compressed extent (LCN -1)", RetrievalBuffer({{3, 100}, {5, -1}}, 2), false, {}},
      {"header cut short", std::string(12, '\0'), false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<TFileExtent> got{{9, 9}};
    EXPECT_EQ(ReadRetrievalPointers(ByteView(r.buffer), &got), r.ok);
    ASSERT_EQ(got.size(), r.extents.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Lcn, r.extents[i].Lcn);
      EXPECT_EQ(got[i].ClusterCount, r.extents[i].ClusterCount);
    }
  }
}

TEST(DirectCopyLimitsTest, SizesAndPathForms) {
  const std::pair<uint64_t, bool> sizes[] = {{0, false},        {4095, false},     {4096, true},
                                             {20971520, true},  {20971521, false}, {uint64_t{1} << 33, false}};
  for (const auto& [size, ok] : sizes) EXPECT_EQ(DirectCopySizeAllowed(size), ok) << size;
  const std::pair<const char*, bool> paths[] = {
      {"C:\\Windows\\x.dll", true}, {"d:\\a", true},           {"C:\\", false},        {"C:x.dll", false},
      {"\\\\?\\C:\\x.dll", false},  {"\\\\srv\\share\\x", false}, {"\\\\.\\C:\\x", false}, {"1:\\x", false},
      {"", false}};
  for (const auto& [path, ok] : paths) EXPECT_EQ(IsDriveLetterPath(path), ok) << path;
}

// A made-up volume: a FAT16-sized boot sector over a buffer, so extents can point anywhere.
struct SmallVolume {
  SmallVolume() : bytes(64 * 1024, '\0') {
    layout.Kind = TVolumeKind::kNtfs;
    layout.BytesPerSector = 512;
    layout.ClusterSize = 1024;
    layout.VolumeBytes = bytes.size();
    layout.ClusterCount = bytes.size() / 1024;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / 1024);  // each cluster its number
  }
  std::string bytes;
  TVolumeLayout layout;
};

TEST(CopyExtentsTest, DamagedMapsYieldNothing) {
  SmallVolume v;
  TByteViewVolume src{ByteView(v.bytes)};
  struct Row {
    const char* name;
    std::vector<TFileExtent> extents;
    uint64_t size;
  };
  const Row rows[] = {
      {"empty map", {}, 3000},
      {"past the volume's end", {{62, 3}}, 3000},
      {"cluster named twice (a loop)", {{10, 2}, {11, 2}}, 3000},
      {"same extent twice", {{10, 2}, {10, 2}}, 2000},
      {"map shorter than the file", {{10, 2}}, 3000},
      {"extent without clusters", {{10, 0}, {11, 3}}, 3000},
      {"cluster number that overflows", {{UINT64_MAX - 1, 2}}, 2000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int calls = 0;
    EXPECT_FALSE(CopyExtents(src, v.layout, r.extents, r.size, r.size, [&](const uint8_t*, size_t) {
      ++calls;
      return true;
    }));
    EXPECT_EQ(calls, 0);
  }
}

TEST(CopyExtentsTest, FragmentsInFileOrderZerosPastValidSizeAndRefusingSink) {
  SmallVolume v;
  TByteViewVolume src{ByteView(v.bytes)};
  std::string out;
  auto append = [&](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  // Extents 20, 21 then 5: file order, not volume order.
  ASSERT_TRUE(CopyExtents(src, v.layout, {{20, 2}, {5, 1}}, 2500, 2500, append));
  ASSERT_EQ(out.size(), 2500u);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(out[1023], 20);
  EXPECT_EQ(out[1024], 21);
  EXPECT_EQ(out[2048], 5);
  EXPECT_EQ(out[2499], 5);

  // Bytes beyond what was written read as zeros.
  out.clear();
  ASSERT_TRUE(CopyExtents(src, v.layout, {{20, 3}}, 2500, 1100, append));
  EXPECT_EQ(out.substr(0, 1024), std::string(1024, 20));
  EXPECT_EQ(out.substr(1024, 76), std::string(76, 21));
  EXPECT_EQ(out.substr(1100), std::string(1400, '\0'));

  int calls = 0;
  EXPECT_FALSE(CopyExtents(src, v.layout, {{20, 3}}, 2500, 2500, [&](const uint8_t*, size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

TEST(BootSectorTest, RefusesWhatIsNeitherFatNorNtfs) {
  std::string bs(512, '\0');
  TVolumeLayout l;
  EXPECT_FALSE(ParseBootSector(ByteView(bs), &l)) << "zeros";
  bs[510] = 0x55;
  bs[511] = static_cast<char>(0xAA);
  EXPECT_FALSE(ParseBootSector(ByteView(bs), &l)) << "signature alone";
  bs.replace(3, 8, "EXFAT   ");
  EXPECT_FALSE(ParseBootSector(ByteView(bs), &l)) << "exFAT keeps its fields elsewhere";
  EXPECT_FALSE(ParseBootSector(ByteView(bs.substr(0, 100)), &l)) << "short";
}

#ifndef _WIN32
// The images are made by the host's tools; the Windows tree has none of them.

struct ToolResult {
  int rc = -1;
  std::string out;
};

ToolResult Shell(const std::string& cmd) {
  ToolResult r;
  // The tools read the UTF-8 names of the tests by the locale.
  FILE* p = popen(("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.rc = pclose(p);
  return r;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

std::string RetrievalBuffer(const std::vector<TFileExtent>& extents) {
  std::vector<std::pair<int64_t, int64_t>> pairs;
  int64_t vcn = 0;
  for (const TFileExtent& e : extents) {
    vcn += static_cast<int64_t>(e.ClusterCount);
    pairs.emplace_back(vcn, static_cast<int64_t>(e.Lcn));
  }
  return RetrievalBuffer(pairs, static_cast<uint32_t>(pairs.size()));
}

// Reproducible bytes per file.
std::string Content(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// An image file read through the stdio API, counting the reads; Patches change bytes as read.
class ImageVolume final : public IVolumeSource {
 public:
  explicit ImageVolume(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (f_ && std::fseek(f_, 0, SEEK_END) == 0) size_ = static_cast<uint64_t>(std::ftell(f_));
  }
  ~ImageVolume() override {
    if (f_) std::fclose(f_);
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t off, void* buffer, size_t len) override {
    if (!f_ || !InBounds(size_, off, len) || std::fseek(f_, static_cast<long>(off), SEEK_SET) != 0 ||
        std::fread(buffer, 1, len, f_) != len)
      return false;
    for (const auto& [at, bytes] : Patches) {
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (at + i >= off && at + i < off + len) static_cast<char*>(buffer)[at + i - off] = bytes[i];
      }
    }
    Reads.emplace_back(off, len);
    return true;
  }
  std::map<uint64_t, std::string> Patches;
  std::vector<std::pair<uint64_t, size_t>> Reads;

 private:
  FILE* f_;
  uint64_t size_ = 0;
};

struct ImageFileCase {
  const char* image;  // "fat" or "ntfs"
  const char* path;   // on the volume, as looked up
  const char* tool;   // as the tools name it
  size_t size;
  uint32_t seed;
};

// Every file the images hold. The fragmented ones are made so: on FAT32 by filling a freed gap
// after the allocation hint is reset, on NTFS by growing a copied file over a neighbour.
const ImageFileCase kFiles[] = {
    {"fat", "\\s19.bin", "/s19.bin", 19, 1},
    {"fat", "\\Ten Thousand Bytes.bin", "/Ten Thousand Bytes.bin", 10000, 2},
    {"fat", "\\sub\\Fragmented file.bin", "/sub/Fragmented file.bin", 20000, 3},
    {"ntfs", "\\s19.bin", "/s19.bin", 19, 4},
    {"ntfs", "\\ten thousand bytes.bin", "/ten thousand bytes.bin", 10000, 5},
    {"ntfs", "\\frag.bin", "/frag.bin", 20000, 6},
    // mkntfs makes only the root and $Extend; a file inside $Extend walks one folder level.
    {"ntfs", "\\$Extend\\inner.bin", "/$Extend/inner.bin", 10000, 7},
};

// Files named with a character the ANSI page lacks, each beside a twin the system's best fit
// would take for it. The walk is given the name text ("<U+014D>" for that character).
struct TwinCase {
  const char* image;
  const char* tool;  // UTF-8, as the tools name it
  uint32_t seed;
};
const TwinCase kTwins[] = {
    {"fat", "/\xC5\x8D\xC5\x8D\xC5\x8D folder/locked.bin", 40},  // "ōōō folder"
    {"fat", "/ooo folder/locked.bin", 41},
    {"ntfs", "/\xC5\x8D\xC5\x8D\xC5\x8D locked.bin", 42},
    {"ntfs", "/ooo locked.bin", 43},
    {"ntfs", "/\xD0\xB4\xD0\xBE\xD0\xBC.bin", 44},  // "дом.bin": the page carries it
};

class RawVolumeImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ytktest::TempDir();
    ready_ = MakeFat() && MakeNtfs();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "making the images failed (tools/bootstrap installs dosfstools, mtools and ntfs-3g): "
                        << log_;
  }

  static std::string Image(const std::string& kind) { return dir_->File(kind + ".img"); }

  // The clusters the tools allocated, as logical clusters of the system's map.
  static std::vector<TFileExtent> ToolExtents(const ImageFileCase& c) {
    std::vector<TFileExtent> out;
    if (std::string(c.image) == "fat") {
      // "::/sub/f.bin <5-6> <9-11>"
      ToolResult r = Shell("mshowfat -i " + Q(Image("fat")) + " " + Q(std::string("::") + c.tool));
      for (size_t at = r.out.find('<'); at != std::string::npos; at = r.out.find('<', at + 1)) {
        char* end = nullptr;
        const uint64_t a = std::strtoull(r.out.c_str() + at + 1, &end, 10);
        const uint64_t b = *end == '-' ? std::strtoull(end + 1, nullptr, 10) : a;
        out.push_back({a - 2, b - a + 1});
      }
    } else {
      // After "Runlist:" and its heading, one line per run: VCN, LCN and length in hex.
      ToolResult r = Shell("ntfsinfo -v -F " + Q(c.tool) + " " + Q(Image("ntfs")));
      size_t at = r.out.find("Runlist:");
      if (at == std::string::npos) return out;
      at = r.out.find('\n', at);
      while (at != std::string::npos) {
        const char* p = r.out.c_str() + at + 1;
        char* end = nullptr;
        uint64_t v[3];
        int n = 0;
        for (; n < 3; ++n) {
          while (*p == ' ' || *p == '\t') ++p;
          if (p[0] != '0' || p[1] != 'x') break;
          v[n] = std::strtoull(p + 2, &end, 16);
          p = end;
        }
        if (n < 3) break;
        out.push_back({v[1], v[2]});
        at = r.out.find('\n', at + 1);
      }
    }
    return out;
  }

  static bool Run(const std::string& cmd) {
    ToolResult r = Shell(cmd);
    if (r.rc != 0) log_ += cmd + ": " + r.out + "\n";
    return r.rc == 0;
  }
  static bool Put(const ImageFileCase& c, const std::string& as, const std::string& content) {
    const std::string src = dir_->File("src.bin");
    if (!ytktest::WriteFileBytes(src, content)) return false;
    if (std::string(c.image) == "fat") return Run("mcopy -o -i " + Q(Image("fat")) + " " + Q(src) + " " + Q("::" + as));
    return Run("ntfscp -f " + Q(Image("ntfs")) + " " + Q(src) + " " + Q(as));
  }

  // FAT32 needs 65525 clusters: with 4 KiB clusters a 300 MB image, kept sparse.
  static bool MakeFat() {
    const std::string img = Image("fat");
    if (!Run("mkfs.fat -F 32 -S 512 -s 8 -C " + Q(img) + " 300000")) return false;
    const ImageFileCase& a = kFiles[0];
    if (!Put(a, "/s19.bin", Content(a.size, a.seed)) || !Put(kFiles[1], kFiles[1].tool, Content(10000, 2)))
      return false;
    if (!Run("mmd -i " + Q(img) + " ::/sub") || !Put(a, "/gap.bin", Content(8192, 90)) ||
        !Put(a, "/after.bin", Content(8192, 91)) || !Run("mdel -i " + Q(img) + " ::/gap.bin"))
      return false;
    // mtools allocates after its FSInfo hint; "unknown" makes it search from the start.
    FILE* f = std::fopen(img.c_str(), "r+b");
    if (!f) return false;
    unsigned char bs[512];
    bool ok = std::fread(bs, 1, sizeof bs, f) == sizeof bs;
    const long fsinfo = (bs[48] | (bs[49] << 8)) * 512L;
    const unsigned char unknown[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ok = ok && std::fseek(f, fsinfo + 0x1EC, SEEK_SET) == 0 && std::fwrite(unknown, 1, 4, f) == 4;
    ok = std::fclose(f) == 0 && ok;
    const ImageFileCase& frag = kFiles[2];
    if (!ok || !Put(frag, frag.tool, Content(frag.size, frag.seed))) return false;
    for (const TwinCase& t : kTwins) {
      if (std::string(t.image) != "fat") continue;
      const std::string tool = t.tool;
      if (!Run("mmd -i " + Q(img) + " " + Q("::" + tool.substr(0, tool.rfind('/')))) ||
          !Put(kFiles[0], t.tool, Content(5000, t.seed)))
        return false;
    }
    return true;
  }

  static bool MakeNtfs() {
    const std::string img = Image("ntfs");
    if (!Run("truncate -s 8M " + Q(img)) || !Run("mkntfs -F -f -q -c 4096 " + Q(img))) return false;
    for (int i = 3; i < 7; ++i) {
      const ImageFileCase& c = kFiles[i];
      if (i == 5) {
        // Two clusters first, a neighbour behind them, then the whole file over the first.
        if (!Put(c, c.tool, Content(8192, 92)) || !Put(c, "/neighbour.bin", Content(8192, 93))) return false;
      }
      if (!Put(c, c.tool, Content(c.size, c.seed))) return false;
    }
    // Enough names that the root folder's index needs several blocks.
    for (int i = 0; i < 40; ++i) {
      if (!Put(kFiles[3], "/filler with a long name " + std::to_string(i) + ".txt", "x")) return false;
    }
    for (const TwinCase& t : kTwins)
      if (std::string(t.image) == "ntfs" && !Put(kFiles[3], t.tool, Content(5000, t.seed))) return false;
    return true;
  }

  static ytktest::TempDir* dir_;
  static bool ready_;
  static std::string log_;
};

ytktest::TempDir* RawVolumeImageTest::dir_ = nullptr;
bool RawVolumeImageTest::ready_ = false;
std::string RawVolumeImageTest::log_;

std::string CopyOf(IVolumeSource& v, const TVolumeLayout& l, const TVolumeFile& f, bool* ok) {
  std::string out;
  *ok = CopyVolumeFile(v, l, f, [&](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  return out;
}

TEST_F(RawVolumeImageTest, LayoutsOfBothImages) {
  ImageVolume fat(Image("fat")), ntfs(Image("ntfs"));
  TVolumeLayout l;
  ASSERT_TRUE(ReadVolumeLayout(fat, &l));
  EXPECT_EQ(l.Kind, TVolumeKind::kFat32);
  EXPECT_EQ(l.ClusterSize, 4096u);
  // The data area found independently: where the bytes of a file lie in the image, less its
  // clusters before them as the tool names them.
  // The files lie near the start; the 300 MB image is read only that far.
  std::string image(4u << 20, '\0');
  ASSERT_TRUE(fat.ReadAt(0, image.data(), image.size()));
  const size_t at = image.find(Content(10000, 2).substr(0, 4096));
  ASSERT_NE(at, std::string::npos);
  const std::vector<TFileExtent> ext = ToolExtents(kFiles[1]);
  ASSERT_FALSE(ext.empty());
  EXPECT_EQ(l.DataStart, at - ext[0].Lcn * 4096);
  EXPECT_GT(l.DataStart, l.FatOffset + l.FatBytes) << "behind the reserved sectors and both FATs";

  ASSERT_TRUE(ReadVolumeLayout(ntfs, &l));
  EXPECT_EQ(l.Kind, TVolumeKind::kNtfs);
  EXPECT_EQ(l.ClusterSize, 4096u);
  EXPECT_EQ(l.DataStart, 0u);
  EXPECT_EQ(l.MftRecordSize, 1024u);
}

TEST_F(RawVolumeImageTest, FilesAreFoundAndCopiedByteExact) {
  for (const ImageFileCase& c : kFiles) {
    SCOPED_TRACE(std::string(c.image) + " " + c.path);
    ImageVolume v(Image(c.image));
    TVolumeLayout l;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    const std::string want = Content(c.size, c.seed);
    const std::vector<TFileExtent> tool = ToolExtents(c);
    if (c.size == 20000) {
      EXPECT_GE(tool.size(), 2u) << "the fixture is meant to be fragmented";
    }

    // Through the volume's own folders and runs.
    TVolumeFile f;
    ASSERT_TRUE(LocateVolumeFile(v, l, c.path, &f));
    EXPECT_EQ(f.Size, c.size);
    if (!tool.empty()) {
      ASSERT_EQ(f.Extents.size(), tool.size());
      for (size_t i = 0; i < tool.size(); ++i) {
        EXPECT_EQ(f.Extents[i].Lcn, tool[i].Lcn) << i;
        EXPECT_EQ(f.Extents[i].ClusterCount, tool[i].ClusterCount) << i;
      }
    } else {
      EXPECT_TRUE(f.Resident) << "a 19-byte NTFS file lives in its record";
    }
    bool ok = false;
    EXPECT_EQ(CopyOf(v, l, f, &ok), want);
    EXPECT_TRUE(ok);

    // Through the map the system gives, as the Windows half receives it.
    if (!tool.empty()) {
      const std::string buffer = RetrievalBuffer(tool);
      std::vector<TFileExtent> extents;
      ASSERT_TRUE(ReadRetrievalPointers(ByteView(buffer), &extents));
      std::string out;
      EXPECT_TRUE(CopyExtents(v, l, extents, c.size, c.size, [&](const uint8_t* p, size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        return true;
      }));
      EXPECT_EQ(out, want);
    }
  }
}

// Names in any letter case are found; what is not a plain file at that path is not.
TEST_F(RawVolumeImageTest, PathsThatNameAPlainFile) {
  struct Row {
    const char* image;
    const char* path;
    bool found;
  } rows[] = {
      {"fat", "/SUB/fragmented FILE.BIN", true}, {"fat", "\\S19.BIN", true},
      {"ntfs", "/FRAG.bin", true},               {"ntfs", "\\$extend\\INNER.BIN", true},
      {"fat", "\\missing.bin", false},           {"fat", "\\sub", false},
      {"fat", "\\s19.bin\\x", false},            {"fat", "\\sub\\..\\s19.bin", false},
      {"fat", "", false},                        {"fat", "\\gap.bin", false},
      {"ntfs", "\\missing.bin", false},          {"ntfs", "\\$Extend", false},
      {"ntfs", "\\$Extend\\$Quota", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.image) + " " + r.path);
    ImageVolume v(Image(r.image));
    TVolumeLayout l;
    TVolumeFile f;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    EXPECT_EQ(LocateVolumeFile(v, l, r.path, &f), r.found);
  }
}

// A locked file whose path holds a character the page lacks is found by its name text and gives
// its own bytes, not its twin's; the '?' a lossy read would make names nothing.
TEST_F(RawVolumeImageTest, NamesOutsideThePageAreFoundExactly) {
  struct Row {
    const char* image;
    std::string path;
    int seed;  // 0: not found
  } rows[] = {
      {"fat", "\\<U+014D><U+014D><U+014D> folder\\locked.bin", 40},
      {"fat", "\\<U+014D><U+014D><U+014D> FOLDER\\LOCKED.BIN", 40},
      {"fat", "\\ooo folder\\locked.bin", 41},
      {"fat", "\\??? folder\\locked.bin", 0},
      {"ntfs", "\\<U+014D><U+014D><U+014D> locked.bin", 42},
      {"ntfs", "\\ooo locked.bin", 43},
      {"ntfs", "\\??? locked.bin", 0},
      {"ntfs", "\\" + ToAnsi("\xD0\xB4\xD0\xBE\xD0\xBC.bin"), 44},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.image) + " " + r.path);
    ImageVolume v(Image(r.image));
    TVolumeLayout l;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    TVolumeFile f;
    ASSERT_EQ(LocateVolumeFile(v, l, r.path, &f), r.seed != 0);
    if (r.seed == 0) continue;
    bool ok = false;
    EXPECT_EQ(CopyOf(v, l, f, &ok), Content(5000, static_cast<uint32_t>(r.seed)));
    EXPECT_TRUE(ok);
  }
}

TEST_F(RawVolumeImageTest, TenThousandBytesAreThreeClusterReads) {
  for (const char* image : {"fat", "ntfs"}) {
    SCOPED_TRACE(image);
    const ImageFileCase& c = std::string(image) == "fat" ? kFiles[1] : kFiles[4];
    ImageVolume v(Image(image));
    TVolumeLayout l;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    const std::vector<TFileExtent> extents = ToolExtents(c);
    ASSERT_EQ(extents.size(), 1u);
    v.Reads.clear();
    std::vector<size_t> writes;
    ASSERT_TRUE(CopyExtents(v, l, extents, 10000, 10000, [&](const uint8_t*, size_t n) {
      writes.push_back(n);
      return true;
    }));
    EXPECT_EQ(writes, (std::vector<size_t>{4096, 4096, 1808}));
    ASSERT_EQ(v.Reads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(v.Reads[i].first, l.DataStart + (extents[0].Lcn + i) * 4096);
      EXPECT_EQ(v.Reads[i].second, 4096u);
    }
  }
}

// The FAT entry of cluster N lies at FatOffset + 4N.
TEST_F(RawVolumeImageTest, DamagedFatChainsAreRefused) {
  const ImageFileCase& c = kFiles[2];
  const std::vector<TFileExtent> tool = ToolExtents(c);
  ASSERT_GE(tool.size(), 2u);
  const uint32_t first = static_cast<uint32_t>(tool[0].Lcn + 2);
  struct Row {
    const char* name;
    uint32_t cluster;  // whose entry is changed
    uint32_t value;
  };
  const Row rows[] = {
      {"chain loops back to its start", first, first},
      {"chain ends early", first, 0x0FFFFFFF},
      {"free cluster in the chain", first, 0},
      {"bad cluster in the chain", first, 0x0FFFFFF7},
      {"link past the last cluster", first, 0x0FFFFFF0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ImageVolume v(Image("fat"));
    TVolumeLayout l;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    std::string entry;
    PutU32(entry, r.value);
    v.Patches[l.FatOffset + 4ull * r.cluster] = entry;
    TVolumeFile f;
    EXPECT_FALSE(LocateVolumeFile(v, l, c.path, &f));
  }
}

TEST_F(RawVolumeImageTest, DamagedNtfsRecordsAreRefused) {
  const ImageFileCase& c = kFiles[4];
  std::string image;
  ASSERT_TRUE(ytktest::ReadFileBytes(Image("ntfs"), image));
  const std::vector<TFileExtent> tool = ToolExtents(c);
  ASSERT_EQ(tool.size(), 1u);
  // The file's record: the one holding its name; its run list is the single run the tool named
  // (header 0x21 or 0x22: one length byte, a two-byte cluster number here).
  std::string name16;
  for (char ch : std::string("ten thousand bytes.bin")) name16 += std::string{ch, '\0'};
  const size_t nameAt = image.find(name16);
  ASSERT_NE(nameAt, std::string::npos);
  const size_t rec = nameAt - nameAt % 1024;
  std::string run;
  run += '\x21';
  run += static_cast<char>(tool[0].ClusterCount);
  PutU16(run, static_cast<uint16_t>(tool[0].Lcn));
  const size_t runAt = image.find(run, rec);
  ASSERT_TRUE(runAt != std::string::npos && runAt < rec + 1024) << "run list not where expected";

  struct Row {
    const char* name;
    size_t at;
    std::string bytes;
  };
  std::string pastEnd = "\x21";
  pastEnd += static_cast<char>(tool[0].ClusterCount);
  PutU16(pastEnd, 0x7FFF);  // the volume has 2048 clusters
  const Row rows[] = {
      {"run past the volume's end", runAt, pastEnd},
      {"sparse run", runAt, std::string("\x01", 1) + static_cast<char>(tool[0].ClusterCount) + std::string(2, '\0')},
      {"run list without clusters", runAt, std::string(1, '\0')},
      {"torn record (update sequence broken)", rec + 510, "\x12\x34"},
      {"record not a file record", rec, "BAAD"},
      {"attribute longer than the record", runAt - 64 + 4, "\xff\xff\x00\x00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ImageVolume v(Image("ntfs"));
    TVolumeLayout l;
    ASSERT_TRUE(ReadVolumeLayout(v, &l));
    v.Patches[r.at] = r.bytes;
    TVolumeFile f;
    EXPECT_FALSE(LocateVolumeFile(v, l, c.path, &f));
  }
  // Unchanged, the same lookup succeeds: the rows fail for their damage alone.
  ImageVolume v(Image("ntfs"));
  TVolumeLayout l;
  TVolumeFile f;
  ASSERT_TRUE(ReadVolumeLayout(v, &l));
  EXPECT_TRUE(LocateVolumeFile(v, l, c.path, &f));
}

#endif  // !_WIN32

}  // namespace
}  // namespace ytk
