// File names on the file system's terms: extensions, plain names, a path inside a folder as
// Windows resolves it, folder chains and file masks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// The name with its extension replaced by Ext, or Ext added when it has none.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
// One plain file name, as a peer may name a file to be written: no folder part, drive, parent
// step, character Windows refuses in a name, trailing dot or blank, and at most 255 bytes.
bool IsPlainFileName(std::string_view name);

// True when Path, as Windows resolves it (its final full path: GetFullPathNameW of the decoded
// name, "." and ".." and "/" resolved), lies strictly inside Folder's final full path, letter case
// aside. Every path built from outside text (an archive item's name) passes this before any file
// call. Natively the same is worked out on the text, for drive and network paths only.
bool FullPathInsideFolder(const std::string& folder, const std::string& path);
// Windows only. Creates the folder and every missing parent; false when that fails.
bool TryForceDirectories(const std::string& path);

// Outcome of one file mask against one name.
enum class MaskResult { kNoMatch, kMatch, kInvalid };
// File mask: "*" any run, "?" one character, "[set]" and "[!set]" with ranges "a-z"; letter case
// is ignored (Windows-1251, Cyrillic included). A mask with an unclosed bracket, an empty set or
// a range without a start or end is invalid.
MaskResult MatchesMask(std::string_view name, std::string_view mask);
// True when an entry of List equals the lower-cased Name exactly, or matches Name as a file
// mask; tried in list order. An invalid entry matches nothing and is logged as an error; the
// remaining entries are still tried.
bool MatchesMaskList(std::string_view name, const std::vector<std::string>& list);

}  // namespace ytk
