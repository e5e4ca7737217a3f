// The catalogue of the places where Windows starts foreign code: one item per file a place
// starts, with the place's action codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/registry/qRootKey.h"

namespace ytk {

class TParserAR;

// Item kinds: what Root, Key, ValueName and Value hold.
constexpr int32_t kAutorunRegValue = 1;    // root name, key path, value name, data
constexpr int32_t kAutorunShortcut = 2;    // folder, shortcut path
constexpr int32_t kAutorunFile = 3;        // folder, file path
constexpr int32_t kAutorunIniValue = 4;    // ini file, section, key, text
constexpr int32_t kAutorunListItem = 11;   // as 1, Value one element of a delimited list
constexpr int32_t kAutorunMultiItem = 12;  // as 1, Value one element of a multi-string

// What the file-system pass and the file and ini operations ask of the system; behind an
// interface so the whole catalogue runs natively on a fake file set. Folders end with "\".
class IAutorunSystem {
 public:
  virtual ~IAutorunSystem() = default;
  // Names of the entries of Folder that are not folders; empty when it is missing.
  virtual std::vector<std::string> ListFiles(const std::string& folder) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Target and arguments of a shortcut file; false when the file is no loadable shortcut.
  virtual bool ReadShortcut(const std::string& path, std::string* target, std::string* arguments) = 0;
  // Creates the folder and its missing parents.
  virtual bool ForceDirectories(const std::string& folder) = 0;
  // Never replaces an existing file.
  virtual bool MoveFileTo(const std::string& from, const std::string& to) = 0;
  // The forced deletion of the removal engine: a locked or protected file is moved aside and
  // goes at the next restart.
  virtual bool RemoveFile(const std::string& path) = 0;
  // False when the section does not hold the key (names without regard to case).
  virtual bool IniRead(const std::string& file, const std::string& section, const std::string& key,
                       std::string* value) = 0;
  virtual bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) = 0;
  virtual bool IniDelete(const std::string& file, const std::string& section, const std::string& key) = 0;
  // The current user's SID as HKEY_USERS names the hive; empty when unknown.
  virtual std::string CurrentUserSid() = 0;
  // True when the native and the 32-bit view open one and the same key (a shared key: what the
  // two views read there is one entry); false when the 32-bit programs have a key of their own
  // there, or the native view has none. True when it cannot be told.
  virtual bool KeySharedByBothViews(const std::string& root, const std::string& key) = 0;
};

// The real system on Windows; natively an empty one (no files, no ini values, no SID).
IAutorunSystem& DefaultAutorunSystem();
// Windows only.
IAutorunSystem& Win32AutorunSystem();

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
  // For an unquoted path with blanks whose whole text names another file: the file Windows
  // starts (FileName is that one); empty otherwise.
  std::string UnquotedStarts;
};

// "Enable=1|Disable=1|Delete=1|Restore=1|DefVal=text": names without regard to case, the first
// piece of a name counts, a missing or non-numeric code is 0, DefVal is the rest after its "=".
TAutorunItemCfgParams ParseAutorunActionText(const std::string& text);

class TAutorunManager {
 public:
  // Parser: the command-line rules of the calling thread, which outlive the catalogue.
  // Sys: the file system and ini files the catalogue reads and changes (null: the system's).
  explicit TAutorunManager(TParserAR& parser, IAutorunSystem* sys = nullptr)
      : Parser(parser), Sys(sys ? *sys : DefaultAutorunSystem()) {}

  // Empties Items and reads every location: the registry pass in the native view, on a 64-bit
  // Windows a second one in the 32-bit view, then the folders, winstart.bat and the ini files.
  void Refresh();

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // One item per file the command-line rules find in Item.FileName; an entry equal to one held
  // (location, file, key, value name, value, root, letter case ignored) is not added again, so
  // a place read through both registry views is listed once. View: the registry view the entry
  // was read through (0 native, kKeyWow64_32Key the 32-bit one), kept in the items.
  void AddAutorunItem(const TAutorunItem& item, int32_t locationId, const std::string& actionText, uint32_t view = 0);
  // 1 enabled, 0 disabled (in a "-" twin), -1 no status.
  static int32_t GetStatus(const TAutorunItem& item);
  // In the item's view for registry items. Every value written back keeps its registry type;
  // True only when the moves and writes really happened. Disable and Enable move a registry
  // value into the "-" twin of its key (code 1), a file into the "-" twin of its folder (2), an
  // ini value into the "-" twin of its section (3), and back.
  bool Disable(TAutorunItem& item);
  bool Enable(TAutorunItem& item);
  // Code 1 deletes the value, 2 the file, 3 the ini value; 11 removes the item's element from a
  // delimited list, 12 from a multi-string (whole elements only). A missing key is never created.
  bool Delete(const TAutorunItem& item);
  // Code 1 writes DefVal into the registry value, 3 into the ini value.
  bool Restore(TAutorunItem& item);
  // Deletes, then restores, every item whose file contains Name (with Exact: is Name, letter
  // case aside), and logs each; an empty name matches nothing. True when some item matched and
  // every deletion it allowed succeeded.
  bool DeleteByFileName(const std::string& name, bool exact = false);
  // True when some item's file contains Name; an empty name matches nothing.
  bool IsAutorun(const std::string& name) const;

  std::vector<TAutorunItem> Items;

 private:
  bool IsDuplicate(const TAutorunItem& item) const;
  bool MoveFileItem(TAutorunItem& item, bool disable);
  bool MoveIniItem(TAutorunItem& item, bool disable);

  // The registry pass and its readers (one per kind of value), all in the pass's View.
  void ScanRegistry(uint32_t view);
  void ScanKeyValues(RootKey root, const std::string& key, int rule, const std::string& action, int32_t id,
                     uint32_t view);
  void ScanValue(RootKey root, const std::string& key, int rule, const std::string& action, int32_t id,
                 const std::string& name, uint32_t view);
  void ScanListValue(RootKey root, const std::string& key, const std::string& separators, const std::string& action,
                     int32_t id, const std::string& name, uint32_t view);
  void ScanMultiStringValue(RootKey root, const std::string& key, const std::string& action, int32_t id,
                            const std::string& name, uint32_t view);
  void ScanRunKeys(RootKey root, const std::string& prefix, int32_t id, uint32_t view);
  void ScanSingleValues(RootKey root, const std::string& prefix, int32_t id, uint32_t view);
  // The sub-key walkers.
  void WalkSubKeys(int row, const std::string& suffix, uint32_t view);
  void WalkLayerDrivers(const std::string& suffix, uint32_t view);
  void WalkEventLog(const std::string& suffix, uint32_t view);
  void WalkOwnReading(int row, const std::string& suffix, uint32_t view);
  void RunWalker(int row, uint32_t view);
  // The file-system pass.
  void ScanFileSystem();
  void ScanFolder(const std::string& folder, int32_t id, const std::string& action);
  bool ScanShortcut(const std::string& path, int32_t id, const std::string& action);
  void ScanUserFolders(bool quickLaunch, int32_t id);
  void ScanIniValue(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& action, int32_t id);

  TParserAR& Parser;
  IAutorunSystem& Sys;
};

}  // namespace ytk
