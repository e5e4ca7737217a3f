// Start-up parameters and profiles: the command-line splitter, the parameter list with its
// replacement rules, the Boolean reading of values, and the key table that applies parameters
// to the main window's settings and the process-wide options, and writes them back as profile
// lines. Portable: the window is reached through TStartTarget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ytk::app {

// Splits a command line as the program's parameters are read: characters up to a blank
// separate, double quotes group (blanks included) and are removed, a backslash is an ordinary
// character ("C:\My Dir\" stays one folder). Item 0 is the program; "" gives an empty item.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One item of a child's command line: an item that is empty or holds a blank or a double quote
// is put in double quotes. The splitter has no escape, so no item can carry a quote: quotes in
// the item are dropped, as they would be had the user typed it.
std::string QuoteParam(const std::string& item);

// Ordered parameter items: "key=value" or a plain path. Keys are matched without regard to
// letter case and end at the first "="; values are kept as stored.
class TParamList {
 public:
  TParamList() = default;
  explicit TParamList(std::vector<std::string> items) : Items(std::move(items)) {}
  // The value of the first item with Key; empty when none.
  std::string Value(std::string_view key) const;
  // Replaces the first item with Key by "key=value", or appends it; an empty value deletes the
  // first item with Key.
  void Write(const std::string& key, const std::string& value);
  // The start-up rule: a plain item is trimmed and appended; a keyed item replaces the value of
  // an earlier one in place (an empty value deletes it) or is appended trimmed. The scan-area
  // keys (SCAN, NOSCAN, SCANFILE) name one place each, so every one of them is kept.
  void AddParam(const std::string& item);
  std::vector<std::string> Items;

 private:
  int Find(std::string_view key) const;
};


// The start-up parameter list: the program's own profile first, then the arguments from left to
// right, a profile argument contributing its lines at its place.
class TParamCollector {
 public:
  // Reads a profile once (names compared without regard to case), each line through AddParam;
  // a missing or unreadable file is skipped and not recorded.
  void LoadProfile(const std::string& fileName);
  // An argument that begins with "PROFILE" (trimmed, any case) loads the profile named after
  // its first "="; any other goes through AddParam.
  void AddArgument(const std::string& arg);
  TParamList Params;
  std::vector<std::string> LoadedProfiles;
  // Profiles a PROFILE argument named that could not be read (missing, a folder, too large), in
  // order; the program's own profile is optional and never listed.
  std::vector<std::string> UnreadProfiles;
};

// Trimmed and upper-cased: "Y", "1", "YES", "ДА" or an integer above 0 give true; "N", "NO",
// "НЕТ" or the integer 0 false; anything else (empty, "TRUE", "-1") the default.
bool ParseBool(std::string_view text, bool def);
std::string BoolToYN(bool v);

// The window's check boxes, switches and choices that the keys set.
enum TStartCheck : int {
  scCheckProcess, scEvSysCheck, scEvSysIPU, scCheckArchives, scIncludeFiles, scExcludeFiles,
  scInfected, scQuarantine, scExtEv, scCheckRootKit, scAntiRootKitSystemUser,
  scAntiRootKitSystemKernel, scCheckNTFSStream, scCheckLSP, scAutoRepairLSP, scKeyloggerSearch,
  scSearchTrojanPorts, scAutoFixSysProblems, scExtFileDelete, scRepGood, scRepGoodCheck,
  scDeleteVirus, scExtractArchiveItems, scShortLog, scCheckCount
};
enum TStartNumber : int {
  snMaxArcSize, snFileTypes, snEvLevelPosition,
  snModeVirus, snModeAdvWare, snModeSpy, snModePornWare, snModeRiskWare, snModeHackTools,
  snNumberCount
};
enum TStartText : int { stIncludeFiles, stExcludeFiles, stTextCount };

