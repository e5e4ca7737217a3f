// Raw deflate and inflate over zlib.
#include "archive/Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace ytk::archive {

namespace {
// zlib counts in uInt; feed it in slices that fit whatever the platform's uInt is.
constexpr uint64_t kMaxZlibSlice = 1u << 30;
constexpr size_t kInflateBufferBytes = 64 * 1024;
}  // namespace

const char* StatusText(Status s) {
  switch (s) {
    case Status::kOk: return "ok";
    case Status::kNotFormat: return "unknown archive format";
    case Status::kTruncated: return "unexpected end of archive";
    case Status::kCorrupt: return "archive is damaged";
    case Status::kLimit: return "size limit reached";
    case Status::kUnsupported: return "unsupported compression method or feature";
    case Status::kNeedPassword: return "item is encrypted";
    case Status::kBadPassword: return "invalid password";
    case Status::kCrcMismatch: return "CRC error";
    case Status::kIoError: return "write error";
    case Status::kNoMemory: return "out of memory";
  }
  return "error";
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, uint64_t len) {
  uLong c = crc;
  while (len > 0) {
    uint64_t n = std::min(len, kMaxZlibSlice);
    c = crc32(c, data, static_cast<uInt>(n));
    data += n;
    len -= n;
  }
  return static_cast<uint32_t>(c);
}

struct Inflater::State {
  z_stream zs{};
  bool ready = false;
  std::vector<uint8_t> buf;
};

Inflater::Inflater(Sink& out, uint64_t maxOut) : st_(new State), out_(out), maxOut_(maxOut) {
  st_->ready = inflateInit2(&st_->zs, -MAX_WBITS) == Z_OK;
  if (!st_->ready) dead_ = true;
}

Inflater::~Inflater() {
  if (st_->ready) inflateEnd(&st_->zs);
}

Status Inflater::Feed(const uint8_t* in, size_t len, size_t* used) {
  if (used) *used = 0;
  if (dead_) return st_->ready ? Status::kCorrupt : Status::kNoMemory;
  if (finished_) return Status::kOk;
  if (st_->buf.empty()) st_->buf.resize(kInflateBufferBytes);
  z_stream& zs = st_->zs;
  size_t taken = 0;
  while (!finished_) {
    if (zs.avail_in == 0 && taken < len) {
      uint64_t n = std::min<uint64_t>(len - taken, kMaxZlibSlice);
      zs.next_in = const_cast<Bytef*>(in + taken);
      zs.avail_in = static_cast<uInt>(n);
      taken += n;
    }
    zs.next_out = st_->buf.data();
    zs.avail_out = static_cast<uInt>(st_->buf.size());
    uInt before_in = zs.avail_in;
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = st_->buf.size() - zs.avail_out;
    bool progress = got > 0 || zs.avail_in != before_in;
    if (got > 0) {
      uint64_t room = maxOut_ - std::min(maxOut_, produced_);
      size_t pass = static_cast<size_t>(std::min<uint64_t>(room, got));
      if (pass && !out_.Write(st_->buf.data(), pass)) {
        dead_ = true;
        return Status::kIoError;
      }
      produced_ += pass;
      if (pass < got) {
        dead_ = true;
        return Status::kLimit;
      }
    }
    if (rc == Z_STREAM_END) {
      finished_ = true;
      break;
    }
    if (rc == Z_MEM_ERROR) {
      dead_ = true;
      return Status::kNoMemory;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      dead_ = true;
      return Status::kCorrupt;
    }
    // No progress and nothing left to give: the stream wants more input.
    if (!progress && zs.avail_in == 0 && taken >= len) break;
    if (!progress && zs.avail_in != 0) {
      dead_ = true;
      return Status::kCorrupt;
    }
  }
  if (used) *used = taken - zs.avail_in;
  if (finished_) zs.avail_in = 0;
  return Status::kOk;
}

Status InflateRaw(ByteView in, Sink& out, uint64_t maxOut, uint64_t* produced, uint64_t* consumed) {
  Inflater inf(out, maxOut);
  size_t used = 0;
  Status s = Status::kOk;
  // size_t may be narrower than the view's size on no platform we build for, but keep it exact.
  uint64_t off = 0;
  while (s == Status::kOk && !inf.Finished() && off < in.size()) {
    uint64_t n = std::min<uint64_t>(in.size() - off, kMaxZlibSlice);
    s = inf.Feed(in.data() + off, static_cast<size_t>(n), &used);
    off += used;
    if (s == Status::kOk && !inf.Finished() && used < n) s = Status::kCorrupt;
  }
  if (s == Status::kOk && !inf.Finished()) s = Status::kTruncated;
  if (produced) *produced = inf.Produced();
  if (consumed) *consumed = off;
  return s;
}

Status DeflateRaw(ByteView in, std::string* out, int level) {
  out->clear();
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Status::kNoMemory;
  }
  std::vector<uint8_t> buf(kInflateBufferBytes);
  uint64_t off = 0;
  int rc = Z_OK;
  do {
    if (zs.avail_in == 0 && off < in.size()) {
      uint64_t n = std::min<uint64_t>(in.size() - off, kMaxZlibSlice);
      zs.next_in = const_cast<Bytef*>(in.data() + off);
      zs.avail_in = static_cast<uInt>(n);
      off += n;
    }
    int flush = (off >= in.size()) ? Z_FINISH : Z_NO_FLUSH;
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = deflate(&zs, flush);
    out->append(reinterpret_cast<const char*>(buf.data()), buf.size() - zs.avail_out);
    if (rc == Z_STREAM_ERROR) break;
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? Status::kOk : Status::kCorrupt;
}

}  // namespace ytk::archive
