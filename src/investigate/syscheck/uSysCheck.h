// The system-check report: one page and its XML twin gathering the managers' tables in a fixed
// order, the suspicious files with the scan log and the cure-script boxes, optionally zipped.
// The dialog's choices are the fields of TSysCheckOptions; the machine's facts, the wizard runs
// and the files the writer saves go through TSysCheckHost so the report runs natively too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/report/qReportFileFacts.h"
#include "engine/qUserScriptIntf.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

// The dialog's check boxes and the three fields only the script entry sets.
struct TSysCheckOptions {
  bool Process = true, ProcessLib = true;
  int32_t ProcessMode = 1;  // 0 modules under each process, 1 one merged module table
  bool Service = true;
  int32_t ServiceMode = 0;  // 0 the services window's first state choice, 1 all
  bool KernelModules = true, Autorun = true, SPI = true, OpenPorts = true, IEExt = true, ExplorerExt = true,
       PrintExt = true, TaskScheduler = true, Hosts = true, Protocols = true, DPF = true, CPL = true, AS = true,
       ExtCheck = true, Share = false, NetDiag = false;
  bool HideGoodFiles = true, AddLastLog = true, ZipArchive = false, AddScript = true, XMLRep = true;
  int32_t XmlFilterMode = 0;  // 0/10 as HideGoodFiles, 1/11 all items, 2/12 only those not vouched for
  bool Utf8Html = false, Utf8Xml = false;
  bool Section(TSysCheckSection s) const;
};

struct TSysCheckSectionRow {
  TSysCheckSection Id;
  const char* Name;      // in "SysCheck: <name> not available in this build"
  const char* Progress;  // the progress message
  const char* Title;     // the title line
};
const std::vector<TSysCheckSectionRow>& SysCheckSections();

// The facts the XML root tag names.
struct TSysCheckMachine {
  std::string LogDate;  // "DD.MM.YYYY HH:NN:SS"
  std::string WinDir;   // with its trailing "\"
  uint32_t MajorVersion = 0, MinorVersion = 0, BuildNumber = 0;
  std::string ProductName, CSDVersion, ProfileDir, Session, Domain;
  int32_t BootMode = 0;
  bool Is64BitWindows = false, IsAdmin = false, IsSRDisabled = false, IsNT = true;
  std::string MainDBDate, CompHash, IP;
  uint32_t AnsiCodePage = 1251;  // the XML declaration names it
};

// What the writer needs of the program; the platform's on Windows, tests give their own.
struct TSysCheckHost {
  std::function<TSysCheckMachine()> Machine;
  // The manager of a section; null: not built, the section only logs and steps on.
  std::function<std::unique_ptr<TReportSection>(TSysCheckSection, const TSysCheckOptions&)> NewSection;
  // ExecuteWizard(db, 3, 0, handlers, backup on, every script).
  std::function<void(const std::string& db, const THostCommandHandler&, const TSetupTextHandler&)> RunWizard;
  std::function<void()> ProcessMessages;
  // The dialog's progress bar.
  std::function<void(int32_t position, int32_t max)> ProgressBar;
  std::function<bool(const std::string& file, const std::string& bytes)> WriteFile;
  std::function<void(const std::string& file)> RemoveFile;
  // The file facts of the suspicious-files rows; null: the platform's.
  std::function<TFileFactsSource*()> Facts;
};
TSysCheckHost& SysCheckHost();
// The program's own host (Windows); natively one without managers and wizards that writes files.
TSysCheckHost PlatformSysCheckHost();
// The table of the managers built so far: null for a section whose manager is not built.
std::unique_ptr<TReportSection> NewReportSection(TSysCheckSection id, const TSysCheckOptions& options);
// The processes section over Sources: the module mode and the XML filters from the options.
class IProcessSources;
std::unique_ptr<TReportSection> NewProcessReportSection(IProcessSources& sources, const TSysCheckOptions& options);

// Process-wide, from the start-up parameter SaveIPToLog: the root tag carries the address.
extern bool SysCheckSaveIPToLog;

// The page of FileName, the XML beside it (".xml") and the archive (".zip") as the options say.
// A stop before a section writes nothing. Raises what a section or a save raises. True when
// this run wrote the page (what is at FileName otherwise is an older page).
bool WriteSysCheckReport(const TSysCheckOptions& options, const std::string& fileName, bool addScript,
                         const TSetupTextHandler& settings, const THostCommandHandler& commands);

// The report without the dialog: sections from CheckMode's bits, the options from ReportParams'
// bits; exceptions end in a debug line.
void ExecuteSysCheckScript(const std::string& fileName, uint32_t checkMode, bool scanAllServices,
                           uint32_t reportParams, const TSetupTextHandler& settings,
                           const THostCommandHandler& commands);

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk {

// The report's dialog: sections and options as check boxes, Start asks for the page's name.
class TSysCheck : public forms::TForm {
 public:
  TSysCheck();
  bool Execute(const TSetupTextHandler& settings, const THostCommandHandler& commands);
  // The controls as the writer's options.
  TSysCheckOptions Options() const;
  void mbStartClick();

  std::vector<std::pair<forms::TCheckBox*, bool TSysCheckOptions::*>> Boxes;
  forms::TComboBox *cbProcessMode, *cbServiceMode;
  forms::TBitBtn *mbStart, *mbCancel;
  forms::TProgressBar* ProgressBar;
  forms::TSaveDialog* SaveDialog;

 private:
  TSetupTextHandler settings_;
  THostCommandHandler commands_;
};

extern TSysCheck* SysCheckForm;
bool ShowSysCheckDialog(const TSetupTextHandler& settings, const THostCommandHandler& commands);

}  // namespace ytk
#endif
