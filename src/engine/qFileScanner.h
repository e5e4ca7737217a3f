// File facts: size, format flags, PE header copies, four weighted byte sums over fixed windows,
// and the bytes at the entry point and the overlay, read in at most six reads per file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/qFileReader.h"

namespace ytk {

// The facts other modules exchange. Stored signatures depend on the exact sums.
struct TYTKFileInfo {
  std::string FileName;  // name without folder, Latin letters lowered
  int32_t Size = 0;      // the key of the signature match
  std::string Text1;     // two texts the system carries and leaves empty
  std::string Text2;
  uint8_t IsMZ = 0;
  uint8_t IsPE = 0;
  uint8_t IsDLL = 0;
  uint8_t IsPE64 = 0;  // machine field bit 0x0200: AMD64 and IA-64
  int32_t IsOLE = 0;
  int32_t EntryPointOffset = 0;  // 0 when no section holds the entry point
  uint32_t OverlayOffset = 0;    // end of the last section's raw data; 0 when not PE
  uint32_t HeadSum = 0;
  uint32_t TailSum = 0;
  uint32_t Sum5000 = 0;
  uint32_t Sum10000 = 0;
};

// Window sizes of the facts; every buffer holds 4097 bytes.
constexpr uint32_t kHeadWindowBytes = 2000;
constexpr uint32_t kTailWindowBytes = 2000;
constexpr uint32_t kSumWindowBytes = 200;
constexpr uint64_t kSum5000Offset = 5000;
constexpr uint64_t kSum10000Offset = 10000;
constexpr uint32_t kEntryPointWindowBytes = 4096;
constexpr uint32_t kOverlayWindowBytes = 128;
constexpr size_t kScanBufferBytes = 4097;
// A PE file with this many sections or more gets no entry-point and overlay facts.
constexpr uint32_t kMaxScanSections = 50;

// Σ i·byte[i] over the window, the index starting at 0 in every window, mod 2^32.
uint32_t WeightedSum(const uint8_t* data, uint32_t len);

class TFileScanner {
 public:
  using TBuffer = std::array<uint8_t, kScanBufferBytes>;

  TYTKFileInfo FileInfo;  // the facts of the last file scanned
  TBuffer HeadBuffer{};
  TBuffer TailBuffer{};
  TBuffer Buffer5000{};
  TBuffer Buffer10000{};
  TBuffer EntryPointBuffer{};
  TBuffer OverlayBuffer{};
  std::array<uint8_t, 20> FileHeader{};       // the PE file header
  std::array<uint8_t, 224> OptionalHeader{};  // the first 224 bytes of the optional header

  // True when the file was opened and its first bytes were read. False when it cannot be
  // opened for reading (also when locked by another process), is 2 GiB or larger, or the first
  // read fails; the later reads may return less or nothing without making the result False.
  bool ScanFile(const std::string& fileName);
  // The same over a file already open; FileName is taken as given.
  bool ScanReadFile(TReadFile& file, const std::string& fileName);

 private:
  void Reset();
  // A byte of HeadBuffer as the PE walk sees it: zero past the bytes read and past the buffer.
  uint8_t HeadByte(uint64_t i) const { return i < headRead_ ? HeadBuffer[static_cast<size_t>(i)] : 0; }
  uint16_t HeadU16(uint64_t i) const;
  uint32_t HeadU32(uint64_t i) const;
  uint32_t headRead_ = 0;
};

}  // namespace ytk
