// The write-through stream on Windows.
#include <windows.h>

#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "engine/removal/qNoCacheFileStream.h"

namespace ytk {

void* OpenNoCacheFile(const std::string& fileName, uint8_t mode) {
  uint32_t access = 0, share = 0;
  if (!NoCacheOpenMode(mode, &access, &share)) return INVALID_HANDLE_VALUE;
  // The object itself, reached without a link on the way and opened again from its own handle
  // with the mode's rights and sharing: a link's target is never overwritten.
  TNoFollowHandle h;
  if (OpenNoFollow(fileName, FILE_READ_ATTRIBUTES, nullptr, &h) != TObjectCheck::kSame) return INVALID_HANDLE_VALUE;
  return ReOpenFile(h.Get(), access, share, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT);
}

TNoChacheFileStream::~TNoChacheFileStream() { Close(); }

bool TNoChacheFileStream::Open(const std::string& fileName, uint16_t mode) {
  Close();
  if (mode == kNoCacheCreate) {
    // What holds the name goes first, as a name (a link as the link); the new file is made
    // inside its folder's handle, never over what someone put there meanwhile.
    TNoFollowHandle h;
    const TObjectCheck gone = DeleteFileAt(fileName);
    if ((gone == TObjectCheck::kSame || gone == TObjectCheck::kMissing) &&
        CreateNewNoFollow(fileName, &h) == TObjectCheck::kSame)
      h_ = h.Release();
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
