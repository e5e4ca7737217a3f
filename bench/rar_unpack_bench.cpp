// Decompression throughput of the RAR library's decoders on real archives, beside bsdtar -xOf
// on the same archives. Usage: rar_unpack_bench [archive...]; without arguments it measures the
// largest archives of each decoded method among the test archives. Prints MB/s of unpacked
// bytes. bsdtar's figure includes its process start, which dominates on small archives.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/RarReader.h"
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
  return 0;
}
