// The Win32 form of the file-read layer: CreateFileN (the W function, by name text) with the
// sharing the caller names, and read-only file mappings.
#include <windows.h>

#include <string>
#include <utility>

#include "core/files/qFileIO.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/files/qWorkFile.h"
#include "engine/qFileReader.h"

namespace ytk {

namespace {

class TWinReadFile : public TReadFile {
 public:
  TWinReadFile(HANDLE h, std::string path, bool owned = true) : h_(h), path_(std::move(path)), owned_(owned) {}
  ~TWinReadFile() override {
    if (owned_) CloseHandle(h_);
  }
  bool GetSize(uint64_t* size) override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
  }
  bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) override {
    *got = 0;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN)) return false;
    while (*got < len) {
      DWORD n = 0;
      if (!ReadFile(h_, static_cast<char*>(buf) + *got, len - *got, &n, nullptr)) return false;
      if (n == 0) break;
      *got += n;
    }
    return true;
  }
  bool Identity(TFileIdentity* id) override { return HandleIdentityOn(h_, path_, id); }

 private:
  HANDLE h_;
  std::string path_;
  bool owned_;
};

class TWinFileView : public TFileView {
 public:
  TWinFileView(const void* base, uint64_t size) : base_(base), size_(size) {}
  ~TWinFileView() override {
    if (base_) UnmapViewOfFile(base_);
  }
  TWinFileView(const TWinFileView&) = delete;
  TWinFileView& operator=(const TWinFileView&) = delete;
  ByteView View() const override { return ByteView(base_, base_ ? size_ : 0); }

 private:
  const void* base_;
  uint64_t size_;
};

// A small file's bytes, read whole.
class TCopiedFileView : public TFileView {
 public:
  explicit TCopiedFileView(std::string bytes) : bytes_(std::move(bytes)) {}
  ByteView View() const override { return ByteView(bytes_); }

 private:
  std::string bytes_;
};

// Up to this size a file is read rather than mapped: a mapping takes more system calls to
// make and undo than such a read costs.
constexpr LONGLONG kCopiedViewBytes = 1 << 20;

}  // namespace

// A work file through its own handle; any other file by its name.
static HANDLE OpenForRead(const std::string& path, DWORD share, DWORD flags) {
  const HANDLE work = reinterpret_cast<HANDLE>(OpenWorkFileRead(path));
  if (work != INVALID_HANDLE_VALUE) return work;
  return CreateFileN(path, GENERIC_READ, share, OPEN_EXISTING, flags);
}

std::unique_ptr<TFileView> MapReadFile(const std::string& path) {
  if (path.empty()) return nullptr;
  HANDLE file = OpenForRead(path, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size;
  const void* base = nullptr;
  bool ok = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= 0;
  if (ok && size.QuadPart > 0 && size.QuadPart <= kCopiedViewBytes) {
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    ok = ReadHandleAll(file, bytes.data(), bytes.size());
    CloseHandle(file);
    if (!ok) return nullptr;
    return std::make_unique<TCopiedFileView>(std::move(bytes));
  }
  // A file of no bytes cannot be mapped; it is an empty view.
  if (ok && size.QuadPart > 0) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping) {
      base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);  // the view keeps the mapping and the file
    }
    ok = base != nullptr;
  }
  CloseHandle(file);
  if (!ok) return nullptr;
  return std::make_unique<TWinFileView>(base, static_cast<uint64_t>(size.QuadPart));
}

std::unique_ptr<TReadFile> OpenReadFile(const std::string& path, TFileShare share) {
  if (path.empty()) return nullptr;
  DWORD mode = share == TFileShare::kRead ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE h = OpenForRead(path, mode, FILE_FLAG_RANDOM_ACCESS);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<TWinReadFile>(h, path);
}

std::unique_ptr<TReadFile> BorrowedHandleReadFile(void* handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<TWinReadFile>(static_cast<HANDLE>(handle), std::string(), false);
}

}  // namespace ytk
