// Hostile inputs through the whole unpacker with its default limits: ZIP entries sharing one
// deflate stream, 200 ZIP entries of 10 MB, ten MiB of false RAR signatures, a compiled help
// file whose sections all name one compressed stream, and mails of many lines, many parts, many
// messages and deeply attached messages.
// Each case runs in a child process of its own; the figures are the time, what was handed to
// the scan, and the peak resident memory of the unpacking above what the process held when it
// began (the input file's mapped pages included, the building of the input not).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/Deflate.h"
#include "archive/RarReader.h"
#include "archive/RarTestWriter.h"
#include "archive/UnrarLib.h"
#include "core/runtime/ByteView.h"
#include "archive/ZipTestWriter.h"
#include "engine/ChmTestWriter.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/UnRAR.h"
#include "engine/unpack/qCHMUnpacker.h"
#include "engine/unpack/qYTKArcKernel.h"

// Freed blocks are not held back by the address sanitizer, so the peak is the program's own.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:detect_leaks=0"; }

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ytk;

namespace {

fs::path gDir;

std::string Write(const std::string& name, const std::string& bytes) {
  std::string path = (gDir / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

std::string Filler(size_t n) {
  std::string s;
  uint32_t seed = 99;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += "<li>item " + std::to_string((seed >> 16) % 5000) + " of the list</li>\n";
  }
  s.resize(n);
  return s;
}

struct Result {
  uint64_t items = 0, bytes = 0, lines = 0;
  std::string lastLine;
};

// The whole unpacker over one file, nested containers unpacked as the scan does.
Result Unpack(const std::string& path) {
  TYTKDecompress kernel("base");
  fs::create_directories(gDir / "items");
  kernel.SetTempFolder((gDir / "items").string() + "/");
  kernel.BombCheck = true;
  kernel.LogErrors = true;
  Result r;
  kernel.SetOnLog([&](const std::string& text, int32_t) {
    ++r.lines;
    r.lastLine = text;
  });
  kernel.SetOnCheckItem([&](const TYTKArcInfoArray& chain) {
    std::error_code ec;
    ++r.items;
    r.bytes += fs::file_size(chain.back().TempFile, ec);
    TFileScanner facts;
    if (facts.ScanFile(chain.back().TempFile)) kernel.UnpackFile(chain.back().TempFile, facts, chain);
  });
  TFileScanner facts;
  facts.ScanFile(path);
  kernel.UnpackFile(path, facts, {});
  kernel.DeleteTempFiles();
  return r;
}

struct Case {
  const char* name;
  std::function<std::string()> make;  // the input file; built before the clock starts
};

// A "VmRSS:" or "VmHWM:" figure of this process, in KB.
long StatusKb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
  }
  if (f) std::fclose(f);
  return kb;
}

