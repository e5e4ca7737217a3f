// Whole-file reads and writes: the host implementation of the native tree (Windows: qFileIOWin.cpp).
#include "core/files/qFileIO.h"

#ifndef _WIN32
#include "core/files/qNameStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace ytk {

bool ForceFolders(const std::string& folder) {
  std::string f = folder;
  for (char& c : f)
    if (c == '\\') c = '/';
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  struct stat st;
  if (stat(f.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = f.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !ForceFolders(f.substr(0, slash))) return false;
  return mkdir(f.c_str(), 0777) == 0 || errno == EEXIST;
}

std::FILE* OpenFileN(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

std::filesystem::path NameStreamPath(const std::string& name) { return std::filesystem::path(name); }

bool ReadFileCapped(const std::string& fileName, uint64_t cap, std::string& bytes, bool* tooLarge) {
  bytes.clear();
  if (tooLarge) *tooLarge = false;
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  if (n < 0) return false;
  if (static_cast<uint64_t>(n) > cap) {
    if (tooLarge) *tooLarge = true;
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<size_t>(n));
  if (n == 0 || in.read(bytes.data(), n)) return true;
  bytes.clear();
  return false;
}

}  // namespace ytk
#endif
