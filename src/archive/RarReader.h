// RAR archive headers, RAR 4 (versions 1.5 to 4.x) and RAR 5: the signature (also behind a
// self-extractor module), the archive header and the file headers, read one by one from a
// seekable input. Data is not decoded here (archive/RarUnpack.h decodes it).
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

// A self-extractor module is searched this far for the signature; real modules are well below.
constexpr uint64_t kMaxRarSfxSearchBytes = 8ull << 20;
// RAR 5 limits a header to 2 MiB; RAR 4 headers are at most 64 KiB by their 16-bit size.
constexpr uint64_t kMaxRar5HeaderBytes = 2ull << 20;
// What follows a signature must be a main header (or RAR 5's encryption header): 13 bytes in
// RAR 4, well under 100 in RAR 5; only an old RAR 2 comment kept inside it makes it longer.
// A candidate whose first header claims more is dropped before anything more is read.
constexpr uint64_t kMaxRarMainHeaderBytes = 8u << 10;
// A self-extractor module holds the signature text a few times in its code; a file with more
// false signatures than this before its archive is not taken for one.
constexpr int kMaxRarCandidates = 64;

class RarInput {
 public:
  virtual ~RarInput() = default;
  virtual uint64_t Size() const = 0;
  // Exactly len bytes at off; false when they cannot all be read.
  virtual bool ReadAt(uint64_t off, void* buf, size_t len) = 0;
};

class RarViewInput : public RarInput {
 public:
  explicit RarViewInput(ByteView v) : v_(v) {}
  uint64_t Size() const override { return v_.size(); }
  bool ReadAt(uint64_t off, void* buf, size_t len) override;

 private:
  ByteView v_;
};

enum class RarVersion { kNone, kRar4, kRar5 };

// Host systems as the library interface reports them.
constexpr uint32_t kRarHostMsDos = 0;
constexpr uint32_t kRarHostWin32 = 2;
constexpr uint32_t kRarHostUnix = 3;
// Method byte of a stored entry (RAR 5 methods are reported as 0x30 + method too).
constexpr uint32_t kRarMethodStored = 0x30;

struct RarEntry {
  std::string name;       // RAR 4: the stored name (OEM code page, or UTF-8); RAR 5: UTF-8
  std::u16string nameW;   // the Unicode name when the archive holds one; empty for an OEM name
  uint64_t packSize = 0;
  uint64_t unpSize = 0;
  uint64_t dataOffset = 0;  // absolute; the data may run past the end of a cut archive
  uint32_t crc = 0;
  bool hasCrc = false;
  uint32_t attributes = 0;
  uint32_t hostOS = 0;
  uint32_t dosTime = 0;
  uint32_t unpVer = 0;
  uint32_t method = 0;
  uint64_t dictBytes = 0;  // the compressor's window (dictionary) size
  bool directory = false;
  bool encrypted = false;
  bool splitBefore = false;
  bool splitAfter = false;
  bool solid = false;
  bool link = false;  // a symbolic or hard link, or another redirection
  bool Stored() const { return method == kRarMethodStored; }
};

class RarReader {
 public:
  // Finds the signature at SearchFrom or within the kMaxRarSfxSearchBytes after it (a
  // candidate counts only when a main header with a valid checksum follows it; at most
  // kMaxRarCandidates are tried) and reads the archive header. kNotFormat: no archive;
  // kNeedPassword: the headers are encrypted; kCorrupt or kTruncated: the archive header is
  // damaged. The input must outlive the reader.
  Status Open(RarInput& in, uint64_t searchFrom = 0);
  // The next file header; *end is set (and kOk answered) at the end of the archive. Service,
  // comment and other blocks are passed over. kCorrupt or kTruncated for a damaged header, after
  // which nothing more can be read.
  Status Next(RarEntry* e, bool* end);

  RarVersion Version() const { return version_; }
  uint64_t SignatureOffset() const { return sigOffset_; }
  // The archive's flags in the interface's form (kRoadf...).
  uint32_t ArchiveFlags() const { return archiveFlags_; }

 private:
  Status Next4(RarEntry* e, bool* end);
  Status Next5(RarEntry* e, bool* end);
  Status ReadHeader5(uint64_t pos, std::string* hdr, uint64_t* headerEnd);
  bool Is5Candidate(uint64_t off);

  RarInput* in_ = nullptr;
  RarVersion version_ = RarVersion::kNone;
  uint64_t sigOffset_ = 0;
  uint64_t pos_ = 0;
  uint32_t archiveFlags_ = 0;
  bool done_ = false;
};

// RAR 4's Unicode name: the stored bytes hold the OEM name, a zero byte and the encoded
// Unicode form, which refers back to the OEM bytes. Decodes at most kMaxRarNameChars.
constexpr size_t kMaxRarNameChars = 1023;
std::u16string DecodeRar4UnicodeName(const std::string& stored);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string RarUtf8ToUtf16(const std::string& s);
// RAR 5 variable-length number at Pos (at most 10 bytes); Pos moves past it.
bool ReadRarVint(ByteView v, uint64_t& pos, uint64_t* value);

}  // namespace ytk::archive
