// ZIP reader over a byte view: the central directory is the index, local headers only locate data.
#include "archive/ZipReader.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "archive/Deflate.h"
#include "archive/ZipCrypto.h"
#include "core/text/qText.h"

namespace ytk::archive {

namespace {
// End of central directory record.
constexpr uint32_t kEocdSignature = 0x06054b50;
constexpr uint64_t kEocdBytes = 22;
constexpr uint64_t kEocdDisk = 4, kEocdCdDisk = 6, kEocdCount = 10, kEocdCdSize = 12,
                   kEocdCdOffset = 16, kEocdCommentLen = 20;
// The end record carries a comment of at most 65535 bytes, so it lies in the last 65557 bytes.
constexpr uint64_t kMaxEocdSearchBytes = kEocdBytes + 0xFFFF;

// ZIP64 end locator (right in front of the end record) and ZIP64 end record.
constexpr uint32_t kLocatorSignature = 0x07064b50;
constexpr uint64_t kLocatorBytes = 20, kLocatorEocd64Offset = 8;
constexpr uint32_t kEocd64Signature = 0x06064b50;
constexpr uint64_t kEocd64Bytes = 56, kEocd64Disk = 16, kEocd64CdDisk = 20, kEocd64Count = 32,
                   kEocd64CdSize = 40, kEocd64CdOffset = 48;

// Central directory file header.
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint64_t kCentralBytes = 46, kCdMadeBy = 4, kCdFlags = 8, kCdMethod = 10, kCdTime = 12, kCdDate = 14,
                   kCdCrc = 16, kCdCompSize = 20, kCdSize = 24, kCdNameLen = 28, kCdExtraLen = 30, kCdCommentLen = 32,
                   kCdLocalOffset = 42;

// Local file header.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint64_t kLocalBytes = 30, kLocalNameLen = 26, kLocalExtraLen = 28;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathExtraId = 0x7075;  // Info-ZIP's: version, CRC-32 of the name, UTF-8 name
constexpr uint8_t kHostUnix = 3;                  // the high byte of "made by"
constexpr uint16_t kPaddingExtraId = 0x0000;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodStored = 0, kMethodDeflate = 8;

constexpr size_t kChunkBytes = 64 * 1024;

// Reads the ZIP64 extended-information field for the values the fixed fields mark as 0xFFFFFFFF.
// Writers that align data pad the extra field with zero bytes: fewer than four at its end form
// no block, and a block of type 0 is padding to the end whatever length it states.
bool ApplyZip64Extra(ByteView extra, bool needSize, bool needComp, bool needOffset, ZipEntry* e) {
  uint64_t off = 0;
  while (off + 4 <= extra.size()) {
    uint16_t id = 0, len = 0;
    extra.U16(off, &id);
    extra.U16(off + 2, &len);
    ByteView field = extra.Sub(off + 4, len);
    if (field.size() != len) {
      if (id == kPaddingExtraId) break;
      return false;
    }
    if (id == kZip64ExtraId) {
      uint64_t p = 0;
      if (needSize) {
        if (!field.U64(p, &e->size)) return false;
        p += 8;
      }
      if (needComp) {
        if (!field.U64(p, &e->compSize)) return false;
        p += 8;
      }
      if (needOffset) {
        if (!field.U64(p, &e->localOffset)) return false;
      }
      return true;
    }
    off += 4 + uint64_t{len};
  }
  return !(needSize || needComp || needOffset);
}

// The UTF-8 name of Info-ZIP's Unicode Path field, when the field is of version 1 and was made
// for the name stored beside it (its CRC-32 matches: a tool that renamed the entry left it stale).
bool UnicodePathOf(ByteView extra, ByteView storedName, std::string* utf8) {
  uint64_t off = 0;
  while (off + 4 <= extra.size()) {
    uint16_t id = 0, len = 0;
    extra.U16(off, &id);
    extra.U16(off + 2, &len);
    ByteView field = extra.Sub(off + 4, len);
    if (field.size() != len) return false;
    uint32_t crc = 0;
    if (id == kUnicodePathExtraId && len >= 5 && field.data()[0] == 1 && field.U32(1, &crc) &&
        crc == Crc32(storedName)) {
      *utf8 = field.Str(5, len - 5);
      return true;
    }
    off += 4 + uint64_t{len};
  }
  return false;
}

bool PlainAscii(ByteView s) {
  for (uint64_t i = 0; i < s.size(); ++i)
    if (s.data()[i] >= 0x80) return false;
  return true;
}

// The end record nearest the end of the data whose comment fits inside the data.
bool FindEocd(ByteView data, uint64_t* pos) {
  if (data.size() < kEocdBytes) return false;
  uint64_t last = data.size() - kEocdBytes;
  uint64_t first = data.size() > kMaxEocdSearchBytes ? data.size() - kMaxEocdSearchBytes : 0;
  for (uint64_t p = last + 1; p-- > first;) {
    uint32_t sig = 0;
    uint16_t commentLen = 0;
    if (!data.U32(p, &sig) || sig != kEocdSignature) continue;
    data.U16(p + kEocdCommentLen, &commentLen);
    if (InBounds(data.size(), p + kEocdBytes, commentLen)) {
      *pos = p;
      return true;
    }
  }
  return false;
}
}  // namespace

Probe ProbeZip(ByteView data) {
  static const uint8_t kMagic[4] = {'P', 'K', 3, 4};
  size_t n = static_cast<size_t>(std::min<uint64_t>(data.size(), 4));
  if (!std::equal(data.data(), data.data() + n, kMagic)) return Probe::kNo;
  return n < 4 ? Probe::kNeedMore : Probe::kYes;
}

Status ZipReader::Open(ByteView archive) {
  data_ = archive;
  entries_.clear();
  overlapping_ = 0;
  // Also the entries read before a damaged part of the directory.
  Status s = ReadDirectory(archive);
  RefuseOverlaps();
  return s;
}

Status ZipReader::ReadDirectory(ByteView archive) {
  uint64_t eocd = 0;
  if (!FindEocd(archive, &eocd)) return Status::kNotFormat;

  uint16_t disk = 0, cdDisk = 0, count16 = 0;
  uint32_t cdSize32 = 0, cdOffset32 = 0;
  archive.U16(eocd + kEocdDisk, &disk);
  archive.U16(eocd + kEocdCdDisk, &cdDisk);
  archive.U16(eocd + kEocdCount, &count16);
  archive.U32(eocd + kEocdCdSize, &cdSize32);
  archive.U32(eocd + kEocdCdOffset, &cdOffset32);
  uint64_t count = count16, cdSize = cdSize32, cdOffset = cdOffset32;
  uint64_t cdEnd = eocd;  // where the directory ends in this data
  uint32_t disk32 = disk, cdDisk32 = cdDisk;

  uint32_t sig = 0;
  if (eocd >= kLocatorBytes && archive.U32(eocd - kLocatorBytes, &sig) && sig == kLocatorSignature) {
    uint64_t stated = 0;
    archive.U64(eocd - kLocatorBytes + kLocatorEocd64Offset, &stated);
    // The ZIP64 end record normally sits right in front of the locator; its stated offset is
    // off by the size of any data in front of the archive.
    uint64_t z64 = 0;
    bool found = false;
    if (archive.U32(stated, &sig) && sig == kEocd64Signature) {
      z64 = stated;
      found = true;
    } else if (eocd >= kLocatorBytes + kEocd64Bytes &&
               archive.U32(eocd - kLocatorBytes - kEocd64Bytes, &sig) && sig == kEocd64Signature) {
      z64 = eocd - kLocatorBytes - kEocd64Bytes;
      found = true;
    }
    if (!found || !archive.Need(z64, kEocd64Bytes)) return Status::kCorrupt;
    archive.U32(z64 + kEocd64Disk, &disk32);
    archive.U32(z64 + kEocd64CdDisk, &cdDisk32);
    archive.U64(z64 + kEocd64Count, &count);
    archive.U64(z64 + kEocd64CdSize, &cdSize);
    archive.U64(z64 + kEocd64CdOffset, &cdOffset);
    cdEnd = z64;
  }
  // Archives spread over several disks are not read.
  if (disk32 != 0 || cdDisk32 != 0) return Status::kUnsupported;
  if (cdSize > cdEnd) return Status::kCorrupt;

  // Where the directory really is: adjacent to the end record (data in front shifted every
  // stated offset by the same amount), or where stated (something sits between the two).
  uint64_t cd = cdEnd - cdSize;
  // Modular: a stated offset larger than the data wraps to an offset no view contains.
  uint64_t delta = cd - cdOffset;
  if (count > 0 && !(archive.U32(cd, &sig) && sig == kCentralSignature)) {
    if (InBounds(archive.size(), cdOffset, cdSize) && archive.U32(cdOffset, &sig) &&
        sig == kCentralSignature) {
      cd = cdOffset;
      delta = 0;
    } else {
      return Status::kCorrupt;
    }
  }
  // Every entry takes at least the fixed header: a larger count is a lie.
  if (count > cdSize / kCentralBytes) return Status::kCorrupt;
  entries_.reserve(static_cast<size_t>(count));

  ByteView dir = archive.Sub(cd, cdSize);
  uint64_t off = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint16_t nameLen = 0, extraLen = 0, commentLen = 0;
    uint32_t comp32 = 0, size32 = 0, local32 = 0;
    ZipEntry e;
    if (!dir.U32(off, &sig) || sig != kCentralSignature || !dir.Need(off, kCentralBytes)) {
      return Status::kCorrupt;
    }
    dir.U16(off + kCdFlags, &e.flags);
    dir.U16(off + kCdMethod, &e.method);
    dir.U16(off + kCdTime, &e.dosTime);
    dir.U16(off + kCdDate, &e.dosDate);
    dir.U32(off + kCdCrc, &e.crc);
    dir.U32(off + kCdCompSize, &comp32);
    dir.U32(off + kCdSize, &size32);
    dir.U16(off + kCdNameLen, &nameLen);
    dir.U16(off + kCdExtraLen, &extraLen);
    dir.U16(off + kCdCommentLen, &commentLen);
    dir.U32(off + kCdLocalOffset, &local32);
    uint64_t varLen = uint64_t{nameLen} + extraLen + commentLen;
    if (!dir.Need(off + kCentralBytes, varLen)) return Status::kCorrupt;
    // UTF-8 when flag bit 11 says so, or in Info-ZIP's Unicode Path field made for this name;
    // Info-ZIP on Unix writes the file system's UTF-8 bytes with neither. Else the OEM page, as
    // the archivers of Windows write it.
    const ByteView stored = dir.Sub(off + kCentralBytes, nameLen);
    uint16_t madeBy = 0;
    dir.U16(off + kCdMadeBy, &madeBy);
    std::string unicode;
    const bool utf8 = (e.flags & kFlagUtf8) != 0 || ((madeBy >> 8) == kHostUnix && !PlainAscii(stored) &&
                                                     Utf16ToUtf8(Utf8ToUtf16(stored.Chars())) == stored.Chars());
    e.name = StoredNameFromBytes(stored.Chars(), utf8 ? 65001 : OemCodePage());
    if (!(e.flags & kFlagUtf8) && extraLen > 0 &&
        UnicodePathOf(dir.Sub(off + kCentralBytes + nameLen, extraLen), stored, &unicode)) {
      std::string fromField = StoredNameFromBytes(unicode, 65001);
      if (fromField != e.name) e.storedName = std::move(e.name);
      e.name = std::move(fromField);
    }
    e.compSize = comp32;
    e.size = size32;
    e.localOffset = local32;
    if (!ApplyZip64Extra(dir.Sub(off + kCentralBytes + nameLen, extraLen), size32 == 0xFFFFFFFF,
                         comp32 == 0xFFFFFFFF, local32 == 0xFFFFFFFF, &e)) {
      return Status::kCorrupt;
    }
    e.localOffset += delta;
    entries_.push_back(std::move(e));
    off += kCentralBytes + varLen;
  }
  return Status::kOk;
}