// Starts the peak resident memory afresh from the present figure.
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Runs in a child: build the input, then time and measure the unpacking alone.
void RunCase(const Case& c) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid != 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    return;
  }
  const std::string path = c.make();
  const uint64_t size = fs::file_size(path);
  ResetPeak();
  const long before = StatusKb("VmRSS:");
  Clock::time_point t0 = Clock::now();
  Result r = Unpack(path);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  const long peak = StatusKb("VmHWM:");
  std::printf("%-34s %9.2f %8.2f %7llu %9.1f %8.1f %5llu  %s\n", c.name, size / 1e6, secs,
              static_cast<unsigned long long>(r.items), r.bytes / 1e6, (peak - before) / 1024.0,
              static_cast<unsigned long long>(r.lines),
              r.lastLine.substr(r.lastLine.find_last_of('/') + 1).substr(0, 90).c_str());
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main() {
  gDir = fs::temp_directory_path() / ("ytk-hostile-bench-" + std::to_string(getpid()));
  fs::create_directories(gDir);
  RAROpenArchiveEx = archive::RarLibOpenArchiveEx;
  RARCloseArchive = archive::RarLibCloseArchive;
  RARReadHeaderEx = archive::RarLibReadHeaderEx;
  RARProcessFile = archive::RarLibProcessFile;

  const std::string zeros(TYTKDecompress::kBombSizeBytes, '\0');
  std::string packed;
  archive::DeflateRaw(zeros, &packed);
  const uint32_t crc = archive::Crc32(zeros);
  const uint32_t tenMb = static_cast<uint32_t>(zeros.size());

  const std::vector<Case> cases = {
      {"zip: 200 entries share one 10 MB",
       [&] { return Write("shared.zip", ytktest::ZipOfCopies(packed, crc, tenMb, 200, true)); }},
      {"zip: 20000 entries share one 10 MB",
       [&] { return Write("shared20k.zip", ytktest::ZipOfCopies(packed, crc, tenMb, 20000, true)); }},
      {"zip: 200 entries of 10 MB each",
       [&] { return Write("copies.zip", ytktest::ZipOfCopies(packed, crc, tenMb, 200, false)); }},
      {"rar: 10 MiB of false signatures",
       [] {
         std::string c = std::string("Rar!\x1A\x07\x01\x00", 8) + std::string(4, '\0') + ytktest::Vint((2u << 20) - 1) +
                         ytktest::Vint(1);
         c.resize(16, '\0');
         std::string f;
         while (f.size() < (10u << 20)) f += c;
         return Write("false.rar", f);
       }},
      {"chm: 99 sections share 8 MB of data",
       [] {
         ytktest::ChmLayout layout;
         const size_t n = 8u << 20;
         layout.lzxFiles = {{"/big.html", Filler(n)}};
         layout.lzx.windowBits = 16;
         layout.lzx.resetInterval = 65536;
         layout.sharedSections = 98;
         for (uint32_t k = 2; k <= 99; ++k) layout.extraEntries.push_back({"/s" + std::to_string(k), k, n - 1000, 1000, ""});
         return Write("shared.chm", ytktest::BuildChm(layout));
       }},
      {"mail: 10 million empty lines",
       [] {
         std::string m = "From: a@b\r\n\r\n";
         m.reserve(20000020);
         for (int i = 0; i < 10000000; ++i) m += "\r\n";
         return Write("lines.eml", m);
       }},
      {"mail: 200000 empty parts",
       [] {
         std::string m = "From: a\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n";
         for (int i = 0; i < 200000; ++i) m += "--B\r\n\r\n\r\n";
         return Write("parts.eml", m + "--B--\r\n");
       }},
      {"mailbox: 200000 messages",
       [] {
         std::string m;
         for (int i = 0; i < 200000; ++i) m += "From a@b Mon Jan  1 00:00:00 2024\nSubject: m\n\nx\n\n";
         return Write("box.mbox", m);
       }},
      {"mail: 8 attached levels of 1 MB",
       [] {
         // Each level of an attached message is read again by the level around it.
         std::string m = "Subject: deepest\r\n\r\n" + Filler(1u << 20);
         for (int i = 0; i < 8; ++i) {
           const std::string b = "L" + std::to_string(i);
           m = "Subject: " + b + "\r\nContent-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b +
               "\r\nContent-Type: message/rfc822\r\n\r\n" + m + "\r\n--" + b + "--\r\n";
         }
         return Write("attached.eml", m);
       }},
  };
  std::printf("%-34s %9s %8s %7s %9s %8s %5s  %s\n", "case", "input MB", "seconds", "items", "items MB", "peak MB",
              "lines", "last line");
  for (const Case& c : cases) RunCase(c);

  // The name look-up of the compiled-help directory on its own: a container of 100000 entries
  // and 99 sections opened (three look-ups per section).
  {
    ytktest::ChmLayout layout;
    layout.lzxFiles = {{"/a.html", Filler(100000)}};
    layout.sharedSections = 98;
    for (int i = 0; i < 100000; ++i) layout.extraEntries.push_back({"/f" + std::to_string(i), 0, 0, 1, ""});
    const std::string chm = ytktest::BuildChm(layout);
    Clock::time_point t0 = Clock::now();
    TCHMUnpacker u;
    bool opened = u.Open(chm);
    std::printf("\nchm: open of 100000 entries and 99 sections: %s in %.3f s\n", opened ? "read" : "refused",
                std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::error_code ec;
  fs::remove_all(gDir, ec);
  return 0;
}
