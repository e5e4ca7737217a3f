// The snapshot model over a generated tree under Wine (or Windows): N files (default 100000), a
// tenth of them in one folder (as System32 or WinSxS hold thousands), the rest in folders of 500;
// a snapshot built with and without content checksums, saved, loaded and
// compared after one file in a hundred changed size. Prints entries/s for each step; run by hand:
// tools/wine-run build/win/bench/snapshot_bench.exe [files]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/snapshots/qRudivuz.h"

namespace {

using namespace ytk::app;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int kFilesPerFolder = 500;

std::filesystem::path Folder(const std::filesystem::path& root, int i, int files) {
  if (i >= files - files / 10) return root / "big";
  return root / ("d" + std::to_string(i / kFilesPerFolder));
}

std::string FileName(const std::filesystem::path& root, int i, int files) {
  return (Folder(root, i, files) / ("f" + std::to_string(i) + ".exe")).string();
}

bool WriteBody(const std::string& name, int i, int extra) {
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Bodies of a few hundred bytes, so the checksums read real content.
  std::string body = "MZ file " + std::to_string(i) + " ";
  body.resize(200 + (i % 7) * 50 + extra, static_cast<char>('a' + i % 26));
  DWORD put = 0;
  const bool ok = WriteFile(h, body.data(), static_cast<DWORD>(body.size()), &put, nullptr) && put == body.size();
  CloseHandle(h);
  return ok;
}

void Report(const char* step, long long entries, double s) {
  std::printf("%-28s %7lld entries in %6.2f s: %9.0f entries/s\n", step, entries, s, static_cast<double>(entries) / s);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ytk_snapshot_bench_" + std::to_string(GetCurrentProcessId()));
  auto made = Clock::now();
  for (int i = 0; i < files; ++i) {
    if (i % kFilesPerFolder == 0 || i == files - files / 10) std::filesystem::create_directories(Folder(root, i, files));
    WriteBody(FileName(root, i, files), i, 0);
  }
  std::printf("tree of %d files made in %.1f s\n", files, Seconds(made));
  std::fflush(stdout);

  // The floor of a build with checksums: opening, reading and closing every file, nothing else.
  auto raw = Clock::now();
  char buf[4096];
  for (int i = 0; i < files; ++i) {
    HANDLE h = CreateFileA(FileName(root, i, files).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
  }
  Report("open, read, close only", files, Seconds(raw));

  TRudivuz snapshot(SystemSnapshotDisk());
  long long events = 0, changes = 0;
  snapshot.OnProgress = [&](TRudivuzDir&, const std::string&, TRudivuzFile*) { ++events; };
  snapshot.OnChange = [&](TRudivuzDir&, const std::string&, TRudivuzFile*, TRudivuzFile*, int) { ++changes; };
  std::string saved;
  for (const bool noChecksums : {true, false}) {
    snapshot.ClearRoots();
    snapshot.AddRoot(root.string());
    events = 0;
    auto t = Clock::now();
    snapshot.BuildSnapshot(noChecksums);
    Report(noChecksums ? "build without checksums" : "build with checksums", events, Seconds(t));
  }
  auto t = Clock::now();
  snapshot.SaveToStream(saved);
  Report("save", events, Seconds(t));
  std::printf("snapshot file: %zu bytes\n", saved.size());
  t = Clock::now();
  const bool loaded = snapshot.LoadFromStream(saved);
  Report(loaded ? "load" : "load FAILED", events, Seconds(t));

  for (int i = 0; i < files; i += 100) WriteBody(FileName(root, i, files), i, 1);
  for (const bool noChecksums : {true, false}) {
    if (!noChecksums) snapshot.LoadFromStream(saved);  // a tree is compared once after loading
    events = changes = 0;
    t = Clock::now();
    snapshot.CompareSnapshot(noChecksums);
    Report(noChecksums ? "compare without checksums" : "compare with checksums", events, Seconds(t));
    std::printf("  %lld changes\n", changes);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
