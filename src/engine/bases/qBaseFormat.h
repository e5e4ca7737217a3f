// The stored database formats, read and written by one module: the container directory, the
// base-file wrapper (header, scramble, checksum, raw deflate, Real48 version), and the record
// formats of the signature, neural and known-files bases. The engine's readers and the database
// builder both use it, so the two can never disagree; a checked-in golden container pins it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

// ---- Base-file header (all numbers little-endian) ----
constexpr uint64_t kBaseMagicOffset = 0;      // "YTK"
constexpr uint64_t kBaseDateOffset = 3;       // double, days since 1899-12-30
constexpr uint64_t kBaseVersionOffset = 11;   // Real48 minimum program version
constexpr uint64_t kBaseCountOffset = 17;     // i32 record count
constexpr uint64_t kBaseChecksumOffset = 21;  // u32
constexpr uint64_t kBaseScrambleOffset = 25;  // u8 scramble parameter
constexpr uint64_t kBaseExtraOffset = 26;     // u32 per-base value (second count of the rootkit bases)
constexpr uint64_t kBaseHeaderSize = 30;

// A deflate bomb must not take the machine down; the largest real base inflates to a few MiB.
constexpr uint64_t kMaxInflatedBaseBytes = 256ull << 20;

// The highest minimum version the program accepts.
constexpr double kProgramBaseVersion = 4.32;

using TReal48 = std::array<uint8_t, 6>;

// Byte 0 the exponent biased by 129 (0: the value 0), bytes 1..5 a 40-bit little-endian number
// with the sign in its top bit and 39 fraction bits.
double Real48ToDouble(const TReal48& r);
// False when V cannot be stored (too large, too small, not finite).
bool DoubleToReal48(double v, TReal48* r);
// Compared after rounding to hundredths, so a stored 4.32 that reads back as 4.3200000001
// still loads and 4.33 does not.
bool BaseVersionAccepted(double minVersion);

struct TBaseHeader {
  bool MagicOk = false;
  double Date = 0;  // a NaN or infinite date reads as 0
  TReal48 MinVersion{};
  int32_t RecordCount = 0;
  uint32_t Checksum = 0;
  uint8_t ScrambleParam = 0;
  uint32_t Extra = 0;
};
// False when fewer than 30 bytes are given.
bool ReadBaseHeader(ByteView file, TBaseHeader* h);
// The same for a base as stored in the container, each byte still combined with Key.
bool ReadStoredBaseHeader(ByteView stored, uint8_t key, TBaseHeader* h);

// The scramble of body byte positions (absolute, from 30 on) for one of the five row groups.
constexpr uint8_t kMaxRowGroup = 4;
uint8_t ScrambleBaseByte(uint8_t plain, uint64_t pos, uint8_t param, uint8_t rowGroup);
uint8_t UnscrambleBaseByte(uint8_t stored, uint64_t pos, uint8_t param, uint8_t rowGroup);
// Σ i·header[i] (checksum field as 0) + Σ p·stored[p] over the body, mod 2^32.
uint32_t BaseChecksum(ByteView storedFile);

// Checks and unwraps a whole base file in place: on True, Stream holds the 30-byte header
// (checksum field 0) followed by the plain body. False on a short file, checksum mismatch,
// bad row group, or an inflate error (including a stream that does not end or ends early);
// Stream is then undefined.
bool UnpackBaseStream(std::string& stream, uint8_t rowGroup);

// Where a body read piece by piece comes from.
class TPieceSource {
 public:
  virtual ~TPieceSource() = default;
  // The next piece, valid until the next call; False at the end.
  virtual bool Next(ByteView* piece) = 0;
};

// The same unwrap in one pass over the stored bytes: the body comes out in pieces of up to
// 64 KiB while the stored bytes are unscrambled, summed and inflated, so a large base never
// needs a copy of itself. Stored is the file as stored, each byte still combined with Key (the
// container's key; 0 for a loose file), and must outlive the reader.
class TBaseBodyReader final : public TPieceSource {
 public:
  TBaseBodyReader(ByteView stored, uint8_t key, uint8_t rowGroup);
  ~TBaseBodyReader();
  TBaseBodyReader(const TBaseBodyReader&) = delete;
  TBaseBodyReader& operator=(const TBaseBodyReader&) = delete;

