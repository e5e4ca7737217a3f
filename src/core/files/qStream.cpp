// The memory stream, the whole-stream block reader and, off Windows, the shared file stream
// (the Windows one, with its share modes, is in qStreamWin.cpp).
#include "core/files/qStream.h"

#include <cstring>

#ifndef _WIN32
#include <fstream>
#endif

namespace ytk {

bool TStringStream::Seek(int64_t pos) {
  if (pos < 0 || pos > Size()) return false;
  pos_ = pos;
  return true;
}

int64_t TStringStream::Read(void* buffer, size_t count) {
  uint64_t left = data_.size() - static_cast<uint64_t>(pos_);
  size_t n = count < left ? count : static_cast<size_t>(left);
  if (n) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

bool ReadStreamBlocks(TStream& stream, const std::function<void(const uint8_t* data, size_t len)>& feed) {
  struct RestorePosition {
    TStream& s;
    int64_t pos;
    ~RestorePosition() { s.Seek(pos); }
  } restore{stream, stream.Position()};

  int64_t size = stream.Size();
  if (size < 0 || !stream.Seek(0)) return false;
  uint8_t block[kStreamBlockBytes];
  int64_t total = 0;
  while (total < size) {
    uint64_t left = static_cast<uint64_t>(size - total);
    size_t want = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
    int64_t n = stream.Read(block, want);
    if (n < 0) return false;
    if (n == 0) break;
    feed(block, static_cast<size_t>(n));
    total += n;
  }
  return true;
}

#ifndef _WIN32
// No share modes to ask for here: a POSIX open never locks others out.
struct TSharedFileStream::Impl {
  std::ifstream file;
  int64_t size = 0;
};

TSharedFileStream::TSharedFileStream() = default;
TSharedFileStream::~TSharedFileStream() = default;

bool TSharedFileStream::Open(const std::string& fileName) {
  Close();
  auto impl = std::make_unique<Impl>();
  impl->file.open(fileName, std::ios::binary);
  if (!impl->file) return false;
  impl->file.seekg(0, std::ios::end);
  std::streamoff end = impl->file.tellg();
  impl->file.seekg(0, std::ios::beg);
  if (end < 0 || !impl->file) return false;  // a folder opens but cannot seek
  impl->size = static_cast<int64_t>(end);
  impl_ = std::move(impl);
  return true;
}

void TSharedFileStream::Close() { impl_.reset(); }
bool TSharedFileStream::IsOpen() const { return impl_ != nullptr; }
int64_t TSharedFileStream::Size() const { return impl_ ? impl_->size : 0; }

int64_t TSharedFileStream::Position() const {
  if (!impl_) return 0;
  std::streamoff p = impl_->file.tellg();
  return p < 0 ? 0 : static_cast<int64_t>(p);
}

bool TSharedFileStream::Seek(int64_t pos) {
  if (!impl_ || pos < 0) return false;
  impl_->file.clear();
  impl_->file.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
  return static_cast<bool>(impl_->file);
}

int64_t TSharedFileStream::Read(void* buffer, size_t count) {
  if (!impl_) return -1;
  impl_->file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  std::streamsize n = impl_->file.gcount();
  if (impl_->file.bad()) return -1;
  if (impl_->file.eof()) impl_->file.clear();  // the end is not an error
  return static_cast<int64_t>(n);
}
#endif

}  // namespace ytk
