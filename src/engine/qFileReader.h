// The small file-read layer under the file facts and the known-files checksum: one interface,
// a Win32 handle behind it on Windows, pread natively, and a memory form for tests and fuzzing,
// so every sum is computed by the same code in both build trees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/files/qFileIdentity.h"
#include "core/runtime/ByteView.h"

namespace ytk {

class TReadFile {
 public:
  virtual ~TReadFile() = default;
  // The file's size in bytes; false when it cannot be asked.
  virtual bool GetSize(uint64_t* size) = 0;
  // Reads up to Len bytes at Offset; Got holds the count read (0 at or past the end, which is
  // not an error). False on a read error.
  virtual bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) = 0;
  // The volume and file index of the file on disk; false for bytes in memory and natively.
  virtual bool Identity(TFileIdentity*) { return false; }
};

enum class TFileShare {
  kRead,       // others may read only; a writer holding the file makes the open fail
  kReadWrite,  // others may read and write
};

// Opens an existing file for reading; nullptr when it cannot be opened with that sharing.
// Paths use "\" as the system does; the native form reads them with "/".
std::unique_ptr<TReadFile> OpenReadFile(const std::string& path, TFileShare share);

#ifdef _WIN32
// The file a Windows handle the caller keeps open holds (opened for reading, synchronous); its
// position is moved by the reads. nullptr for no handle.
std::unique_ptr<TReadFile> BorrowedHandleReadFile(void* handle);
#endif

// A file held in memory (the bytes are copied).
std::unique_ptr<TReadFile> MemoryReadFile(ByteView bytes);
// The same over bytes the caller keeps alive (not copied).
std::unique_ptr<TReadFile> BorrowedReadFile(ByteView bytes);

// A whole file as a read-only view that stays valid while the object lives. Readers of
// containers take their bytes from it, so no nesting level holds a copy of its container.
class TFileView {
 public:
  virtual ~TFileView() = default;
  virtual ByteView View() const = 0;
};

// Maps an existing file read-only; others may read it meanwhile but not write it (on Windows
// a mapped file cannot be cut short either). On Windows a file of up to 1 MiB is read whole
// instead: a copy no writer can change. An empty file gives an empty view; nullptr when
// the file cannot be opened or mapped.
std::unique_ptr<TFileView> MapReadFile(const std::string& path);

// A view of bytes the caller keeps alive (not copied).
std::unique_ptr<TFileView> BorrowedFileView(ByteView bytes);

// One open of a file for its scan: the file facts are read through File(), and a container
// reader of the same file takes its bytes from View(), so the scan opens and reads each file
// once. While the object lives the file stays open as OpenReadFile(kRead) holds it: no one
// else can write, cut short or delete it, so File() and View() show the same bytes.
class TScanFile {
 public:
  virtual ~TScanFile() = default;
  // The path it was opened by.
  virtual const std::string& Path() const = 0;
  virtual TReadFile& File() = 0;
  // The whole file, made at first use; nullptr when it cannot be read or mapped. Valid while
  // this object lives.
  virtual const TFileView* View() = 0;
  // The identity of the file it holds open (TReadFile::Identity), read from that handle.
  virtual bool Identity(TFileIdentity* id) = 0;
};

// Whether a file whose first bytes are Head is read whole at once.
using TWholeReadTest = std::function<bool(ByteView head)>;

// Opens an existing file for its scan (sharing as TFileShare::kRead). A file of up to
// WholeBytes whose first read (at offset 0) satisfies WholeIf is read whole right then: its
// container reader needs no read of its own, and the facts' later reads come from memory.
// View() reads any other file of up to WholeBytes whole through the open file at first use.
// nullptr when the file cannot be opened or its size asked.
std::unique_ptr<TScanFile> OpenScanFile(const std::string& path, uint64_t wholeBytes,
                                        TWholeReadTest wholeIf = nullptr);

// Reads a whole file of at most MaxBytes into Out; false when it cannot be opened, is larger
// or a read fails.
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string& out);

}  // namespace ytk
