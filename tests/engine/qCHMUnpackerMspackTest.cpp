// The compiled-help reader and its LZX decoder against libmspack's help-file decompressor: the
// compiler-made fixture, built containers with every block kind, reset intervals other than
// the window and the call translation, and damaged streams wherever libmspack still decodes.
// Native tree only: there is no mingw build of libmspack.
#ifdef YTK_HAVE_MSPACK

#include <gtest/gtest.h>
#include <mspack.h>

#include "archive/ArcCommon.h"
#include "common/TestUtil.h"
#include "engine/ChmTestWriter.h"
#include "engine/unpack/qCHMUnpacker.h"

namespace ytk {
namespace {

// libmspack's view of one container written to a file.
class Mspack {
 public:
  Mspack() : chmd_(mspack_create_chm_decompressor(nullptr)) {}
  // Members are destroyed after this body runs, so libmspack is shut down before dir_ goes. The
  // header has to be closed first because it belongs to chmd_.
  ~Mspack() {
    if (hdr_) chmd_->close(chmd_, hdr_);
    mspack_destroy_chm_decompressor(chmd_);
  }
  // Call it once per object, since hdr_ is closed only in the destructor. path_ is a member
  // because libmspack keeps using the name pointer until close().
  bool Open(const std::string& bytes) {
    path_ = dir_.File("m.chm");
    if (!ytktest::WriteFileBytes(path_, bytes)) return false;
    hdr_ = chmd_->open(chmd_, path_.c_str());
    return hdr_ != nullptr;
  }
  // The pointers belong to hdr_ and die with this object. Without a successful Open the list is
  // empty.
  std::vector<mschmd_file*> Files() const {
    std::vector<mschmd_file*> v;
    for (mschmd_file* f = hdr_ ? hdr_->files : nullptr; f; f = f->next) v.push_back(f);
    return v;
  }
  // The file's bytes; false when libmspack refuses it.
  bool Extract(mschmd_file* f, std::string* bytes) {
    // Each call reuses this path, so the output is read back before the next extraction replaces
    // it.
    std::string out = dir_.File("out.bin");
    if (chmd_->extract(chmd_, f, out.c_str()) != MSPACK_ERR_OK) return false;
    return ytktest::ReadFileBytes(out, *bytes);
  }

 private:
  ytktest::TempDir dir_;
  std::string path_;
  mschm_decompressor* chmd_;
  mschmd_header* hdr_ = nullptr;
};

// A name the reader can't find records a failure and yields an empty string, so the caller's
// comparison still runs.
std::string Ours(TCHMUnpacker& chm, const std::string& name) {
  int i = chm.FindItem(name);
  EXPECT_GE(i, 0) << name;
  archive::StringSink sink;
  if (i >= 0) chm.ExtractItem(sink, chm.Items[i]);
  return sink.bytes;
}

// The same n and seed give the same bytes, so a failure can be repeated. The repeated markup gives
// the encoder matches, and the other two cases break it up.
std::string Sample(size_t n, uint32_t seed) {
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    switch ((seed >> 16) % 3) {
      case 0: s += "<tr><td>cell " + std::to_string((seed >> 8) % 9000) + "</td></tr>\n"; break;
      // 0xE8 is the x86 call opcode that LZX call translation looks for.
      case 1: s += std::string("\xE8", 1) + static_cast<char>(seed >> 24) + static_cast<char>(seed >> 16) + "\0\0"; break;
      default:
        // Neighbouring bytes share four bits: a seed of 0x12345678 gives 78 67 56 45 34 23.
        for (int i = 0; i < 6; ++i) s += static_cast<char>((seed >> (i * 4)) & 0xFF);
    }
  }
  // Pieces are appended whole, so the loop can overshoot n.
  s.resize(n);
  return s;
}

TEST(CHMUnpackerMspack, CompilerMadeFixtureAgreesFileByFile) {
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "help_lzx.chm"), bytes));
  // chmcmd writes the header's first GUID twice; libmspack insists on {7C01FD11-...} second.
  ASSERT_EQ(bytes[0x28], '\x10');
  // The GUID's first field is little-endian, so 7C01FD11 starts with byte 0x11. Only libmspack
  // gets the patched copy; the reader opens the fixture as it is.
  std::string forMspack = bytes;
  forMspack[0x28] = '\x11';
  Mspack ms;
  ASSERT_TRUE(ms.Open(forMspack));
  TCHMUnpacker chm;
  ASSERT_TRUE(chm.Open(bytes));
  size_t compared = 0;
  for (mschmd_file* f : ms.Files()) {
    if (f->length == 0) continue;
    SCOPED_TRACE(f->filename);
    std::string theirs;
    ASSERT_TRUE(ms.Extract(f, &theirs));
    EXPECT_TRUE(Ours(chm, f->filename) == theirs);
    ++compared;
  }
  // Guards against a pass in which few or no files were compared.
  EXPECT_GE(compared, 8u);
}