  // The 30-byte header; false for a file shorter than that.
  bool ReadHeader(TBaseHeader* h) const;
  // The next piece of the plain body, valid until the next call. False once the body has ended
  // or has turned out damaged.
  bool Next(ByteView* piece) override;
  // Whether the body inflated to the end of its stream, nothing followed it and the checksum
  // over the whole stored file is right: the test of UnpackBaseStream. The checksum covers every
  // stored byte, so this is known only once Next has answered False; Finish reads what is left
  // and answers it.
  bool Intact() const;
  bool Finish();

 private:
  struct TState;
  std::unique_ptr<TState> s_;
};

struct TBaseWriteOptions {
  double Date = 0;
  TReal48 MinVersion{};  // six zero bytes: no minimum
  int32_t RecordCount = 0;
  uint8_t ScrambleParam = 0x5A;
  uint32_t Extra = 0;
  uint8_t RowGroup = 0;
};
// The stored form of a base file with the plain body Body. Empty on a deflate failure or a
// row group above 4.
std::string PackBaseFile(ByteView body, const TBaseWriteOptions& opt);

// Row group of a base by its file name (the group is not stored in the file).
uint8_t BaseRowGroup(const std::string& fileName);

// Date helpers for base headers: days since 1899-12-30, fraction = time of day.
double UnixTimeToBaseDate(int64_t unixSeconds);

// ---- Container: a 7432-byte directory, then the entries, everything after byte 1 XOR key ----
constexpr uint64_t kContainerDirSize = 7432;
constexpr int kContainerSlots = 256;
constexpr uint64_t kContainerSlotSize = 29;
constexpr int kMaxContainerEntries = 255;
constexpr size_t kMaxContainerNameChars = 20;

struct TContainerEntry {
  std::string Name;  // as stored
  int32_t Size = 0;
  int32_t Offset = 0;
};
struct TContainerDirectory {
  uint8_t Key = 0;
  uint16_t Count = 0;
  std::vector<TContainerEntry> Entries;  // all 256 slots, decoded
};
// False when the view is shorter than the directory or the count is above 255.
bool ReadContainerDirectory(ByteView container, TContainerDirectory* dir);
// Dest is emptied first. False for an index outside the count, a size of 0, a negative size
// or offset, or data ending beyond the container.
bool ReadContainerEntry(ByteView container, const TContainerDirectory& dir, int index, std::string& dest);
// The same entry without a copy: its bytes as stored, each still combined with the key.
bool ContainerEntryView(ByteView container, const TContainerDirectory& dir, int index, ByteView* entry);

struct TContainerInput {
  std::string Name;
  std::string Data;
};
// Writes a container of 1..255 entries in the given order. False (with Error) for a name of
// 0 or more than 20 characters, an empty entry, or a container of 2 GiB or more.
bool BuildContainer(const std::vector<TContainerInput>& entries, uint8_t key, std::string& out,
                    std::string* error);

// ---- Load errors ----
// The three messages, with the file-name part of FileName.
std::string BaseDamagedText(const std::string& fileName);   // YTK-001
std::string BaseTooNewText(const std::string& fileName);    // YTK-002
std::string BaseMissingText(const std::string& fileName);   // YTK-003
// Appends Text (trimmed) to Errors, with ";" in front when Errors is not empty.
void AddLoadError(std::string& errors, const std::string& text);

// ---- Records of the signature bases (main*.ytk, daily.ytk) ----
struct TVirusDescr {
  std::string Name;
  uint32_t KeyLow = 0;
  uint32_t KeyHigh = 0;
  uint32_t Sums[4] = {0, 0, 0, 0};  // Head, Tail, 5000, 10000; 0 = not compared
  uint8_t Flags = 0;                // the record's first flag byte; 0x10 = never a suspicion
  int32_t ScriptID = 0;
};
struct TYTKScript {
  int32_t ID = 0;
  std::string Text;  // dictionary-compressed
};

// Flag bits of the first and second flag byte.
constexpr uint8_t kSigSameName = 0x02;
constexpr uint8_t kSigPrefixName = 0x01;
constexpr uint8_t kSigSingleSize = 0x04;
constexpr uint8_t kSigDeltaKey = 0x08;
constexpr uint8_t kSigNoSuspicion = 0x10;
constexpr uint8_t kSigHasScript = 0x20;
constexpr uint8_t kSigHasF2 = 0x80;
constexpr uint8_t kSigF2ShortHigh = 0x02;
constexpr uint8_t kSigF2NoSum1 = 0x04;  // then 0x08, 0x10, 0x20 for sums 2..4

