// Path, folder, root-key, time-text, mask and code-page helpers that nearly every module calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// Registry root keys, as the bit patterns of the predefined HKEY values on this target: windows.h
// defines them as (HKEY)(ULONG_PTR)(LONG)0x8000000N, so on x86-64 they are sign-extended. The
// registry code converts with reinterpret_cast<HKEY>(key) and back with
// reinterpret_cast<RootKey>(hkey). 0 means "no key".
using RootKey = uintptr_t;

constexpr RootKey MakeRootKey(uint32_t code) {
  return static_cast<RootKey>(static_cast<intptr_t>(static_cast<int32_t>(code)));
}
constexpr RootKey kHkeyClassesRoot = MakeRootKey(0x80000000u);
constexpr RootKey kHkeyCurrentUser = MakeRootKey(0x80000001u);
constexpr RootKey kHkeyLocalMachine = MakeRootKey(0x80000002u);
constexpr RootKey kHkeyUsers = MakeRootKey(0x80000003u);
constexpr RootKey kHkeyPerformanceData = MakeRootKey(0x80000004u);
constexpr RootKey kHkeyCurrentConfig = MakeRootKey(0x80000005u);
constexpr RootKey kHkeyDynData = MakeRootKey(0x80000006u);

// Text with every non-overlapping occurrence of Pattern replaced, left to right; the inserted
// Replacement is not searched again. An empty Pattern, a Pattern not in Text, or a Pattern equal
// to the whole Text gives Text unchanged (scripts rely on the last rule).
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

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

// Windows only. The system, Windows and temporary folders, normalised name texts
// (core/text/qText.h); empty when Windows answers nothing.
std::string GetSystemFolder();
std::string GetWindowsFolder();
std::string GetTempFolder();
// Windows only. The file of a loaded module (Module 0: the program's own), as a name text, so a
// program folder named outside the ANSI page still finds its bases; empty when Windows answers
// nothing.
std::string GetModuleFileNameN(uint64_t module = 0);
// Windows only. Creates the folder and every missing parent; false when that fails.
bool TryForceDirectories(const std::string& path);
// Windows only. Starts the program FileName (a full path) itself, with Parameters apart from its
// name: no shell verb is read, so no file class (the user's own included) decides what runs.
// False when it could not be started; Error receives GetLastError.
bool RunProgram(const std::string& fileName, const std::string& parameters, const std::string& folder, int32_t showCmd,
                uint32_t* error = nullptr);

// Root key of a name (upper-cased and trimmed): the seven long names and the short forms HKLM,
// HKCR, HKCU, HKCC and HKUS (not HKU); 0 for anything else.
RootKey StrToRootKey(std::string_view name);
// The long name of one of the seven root keys; empty for any other value. Accepts the key both
// as RootKey and as its 32-bit code (0x80000000..0x80000006).
std::string RootKeyToStr(uint64_t key);

// The local date and time now, broken down (tm_year counts from 1900, tm_mon from 0).
std::tm LocalTimeNow();
// The local date and time now as the system stores dates: days since 1899-12-30, the time of
// day as the fraction, to the millisecond.
double LocalDateTimeNow();

// "HH:MM:SS" (hours not wrapped at 24, at least two digits each), with WithMs ".mmm" after it.
std::string MillisecondsToTimeStr(int64_t ms, bool withMs);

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

// Windows-1251 text as code page 866 (OEM Cyrillic), byte for byte; characters 866 lacks become
// a look-alike or "?".
std::string Win1251ToCP866(std::string_view text);

}  // namespace ytk
