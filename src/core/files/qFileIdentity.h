// Which object a name stands for: the volume and file index of a file or folder, and what the
// walk to it found. Between the scan and a cure line a user may put a junction where a folder
// was, or another file at the name; every change to a found object goes through a handle that
// the walk of core/files/qFileChange.h opened and checked first.
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

// Volume serial number and file index, as the file system gives them for an open handle.
struct TFileIdentity {
  uint64_t Volume = 0;
  uint64_t IndexLow = 0;
  uint64_t IndexHigh = 0;  // for an index longer than 64 bits; the system's reads give 64
  bool Known = false;
};
// Both known, and the same object.
bool SameFileIdentity(const TFileIdentity& a, const TFileIdentity& b);

// What the no-follow open found at a name.
enum class TObjectCheck {
  kSame,        // opened: no part of the path is a link, and it is the object expected (if any)
  kMissing,     // nothing of that name
  kLinkOnPath,  // a part of the path, or the object itself, is a link or junction
  kNotSame,     // another object than the one expected
  kNotOpened,   // it could not be opened to be checked
  kSharedName,  // a file with more than one name, in a folder others can change
};

// A UTF-16 path as the no-follow check compares it: "\\?\UNC\s\x" as "\\s\x", "\\?\C:\x" as
// "C:\x", without a trailing "\" (a drive root keeps its own).
std::wstring PlainPathForm(std::wstring path);

// The one line of a change refused because the name no longer leads to the object that was
// found: NotDoneKey (the message key of "not deleted", "not quarantined", ...), the path and
// the reason Check gives (kNotSame, kLinkOnPath, kSharedName, else "could not be checked").
void LogObjectRefusal(const char* notDoneKey, const std::string& path, TObjectCheck check);

}  // namespace ytk

#ifdef _WIN32
#include <windows.h>

#include "core/files/qStream.h"

namespace ytk {

// A handle from OpenNoFollow, closed with the object.
class TNoFollowHandle {
 public:
  TNoFollowHandle() = default;
  ~TNoFollowHandle() { Close(); }
  TNoFollowHandle(const TNoFollowHandle&) = delete;
  TNoFollowHandle& operator=(const TNoFollowHandle&) = delete;
  HANDLE Get() const { return h_; }
  bool IsOpen() const { return h_ != INVALID_HANDLE_VALUE; }
  const TFileIdentity& Identity() const { return id_; }
  DWORD Attributes() const { return attributes_; }
  bool IsFolder() const { return (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  void Close();
  // The handle handed over to the caller, who closes it.
  HANDLE Release();
  // For the walk's Windows forms only.
  void Adopt(HANDLE h, const TFileIdentity& id, DWORD attributes);

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  TFileIdentity id_;
  DWORD attributes_ = 0;
};

// The identity of an open handle; false when the system does not give it.
bool HandleIdentity(HANDLE h, TFileIdentity* id);
// The same, with the volume's serial number taken from the root of the path the handle was
// opened by (asked once per drive or share), which costs a reader next to nothing. Equal to
// HandleIdentity but below a volume mounted in a folder, where the walk of a change knows the
// mount it followed and takes this form of the identity too.
bool HandleIdentityOn(HANDLE h, const std::string& path, TFileIdentity* id);
// The identity of the file or folder a name opens (links followed, as a reader follows them).
bool FileIdentityOfN(const std::string& name, TFileIdentity* id);

// A read stream over a handle opened for reading; the handle stays the caller's.
class THandleReadStream : public TStream {
 public:
  explicit THandleReadStream(HANDLE h) : h_(h) {}
  int64_t Size() const override;
  int64_t Position() const override { return pos_; }
  bool Seek(int64_t pos) override;
  int64_t Read(void* buffer, size_t count) override;

 private:
  HANDLE h_;
  int64_t pos_ = 0;
};

}  // namespace ytk
#endif
