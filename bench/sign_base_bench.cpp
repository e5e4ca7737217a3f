// Signature databases at scale: containers of 1, 100,000 and 1,000,000 random records made by
// ytkdb, and for each the time to load them, the memory the bases take and the time to scan a
// generated corpus of 2,000 files (file facts and the signature match, as the main scan does).
//
// The native program prepares everything and measures it (the native tree is an ASan build, so
// its figures are only for comparison):
//   build/native/bench/sign_base_bench [--keep DIR]
// The figures that count are the Windows program's under Wine, over a folder the native program
// prepared and kept:
//   build/native/bench/sign_base_bench --keep /tmp/ytk-signbench
//   tools/wine-run build/win/bench/sign_base_bench.exe Z:\tmp\ytk-signbench
// Each container is loaded in a fresh process, so the memory figures of one size do not carry
// the heap of another, and in several, the fastest of which counts; the scans then run in one
// process, a pass of each size in turn.
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/bases/qAntivirus.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "BenchCorpus.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ytk;

namespace {

constexpr int kFiles = 2000;
constexpr size_t kSizes[] = {1, 100000, 1000000};
constexpr size_t kRecordsPerBase = 200000;
// Scan passes of each container after one that warms the file cache; the best counts.
constexpr int kPasses = 15;
// Fresh processes that load each container; the fastest counts.
constexpr int kLoadRuns = 5;
// One file in this many gets a signature of its own, and as many others one that equals three
// of their four sums, so every container of more than one record detects and suspects files.
constexpr int kSignedEvery = 50;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string ContainerName(size_t records) { return "sign_" + std::to_string(records) + ".bin"; }

// ---- Memory of this process ----

struct TMemory {
  double ResidentMB = 0;  // the working set: natively the resident anonymous pages
  double PeakMB = 0;      // the largest working set so far
};

TMemory ProcessMemory() {
  TMemory m;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS_EX c{};
  c.cb = sizeof(c);
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof(c))) {
    m.ResidentMB = static_cast<double>(c.WorkingSetSize) / 1e6;
    m.PeakMB = static_cast<double>(c.PeakWorkingSetSize) / 1e6;
  }
#else
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    double kb = 0;
    if (std::sscanf(line.c_str(), "RssAnon: %lf", &kb) == 1) m.ResidentMB = kb * 1024 / 1e6;
    if (std::sscanf(line.c_str(), "VmHWM: %lf", &kb) == 1) m.PeakMB = kb * 1024 / 1e6;
  }
#endif
  return m;
}

// The processor time this process has used, in seconds: on a machine shared with other work
// the wall-clock figures grow, this one hardly.
double CpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& t) { return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7; };
  return s(kernel) + s(user);
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
#endif
}

// ---- Running a program and waiting for it ----

