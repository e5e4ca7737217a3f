// A stream-information answer as the system lays it out, for the stream scan's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytktest {

// One entry: next-entry offset, name length in bytes, two 64-bit sizes, the UTF-16 name.
inline std::string StreamEntry(const std::u16string& name, uint32_t next) {
  std::string e;
  ytk::PutU32(e, next);
  ytk::PutU32(e, static_cast<uint32_t>(2 * name.size()));
  ytk::PutU64(e, 0);
  ytk::PutU64(e, 0);
  for (char16_t c : name) ytk::PutU16(e, static_cast<uint16_t>(c));
  return e;
}

// Entries padded to eight bytes, each pointing at the next; 0 on the last.
inline std::string StreamListing(const std::vector<std::u16string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t size = (24 + 2 * names[i].size() + 7) / 8 * 8;
    std::string e = StreamEntry(names[i], i + 1 < names.size() ? static_cast<uint32_t>(size) : 0);
    e.resize(size, '\0');
    out += e;
  }
  return out;
}

}  // namespace ytktest
