// The raw-volume copy on Windows: the file's cluster map from the system, the volume opened by
// its drive letter, the copy through the portable core.
#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <vector>

#include "core/files/qDirectFileCopy.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

class THandle {
 public:
  explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~THandle() {
    if (ok()) CloseHandle(h_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

// A raw volume accepts only whole sectors at sector offsets: reads go through an aligned
// buffer and the asked-for part is copied out.
class TWinVolume final : public IVolumeSource {
 public:
  TWinVolume(HANDLE h, uint64_t size, uint32_t sector) : h_(h), size_(size), sector_(sector ? sector : 512) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t off, void* buffer, size_t len) override {
    if (!InBounds(size_, off, len)) return false;
    const uint64_t start = off - off % sector_;
    const uint64_t end = (off + len + sector_ - 1) / sector_ * sector_;
    std::vector<uint8_t>& buf = buf_;
    buf.resize(static_cast<size_t>(end - start));
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(start);
    if (!SetFilePointerEx(h_, pos, nullptr, FILE_BEGIN)) return false;
    if (!ReadHandleAll(h_, buf.data(), buf.size())) return false;
    std::copy(buf.begin() + static_cast<ptrdiff_t>(off - start),
              buf.begin() + static_cast<ptrdiff_t>(off - start + len), static_cast<uint8_t*>(buffer));
    return true;
  }

 private:
  HANDLE h_;
  uint64_t size_;
  uint32_t sector_;
  std::vector<uint8_t> buf_;
};

// The extents the system holds for the open file; false when it gives none.
bool SystemClusterMap(HANDLE file, uint64_t size, uint32_t cluster, std::vector<TFileExtent>* extents) {
  // One extent per cluster at worst, plus the header; the size limit keeps this small.
  std::vector<uint8_t> out(static_cast<size_t>((size / cluster + 1) * 16 + 1052), 0);
  LONGLONG startVcn = 0;
  DWORD got = 0;
  if (!DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &startVcn, sizeof startVcn, out.data(),
                       static_cast<DWORD>(out.size()), &got, nullptr))
    return false;  // ERROR_MORE_DATA included: a map that does not fit is not the whole file
  return ReadRetrievalPointers(ByteView(out.data(), got), extents);
}

}  // namespace

bool DirectCopyFile(const std::string& source, TWorkFile& target) {
  return DirectCopyFileTo(source, [&target](const uint8_t* p, size_t n) { return target.Write(p, n); }) &&
         target.Seal();
}

bool DirectCopyFile(const std::string& source, const std::string& target) {
  if (target.empty()) return false;
  // The file at the target name is replaced as a name, never written through a link.
  const TObjectCheck gone = DeleteFileAt(target);
  TNoFollowHandle out;
  if ((gone != TObjectCheck::kSame && gone != TObjectCheck::kMissing) ||
      CreateNewNoFollow(target, &out) != TObjectCheck::kSame)
    return false;
  const bool ok =
      DirectCopyFileTo(source, [&out](const uint8_t* p, size_t n) { return WriteHandleAll(out.Get(), p, n); }) &&
      FlushFileBuffers(out.Get());
  if (!ok) DeleteByHandle(out.Get());
  return ok;
}

bool DirectCopyFileTo(const std::string& source, const TCopySink& sink) {
  if (!IsDriveLetterPath(source)) return false;
  THandle file(CreateFileN("\\\\.\\" + source, FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OPEN_EXISTING, 0));
  THandle backup(file.ok() ? INVALID_HANDLE_VALUE
                           : CreateFileN(source, READ_CONTROL, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  const HANDLE h = file.ok() ? file.get() : backup.get();
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || !DirectCopySizeAllowed(static_cast<uint64_t>(size.QuadPart))) return false;
  const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);

  const std::string root = source.substr(0, 3);
  DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root.c_str(), &spc, &bps, &freeClusters, &totalClusters) || spc == 0 || bps == 0)
    return false;
  const uint32_t cluster = spc * bps;
  std::vector<TFileExtent> extents;
  const bool haveMap = SystemClusterMap(h, bytes, cluster, &extents);

  char fsName[MAX_PATH + 1] = {};
  if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName)) return false;
  const std::string fs = AnsiUpperCase(Trim(fsName));
  if (fs != "NTFS" && fs != "FAT" && fs != "FAT32") return false;  // other layouts count clusters otherwise

  THandle volume(CreateFileN("\\\\.\\" + source.substr(0, 2), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             OPEN_EXISTING, 0));
  if (!volume.ok()) return false;
  GET_LENGTH_INFORMATION length{};
  DWORD got = 0;
  if (!DeviceIoControl(volume.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got, nullptr))
    return false;
  TWinVolume v(volume.get(), static_cast<uint64_t>(length.Length.QuadPart), bps);
  TVolumeLayout layout;
  if (!ReadVolumeLayout(v, &layout) || layout.ClusterSize != cluster) return false;
  if ((fs == "NTFS") != (layout.Kind == TVolumeKind::kNtfs)) return false;

  TVolumeFile found;
  if (haveMap) {
    found.Size = found.ValidSize = bytes;
    found.Extents = extents;
  } else if (!LocateVolumeFile(v, layout, source.substr(2), &found) || found.Size != bytes) {
    // The system gave no map (the file lives in its record, or the request was refused): the
    // volume's own records say where it lies, and must agree on its size.
    return false;
  }

  uint64_t written = 0;
  const bool ok = CopyVolumeFile(v, layout, found, [&](const uint8_t* p, size_t n) {
    if (!sink(p, n)) return false;
    written += n;
    return true;
  });
  return ok && written == bytes;
}

}  // namespace ytk
