// The process sources of Windows: PSAPI, the native queries, the driver and the file facts.
#include <windows.h>

#include "core/system/SystemMonitor.h"
#include "core/files/qFileNames.h"
#include "core/files/qFileVersionInfo.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/processes/uProcessView.h"

namespace ytk {

namespace {

// Connects the process manager to the running system and wires up its window. One source object,
// shared by every caller of PlatformProcessSources, passes the model's questions on to the system,
// driver and file-check helpers. The window's buttons, menu items and grid clicks act on the
// model's rows by the grid's current item. A refresh copies the check boxes into the model,
// rereads the list and then calls ListChanged, so that the grid and its buttons match the new
// rows. ExecuteProcessView owns the window from creation to deletion.
class TWinProcessSources : public IProcessSources {
 public:
  void Ordinary(std::vector<TProcessInfo>& list) override {
    // Emptied first, so rows of an earlier call cannot pass for running processes if nothing is
    // filled in.
    list.clear();
    info_.GetProcessList(list);
  }
  bool Native(TNativeProcessList& list) override { return GetNativeProcessList(list); }
  bool Unhooked(TNativeProcessList& list) override { return GetNativeProcessListUnhooked(list); }
  bool Hidden(TNativeProcessList& list) override { return SearchHiddenProcesses(list); }
  void ByDriver(TNativeProcessList& list) override { CreateProcessListByPM(list); }
  std::string CommandLine(uint32_t pid) override { return GetProcessCommandLine(pid); }
  int32_t Wow64(uint32_t pid) override {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    // A process that cannot be opened gets its own answer, so it is not mistaken for one that was
    // asked and is not under WOW64.
    if (!h) return -1;
    const bool wow = IsProcessWow64(h);
    CloseHandle(h);
    return wow ? 1 : 0;
  }
  std::string Started(uint32_t pid) override { return GetProcessStartedText(pid); }
  // A path the system gives names its file, even when that file is gone: read as a command it
  // would name a neighbour. Only a bare image name (the system's own list gives some) is looked
  // for.
  std::string ResolveFile(const std::string& imagePath) override {
    const std::string file = SystemImagePathToFile(imagePath, GetWindowsFolder());
    // The length test comes first because index 2 is read. "C:\a.exe" passes by its colon and
    // backslash, "\\srv\a.exe" by its two leading backslashes; "smss.exe" passes neither test and
    // goes to the search.
    const bool path = file.size() >= 3 && ((file[1] == ':' && file[2] == '\\') || (file[0] == '\\' && file[1] == '\\'));
    return path ? file : ResolveFileFromCommand(imagePath, ".exe");
  }
  void VersionTexts(const std::string& file, std::string& descr, std::string& copyright) override {
    // Both texts are cleared before the read, so a file without version information yields empty
    // texts and not those the caller still held from another file.
    descr.clear();
    copyright.clear();
    TFileVersionInfo v;
    if (!ReadFileVersionInfo(file, v)) return;
    descr = VersionStringValue(v, "FileDescription");
    copyright = VersionStringValue(v, "LegalCopyright");
  }
  std::string MD5(const std::string& file) override { return GetFileMD5(file); }
  int32_t CheckFile(const std::string& file) override {
    TFileSignCheck* c = Ctx().FileSignCheck;
    // Without a check object the answer is -1, the row's own default. The quarantine code below
    // compares with 0, so an unchecked file counts as not vouched for.
    return c ? c->CheckFile(file, true) : -1;
  }
  bool InCatalog(const std::string& file) override { return CheckFileInCatalog(file, -1); }
  TKillOutcome KillIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt, TProcessNow* now,
                      const std::function<bool()>& fallback) override {
    return KillProcessIf(pid, isIt, now, fallback);
  }
  bool KillByDriver(uint32_t pid) override { return KillProcessByPM(pid); }
  void Modules(uint32_t pid, std::vector<TModuleInfo>& list) override { info_.GetModuleList(list, pid); }
  void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) override {
    CopyToInfected(RemovalSettings(), file, reason, store);
  }
  TFileFactsSource& Facts() override { return PlatformFileFacts(); }

 private:
  // Serves both the process list and the module lists.
  TPSAPIProcessInfo info_;
};

}  // namespace

IProcessSources& PlatformProcessSources() {
  // Built at the first call and kept until the program ends, so the reference a model stores stays
  // valid for the model's whole life.
  static TWinProcessSources sources;
  return sources;
}

}  // namespace ytk

// ---- The window ----
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"

