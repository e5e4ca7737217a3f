// Path, folder, root-key, time-text and code-page helpers that nearly every module calls. File
// names on the file system's terms (masks, a path inside a folder) are core/files/qFileNames.h.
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

// Windows only. The system, Windows and temporary folders, normalised name texts
// (core/text/qText.h); empty when Windows answers nothing.
std::string GetSystemFolder();
std::string GetWindowsFolder();
std::string GetTempFolder();
// Windows only. The file of a loaded module (Module 0: the program's own), as a name text, so a
// program folder named outside the ANSI page still finds its bases; empty when Windows answers
// nothing.
std::string GetModuleFileNameN(uint64_t module = 0);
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

// Windows-1251 text as code page 866 (OEM Cyrillic), byte for byte; characters 866 lacks become
// a look-alike or "?".
std::string Win1251ToCP866(std::string_view text);

}  // namespace ytk
