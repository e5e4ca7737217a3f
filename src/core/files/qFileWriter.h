// The one writer of files at names a caller gives: a whole file written beside the name and moved
// over it, and an append that refuses a name that is not a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ytk {

// A file written at a name a caller gives. The bytes go into a new file made beside the name
// (a scratch name of its own in the same folder, made only if nothing stands there), which is
// flushed and then moved over the name: whatever stood at the name, a link included, is replaced
// and never written through, and an existing file is replaced only by a complete new one.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string fileName);
  ~TReplacingFile();  // a file never committed is removed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  bool Open();
  bool Write(const void* data, size_t count);
  // Flushes, closes and moves the new file over the name; false (and the name untouched) when
  // any step failed.
  bool Commit();
  // The system's error of the step that failed (GetLastError or errno); 0 when none did.
  unsigned long Error() const { return error_; }

 private:
  void Discard();
  std::string name_, scratch_;
  intptr_t handle_ = -1;
  bool failed_ = false;
  unsigned long error_ = 0;
};

// The scratch name TReplacingFile tries beside FileName: a new one at each call.
std::string ScratchNameBeside(const std::string& fileName, uint32_t processId);

// The whole of Bytes as FileName, through TReplacingFile. False (and the old file untouched)
// when any step fails; Error, when given, takes the system's error.
bool WriteFileReplacing(const std::string& fileName, const std::string& bytes, unsigned long* error = nullptr);

// An append refused because the name does not stand for a file of its own.
enum class TAppendRefusal {
  None,
  Link,      // a reparse point or symbolic link: the bytes would land in another file
  HardLinks  // one of several names of one file: the bytes would land in the others too
};
// Appends Bytes to FileName, which is made when missing. The name is opened without following a
// link, and a reparse point or a file with more than one hard link is refused (Refused says
// which); false as well when it cannot be opened or written.
bool AppendFileNoLink(const std::string& fileName, const std::string& bytes, TAppendRefusal* refused = nullptr);
// The log line of a refused append: its reason and the file.
std::string AppendRefusalLine(const std::string& fileName, TAppendRefusal why);
// Makes AppendFileNoLink the writer of the log's spool files (core/runtime/qLogSystem.h
// SetSpoolWriter): the start-up calls it before any spool file is set.
void InstallSpoolFileWriter();

}  // namespace ytk