namespace ytk {

using namespace forms;

// Set only while the window is open; ExecuteProcessView uses it as its guard against a second one.
TProcessView* ProcessViewForm = nullptr;

TProcessView::TProcessView(IProcessSources& sources)
    : TManagerForm("ProcessView", "$YTK1038", "t_process", 1000, 500), Model(sources) {
  sbRefreshPr->SetHint("$YTK0544 $YTK1038");
  sbTerminateProcess = AddButton("sbTerminateProcess", "$YTK0243", "$YTK3906");
  RowButtons.push_back(sbTerminateProcess);
  sbQuarantineAll->SetHint("$YTK0365");
  // The shared form creates these four buttons for managers whose items can be switched, deleted
  // or repaired; this list offers none of that.
  for (TSpeedButton* b : {mbEnableItem, mbDisableItem, mbDeleteItem, mbRepairItem}) b->SetVisible(false);
  cbCalkMD5Summ = new TCheckBox(TopPanel, "cbCalkMD5Summ", "$YTK0197");
  // The options get a row of their own below the buttons.
  TopPanel->SetBounds(0, 0, 800, 56);
  cbCalkMD5Summ->SetBounds(6, 33, 190, 18);
  cbCheckFile = new TCheckBox(TopPanel, "cbCheckFile", "$YTK0844");
  cbCheckFile->SetBounds(200, 33, 292, 18);
  cbCheckWinTrust = new TCheckBox(TopPanel, "cbCheckWinTrust", "$YTK0845");
  cbCheckWinTrust->SetBounds(496, 33, 292, 18);
  // The boxes start ticked, as the model's own options do.
  for (TCheckBox* c : {cbCalkMD5Summ, cbCheckFile, cbCheckWinTrust}) c->SetChecked(true);
  // Changed options take effect at the next refresh, with the file facts read again.
  cbCalkMD5Summ->OnClick = [this](TControl&) { Model.ClearCache(); };
  cbCheckFile->OnClick = [this](TControl&) { Model.ClearCache(); };
  cbCheckWinTrust->OnClick = [this](TControl&) { Model.ClearCache(); };
  N6 = new TMenuItem(GridPopup, "N6", "$YTK0755");
  N7 = new TMenuItem(GridPopup, "N7", "$YTK0756");
  pmYTKGuard1 = new TMenuItem(GridPopup, "pmYTKGuard1", "$YTK0006");
  // Stays hidden until Execute has asked whether the driver is active.
  pmYTKGuard1->SetVisible(false);
  new TMenuItem(GridPopup, "N5", "-");
  N1 = new TMenuItem(GridPopup, "N1", "$YTK0243");
  // The lower half first: the process grid takes the room the details leave.
  BuildDetails();
  FinishLayout();
  FitCaptionButtons(*Panel2);
  Grid->Options |= goRowSelect;
  // MD5 shows its 32 digits whole; the file and the state lie in view at the opening size, on
  // a 1024-pixel screen.
  static const int kWidths[] = {130, 50, 100, 125, 270, 200, 90, 250, 40};
  // The nine widths go with ColumnCount and the nine titles in ColumnTitle; a new column needs an
  // entry in all three places.
  for (int i = 0; i < 9; ++i) Grid->SetColWidth(i, kWidths[i]);
  Grid->OnFixedCellClick = [this](TDrawGrid&, int col, int row) {
    // Row 0 holds the titles, so only a click there sorts. Sorting changes the order but not the
    // number of rows, and a repaint is enough.
    if (row != 0) return;
    Model.Sort(col);
    Grid->Invalidate();
  };
  sbRefreshPr->OnClick = [this](TControl&) { RefreshList(); };
  // A click on a process shows its modules and windows.
  auto processClick = Grid->OnClick;
  Grid->OnClick = [this, processClick](TControl& s) {
    if (processClick) processClick(s);
    RefreshDetails();
  };
  RefreshOnF5([this] { RefreshList(); });
  // Shared by the button and the menu item. Model.Terminate checks that the id still names the
  // listed process and reads the list again, so the row count and buttons must be brought up to
  // date afterwards, whatever its result.
  auto terminate = [this]() {
    if (CurrentItem() < 0) return;
    Model.Terminate(CurrentItem());
    ListChanged();
  };
  sbTerminateProcess->OnClick = [terminate](TControl&) { terminate(); };
  N1->OnClick = [terminate](TMenuItem&) { terminate(); };
  auto copy = [this]() {
    const int i = CurrentItem();
    // A result of 0 means the file is vouched for: nothing is asked and nothing copied. Testing
    // for no selection first keeps -1 from being used as an index.
    if (i < 0 || Model.Processes[i].CheckResult == 0) return;
    const std::string q = TranslateStr("$YTK0360") + " \"" + Model.Processes[i].File + "\"";
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes)
      CopyToInfected(RemovalSettings(), Model.Processes[i].File, "$YTK0986 ", "Quarantine");
  };
  sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
  N3->OnClick = [copy](TMenuItem&) { copy(); };
  N6->OnClick = [this](TMenuItem&) {
    if (CurrentItem() >= 0) OpenRegistrySearch(Model.Processes[CurrentItem()].Name);
  };
  N7->OnClick = [this](TMenuItem&) {
    if (CurrentItem() >= 0) OpenRegistrySearch(Model.Processes[CurrentItem()].File);
  };
  pmYTKGuard1->OnClick = [this](TMenuItem&) { MarkForSelfGuard(); };
  sbQuarantineAll->OnClick = [this](TControl&) {
    // One question covers the whole list. With results 0, -1 and 2, the first file is left out and
    // the other two are copied.
    if (TransMessageDlg(TranslateStr("$YTK0364"), mtConfirmation, mbYesNo, 0) != mrYes) return;
    for (const TProcessFileInfo& p : Model.Processes)
      if (p.CheckResult != 0) CopyToInfected(RemovalSettings(), p.File, "$YTK0986 ", "Quarantine");
  };
}

