// A generated tree of files as a scan meets them, for the benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ytkbench {

// Files f0.bin, f1.bin, ... in Dir, sizes log-uniform from 64 bytes to 4 MiB. Every byte the
// scanner can read (the first 12 KB and the last 2 KB) is written; the middle of a large file
// is left sparse. Adds the sizes to TotalBytes.
template <typename Rng>
std::vector<std::string> WriteCorpus(const std::filesystem::path& dir, int files, Rng& rng, uint64_t* totalBytes) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  std::uniform_real_distribution<double> logSize(std::log(64.0), std::log(4.0 * 1024 * 1024));
  for (int i = 0; i < files; ++i) {
    uint64_t size = static_cast<uint64_t>(std::exp(logSize(rng)));
    std::string p = (dir / ("f" + std::to_string(i) + ".bin")).string();
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, 12288)), '\0');
    for (char& c : head) c = static_cast<char>(rng());
    {
      std::ofstream f(p, std::ios::binary);
      f.write(head.data(), static_cast<std::streamsize>(head.size()));
      if (size > 12288) {
        uint64_t tail = std::min<uint64_t>(2000, size - 12288);
        f.seekp(static_cast<std::streamoff>(size - tail));
        std::string t(static_cast<size_t>(tail), '\x5A');
        f.write(t.data(), static_cast<std::streamsize>(t.size()));
      }
    }
    paths.push_back(p);
    *totalBytes += size;
  }
  return paths;
}

}  // namespace ytkbench
