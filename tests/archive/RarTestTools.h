// Helpers of the RAR tests that compare against bsdtar: names in UTF-8, a command's output and
// the files a tool extracted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "common/TestUtil.h"
#include "core/text/qText.h"

namespace ytktest {

inline std::string RarUtf8Of(const std::u16string& w) {
  std::string s;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size()) c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    ytk::AppendUtf8(s, c);
  }
  return s;
}

// What a command wrote to its standard output; *status gets its exit status.
inline std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Path -> bytes of every regular file below the folder; symbolic links are left out.
inline std::map<std::string, std::string> FilesBelow(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(e.path().string(), bytes));
    files[std::filesystem::relative(e.path(), dir).generic_string()] = bytes;
  }
  return files;
}

}  // namespace ytktest