int Run(const std::vector<std::string>& args) {
  std::fflush(stdout);  // the child writes to the same output
#ifdef _WIN32
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "\"" : " \"") + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(args[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD rc = 1;
  GetExitCodeProcess(pi.hProcess, &rc);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(rc);
#else
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string SelfPath() {
#ifdef _WIN32
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof(buf));
  return std::string(buf, n);
#else
  return fs::read_symlink("/proc/self/exe").string();
#endif
}

#ifndef _WIN32
// ---- Preparing (natively): the corpus, the records, the manifests, ytkdb ----

// Names as a maintainer's base holds them: kind, platform, family, variant.
std::string RandomName(std::mt19937_64& rng) {
  static const char* const kKinds[] = {"Trojan", "Trojan-Downloader", "Trojan-Dropper", "Trojan-Spy", "Trojan-PSW",
                                       "Backdoor", "Worm", "Email-Worm", "Virus", "Rootkit", "Adware", "Riskware"};
  static const char* const kPlatforms[] = {"Win32", "Win32", "Win32", "Win64", "MSIL", "VBS", "JS"};
  static const char* const kSyllables[] = {"ag", "ent", "ba", "ko", "zed", "mi", "ra", "tor", "lo", "vex",
                                           "qu", "is", "dar", "fu", "nel", "os", "pi", "sha", "ul", "wen"};
  uint64_t family = rng() % 3000;
  std::string f;
  for (uint64_t x = family + 20; x; x /= 20) f += kSyllables[x % 20];
  f[0] = static_cast<char>(f[0] - 'a' + 'A');
  std::string variant;
  for (uint64_t x = rng() % (26 * 26 * 26 * 26); variant.size() < 1 || x; x /= 26) variant += static_cast<char>('a' + x % 26);
  return std::string(kKinds[rng() % 12]) + "." + kPlatforms[rng() % 7] + "." + f + "." + variant;
}

std::vector<TVirusDescr> MakeRecords(const std::vector<std::string>& corpus, std::mt19937_64& rng) {
  std::vector<TVirusDescr> real, out;
  for (int i = 0; i < kFiles; i += kSignedEvery) {
    TFileScanner sc;
    TVirusDescr r;
    if (sc.ScanFile(corpus[static_cast<size_t>(i)]) && MakeSignature(sc.FileInfo, "Bench.Real." + std::to_string(i), &r, nullptr))
      real.push_back(r);
    TFileScanner other;
    if (other.ScanFile(corpus[static_cast<size_t>(i + kSignedEvery / 2)]) &&
        MakeSignature(other.FileInfo, "Bench.Near." + std::to_string(i), &r, nullptr)) {
      r.Sums[3] ^= 0x5A5A5A5A;  // three of four still equal
      real.push_back(r);
    }
  }
  // Sample sizes spread as executables' do, around 150 KB; most signatures name one size, some
  // a range of up to 1 % or, rarely, 25 % above it.
  std::lognormal_distribution<double> size(std::log(150000.0), 1.6);
  std::uniform_real_distribution<double> unit(0, 1);
  out = real;
  while (out.size() < kSizes[2]) {
    TVirusDescr r;
    r.Name = RandomName(rng);
    r.KeyLow = static_cast<uint32_t>(std::clamp(size(rng), 64.0, 64.0 * 1024 * 1024));
    double w = unit(rng);
    double width = w < 0.90 ? 0 : w < 0.99 ? 0.01 : 0.25;
    r.KeyHigh = r.KeyLow + static_cast<uint32_t>(unit(rng) * width * r.KeyLow);
    for (uint32_t& s : r.Sums) s = static_cast<uint32_t>(rng()) | 1;
    if (unit(rng) < 0.2) r.Sums[2 + rng() % 2] = 0;
    out.push_back(std::move(r));
  }
  return out;
}

// The manifests of a container of the first N records, in bases of 200,000, each sorted by
// name as a maintainer keeps them; and ytkdb run over them.
bool BuildContainer(const fs::path& dir, const std::vector<TVirusDescr>& all, size_t n, const std::string& ytkdb) {
  std::vector<TVirusDescr> recs(all.begin(), all.begin() + static_cast<ptrdiff_t>(n));
  std::sort(recs.begin(), recs.end(), [](const TVirusDescr& a, const TVirusDescr& b) { return a.Name < b.Name; });
  fs::path work = dir / ("manifests_" + std::to_string(n));
  fs::create_directories(work);
  std::ofstream container(work / "container.txt");
  for (size_t first = 0, base = 1; first < recs.size(); first += kRecordsPerBase, ++base) {
    char name[32];
    std::snprintf(name, sizeof(name), "main%03zu", base);
    container << "entry " << name << ".ytk " << name << ".txt\n";
    std::ofstream m(work / (std::string(name) + ".txt"));
    m << "kind signatures\ndate 2026-12-01\ncompact yes\n";
    for (size_t i = first; i < std::min(recs.size(), first + kRecordsPerBase); ++i) {
      const TVirusDescr& r = recs[i];
      char line[400];
      std::snprintf(line, sizeof(line), "sig %s %u %u 0x%08X 0x%08X 0x%08X 0x%08X\n", r.Name.c_str(), r.KeyLow, r.KeyHigh,
                    r.Sums[0], r.Sums[1], r.Sums[2], r.Sums[3]);
      m << line;
    }
  }
  container.close();
  auto a = Clock::now();
  int rc = Run({ytkdb, "container", (work / "container.txt").string(), (dir / ContainerName(n)).string()});
  double s = Seconds(a, Clock::now());
  if (rc != 0) {
    std::printf("ytkdb failed (%d) for %zu records\n", rc, n);
    return false;
  }
  std::printf("ytkdb: %8zu records in %5.2f s, container %6.1f MB\n", n, s,
              static_cast<double>(fs::file_size(dir / ContainerName(n))) / 1e6);
  fs::remove_all(work);
  return true;
}

#endif

// ---- Measuring ----

bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  std::error_code ec;
  bytes.resize(static_cast<size_t>(fs::file_size(path, ec)));
  return f && !ec && f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The signature bases of Container. The program's own container is a resource of its image;
// here it is a buffer that the caller reads before, so only what loading adds is measured.
std::unique_ptr<TAntivirus> Load(const std::string& container, const std::string& bytes, bool* loaded) {
  SetContainerSource([&bytes](ByteView* v) {
    *v = ByteView(bytes);
    return true;
  });
  // A base folder that does not exist, so only the container counts.
  std::unique_ptr<TAntivirus> av = std::make_unique<TAntivirus>(container + ".nobase");
  *loaded = av->LoadBases();
  ResetContainerSource();
  av->SetSensitivity(3);
  return av;
}

// Read back from the memory touched, so that the writes are kept.
volatile char gKeptByte;

// What one load in a fresh process measured.
struct TLoad {
  size_t Records = 0;
  double Seconds = 0, Cpu = 0, BasesMB = 0, PeakMB = 0, TouchSeconds = 0;
};

// Loads one container in this fresh process and writes the time and the memory it takes.
int MeasureLoad(const std::string& container, const std::string& resultFile) {
  std::string bytes;
  if (!ReadBytes(container, bytes)) return 2;
  TMemory before = ProcessMemory();
  double cpu0 = CpuSeconds();
  auto t0 = Clock::now();
  bool loaded = false;
  std::unique_ptr<TAntivirus> av = Load(container, bytes, &loaded);
  TLoad m;
  m.Seconds = Seconds(t0, Clock::now());
  m.Cpu = CpuSeconds() - cpu0;
  TMemory after = ProcessMemory();
  m.BasesMB = after.ResidentMB - before.ResidentMB;
  m.PeakMB = std::max(0.0, after.PeakMB - before.PeakMB);
  m.Records = static_cast<size_t>(av->GetRecordCount());
  av.reset();
  // What the machine charges for memory touched the first time, which loading pays for every
  // page of the bases: on some virtual machines it is most of the load.
  size_t n = static_cast<size_t>(std::max(0.0, m.BasesMB) * 1e6);
  auto a = Clock::now();
  std::unique_ptr<char[]> fresh(new char[n + 1]);
  for (size_t i = 0; i < n; i += 4096) fresh[i] = static_cast<char>(i >> 12);
  m.TouchSeconds = Seconds(a, Clock::now());
  gKeptByte = fresh[n / 2 / 4096 * 4096];
  std::ofstream out(resultFile);
  out << m.Records << " " << m.Seconds << " " << m.Cpu << " " << m.BasesMB << " " << m.PeakMB << " " << m.TouchSeconds << "\n";
  return loaded && out ? 0 : 1;
}

// Scans the corpus with the bases of every container, one pass of each in turn, so that what
// else the machine does falls on all of them alike; the best pass of each counts.
int MeasureScans(const fs::path& dir, const std::string& resultFile) {
  std::vector<std::string> corpus;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "corpus")) corpus.push_back(e.path().string());
  std::sort(corpus.begin(), corpus.end());
  struct TScan {
    std::unique_ptr<TAntivirus> Av;
    double Best = 0, MatchMicroseconds = 0;
    int Detected = 0, Suspicious = 0;
  };
  std::vector<TScan> scans;
  for (size_t n : kSizes) {
    std::string container = (dir / ContainerName(n)).string(), bytes;
    bool loaded = false;
    if (!ReadBytes(container, bytes)) return 2;
    scans.push_back({Load(container, bytes, &loaded)});
    if (!loaded) return 1;
  }
  for (int pass = -1; pass < kPasses; ++pass) {
    for (size_t turn = 0; turn < scans.size(); ++turn) {
      TScan& scan = scans[(turn + static_cast<size_t>(pass + 1)) % scans.size()];  // each goes first in turn
      int detected = 0, suspicious = 0;
      double match = 0;
      auto a = Clock::now();
      for (const std::string& p : corpus) {
        TFileScanner scanner;  // a new scanner per file, as the main scan does
        if (!scanner.ScanFile(p)) continue;
        TVirusDescr d;
        auto m = Clock::now();
        int r = scan.Av->CheckFile(scanner.FileInfo, d);
        match += Seconds(m, Clock::now());
        detected += r == 1;
        suspicious += r == 2;
      }
      double s = Seconds(a, Clock::now());
      if (pass < 0) continue;  // the pass that warms the file cache
      if (pass == 0 || s < scan.Best) {
        scan.Best = s;
        scan.MatchMicroseconds = match * 1e6 / static_cast<double>(corpus.size());
      }
      scan.Detected = detected;
      scan.Suspicious = suspicious;
    }
  }
  std::ofstream out(resultFile);
  for (size_t i = 0; i < scans.size(); ++i) {
    const TScan& scan = scans[i];
    std::printf("%8zu records: scan of %zu files best %.3f s of %d passes, the match %.2f us a file; %d detected, %d suspicious\n",
                kSizes[i], corpus.size(), scan.Best, kPasses, scan.MatchMicroseconds, scan.Detected, scan.Suspicious);
    out << scan.Best << "\n";
  }
  return 0;
}

