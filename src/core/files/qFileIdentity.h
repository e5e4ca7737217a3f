// Which object a name stands for: the volume and file index of a file or folder, and its open
// without following a link or junction. Between the scan and a cure line a user may put a
// junction where a folder was, or another file at the name; every change to a found object
// goes through a handle that this open checked first.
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
};

// A UTF-16 path as the no-follow check compares it: "\\?\UNC\s\x" as "\\s\x", "\\?\C:\x" as
// "C:\x", without a trailing "\" (a drive root keeps its own).
std::wstring PlainPathForm(std::wstring path);

// The one line of a change refused because the name no longer leads to the object that was
// found: NotDoneKey (the message key of "not deleted", "not quarantined", ...), the path and
// the reason Check gives (kNotSame, kLinkOnPath, else "could not be checked").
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
  // For OpenNoFollow only.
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
// HandleIdentity for every path the no-follow check lets through: a link to another volume
// would not pass it.
bool HandleIdentityOn(HANDLE h, const std::string& path, TFileIdentity* id);
// The identity of the file or folder a name opens (links followed, as a reader follows them).
bool FileIdentityOfN(const std::string& name, TFileIdentity* id);

// Opens the file or folder Name with Access (and SYNCHRONIZE, full sharing, backup semantics)
// without following a reparse point at its end, then asks the system for the open object's
// own path: a junction or link anywhere on the way makes that path another than the name's,
// and a link at the end is opened as itself. kSame only when the paths agree, the object is no
// name-surrogate reparse point and, when Expected is given and known, it is that object; Out
// then holds it, open. Short names in Name are read as their long ones; a drive mapped to a
// share compares by the path on the volume and the volume's serial number.
TObjectCheck OpenNoFollow(const std::string& name, DWORD access, const TFileIdentity* expected, TNoFollowHandle* out);
// The check of OpenNoFollow on a handle opened otherwise: kSame when its object is the one Name
// leads to without a link (and Expected, when known).
TObjectCheck CheckOpenHandle(HANDLE h, const std::string& name, const TFileIdentity* expected);
// The same check with only the right to read attributes, which a file locked by another
// process still grants. A missing object is checked by the folder it would be in: kMissing
// when that folder is reached without a link, kLinkOnPath when not.
TObjectCheck CheckNoFollow(const std::string& name, const TFileIdentity* expected);

// A new file Name (never one that is there), made in its folder through a handle of that folder
// opened as OpenNoFollow checks it: a link on the way makes kLinkOnPath and nothing. kSame with
// Out open for writing (and DELETE), kNotSame when a file of that name is there already.
TObjectCheck CreateNewNoFollow(const std::string& name, TNoFollowHandle* out);

// Through the handle (opened with DELETE): marked for deletion when it is closed. A read-only
// attribute is cleared first (with FILE_WRITE_ATTRIBUTES in the handle).
bool DeleteByHandle(HANDLE h);
// Through the handle (opened with DELETE): renamed to the full name To, never over an
// existing one.
bool RenameByHandle(HANDLE h, const std::string& to);
// Through the handle (opened with DELETE): moved to the full name To on the same volume, never
// over an existing one, into a handle of To's folder opened as OpenNoFollow checks it, so a
// link on the way to that folder makes kLinkOnPath and nothing moves. kSame when moved,
// kNotSame when a file of that name is there, kNotOpened when the folder cannot be opened or
// the move fails.
TObjectCheck MoveNoFollow(HANDLE h, const std::string& to);
// Through the handle (opened with FILE_WRITE_ATTRIBUTES); 0 means "normal".
bool SetAttributesByHandle(HANDLE h, DWORD attributes);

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
