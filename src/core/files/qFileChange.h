// The changing calls of the file system: delete, move, rename, remove a folder, set attributes,
// copy, create. Each one reaches its object from the root of the volume one name at a time,
// every part opened as itself inside the handle of the folder before it, and changes it through
// the handle it opened, so a name swapped or linked meanwhile changes nothing else. A link or
// junction on the way is refused where others than the administrators could have made it or
// could replace it; one only administrators could have made (the system's own junctions such
// as "C:\Documents and Settings", a mounted volume) is followed. A file with more than one
// name, found in a folder others can change, is never given attributes, a new access list or
// new bytes: its other names may be anyone's files. There is no by-name way beside these (a
// check in the native tests, tools/by-name-changes, fails on one outside core/files).
#pragma once

#include <cstdint>
#include <string>

#include "core/files/qFileIdentity.h"
#include "core/files/qFileSystemApi.h"

namespace ytk {

// What the walk asks of the last part.
struct TReachAsk {
  uint32_t Access = kFsReadAttributes;
  TFsOpen How = TFsOpen::kExisting;
  // The object the scan read, when known: another object at the name is kNotSame.
  const TFileIdentity* Expected = nullptr;
  // A link or junction at the last part is the object, opened as the link, never followed
  // (where the system cannot open it as itself: kLinkOnPath).
  bool LinkAtEnd = false;
  // The change would reach every name of the object (attributes, access list, bytes): a file
  // with more than one name in a folder others can change is kSharedName.
  bool WholeObject = false;
};

// The object a walk reached, open, and the folder it lies in; closed with this.
class TReached {
 public:
  TReached() = default;
  ~TReached() { Close(); }
  TReached(const TReached&) = delete;
  TReached& operator=(const TReached&) = delete;
  void Close();
  IFileSystemApi* Api = nullptr;
  FsHandle Object = 0;
  FsHandle Folder = 0;     // 0 for a volume's root
  std::string FolderPath;  // the plain full path of Folder
  std::string Path;        // the plain full path it was reached by
  std::string Leaf;        // its name inside Folder
  TFsInfo Info;
  TFileIdentity Id;
  // Others than the administrators can change the folder it lies in.
  bool FolderOpen() const;
  // More than one name, and found where others can change it.
  bool SharedName() const { return !Info.IsFolder() && Info.Links > 1 && FolderOpen(); }

 private:
  mutable int folderOpen_ = -1;
  friend TObjectCheck Reach(IFileSystemApi& fs, const std::string& name, const TReachAsk& ask, TReached* out);
};

// Walks to Name as the header says and opens it with Ask. kSame: Out holds it. kMissing: a part
// of the path (or the object) is not there, every part before it reached as itself; with
// TFsOpen::kNew* the name is free and the new object is made (kNotSame: the name is taken).
// kLinkOnPath, kNotSame, kSharedName, kNotOpened as TObjectCheck says.
TObjectCheck Reach(IFileSystemApi& fs, const std::string& name, const TReachAsk& ask, TReached* out);

// The changes, on the default file system (DefaultFileSystemApi). Each answers kSame when done;
// Expected, when known, is the object the scan read.
// Deletes the file's name (never a folder): a read-only mark is ignored or, where the system
// cannot ignore it, cleared first; a file with more names in a folder others can change keeps
// its attributes and access list, and only this name goes.
TObjectCheck DeleteFileAt(const std::string& name, const TFileIdentity* expected = nullptr);
// Removes an empty folder; a folder that is itself a junction or link goes as the link, what it
// names untouched. With RenameFirst it is first renamed within its folder to that bare name (a
// name that tells nothing of the one it had).
TObjectCheck RemoveFolderAt(const std::string& name, const std::string& renameFirst = std::string());
// Sets the attributes (0: normal) of a file or folder.
TObjectCheck SetAttributesAt(const std::string& name, uint32_t attributes, const TFileIdentity* expected = nullptr);
// Moves a file or folder to the full name To on its volume, into To's folder reached as the
// walk reaches it; never over an existing name unless Replace (the name's own object is then
// replaced, never written through). AtTarget, when given, tells whether a refusal or kNotSame
// (the name taken) is of To's side.
TObjectCheck MoveAt(const std::string& from, const std::string& to, const TFileIdentity* expected = nullptr,
                    bool replace = false, bool* atTarget = nullptr);
// Renames within its folder to the bare name NewName.
TObjectCheck RenameAt(const std::string& from, const std::string& newName, const TFileIdentity* expected = nullptr);
// Copies a file to the new name To (never over an existing one): its bytes, its named streams,
// its attributes (marked for archiving) and its last-write time. A copy that fails halfway is
// taken away again. AtTarget as for MoveAt.
TObjectCheck CopyFileAt(const std::string& from, const std::string& to, const TFileIdentity* expected = nullptr,
                        bool* atTarget = nullptr);
// Makes the folder and every missing folder above it, each inside the one before it; kSame
// when it is there afterwards as a folder.
TObjectCheck ForceFoldersAt(const std::string& name);
// Makes a new file (never one that is there) and holds it open for writing in Out.
TObjectCheck CreateFileAt(const std::string& name, TReached* out);

// The line that names a refused change of a found object and the reason (qFileIdentity.h
// LogObjectRefusal), when Check is a refusal; nothing for kSame, kMissing and kNotOpened.
void LogChangeRefusal(const char* notDoneKey, const std::string& path, TObjectCheck check);

}  // namespace ytk

#ifdef _WIN32
#include <windows.h>

namespace ytk {

// The walk on the real file system, the object handed over as a Windows handle: Name opened
// with Access (and SYNCHRONIZE, full sharing) as Reach opens it; kSame with Out holding it, its
// identity and attributes. A link at the end is kLinkOnPath.
TObjectCheck OpenNoFollow(const std::string& name, DWORD access, const TFileIdentity* expected, TNoFollowHandle* out);
// The same, for a change that reaches every name of the object (kSharedName as Reach says).
TObjectCheck OpenWholeObject(const std::string& name, DWORD access, const TFileIdentity* expected,
                             TNoFollowHandle* out);
// The check of OpenNoFollow on a handle opened otherwise: kSame when its object is the one Name
// leads to (and Expected, when known).
TObjectCheck CheckOpenHandle(HANDLE h, const std::string& name, const TFileIdentity* expected);
// The walk with only the right to read attributes, which a file locked by another process still
// grants. A missing object is kMissing when every part before it was reached.
TObjectCheck CheckNoFollow(const std::string& name, const TFileIdentity* expected);
// A new file Name (never one that is there), made inside its folder's handle: kSame with Out
// open for reading, writing and DELETE; kNotSame when the name is taken.
TObjectCheck CreateNewNoFollow(const std::string& name, TNoFollowHandle* out);

// Through the handle (opened with DELETE): marked for deletion when it is closed. A read-only
// mark is ignored, or cleared first (with FILE_WRITE_ATTRIBUTES in the handle) for a file with
// no other name.
bool DeleteByHandle(HANDLE h);
// Through the handle (opened with DELETE): renamed to the bare name NewName within the folder
// it is in now, never over an existing one.
bool RenameByHandle(HANDLE h, const std::string& newName);
// Through the handle (opened with DELETE): moved to the full name To on the same volume, never
// over an existing one, into To's folder reached as Reach reaches it. kSame when moved,
// kNotSame when the name is taken, kLinkOnPath for a link on the way to the folder, kNotOpened
// otherwise.
TObjectCheck MoveNoFollow(HANDLE h, const std::string& to);

}  // namespace ytk
#endif
