// The work files' register (shared by both forms) and their POSIX form.
#include "core/files/qWorkFile.h"

#include <atomic>
#include <map>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#endif

namespace ytk {

namespace workfile_detail {
// The live work files by path, so that a reader given only the name reaches the open handle.
std::mutex& RegisterMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, const TWorkFile*>& Register() {
  static std::map<std::string, const TWorkFile*> files;
  return files;
}
void Enter(const TWorkFile* f) {
  std::lock_guard<std::mutex> lock(RegisterMutex());
  Register()[f->Path()] = f;
}
void Leave(const TWorkFile* f) {
  std::lock_guard<std::mutex> lock(RegisterMutex());
  auto it = Register().find(f->Path());
  if (it != Register().end() && it->second == f) Register().erase(it);
}
}  // namespace workfile_detail

intptr_t OpenWorkFileRead(const std::string& path) {
  std::lock_guard<std::mutex> lock(workfile_detail::RegisterMutex());
  auto it = workfile_detail::Register().find(path);
  return it == workfile_detail::Register().end() ? -1 : it->second->ReopenForRead();
}

#ifndef _WIN32
namespace {
struct TFolder {
  std::string path;
  int fd = -1;
  ~TFolder() { Remove(); }
  // rmdir takes an empty folder only.
  void Remove() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!path.empty()) rmdir(path.c_str());
    path.clear();
  }
};

TFolder& FolderStore() {
  static TFolder folder;
  return folder;
}
std::once_flag g_folderOnce;
std::atomic<bool> g_folderAsked{false};

TFolder& Folder() {
  TFolder& folder = FolderStore();
  std::call_once(g_folderOnce, [&folder] {
    g_folderAsked = true;
    const char* t = std::getenv("TMPDIR");
    std::string root = t && *t ? t : "/tmp";
    if (root.back() != '/') root += '/';
    std::random_device rd;
    for (int i = 0; i < 16 && folder.path.empty(); ++i) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
      std::string p = root + "ytk_" + std::to_string(getpid()) + "_" + tag;
      if (mkdir(p.c_str(), 0700) != 0) continue;
      int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        rmdir(p.c_str());
        continue;
      }
      folder.path = p;
      folder.fd = fd;
    }
  });
  return folder;
}

bool BareName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}
}  // namespace

std::string WorkFolder() {
  const TFolder& f = Folder();
  return f.path.empty() ? std::string() : f.path + "/";
}

void RemoveWorkFolder() {
  if (!g_folderAsked) return;
  RemovePendingWorkFiles();
  FolderStore().Remove();
}

std::unique_ptr<TWorkFile> TWorkFile::Create(const std::string& name) {
  const TFolder& folder = Folder();
  if (folder.fd < 0 || !BareName(name)) return nullptr;
  int fd = openat(folder.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::unique_ptr<TWorkFile> f(new TWorkFile());
  f->path_ = folder.path + "/" + name;
  f->h_ = fd;
  workfile_detail::Enter(f.get());
  return f;
}

TWorkFile::~TWorkFile() {
  workfile_detail::Leave(this);
  // POSIX removes only by name; the name is taken relative to the folder held open.
  const size_t slash = path_.find_last_of('/');
  unlinkat(Folder().fd, path_.substr(slash + 1).c_str(), 0);
  close(static_cast<int>(h_));
}

bool TWorkFile::Write(const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = write(static_cast<int>(h_), p, len);
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool TWorkFile::Seal() {
  sealed_ = true;
  return true;
}

bool TWorkFile::Clear() {
  sealed_ = false;
  return ftruncate(static_cast<int>(h_), 0) == 0 && lseek(static_cast<int>(h_), 0, SEEK_SET) == 0;
}

bool TWorkFile::GetSize(uint64_t* size) const {
  struct stat st;
  if (fstat(static_cast<int>(h_), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool TWorkFile::ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) const {
  *got = 0;
  while (*got < len) {
    ssize_t n = pread(static_cast<int>(h_), static_cast<char*>(buf) + *got, len - *got,
                      static_cast<off_t>(offset + *got));
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<uint32_t>(n);
  }
  return true;
}

intptr_t TWorkFile::ReopenForRead() const {
  // A read-only descriptor of the same file, not of whatever its name now names.
  const std::string self = "/proc/self/fd/" + std::to_string(h_);
  int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? dup(static_cast<int>(h_)) : fd;
}

intptr_t TWorkFile::ReopenForWrite() const { return dup(static_cast<int>(h_)); }

void RemovePendingWorkFiles() {}

#endif

}  // namespace ytk
