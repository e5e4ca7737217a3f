// gzip reader: every member of a (possibly multi-member) gzip file in turn, with capped output.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

struct GzipMember {
  std::string name;         // FNAME as stored; empty when the member names none
  uint64_t offset = 0;      // of the member header
  uint64_t dataOffset = 0;  // of the deflate stream
  uint32_t mtime = 0;
};

// What decoding one member found.
struct GzipResult {
  uint64_t written = 0;   // bytes passed to the sink (at most the cap)
  uint64_t size = 0;      // bytes the member decodes to (counted up to the walk limit)
  uint64_t compSize = 0;  // the member's length in the file, header and trailer included
};

// 1F 8B at the start.
Probe ProbeGzip(ByteView data);

class GzipReader {
 public:
  // Walks at most this many decoded bytes of one member to find where it ends, so that a
  // member whose output was capped does not hide the members after it.
  static constexpr uint64_t kMaxMemberWalkBytes = 1ull << 30;

  explicit GzipReader(ByteView data) : data_(data) {}

  // Reads the header of the next member. kOk with *m; kNotFormat when no member follows (the
  // bytes after the last member, zero padding for example, are ignored); kTruncated, kCorrupt
  // or kUnsupported for a broken header, after which the reader is done.
  Status Next(GzipMember* m);

  // Decodes the member Next just read into out, at most maxOut bytes (kLimit when the member
  // holds more: the first maxOut bytes are written), and moves on behind it. Checks CRC-32 and
  // the length mod 2^32 (kCrcMismatch after all bytes were written).
  Status Extract(Sink& out, uint64_t maxOut, GzipResult* r);
  Status Skip(GzipResult* r);

 private:
  ByteView data_;
  uint64_t pos_ = 0;
  uint64_t dataStart_ = 0;
  uint64_t memberStart_ = 0;
  bool inMember_ = false;
  bool done_ = false;
};

}  // namespace ytk::archive
