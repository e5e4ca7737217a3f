// tar headers are 512-byte blocks; metadata headers ('L', 'x') apply to the header after them.
#include "archive/TarReader.h"

#include <algorithm>

#include "core/text/qText.h"

namespace ytk::archive {

namespace {
constexpr uint64_t kBlockBytes = 512;
constexpr uint64_t kName = 0, kNameLen = 100, kSize = 124, kSizeLen = 12, kChecksum = 148,
                   kChecksumLen = 8, kType = 156, kMagic = 257, kPrefix = 345, kPrefixLen = 155;
// A GNU long name or pax record set larger than this is taken as damage, not as a name.
constexpr uint64_t kMaxMetaBytes = 64 * 1024;
// Bounds the listing of an archive made of empty headers (512 bytes each).
constexpr size_t kMaxEntries = 1000000;

std::string CString(ByteView v, uint64_t off, uint64_t len) {
  std::string s = v.Str(off, len);
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

// Octal digits (blank or NUL padded) or, with the top bit of the first byte set, a base-256
// big-endian number (GNU, for sizes of 8 GiB and more). False for anything else.
bool ParseNumber(ByteView v, uint64_t off, uint64_t len, uint64_t* out) {
  const uint8_t* p = v.Need(off, len);
  if (!p) return false;
  uint64_t n = 0;
  if (p[0] & 0x80) {
    if (p[0] == 0xFF) return false;  // negative
    n = p[0] & 0x7F;
    for (uint64_t i = 1; i < len; ++i) {
      if (n >> 55) return false;
      n = (n << 8) | p[i];
    }
    *out = n;
    return true;
  }
  uint64_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  bool digits = false;
  for (; i < len && p[i] >= '0' && p[i] <= '7'; ++i) {
    if (n >> 60) return false;
    n = n * 8 + (p[i] - '0');
    digits = true;
  }
  for (; i < len; ++i) {
    if (p[i] != ' ' && p[i] != 0) return false;
  }
  *out = digits ? n : 0;
  return true;
}

bool ChecksumOk(const uint8_t* h) {
  uint64_t stored = 0;
  if (!ParseNumber(ByteView(h, kBlockBytes), kChecksum, kChecksumLen, &stored)) return false;
  uint32_t usum = 0;
  int32_t ssum = 0;
  for (uint64_t i = 0; i < kBlockBytes; ++i) {
    uint8_t b = (i >= kChecksum && i < kChecksum + kChecksumLen) ? ' ' : h[i];
    usum += b;
    ssum += static_cast<int8_t>(b);  // some old writers summed signed bytes
  }
  return stored == usum || static_cast<int64_t>(stored) == ssum;
}

bool IsZeroBlock(const uint8_t* h) {
  return std::all_of(h, h + kBlockBytes, [](uint8_t b) { return b == 0; });
}

// pax records "LEN key=value\n"; takes path and size.
bool ParsePax(std::string_view recs, std::string* path, bool* hasSize, uint64_t* size) {
  size_t pos = 0;
  while (pos < recs.size()) {
    size_t sp = recs.find(' ', pos);
    if (sp == std::string_view::npos) return false;
    uint64_t len = 0;
    for (size_t i = pos; i < sp; ++i) {
      if (recs[i] < '0' || recs[i] > '9' || len > recs.size()) return false;
      len = len * 10 + (recs[i] - '0');
    }
    if (len <= sp - pos || len > recs.size() - pos) return false;
    std::string_view rec = recs.substr(sp + 1, pos + len - sp - 1);
    if (!rec.empty() && rec.back() == '\n') rec.remove_suffix(1);
    size_t eq = rec.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = rec.substr(0, eq), val = rec.substr(eq + 1);
      if (key == "path") {
        *path = std::string(val);
      } else if (key == "size") {
        uint64_t n = 0;
        bool ok = !val.empty();
        for (char c : val) {
          if (c < '0' || c > '9' || (n >> 59)) ok = false;
          else n = n * 10 + (c - '0');
        }
        if (!ok) return false;
        *size = n;
        *hasSize = true;
      }
    }
    pos += len;
  }
  return true;
}

bool CarriesData(char t) { return !(t == '1' || t == '2' || t == '3' || t == '4' || t == '5' || t == '6'); }
bool IsRegular(char t) { return t == '0' || t == '\0' || t == '7' || t == 'S'; }
}  // namespace

Probe ProbeTar(ByteView data) {
  if (data.size() < kMagic + 5) return Probe::kNeedMore;
  return data.Str(kMagic, 5) == "ustar" ? Probe::kYes : Probe::kNo;
}

Status TarReader::Open(ByteView archive) {
  data_ = archive;
  entries_.clear();
  std::string longName, paxPath;
  bool paxHasSize = false;
  uint64_t paxSize = 0;
  bool first = true;
  uint64_t off = 0;
  while (const uint8_t* h = archive.Need(off, kBlockBytes)) {
    if (IsZeroBlock(h)) break;  // end of archive (the second zero block is not required)
    if (!ChecksumOk(h)) return first ? Status::kNotFormat : Status::kCorrupt;
    first = false;
    ByteView hv(h, kBlockBytes);
    char type = static_cast<char>(h[kType]);
    uint64_t size = 0;
    if (!ParseNumber(hv, kSize, kSizeLen, &size)) return Status::kCorrupt;
    if (paxHasSize && type != 'x' && type != 'g' && type != 'L' && type != 'K') size = paxSize;
    uint64_t dataOff = off + kBlockBytes;
    uint64_t dataLen = CarriesData(type) ? size : 0;
    uint64_t padded = dataLen + (kBlockBytes - dataLen % kBlockBytes) % kBlockBytes;
    if (dataLen > UINT64_MAX - kBlockBytes) return Status::kCorrupt;

    if (type == 'L' || type == 'x') {
      if (size > kMaxMetaBytes) return Status::kCorrupt;
      ByteView meta = archive.Sub(dataOff, size);
      if (meta.size() != size) return Status::kTruncated;
      std::string text = meta.Str(0, size);
      if (type == 'L') {
        longName = text.substr(0, text.find('\0'));
      } else if (!ParsePax(text, &paxPath, &paxHasSize, &paxSize)) {
        return Status::kCorrupt;
      }
    } else if (type == 'K' || type == 'g') {
      // link targets and global pax defaults name nothing the scan needs
    } else {
      if (IsRegular(type)) {
        if (entries_.size() >= kMaxEntries) return Status::kLimit;
        TarEntry e;
        e.type = type;
        e.size = size;
        e.dataOffset = dataOff;
        if (!paxPath.empty()) {
          e.name = paxPath;
        } else if (!longName.empty()) {
          e.name = longName;
        } else {
          e.name = CString(hv, kName, kNameLen);
          // POSIX ustar splits long paths into prefix and name; GNU headers use the field otherwise.
          std::string prefix = hv.Str(kMagic, 6) == std::string("ustar\0", 6) ? CString(hv, kPrefix, kPrefixLen) : "";
          if (!prefix.empty()) e.name = prefix + "/" + e.name;
        }
        // pax paths are UTF-8 by definition; older headers hold UTF-8 from today's tools and
        // the page's bytes from older ones: a name that is not well-formed UTF-8 is the latter.
        const std::u16string utf8 = Utf8ToUtf16(e.name);
        const bool isUtf8 = !paxPath.empty() || Utf16ToUtf8(utf8) == e.name;
        e.name = isUtf8 ? NameFromUtf16(utf8) : StoredNameFromBytes(e.name, AnsiCodePage());
        entries_.push_back(std::move(e));
      }
      longName.clear();
      paxPath.clear();
      paxHasSize = false;
    }
    if (padded > archive.size() - std::min(archive.size(), dataOff)) break;  // cut archive
    off = dataOff + padded;
  }
  return Status::kOk;
}

Status TarReader::MemberView(size_t i, ByteView* v) const {
  *v = ByteView();
  if (i >= entries_.size()) return Status::kCorrupt;
  const TarEntry& e = entries_[i];
  if (!data_.Need(e.dataOffset, e.size)) return Status::kTruncated;
  *v = data_.Sub(e.dataOffset, e.size);
  return Status::kOk;
}

Status TarReader::Extract(size_t i, Sink& out, uint64_t maxOut, uint64_t* written) const {
  if (written) *written = 0;
  if (i < entries_.size() && entries_[i].Sparse()) return Status::kUnsupported;
  ByteView v;
  Status s = MemberView(i, &v);
  if (s != Status::kOk) return s;
  uint64_t n = std::min(v.size(), maxOut);
  // Write in slices so a size_t narrower than the member never truncates the count.
  for (uint64_t off = 0; off < n;) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n - off, 1u << 20));
    if (!out.Write(v.data() + off, k)) return Status::kIoError;
    off += k;
  }
  if (written) *written = n;
  return v.size() > maxOut ? Status::kLimit : Status::kOk;
}

}  // namespace ytk::archive
