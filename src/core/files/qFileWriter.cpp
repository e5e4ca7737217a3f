// The writer's scratch names and refusal lines, and its host implementation in the native tree
// (Windows: qFileWriterWin.cpp).
#include "core/files/qFileWriter.h"

#include <atomic>

#include "core/runtime/qLogSystem.h"

namespace ytk {

std::string AppendRefusalLine(const std::string& fileName, TAppendRefusal why) {
  return (why == TAppendRefusal::HardLinks ? "$YTK7961 " : "$YTK7960 ") + fileName;
}

namespace {
bool AppendSpoolLine(const std::string& file, const std::string& bytes, std::string* refusal) {
  // Opened and closed per line, so the file can be read while the program runs.
  TAppendRefusal refused = TAppendRefusal::None;
  if (AppendFileNoLink(file, bytes, &refused) || refused == TAppendRefusal::None) return true;
  *refusal = AppendRefusalLine(file, refused);
  return false;
}
}  // namespace

void InstallSpoolFileWriter() { SetSpoolWriter(&AppendSpoolLine); }

namespace {
std::atomic<uint32_t> scratchCount{0};
}  // namespace

// Beside the name, so the move is a rename in one folder; a name of its own each time, so a
// file or link planted at a name the writer would use only costs another try.
std::string ScratchNameBeside(const std::string& fileName, uint32_t processId) {
  static const char* const kHex = "0123456789abcdef";
  uint64_t v = (uint64_t{processId} << 32) | scratchCount.fetch_add(1);
  std::string tag;
  for (int i = 0; i < 16; ++i, v >>= 4) tag.insert(tag.begin(), kHex[v & 15]);
  return fileName + "." + tag + ".tmp";
}

bool WriteFileReplacing(const std::string& fileName, const std::string& bytes, unsigned long* error) {
  TReplacingFile f(fileName);
  const bool ok = f.Open() && f.Write(bytes.data(), bytes.size()) && f.Commit();
  if (error) *error = ok ? 0 : f.Error();
  return ok;
}

}  // namespace ytk

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ytk {

TReplacingFile::TReplacingFile(std::string fileName) : name_(std::move(fileName)) {}

TReplacingFile::~TReplacingFile() { Discard(); }

bool TReplacingFile::Open() {
  if (handle_ >= 0) return true;
  for (int attempt = 0; attempt < 16; ++attempt) {
    scratch_ = ScratchNameBeside(name_, static_cast<uint32_t>(::getpid()));
    const int fd = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return true;
    }
    error_ = static_cast<unsigned long>(errno);
    if (errno != EEXIST) break;
  }
  scratch_.clear();
  failed_ = true;
  return false;
}

bool TReplacingFile::Write(const void* data, size_t count) {
  if (handle_ < 0 || failed_) return false;
  auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), p, count);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      error_ = static_cast<unsigned long>(n < 0 ? errno : EIO);
      failed_ = true;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool TReplacingFile::Commit() {
  if (handle_ < 0 || failed_) {
    Discard();
    return false;
  }
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  bool ok = ::fsync(fd) == 0;
  if (!ok) error_ = static_cast<unsigned long>(errno);
  if (::close(fd) != 0 && ok) {
    error_ = static_cast<unsigned long>(errno);
    ok = false;
  }
  // rename replaces a link at the name; it never writes into what the link points at.
  if (ok && std::rename(scratch_.c_str(), name_.c_str()) != 0) {
    error_ = static_cast<unsigned long>(errno);
    ok = false;
  }
  if (ok) scratch_.clear();
  else Discard();
  return ok;
}

void TReplacingFile::Discard() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!scratch_.empty()) ::unlink(scratch_.c_str());
  scratch_.clear();
}

bool AppendFileNoLink(const std::string& fileName, const std::string& bytes, TAppendRefusal* refused) {
  if (refused) *refused = TAppendRefusal::None;
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(fileName.c_str(), flags);
  // Made only where nothing stands, a dangling link included.
  if (fd < 0 && errno == ENOENT) fd = ::open(fileName.c_str(), flags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) fd = ::open(fileName.c_str(), flags);
  if (fd < 0) {
    if (errno == ELOOP && refused) *refused = TAppendRefusal::Link;
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_nlink > 1) {
    if (refused) *refused = TAppendRefusal::HardLinks;
    ok = false;
  }
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace ytk
#endif
