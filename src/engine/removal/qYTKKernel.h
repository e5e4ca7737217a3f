// The removal engine: registry reference helpers (the server file of a COM class, the Winlogon
// notification packages of a file, the registrations of a class and of a browser extension),
// the quarantine store and its copy, forced deletion and deletion at restart, the secure wipe,
// and the registry clean-up after deletions. Also the computer's identity and the patching of
// the program's own code that undoes hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/qStream.h"
#include "engine/qUserScriptIntf.h"

namespace ytk {

// Deletes every Winlogon notification package whose DllName (normalised; a bare name taken in
// the system folder when the file is there) is FileName, any letter case, and logs each one
// deleted. An empty name matches nothing.
void DelWinlogonNotifyByFileName(const std::string& fileName);
// A package's DllName as a comparable path: normalised, lower-cased, a bare name completed with
// the system folder when the file lies there.
std::string NotifyDllPath(const std::string& value);
// Where the Winlogon notification packages are registered (under HKEY_LOCAL_MACHINE).
inline constexpr char kWinlogonNotifyKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
// Whether HKCR\CLSID\{CLSID} exists; CLSID without braces, trimmed; empty: False.
bool CLSIDExists(const std::string& clsid);
// The server text of a class as registered (InprocServer32, LocalServer32, LocalServer, then
// the class TreatAs names); empty when none. Callers pass Depth 1. View kKeyWow64_32Key reads the
// 32-bit classes (Wow6432Node), where a 32-bit registration's class lives.
std::string GetCLSIDFileName(const std::string& clsid, int depth, uint32_t view = 0);
// Whether a browser extension ID (with or without braces) is registered as an Explorer bar, an
// extension, a toolbar or a URL search hook, for the machine or the current user.
bool BHOExists(const std::string& bho);

// "{" + ID + "}" with each brace added only where missing; empty for a blank ID.
std::string BracedId(const std::string& id);
// Removes every registration of a class in the registry view given (0 native, kKeyWow64_32Key
// the 32-bit one): its key under HKCR\CLSID, its approval value and key, its browser-extension
// entries (DelBHO), its Active Setup component and its shared-task-scheduler value, each logged
// when deleted. Braces optional; a blank ID does nothing. The script object's DelCLSID is this.
// The lines go to Log (a level-1 log line when it is empty): a script passes its own log, which
// writes only while the script's logging is on.
using TRemovalLog = std::function<void(const std::string& line)>;
void DelCLSID(const std::string& clsid, uint32_t view = 0, const TRemovalLog& log = {});
// Removes a browser extension's Explorer bar, extension and helper-object keys and its toolbar
// and URL search hook values, for the machine and then the current user. Braces optional.
void DelBHO(const std::string& id, uint32_t view = 0, const TRemovalLog& log = {});

// ---- Computer identity ----

// The computer's NetBIOS name; empty when the system does not give it.
std::string GetLocalComputerName();
// The first IPv4 address of the computer's name, dotted; empty when it does not resolve.
std::string GetComputerIP();
// Windows only. The first IPv4 address of a host name through Winsock 1.1; empty when it does
// not resolve.
std::string ResolveFirstIPv4(const std::string& hostName);
// A stable identifier of the machine: 32 upper-case hexadecimal digits of the MD5 of the Windows
// volume's serial number in unsigned decimal ("X" when the volume cannot be asked) followed by
// the computer's name in upper case. Report headers and scripts compare it: the formula stays.
std::string GetComputerHash();
std::string ComputerHashFrom(bool serialKnown, uint32_t serial, const std::string& computerName);

// ---- Patching the program's own code ----
// The callers undo hooks in their own process while nothing else runs that code.

// Windows only. Writes the jump of JumpPatchBytes at Address: 6 bytes within rel32's reach of
// Target, else 14. The caller makes sure that many bytes may be overwritten. True when written.
bool WriteJump(void* address, const void* target);
// Windows only. WriteProcessMemory; when that fails, the system call stub of
// ZwWriteVirtualMemory taken from ntdll.dll on disk, run from a private executable copy, so a
// hook on the loaded ntdll.dll neither sees nor blocks the write. True when either path wrote.
bool HookProofWriteMemory(void* process, void* address, const void* buffer, size_t* bytesWritten, size_t size);
// Windows only. The import slot of Dll!Function (by name, both ignoring case) in a loaded module:
// where the module's code calls through. Null when the module does not import it by name.
void** FindImportSlot(void* module, const std::string& dll, const std::string& function);
// Windows only. Points the slot at Target; Previous, when given, receives what it held.
bool WriteImportSlot(void** slot, const void* target, void** previous);

// ---- Quarantine store ----
//
// Two stores of one layout, "Quarantine" and "Infected", under GetWorkFolder(Store, False): each
// entry a data file "ytk" + n (at least five digits) + ".dta" (".dte" when masked) and a side
// file of the same name with ".ini". The quarantine viewer restores Src from the data file.
// Restore never overwrites, but it creates a file wherever the side file says: the store must
// stay writable by administrators only.

// Process-wide settings, from the start-up parameters of the same names.
extern bool EncryptedQR;  // mask data files (".dte")
extern bool QrOnlyEXE;    // store only files that begin with "MZ"

// Every byte of a masked data file is the source byte XOR this. No secret: it only keeps copies
// of malware from being recognised as such on disk. Writer and restore share it.
constexpr uint8_t kQuarantineMask = 0xA5;
// Bytes per read and write of CopyStreamMasked.
constexpr size_t kQuarantineBlockBytes = 61440;
// The program version the side files name.
constexpr const char* kQuarantineYTKVer = "4.43";

// What one call did, for callers that log and fall back by the truth.
enum class TQuarantineOutcome {
  kStored,         // a verified copy and its side file were written
  kAlreadyStored,  // today's folder holds this file already
  kTrusted,        // the known-files check vouches for it
  kOwnFile,        // it lies in the program's folder
  kFiltered,       // a quarantine filter mask matches it
  kNotExecutable,  // QrOnlyEXE, and it does not begin with "MZ"
  kFailed,         // no copy could be made and verified; nothing was left in the store
};
struct TQuarantineResult {
  TQuarantineOutcome Outcome = TQuarantineOutcome::kFailed;
  std::string DataFile;  // the entry's data file (stored or already stored), full path
};

// The side file's keys, in the order they are written.
struct TQuarantineSideFile {
  std::string Src;
  std::string Infected;  // data file name without folder
  std::string Virus;     // translated reason
  std::string QDate;
  int32_t Size = 0;  // 0 when the raw-volume copy made the data file
  std::string MD5;
  std::string EncryptedMD5;  // written only when Encrypted
  std::string FileDate;
  std::string Attr;
  std::string MainAVBase;
  bool Encrypted = false;
  bool Is64 = false;
};
// The side file's text: one section "InfectedFile". CR and LF in a value become blanks, so no
// reason or path text can add keys or sections.
std::string QuarantineSideFileText(const TQuarantineSideFile& side);
// The trimmed value of Key in Section of an ini text (names in any letter case); empty when
// absent.
std::string IniTextValue(const std::string& text, const std::string& section, const std::string& key);
// "ytk00001.dta": at least five digits.
std::string QuarantineDataName(uint32_t number, bool masked);

// Where CopyStreamMasked writes.
class TOutStream {
 public:
  virtual ~TOutStream() = default;
  // False unless all Count bytes were written.
  virtual bool Write(const void* data, size_t count) = 0;
};

// Copies Count bytes from Source's position to Dest, masking every byte when Mask; Count 0 means
// the whole of Source from its start. Blocks of kQuarantineBlockBytes, one buffer. The count
// copied, or -1 when a read comes short or a write fails.
int64_t CopyStreamMasked(TStream& source, TOutStream& dest, bool mask, uint64_t count);

// Windows only. Source copied to Target (replaced), masked when Mask; Target removed again when
// the copy fails. The viewer's restore and the raw-copy path of the store use it.
bool CopyFileMasked(const std::string& source, const std::string& target, bool mask);

// Windows only. Stores a copy of the file in the store StoreName ("Quarantine" or "Infected").
// False only when a filter mask matches; the outcome says what happened.
bool CopyToInfected(const std::string& fileName, const std::string& reason, const std::string& storeName,
                    TQuarantineResult* result = nullptr);
// Windows only. "Quarantine first" of every delete command: copies the file into the
// "Quarantine" store; true only when the store holds a verified copy (made now or earlier
// today). Otherwise an error line, and the caller leaves the file where it is.
bool QuarantineBeforeDeletion(const std::string& fileName);
// Windows only. One copy; true when a verified data file and its side file were written.
bool CopyToStorageFolder(const std::string& fileName, const std::string& reason, const std::string& storeName,
                         bool is64View, TQuarantineResult* result = nullptr);
// The raw-volume copy the store falls back to for a file it cannot read (DirectCopyFile);
// tests replace it.
using TQuarantineRawCopy = bool (*)(const std::string& source, const std::string& target);
extern TQuarantineRawCopy QuarantineRawCopy;

// ---- Forced deletion ----

// Process-wide: a file could only be scheduled for deletion at the next restart.
extern bool RebootNeeded;
// Process-wide: DeleteInfectedFile first copies the file to the "Infected" store.
extern bool CopyDeletedToInfected;

// What deletion asks of the file system: the real one on Windows, fakes in tests.
class IRemovalFileSystem {
 public:
  virtual ~IRemovalFileSystem() = default;
  virtual bool Exists(const std::string& name) = 0;  // as a file or folder
  virtual bool SetAttributes(const std::string& name, uint32_t attributes) = 0;
  virtual bool Delete(const std::string& name) = 0;
  // Sets an access list on the object itself (a link or junction is not followed) that gives
  // the administrators and SYSTEM full control and nobody else anything, taking ownership when
  // needed; Saved receives the descriptor it had.
  virtual bool ResetSecurity(const std::string& name, std::string* saved) = 0;
  virtual bool RestoreSecurity(const std::string& name, const std::string& saved) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Registers the name for deletion at the next restart.
  virtual bool ScheduleDelete(const std::string& name) = 0;
};
// The real file system on Windows; natively an empty one, where no file exists.
IRemovalFileSystem& RemovalFileSystem();
// Replaces it for tests; null restores the default. Answers the previous override.
IRemovalFileSystem* SetRemovalFileSystem(IRemovalFileSystem* fs);

// The name with its extension replaced by Ext, or Ext added when it has none.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// Deletes the file whatever its attributes or access list; when it still cannot go, schedules
// it for the next restart, moves it aside to its ".bak" name (scheduled too) and sets
// RebootNeeded. True when deleted, or moved aside with its deletion at restart registered. When
// no restart entry for the name it has now could be made, an error line and False, and
// RebootNeeded is left as it was. A missing file answers False, and nothing is scheduled.
// Winlogon notification packages naming the file are removed in every case. Never raises.
bool ForceDeleteFile(const std::string& fileName);
// Registers an existing file for deletion at the next restart; true when registered.
bool DeleteOnReboot(const std::string& fileName);
// The Windows 9x form of DeleteOnReboot (a restart file of plain lines, unreachable on 64-bit
// Windows): "NUL=" + FileName directly below the first "[rename]" line (any letter case and
// blanks), so the newest entry comes first; without one, both lines are appended.
void AddWininitDeleteLine(std::vector<std::string>& lines, const std::string& fileName);

// Windows only. Deletes a file found infected: copies it to the "Infected" store when
// CopyDeletedToInfected (and does nothing more when that copy fails and the file is there),
// records it in DeletedFilesList (once, any letter case), forces its deletion and runs the cure
// script ScriptID (0 or -1: none) through the thread's script object with the file's name.
// UnregisterDll never loads the file. The result of ForceDeleteFile.
bool DeleteInfectedFile(const std::string& fileName, const std::string& reason, int32_t scriptId, bool unregisterDll);

// ---- Secure wipe ----

// The command as run: upper case, without blanks.
std::string CleanWipeCommand(const std::string& command);
// The bytes of a "B(" list: hexadecimal items separated by commas, each giving its low byte,
// a non-hexadecimal item 0x00. An empty list gives no byte.
std::string WipePatternBytes(const std::string& list);
// The pattern repeated as many whole times as fit 2048 bytes; a pattern longer than that cut to
// 2048, so that every pass ends.
std::string WipePatternBlock(const std::string& pattern);
// The cluster size the "A" and "Z" steps use: below 512 (or unknown, 0) 1024, above 51200 51200.
uint32_t ClampWipeCluster(uint64_t bytes);
// The size after "A" (grow to the cluster's end, a whole cluster more when on a boundary) and
// the size and write position of "Z" (zeros from the last byte to one short of the boundary).
uint64_t WipeGrowSize(uint64_t size, uint32_t cluster);
void WipeZeroTail(uint64_t size, uint32_t cluster, uint64_t* position, uint64_t* count);
// A random name for "Y": letters "A" to "W", as many as CurrentName has characters (at least
// 30), then "." and three letters. Next draws an index below its argument.
std::string WipeRandomName(size_t currentNameLength, uint32_t (*next)(uint32_t bound));

// Windows only. Destroys the file step by step as the command prescribes (letters 0 1 5 6 R B N
// K A Z C T F D X E P S Y, others skipped); an empty command is ForceDeleteFile. False when an
// "E" step finds the file gone or a "B" list is malformed, else true. A reparse point or a file
// with more than one hard link is never overwritten: only its name is deleted.
bool DeleteFileSecure(const std::string& fileName, const std::string& command);

// ---- Registry clean-up after deletions ----

// The steps of the clean-up that other parts of the program supply, set at start-up: the print
// monitors and providers of the investigation subsystem's list, and the run of the clean-up
// database "exc" through the repair wizard's engine (check and fix level 2, with its own backup,
// every script, over the deleted files). A step left unset is skipped with a debug line.
struct TSysCleanHooks {
  std::function<void(const std::vector<std::string>& files)> DeletePrintExtensions;
  std::function<void(const std::vector<std::string>& files, const THostCommandHandler& commands,
                     const TSetupTextHandler& setup)>
      RunCleanupDatabase;
};
extern TSysCleanHooks SysCleanHooks;

// The backup ID of the clean-up's records, and the stem of its backup files.
inline constexpr const char* kSysCleanBackupID = "SYSCLEAN";

struct TCLSIDMatch {
  std::string ClassKey;  // the key name under CLSID, as listed
  uint32_t View = 0;     // the registry view it was found in
};
// The classes whose InprocServer32, LocalServer32 or LocalServer default value (a leading quote
// removed, trimmed, normalised) is one of Files, letter case aside: once per equal entry, in the
// native view and, on a 64-bit Windows, in the 32-bit one, where the system folder is SysWOW64.
// Each match is written to the debug log.
std::vector<TCLSIDMatch> FindCLSIDsByFiles(const std::vector<std::string>& files);

// Removes the registry references to deleted files (full paths): the COM classes they serve,
// their autorun entries and Winlogon notification packages, on the NT family the keys of the
// services they are the image of, their Winsock name-space and protocol entries and their print
// extensions; then runs the clean-up database. Every change is first recorded in a backup file
// of its own, "sysclean_N.zbk" in BackupFolder (with its closing separator; empty: today's
// Backup work folder), under the ID kSysCleanBackupID; a change that cannot be backed up is not
// made, and when no backup can be written at all nothing is done. An error ends the remaining
// steps with one level-10 line. False for an empty list or when no backup could be written;
// BackupFile receives the file's name (emptied again when nothing was changed).
bool ExecuteSysClean(const std::vector<std::string>& files, const THostCommandHandler& commands,
                     const TSetupTextHandler& setup, const std::string& backupFolder = {},
                     std::string* backupFile = nullptr);

}  // namespace ytk
