/*
 * Lists and extracts RAR archives behind a C-style handle interface that reports only integer
 * codes. Opening builds an Archive, whose reader, decoder and file live until the handle is
 * closed; the caller then alternates reading a header with processing that entry. Entries that are
 * skipped or refused still matter, because a later solid entry continues their decoder state, so
 * they are queued and decoded only when such an entry is wanted. Output goes block by block to the
 * callback and then to the file. The entry points turn exceptions into result codes.
 */
#include "archive/UnrarLib.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "archive/Deflate.h"
#include "archive/RarReader.h"
#include "archive/RarUnpack.h"

namespace ytk::archive {

namespace {

constexpr size_t kCopyChunkBytes = 64 * 1024;

// Both hooks are process-wide and null until SetRarPlatform: names then go through DefaultOem, and
// an archive given only by a wide name fails with kErarEOpen.
RarOemDecoder gOemDecoder = nullptr;
RarWideOpener gWideOpener = nullptr;

// The 64-bit seek calls are needed because long, which plain fseek takes, has 32 bits on Windows.
bool SeekTo(std::FILE* f, uint64_t off) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(off), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(off), SEEK_SET) == 0;
#endif
}

// Owns the stream and closes it. The size is measured once, and stays 0 when the seek to the end
// fails.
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

// What a RarHandle points to. Members are destroyed in reverse order, so input, declared first,
// outlives the reader that refers to it.
struct Archive {
  std::unique_ptr<FileInput> input;
  RarReader reader;
  RarEntry entry;
  // True from a header read until that entry is processed or passed over.
  bool haveEntry = false;
  bool broken = false;  // a damaged header: nothing more can be read
  std::string arcName;
  std::u16string arcNameW;
  RarCallback callback = nullptr;
  RarLParam userData = 0;
  RarUnpacker unpacker;
  // Compressed entries passed over since the decoder's state was last brought up to date: a
  // solid entry after them needs them decoded first.
  std::vector<RarEntry> behind;
};

// Passes decoded bytes to the callback and the file.
class LibSink : public Sink {
 public:
  LibSink(const Archive& a, std::FILE* out) : a_(a), out_(out) {}
  bool Write(const uint8_t* data, size_t len) override {
    // The callback sees a block before it is written, so the block that it cancels never reaches
    // the file.
    if (a_.callback && a_.callback(kUcmProcessData, a_.userData, reinterpret_cast<RarLParam>(data),
                                   static_cast<RarLParam>(len)) == -1) {
      cancelled = true;
      return false;
    }
    if (out_ && std::fwrite(data, 1, len, out_) != len) {
      writeFailed = true;
      return false;
    }
    return true;
  }
  bool cancelled = false;
  // The decoder reports any refused write as kIoError; this flag lets Decode tell a disk failure
  // from a cancel.
  bool writeFailed = false;

 private:
  const Archive& a_;
  std::FILE* out_;
};

std::u16string DefaultOem(const std::string& oem) {
  std::u16string w;
  for (unsigned char c : oem) w.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
  return w;
}

template <size_t N>
void CopyWide(RarWChar (&dst)[N], const std::u16string& src) {
  // Longer names are cut to leave room for the terminator: a 1024-unit field holds at most 1023
  // units.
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
  // Works per UTF-16 unit, so a character stored as a surrogate pair gives two question marks.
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
  // Stored data is a verbatim copy, so differing sizes mean a damaged header.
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
  // The checksum is known only after all blocks were delivered, so on a mismatch the output file
  // already holds the data.
  if (e.hasCrc && crc != e.crc) return kErarBadData;
  return kErarSuccess;
}

bool HasCompressedData(const RarEntry& e) { return !e.directory && !e.Stored() && e.packSize > 0; }

// An entry passed over without decoding. A solid entry after it can still be decoded when this
// one can be decoded on the way; otherwise the solid stream is broken from here on.
void PassOver(Archive& a, const RarEntry& e) {
  // Folders, stored entries and empty ones do not touch the decoder's window, so the queue stays
  // valid across them.
  if (!HasCompressedData(e)) return;
  if (RarMethodDecodable(e) && !e.encrypted && !e.splitBefore && !e.splitAfter) {
    // A non-solid entry restarts the stream and makes the queue before it irrelevant. Skipping A,
    // then solid B, leaves A and B queued; skipping non-solid C next leaves only C.
    if (!e.solid) a.behind.clear();
    a.behind.push_back(e);
    return;
  }
  a.behind.clear();
  a.unpacker.BreakChain();
}

// Decodes, without keeping their bytes, the entries a solid entry depends on. An entry too
// large for the scan to have read is not decoded for the sake of the next one either.
void CatchUp(Archive& a) {
  for (const RarEntry& e : a.behind) {
    NullSink drop;
    // One failure makes the rest of the queue useless. With the chain broken, the solid entry that
    // asked for this then fails as bad data.
    if (e.unpSize > kMaxRarWindowBytes || a.unpacker.Decode(*a.input, e, drop) != Status::kOk) {
      a.unpacker.BreakChain();
      break;
    }
  }
  a.behind.clear();
}

int Decode(Archive& a, std::FILE* out) {
  const RarEntry& e = a.entry;
  // A non-solid entry resets the decoder, so its queue is dropped; left in place, it would later
  // be decoded out of order.
  if (e.solid) CatchUp(a);
  else a.behind.clear();
  LibSink sink(a, out);
  switch (a.unpacker.Decode(*a.input, e, sink)) {
    case Status::kOk: return kErarSuccess;
    case Status::kUnsupported: return kErarUnknownFormat;
    case Status::kLimit:
    case Status::kNoMemory: return kErarNoMemory;
    case Status::kIoError: return sink.writeFailed ? kErarEWrite : kErarUnknown;
    default: return kErarBadData;
  }
}

