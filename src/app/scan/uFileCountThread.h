// The file-count thread: while a scan runs it counts the files the file stage will check, so
// the window can show progress and the remaining time. It works on copies of the checked
// folders and the filters, touches no window, and reports through a callback made on its own
// thread (the window's callback posts a message).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/scan/uScanRules.h"

namespace ytk::app {

// A folder to count: with everything below it, or only its own files.
struct TCountRoot {
  std::string Folder;  // with its trailing "\"
  bool Recursive = true;
};

// One folder entry as the walk sees it.
struct TCountEntry {
  std::string Name;
  uint32_t Attributes = 0;  // FILE_ATTRIBUTE_* bits
};

class TFileCountThread {
 public:
  // False when the folder cannot be listed.
  using TLister = std::function<bool(const std::string& folder, std::vector<TCountEntry>& entries)>;
  using TReport = std::function<void(bool finished, int64_t files, int64_t entries)>;

  // Reports are made at the start, whenever a file entry leaves the count at a multiple of
  // this, and at the end.
  static constexpr int64_t kReportEvery = 300;

  TFileCountThread(std::vector<TCountRoot> roots, TScanFilter filter, TLister lister, TReport report);
  // Stops and joins.
  ~TFileCountThread();
  TFileCountThread(const TFileCountThread&) = delete;
  TFileCountThread& operator=(const TFileCountThread&) = delete;

  void Start();
  // The walk ends at its next entry; the final report still comes.
  void RequestStop() { stop_ = true; }
  // Stops and waits for the thread to end.
  void StopAndJoin();
  // The walk itself, on the calling thread (Start runs it on the thread).
  void Execute();

 private:
  void CountFolder(const std::string& folder, bool recursive);
  void Report(bool finished);
  std::vector<TCountRoot> roots_;
  TScanFilter filter_;
  TLister lister_;
  TReport report_;
  std::atomic<bool> stop_{false};
  int64_t files_ = 0, entries_ = 0;
  std::thread thread_;
};

// The walk's folder lister on Windows (FindFirstFile); natively a lister that finds nothing.
bool ListFolderEntries(const std::string& folder, std::vector<TCountEntry>& entries);

}  // namespace ytk::app
