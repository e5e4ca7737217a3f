// The scan run of the main window: databases, header, the nine stages over the checked drives
// and folders, the summary; the folder walk and the single-file check every stage shares.
// Runs on the GUI thread and stays responsive by pumping messages; Stop and Pause reach it
// through the engine context's flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/uFileCountThread.h"
#include "app/uScanRules.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "forms/ComCtrls.h"

namespace ytk::app {

class TMain;

// The file-count thread's report, posted to the main window: wParam finished, lParam files.
constexpr unsigned kFileCountMessage = 0x8000 + 21;  // WM_APP + 21

class TScanRun {
 public:
  explicit TScanRun(TMain& main);

  // The whole run (the Start button).
  void Start();
  // Clears the pause flag and sets the stop flag.
  void Stop();
  // Toggles the pause flag; the pause button shows it.
  void Pause();
  void LockScanControls(bool locked);

  bool ScanTreeNode(forms::TTreeNode* node, bool treat);
  // True when the listing ran to its end.
  bool ScanDirectory(const std::string& folder, bool treat, bool recursive);
  // -1 not checked, else 0 clean, 1 detected, 2 suspicious.
  // ProcessId: the running process whose image the file is (0 none); a detection ends it when
  // treatment is on.
  int ScanFile(const std::string& file, bool treat, const TYTKArcInfoArray* chain, bool isStream,
               uint32_t processId = 0);
  void OnUnpackedItem(const TYTKArcInfoArray& chain);
  bool OnFilterUnpackedItem(const std::string& itemName) const { return Filter.PassesItem(itemName); }
  // The window's once-a-second refresh: counters, progress, remaining time, tray hint, title.
  void Tick(uint32_t nowTick);
  // The count thread's report, on the GUI thread.
  void OnFileCountProgress(bool finished, int64_t files);

  // The answer for a detection whose category says "ask": 0 log, 1 delete, 10 stop.
  std::function<int(const std::string& file, const std::string& threat)> AskDeleteMode;
  int32_t ScanSleepMs = 0;  // a pause before every file (slows a run down for tests)
  TScanFilter Filter;
  int32_t ArchiveItemsChecked = 0;
  int32_t ExtraItemsDone = 0;
  int32_t MessagePumps = 0;  // how often the folder walk processed messages
  int64_t ScanTotalEstimate = 0;  // files the count thread found so far
  bool FileCountFinished = false;

 private:
  void Pump();
  void WriteHeader();
  void ScanStage2(bool treat);
  void ScanStage3(bool treat);
  void NotInThisBuild();
  void StartFileCount();
  void ReleaseFileCount();
  void ShowProgress();
  std::unique_ptr<TFileCountThread> fileCount_;
  TMain& m_;
};

}  // namespace ytk::app
