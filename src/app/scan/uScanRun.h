// The scan run of the main window: databases, header, the nine stages over the checked drives
// and folders, the summary; the folder walk and the single-file check every stage shares.
// Runs on the GUI thread and stays responsive by pumping messages; Stop and Pause reach it
// through the engine context's flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scan/uFileCountThread.h"
#include "app/scan/uScanRules.h"
#include "core/files/qFileIdentity.h"
#include "engine/qUserScriptIntf.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "forms/ComCtrls.h"

namespace ytk {
class TLSPManager;
class TScanFile;
}

namespace ytk::app {

class TMainWindow;

// Waits up to Milliseconds on the window's thread while its messages are handled, so that the
// Stop button is seen; ends at once when the stop flag is set.
void WaitAnsweringWindows(int32_t milliseconds);

// The file-count thread's report, posted to the main window: wParam finished, lParam files.
constexpr unsigned kFileCountMessage = 0x8000 + 21;  // WM_APP + 21

class TScanRun {
 public:
  explicit TScanRun(TMainWindow& main);

  // The whole run (the Start button).
  void Start();
  // Clears the pause flag and sets the stop flag.
  void Stop();
  // Toggles the pause flag; the pause button shows it.
  void Pause();
  void LockScanControls(bool locked);

  bool ScanTreeNode(forms::TTreeNode* node, bool treat);
  // A folder the parameters left partly checked (NOSCAN= of a subfolder of a checked folder):
  // while it stays partly checked its own files are scanned with its checked subfolders. A
  // folder the window leaves partly checked is not: it scans only what is checked below it.
  void KeepOwnFiles(const std::string& folder);
  bool KeepsOwnFiles(const std::string& folder) const;
  // True when the listing ran to its end.
  bool ScanDirectory(const std::string& folder, bool treat, bool recursive);
  // -1 not checked, else 0 clean, 1 detected, 2 suspicious.
  // ProcessId: the running process whose image the file is (0 none); a detection ends it when
  // treatment is on.
  int ScanFile(const std::string& file, bool treat, const TYTKArcInfoArray* chain, bool isStream,
               uint32_t processId = 0);
  // Scans every named data stream of a file or folder; silent when the system cannot list them.
  void ScanNTFSStreams(const std::string& path, bool treat);
  // "not checked: <name>" for a folder that could not be listed or a file that could not be
  // read, counted, and the run no longer ends clean.
  void NotChecked(const std::string& name, const char* key = "$YTK5000 ");
  // Stage 6: the listening ports the ports base marks as malware's.
  void ScanTrojanPorts();
  void OnUnpackedItem(const TYTKArcInfoArray& chain);
  bool OnFilterUnpackedItem(const std::string& itemName) const { return Filter.PassesItem(itemName); }
  // The window's once-a-second refresh: counters, progress, remaining time, tray hint, title.
  void Tick(uint32_t nowTick);
  // The count thread's report, on the GUI thread.
  void OnFileCountProgress(bool finished, int64_t files);

  // The answer for a detection whose category says "ask": 0 log, 1 delete, 10 stop.
  std::function<int(const std::string& file, const std::string& threat)> AskDeleteMode;
  int32_t ScanSleepMs = 0;  // a pause before every file (slows a run down for tests)
  // What the database-script stages and the clean-up after deletions send their host commands
  // and settings texts to (the main window's handlers); empty: nobody listens.
  THostCommandHandler HostCommands;
  TSetupTextHandler SetupText;
  // The Winsock catalogues stage 4 checks; tests point the manager at a scratch tree.
  std::function<std::unique_ptr<TLSPManager>()> NewLSPManager;
  // The stream listing of an open file (the system's stream query); tests replace it. 1 listed
  // into Info, 0 nothing to list for this file, -1 the system cannot list streams at all.
  std::function<int(void* file, std::string& info)> QueryStreams;
  // 0 while the file stages drive the progress bar, 1 once the script stages do.
  int ProgressTag = 0;
  TScanFilter Filter;
  int32_t ArchiveItemsChecked = 0;
  int32_t ProcessItemsChecked = 0;  // running images and modules among the items checked
  // How often an unattended run logs how far it got (folders, files, finds).
  uint32_t UnattendedProgressMs = 60000;
  int32_t NotCheckedCount = 0;  // files and folders the walk could not read
  // Scan areas the parameters named that were not there: the next scan fails for them (exit
  // code 3 unless a threat is found), and only that one.
  int32_t MissingTargets = 0;
  int32_t ExtraItemsDone = 0;
  int32_t MessagePumps = 0;  // how often the folder walk processed messages
  int64_t ScanTotalEstimate = 0;  // files the count thread found so far
  bool FileCountFinished = false;

 private:
  void Pump();
  void WriteHeader();
  void ScanStage2(bool treat);
  void ScanStage3(bool treat);
  void RunStages4To9();
  // No folder of the scan area is checked and no file is named for the run.
  bool NothingToScan() const;
  void ScanLSP();
  // Stages 7 and 8: the pause button usable while the scripts run.
  void ScriptStage(const std::function<void()>& run);
  void StartFileCount();
  void ReleaseFileCount();
  void ShowProgress();
  // The window's settings every file's check reads, taken once per file stage: the controls
  // are locked while a run goes, and asking the windows for them per file cost more than many
  // a file's scan.
  struct TFileScanSettings {
    bool CheckArchives = false;
    bool LimitArchiveSize = false;
    int64_t MaxArchiveBytes = 0;
    bool Streams = false;
    bool ExtEv = false;
    bool RepGood = false;
    bool RepGoodCheck = false;
    int HeuristicLevel = 0;
  };
  TFileScanSettings ReadFileScanSettings() const;
  // Holds the settings for the stage it spans; a check outside any stage reads them itself.
  class SettingsScope {
   public:
    explicit SettingsScope(TScanRun& run) : run_(run) {
      run_.settings_ = std::make_unique<TFileScanSettings>(run.ReadFileScanSettings());
    }
    ~SettingsScope() { run_.settings_.reset(); }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

   private:
    TScanRun& run_;
  };
  TFileScanSettings Settings() const { return settings_ ? *settings_ : ReadFileScanSettings(); }
  std::unique_ptr<TFileScanSettings> settings_;
  std::vector<std::string> ownFilesFolders_;  // of KeepOwnFiles, each with its separator
  std::unique_ptr<TFileCountThread> fileCount_;
  bool streamsUnavailable_ = false;  // said once per run
  bool notOpened_ = false;           // the last ScanFile could read the file neither way
  // While the items of a file on disk are checked: that file, held open, and its identity once
  // a finding in it asked for it.
  TScanFile* outerFile_ = nullptr;
  TFileIdentity outerId_;
  bool outerAsked_ = false;
  uint32_t lastTick_ = 0;            // of the previous timer tick; 0 before the run's first
  int64_t pausedMs_ = 0;             // of this run, counted tick by tick while paused
  int64_t foldersEntered_ = 0;       // of this run's file stage
  uint32_t lastProgressLine_ = 0;    // tick of the last progress line of an unattended run
  static constexpr uint64_t kItemRefreshMs = 50;
  // A file to be unpacked up to this size is read whole by its check, and its reader reads
  // from there.
  static constexpr uint64_t kWholeScanReadBytes = 1u << 20;
  uint64_t lastItemRefresh_ = 0;  // when an archive item last pumped
  // Panel 0: the folder or archive item in hand.
  TThrottledText status_;
  uint64_t lastProgress_ = 0;     // when the file check last set the progress bar
  TMainWindow& m_;
};

}  // namespace ytk::app
