// The version resource of a file: the fixed version numbers and the string tables, read from
// the block the platform's version reader hands over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// A version block is a resource; its own length field is 16 bits, so anything past 64 KiB is
// not part of it. The platform reader's buffer is larger (it adds room for converted texts).
constexpr uint64_t kMaxVersionBlockBytes = 0x10000;
// GetFileVersionInfoSize answers about twice the block plus a little; more is not a version
// block but a damaged or hostile resource.
constexpr uint32_t kMaxVersionInfoBufferBytes = 4 * 0x10000;

struct TVersionStringTable {
  std::string Key;  // "041904E3": language and code page as eight hex digits, as stored
  std::vector<std::pair<std::u16string, std::u16string>> Values;  // name, text (without NUL)
};

struct TFileVersionInfo {
  bool HasFixedInfo = false;  // a fixed-info record with its signature was there
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
  std::vector<uint32_t> Translations;  // language << 16 | code page, in stored order
  std::vector<TVersionStringTable> StringTables;

  // The string Name (any letter case) of the table of the first translation listed; empty
  // when there is no translation, no such table or no such string.
  std::u16string StringValue(std::string_view name) const;
};

enum class TVersionInfoStatus {
  kOk,
  kNotVersionInfo,  // the root is not "VS_VERSION_INFO"
  kTruncated,       // a length runs past the block; what was read before it is kept
  kCorrupt,         // a length too small to hold its own header; likewise
};

// Reads a 32-bit (UTF-16) version block. Every length is checked against its parent; the
// nesting is the fixed one of the format, so no walk goes deeper than three levels.
TVersionInfoStatus ParseVersionInfo(ByteView block, TFileVersionInfo& info);

// Major, minor, release and build of the fixed file version, joined by ".".
std::string FileVersionText(const TFileVersionInfo& info);

// Windows only. The file's version block through the platform reader (GetFileVersionInfoA),
// parsed; False when the file has none, cannot be read, or its block is not one.
bool ReadFileVersionInfo(const std::string& fileName, TFileVersionInfo& info);
// Windows only. StringValue as a program text (TextFromUtf16): what the page lacks, and a '<'
// of a text that holds a form, as its "<U+XXXX>" form.
std::string VersionStringValue(const TFileVersionInfo& info, std::string_view name);

}  // namespace ytk
