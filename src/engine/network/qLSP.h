// The Winsock service-provider catalogues: reading, renumbering, deleting, backup and repair,
// the check for faults and the report tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/registry/qRootKey.h"

namespace ytk {

using TLSPGuid = std::array<uint8_t, 16>;

// Where the catalogues live (under HKEY_LOCAL_MACHINE).
inline constexpr char kWinsockParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters";

// A 64-bit Windows keeps two lists in each catalogue: "Catalog_Entries" for the 32-bit
// providers and "Catalog_Entries64" for the 64-bit ones, each with its own count value.
// Bits tells a record's list; paths of the 32-bit list that point into the system folder mean
// SysWOW64, as the 32-bit programs that load them see it.
inline constexpr int kLSPBits32 = 32;
inline constexpr int kLSPBits64 = 64;

struct TNameSpaceInfo {
  uint8_t Valid = 0;     // the entry's key was read
  uint8_t Complete = 0;  // both a display string and a library path
  TLSPGuid ProviderId{};
  uint32_t SupportedNameSpace = 0;
  uint8_t Enabled = 0;
  uint32_t Version = 0;
  std::string DisplayString;
  std::string LibraryPath;
  uint8_t FileExists = 0;
  // Known also for an entry that could not be read, so that renumbering and deleting by
  // position address the right key.
  std::string KeyName;
  // 0 trusted; anything else (-1 after reading) not known to be clean.
  int32_t CheckResult = -1;
  std::string FileDescription;
  std::string LegalCopyright;
  int Bits = kLSPBits32;
};

struct TLSPProtocolInfo {
  uint8_t Valid = 0;
  uint8_t Complete = 0;
  std::string ProtocolName;  // UTF-8, at most 255 bytes
  std::string LibraryPath;
  uint8_t FileExists = 0;
  std::string KeyName;
  int32_t CheckResult = -1;
  std::string FileDescription;
  std::string LegalCopyright;
  int Bits = kLSPBits32;
};

// A name-space provider as the Winsock API reports it.
struct TLSPApiNameSpace {
  TLSPGuid ProviderId{};
  uint32_t NameSpace = 0;
  bool Active = false;
  uint32_t Version = 0;
  std::string Identifier;
};

class TFileFactsSource;

// What the manager asks of the system beyond the registry and the file system.
class ILSPPlatform {
 public:
  virtual ~ILSPPlatform() = default;
  // Where the report's file tooltips come from.
  virtual TFileFactsSource& FileFacts() = 0;
  // The name-space providers from Winsock; false when the call is missing or fails.
  virtual bool EnumNameSpaceProviders(std::vector<TLSPApiNameSpace>* out) = 0;
  // FileDescription and LegalCopyright of the file's version information; false when it has none.
  virtual bool ReadVersionTexts(const std::string& fileName, std::string* description, std::string* copyright) = 0;
};

// Windows: ws2_32 started (2.2) and bound for the platform object's lifetime, the version
// reader and the file facts of the real system. Natively: a system with no providers, no
// version texts and no files.
std::unique_ptr<ILSPPlatform> MakeLSPPlatform();

class TLSPManager {
 public:
  TLSPManager();
  explicit TLSPManager(std::unique_ptr<ILSPPlatform> platform);
  ~TLSPManager();
  TLSPManager(const TLSPManager&) = delete;
  TLSPManager& operator=(const TLSPManager&) = delete;

  // Catalogue names, the API list, the name-space catalogue, the protocol catalogue.
  void Refresh();
  void ReadCatalogNames();
  void ReadApiNameSpaces();
  void ReadNameSpaces();
  void ReadProtocols();