void ZipReader::RefuseOverlaps() {
  std::map<uint64_t, uint64_t> spans;  // start -> end of the entries kept
  std::vector<ZipEntry> kept;
  kept.reserve(entries_.size());
  for (ZipEntry& e : entries_) {
    uint32_t sig = 0;
    uint16_t nameLen = 0, extraLen = 0;
    // An entry without its local header is kept: extracting it reports the damage.
    if (!data_.U32(e.localOffset, &sig) || sig != kLocalSignature || !data_.Need(e.localOffset, kLocalBytes)) {
      kept.push_back(std::move(e));
      continue;
    }
    data_.U16(e.localOffset + kLocalNameLen, &nameLen);
    data_.U16(e.localOffset + kLocalExtraLen, &extraLen);
    const uint64_t start = e.localOffset;
    const uint64_t header = kLocalBytes + nameLen + extraLen;
    const uint64_t end = e.compSize > UINT64_MAX - start - header ? UINT64_MAX : start + header + e.compSize;
    auto next = spans.lower_bound(start);
    const bool overlaps =
        (next != spans.end() && next->first < end) || (next != spans.begin() && std::prev(next)->second > start);
    if (overlaps) {
      ++overlapping_;
      continue;
    }
    spans.emplace(start, end);
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
}

Status ZipReader::MemberView(size_t i, ByteView* raw) const {
  *raw = ByteView();
  if (i >= entries_.size()) return Status::kCorrupt;
  const ZipEntry& e = entries_[i];
  uint32_t sig = 0;
  uint16_t nameLen = 0, extraLen = 0;
  if (!data_.Need(e.localOffset, kLocalBytes)) return Status::kTruncated;
  data_.U32(e.localOffset, &sig);
  if (sig != kLocalSignature) return Status::kCorrupt;
  data_.U16(e.localOffset + kLocalNameLen, &nameLen);
  data_.U16(e.localOffset + kLocalExtraLen, &extraLen);
  uint64_t start = e.localOffset + kLocalBytes + nameLen + extraLen;
  if (!data_.Need(start, e.compSize)) return Status::kTruncated;
  *raw = data_.Sub(start, e.compSize);
  return Status::kOk;
}

Status ZipReader::PlainView(size_t i, ByteView* bytes) const {
  *bytes = ByteView();
  if (i >= entries_.size()) return Status::kCorrupt;
  const ZipEntry& e = entries_[i];
  if (e.method != kMethodStored || e.Encrypted() || (e.flags & kFlagStrongEncryption) || e.compSize != e.size)
    return Status::kUnsupported;
  ByteView raw;
  Status s = MemberView(i, &raw);
  if (s != Status::kOk) return s;
  *bytes = raw;
  return Crc32(raw) == e.crc ? Status::kOk : Status::kCrcMismatch;
}

Status ZipReader::Extract(size_t i, Sink& out, uint64_t maxOut, const std::string& password,
                          uint64_t* written) const {
  if (written) *written = 0;
  ByteView raw;
  Status s = MemberView(i, &raw);
  if (s != Status::kOk) return s;
  const ZipEntry& e = entries_[i];
  if ((e.flags & kFlagStrongEncryption) || (e.method != kMethodStored && e.method != kMethodDeflate)) {
    return Status::kUnsupported;  // AES (method 99) and strong encryption included
  }

  uint64_t off = 0;
  ZipCrypto crypto(password);
  if (e.Encrypted()) {
    if (password.empty()) return Status::kNeedPassword;
    if (raw.size() < ZipCrypto::kHeaderBytes) return Status::kCorrupt;
    uint8_t header[ZipCrypto::kHeaderBytes];
    std::copy(raw.data(), raw.data() + ZipCrypto::kHeaderBytes, header);
    crypto.Decrypt(header, sizeof header);
    // The last header byte repeats the high byte of the CRC, or of the time when the CRC came
    // after the data: one byte of check, so a wrong password passes 1 time in 256 and then
    // fails as damaged data.
    uint8_t check = (e.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(e.dosTime >> 8)
                                                    : static_cast<uint8_t>(e.crc >> 24);
    if (header[ZipCrypto::kHeaderBytes - 1] != check) return Status::kBadPassword;
    off = ZipCrypto::kHeaderBytes;
  }

  CrcSink crcOut(out);
  CappedSink capped(crcOut, maxOut);
  std::unique_ptr<Inflater> inflater;
  if (e.method == kMethodDeflate) inflater = std::make_unique<Inflater>(crcOut, maxOut);
  // Plain data is read where it lies; only encrypted data is copied, to be decrypted.
  std::vector<uint8_t> buf(e.Encrypted() ? kChunkBytes : 0);
  s = Status::kOk;
  while (off < raw.size() && s == Status::kOk) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(raw.size() - off, kChunkBytes));
    const uint8_t* chunk = raw.data() + off;
    if (e.Encrypted()) {
      std::copy(chunk, chunk + n, buf.data());
      crypto.Decrypt(buf.data(), n);
      chunk = buf.data();
    }
    off += n;
    if (inflater) {
      s = inflater->Feed(chunk, n);
      if (s == Status::kOk && inflater->Finished()) break;
    } else {
      if (!capped.Write(chunk, n)) s = Status::kIoError;
      else if (capped.Capped()) s = Status::kLimit;
    }
  }
  if (written) *written = inflater ? inflater->Produced() : capped.Written();
  if (s != Status::kOk) return s;
  if (inflater && !inflater->Finished()) return Status::kTruncated;
  if (crcOut.crc != e.crc) return Status::kCrcMismatch;
  return Status::kOk;
}

}  // namespace ytk::archive
