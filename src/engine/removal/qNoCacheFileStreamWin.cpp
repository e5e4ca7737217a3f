// The write-through stream on Windows.
#include <windows.h>

#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "engine/removal/qNoCacheFileStream.h"

namespace ytk {

void* OpenNoCacheFile(const std::string& fileName, uint8_t mode) {
  uint32_t access = 0, share = 0;
  if (!NoCacheOpenMode(mode, &access, &share)) return INVALID_HANDLE_VALUE;
  // The object itself: a link is opened as the link, so its target is never overwritten.
  return CreateFileN(fileName, access, share,
                     OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

TNoChacheFileStream::~TNoChacheFileStream() { Close(); }

bool TNoChacheFileStream::Open(const std::string& fileName, uint16_t mode) {
  Close();
  if (mode == kNoCacheCreate) {
    h_ = CreateFileN(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  } else {
    h_ = OpenNoCacheFile(fileName, static_cast<uint8_t>(mode));
  }
  return IsOpen();
}

void TNoChacheFileStream::Close() {
  if (IsOpen()) CloseHandle(h_);
  h_ = INVALID_HANDLE_VALUE;
}

bool TNoChacheFileStream::IsOpen() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

bool TNoChacheFileStream::IsLinked() const {
  BY_HANDLE_FILE_INFORMATION info{};
  // Unknown counts as linked: the data is left alone.
  if (!IsOpen() || !GetFileInformationByHandle(h_, &info)) return true;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
}

int64_t TNoChacheFileStream::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(h_, &size)) return -1;
  return size.QuadPart;
}

bool TNoChacheFileStream::Seek(uint64_t position) {
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<LONGLONG>(position);
  return IsOpen() && SetFilePointerEx(h_, pos, nullptr, FILE_BEGIN);
}

bool TNoChacheFileStream::Read(void* buffer, size_t count) { return IsOpen() && ReadHandleAll(h_, buffer, count); }

bool TNoChacheFileStream::Write(const void* data, size_t count) { return IsOpen() && WriteHandleAll(h_, data, count); }

bool TNoChacheFileStream::SetSize(uint64_t size) { return Seek(size) && SetEndOfFile(h_); }

bool TNoChacheFileStream::Flush() { return IsOpen() && FlushFileBuffers(h_); }

}  // namespace ytk
