// The process manager's list: the processes of five sources merged (the ordinary enumeration,
// the native query through the loaded and through our own system call, the owners of handles
// and windows, the rootkit-detection driver's table), each with the facts of its file from a
// cache that lives as long as the list, sorted by a column.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/system/qProcessKill.h"
#include "engine/qRemovalSettings.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/rootkits/qNativeProcessList.h"

namespace ytk {

// One row of the process list (and of the module list: Handle set, PID 0).
struct TProcessFileInfo {
  std::string Name;
  uint32_t PID = 0;
  uint64_t Handle = 0;  // a module's handle, its load address
  int32_t ModuleSize = 0;
  std::string Descr;
  std::string LegalCopyright;
  std::string MD5;
  int32_t CheckResult = -1;
  std::string File;
  int32_t Hidden = 0;  // 0 ordinary, 1 native query only, 2 our own system call only, 3 handles, windows, driver
  std::string UsedBy;
  std::string CmdLine;
  uint8_t Wow64 = 0;
  std::string Started;  // the process's start time (ProcessStartedText); empty when unread
  std::string Image;    // the image path (or bare name) as its source listed it, trimmed
};
using TProcessInfoArray = std::vector<TProcessFileInfo>;

// Where the list comes from and how a file is judged; the machine's on Windows, tests give
// their own.
class IProcessSources {
 public:
  virtual ~IProcessSources() = default;
  virtual bool IsNT() { return true; }
  virtual void Ordinary(std::vector<TProcessInfo>& list) = 0;
  virtual bool Native(TNativeProcessList& list) = 0;
  virtual bool Unhooked(TNativeProcessList& list) = 0;
  virtual bool Hidden(TNativeProcessList& list) = 0;
  virtual void ByDriver(TNativeProcessList& list) = 0;
  virtual std::string CommandLine(uint32_t pid) = 0;
  // The process's start time (ProcessStartedText); empty when it cannot be read.
  virtual std::string Started(uint32_t pid) {
    (void)pid;
    return {};
  }
  // 1 under WOW64, 0 not, -1 the process cannot be opened.
  virtual int32_t Wow64(uint32_t pid) = 0;
  virtual std::string ResolveFile(const std::string& imagePath) = 0;
  virtual void VersionTexts(const std::string& file, std::string& descr, std::string& copyright) = 0;
  virtual std::string MD5(const std::string& file) = 0;
  virtual int32_t CheckFile(const std::string& file) = 0;
  virtual bool InCatalog(const std::string& file) = 0;
  // Ends process PID only when IsIt says yes to what it is now, read through the handle it is
  // ended by (KillProcessIf); Fallback only for a process IsIt took that the system would not end.
  virtual TKillOutcome KillIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt, TProcessNow* now,
                              const std::function<bool()>& fallback) = 0;
  // The rootkit-detection driver ends the process (KillProcessByPM).
  virtual bool KillByDriver(uint32_t pid) = 0;
  virtual void Step() {}
  // The modules of a process, its executable first; empty when they cannot be read.
  virtual void Modules(uint32_t pid, std::vector<TModuleInfo>& list) = 0;
  // CopyToInfected (no question asked).
  virtual void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) = 0;
  virtual TFileFactsSource& Facts() = 0;
};
// Windows only.
IProcessSources& PlatformProcessSources();

// Appends a line's id, text and Hidden value for every line of Source whose id is not yet
// listed; the text trimmed unless that leaves nothing.
struct TMergedProcess {
  uint32_t Pid = 0;
  std::string Path;
  int32_t Hidden = 0;
};
void MergeProcessSource(std::vector<TMergedProcess>& list, const TNativeProcessList& source, int32_t hidden);

// Ascending by column: 0 Name, 2 Descr, 3 LegalCopyright, 5 File without regard to case, 1 PID
// (module rows: Handle) as a number, 4 MD5 with regard to case; any other column keeps the order.
void SortProcessInfo(TProcessInfoArray& list, int32_t column);

// The rootkit-detection driver's processes (the thread's driver object); empty when it is
// missing or not ready.
void CreateProcessListByPM(TNativeProcessList& list);
// Ends the process through the driver; false unless the driver ended it.
bool KillProcessByPM(uint32_t pid);

class TProcessModel {
 public:
  explicit TProcessModel(IProcessSources& sources) : Sources(sources) {}

  // The options page.
  bool CalcMD5 = true, CheckFiles = true, CheckWinTrust = true;
  int32_t SortColumn = 0;

  void RefreshList();
  void Sort(int32_t column) {
    SortColumn = column;
    SortProcessInfo(Processes, column);
  }
  // Changed options take effect at the next refresh.
  void ClearCache() { cache_.clear(); }
  size_t CacheSize() const { return cache_.size(); }
  // Ends the listed process only while its id still names it (IsListedProcess): the system
  // first, the driver only when the system would not end it. An id that names another process
  // now ends nothing and is logged. The list is read again.
  bool Terminate(int32_t index);
  // Whether Now is the process Row lists: the same image (for a bare name the list gave, the same
  // name; none when the list could not read it) and, when the list could read it, the same start
  // time. Neither read: never.
  bool IsListedProcess(const TProcessFileInfo& row, const TProcessNow& now);

  // "$YTK0522", "$YTK0523", "$YTK0201", "$YTK0200".
  static std::string HiddenText(int32_t hidden);
  // The grid's cell (untranslated keys in column 6).
  std::string CellText(int32_t index, int32_t column) const;

