// Whole-file reads and writes: the host implementation of the native tree (Windows: qFileIOWin.cpp).
#include "core/qFileIO.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace ytk {

namespace {
// Callers build paths the Windows way; here they name the same files.
std::string PosixPath(const std::string& path) {
  std::string p = path;
  // A backslash is legal in a POSIX name, so a file with one in its name cannot be reached here.
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}
}  // namespace

bool ForceFolders(const std::string& folder) {
  std::string f = PosixPath(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  struct stat st;
  if (stat(f.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = f.find_last_of('/');
  // Parents come first: for "a/b/c" the recursion makes "a", then "a/b". A slash at 0 is the root
  // and ends it.
  if (slash != std::string::npos && slash > 0 && !ForceFolders(f.substr(0, slash))) return false;
  // EEXIST covers a folder created by someone else since the stat.
  return mkdir(f.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WriteFileReplacing(const std::string& name, const std::string& bytes) {
  const std::string fileName = PosixPath(name);
  // Same folder as the target, so the rename stays on one file system.
  std::string tmp = fileName + ".new";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed after a short write too; buffered data may fail only
  // here.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), fileName.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool ReadFileCapped(const std::string& name, uint64_t cap, std::string& bytes) {
  bytes.clear();
  const std::string fileName = PosixPath(name);
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  // A size equal to cap still passes; -1 means tellg failed.
  if (n < 0 || static_cast<uint64_t>(n) > cap) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(n));
  if (n == 0 || in.read(bytes.data(), n)) return true;
  bytes.clear();
  return false;
}

}  // namespace ytk
#endif
