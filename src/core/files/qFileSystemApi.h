// The thin file-system layer under the changing calls (core/files/qFileChange.h): an object is
// opened one name at a time inside the handle of the folder before it, as itself (a link or
// junction as the link), and changed through its own handle. The Windows implementation (the
// product) and an in-memory one with the answers of an NTFS volume, as core/registry/RegistryApi.h
// is for keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/qFileIdentity.h"
#include "core/files/qObjectAccess.h"

namespace ytk {

// A handle of the layer; 0 is none.
using FsHandle = uintptr_t;

// Access rights (winnt.h).
constexpr uint32_t kFsReadData = 0x0001;    // a folder's FILE_LIST_DIRECTORY
constexpr uint32_t kFsWriteData = 0x0002;   // a folder's FILE_ADD_FILE
constexpr uint32_t kFsAppendData = 0x0004;  // a folder's FILE_ADD_SUBDIRECTORY
constexpr uint32_t kFsTraverse = 0x0020;
constexpr uint32_t kFsReadAttributes = 0x0080;
constexpr uint32_t kFsWriteAttributes = 0x0100;
constexpr uint32_t kFsDelete = 0x00010000;
constexpr uint32_t kFsReadControl = 0x00020000;
constexpr uint32_t kFsWriteDac = 0x00040000;
constexpr uint32_t kFsWriteOwner = 0x00080000;
constexpr uint32_t kFsGenericWrite = 0x40000000;
constexpr uint32_t kFsGenericRead = 0x80000000;

// Attributes (winnt.h FILE_ATTRIBUTE_*).
constexpr uint32_t kFsAttrReadOnly = 0x01;
constexpr uint32_t kFsAttrHidden = 0x02;
constexpr uint32_t kFsAttrSystem = 0x04;
constexpr uint32_t kFsAttrFolder = 0x10;
constexpr uint32_t kFsAttrArchive = 0x20;
constexpr uint32_t kFsAttrNormal = 0x80;
constexpr uint32_t kFsAttrReparsePoint = 0x400;
// Reparse tags (winnt.h): a junction (also a mounted volume) and a symbolic link; the tags of
// name surrogates, which name another object, carry this bit.
constexpr uint32_t kFsTagMountPoint = 0xA0000003;
constexpr uint32_t kFsTagSymlink = 0xA000000C;
constexpr uint32_t kFsTagNameSurrogate = 0x20000000;

// Error codes the layer answers (winerror.h).
constexpr int32_t kFsOk = 0;
constexpr int32_t kFsFileNotFound = 2;
constexpr int32_t kFsPathNotFound = 3;
constexpr int32_t kFsAccessDenied = 5;
constexpr int32_t kFsInvalidHandle = 6;
constexpr int32_t kFsNotSameDevice = 17;
constexpr int32_t kFsSharingViolation = 32;
constexpr int32_t kFsNotSupported = 50;
constexpr int32_t kFsFileExists = 80;
constexpr int32_t kFsInvalidParameter = 87;
constexpr int32_t kFsFolderNotEmpty = 145;
constexpr int32_t kFsAlreadyExists = 183;

enum class TFsOpen {
  kExisting,   // what is there
  kNewFile,    // a new file, never one that is there (kFsFileExists)
  kNewFolder,  // a new folder, the same way
};

// What the system tells of an open object.
struct TFsInfo {
  uint32_t Attributes = 0;
  uint32_t ReparseTag = 0;  // of a reparse point
  uint32_t Links = 1;       // the names it has (hard links)
  uint64_t Size = 0;
  uint64_t LastWrite = 0;  // FILETIME as one number
  // The system opened what a link at this name names, not the link itself (Wine opens every
  // link so): the object is another than the one the name stands for.
  bool ThroughLink = false;
  bool IsFolder() const { return (Attributes & kFsAttrFolder) != 0; }
  // A junction or symbolic link opened as itself.
  bool IsLink() const { return (Attributes & kFsAttrReparsePoint) && (ReparseTag & kFsTagNameSurrogate); }
};

// One entry of a folder as listed.
struct TFsEntry {
  std::string Name;
  uint32_t Attributes = 0;
  uint64_t Index = 0;  // the file index, as TFileIdentity holds it (0: not given)
  bool IsFolder() const { return (Attributes & kFsAttrFolder) != 0; }
};

// A named data stream of a file ("name" of "file:name:$DATA").
struct TFsStream {
  std::string Name;
  uint64_t Size = 0;
};

// Every call answers the system's error code. Names are name texts (core/text/qText.h), taken
// as they stand: a trailing blank or dot is part of the name.
class IFileSystemApi {
 public:
  virtual ~IFileSystemApi() = default;
  // The full path of a name ("." and ".." resolved, "/" as "\"), in the plain form: "C:\x",
  // "\\server\share\x" (a "\\?\" form taken as it stands). Empty when it has none.
  virtual std::string FullPath(const std::string& name) = 0;
  // The root of a volume, "C:\" or "\\server\share\", as a folder.
  virtual int32_t OpenRoot(const std::string& root, uint32_t access, FsHandle* out) = 0;
  // Name, one part (no "\", "/", ":"; not "." or ".."), inside the open folder Dir, as itself:
  // a link or junction there is opened as the link. Where the system opens only what a link
  // names, the handle is that object and Query says ThroughLink.
  virtual int32_t OpenIn(FsHandle dir, const std::string& name, uint32_t access, TFsOpen how, FsHandle* out) = 0;
  // What the link Name inside Dir names, the link followed as the system follows it.
  virtual int32_t OpenThrough(FsHandle dir, const std::string& name, uint32_t access, FsHandle* out) = 0;
  virtual void Close(FsHandle h) = 0;
  virtual int32_t Query(FsHandle h, TFsInfo* info) = 0;
  virtual int32_t Identity(FsHandle h, TFileIdentity* id) = 0;
  // Owner and access list of the open object; Path, the plain full name it was reached by, is
  // what a reader a test sets (ObjectSecurityReader) is asked about.
  virtual int32_t Security(FsHandle h, const std::string& path, TObjectSecurity* out) = 0;
  // 0 means "normal"; the folder bit stays what it is.
  virtual int32_t SetAttributes(FsHandle h, uint32_t attributes) = 0;
  // Marks the object to go when its handles close; a folder only when it is empty, a link as
  // the link. A read-only file goes too, its attribute untouched, where the system can do that;
  // elsewhere kFsAccessDenied.
  virtual int32_t Delete(FsHandle h) = 0;
  // Moves the object to Name inside the open folder Dir (on its volume); over an existing name
  // only with Replace.
  virtual int32_t Rename(FsHandle h, FsHandle dir, const std::string& name, bool replace) = 0;
  // Reads up to Len bytes at Offset (Got 0 at the end) / writes them.
  virtual int32_t Read(FsHandle h, uint64_t offset, void* buf, uint32_t len, uint32_t* got) = 0;
  virtual int32_t Write(FsHandle h, uint64_t offset, const void* data, uint32_t len) = 0;
  virtual int32_t SetLastWrite(FsHandle h, uint64_t fileTime) = 0;
  // The named data streams of an open file (NTFS); none where the volume keeps none.
  virtual int32_t Streams(FsHandle h, std::vector<TFsStream>* out) = 0;
  // The named stream of an open file, opened, or made new with Create.
  virtual int32_t OpenStream(FsHandle file, const std::string& stream, uint32_t access, bool create, FsHandle* out) = 0;
  // The entries of an open folder ("." and ".." left out).
  virtual int32_t List(FsHandle dir, std::vector<TFsEntry>* out) = 0;
  // The system's own handle of an open object (a Windows HANDLE), for the calls that take one;
  // null in memory.
  virtual void* NativeHandle(FsHandle h) = 0;
};

// The file system every changing call uses unless given another: the real one on Windows;
// natively, where there is none, one process-wide in-memory file system.
IFileSystemApi& DefaultFileSystemApi();
// Replaces the default (tests point the calls at an in-memory file system); null restores it.
// Answers the previous override.
IFileSystemApi* SetDefaultFileSystemApi(IFileSystemApi* api);

#ifdef _WIN32
// The real file system through NtCreateFile and the handle calls.
IFileSystemApi& Win32FileSystemApi();
// The Windows HANDLE of a handle of Win32FileSystemApi, handed over to the caller, who closes
// it; the layer's handle is gone.
void* ReleaseNativeHandle(FsHandle h);
#endif

// An in-memory file system with NTFS's answers: names compared without regard to letter case,
// hard links (one object, several names), junctions and symbolic links opened as themselves
// and followed only by OpenThrough, named streams, owners and access lists, deletion when the
// last handle closes and a folder only when empty. The volumes "C:" and "D:" exist empty, owned
// by the administrators; every object made is owned by them too until a test says otherwise.
class MemFileSystemApi : public IFileSystemApi {
 public:
  MemFileSystemApi();
  ~MemFileSystemApi() override;
  MemFileSystemApi(const MemFileSystemApi&) = delete;
  MemFileSystemApi& operator=(const MemFileSystemApi&) = delete;

