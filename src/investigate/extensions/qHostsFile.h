// The hosts file as records, one per line: which lines are entries (address and host) and which
// are raw (comments, empty lines, anything else), its deletion of a line, and its report rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "investigate/frame/qReportSection.h"

namespace ytk {

struct THostsFileRec {
  bool IsComment = false;  // raw: written back as read and never reported
  std::string Line;        // as read, without its line break
  std::string Address;     // lower case; empty for a raw line
  std::string Host;        // lower case, without a trailing comment; empty for a raw line
};
using THostsFileRecArray = std::vector<THostsFileRec>;

// One line classified.
THostsFileRec ParseHostsLine(const std::string& line);

class THostsFile {
 public:
  explicit THostsFile(std::string path);
  THostsFile();  // the machine's hosts file (GetHostsFilePath)

  // Reads and classifies; an unreadable file gives no records. True.
  bool LoadHosts();
  // Writes every record's Line as read, with the file's own line breaks, to a new file beside
  // the hosts file which then replaces it; the file ends read-only. False, and the old file
  // as it was, when any step fails or the file was not read to its end.
  bool SaveHosts();
  // False for an index outside the records.
  bool DeleteHostsLine(int32_t index);

  // The rows of the entries and, when there is one, the link that clears the file in the cure
  // script; the whole list translated.
  void AddToHTMLLog(std::vector<std::string>& list) const;
  void AddToXMLLog(std::vector<std::string>& list) const;

  const std::string& Path() const { return path_; }
  // After LoadHosts: the file is there, but not every line of it could be read (a read error,
  // or more than kMaxHostsFileBytes), and its size in bytes.
  bool Incomplete() const { return incomplete_; }
  uint64_t Size() const { return size_; }
  // The finding that says so, untranslated.
  std::string IncompleteText() const;
  THostsFileRecArray Records;

 private:
  std::string path_;
  bool incomplete_ = false;
  uint64_t size_ = 0;
  std::string lineBreak_ = "\r\n";
  bool finalBreak_ = true;
};

// The system-check section: the machine's hosts file.
std::unique_ptr<TReportSection> NewHostsReportSection();

}  // namespace ytk
