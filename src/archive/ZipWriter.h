// ZIP archive writer: stored or deflated members, optionally with the traditional encryption
// (readable by every unzip tool; it protects against casual opening, not against attack).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

class ZipWriter {
 public:
  // An empty password writes members in the clear.
  explicit ZipWriter(std::string password = {});

  // Appends one member. Names are stored as given (ANSI code page, "/" between folders);
  // dosTime/dosDate are the MS-DOS time and date fields. False, and nothing added, when the
  // member or the archive would outgrow the 32-bit ZIP fields or the name is empty or too long.
  bool Add(const std::string& name, ByteView data, uint16_t dosTime = 0, uint16_t dosDate = 0x21,
           bool compress = true);

  // The whole archive so far, closed by its central directory and end record.
  std::string Finish() const;

  size_t Count() const { return central_.size(); }

 private:
  std::string password_;
  std::string body_;                  // local headers and member data
  std::vector<std::string> central_;  // one central directory record per member
};

}  // namespace ytk::archive
