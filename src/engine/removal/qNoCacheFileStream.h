// A file stream whose writes go through to the disk, for the secure wipe: each overwrite must
// reach the platter, not the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ytk {

// Mode 0xFFFF creates the file; any other mode opens an existing one.
constexpr uint16_t kNoCacheCreate = 0xFFFF;

// The CreateFileA access and sharing of an open mode: access in bits 0-1 (0 reading, 1 writing,
// 2 both), sharing in bits 4-7 (0x00 and 0x10 none, 0x20 reading, 0x30 writing, 0x40 both).
// False for an access part above 2 or a sharing part above 0x40.
bool NoCacheOpenMode(uint8_t mode, uint32_t* access, uint32_t* share);

#ifdef _WIN32
// The file opened write-through with the mode's access and sharing, reached without a link on
// the way (core/files/qFileChange.h). INVALID_HANDLE_VALUE for an invalid mode (no call made), a
// link at the name or on the way, or a failed open.
void* OpenNoCacheFile(const std::string& fileName, uint8_t mode);

class TNoChacheFileStream {
 public:
  TNoChacheFileStream() = default;
  ~TNoChacheFileStream();
  TNoChacheFileStream(const TNoChacheFileStream&) = delete;
  TNoChacheFileStream& operator=(const TNoChacheFileStream&) = delete;

  // kNoCacheCreate creates the file (replacing a file, never a link) without write-through; another mode opens an
  // existing file through OpenNoCacheFile. False when that fails.
  bool Open(const std::string& fileName, uint16_t mode);
  void Close();
  bool IsOpen() const;
  // A reparse point, or a file with more than one name: its data is another name's too.
  bool IsLinked() const;
  // The open handle (invalid when closed).
  void* Handle() const { return h_; }

  int64_t Size() const;  // -1 when unknown
  bool Seek(uint64_t position);
  // Exactly Count bytes, or false.
  bool Read(void* buffer, size_t count);
  bool Write(const void* data, size_t count);
  // The file ends at the position Size.
  bool SetSize(uint64_t size);
  bool Flush();

 private:
  void* h_ = reinterpret_cast<void*>(-1);
};
#endif

}  // namespace ytk
