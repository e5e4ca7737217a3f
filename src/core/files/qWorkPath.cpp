// Work folders natively: each part made and opened relative to its parent's descriptor, never
// through a symbolic link (Windows: qWorkPathWin.cpp).
#include "core/files/qWorkPath.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ytk {

TWorkPathCheck MakeWorkPath(const std::string& root, const std::string& folder) {
  using TWhy = TWorkPathCheck::TWhy;
  auto unix = [](std::string s) {
    for (char& c : s)
      if (c == '\\') c = '/';
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  const std::string r = unix(root), f = unix(folder);
  TWorkPathCheck c;
  c.Part = folder;
  std::string rest = f;
  std::string start = r.empty() ? "." : r;
  if (r.empty() && !f.empty() && f[0] == '/') {
    start = "/";
    rest = f.substr(1);
  } else if (!r.empty()) {
    if (f != r && (f.size() <= r.size() + 1 || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/')) {
      c.Why = TWhy::kOutside;
      return c;
    }
    rest = f == r ? std::string() : f.substr(r.size() + 1);
  }
  int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    c.Part = root;
    c.Why = errno == ELOOP ? TWhy::kLink : errno == ENOTDIR ? TWhy::kNotFolder : TWhy::kFailed;
    return c;
  }
  std::string path = start == "/" ? std::string() : r;
  for (size_t from = 0; from < rest.size();) {
    const size_t cut = rest.find('/', from);
    const std::string p = rest.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    from = cut == std::string::npos ? rest.size() : cut + 1;
    path += (path.empty() && start != "/" ? "" : "/") + p;
    c.Part = path;
    if (p.empty() || p == "." || p == "..") {
      close(fd);
      c.Why = TWhy::kOutside;
      return c;
    }
    if (mkdirat(fd, p.c_str(), 0777) != 0 && errno != EEXIST) {
      close(fd);
      c.Why = TWhy::kFailed;
      return c;
    }
    const int next = openat(fd, p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(fd);
    if (next < 0) {
      struct stat st {};
      const bool link =
          err == ELOOP || (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
      c.Why = link ? TWhy::kLink : err == ENOTDIR ? TWhy::kNotFolder : TWhy::kFailed;
      return c;
    }
    fd = next;
  }
  close(fd);
  c.Part = folder;
  c.Why = TWhy::kNone;
  return c;
}

std::string MachineTempFolder() { return std::string(); }

}  // namespace ytk
#endif
