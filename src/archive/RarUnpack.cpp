#include "archive/RarUnpack.h"

#include <algorithm>

#include "archive/Deflate.h"
#include "archive/RarLz.h"

namespace ytk::archive {

namespace {

constexpr uint32_t kFormat5 = 50;
constexpr uint32_t kFormat29 = 29;
constexpr uint32_t kFormat20 = 20;
constexpr uint32_t kFormat15 = 15;
// RAR 2.9's window is at most 4 MiB whatever the header says.
constexpr uint64_t kRar29WindowBytes = 4u << 20;
// RAR 2.0's distances reach 1 MiB itself, one byte more than a 1 MiB window holds.
constexpr uint64_t kRar20WindowBytes = (1u << 20) + 1;
// RAR 1.5's distances stay below 64 KiB.
constexpr uint64_t kRar15WindowBytes = 64u << 10;

uint32_t FormatOf(const RarEntry& e) {
  if (e.Stored() || e.method < kRarMethodStored || e.method > kRarMethodStored + 5) return 0;
  if (e.unpVer == kFormat5) return kFormat5;
  if (e.unpVer == 29 || e.unpVer == 36) return kFormat29;
  if (e.unpVer == 20 || e.unpVer == 26) return kFormat20;
  if (e.unpVer == kFormat15) return kFormat15;
  return 0;
}

}  // namespace

bool RarMethodDecodable(const RarEntry& e) { return FormatOf(e) != 0; }

RarUnpacker::RarUnpacker(size_t readChunk) : readChunk_(readChunk), state_(std::make_unique<RarLzState>()) {}

RarUnpacker::~RarUnpacker() = default;

void RarUnpacker::BreakChain() { state_->chainOk = false; }

Status RarUnpacker::Decode(RarInput& in, const RarEntry& e, Sink& out) {
  const uint32_t format = FormatOf(e);
  if (format == 0) return Status::kUnsupported;
  RarLzState& st = *state_;
  RarWindow& w = st.window;
  if (e.solid) {
    if (!st.chainOk || st.format != format) return Status::kCorrupt;
  } else {
    w.Restart();
    st.s5.Reset();
    st.s29.Reset();
    st.s20.Reset();
    st.s15.Reset();
    st.format = format;
  }
  st.chainOk = false;
  // Nothing refers further back than the stream's start, so the window need not be larger
  // than the stream up to this item's end.
  const uint64_t dict = format == kFormat5    ? e.dictBytes
                        : format == kFormat29 ? kRar29WindowBytes
                        : format == kFormat20 ? kRar20WindowBytes
                                              : kRar15WindowBytes;
  const uint64_t upTo = w.Position() + std::min<uint64_t>(e.unpSize, UINT64_MAX - w.Position());
  Status s = w.Reserve(std::min(dict, upTo));
  if (s != Status::kOk) return s;
  const uint64_t size = in.Size();
  const uint64_t avail = e.dataOffset >= size ? 0 : std::min(e.packSize, size - e.dataOffset);
  RarBits b;
  b.Init(&in, e.dataOffset, avail, readChunk_);
  CrcSink crc(out);
  w.BeginItem(&crc, e.unpSize);
  switch (format) {
    case kFormat5: s = DecodeRar5(b, w, st.s5); break;
    case kFormat29: s = DecodeRar29(b, w, st.s29); break;
    case kFormat20: s = DecodeRar20(b, w, st.s20); break;
    default: s = DecodeRar15(b, w, st.s15); break;
  }
  Status f = w.Finish();
  if (s == Status::kOk || (f == Status::kIoError)) s = f;
  if (s == Status::kOk && w.ItemWritten() != e.unpSize) s = avail < e.packSize ? Status::kTruncated : Status::kCorrupt;
  if (s == Status::kOk && e.hasCrc && crc.crc != e.crc) s = Status::kCrcMismatch;
  if (s == Status::kOk) st.chainOk = true;
  return s;
}

}  // namespace ytk::archive