// The boxes are read here and not when clicked, so the rows on screen keep the options they were
// read with. Messages are processed last, when the grid already has its new row count and painting
// cannot meet the old one.
void TProcessView::RefreshList() {
  THourglass wait;
  Model.CalcMD5 = cbCalkMD5Summ->Checked();
  Model.CheckFiles = cbCheckFile->Checked();
  Model.CheckWinTrust = cbCheckWinTrust->Checked();
  Model.RefreshList();
  ListChanged();
  Application().ProcessMessages();
}

void TProcessView::MarkForSelfGuard() {
  const int i = CurrentItem();
  // The driver is asked only when a row is selected, and the box appears only when it took the
  // process.
  if (i < 0 || !YTKGuardMarkProcess(Model.Processes[i].PID)) return;
  TransMessageDlg(TranslateStr("$YTK0874 ") + Model.Processes[i].Name + TranslateStr(" $YTK0221"), mtInformation, mbOK,
                  0);
}

void TProcessView::Execute() {
  Model.SortColumn = 0;
  RefreshList();
  // The list opens sorted by PID. Sort also stores the column, so 1 replaces the 0 set above. The
  // order has changed under the current row, hence the second ListChanged.
  Model.Sort(1);
  ListChanged();
  pmYTKGuard1->SetVisible(IsYTKGuardActive());
  ShowModal();
}

std::string TProcessView::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK0874", "PID", "$YTK0581", "$YTK0852", "MD5",
                                  "$YTK1159", "$YTK0382", "$YTK0351", "$YTK1062"};
  // An index outside the nine titles gives an empty text instead of reading past the table.
  return col >= 0 && col < 9 ? kTitles[col] : "";
}

std::string TProcessView::CellText(int item, int col) const {
  const std::string t = Model.CellText(item, col);
  // Only column 6 holds translation keys. The other texts, such as names, descriptions and paths,
  // are shown as they were read.
  return col == 6 ? TranslateStr(t) : t;
}

// Hidden values 2 and 3 turn the row red; a process found by the native query alone, value 1,
// keeps the default colour.
TColor TProcessView::RowColour(int item) const {
  // Red wins over the known-clean green.
  return Model.Processes[item].Hidden > 1 ? clRed : clDefault;
}

void TProcessView::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  // Mode 0 asks for the process table alone, without the module tables of modes 1 and 2.
  Model.AddToHTMLLog(list, onlySuspicious, 0);
}

void ExecuteProcessView() {
  // One window at a time: a second open while the first pumps messages is refused.
  if (ProcessViewForm) return;
  try {
    ProcessViewForm = new TProcessView();
    ProcessViewForm->Execute();
  } catch (...) {
    // The pointer must be reset before the exception goes on, or every later open would be
    // refused. If the constructor itself threw, the pointer is still null and the delete does
    // nothing.
    delete ProcessViewForm;
    ProcessViewForm = nullptr;
    throw;
  }
  delete ProcessViewForm;
  ProcessViewForm = nullptr;
}

}  // namespace ytk
