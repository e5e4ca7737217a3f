// The found-threats list: one entry per file and kind, since the program started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/qFileIdentity.h"

namespace ytk {

struct TVirusRec {
  std::string File;   // for an item inside an archive: the archive on disk
  std::string Descr;  // already translated
  int32_t Kind = 0;   // 1 signature, 2 suspicious, 3 heuristic or other, 4 rootkit, 5 keylogger
  int32_t Code = 0;   // cure script of the threat; 0 or -1 when there is none
  uint8_t Checked = 0;
  // The file on disk as the scan read it; unknown where no handle of the scan gave it.
  TFileIdentity Identity;
};

class TVirFileList {
 public:
  // Appends {File, translated Descr, Kind, Code, Identity} unless File is blank or an entry of
  // the same kind with exactly the same File text exists (whose identity a known one then
  // replaces). Marks the list changed in every case.
  void Add(const std::string& file, const std::string& descr, int32_t kind, int32_t code,
           const TFileIdentity* identity = nullptr);
  // The identity the scan read for File (any letter case), from its newest entry that has one;
  // null when no entry has.
  const TFileIdentity* FoundIdentity(const std::string& file) const;
  void Clear();
  // Out-of-range indexes are ignored.
  void Delete(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // 0 by File, 1 by Descr (both lower-cased), 2 by Kind; any other column keeps the order.
  void Sort(int32_t column);
  // One line per entry: File;Kind;Descr and CR LF. False when anything failed.
  bool SaveToFile(const std::string& fileName) const;

  std::vector<TVirusRec> Items;
  bool Modified = false;
};

}  // namespace ytk