// Measures every container of Dir in child processes and prints the targets' figures.
int MeasureAll(const fs::path& dir) {
  TLoad best;
  for (size_t n : kSizes) {
    fs::path result = dir / ("load_" + std::to_string(n) + ".txt");
    for (int run = 0; run < kLoadRuns; ++run) {
      int rc = Run({SelfPath(), "--load", (dir / ContainerName(n)).string(), result.string()});
      std::ifstream in(result);
      TLoad m;
      if (rc != 0 || !(in >> m.Records >> m.Seconds >> m.Cpu >> m.BasesMB >> m.PeakMB >> m.TouchSeconds)) {
        std::printf("loading %zu records failed (%d)\n", n, rc);
        return 1;
      }
      if (run == 0 || m.Seconds < best.Seconds) best = m;
    }
    std::printf("%8zu records: load best %6.3f s of %d (processor %.3f s), bases %6.1f MB (peak during load +%.1f MB); "
                "a first touch of as much fresh memory takes %.3f s here\n",
                best.Records, best.Seconds, kLoadRuns, best.Cpu, best.BasesMB, best.PeakMB, best.TouchSeconds);
  }
  fs::path result = dir / "scans.txt";
  int rc = Run({SelfPath(), "--scan", dir.string(), result.string()});
  std::ifstream in(result);
  double one = 0, hundredThousand = 0, million = 0;
  if (rc != 0 || !(in >> one >> hundredThousand >> million)) {
    std::printf("scanning failed (%d)\n", rc);
    return 1;
  }
  std::printf("targets: a million records load in %.3f s (at most 0.5; %.3f s of it is what a first touch of their "
              "memory costs here) and take %.1f MB (at most 60); the scan takes %.2f times as long as with one record "
              "(at most 1.10)\n",
              best.Seconds, std::min(best.Seconds, best.TouchSeconds), best.BasesMB, million / one);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--load") return MeasureLoad(args[1], args[2]);
  if (args.size() == 3 && args[0] == "--scan") return MeasureScans(args[1], args[2]);
#ifdef _WIN32
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: sign_base_bench.exe DIR  (a folder that the native sign_base_bench --keep DIR prepared)\n");
    return 2;
  }
  return MeasureAll(args[0]);
#else
  fs::path dir;
  bool keep = args.size() == 2 && args[0] == "--keep";
  if (keep) {
    dir = args[1];
  } else if (args.empty()) {
    dir = fs::temp_directory_path() / ("ytk-signbench-" + std::to_string(getpid()));
  } else {
    std::fprintf(stderr, "usage: sign_base_bench [--keep DIR]\n");
    return 2;
  }
  fs::remove_all(dir);
  std::mt19937_64 rng(40);
  uint64_t corpusBytes = 0;
  std::vector<std::string> corpus = ytkbench::WriteCorpus(dir / "corpus", kFiles, rng, &corpusBytes);
  std::vector<TVirusDescr> records = MakeRecords(corpus, rng);
  for (size_t n : kSizes)
    if (!BuildContainer(dir, records, n, YTK_BENCH_YTKDB)) return 1;
  records.clear();
  records.shrink_to_fit();
  std::printf("(native figures: an ASan build; the targets are for the Windows program under Wine)\n");
  int rc = MeasureAll(dir);
  if (keep)
    std::printf("kept %s; under Wine: tools/wine-run build/win/bench/sign_base_bench.exe Z:%s\n", dir.c_str(), dir.c_str());
  else
    fs::remove_all(dir);
  return rc;
#endif
}
