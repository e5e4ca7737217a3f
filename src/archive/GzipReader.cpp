// gzip members (RFC 1952): header fields skipped as the flags say, raw deflate, CRC and ISIZE.
#include "archive/GzipReader.h"

#include <algorithm>

#include "archive/Deflate.h"

namespace ytk::archive {

namespace {
constexpr uint64_t kHeaderBytes = 10, kHeaderMethod = 2, kHeaderFlags = 3, kHeaderMtime = 4;
constexpr uint64_t kTrailerBytes = 8;
constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kFlagHcrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10,
                  kFlagReserved = 0xE0;
// Names are display texts; a longer FNAME is cut.
constexpr size_t kMaxNameBytes = 1024;

// Offset just past the NUL that ends the text at off; false when there is none.
bool SkipZeroTerminated(ByteView v, uint64_t off, uint64_t* end) {
  for (uint64_t p = off; p < v.size(); ++p) {
    if (v.data()[p] == 0) {
      *end = p + 1;
      return true;
    }
  }
  return false;
}
}  // namespace

Probe ProbeGzip(ByteView data) {
  if (data.size() >= 1 && data.data()[0] != 0x1F) return Probe::kNo;
  if (data.size() >= 2 && data.data()[1] != 0x8B) return Probe::kNo;
  return data.size() < 2 ? Probe::kNeedMore : Probe::kYes;
}

Status GzipReader::Next(GzipMember* m) {
  *m = GzipMember();
  if (done_) return Status::kNotFormat;
  if (inMember_) {  // the caller moved on without decoding: walk over the member
    GzipResult r;
    Status s = Skip(&r);
    if (s != Status::kOk && s != Status::kCrcMismatch) return s;
  }
  ByteView v = data_.From(pos_);
  if (ProbeGzip(v) != Probe::kYes) {
    done_ = true;
    return Status::kNotFormat;
  }
  done_ = true;  // until the header is read whole
  if (v.size() < kHeaderBytes) return Status::kTruncated;
  uint8_t method = v.data()[kHeaderMethod], flags = v.data()[kHeaderFlags];
  if (method != kMethodDeflate) return Status::kUnsupported;
  if (flags & kFlagReserved) return Status::kCorrupt;
  v.U32(kHeaderMtime, &m->mtime);
  uint64_t off = kHeaderBytes;
  if (flags & kFlagExtra) {
    uint16_t xlen = 0;
    if (!v.U16(off, &xlen) || !v.Need(off + 2, xlen)) return Status::kTruncated;
    off += 2 + uint64_t{xlen};
  }
  if (flags & kFlagName) {
    uint64_t end = 0;
    if (!SkipZeroTerminated(v, off, &end)) return Status::kTruncated;
    m->name = v.Str(off, std::min<uint64_t>(end - 1 - off, kMaxNameBytes));
    off = end;
  }
  if (flags & kFlagComment) {
    uint64_t end = 0;
    if (!SkipZeroTerminated(v, off, &end)) return Status::kTruncated;
    off = end;
  }
  if (flags & kFlagHcrc) {
    if (!v.Need(off, 2)) return Status::kTruncated;
    off += 2;
  }
  m->offset = pos_;
  m->dataOffset = pos_ + off;
  dataStart_ = m->dataOffset;
  memberStart_ = pos_;
  inMember_ = true;
  done_ = false;
  return Status::kOk;
}

Status GzipReader::Extract(Sink& out, uint64_t maxOut, GzipResult* r) {
  *r = GzipResult();
  if (!inMember_) return Status::kCorrupt;
  inMember_ = false;
  done_ = true;  // unless the member's end is found below
  CappedSink capped(out, maxOut);
  CrcSink crcOut(capped);
  Inflater inf(crcOut, kMaxMemberWalkBytes);
  ByteView stream = data_.From(dataStart_);
  uint64_t consumed = 0;
  Status s = Status::kOk;
  while (s == Status::kOk && !inf.Finished() && consumed < stream.size()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(stream.size() - consumed, 1u << 20));
    size_t used = 0;
    s = inf.Feed(stream.data() + consumed, n, &used);
    consumed += used;
  }
  r->written = capped.Written();
  r->size = inf.Produced();
  if (s == Status::kLimit) return Status::kLimit;  // the member's end is out of reach
  if (s != Status::kOk) return s == Status::kIoError ? s : Status::kCorrupt;
  if (!inf.Finished()) return Status::kTruncated;
  uint32_t crc = 0, isize = 0;
  if (!stream.U32(consumed, &crc) || !stream.U32(consumed + 4, &isize)) return Status::kTruncated;
  pos_ = dataStart_ + consumed + kTrailerBytes;
  r->compSize = pos_ - memberStart_;
  done_ = false;
  if (capped.Capped()) return Status::kLimit;
  if (crc != crcOut.crc || isize != static_cast<uint32_t>(inf.Produced())) return Status::kCrcMismatch;
  return Status::kOk;
}

Status GzipReader::Skip(GzipResult* r) {
  NullSink null;
  return Extract(null, kMaxMemberWalkBytes, r);
}

}  // namespace ytk::archive
