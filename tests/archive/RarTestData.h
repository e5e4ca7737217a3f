// Test data of the RAR method tests: text with repeats at many distances, and noise.
#pragma once

#include <cstdint>
#include <string>

namespace ytktest {

// Text of words with repeats at many distances: literals, long and short matches and the
// repeat distances all occur.
inline std::string Words(size_t n, uint32_t seed) {
  static const char* kWords[] = {"scan ", "file ", "registry ", "a ", "of ", "the ", "quarantine\r\n", "ab", "xyz",
                                 "0123456789", "Z", "\t", "key\\", "C:\\Windows\\", "rootkit "};
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % (sizeof kWords / sizeof *kWords)];
    if ((x >> 8) % 7 == 0) s += static_cast<char>('A' + (x >> 20) % 26);
  }
  s.resize(n);
  return s;
}

inline std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace ytktest
