// Readable, seekable byte streams: a text in memory and a file opened with full sharing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ytk {

class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  // False when Pos is outside [0, Size] or the stream cannot seek.
  virtual bool Seek(int64_t pos) = 0;
  // Up to Count bytes into Buffer: the number read, 0 at the end, -1 on a read error.
  virtual int64_t Read(void* buffer, size_t count) = 0;
};

// A stream over a copy of Data.
class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string data) : data_(std::move(data)) {}
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  int64_t Position() const override { return pos_; }
  bool Seek(int64_t pos) override;
  int64_t Read(void* buffer, size_t count) override;

 private:
  std::string data_;
  int64_t pos_ = 0;
};

// A file for reading, opened so that other processes may go on reading, writing, renaming and
// deleting it: a log or database held open elsewhere can still be digested.
class TSharedFileStream : public TStream {
 public:
  TSharedFileStream();
  ~TSharedFileStream() override;
  TSharedFileStream(const TSharedFileStream&) = delete;
  TSharedFileStream& operator=(const TSharedFileStream&) = delete;

  // False when the file cannot be opened; the stream is then empty.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const;

  int64_t Size() const override;
  int64_t Position() const override;
  bool Seek(int64_t pos) override;
  int64_t Read(void* buffer, size_t count) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Block size of the whole-stream readers: one buffer on the stack, never the whole file.
constexpr size_t kStreamBlockBytes = 4096;

// Feeds the stream from position 0 to Feed in blocks, up to the size it had at the start (a
// file growing meanwhile is cut there) or the first empty read, and puts the stream back at
// its position afterwards, also when Feed or a read throws. False on a read or seek error.
bool ReadStreamBlocks(TStream& stream, const std::function<void(const uint8_t* data, size_t len)>& feed);

}  // namespace ytk
