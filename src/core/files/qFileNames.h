// File names on the file system's terms: folder paths and the parts of a path, the system's
// folders, extensions, plain names, a path inside a folder as Windows resolves it, folder chains
// and file masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// Folder path with "\" separators and exactly one trailing "\": "C" -> "C:\", "a/b" -> "a\b\",
// one pass of "\\" -> "\" (a run of n becomes n/2 rounded up), a network path keeps its leading
// "\\". An empty path stays empty.
std::string NormalizeFolderPath(std::string_view path);
// NormalizeFolderPath without the trailing separators: "C:\temp\" -> "C:\temp", "C" -> "C:".
std::string NormalizePathNoTrailingSlash(std::string_view path);
// The file-name part of a path: what follows the last "\", "/" or ":" (the whole text when there
// is none). One rule for every caller: Windows takes both slashes, and "C:x.exe" is x.exe on C:.
std::string ExtractFileName(std::string_view path);
// The folder part, separator included ("C:\a\" of "C:\a\b.txt"); empty when there is none.
std::string ExtractFilePath(std::string_view path);

// Windows only. The system, Windows and temporary folders, normalised name texts
// (core/text/qText.h); empty when Windows answers nothing.
std::string GetSystemFolder();
std::string GetWindowsFolder();
std::string GetTempFolder();
// Windows only. The file of a loaded module (Module 0: the program's own), as a name text, so a
// program folder named outside the ANSI page still finds its bases; empty when Windows answers
// nothing.
std::string GetModuleFileNameN(uint64_t module = 0);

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
// Windows only. Creates the folder and every missing parent, each inside the one before it
// (ForceFoldersAt: a link on the way that others could have made is refused); false when that
// fails.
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
