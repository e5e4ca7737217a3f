// Decompression throughput of the RAR library's decoders on real archives, beside bsdtar -xOf
// on the same archives. Usage: rar_unpack_bench [archive...]; without arguments it measures the
// largest archives of each decoded method among the test archives, then RAR 1.5 and 2.0 streams
// of the tests' compressors (no tool here reads or writes those methods). Prints MB/s of
// unpacked bytes. bsdtar's figure includes its process start, which dominates on small archives.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/Deflate.h"
#include "archive/Rar15TestEncoder.h"
#include "archive/Rar20TestEncoder.h"
#include "archive/RarReader.h"
#include "archive/RarTestData.h"
#include "archive/RarUnpack.h"

using Clock = std::chrono::steady_clock;
using namespace ytk::archive;

namespace {

constexpr double kMinSeconds = 1.0;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Unpacked bytes of the compressed entries decoded (0 when one fails).
uint64_t DecodeAll(const std::string& bytes, int* entries) {
  RarViewInput in{ytk::ByteView(bytes)};
  RarReader r;
  if (r.Open(in) != Status::kOk) return 0;
  RarUnpacker u;
  uint64_t total = 0;
  *entries = 0;
  for (;;) {
    RarEntry e;
    bool end = false;
    if (r.Next(&e, &end) != Status::kOk || end) break;
    if (e.directory || e.Stored() || !RarMethodDecodable(e) || e.encrypted || e.splitBefore || e.splitAfter) {
      u.BreakChain();
      continue;
    }
    NullSink out;
    if (u.Decode(in, e, out) != Status::kOk) return 0;
    total += out.count;
    ++*entries;
  }
  return total;
}

// MB/s of decoding one item of method Ver from Packed.
double StreamRate(const std::string& packed, const std::string& data, uint32_t ver) {
  RarEntry e;
  e.unpVer = ver;
  e.method = kRarMethodStored + 3;
  e.unpSize = data.size();
  e.packSize = packed.size();
  e.hasCrc = true;
  e.crc = Crc32(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  uint64_t total = 0;
  const auto t0 = Clock::now();
  do {
    RarViewInput in{ytk::ByteView(packed)};
    RarUnpacker u;
    NullSink out;
    if (u.Decode(in, e, out) != Status::kOk) return 0;
    total += out.count;
  } while (Seconds(t0, Clock::now()) < kMinSeconds);
  return static_cast<double>(total) / 1e6 / Seconds(t0, Clock::now());
}

void OldMethods() {
  const std::string text = ytktest::Words(2u << 20, 1);
  const std::string noise = ytktest::Noise(1u << 20, 2);
  struct Row {
    const char* name;
    const std::string* data;
  } rows[] = {{"text", &text}, {"noise", &noise}};
  for (const Row& r : rows) {
    ytktest::Rar15TestEncoder e15;
    const std::string p15 = e15.Encode({*r.data}, {}, nullptr)[0];
    ytktest::Rar20TestEncoder e20;
    const std::string p20 = e20.Encode({*r.data}, {{r.data->size()}}, nullptr)[0];
    const double mb = static_cast<double>(r.data->size()) / 1e6;
    std::printf("%-52s %8.2f %12.1f %12s\n", (std::string("RAR 1.5 stream, ") + r.name).c_str(), mb,
                StreamRate(p15, *r.data, 15), "-");
    std::printf("%-52s %8.2f %12.1f %12s\n", (std::string("RAR 2.0 stream, ") + r.name).c_str(), mb,
                StreamRate(p20, *r.data, 20), "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> archives(argv + 1, argv + argc);
  if (archives.empty()) {
    const std::string dir = YTK_BENCH_RAR_DIR;
    // RAR 2.9 LZ, LZ with E8, PPMd, PPMd switching to LZ; RAR 5 with ARM, RAR 5 solid.
    for (const char* n : {"test_read_format_rar_multi_lzss_blocks.rar", "test_read_format_rar_filter.rar",
                          "test_read_format_rar_compress_best.rar", "test_read_format_rar_ppmd_lzss_conversion.rar",
                          "test_read_format_rar5_arm.rar", "test_read_format_rar5_solid.rar"})
      archives.push_back(dir + "/" + n);
  }
  std::printf("%-52s %8s %12s %12s\n", "archive", "MB", "ours MB/s", "bsdtar MB/s");
  for (const std::string& path : archives) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    int entries = 0;
    const uint64_t once = DecodeAll(bytes, &entries);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (once == 0) {
      std::printf("%-52s decoding failed or nothing compressed\n", name.c_str());
      continue;
    }
    uint64_t total = 0;
    auto t0 = Clock::now();
    do total += DecodeAll(bytes, &entries);
    while (Seconds(t0, Clock::now()) < kMinSeconds);
    const double ours = static_cast<double>(total) / 1e6 / Seconds(t0, Clock::now());
    // bsdtar writes every entry, stored ones too; its rate is taken over the same bytes.
    const std::string cmd = "bsdtar -xOf '" + path + "' >/dev/null 2>&1";
    int runs = 0;
    t0 = Clock::now();
    do {
      if (std::system(cmd.c_str()) < 0) break;
      ++runs;
    } while (Seconds(t0, Clock::now()) < kMinSeconds);
    const double theirs = static_cast<double>(once) * runs / 1e6 / Seconds(t0, Clock::now());
    std::printf("%-52s %8.2f %12.1f %12.1f\n", name.c_str(), static_cast<double>(once) / 1e6, ours, theirs);
  }
  if (argc == 1) OldMethods();
  return 0;
}
