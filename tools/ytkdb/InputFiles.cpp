// Whole-file reads for the builder.
#include "InputFiles.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ytkdb {

bool ReadInputFile(const std::string& path, uint64_t limit, const char* what, std::string& out, std::string* error) {
  out.clear();
  // Out is emptied on failure, so a caller never sees a partly read file.
  auto cannot = [&] {
    *error = "cannot read " + path;
    out.clear();
    return false;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return cannot();
  uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return cannot();
  // A file of exactly limit bytes is still accepted.
  if (size > limit) {
    *error = path + " is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(limit) +
             " bytes for a " + what;
    return false;
  }
  // The pointer closes the file on every return below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return cannot();
  out.resize(static_cast<size_t>(size));
  // An empty file succeeds without a read. A file that shrank since its size was taken gives a
  // short read and fails.
  if (size > 0 && std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return cannot();
  return true;
}

}  // namespace ytkdb
