// The catalogue of the places where Windows starts foreign code: one item per file a place
// starts, with the place's action codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

class TParserAR;

// Item kinds: what Root, Key, ValueName and Value hold.
constexpr int32_t kAutorunRegValue = 1;    // root name, key path, value name, data
constexpr int32_t kAutorunShortcut = 2;    // folder, shortcut path
constexpr int32_t kAutorunFile = 3;        // folder, file path
constexpr int32_t kAutorunIniValue = 4;    // ini file, section, key, text
constexpr int32_t kAutorunListItem = 11;   // as 1, Value one element of a delimited list
constexpr int32_t kAutorunMultiItem = 12;  // as 1, Value one element of a multi-string

struct TAutorunItemCfgParams {
  uint8_t EnableCode = 0;
  uint8_t DisableCode = 0;
  uint8_t DeleteCode = 0;
  uint8_t RestoreCode = 0;
  std::string DefVal;
};

struct TAutorunItem {
  std::string FileName;
  int32_t CheckResult = -1;
  uint8_t IsFile = 0;
  int32_t ItemType = 0;
  std::string Root;
  std::string Key;
  std::string ValueName;
  std::string Value;
  int32_t LocationId = 0;
  TAutorunItemCfgParams CfgParams;
  // The registry view bits the item was read through (0, or kKeyWow64_32Key for the 32-bit
  // view of a 64-bit Windows); every operation on the item uses the same view.
  uint32_t View = 0;
};

// "Enable=1|Disable=1|Delete=1|Restore=1|DefVal=text": names without regard to case, the first
// piece of a name counts, a missing or non-numeric code is 0, DefVal is the rest after its "=".
TAutorunItemCfgParams ParseAutorunActionText(const std::string& text);

class TAutorunManager {
 public:
  // Parser: the command-line rules of the calling thread, which outlive the catalogue.
  explicit TAutorunManager(TParserAR& parser) : Parser(parser) {}

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // One item per file the command-line rules find in Item.FileName; an entry equal to one held
  // (location, file, key, value name, value, root, letter case ignored) is not added again, so
  // a place read through both registry views is listed once.
  void AddAutorunItem(const TAutorunItem& item, int32_t locationId, const std::string& actionText);
  // 1 enabled, 0 disabled (in a "-" twin), -1 no status.
  static int32_t GetStatus(const TAutorunItem& item);
  // Registry items (code 1, 11, 12), in the item's view. Every value written back keeps its
  // registry type; True only when the moves and writes really happened.
  // Disable and Enable move the value into the "-" twin of its key and back.
  bool Disable(TAutorunItem& item);
  bool Enable(TAutorunItem& item);
  // Code 1 deletes the value; 11 removes the item's element from a delimited list, 12 from a
  // multi-string (whole elements only). A missing key is never created.
  bool Delete(const TAutorunItem& item);
  // Code 1 writes DefVal into the value.
  bool Restore(TAutorunItem& item);
  // Deletes, then restores, every item whose file contains Name, and logs each; an empty name
  // matches nothing. True when some item matched and every deletion it allowed succeeded.
  bool DeleteByFileName(const std::string& name);
  // True when some item's file contains Name; an empty name matches nothing.
  bool IsAutorun(const std::string& name) const;

  std::vector<TAutorunItem> Items;

 private:
  bool IsDuplicate(const TAutorunItem& item) const;
  TParserAR& Parser;
};

}  // namespace ytk
