#include "archive/UnrarLib.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "archive/Deflate.h"
#include "archive/RarReader.h"

namespace ytk::archive {

namespace {

constexpr size_t kCopyChunkBytes = 64 * 1024;

RarOemDecoder gOemDecoder = nullptr;
RarWideOpener gWideOpener = nullptr;

bool SeekTo(std::FILE* f, uint64_t off) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(off), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(off), SEEK_SET) == 0;
#endif
}

class FileInput : public RarInput {
 public:
  explicit FileInput(std::FILE* f) : f_(f) {
#ifdef _WIN32
    if (_fseeki64(f_, 0, SEEK_END) == 0) size_ = static_cast<uint64_t>(std::max<long long>(0, _ftelli64(f_)));
#else
    if (fseeko(f_, 0, SEEK_END) == 0) size_ = static_cast<uint64_t>(std::max<off_t>(0, ftello(f_)));
#endif
  }
  ~FileInput() override { std::fclose(f_); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t off, void* buf, size_t len) override {
    if (!InBounds(size_, off, len)) return false;
    return len == 0 || (SeekTo(f_, off) && std::fread(buf, 1, len, f_) == len);
  }

 private:
  std::FILE* f_;
  uint64_t size_ = 0;
};

struct Archive {
  std::unique_ptr<FileInput> input;
  RarReader reader;
  RarEntry entry;
  bool haveEntry = false;
  bool broken = false;  // a damaged header: nothing more can be read
  std::string arcName;
  std::u16string arcNameW;
  RarCallback callback = nullptr;
  RarLParam userData = 0;
};

std::u16string DefaultOem(const std::string& oem) {
  std::u16string w;
  for (unsigned char c : oem) w.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
  return w;
}

template <size_t N>
void CopyWide(RarWChar (&dst)[N], const std::u16string& src) {
  size_t n = std::min(src.size(), N - 1);
  std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), dst);
  dst[n] = 0;
}

