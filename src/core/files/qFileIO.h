// Whole-file reads with a size cap, and writes that never leave a half-written file in place of
// a good one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/qFileWriter.h"

namespace ytk {

// Creates Folder and every missing parent; true when it exists afterwards.
bool ForceFolders(const std::string& folder);
// The whole of FileName when it holds at most Cap bytes, read while others may write or delete
// it; false (Bytes empty) when it cannot be opened or read, or is larger. TooLarge, when given,
// tells the last apart from the others.
bool ReadFileCapped(const std::string& fileName, uint64_t cap, std::string& bytes, bool* tooLarge = nullptr);

#ifdef _WIN32
// Exactly Count bytes from or to an open file handle, in as many calls as the system needs;
// false on an error or an end before the last byte.
bool ReadHandleAll(void* handle, void* buffer, size_t count);
bool WriteHandleAll(void* handle, const void* data, size_t count);
#endif

}  // namespace ytk
