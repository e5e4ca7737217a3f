// The shared file stream on Windows: read access, every share mode granted to others.
#include <windows.h>

#include "core/files/qNameFile.h"
#include "core/files/qStream.h"

namespace ytk {

struct TSharedFileStream::Impl {
  HANDLE file = INVALID_HANDLE_VALUE;
  int64_t size = 0;
  ~Impl() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

TSharedFileStream::TSharedFileStream() = default;
TSharedFileStream::~TSharedFileStream() = default;

bool TSharedFileStream::Open(const std::string& fileName) {
  Close();
  auto impl = std::make_unique<Impl>();
  // FILE_SHARE_DELETE too: a handle someone opened for renaming or deleting must not lock us out.
  impl->file = CreateFileN(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (impl->file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(impl->file, &size) || size.QuadPart < 0) return false;
  impl->size = size.QuadPart;
  impl_ = std::move(impl);
  return true;
}

void TSharedFileStream::Close() { impl_.reset(); }
bool TSharedFileStream::IsOpen() const { return impl_ != nullptr; }
int64_t TSharedFileStream::Size() const { return impl_ ? impl_->size : 0; }

int64_t TSharedFileStream::Position() const {
  if (!impl_) return 0;
  LARGE_INTEGER zero{}, pos{};
  if (!SetFilePointerEx(impl_->file, zero, &pos, FILE_CURRENT)) return 0;
  return pos.QuadPart;
}

bool TSharedFileStream::Seek(int64_t pos) {
  if (!impl_ || pos < 0) return false;
  LARGE_INTEGER to;
  to.QuadPart = pos;
  return SetFilePointerEx(impl_->file, to, nullptr, FILE_BEGIN) != 0;
}

int64_t TSharedFileStream::Read(void* buffer, size_t count) {
  if (!impl_) return -1;
  // ReadFile takes a 32-bit count; the block readers never ask for more than a block.
  DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(impl_->file, buffer, want, &got, nullptr)) return -1;
  return got;
}

}  // namespace ytk