  std::string FullPath(const std::string& name) override;
  int32_t OpenRoot(const std::string& root, uint32_t access, FsHandle* out) override;
  int32_t OpenIn(FsHandle dir, const std::string& name, uint32_t access, TFsOpen how, FsHandle* out) override;
  int32_t OpenThrough(FsHandle dir, const std::string& name, uint32_t access, FsHandle* out) override;
  void Close(FsHandle h) override;
  int32_t Query(FsHandle h, TFsInfo* info) override;
  int32_t Identity(FsHandle h, TFileIdentity* id) override;
  int32_t Security(FsHandle h, const std::string& path, TObjectSecurity* out) override;
  int32_t SetAttributes(FsHandle h, uint32_t attributes) override;
  int32_t Delete(FsHandle h) override;
  int32_t Rename(FsHandle h, FsHandle dir, const std::string& name, bool replace) override;
  int32_t Read(FsHandle h, uint64_t offset, void* buf, uint32_t len, uint32_t* got) override;
  int32_t Write(FsHandle h, uint64_t offset, const void* data, uint32_t len) override;
  int32_t SetLastWrite(FsHandle h, uint64_t fileTime) override;
  int32_t Streams(FsHandle h, std::vector<TFsStream>* out) override;
  int32_t OpenStream(FsHandle file, const std::string& stream, uint32_t access, bool create, FsHandle* out) override;
  int32_t List(FsHandle dir, std::vector<TFsEntry>* out) override;
  void* NativeHandle(FsHandle) override { return nullptr; }

