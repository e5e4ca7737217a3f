// ZIP archive reader: central directory (ZIP64 included), archives appended to other data,
// stored and deflated members, traditional encryption. Members are addressed by index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

struct ZipEntry {
  std::string name;       // a name text (core/text/qText.h): UTF-8 (flag bit 11) or OEM bytes decoded
  // The stored name as read without Info-ZIP's Unicode Path field, when that field gave Name and
  // the two differ; empty otherwise. Extractors that ignore the field write the item under it.
  std::string storedName;
  uint64_t compSize = 0;  // stored bytes, encryption header included
  uint64_t size = 0;      // uncompressed bytes as the directory states them
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint64_t localOffset = 0;  // of the local header, already corrected for data in front
  bool IsDir() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  bool Encrypted() const { return (flags & 1) != 0; }
};

// "PK\3\4" at the start. An archive behind other data is found by Open, not by the probe.
Probe ProbeZip(ByteView data);

class ZipReader {
 public:
  // Reads the end record and the central directory. The archive may follow other data (an
  // executable); stated offsets are corrected by the distance the data in front moved them.
  // A missing end record or a damaged directory gives an error and no entries. An entry whose
  // local header and data overlap those of an entry listed before it is refused (it would hand
  // out the same bytes again): it is not listed, only counted.
  Status Open(ByteView archive);
  uint64_t OverlappingEntries() const { return overlapping_; }

  size_t Count() const { return entries_.size(); }
  const ZipEntry& Entry(size_t i) const { return entries_[i]; }
  const std::vector<ZipEntry>& Entries() const { return entries_; }

  // The member's stored bytes (after its local header; encryption header included).
  Status MemberView(size_t i, ByteView* raw) const;

  // A stored, unencrypted member whose stored length is its stated size, as it lies in the
  // archive: kOk, or kCrcMismatch with *bytes set all the same (as Extract would have written
  // them). kUnsupported for any other member: Extract decodes those.
  Status PlainView(size_t i, ByteView* bytes) const;

  // Decodes member i into out, at most maxOut bytes: when it holds more, kLimit with the first
  // maxOut bytes written. An encrypted member needs `password` (empty: kNeedPassword). A
  // checksum mismatch answers kCrcMismatch after every byte was written. *written (optional)
  // gets the bytes written.
  Status Extract(size_t i, Sink& out, uint64_t maxOut, const std::string& password = {},
                 uint64_t* written = nullptr) const;

 private:
  Status ReadDirectory(ByteView archive);
  void RefuseOverlaps();

  ByteView data_;
  std::vector<ZipEntry> entries_;
  uint64_t overlapping_ = 0;
};

}  // namespace ytk::archive
