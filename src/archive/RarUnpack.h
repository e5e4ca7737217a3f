// Decoding of compressed RAR entries: the RAR 5 LZ method, the RAR 2.9 (3.x and 4.x) LZ
// method with their standard filters, the RAR 2.0 method with its multimedia blocks and the RAR
// 1.5 method. One decoder is kept per archive, so the items of a solid stream are decoded in
// order, each continuing the window and tables of the one before it.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/ArcCommon.h"
#include "archive/RarLimits.h"
#include "archive/RarReader.h"

namespace ytk::archive {

// Packed bytes read from the archive per refill.
constexpr size_t kRarReadChunkBytes = 64 * 1024;

class RarLzState;

// Which entries Decode reads: RAR 5 methods 1 to 5 and RAR 4 entries of unpack version 15, 20,
// 26, 29 and 36; anything else answers kUnsupported before reading.
bool RarMethodDecodable(const RarEntry& e);

class RarUnpacker {
 public:
  explicit RarUnpacker(size_t readChunk = kRarReadChunkBytes);
  ~RarUnpacker();
  RarUnpacker(const RarUnpacker&) = delete;
  RarUnpacker& operator=(const RarUnpacker&) = delete;

  // Decodes a compressed entry from In into Out; at most e.unpSize bytes are written, and the
  // CRC is checked when the entry has one. A solid entry continues the state the previous call
  // left; it fails with kCorrupt when that state is not its predecessor's (a failed or
  // undecoded item before it). kOk only when exactly unpSize bytes came out whole.
  // kUnsupported: a method this decoder does not read. kLimit: the window would exceed
  // kMaxRarWindowBytes. kTruncated/kCorrupt: the stream ends early or is damaged, after the
  // sound prefix was written. kIoError: Out refused the bytes.
  Status Decode(RarInput& in, const RarEntry& e, Sink& out);
  // The solid stream cannot go on: later solid items fail until a non-solid one starts afresh.
  void BreakChain();

 private:
  size_t readChunk_;
  std::unique_ptr<RarLzState> state_;
};

}  // namespace ytk::archive
