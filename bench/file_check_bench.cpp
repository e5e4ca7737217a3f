// File facts plus signature matching per file: a generated tree of 5,000 files of mixed sizes
// against 100,000 signatures. Prints files per second and MB per second (of file sizes).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "BenchCorpus.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 5000;
constexpr int kSignatures = 100000;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

// Builds the corpus, a signature base and a container in memory, then times one load of the bases
// and three passes over the files.
int main() {
  // The fixed seed repeats the random draws on every run. The directory name comes from the same
  // generator, so it repeats too, and files left there by an earlier run are overwritten.
  std::mt19937 rng(12345);
  fs::path dir = fs::temp_directory_path() / ("ytk-bench-" + std::to_string(rng()));
  fs::create_directories(dir);

  uint64_t totalBytes = 0;
  std::vector<std::string> paths = ytkbench::WriteCorpus(dir, kFiles, rng, &totalBytes);
  // These are the limits WriteCorpus uses, so the random signatures fall in the same size range as
  // the files.
  std::uniform_real_distribution<double> logSize(std::log(64.0), std::log(4.0 * 1024 * 1024));

  // 100,000 signatures with sizes of the same spread; 1 in 100 files gets a real one.
  std::vector<ytk::TVirusDescr> sigs;
  ytk::TFileScanner sc;
  // With 5,000 files this tries 50 of them: f0, f100 and so on up to f4900. A file that yields no
  // signature is skipped, and the loop below fills its place.
  for (int i = 0; i < kFiles; i += 100) {
    ytk::TVirusDescr r;
    sc.ScanFile(paths[static_cast<size_t>(i)]);
    if (ytk::MakeSignature(sc.FileInfo, "Bench.Real." + std::to_string(i), &r, nullptr)) sigs.push_back(r);
  }
  while (sigs.size() < static_cast<size_t>(kSignatures)) {
    ytk::TVirusDescr r;
    r.Name = "Bench.Random." + std::to_string(sigs.size());
    r.KeyLow = static_cast<uint32_t>(std::exp(logSize(rng)));
    // About one signature in eight covers a range, the others a single value: KeyLow 5000 with a
    // draw of 300 gives 5000 to 5300.
    r.KeyHigh = r.KeyLow + (rng() % 8 == 0 ? rng() % 20000 : 0);
    // About one sum in five is zero. Setting the lowest bit keeps the others from becoming zero by
    // chance, so a draw of 0x10 is stored as 0x11.
    for (int s = 0; s < 4; ++s) r.Sums[s] = rng() % 5 == 0 ? 0 : static_cast<uint32_t>(rng()) | 1;
    sigs.push_back(r);
  }
  std::string body, error;
  ytk::WriteSignatureBody(sigs, {}, true, body, &error);
  ytk::TBaseWriteOptions o;
  o.Date = 46357;
  o.RecordCount = static_cast<int32_t>(sigs.size());
  std::string container;
  ytk::BuildContainer({{"main001.ytk", ytk::PackBaseFile(body, o)}}, 0x6B, container, &error);
  // The source refers to the local container instead of owning a copy, so the string must stay
  // alive and unchanged until ResetContainerSource is called.
  ytk::SetContainerSource([&container](ytk::ByteView* v) {
    *v = ytk::ByteView(container);
    return true;
  });
  ytk::TAntivirus av(dir.string());
  auto t0 = Clock::now();
  // A failed load is only printed; the passes still run and their figures then say nothing about
  // matching.
  bool loaded = av.LoadBases();
  auto t1 = Clock::now();
  std::printf("load: %d signatures in %.3f s (%s)\n", av.GetRecordCount(), Seconds(t0, t1), loaded ? "ok" : "FAILED");
  av.SetSensitivity(3);

  for (int pass = 1; pass <= 3; ++pass) {
    int detected = 0, suspicious = 0, failed = 0;
    auto a = Clock::now();
    for (const std::string& p : paths) {
      ytk::TFileScanner scanner;  // a new scanner per file, as the main scan does
      if (!scanner.ScanFile(p)) {
        // An unreadable file still counts in the files and megabytes of the rates, which use the
        // whole corpus.
        ++failed;
        continue;
      }
      ytk::TVirusDescr d;
      int r = av.CheckFile(scanner.FileInfo, d);
      // Each comparison adds 0 or 1, so results other than 1 and 2 are not counted.
      detected += r == 1;
      suspicious += r == 2;
    }
    double s = Seconds(a, Clock::now());
    std::printf("pass %d: %d files (%.1f MB) in %.3f s: %.0f files/s, %.1f MB/s; %d detected, %d suspicious, %d unreadable\n",
                pass, kFiles, totalBytes / 1e6, s, kFiles / s, totalBytes / 1e6 / s, detected, suspicious, failed);
  }
  ytk::ResetContainerSource();
  // With an error code remove_all reports a failure instead of throwing, so a file that can't be
  // deleted doesn't end the benchmark with an exception.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
