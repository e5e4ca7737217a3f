// Memory and POSIX forms of the file-read layer; the Win32 form is in qFileReaderWin.cpp.
#include "engine/qFileReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

#include "core/files/qWorkFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ytk {

namespace {

// A read at Offset of up to Len bytes of Bytes: nothing past the end, as a file answers.
bool ReadFromBytes(ByteView bytes, uint64_t offset, void* buf, uint32_t len, uint32_t* got) {
  *got = 0;
  if (offset >= bytes.size()) return true;
  uint64_t n = bytes.size() - offset;
  if (n > len) n = len;
  std::memcpy(buf, bytes.data() + offset, static_cast<size_t>(n));
  *got = static_cast<uint32_t>(n);
  return true;
}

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
    return ReadFromBytes(ByteView(bytes_), offset, buf, len, got);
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
  int fd = static_cast<int>(OpenWorkFileRead(path));
  if (fd < 0) fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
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

namespace {

// The memory of a file read whole. The largest block given back (up to kMaxKeptBytes) is kept
// for the thread's next file: under Wine a freed block of this size goes back to the system at
// once, and the next file's read faults every page of it in again, which costs about as much
// as the read.
class TWholeBlock {
 public:
  TWholeBlock() = default;
  TWholeBlock(const TWholeBlock&) = delete;
  TWholeBlock& operator=(const TWholeBlock&) = delete;
  ~TWholeBlock() { Release(); }
  // At least Bytes, not initialised: every byte is read over.
  uint8_t* Take(size_t bytes) {
    Release();
    Spare& spare = ThreadSpare();
    if (spare.block && spare.size >= bytes) {
      block_ = std::move(spare.block);
      size_ = spare.size;
      spare.size = 0;
    } else {
      size_ = (bytes + kGrain - 1) / kGrain * kGrain;
      block_.reset(new uint8_t[size_]);
    }
    return block_.get();
  }
  void Release() {
    if (!block_) return;
    Spare& spare = ThreadSpare();
    if (size_ >= spare.size && size_ <= kMaxKeptBytes) {
      spare.block = std::move(block_);
      spare.size = size_;
    }
    block_.reset();
    size_ = 0;
  }
  uint8_t* get() const { return block_.get(); }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  struct Spare {
    std::unique_ptr<uint8_t[]> block;
    size_t size = 0;
  };
  static Spare& ThreadSpare() {
    thread_local Spare spare;
    return spare;
  }
  static constexpr size_t kGrain = 64 * 1024;
  static constexpr size_t kMaxKeptBytes = 4u << 20;
  std::unique_ptr<uint8_t[]> block_;
  size_t size_ = 0;
};

class TScanFileImpl : public TScanFile {
 public:
  TScanFileImpl(std::string path, std::unique_ptr<TReadFile> file, uint64_t size, uint64_t wholeBytes,
                TWholeReadTest wholeIf)
      : path_(std::move(path)), file_(std::move(file)), size_(size), wholeBytes_(wholeBytes),
        wholeIf_(std::move(wholeIf)), reader_(*this) {}
  const std::string& Path() const override { return path_; }
  TReadFile& File() override { return reader_; }
  bool Identity(TFileIdentity* id) override { return file_->Identity(id); }
  const TFileView* View() override {
    if (!view_ && !viewTried_) {
      viewTried_ = true;
      if (!whole_.data() && size_ > 0 && size_ <= wholeBytes_) ReadRest(0);
      // A larger file is mapped by its name: it is held open here, so it is the same file.
      view_ = whole_.data() || size_ == 0 ? BorrowedFileView(whole_) : MapReadFile(path_);
    }
    return view_.get();
  }

 private:
  // The reads of the facts: from memory once the whole file is there. The first read of the
  // file's start decides by what it finds whether the whole file is read at once.
  class TReader : public TReadFile {
   public:
    explicit TReader(TScanFileImpl& f) : f_(f) {}
    bool GetSize(uint64_t* size) override {
      *size = f_.size_;
      return true;
    }
    bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) override {
      if (f_.whole_.data()) return ReadFromBytes(f_.whole_, offset, buf, len, got);
      if (offset == 0 && !f_.headSeen_) return f_.ReadHead(buf, len, got);
      // Within the start read first, or past the end of a file that start held whole.
      const uint64_t start = f_.startGot_;
      if (f_.headSeen_ && (offset + len <= start || (start == f_.size_ && offset >= start)))
        return ReadFromBytes(ByteView(f_.start_.data(), start), offset, buf, len, got);
      return f_.file_->ReadAt(offset, buf, len, got);
    }

   private:
    TScanFileImpl& f_;
  };

  // The first read of the file's start takes the first kStartBytes at once (the facts read
  // three windows in them), and decides whether the rest is read too.
  bool ReadHead(void* buf, uint32_t len, uint32_t* got) {
    headSeen_ = true;
    uint64_t want = std::max<uint64_t>(len, kStartBytes);
    if (want > size_) want = size_;
    uint8_t* into = len <= kStartBytes ? start_.data() : static_cast<uint8_t*>(buf);
    uint32_t read = 0;
    if (!file_->ReadAt(0, into, static_cast<uint32_t>(want), &read)) return false;
    if (into == start_.data()) startGot_ = read;
    if (read == want && size_ <= wholeBytes_ && wholeIf_ && wholeIf_(ByteView(into, read))) {
      std::memcpy(bytes_.Take(static_cast<size_t>(size_)), into, read);
      ReadRest(read);
    }
    if (into != start_.data()) {
      *got = read;
      return true;
    }
    return ReadFromBytes(ByteView(start_.data(), startGot_), 0, buf, len, got);
  }

  // Completes the whole file in memory from From on (the bytes before it are there already).
  // A failed or short read leaves the reads to the file, which tells its own story.
  void ReadRest(uint64_t from) {
    if (!bytes_) bytes_.Take(static_cast<size_t>(size_));
    const uint32_t want = static_cast<uint32_t>(size_ - from);
    uint32_t got = 0;
    if (want > 0 && (!file_->ReadAt(from, bytes_.get() + from, want, &got) || got != want)) {
      bytes_.Release();
      return;
    }
    whole_ = ByteView(bytes_.get(), size_);
  }

  std::string path_;
  std::unique_ptr<TReadFile> file_;  // held open for the object's life
  uint64_t size_;
  uint64_t wholeBytes_;
  TWholeReadTest wholeIf_;
  TReader reader_;
  bool headSeen_ = false;
  static constexpr uint32_t kStartBytes = 12288;
  std::array<uint8_t, kStartBytes> start_;  // not value-initialised: read over at once
  uint64_t startGot_ = 0;
  TWholeBlock bytes_;
  ByteView whole_{};
  std::unique_ptr<TFileView> view_;
  bool viewTried_ = false;
};

}  // namespace

std::unique_ptr<TScanFile> OpenScanFile(const std::string& path, uint64_t wholeBytes, TWholeReadTest wholeIf) {
  std::unique_ptr<TReadFile> f = OpenReadFile(path, TFileShare::kRead);
  uint64_t size = 0;
  if (!f || !f->GetSize(&size)) return nullptr;
  if (size > 0xFFFFFFFFu) wholeBytes = 0;
  return std::make_unique<TScanFileImpl>(path, std::move(f), size, wholeBytes, std::move(wholeIf));
}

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
