// tar reader: ustar, GNU (long names, base-256 sizes) and pax (path, size) headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

struct TarEntry {
  std::string name;         // pax path, else GNU long name, else ustar prefix + "/" + name; a name
                            // text (core/text/qText.h): UTF-8 decoded, else the ANSI page's bytes
  uint64_t size = 0;
  uint64_t dataOffset = 0;  // may lie (partly) past the end of a cut archive
  char type = '0';
  bool Sparse() const { return type == 'S'; }
};

// "ustar" at offset 257 (POSIX and GNU archives; old V7 archives carry no magic).
Probe ProbeTar(ByteView data);

class TarReader {
 public:
  // Lists the regular files. Directories, links and devices carry no data and are not listed.
  // A bad header checksum ends the walk: kNotFormat for the first header, kCorrupt later (the
  // entries before it stay listed). Two zero blocks, or the end of the data, end the archive.
  Status Open(ByteView archive);

  size_t Count() const { return entries_.size(); }
  const TarEntry& Entry(size_t i) const { return entries_[i]; }

  // The member's bytes; kTruncated when the archive ends inside them.
  Status MemberView(size_t i, ByteView* v) const;
  // Copies member i into out, at most maxOut bytes (kLimit beyond that).
  Status Extract(size_t i, Sink& out, uint64_t maxOut, uint64_t* written = nullptr) const;

 private:
  ByteView data_;
  std::vector<TarEntry> entries_;
};

}  // namespace ytk::archive
