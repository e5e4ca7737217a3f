// Where the build-time fixtures are: <build>/tests/fixtures, next to the test program's folder.
#pragma once

#include <cstdint>
#include <string>

#include "common/TestUtil.h"

namespace ytktest {

inline std::string GeneratedFixtureDir() {
  std::string self = SelfPath();
  size_t cut = self.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string(".") : self.substr(0, cut);
  cut = dir.find_last_of("/\\");
  dir = cut == std::string::npos ? std::string("..") : dir.substr(0, cut);
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  return dir + sep + "fixtures" + sep;
}

inline std::string GeneratedFixture(const std::string& name) { return GeneratedFixtureDir() + name; }

// The fixture's bytes; empty (and a test failure where it is used) when it is missing.
inline std::string ReadGeneratedFixture(const std::string& name) {
  std::string bytes;
  ReadFileBytes(GeneratedFixture(name), bytes);
  return bytes;
}

// The generator's deterministic content: make_fixtures.py payload(tag, n).
inline std::string FixturePayload(const std::string& tag, size_t n) {
  uint64_t x = 0;
  for (unsigned char c : tag) x += c;
  if (x == 0) x = 1;
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  while (out.size() < n) {
    x = (x * 1103515245ull + 12345) & 0x7FFFFFFF;
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(x >> shift) & 0xF]);
  }
  out.resize(n);
  return out;
}

}  // namespace ytktest