int Process(Archive& a, int operation, char* destName) {
  if (!a.haveEntry) return kErarUnknown;
  // Cleared before any work, so an entry is processed once and the next ReadHeader does not queue
  // it a second time.
  a.haveEntry = false;
  const RarEntry& e = a.entry;
  // An unknown operation also passes the entry over, which keeps the solid stream usable, but
  // reports an error.
  if (operation == kRarSkip || (operation != kRarTest && operation != kRarExtract)) {
    PassOver(a, e);
    return operation == kRarSkip ? kErarSuccess : kErarUnknown;
  }
  if (e.directory) return kErarSuccess;  // nothing to write; folders are never created
  const bool stored = e.Stored();
  const bool refused = e.encrypted || e.splitBefore || e.splitAfter || e.link || (!stored && !RarMethodDecodable(e));
  if (refused) {
    // A link's target text may be part of a solid stream: it is decoded, never written.
    PassOver(a, e);
    // Encryption is reported first: an encrypted entry that is also split answers
    // kErarMissingPassword.
    if (e.encrypted) return kErarMissingPassword;
    if (e.splitBefore || e.splitAfter) return kErarEOpen;
    return kErarUnknownFormat;
  }
  std::FILE* out = nullptr;
  if (operation == kRarExtract) {
    if (!destName || !*destName) {
      PassOver(a, e);
      return kErarECreate;
    }
    out = std::fopen(destName, "wb");
    if (!out) {
      // Even when the file cannot be created, the entry must be queued, or the solid entries after
      // it would lack its data.
      PassOver(a, e);
      return kErarECreate;
    }
  }
  int r = stored ? CopyStored(a, out) : Decode(a, out);
  // Buffered bytes may fail only at the close, so its result counts, but it does not replace an
  // earlier error.
  if (out && std::fclose(out) != 0 && r == kErarSuccess) r = kErarEClose;
  return r;
}

}  // namespace

// The hooks are read without a lock, at each open and each header. Passing null restores the
// defaults.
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
  // The narrow name wins when both are given; the wide one is then ignored and not reported in
  // headers.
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
  // From here the input owns f, so each early return closes it.
  a->input = std::make_unique<FileInput>(f);
  // The high half is widened before the shift: low 0x10 and high 1 give 0x100000010.
  const uint64_t searchFrom = data->Reserved[kRarReservedSearchFromLow] |
                              (static_cast<uint64_t>(data->Reserved[kRarReservedSearchFromHigh]) << 32);
  Status s = a->reader.Open(*a->input, searchFrom);
  // Set before the status is checked, so the caller gets the flags found even when opening fails.
  data->Flags = a->reader.ArchiveFlags();
  if (s != Status::kOk) {
    data->OpenResult = s == Status::kNotFormat ? kErarBadArchive : MapStatus(s);
    return nullptr;
  }
  a->callback = data->Callback;
  a->userData = data->UserData;
  data->OpenResult = kErarSuccess;
  // Ownership passes to the caller, and RarLibCloseArchive frees it.
  return a.release();
}

int ReadHeader(Archive& a, RARHeaderDataEx* d) {
  // Must run before the reader overwrites a.entry, since the queue needs a copy of it.
  if (a.haveEntry) PassOver(a, a.entry);  // a header not processed is skipped
  a.haveEntry = false;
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
  // The comment buffer fields are the caller's input and are saved across the memset, which zeroes
  // everything else.
  char* cmtBuf = d->CmtBuf;
  uint32_t cmtBufSize = d->CmtBufSize;
  std::memset(d, 0, sizeof *d);
  d->CmtBuf = cmtBuf;
  d->CmtBufSize = cmtBufSize;
  CopyNarrow(d->ArcName, a.arcName);
  CopyWide(d->ArcNameW, a.arcNameW);
  std::u16string wide = e.nameW.empty() ? (gOemDecoder ? gOemDecoder : DefaultOem)(e.name) : e.nameW;
  // RAR 5 names are UTF-8, so the narrow field gets the ASCII form; RAR 4 names keep their stored
  // bytes.
  std::string narrow = a.reader.Version() == RarVersion::kRar5 ? Narrow(wide) : e.name;
  // Both formats report the Windows separator.
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  std::replace(narrow.begin(), narrow.end(), '/', '\\');
  CopyNarrow(d->FileName, narrow);
  CopyWide(d->FileNameW, wide);
  // No flag tells of a link; it shows only when processing answers kErarUnknownFormat.
  d->Flags = (e.splitBefore ? kRhdfSplitBefore : 0) | (e.splitAfter ? kRhdfSplitAfter : 0) |
             (e.encrypted ? kRhdfEncrypted : 0) | (e.solid ? kRhdfSolid : 0) | (e.directory ? kRhdfDirectory : 0);
  // Sizes are split into 32-bit halves: 5 GiB, 0x140000000, becomes low 0x40000000 and high 1.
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
  // Deleting the archive also closes its file; a null handle is accepted and does nothing.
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

// The destination folder is ignored: destName alone must be the full path to write.
int RarLibProcessFile(RarHandle handle, int operation, char* /*destPath*/, char* destName) {
  if (!handle) return kErarUnknown;
  try {
    return Process(*static_cast<Archive*>(handle), operation, destName);
  } catch (...) {
    return kErarNoMemory;
  }
}

}  // namespace ytk::archive