  // Re-reads the name spaces and deletes the first read entry with that ID, then renumbers its
  // list; False when no entry has it.
  bool DeleteNameSpace(const TLSPGuid& providerId);
  // Re-reads and deletes the first entry whose path equals FileName (letter case aside) or, with
  // BareName, whose file-name part equals FileName's; True when one was deleted. An empty name
  // matches nothing.
  bool DeleteNameSpaceByFile(const std::string& fileName, bool bareName);
  // Delete every entry that was read and whose DLL is missing; an entry that could not be read
  // is never deleted.
  void DeleteMissingNameSpaces();
  void DeleteMissingProtocols();
  // 0 for an index outside Protocols or a key that could not be deleted, else 1; renumbers.
  int32_t DeleteProtocol(int32_t index);
  // Every protocol entry of the current Protocols whose path matches as for name spaces.
  void DeleteProtocolByFile(const std::string& fileName, bool bareName);
  // Writes "Enabled" of name-space entry Index, then re-reads and renumbers that list. 0 for an
  // index outside NameSpaces or a write that failed, else 1.
  int32_t SetNameSpaceEnabled(int32_t index, bool enabled);
  // With a folder: saves the Winsock configuration as a .reg file there first; when that file
  // cannot be written and read back, nothing is deleted and the answer is False. Then deletes
  // the entries with missing DLLs from both catalogues. A catalogue that holds no entries is
  // left as it is (logged): nothing here can rebuild it; when both hold none, nothing is done
  // and the answer is False.
  bool BackupAndRepair(const std::string& folder);
  // Saves the Winsock configuration as a .reg file in Folder and reads it back; False (logged)
  // when the folder is empty or the file does not then hold it.
  bool SaveBackup(const std::string& folder);
  // Close the numbering gaps of each list of one catalogue.
  void RenumberNameSpaces();
  void RenumberProtocols();

  // Refreshes, appends one line per fault to Lines and answers their number. The line's fixed
  // words are translated; the names, paths and keys in it are not.
  int32_t CheckCatalogs(std::vector<std::string>& lines);
  // Of the last check's findings, the catalogues that hold no entries: the repair cannot mend them.
  int32_t EmptyLists = 0;
  // Whether the registry keeps the catalogue at all: named by Parameters and its key there.
  // Wine keeps none, and an absent catalogue is not judged empty.
  bool NameSpaceCatalogKept() const;
  bool ProtocolCatalogKept() const;
  // The name spaces, the protocols (as they are) and the findings of a new check as three HTML
  // tables appended to List: the markup translated, the machine's texts escaped and untranslated.
  void AddToHTMLLog(std::vector<std::string>& list, bool hideTrusted);

  // The .reg text of the backup: header, the line that removes the current state, the export.
  std::vector<std::string> BackupText();
  // "SPI_YYYYMMDD_HHNNSS.reg".
  static std::string BackupFileName(int year, int month, int day, int hour, int minute, int second);

  // Where the catalogues are read; tests point these at a scratch tree.
  RootKey Root = kHkeyLocalMachine;
  std::string ParametersKey = kWinsockParametersKey;

  std::string NameSpaceCatalog;
  std::string ProtocolCatalog;
  std::vector<TNameSpaceInfo> NameSpaces;
  std::vector<TNameSpaceInfo> ApiNameSpaces;
  std::vector<TLSPProtocolInfo> Protocols;

 private:
  enum class Kind { kNameSpace, kProtocol };
  std::string CatalogKey(Kind kind) const;
  void ReadList(Kind kind);
  bool DeleteEntry(Kind kind, int bits, const std::string& keyName);
  void RenumberList(Kind kind, int bits);
  size_t Count(Kind kind) const;
  bool CatalogKept(Kind kind) const;
  bool Qualifies(Kind kind, size_t i, const std::string& fileName, bool bareName, bool missing) const;
  void DeleteWalk(Kind kind, const std::string& fileName, bool bareName, bool missing);
  void CheckList(Kind kind, int bits, std::vector<std::string>& lines, int32_t& count);

  std::unique_ptr<ILSPPlatform> platform_;
};

}  // namespace ytk