TEST(CHMUnpackerMspack, BuiltStreamsAgreeForEveryBlockKindAndResetInterval) {
  using B = ytktest::LzxEncodeOptions;
  struct Row {
    const char* name;
    // The window is 1 << windowBits bytes: 17 gives 131072, above that row's reset of 32768, and
    // 15 gives 32768, below a reset of 131072.
    int windowBits;
    uint32_t reset;
    B::Blocks blocks;
    uint32_t blockBytes;
    int32_t translation;
  };
  const Row rows[] = {
      {"verbatim", 16, 65536, B::kVerbatim, 0, 0},
      {"aligned", 16, 65536, B::kAligned, 0, 0},
      {"uncompressed", 15, 32768, B::kUncompressed, 7777, 0},
      {"mixed, reset below the window", 17, 32768, B::kMixed, 12345, 0},
      {"mixed, reset above the window", 15, 131072, B::kMixed, 30000, 0},
      {"call translation", 16, 65536, B::kMixed, 25000, 8000000},
      {"2 MB window", 21, 2097152, B::kAligned, 0, 1000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ytktest::ChmLayout layout;
    layout.lzx.windowBits = r.windowBits;
    layout.lzx.resetInterval = r.reset;
    layout.lzx.blocks = r.blocks;
    layout.lzx.blockBytes = r.blockBytes;
    layout.lzx.translationSize = r.translation;
    // 230000 bytes cross at least one reset boundary in each row except the 2 MB one.
    const std::string data = Sample(230000, static_cast<uint32_t>(r.windowBits * 7 + r.blocks));
    layout.lzxFiles = {{"/head.bin", data.substr(0, 100)}, {"/rest.bin", data.substr(100)}};
    std::string bytes = ytktest::BuildChm(layout);
    Mspack ms;
    ASSERT_TRUE(ms.Open(bytes));
    TCHMUnpacker chm;
    ASSERT_TRUE(chm.Open(bytes));
    for (mschmd_file* f : ms.Files()) {
      // The source check below takes any name but /head.bin for /rest.bin, so another non-empty
      // entry starting with '/' would fail it.
      if (f->length == 0 || f->filename[0] != '/') continue;
      SCOPED_TRACE(f->filename);
      std::string theirs;
      ASSERT_TRUE(ms.Extract(f, &theirs));
      std::string ours = Ours(chm, f->filename);
      EXPECT_TRUE(ours == theirs);
      // Comparing with the source as well catches a case where both decoders agree on wrong bytes.
      EXPECT_TRUE(ours == (f->filename == std::string("/head.bin") ? data.substr(0, 100) : data.substr(100)));
    }
  }
}

// Damaged streams: wherever libmspack decodes a whole file, the reader hands out the same bytes.
TEST(CHMUnpackerMspack, DamagedStreamsAgreeWhereverLibmspackDecodes) {
  // 40000 bytes over a reset interval of 32768 make two intervals, the second holding 7232 bytes.
  ytktest::ChmLayout layout;
  layout.lzx.windowBits = 15;
  layout.lzx.resetInterval = 32768;
  layout.lzx.blocks = ytktest::LzxEncodeOptions::kMixed;
  layout.lzx.blockBytes = 4000;
  layout.lzx.translationSize = 50000;
  layout.lzxFiles = {{"/all.bin", Sample(40000, 21)}};
  std::string stream;
  const std::string good = ytktest::BuildChm(layout, &stream);
  // Knowing where the compressed stream lies keeps the flips out of the headers and directory, so
  // both readers are still expected to open each mutant.
  const size_t at = good.find(stream);
  ASSERT_NE(at, std::string::npos);
  // x carries over from one mutant to the next, so reproducing mutant i means running the loop
  // from 0.
  uint32_t x = 7;
  size_t bothDecoded = 0, differing = 0;
  for (int i = 0; i < 400; ++i) {
    std::string m = good;
    // Mutants get one, two or three single-bit flips in turn; two flips on the same bit cancel
    // out.
    for (int k = 0; k < 1 + i % 3; ++k) {
      x = x * 1103515245u + 12345u;
      m[at + (x >> 8) % stream.size()] ^= static_cast<char>(1 << ((x >> 4) % 8));
    }
    Mspack ms;
    ASSERT_TRUE(ms.Open(m));
    std::string theirs;
    mschmd_file* f = nullptr;
    for (mschmd_file* g : ms.Files()) {
      if (std::string(g->filename) == "/all.bin") f = g;
    }
    ASSERT_NE(f, nullptr);
    // The comparison runs one way: a mutant libmspack refuses is skipped, and the floor on
    // bothDecoded keeps such skips from emptying the test.
    if (!ms.Extract(f, &theirs)) continue;
    TCHMUnpacker chm;
    ASSERT_TRUE(chm.Open(m));
    ++bothDecoded;
    if (Ours(chm, "/all.bin") != theirs) {
      ++differing;
      ADD_FAILURE() << "mutant " << i << " decodes differently";
    }
  }
  EXPECT_GT(bothDecoded, 100u);  // about 250 of 400: flips in literals and raw bytes decode
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace ytk

#endif  // YTK_HAVE_MSPACK
