// Memory and POSIX forms of the file-read layer; the Win32 form is in qFileReaderWin.cpp.
#include "engine/qFileReader.h"

#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ytk {

namespace {

// Bytes is a std::string (owned) or a ByteView (borrowed).
template <typename Bytes>
class TMemoryReadFile : public TReadFile {
 public:
  explicit TMemoryReadFile(ByteView bytes)
      : bytes_(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size())) {}
  bool GetSize(uint64_t* size) override {
    *size = bytes_.size();
    return true;
  }
  bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) override {
    *got = 0;
    if (offset >= bytes_.size()) return true;
    uint64_t n = bytes_.size() - offset;
    if (n > len) n = len;
    std::memcpy(buf, bytes_.data() + offset, static_cast<size_t>(n));
    *got = static_cast<uint32_t>(n);
    return true;
  }

 private:
  Bytes bytes_;
};

class TBorrowedFileView : public TFileView {
 public:
  explicit TBorrowedFileView(ByteView bytes) : bytes_(bytes) {}
  ByteView View() const override { return bytes_; }

 private:
  ByteView bytes_;
};

#ifndef _WIN32
class TPosixFileView : public TFileView {
 public:
  TPosixFileView(void* base, uint64_t size) : base_(base), size_(size) {}
  ~TPosixFileView() override {
    if (base_) munmap(base_, static_cast<size_t>(size_));
  }
  TPosixFileView(const TPosixFileView&) = delete;
  TPosixFileView& operator=(const TPosixFileView&) = delete;
  ByteView View() const override { return ByteView(base_, base_ ? size_ : 0); }

 private:
  void* base_;
  uint64_t size_;
};

// "\\" separators as the system writes them, "/" for the native calls.
std::string NativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

class TPosixReadFile : public TReadFile {
 public:
  explicit TPosixReadFile(int fd) : fd_(fd) {}
  ~TPosixReadFile() override { close(fd_); }
  bool GetSize(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) override {
    *got = 0;
    while (*got < len) {
      ssize_t n = pread(fd_, static_cast<char*>(buf) + *got, len - *got, static_cast<off_t>(offset + *got));
      if (n < 0) return false;
      if (n == 0) break;
      *got += static_cast<uint32_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};
#endif

}  // namespace

std::unique_ptr<TReadFile> MemoryReadFile(ByteView bytes) {
  return std::make_unique<TMemoryReadFile<std::string>>(bytes);
}

std::unique_ptr<TReadFile> BorrowedReadFile(ByteView bytes) {
  return std::make_unique<TMemoryReadFile<ByteView>>(bytes);
}

std::unique_ptr<TFileView> BorrowedFileView(ByteView bytes) { return std::make_unique<TBorrowedFileView>(bytes); }

#ifndef _WIN32
namespace {
// A regular file opened for reading, with its status; -1 when it is none.
int OpenRegularFile(const std::string& path, struct stat* st) {
  std::string p = NativePath(path);
  if (p.empty()) return -1;
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

std::unique_ptr<TReadFile> OpenReadFile(const std::string& path, TFileShare /*share*/) {
  // POSIX has no share modes; a locked file exists only on Windows, and its tests run there.
  struct stat st;
  int fd = OpenRegularFile(path, &st);
  if (fd < 0) return nullptr;
  return std::make_unique<TPosixReadFile>(fd);
}

std::unique_ptr<TFileView> MapReadFile(const std::string& path) {
  struct stat st;
  int fd = OpenRegularFile(path, &st);
  if (fd < 0) return nullptr;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  void* base = nullptr;
  if (size > 0) {
    base = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) base = nullptr;
  }
  close(fd);  // the mapping keeps the file
  if (size > 0 && !base) return nullptr;
  return std::make_unique<TPosixFileView>(base, size);
}
#endif

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& out) {
  out.clear();
  auto f = OpenReadFile(path, TFileShare::kRead);
  uint64_t size = 0;
  if (!f || !f->GetSize(&size) || size > maxBytes) return false;
  out.resize(static_cast<size_t>(size));
  uint64_t done = 0;
  while (done < size) {
    uint32_t want = static_cast<uint32_t>(size - done > (1u << 20) ? (1u << 20) : size - done);
    uint32_t got = 0;
    if (!f->ReadAt(done, &out[static_cast<size_t>(done)], want, &got)) return false;
    if (got == 0) break;
    done += got;
  }
  out.resize(static_cast<size_t>(done));
  return true;
}

}  // namespace ytk
