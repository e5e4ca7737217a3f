// Password ZIP archives of quarantine store entries, for the quarantine viewer and the scripts.
#pragma once

#include <string>
#include <vector>

#include "engine/qRemovalSettings.h"

namespace ytk {

// The default of the archive password setting. It is no secret: the archive only keeps mail
// filters and virus scanners on the way from catching the samples inside.
inline constexpr const char* kDefaultArchivePassword = "mokla";

// The password of every quarantine archive: key "ArchivePassword" of section "Quarantine" in the
// program's ".ini" (the program file's name with ".ini"), kDefaultArchivePassword without one.
std::string QuarantineArchivePassword();
// The same read from the ini file IniPath.
std::string ArchivePasswordFromIni(const std::string& iniPath);

// The dated folders directly below a store's base folder, sorted by name (oldest first).
std::vector<std::string> QuarantineStoreFolders(const std::string& base);

// The entries of one side file: "folder\name.ini" relative to the base, with the data file it
// names ("Infected"); the data file is empty when the side file names none.
struct TQuarantineArchiveItem {
  std::string Folder;    // the dated folder's name
  std::string SideFile;  // "ytk00001.ini"
  std::string DataFile;  // "ytk00001.dta"
};
// Every side file of Folder below Base.
std::vector<TQuarantineArchiveItem> QuarantineFolderItems(const std::string& base, const std::string& folder);

// Writes Archive (its folder made when missing, an old file replaced): for every item its data
// file and side file as "folder/name", then every file of InfoFiles (";"-separated, blanks
// around each ignored) as "INFO/name"; an info file that cannot be read is left out. Throws
// std::runtime_error naming the file when a stored file cannot be read or the archive cannot be
// written.
void ZipQuarantineFiles(const std::string& base, const std::vector<TQuarantineArchiveItem>& items,
                        const std::string& archive, const std::string& password, const std::string& infoFiles);

// The archive of every entry of the newest dated folder of the store StoreName ("Quarantine" or
// "Infected") of Settings' work folders; true once it was written. Errors are thrown as
// ZipQuarantineFiles throws them.
bool CreateFolderArchive(const TRemovalSettings& settings, const std::string& storeName, const std::string& archive,
                         const std::string& password, const std::string& infoFiles);

}  // namespace ytk
