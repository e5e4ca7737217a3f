// File facts, bit-exact: the stored signatures were computed with these windows and sums.
#include "engine/qFileScanner.h"

#include <algorithm>
#include <cstring>

#include "core/files/qFileNames.h"

namespace ytk {

namespace {

// Keys are signed 32-bit: larger files are never scanned.
constexpr uint64_t kMaxScanFileBytes = 1ull << 31;

std::string ScanFileName(const std::string& path) {
  std::string n = ExtractFileName(path);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return n;
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

uint32_t WeightedSum(const uint8_t* data, uint32_t len) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < len; ++i) sum += i * data[i];
  return sum;
}

uint16_t TFileScanner::HeadU16(uint64_t i) const {
  return static_cast<uint16_t>(HeadByte(i) | (HeadByte(i + 1) << 8));
}
uint32_t TFileScanner::HeadU32(uint64_t i) const {
  return static_cast<uint32_t>(HeadU16(i)) | (static_cast<uint32_t>(HeadU16(i + 2)) << 16);
}

void TFileScanner::Reset() {
  FileInfo = TYTKFileInfo();
  for (TBuffer* b : {&HeadBuffer, &TailBuffer, &Buffer5000, &Buffer10000, &EntryPointBuffer, &OverlayBuffer})
    b->fill(0);
  FileHeader.fill(0);
  OptionalHeader.fill(0);
  headRead_ = 0;
}

bool TFileScanner::ScanFile(const std::string& fileName) {
  Reset();
  FileInfo.FileName = ScanFileName(fileName);
  // Readers may share the file; a file someone holds for writing is not read (the scan then
  // copies it through the raw volume).
  std::unique_ptr<TReadFile> f = OpenReadFile(fileName, TFileShare::kRead);
  if (!f) return false;
  return ScanReadFile(*f, fileName);
}

bool TFileScanner::ScanReadFile(TReadFile& f, const std::string& fileName) {
  Reset();
  FileInfo.FileName = ScanFileName(fileName);
  TYTKFileInfo& info = FileInfo;
  uint64_t size = 0;
  if (!f.GetSize(&size) || size >= kMaxScanFileBytes) return false;
  info.Size = static_cast<int32_t>(size);

  uint32_t r = 0;
  if (!f.ReadAt(0, HeadBuffer.data(), kHeadWindowBytes, &r)) return false;
  headRead_ = r;

  // Not the PE header reader (core/pe/qPEHeaders): the stored signatures were computed with this
  // walk's own rules (the head window read as zeros past its end, "PE" without its zero bytes,
  // the section table read from that window), and a stricter reader would change the facts.
  info.IsMZ = (HeadByte(0) == 'M' && HeadByte(1) == 'Z') || (HeadByte(0) == 'Z' && HeadByte(1) == 'M');
  uint32_t l = 0;
  if (info.IsMZ) {
    l = HeadU32(60);
    info.IsPE = l <= 4096 && HeadByte(l) == 'P' && HeadByte(uint64_t{l} + 1) == 'E';
    if (info.IsPE) {
      if (l < 4077)
        for (size_t i = 0; i < FileHeader.size(); ++i) FileHeader[i] = HeadByte(uint64_t{l} + 4 + i);
      if (uint64_t{l} + 224 <= 4096)
        for (size_t i = 0; i < OptionalHeader.size(); ++i) OptionalHeader[i] = HeadByte(uint64_t{l} + 24 + i);
      info.IsDLL = (GetU16(&FileHeader[18]) & 0x2000) != 0;
      info.IsPE64 = (GetU16(&FileHeader[0]) & 0x0200) != 0;
    }
  }
  static const uint8_t kOleMagic[6] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
  info.IsOLE = r >= 6 && std::memcmp(HeadBuffer.data(), kOleMagic, 6) == 0;
  info.HeadSum = WeightedSum(HeadBuffer.data(), r);

  // A file shorter than the tail window has no tail: the seek before its start fails.
  uint32_t got = 0;
  if (size >= kTailWindowBytes && f.ReadAt(size - kTailWindowBytes, TailBuffer.data(), kTailWindowBytes, &got))
    info.TailSum = WeightedSum(TailBuffer.data(), got);
  if (f.ReadAt(kSum5000Offset, Buffer5000.data(), kSumWindowBytes, &got))
    info.Sum5000 = WeightedSum(Buffer5000.data(), got);
  if (f.ReadAt(kSum10000Offset, Buffer10000.data(), kSumWindowBytes, &got))
    info.Sum10000 = WeightedSum(Buffer10000.data(), got);

  if (info.IsPE) {
    uint32_t entry = HeadU32(uint64_t{l} + 40);
    uint16_t optSize = HeadU16(uint64_t{l} + 20);
    uint16_t sections = HeadU16(uint64_t{l} + 6);
    if (sections < kMaxScanSections) {
      uint64_t table = uint64_t{l} + 24 + optSize;
      bool found = false;
      uint32_t overlay = 0;
      for (uint32_t i = 0; i < sections; ++i) {
        uint64_t s = table + 40ull * i;
        uint32_t vsize = HeadU32(s + 8), va = HeadU32(s + 12), rawSize = HeadU32(s + 16), rawOff = HeadU32(s + 20);
        // 64-bit, so a section near the top of the address space cannot wrap around the entry.
        if (!found && va <= entry && uint64_t{entry} < uint64_t{va} + vsize) {
          found = true;
          info.EntryPointOffset = static_cast<int32_t>(entry - va + rawOff);
        }
        overlay = std::max(overlay, rawOff + rawSize);
      }
      info.OverlayOffset = overlay;
      if (found && info.EntryPointOffset >= 0 && info.EntryPointOffset < info.Size)
        f.ReadAt(static_cast<uint64_t>(info.EntryPointOffset), EntryPointBuffer.data(), kEntryPointWindowBytes, &got);
      if (info.OverlayOffset < static_cast<uint32_t>(info.Size))
        f.ReadAt(info.OverlayOffset, OverlayBuffer.data(), kOverlayWindowBytes, &got);
      else
        std::fill(OverlayBuffer.begin(), OverlayBuffer.begin() + kOverlayWindowBytes, uint8_t{0});
    }
  }
  return true;
}

}  // namespace ytk