enum class TBodyRead {
  kComplete,   // every record (and the script section, if any) read
  kEndMark,    // a zero name length or script length ended the reading, as the format allows
  kTruncated,  // the body ended inside a record (or the count is negative); what was read is kept
};

// A plain body for the record readers, whole or in pieces: Window(N) shows at least N bytes
// from the current position, or all that is left when fewer are.
class TBodySource {
 public:
  virtual ~TBodySource() = default;
  virtual ByteView Window(uint64_t n) = 0;
  virtual void Advance(uint64_t n) = 0;
};
// A body held whole in memory.
class TViewBody final : public TBodySource {
 public:
  explicit TViewBody(ByteView body) : v_(body) {}
  ByteView Window(uint64_t) override { return v_.From(pos_); }
  void Advance(uint64_t n) override { pos_ += n; }

 private:
  ByteView v_;
  uint64_t pos_ = 0;
};
// A body as it comes in pieces (from a TBaseBodyReader); holds no more than a window and one
// piece.
class TStreamBody final : public TBodySource {
 public:
  explicit TStreamBody(TPieceSource& pieces) : r_(pieces) {}
  ByteView Window(uint64_t n) override;
  void Advance(uint64_t n) override { pos_ += n; }

 private:
  TPieceSource& r_;
  std::string buf_;
  uint64_t pos_ = 0;
  bool end_ = false;
};

// The most bytes one signature record takes: two flag bytes, a name form of 256 bytes, two
// keys, four sums and a script ID.
constexpr uint64_t kMaxSignatureRecordBytes = 2 + 256 + 8 + 16 + 4;

// Reads the records of a signature body one at a time into a record the caller reuses (its
// name keeps its buffer, so a million records cost no allocation each), then the script section.
class TSignatureReader {
 public:
  TSignatureReader(TBodySource& body, int32_t count);
  // The next record; False when Count records were read or the reading stopped (Status says
  // which).
  bool Next(TVirusDescr& r);
  // Once Next has answered False after every record: appends the script section's scripts in
  // file order. Answers Status when the records did not end complete.
  TBodyRead ReadScripts(std::vector<TYTKScript>& scripts);
  TBodyRead Status() const { return status_; }

 private:
  TBodySource& body_;
  int32_t left_;
  uint32_t prevKey_ = 0;
  std::string prevName_;
  TBodyRead status_ = TBodyRead::kComplete;
};

// Appends the records read (at most Count, never pre-sized beyond what the body can hold) and
// the script section's scripts in file order.
TBodyRead ReadSignatureBody(ByteView body, int32_t count, std::vector<TVirusDescr>& records,
                            std::vector<TYTKScript>& scripts);
// The body for Records and Scripts. Compact uses the shared-name, prefix-name, delta-key and
// short-KeyHigh forms where they fit. False (with Error) for an empty or over-long name, a text
// over 65535 bytes, or a script ID 0.
bool WriteSignatureBody(const std::vector<TVirusDescr>& records, const std::vector<TYTKScript>& scripts,
                        bool compact, std::string& body, std::string* error);

// ---- Neural base (neural.ytk) ----
struct TYTKNeuro {
  std::string Name;
  std::string Text;  // dictionary-compressed
};
// False when a zero length or the end of the body stops the reading; what was read is kept.
bool ReadNeuroBody(ByteView body, int32_t count, std::vector<TYTKNeuro>& neuros);
bool WriteNeuroBody(const std::vector<TYTKNeuro>& neuros, std::string& body, std::string* error);

// ---- Known-files bases (signf*.ytk) ----
struct TFileSign {
  uint32_t Size = 0;
  uint32_t Checksum = 0;
};
// Appends the pairs read; kTruncated when the body ends inside a record.
TBodyRead ReadFileSignBody(ByteView body, int32_t count, std::vector<TFileSign>& pairs);
// Sorts by size (pairs of equal size keep their order) and writes the size differences.
std::string WriteFileSignBody(std::vector<TFileSign> pairs);

}  // namespace ytk
