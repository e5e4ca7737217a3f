// Compiled help container (ITSF): the listing chunks of its directory, the content sections
// named in "::DataSpace/NameList" with their control data and reset table, and extraction of
// single files, LZX sections decoded once and served from memory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk {

// One directory entry.
struct TCHMDirItem {
  std::string Name;  // the stored path, UTF-8 as stored
  uint32_t Section = 0;
  uint32_t Offset = 0;  // within the section's data
  uint32_t Length = 0;
};

using TCHMBuffer = std::vector<uint8_t>;

struct TCHMSection {
  std::string Name;
  uint64_t DataOffset = 0;  // file offset of the section's data
  bool Compressed = false;
  std::string Kind = "?";  // "Not compressed" for the first section, else the control data's type
  int32_t WindowBits = 0;  // 15 to 21; 0 for the first section; -1 for an unknown window code
  uint64_t ResetIntervalBytes = 0;  // from the control data; 0 when it names none usable
  uint32_t UncompressedLength = 0;  // from the reset table
  uint32_t CompressedLength = 0;
  TCHMBuffer Cache;     // the decoded data (a prefix of the section, see ExtractItem)
  bool Decoded = false;  // decoding was tried; it is never tried twice
  uint64_t DecodedLength = 0;  // bytes of Cache that decoding produced; zeros follow
  bool BudgetCut = false;      // the container's decode budget made Cache shorter than needed
};

class TCHMUnpacker {
 public:
  // More section names than this and the file is not taken for a help file.
  static constexpr uint32_t kMaxSectionNames = 100;
  // A directory name longer than this ends its chunk's listing.
  static constexpr uint64_t kMaxNameBytes = 1000;
  // The decoded data of a section keeps this many zero bytes beyond its stated length.
  static constexpr uint64_t kCacheSpareBytes = 10000;
  // All sections of one container together decode to no more than this (the unpacker lowers it
  // to what the scanned file's budget has left): sections may all name the same compressed
  // data, and each is decoded on its own. Help files met in practice stay far below it; the
  // compiled-help bomb limit is 100 MB per file.
  static constexpr uint64_t kMaxDecodeBytes = 512ull << 20;
  // The directory is read up to this many entries. The largest help files hold some tens of
  // thousands of files, and a scan checks at most 10000 items of a file by default.
  static constexpr size_t kMaxChmItems = 100000;
  // LZX writes at most 257 bytes per bit of input (a longest match in a one-bit code), so a
  // section cannot decode to more than this many bytes per compressed byte.
  static constexpr uint64_t kMaxLzxBytesPerByte = 257 * 8;
  // A listing chunk holds at least its 20-byte header.
  static constexpr uint32_t kMinChunkBytes = 20;

  // The name used in notes.
  void SetFileName(const std::string& fileName) { FileName = fileName; }
  // Reads header, directory and sections from the container's bytes, which must stay valid for
  // the unpacker's life. False when they are not a container of the expected form.
  bool Open(ByteView file);
  // Index of the entry whose name equals Name, both upper-cased and trimmed; -1 when none.
  int FindItem(const std::string& name) const;
  // Writes the file's bytes to Target. False, with nothing written and a note, when the entry's
  // section cannot be read (unknown kind or window, data outside the file or beyond the
  // decoded data, a sink that refuses).
  bool ExtractItem(archive::Sink& target, const TCHMDirItem& item);
  bool ReadSections();
  // Decodes the item's section when it has not been tried yet. False when the decode budget
  // left the item out (the note says so once); True for every other item, readable or not.
  bool WithinBudget(const TCHMDirItem& item);
  // Frees a section's decoded data once its last file is out; it is not decoded again.
  void ReleaseSection(uint32_t section);

  // Bytes that decoding may still produce, for all sections together.
  uint64_t DecodeBudget = kMaxDecodeBytes;
  // Only files at most this long count towards how far a section is decoded: a file the bomb
  // rule refuses must not make its section decode further.
  uint64_t ItemLimitBytes = UINT64_MAX;

  std::string FileName;
  std::vector<TCHMDirItem> Items;
  std::vector<TCHMSection> Sections;
  uint32_t ContentOffset = 0;
  // What was found damaged while reading, one line each (message keys, values appended), for
  // the unpacker's log.
  std::vector<std::string> Notes;
  // Some read of the container fell outside the file (truncated or damaged).
  bool ReadPastEnd = false;
  // Sections decoded so far.
  int Decompressions = 0;

 private:
  bool ReadDirectory(uint64_t dirOffset);
  void ReadChunk(ByteView chunk, uint64_t chunkIndex);
  bool ExtractToString(const TCHMDirItem& item, std::string* bytes);
  void DecodeSection(TCHMSection& s, uint32_t sectionIndex);
  void Note(const std::string& text) { Notes.push_back(text); }

  ByteView file_;
  // Upper-cased, trimmed name -> first entry of that name; built at the first look-up.
  mutable std::unordered_map<std::string, int> index_;
  mutable bool indexed_ = false;
  bool budgetNoted_ = false;
};

}  // namespace ytk
