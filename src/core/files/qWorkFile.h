// Work files: what the program writes for itself and reads back (archive items, raw-volume
// copies, the kernel image), in one folder of its own that only administrators can change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ytk {

// The work folder, with its trailing separator: "ytk_<pid>_<hex>" made new at first use under
// the system's temporary folder (Windows\Temp), with access for the administrators and SYSTEM
// only and nothing inherited, and held open without delete sharing so that it cannot be moved
// aside while the program runs. Empty when it cannot be made or a reparse point lies on its
// path: the logged-on user's temporary folder is never a fallback, as everything there is
// theirs to replace. Natively: a 0700 folder under $TMPDIR (or /tmp).
std::string WorkFolder();

// Gives up the work folder at the run's end and deletes it when it is empty; nothing when
// this run never made one. Work files still open keep their folder (their content is not this
// call's to judge). The process's end through ExitProcess calls it first, as no static object
// goes then.
void RemoveWorkFolder();

// The descriptor the work folder is made with: administrators and SYSTEM, inherited by the
// files, nothing from the parent. Windows\Temp lets every user make files and folders of their
// own, so only this list keeps them out of ours. The token's user is not named: unelevated
// malware runs as that user too. Read back as Windows takes it by core/security/qNTSecurity.h
// WorkFolderDescriptorText.
constexpr char kWorkFolderSddl[] = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// One work file. Made new (never an existing file, never through a link) in the work folder,
// written and read through the handle it was made on, and removed through that handle when the
// object goes: no step opens it by its name, so nothing planted at the name is written,
// read or deleted.
class TWorkFile {
 public:
  // A new file Name (a bare name) in the work folder; nullptr when it exists or cannot be made.
  static std::unique_ptr<TWorkFile> Create(const std::string& name);
  ~TWorkFile();
  TWorkFile(const TWorkFile&) = delete;
  TWorkFile& operator=(const TWorkFile&) = delete;

  // Where it lies: for log lines, and the key by which OpenWorkFileRead finds it.
  const std::string& Path() const { return path_; }
  bool Write(const void* data, size_t len);
  // Ends the writing: the file stays open for reading only, so that a reader that has only
  // the name (the system's signature check, a code library) may open it meanwhile.
  bool Seal();
  // Empties the file and makes it writable again, for the next content under the same name.
  bool Clear();
  bool GetSize(uint64_t* size) const;
  bool ReadAt(uint64_t offset, void* buf, uint32_t len, uint32_t* got) const;
  // A new handle for reading, made from the open one (Windows: a HANDLE, INVALID_HANDLE_VALUE
  // on failure; natively a file descriptor, -1 on failure). The caller closes it.
  intptr_t ReopenForRead() const;
  // The same for writing, for a library that writes and closes a handle of its own.
  intptr_t ReopenForWrite() const;

 private:
  TWorkFile() = default;
  std::string path_;
  intptr_t h_ = -1;
  bool sealed_ = false;
};

// A reading handle (as ReopenForRead gives) of the live work file at Path; the invalid value
// (INVALID_HANDLE_VALUE, -1) when no live work file has that path. The file readers ask this
// first, so a work file is read through its own handle, never opened again by name.
intptr_t OpenWorkFileRead(const std::string& path);

// Tries again to remove the work files that another handle kept from going when their object
// went (Windows: one opened without delete sharing). Their handles stay open until then, so the
// retry too goes through the file's own handle. Create calls it first.
void RemovePendingWorkFiles();

}  // namespace ytk
