// Tests: a registry tree as text, to show that a refused change left it as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/registry/qRegistry.h"

namespace ytktest {

// Every key and value of the tree below Path, read the plain way (through links), one a line.
inline std::vector<std::string> RegistryTreeText(ytk::TRegistry& r, const std::string& path) {
  std::vector<std::string> out;
  if (!r.OpenKeyReadOnly(path)) return out;
  std::vector<std::string> names, keys;
  r.GetValueNames(names);
  for (const std::string& n : names) {
    uint32_t type = 0;
    std::string bytes;
    r.ReadRawValue(n, type, bytes);
    out.push_back(path + " " + n + "=" + bytes);
  }
  r.GetKeyNames(keys);
  for (const std::string& k : keys) {
    out.push_back(path + "\\" + k);
    for (const std::string& line : RegistryTreeText(r, path + "\\" + k)) out.push_back(line);
  }
  return out;
}

}  // namespace ytktest
