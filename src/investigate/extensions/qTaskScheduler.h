// The scheduled task list: version-1 jobs through the scheduler's COM interface, then the
// version-2 task files of the tasks folder; one entry per file a command names. It shows
// nothing; the scheduled task manager shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/autoruns/qParserAR.h"
#include "investigate/frame/qExtensionList.h"

namespace ytk {

struct TTaskSchedulerJob {
  std::string JobName;     // the job file's or task file's name
  std::string TaskFolder;  // version 2: the task file's folder with its separator
  std::string FileName;
  std::string Parameters;
  int32_t Status = 0;  // version 1: the scheduler's status code
  std::string Descr, LegalCopyright;
  int32_t CheckResult = -1;
  int32_t JobKind = 0;  // 0 version-1 job, 2 version-2 task file
  std::string FullCmd;
  bool Enabled = true;  // a task's Settings\Enabled
};
using TTaskSchedulerJobInfoArray = std::vector<TTaskSchedulerJob>;

// What a version-1 job tells through the scheduler.
struct TV1JobFacts {
  std::string Application, Parameters;
  int32_t Status = 0;
};

// The Task Scheduler 1.0 service and object; the platform's on Windows, none natively.
class TTaskSchedulerApi {
 public:
  virtual ~TTaskSchedulerApi() = default;
  // StartTaskScheduler: 0 when the scheduler runs.
  virtual uint32_t StartScheduler() = 0;
  virtual bool HasScheduler() const = 0;
  // The scheduler object, once; its HRESULT.
  virtual int32_t CreateScheduler() = 0;
  // Every job name; the HRESULT of the enumeration.
  virtual int32_t EnumJobs(std::vector<std::string>& names) = 0;
  virtual int32_t ActivateJob(const std::string& name, TV1JobFacts& facts) = 0;
  virtual bool DeleteJob(const std::string& name) = 0;
};
std::unique_ptr<TTaskSchedulerApi> PlatformTaskSchedulerApi();

// One Exec action of a version-2 task file: what the scheduler starts, as the file has it.
struct TTaskAction {
  std::string Command, Arguments;
  bool Enabled = true;  // the task's Settings\Enabled
};

// Task files larger than this are no task files.
constexpr uint64_t kMaxTaskFileBytes = 1u << 20;
// Folders below the tasks folder read at most.
constexpr int kMaxTaskFolderDepth = 16;

class TTaskSchedulerJobs : public TExtListOf<TTaskSchedulerJob> {
 public:
  // Parser: the command-line rules (the thread's); Api null: the platform's.
  TTaskSchedulerJobs(TParserAR& parser, std::unique_ptr<TTaskSchedulerApi> api = nullptr,
                     TManagerSystem& sys = PlatformManagerSystem());

  // The version-2 tasks folder with its separator: the system folder's "Tasks\" unless set.
  std::string TasksFolder;
  // Where version-1 job files live, for the report's delete link.
  std::string JobsFolder;
  std::function<bool(const std::string&)> DeleteFileFn;

  void Refresh();
  void ReadV1Jobs();
  void ReadV2Tasks();
  int32_t InitScheduler();
  void ScanTaskFolder(const std::string& folder, int depth = 0);
  void ReadTaskXmlFile(const std::string& folder, const std::string& name);
  // Splits the entry's command into files and appends one entry per file.
  void AddJob(const TTaskSchedulerJob& entry);
  bool DeleteJob(const TTaskSchedulerJob& e);
  bool Delete(const TTaskSchedulerJob& e) { return DeleteJob(e); }
  // Jobs and tasks are listed as they are; this list switches nothing.
  bool SetEnabled(TTaskSchedulerJob&, bool) { return false; }
  int32_t State(int32_t) const override { return -1; }
  // 0 for a disabled job or task, else 1.
  static int32_t GetStatus(const TTaskSchedulerJob& e);
  // The job's own file.
  std::string JobFile(const TTaskSchedulerJob& e) const;

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown() { CopyUnknown("$YTK0968"); }
  void CopyToQuarantine(int32_t i) { TExtListOf<TTaskSchedulerJob>::CopyToQuarantine(i, "$YTK0968"); }

  TParserAR& Parser;
  std::unique_ptr<TTaskSchedulerApi> Api;
};

// Appends every file below Folder to Out, full paths, sub-folders first; links and junctions are
// not entered, and the walk stops kMaxTaskFolderDepth folders deep.
void ListTaskFiles(const std::string& folder, std::vector<std::string>& out, int depth = 0);
// The Exec actions of the task file at Path, in document order; none for a file that is no task
// file (not UTF-16 with its byte-order mark, larger than kMaxTaskFileBytes, no Task or Actions).
std::vector<TTaskAction> ReadTaskFileActions(const std::string& path);
// The command line an action runs: its program, a blank and its arguments, when it has them.
std::string TaskActionCommand(const TTaskAction& a);

// The message key of a Task Scheduler status or error code; empty for another code.
std::string TaskErrorText(int32_t code);
// The scheduler running: 0, else the Win32 error (Windows; natively always an error).
uint32_t StartTaskScheduler();

}  // namespace ytk
