// A registry tree as sorted comparable lines (keys, and values with their type and bytes), for
// tests that change a tree and then undo the change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/registry/qRegistry.h"

namespace ytktest {

inline std::string HexBytes(const std::string& bytes) {
  std::string hex;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

inline void SnapshotInto(ytk::RootKey root, const std::string& path, uint32_t view, int depth,
                         std::vector<std::string>& out) {
  ytk::TRegistry r;
  r.ExtraAccess = view;
  r.SetRootKey(root);
  if (depth > 64 || !r.OpenKeyReadOnly(path)) return;
  out.push_back("K " + path);
  std::vector<std::string> names;
  r.GetValueNames(names);
  for (const std::string& n : names) {
    uint32_t type = 0;
    std::string bytes;
    if (r.ReadRawValue(n, type, bytes)) out.push_back("V " + path + " | " + n + " | " + std::to_string(type) + " | " + HexBytes(bytes));
  }
  r.GetKeyNames(names);
  for (const std::string& n : names) SnapshotInto(root, path + "\\" + n, view, depth + 1, out);
}

// Empty when the key does not exist.
inline std::vector<std::string> RegistrySnapshot(ytk::RootKey root, const std::string& path, uint32_t view = 0) {
  std::vector<std::string> out;
  SnapshotInto(root, path, view, 0, out);
  std::sort(out.begin(), out.end());
  return out;
}

// The lines only one of two snapshots holds, for a failure message; empty when they are equal.
inline std::string SnapshotDiff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::vector<std::string> lost, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(lost));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::string out;
  for (const std::string& l : lost) out += "\n  missing: " + l;
  for (const std::string& l : extra) out += "\n  extra:   " + l;
  return out;
}

}  // namespace ytktest
