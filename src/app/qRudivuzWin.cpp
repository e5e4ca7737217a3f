// The snapshot model's view of the system's disk.
#include <windows.h>

#include "app/qRudivuz.h"

namespace ytk::app {

namespace {

constexpr DWORD kChecksumBlock = 65536;

class TSystemSnapshotDisk : public TSnapshotDisk {
 public:
  bool List(const std::string& folder, std::vector<TSnapshotDirEntry>& out) override {
    out.clear();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
      if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
      TSnapshotDirEntry e;
      e.Name = fd.cFileName;
      e.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      e.Attr = fd.dwFileAttributes;
      out.push_back(std::move(e));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
  }
  bool Read(const std::string& file, const std::function<void(const uint8_t*, size_t)>& block) override {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // One buffer per thread, not a fresh 64 KiB cleared for every small file of the walk.
    thread_local std::vector<uint8_t> buf(kChecksumBlock);
    bool ok = true;
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(h, buf.data(), kChecksumBlock, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      block(buf.data(), got);
    }
    CloseHandle(h);
    return ok;
  }
};

}  // namespace

TSnapshotDisk& SystemSnapshotDisk() {
  static TSystemSnapshotDisk disk;
  return disk;
}

}  // namespace ytk::app
