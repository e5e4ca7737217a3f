// Raw deflate and inflate (no zlib or gzip wrapper) over zlib, with output caps, and CRC-32.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t len);
inline uint32_t Crc32(ByteView v) { return Crc32(0, v.data(), v.size()); }

// Adds a running CRC-32 to whatever passes through.
class CrcSink : public Sink {
 public:
  explicit CrcSink(Sink& next) : next_(next) {}
  bool Write(const uint8_t* data, size_t len) override {
    crc = Crc32(crc, data, len);
    return next_.Write(data, len);
  }
  uint32_t crc = 0;

 private:
  Sink& next_;
};

// A raw inflate stream fed in chunks. It never writes more than maxOut bytes: once the stream
// would produce more, Feed answers kLimit and the first maxOut bytes have been written.
class Inflater {
 public:
  Inflater(Sink& out, uint64_t maxOut);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Feeds [in, in + len). *used (optional) tells how many of these bytes the stream took; at the
  // stream's end the rest belongs to whatever follows it. kOk while more input is wanted and at
  // the end (Finished()); kCorrupt, kLimit, kIoError or kNoMemory otherwise. After anything but
  // kOk the stream is dead.
  Status Feed(const uint8_t* in, size_t len, size_t* used = nullptr);
  bool Finished() const { return finished_; }
  uint64_t Produced() const { return produced_; }

 private:
  struct State;
  std::unique_ptr<State> st_;
  Sink& out_;
  uint64_t maxOut_;
  uint64_t produced_ = 0;
  bool finished_ = false;
  bool dead_ = false;
};

// One whole raw deflate stream from `in`. *produced gets the bytes written, *consumed the input
// the stream took (both optional). Input that ends before the stream does gives kTruncated.
Status InflateRaw(ByteView in, Sink& out, uint64_t maxOut, uint64_t* produced = nullptr,
                  uint64_t* consumed = nullptr);

// `in` as one raw deflate stream (level 0-9, -1 for zlib's default).
Status DeflateRaw(ByteView in, std::string* out, int level = -1);

}  // namespace ytk::archive
