// The snapshot model's view of the system's disk.
#include <windows.h>

#include "core/files/qNameFile.h"

#include "app/snapshots/qRudivuz.h"

namespace ytk::app {

namespace {

constexpr DWORD kChecksumBlock = 65536;

class TSystemSnapshotDisk : public TSnapshotDisk {
 public:
  bool List(const std::string& folder, std::vector<TSnapshotDirEntry>& out) override {
    out.clear();
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(WidePath(folder + "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
      if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
      TSnapshotDirEntry e;
      e.Name = NameFromWide(fd.cFileName);
      e.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      e.Attr = fd.dwFileAttributes;
      out.push_back(std::move(e));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
  }
  bool Read(const std::string& file, const std::function<void(const uint8_t*, size_t)>& block) override {
    HANDLE h = CreateFileN(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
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