// Process-wide options outside the window's controls. ApplyParams changes only what the keys
// name; the caller reads them from and writes them to their owners around it. "DEBUG" sets the
// core debug switch itself, so the debug lines of the same list follow it.
struct TStartOptions {
  bool QrOnlyEXE = false, EncryptedQR = false, SaveIPToLog = false;
  bool XMLBase64Mode = false, ScanYTKFolders = false, ComputerNameLevel = false;
  bool AnonymousMode = false, KeepArchive = false, SHA1 = false, SignCheck = false;
  bool VirtualStore = false;
  std::string ArcDefPWD, KHM, QuarantineBaseFolder, TempFolder;
  int32_t WinTrustLevel = 1, GoodCheckMode = 11, HiddenMode = 0, ScanSleepMs = 0;
  // SCAN= and SCANFILE= items that named nothing the scan can check: the run ends with code 3.
  int32_t MissingScanTargets = 0;
  uint32_t RegistryExtraAccess = 0;
  // Actions a key asks for (unset: not asked).
  std::optional<bool> BackupEnabled;        // "BE"
  std::optional<bool> Wow64Redirection;     // "X64R": a no-op for a 64-bit process
  std::optional<int> PriorityClass;         // -1 idle, 1 high
  std::optional<std::string> SpoolLogFile;  // set by whole-list applications: "" ends spooling
  bool TempFolderSet = false;               // TempFolder given: create it, tell the unpacker
  std::string ProgramDir;                   // with its "\"; where a bare SpoolLog name goes
};

// What became of a scan-area or scan-file item.
enum class TScanTarget {
  kTaken,      // checked, unchecked or listed
  kMissing,    // no such folder or file
  kWrongKind,  // a file where a folder is meant, or a folder where a file is
  kNotInTree,  // a folder the scan-area tree cannot reach
};

// What the keys act on: the main window's settings and scan area. Tests give a fake.
class TStartTarget {
 public:
  virtual ~TStartTarget() = default;
  virtual bool GetCheck(TStartCheck c) const = 0;
  virtual void SetCheck(TStartCheck c, bool v) = 0;
  virtual int32_t GetNumber(TStartNumber n) const = 0;
  virtual void SetNumber(TStartNumber n, int32_t v) = 0;
  virtual std::string GetText(TStartText t) const = 0;
  virtual void SetText(TStartText t, const std::string& v) = 0;
  // Checks every drive of the kinds asked for.
  virtual void SelectDrives(bool hdd, bool cdrom, bool fdd) = 0;
  virtual TScanTarget SetTreePath(const std::string& path, bool checked) = 0;
  virtual TScanTarget AddScanFile(const std::string& path) = 0;
  // Folders of the scan area checked with everything below them, in tree order (no trailing
  // "\" needed).
  virtual std::vector<std::string> CheckedFolders() const = 0;
};

// The start-up list (the program's profile, the command line and its PROFILE= files) applies
// "MiniLog", "SpoolLog", "ExtUpdates" and "UAC_VirtualStore" also when absent (they switch off);
// what comes over it later (an appended script's parameter block, a profile loaded from the
// menu, a settings text sent by a script) changes only the keys it names.
enum class TApplyMode { WholeList, NamedKeysOnly };

// The longest pause SleepScanTime may ask for before each item, in milliseconds: a larger value
// is cut to it with a log line (a run of a few thousand files still ends within hours).
constexpr int32_t kMaxScanSleepMs = 1000;

// Applies every known key in the order of the key table. Unknown keys and values that do not
// parse get a log line (Log) and change nothing; a scan area or file that is not there gets an
// error line (Log as well) and counts in MissingScanTargets.
void ApplyParams(const std::vector<std::string>& items, TStartTarget& target, TStartOptions& options,
                 TApplyMode mode, const std::function<void(const std::string&)>& log = nullptr);

// Appends the current settings as profile lines. The profile format holds only these keys: the
// debug switch, hidden mode, options and the extra scan files are not saved.
void SaveParams(const TStartTarget& target, std::vector<std::string>& lines);

// True for the keys ApplyParams knows and for the keys the start-up stage and the window read
// themselves (LANG, YG, PROFILE, NewDsk, RUN, SCRIPT).
bool IsKnownParamKey(std::string_view key);

}  // namespace ytk::app
