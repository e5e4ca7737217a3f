// Reading RAR archives through the RAR library's entry points (engine/unpack/UnRAR.h): the archive
// wrapper, and the records of the extract base "extract.ytk" that carries the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "engine/unpack/UnRAR.h"

namespace ytk {

// One open archive. Every call answers as the library does; with the entry points unbound,
// Open answers False and the others fail.
class TUnrarArchive {
 public:
  // The archive comment is read into a buffer of this size and not used further.
  static constexpr uint32_t kCommentBufferBytes = 16384;

  explicit TUnrarArchive(const std::string& fileName);
  ~TUnrarArchive();
  TUnrarArchive(const TUnrarArchive&) = delete;
  TUnrarArchive& operator=(const TUnrarArchive&) = delete;

  // Opens for extraction; True when the library gave a handle and an open result of 0. The
  // library searches for the archive from SearchFrom on. OpenResult keeps the library's answer
  // (-1 when no library is bound).
  bool Open(uint64_t searchFrom = 0);
  int32_t OpenResult = -1;
  // 0 for a header read; not 0 at the end of the archive, on an error, or with no archive open.
  int32_t ReadHeader(RARHeaderDataEx& header);
  // Extracts the current entry into DestName; 0 on success.
  int32_t Extract(const std::string& destName);
  void Skip();
  bool Close();

  archive::RarHandle Handle = nullptr;
  std::string FileName;

 private:
  std::vector<char> comment_;
};

// The RAR bomb rule on 64-bit sizes: U / (C + 1) above 100 and U above 10000000, or U beyond
// what the scan reads at all.
bool IsRarBomb(uint64_t size, uint64_t compSize);
// FileNameW (up to its first NUL, at most 1024 characters) in the ANSI code page, trimmed.
std::string RarItemName(const RARHeaderDataEx& header);

// ---- Records of the extract base ----
struct TCodeLibRecord {
  std::string Name;  // as stored
  std::string Code;  // the library's file image
};
// Count records from Body (what follows the 30-byte header): name length (1 byte), name, code
// length (32-bit), code. False when the body ends inside a record; the whole records before it
// are kept. A count larger than the body can hold is never allocated for.
bool ReadCodeLibRecords(ByteView body, int32_t count, std::vector<TCodeLibRecord>& records);
// False (with Error) for a name over 255 bytes or an empty code.
bool WriteCodeLibBody(const std::vector<TCodeLibRecord>& records, std::string& body, std::string* error);

}  // namespace ytk