  // The modules of one process with the facts of their files (the process list's cache); the
  // caption is the id and the executable's path. Sort applies ModuleSortColumn.
  void RefreshModuleList(uint32_t pid, bool sort);
  void SortModules(int32_t column) {
    ModuleSortColumn = column;
    SortProcessInfo(Modules, column == 6 ? -1 : column);
  }
  // The module grid's cell: 0 Name, 1 handle (16 hex digits), 2 Descr, 3 copyright, 4 MD5, 5 File,
  // 6 size.
  std::string ModuleCellText(int32_t index, int32_t column) const;

  // The report's module table of the current module list; true when a line was written.
  bool AddDllsToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, bool withFrame);
  // The process table; ModuleMode 1 the modules under each process, 2 one merged module table.
  bool AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, int32_t moduleMode);
  // The PROCESS and DLL sections.
  bool AddToXMLLog(std::vector<std::string>& list, bool onlySuspiciousProcesses, bool onlySuspiciousModules);
  // Every process file not vouched for and, WithModules, every such module file but the
  // executable, unasked.
  void QuarantineUnknown(bool withModules = true);

  TProcessInfoArray Processes;
  IProcessSources& Sources;
  TProcessInfoArray Modules;
  uint32_t ModulesPid = 0;
  std::string ModulesCaption;
  int32_t ModuleSortColumn = 0;

 private:
  // The file facts of R from the cache, or read and cached; Unread is the MD5 when not computed.
  void ReadFacts(TProcessFileInfo& r, const char* unread);
  // The process row of the report.
  std::string HtmlProcessRow(const TProcessFileInfo& p) const;
  static constexpr size_t kCacheLimit = 2000;
  TProcessInfoArray cache_;
};

// One top-level window.
struct TWindowRec {
  uint64_t Handle = 0;
  std::string Title;
  uint8_t Visible = 0, Unowned = 0, Minimized = 0;
  uint32_t PID = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string ClassName;
};
using TWindowsList = std::vector<TWindowRec>;
// The window grid's cell, untranslated: 0 handle, 1 title, 2 visible, 3 place, 4 class.
std::string WindowCellText(const TWindowRec& w, int32_t column);
// The module's memory image file: <name>.mem in Folder (DumpFolder).
std::string ModuleDumpFile(const std::string& folder, const std::string& moduleFile);
// Where the memory images of modules and kernel modules go: the work folder "DMP" below the
// work folder root (GetWorkFolder, no day's folder). Creates nothing.
std::string DumpFolder(const TRemovalSettings& settings);
// Writes Image as File (in DumpFolder) over whatever has its name, the folder made as a work
// folder is: a link on the way is refused with its line, and nothing is written.
bool WriteDumpFile(const TRemovalSettings& settings, const std::string& file, const std::string& image);

}  // namespace ytk

#ifdef _WIN32
#include <memory>

#include "forms/ComCtrls.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk {

// The process window's upper half: the process grid, its buttons and options.
class TProcessView : public TManagerForm {
 public:
  explicit TProcessView(IProcessSources& sources = PlatformProcessSources());
  void Execute();
  void RefreshList();
  // The selected process handed to the self-guard driver; an information box when it took it.
  void MarkForSelfGuard();

  TManagerList& List() override { return rows_; }
  int ColumnCount() const override { return 9; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override;
  bool StateIcons() const override { return false; }
  forms::TColor RowColour(int item) const override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override;
  std::string ReportTitleKey() const override { return "$YTK1038"; }
  std::string ReportFileName() const override { return "ytk_process.htm"; }
  std::string WebSearchText(int item) override { return Model.Processes[item].Name; }

  // The lower half: the modules and top-level windows of the selected process.
  void RefreshDetails();
  void RefreshModuleList(uint32_t pid, bool sort);
  // PID 0: every top-level window.
  void RefreshWindowList(uint32_t pid);
  // The module row's item, or -1.
  int CurrentModule() const;
  // The memory image of the current module into <name>.mem in DumpFolder, after the question;
  // an error box when the process cannot be opened or nothing of the image can be read.
  void CreateDump();
  // FreeLibrary inside the process until the module is gone, after the question.
  void UnloadModule();
  void SaveModuleReport();

  TProcessModel Model;
  TWindowsList Windows;
  forms::TSpeedButton* sbTerminateProcess;
  forms::TCheckBox *cbCalkMD5Summ, *cbCheckFile, *cbCheckWinTrust;
  forms::TSplitter* Splitter1;
  forms::TPageControl* pbDetail;
  forms::TTabSheet *tsDLL, *tsWindowsList;
  forms::TPanel* Panel2;
  forms::TSpeedButton *sbRefreshDLL, *sbCopyDllToQurantine, *sbCopyAllDllToQurantine, *sbSaveDLLLog, *sbCreateDump,
      *sbVyxRepDll;
  forms::TDrawGrid *dgDLL, *dgWindowsList;
  forms::TPopupMenu* pmDLLPopUp;
  // N1 ends the selected process, as the Terminate button does.
  forms::TMenuItem *N1, *N6, *N7, *N9, *N10, *DLL1;
  // Shown only while the self-guard driver is active.
  forms::TMenuItem* pmYTKGuard1;
  forms::TSaveDialog* SaveDLLDialog;

 private:
  class TRows : public TManagerList {
   public:
    explicit TRows(TProcessModel& m) : m_(m) {}
    int32_t Count() const override { return static_cast<int32_t>(m_.Processes.size()); }
    std::string File(int32_t i) const override { return m_.Processes[i].File; }
    int32_t CheckResult(int32_t i) const override { return m_.Processes[i].CheckResult; }

   private:
    TProcessModel& m_;
  } rows_{Model};
  void BuildDetails();
  void DrawModuleCell(int col, int row, const RECT& rect, int state);
  void DrawWindowCell(int col, int row, const RECT& rect);
};

extern TProcessView* ProcessViewForm;
void ExecuteProcessView();

}  // namespace ytk
#endif
