// The file-count thread.
#include "app/scan/uFileCountThread.h"

#include <exception>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include "core/files/qNameFile.h"
#endif

namespace ytk::app {

namespace {

constexpr uint32_t kDirectory = 0x10, kDevice = 0x40, kReparsePoint = 0x400;

struct StopWalk {};

}  // namespace

TFileCountThread::TFileCountThread(std::vector<TCountRoot> roots, TScanFilter filter, TLister lister, TReport report)
    : roots_(std::move(roots)), filter_(std::move(filter)), lister_(std::move(lister)), report_(std::move(report)) {}

TFileCountThread::~TFileCountThread() { StopAndJoin(); }

void TFileCountThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TFileCountThread::StopAndJoin() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TFileCountThread::Report(bool finished) {
  if (!report_) return;
  try {
    report_(finished, files_, entries_);
  } catch (...) {
    // The window's trouble is not the walk's.
  }
}

void TFileCountThread::Execute() {
  files_ = entries_ = 0;
  Report(false);
  try {
    for (const TCountRoot& r : roots_) {
      if (stop_) break;
      CountFolder(r.Folder, r.Recursive);
    }
  } catch (...) {
    // A stop or any failure ends the walk quietly.
  }
  Report(true);
}

void TFileCountThread::CountFolder(const std::string& root, bool recursive) {
  // Folders still to list, kept here rather than on the thread's stack: a tree thousands of
  // levels deep must not end the process. Only the count matters, not the order.
  std::vector<std::string> pending{root};
  std::vector<TCountEntry> entries;
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    if (!lister_ || !lister_(folder, entries)) continue;
    for (const TCountEntry& e : entries) {
      ++entries_;
      if (stop_) throw StopWalk();
      if (!(e.Attributes & kDirectory)) {
        if (filter_.Passes(e.Name)) ++files_;
        if (files_ % kReportEvery == 0) Report(false);
      } else if (recursive && !(e.Attributes & (kDevice | kReparsePoint)) && e.Name != "." && e.Name != "..") {
        pending.push_back(folder + e.Name + "\\");
      }
    }
  }
}

bool ListFolderEntries(const std::string& folder, std::vector<TCountEntry>& entries) {
  entries.clear();
#ifdef _WIN32
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(folder + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  do entries.push_back({NameFromWide(fd.cFileName), fd.dwFileAttributes});
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
#else
  (void)folder;
  return false;
#endif
}

}  // namespace ytk::app
