// Shared pieces of the archive layer: result classes, probe answers and output sinks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ytk::archive {

// Why a reader stopped. Kept apart so callers can tell a damaged directory (ends the archive)
// from a failed member (ends one item) and from a cap that was reached on purpose.
enum class Status {
  kOk,
  kNotFormat,    // not this kind of data at all
  kTruncated,    // the data ends inside a record or stream
  kCorrupt,      // a record or stream is malformed
  kLimit,        // an output cap or a count limit was reached
  kUnsupported,  // method, encryption or feature this layer does not read
  kNeedPassword, // encrypted and no password was offered
  kBadPassword,  // the offered password does not open the member
  kCrcMismatch,  // the member was written whole but its checksum differs
  kIoError,      // the sink refused the bytes
  kNoMemory,
};

// A short English message for log lines ("CRC error", "unsupported method").
const char* StatusText(Status s);

enum class Probe { kYes, kNo, kNeedMore };

// Where decoded bytes go. Write answers false when the bytes could not be stored.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const uint8_t* data, size_t len) = 0;
};

class StringSink : public Sink {
 public:
  bool Write(const uint8_t* data, size_t len) override {
    bytes.append(reinterpret_cast<const char*>(data), len);
    return true;
  }
  std::string bytes;
};

// Counts and drops: for walking a stream to its end without keeping it.
class NullSink : public Sink {
 public:
  bool Write(const uint8_t*, size_t len) override {
    count += len;
    return true;
  }
  uint64_t count = 0;
};

// Writes to an open C stream (not owned).
class FileSink : public Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  bool Write(const uint8_t* data, size_t len) override {
    return f_ && (len == 0 || std::fwrite(data, 1, len, f_) == len);
  }

 private:
  std::FILE* f_;
};

// Passes at most `cap` bytes on to `next` and counts everything offered beyond that, so a
// decoder can be run to its end while its output stays bounded.
class CappedSink : public Sink {
 public:
  CappedSink(Sink& next, uint64_t cap) : next_(next), cap_(cap) {}
  bool Write(const uint8_t* data, size_t len) override {
    uint64_t room = cap_ - std::min<uint64_t>(cap_, written_);
    size_t pass = static_cast<size_t>(std::min<uint64_t>(room, len));
    if (pass && !next_.Write(data, pass)) return false;
    written_ += pass;
    offered_ += len;
    return true;
  }
  uint64_t Written() const { return written_; }
  uint64_t Offered() const { return offered_; }
  bool Capped() const { return offered_ > written_; }

 private:
  Sink& next_;
  uint64_t cap_;
  uint64_t written_ = 0;
  uint64_t offered_ = 0;
};

}  // namespace ytk::archive
