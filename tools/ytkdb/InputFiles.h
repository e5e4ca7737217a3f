// The builder's input files, read whole under a limit that says what it is when it refuses.
#pragma once

#include <cstdint>
#include <string>

namespace ytkdb {

// A manifest of 200,000 signatures with 255-character Cyrillic names, both options and a
// comment on every line stays under 130 MB.
constexpr uint64_t kMaxManifestBytes = 256ull << 20;
// Script and text sources: a stored text has at most 65535 bytes, even compressed.
constexpr uint64_t kMaxSourceBytes = 16ull << 20;
// A container, and so anything inside one, stays under 2 GiB (its offsets are signed 32-bit).
constexpr uint64_t kMaxContainerBytes = 1ull << 31;

// Reads Path whole when it holds at most Limit bytes; the size is looked at before anything is
// read. False with Error, "cannot read PATH" or "PATH is N bytes, over the limit of M bytes for
// a WHAT", otherwise.
bool ReadInputFile(const std::string& path, uint64_t limit, const char* what, std::string& out, std::string* error);

}  // namespace ytkdb
