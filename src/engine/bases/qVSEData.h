// The script-command description base ("vse_ru.ytk"): the commands of the script language,
// grouped, whose names the script editor highlights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

struct TYTKCmdGroup {
  int32_t Id = 0;
  std::string Name;
  int32_t Extra = 0;
};

struct TYTKCmdDescr {
  int32_t Id = 0;
  int32_t Id2 = 0;
  int32_t Extra = 0;
  std::string CommandName;
  std::string Text2;
  std::string Text3;
  std::string Text4;
  int32_t Extra2 = 0;
};

// One record of the base in file order: a group (kind 1), a description (kind 2), or a
// one-byte record of any other kind.
struct TVSERecord {
  uint8_t Kind = 0;
  TYTKCmdGroup Group;
  TYTKCmdDescr Command;
};

// Appends groups and descriptions; false at the first bad or cut record.
bool ReadVSERecords(ByteView body, int32_t count, std::vector<TYTKCmdGroup>& groups,
                    std::vector<TYTKCmdDescr>& commands);
bool WriteVSERecords(const std::vector<TVSERecord>& records, std::string& body, std::string* error);

class TVSEData {
 public:
  explicit TVSEData(std::string baseFolder) : BaseFolder(std::move(baseFolder)) {}
  // Empties both arrays and reads "vse_ru.ytk"; false when missing, damaged, too new or a
  // record is bad (what was read stays).
  bool LoadBase();

  std::string BaseFolder;
  std::vector<TYTKCmdGroup> Groups;
  std::vector<TYTKCmdDescr> Commands;
};

}  // namespace ytk