template <size_t N>
void CopyNarrow(char (&dst)[N], const std::string& src) {
  size_t n = std::min(src.size(), N - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// The narrow form of a Unicode name for FileName: ASCII kept, the rest '?'.
std::string Narrow(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

int MapStatus(Status s) {
  switch (s) {
    case Status::kOk: return kErarSuccess;
    case Status::kNotFormat: return kErarBadArchive;
    case Status::kNeedPassword: return kErarMissingPassword;
    case Status::kNoMemory: return kErarNoMemory;
    case Status::kTruncated:
    case Status::kCorrupt: return kErarBadData;
    default: return kErarUnknown;
  }
}

// Copies (or, with no file, only checks) a stored entry's data.
int CopyStored(Archive& a, std::FILE* out) {
  const RarEntry& e = a.entry;
  if (e.packSize != e.unpSize) return kErarBadData;
  std::vector<uint8_t> buf(kCopyChunkBytes);
  uint64_t pos = e.dataOffset, left = e.unpSize;
  uint32_t crc = 0;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    if (!a.input->ReadAt(pos, buf.data(), n)) return kErarBadData;  // the archive ends inside
    crc = Crc32(crc, buf.data(), n);
    if (a.callback && a.callback(kUcmProcessData, a.userData, reinterpret_cast<RarLParam>(buf.data()),
                                 static_cast<RarLParam>(n)) == -1)
      return kErarUnknown;
    if (out && std::fwrite(buf.data(), 1, n, out) != n) return kErarEWrite;
    pos += n;
    left -= n;
  }
  if (e.hasCrc && crc != e.crc) return kErarBadData;
  return kErarSuccess;
}

int Process(Archive& a, int operation, char* destName) {
  if (!a.haveEntry) return kErarUnknown;
  a.haveEntry = false;
  if (operation == kRarSkip) return kErarSuccess;
  if (operation != kRarTest && operation != kRarExtract) return kErarUnknown;
  const RarEntry& e = a.entry;
  if (e.directory) return kErarSuccess;  // nothing to write; folders are never created
  if (e.encrypted) return kErarMissingPassword;
  if (e.splitBefore || e.splitAfter) return kErarEOpen;
  if (e.link || !e.Stored()) return kErarUnknownFormat;
  if (operation == kRarTest) return CopyStored(a, nullptr);
  if (!destName || !*destName) return kErarECreate;
  std::FILE* out = std::fopen(destName, "wb");
  if (!out) return kErarECreate;
  int r = CopyStored(a, out);
  if (std::fclose(out) != 0 && r == kErarSuccess) r = kErarEClose;
  return r;
}

}  // namespace

void SetRarPlatform(RarOemDecoder oem, RarWideOpener wideOpen) {
  gOemDecoder = oem;
  gWideOpener = wideOpen;
}

namespace {
RarHandle OpenArchive(RAROpenArchiveDataEx* data) {
  data->CmtSize = 0;
  data->CmtState = 0;
  data->Flags = 0;
  auto a = std::unique_ptr<Archive>(new (std::nothrow) Archive());
  if (!a) {
    data->OpenResult = kErarNoMemory;
    return nullptr;
  }
  std::FILE* f = nullptr;
  if (data->ArcName && *data->ArcName) {
    a->arcName = data->ArcName;
    f = std::fopen(data->ArcName, "rb");
  } else if (data->ArcNameW && *data->ArcNameW) {
    a->arcNameW = data->ArcNameW;
    if (gWideOpener) f = gWideOpener(data->ArcNameW);
  }
  if (!f) {
    data->OpenResult = kErarEOpen;
    return nullptr;
  }
  a->input = std::make_unique<FileInput>(f);
  const uint64_t searchFrom = data->Reserved[kRarReservedSearchFromLow] |
                              (static_cast<uint64_t>(data->Reserved[kRarReservedSearchFromHigh]) << 32);
  Status s = a->reader.Open(*a->input, searchFrom);
  data->Flags = a->reader.ArchiveFlags();
  if (s != Status::kOk) {
    data->OpenResult = s == Status::kNotFormat ? kErarBadArchive : MapStatus(s);
    return nullptr;
  }
  a->callback = data->Callback;
  a->userData = data->UserData;
  data->OpenResult = kErarSuccess;
  return a.release();
}

int ReadHeader(Archive& a, RARHeaderDataEx* d) {
  a.haveEntry = false;  // a header not processed is skipped
  if (a.broken) return kErarBadData;
  bool end = false;
  Status s = a.reader.Next(&a.entry, &end);
  if (s != Status::kOk) {
    a.broken = true;
    return MapStatus(s);
  }
  if (end) return kErarEndArchive;
  a.haveEntry = true;
  const RarEntry& e = a.entry;
  char* cmtBuf = d->CmtBuf;
  uint32_t cmtBufSize = d->CmtBufSize;
  std::memset(d, 0, sizeof *d);
  d->CmtBuf = cmtBuf;
  d->CmtBufSize = cmtBufSize;
  CopyNarrow(d->ArcName, a.arcName);
  CopyWide(d->ArcNameW, a.arcNameW);
  std::u16string wide = e.nameW.empty() ? (gOemDecoder ? gOemDecoder : DefaultOem)(e.name) : e.nameW;
  std::string narrow = a.reader.Version() == RarVersion::kRar5 ? Narrow(wide) : e.name;
  // Both formats report the Windows separator.
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  std::replace(narrow.begin(), narrow.end(), '/', '\\');
  CopyNarrow(d->FileName, narrow);
  CopyWide(d->FileNameW, wide);
  d->Flags = (e.splitBefore ? kRhdfSplitBefore : 0) | (e.splitAfter ? kRhdfSplitAfter : 0) |
             (e.encrypted ? kRhdfEncrypted : 0) | (e.solid ? kRhdfSolid : 0) | (e.directory ? kRhdfDirectory : 0);
  d->PackSize = static_cast<uint32_t>(e.packSize);
  d->PackSizeHigh = static_cast<uint32_t>(e.packSize >> 32);
  d->UnpSize = static_cast<uint32_t>(e.unpSize);
  d->UnpSizeHigh = static_cast<uint32_t>(e.unpSize >> 32);
  d->HostOS = e.hostOS;
  d->FileCRC = e.crc;
  d->FileTime = e.dosTime;
  d->UnpVer = e.unpVer;
  d->Method = e.method;
  d->FileAttr = e.attributes;
  return kErarSuccess;
}

}  // namespace

// No exception leaves the library: the caller is C code across a module boundary.
RarHandle RarLibOpenArchiveEx(RAROpenArchiveDataEx* data) {
  if (!data) return nullptr;
  try {
    return OpenArchive(data);
  } catch (...) {
    data->OpenResult = kErarNoMemory;
    return nullptr;
  }
}

int RarLibCloseArchive(RarHandle handle) {
  delete static_cast<Archive*>(handle);
  return kErarSuccess;
}

int RarLibReadHeaderEx(RarHandle handle, RARHeaderDataEx* data) {
  if (!handle || !data) return kErarUnknown;
  try {
    return ReadHeader(*static_cast<Archive*>(handle), data);
  } catch (...) {
    return kErarNoMemory;
  }
}

int RarLibProcessFile(RarHandle handle, int operation, char* /*destPath*/, char* destName) {
  if (!handle) return kErarUnknown;
  try {
    return Process(*static_cast<Archive*>(handle), operation, destName);
  } catch (...) {
    return kErarNoMemory;
  }
}

}  // namespace ytk::archive
