// Whole-file writes that never leave a half-written file in place of a good one.
#pragma once

#include <string>

namespace ytk {

// Creates Folder and every missing parent; true when it exists afterwards.
bool ForceFolders(const std::string& folder);
// Writes Bytes to FileName + ".new", then moves it over FileName: an existing file is replaced
// only by a complete new one. False (and the old file untouched) when any step fails.
bool WriteFileReplacing(const std::string& fileName, const std::string& bytes);

}  // namespace ytk