  // Test set-up by full path ("C:\x\y"); each answers false when the path cannot be made so
  // (a part missing or not a folder, the name taken).
  bool AddFolder(const std::string& path);
  bool AddFile(const std::string& path, const std::string& bytes, uint32_t attributes = kFsAttrArchive);
  // A junction (Folder) or a file's symbolic link at Path naming the full path Target.
  bool AddLink(const std::string& path, const std::string& target, bool folder);
  // A second name for the existing file Existing.
  bool AddHardLink(const std::string& path, const std::string& existing);
  bool AddStream(const std::string& file, const std::string& stream, const std::string& bytes);
  // The owner and list the object at Path (the link itself, for a link) has from now on.
  bool SetSecurity(const std::string& path, const TObjectSecurity& s);
  // Owned by a user who is no administrator: others than the administrators can change it.
  bool MakeUsers(const std::string& path);
  // Without FileDispositionInfoEx (Windows before 10 1809, and Wine): a read-only file refuses
  // to be marked for deletion.
  void RefuseReadOnlyDeletion(bool refuse);
  // As Wine: OpenIn of a link opens what it names (ThroughLink), never the link itself.
  void OpenLinksAsTargets(bool follow);

  // What the test reads back, by full path, links not followed: whether a name is there, its
  // bytes, a stream's bytes, its attributes (INVALID as 0xFFFFFFFF), the names its object has.
  bool Exists(const std::string& path) const;
  std::string Bytes(const std::string& path) const;
  std::string StreamBytes(const std::string& file, const std::string& stream) const;
  uint32_t AttributesOf(const std::string& path) const;
  uint32_t LinksOf(const std::string& path) const;
  bool IsLinkAt(const std::string& path) const;
  // Handles still open; a test that closes everything expects 0.
  size_t OpenHandleCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ytk
