// Unpacking throughput on a generated corpus: ZIP (deflated and stored members), gzip, tar and a
// ZIP nested in a ZIP, each through the archive layer alone and through the whole unpacker
// (item files on disk, nested levels through the callback). Prints MB/s of unpacked bytes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/Deflate.h"
#include "archive/GzipReader.h"
#include "archive/TarReader.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "core/runtime/ByteView.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ytk;

namespace {

constexpr int kMembers = 200;
constexpr size_t kMaxMemberBytes = 256 * 1024;
constexpr int kRounds = 5;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Half text-like (compresses about 4:1), half random (stored).
std::vector<std::string> Members(std::mt19937& rng) {
  std::vector<std::string> out;
  std::uniform_int_distribution<size_t> size(1000, kMaxMemberBytes);
  const char* words[] = {"scan ", "file ", "registry ", "process ", "module ", "0x7FFE0000 ", "\r\n"};
  for (int i = 0; i < kMembers; ++i) {
    std::string m;
    size_t n = size(rng);
    if (i % 2 == 0) {
      while (m.size() < n) m += words[rng() % 7];
    } else {
      while (m.size() < n) m.push_back(static_cast<char>(rng()));
    }
    m.resize(n);
    out.push_back(std::move(m));
  }
  return out;
}

std::string TarOf(const std::vector<std::string>& members) {
  std::string tar;
  for (size_t i = 0; i < members.size(); ++i) {
    std::string h(512, '\0');
    std::string name = "m" + std::to_string(i) + ".bin";
    h.replace(0, name.size(), name);
    char num[16];
    std::snprintf(num, sizeof num, "%011o", static_cast<unsigned>(members[i].size()));
    h.replace(124, 11, num);
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(num, sizeof num, "%06o", sum);
    h.replace(148, 7, std::string(num, 6) + '\0');
    tar += h + members[i];
    tar.resize((tar.size() + 511) / 512 * 512, '\0');
  }
  return tar + std::string(1024, '\0');
}

std::string GzipOf(const std::string& body) {
  std::string packed;
  archive::DeflateRaw(body, &packed);
  std::string gz = {'\x1F', '\x8B', 8, 0, 0, 0, 0, 0, 0, 3};
  gz += packed;
  PutU32(gz, archive::Crc32(body));
  PutU32(gz, static_cast<uint32_t>(body.size()));
  return gz;
}

struct Case {
  std::string name, file, bytes;
};

uint64_t LayerPass(const Case& c) {
  archive::NullSink sink;
  if (c.name.rfind("zip", 0) == 0) {
    archive::ZipReader z;
    z.Open(c.bytes);
    for (size_t i = 0; i < z.Count(); ++i) z.Extract(i, sink, UINT64_MAX);
  } else if (c.name == "gzip") {
    archive::GzipReader g(c.bytes);
    archive::GzipMember m;
    archive::GzipResult r;
    while (g.Next(&m) == archive::Status::kOk) g.Extract(sink, UINT64_MAX, &r);
  } else {
    archive::TarReader t;
    t.Open(c.bytes);
    for (size_t i = 0; i < t.Count(); ++i) t.Extract(i, sink, UINT64_MAX);
  }
  return sink.count;
}

}  // namespace

int main() {
  std::mt19937 rng(4242);
  fs::path dir = fs::temp_directory_path() / ("ytk-unpack-bench-" + std::to_string(rng()));
  fs::create_directories(dir / "items");
  std::vector<std::string> members = Members(rng);
  uint64_t raw = 0;
  for (const std::string& m : members) raw += m.size();

  archive::ZipWriter zw;
  for (size_t i = 0; i < members.size(); ++i) zw.Add("m" + std::to_string(i) + ".bin", members[i]);
  std::string zip = zw.Finish();
  archive::ZipWriter outer;
  outer.Add("inner.zip", zip, 0, 0x21, false);
  std::string tar = TarOf(members);
  std::vector<Case> cases = {{"zip", "corpus.zip", zip},
                             {"zip-in-zip", "nested.zip", outer.Finish()},
                             {"gzip", "corpus.tar.gz", GzipOf(tar)},
                             {"tar", "corpus.tar", tar}};
  for (Case& c : cases) {
    c.file = (dir / c.file).string();
    std::FILE* f = std::fopen(c.file.c_str(), "wb");
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
  }
  std::printf("corpus: %d members, %.1f MB unpacked per archive\n", kMembers, raw / 1e6);
  std::printf("%-12s %10s %14s %18s\n", "archive", "size MB", "layer MB/s", "unpacker MB/s");

  for (const Case& c : cases) {
    Clock::time_point t0 = Clock::now();
    uint64_t layerBytes = 0;
    for (int r = 0; r < kRounds; ++r) layerBytes += LayerPass(c);
    double layer = Seconds(t0, Clock::now());

    TYTKDecompress kernel("base");
    kernel.SetTempFolder((dir / "items").string() + "/");
    kernel.BombCheck = true;
    uint64_t itemBytes = 0;
    kernel.SetOnCheckItem([&](const TYTKArcInfoArray& chain) {
      std::error_code ec;
      itemBytes += fs::file_size(chain.back().TempFile, ec);
      TFileScanner facts;  // nesting as the scan does it
      if (facts.ScanFile(chain.back().TempFile)) kernel.UnpackFile(chain.back().TempFile, facts, chain);
    });
    t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
      TFileScanner facts;
      facts.ScanFile(c.file);
      kernel.UnpackFile(c.file, facts, {});
    }
    double full = Seconds(t0, Clock::now());
    kernel.DeleteTempFiles();
    std::printf("%-12s %10.2f %14.1f %18.1f\n", c.name.c_str(), c.bytes.size() / 1e6,
                layerBytes / 1e6 / layer, itemBytes / 1e6 / full);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
