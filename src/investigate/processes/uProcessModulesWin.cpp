// The process window's lower half on Windows: the module and window grids, the module's memory
// image, unloading a module and the module report.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qHTMLTemplate.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/processes/uProcessView.h"

namespace ytk {

using namespace forms;

namespace {

// The image of [Base, Base + Size) page by page: pages that cannot be read stay zero. Read is
// the number of bytes that could be read.
bool ReadImagePages(uint32_t pid, uint64_t base, uint32_t size, std::string& image, uint64_t& read) {
  // Filling the buffer first keeps offsets true: a byte at offset N of the image is the byte at
  // base + N, even when pages before it could not be read.
  image.assign(size, '\0');
  read = 0;
  HANDLE h = OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
  // False means only that the process could not be opened. True may come with read still 0, so the
  // caller has to test both.
  if (!h) return false;
  constexpr uint64_t kPage = 4096;
  for (uint64_t off = 0; off < size;) {
    // Stops at the next page boundary of the process, not of the buffer. With base 4196 and size
    // 10000 the stops are 3996, 8092 and 10000. ReadProcessMemory fails when part of its range is
    // inaccessible, so reading by page loses only the bad page.
    const uint64_t next = std::min<uint64_t>(size, (base + off) / kPage * kPage + kPage - base);
    SIZE_T got = 0;
    if (ReadProcessMemory(h, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(base + off)), &image[off],
                          static_cast<SIZE_T>(next - off), &got))
      read += got;
    off = next;
  }
  CloseHandle(h);
  return true;
}

}  // namespace

// Creates the lower half once and wires its events. Handlers act through the model and the two
// refresh methods, while the grids hold no cell texts and ask for them when they draw.
void TProcessView::BuildDetails() {
  pbDetail = new TPageControl(this, "pbDetail");
  pbDetail->SetAlign(TAlign::Bottom);
  pbDetail->SetBounds(0, 300, 800, 220);
  Splitter1 = new TSplitter(this, "Splitter1", TAlign::Bottom);
  Splitter1->SetBounds(0, 296, 800, 4);
  tsDLL = new TTabSheet(pbDetail, "tsDLL", "$YTK0304");
  tsWindowsList = new TTabSheet(pbDetail, "tsWindowsList", "$YTK0565");
  Panel2 = new TPanel(tsDLL, "Panel2");
  Panel2->SetAlign(TAlign::Top);
  Panel2->SetBounds(0, 0, 800, 30);
  int left = 4;
  // Places buttons from left to right by moving the shared left edge: the first starts at 4 and is
  // 90 wide, so the second starts at 96.
  auto button = [&](const std::string& name, const std::string& hint, const std::string& caption, int width) {
    TSpeedButton* b = new TSpeedButton(Panel2, name, caption);
    b->SetHint(hint);
    b->SetBounds(left, 3, width, 24);
    left += width + 2;
    return b;
  };
  sbRefreshDLL = button("sbRefreshDLL", "$YTK0545", "$YTK0545", 90);
  sbCopyDllToQurantine = button("sbCopyDllToQurantine", "$YTK0360", "$YTK3900", 40);
  sbCopyAllDllToQurantine = button("sbCopyAllDllToQurantine", "$YTK0361", "$YTK3901", 40);
  sbSaveDLLLog = button("sbSaveDLLLog", "$YTK1032", "$YTK1032", 96);
  sbCreateDump = button("sbCreateDump", "$YTK1007", "$YTK1007", 116);
  sbVyxRepDll = button("sbVyxRepDll", "$YTK1797", "MD5", 48);
  pmDLLPopUp = new TPopupMenu(this, "pmDLLPopUp");
  TMenuItem* MenuItem3 = new TMenuItem(pmDLLPopUp, "MenuItem3", "$YTK0360");
  new TMenuItem(pmDLLPopUp, "N8", "-");
  TMenuItem* MenuItem5 = new TMenuItem(pmDLLPopUp, "MenuItem5", "$YTK0752");
  TMenuItem* MenuItem6 = new TMenuItem(pmDLLPopUp, "MenuItem6", "$YTK0754");
  TMenuItem* MenuItem7 = new TMenuItem(pmDLLPopUp, "MenuItem7", "$YTK0753");
  N9 = new TMenuItem(pmDLLPopUp, "N9", "$YTK0755");
  N10 = new TMenuItem(pmDLLPopUp, "N10", "$YTK0756");
  new TMenuItem(pmDLLPopUp, "N11", "-");
  DLL1 = new TMenuItem(pmDLLPopUp, "DLL1", "$YTK0803");
  dgDLL = new TDrawGrid(tsDLL, "dgDLL");
  dgDLL->SetAlign(TAlign::Client);
  dgDLL->SetColCount(7);
  dgDLL->SetRowCount(1);
  dgDLL->Options |= goRowSelect;
  dgDLL->ClearRow();
  dgDLL->PopupMenu = pmDLLPopUp;
  // The hex handle and the MD5 whole, and the file in view at the opening size.
  static const int kModuleWidths[] = {130, 140, 120, 100, 250, 220, 70};
  // The seven widths go with the seven columns set above; DrawModuleCell and ModuleCellText count
  // the same columns.
  for (int i = 0; i < 7; ++i) dgDLL->SetColWidth(i, kModuleWidths[i]);
  dgDLL->OnDrawCell = [this](TDrawGrid&, int col, int row, const RECT& r, int state) { DrawModuleCell(col, row, r, state); };
  // Sets the buttons by the chosen module. It is also called directly after the list changes,
  // because a refresh changes the current module without a click.
  dgDLL->OnClick = [this](TControl&) {
    const int m = CurrentModule();
    sbCopyDllToQurantine->SetEnabled(m >= 0 && Model.Modules[m].CheckResult != 0);
    sbVyxRepDll->SetEnabled(m >= 0);
  };
  // Run once by hand so that the buttons match the selection before the first click.
  dgDLL->OnClick(*dgDLL);
  dgDLL->OnFixedCellClick = [this](TDrawGrid&, int col, int row) {
    if (row != 0) return;
    // Sorting leaves the number of rows as it is, so a repaint is enough.
    Model.SortModules(col);
    dgDLL->Invalidate();
  };
  dgWindowsList = new TDrawGrid(tsWindowsList, "dgWindowsList");
  dgWindowsList->SetAlign(TAlign::Client);
  dgWindowsList->SetColCount(5);
  dgWindowsList->SetRowCount(1);
  dgWindowsList->Options |= goRowSelect;
  static const int kWindowWidths[] = {110, 240, 100, 160, 200};
  for (int i = 0; i < 5; ++i) dgWindowsList->SetColWidth(i, kWindowWidths[i]);
  dgWindowsList->OnDrawCell = [this](TDrawGrid&, int col, int row, const RECT& r, int) { DrawWindowCell(col, row, r); };
  SaveDLLDialog = new TSaveDialog(this, "SaveDLLDialog");
  SaveDLLDialog->DefaultExt = "htm";
  SaveDLLDialog->Filter = "$YTK0015";

  // Only a switch to the window page rereads, as windows come and go quickly; going back to the
  // module page shows the list already loaded.
  pbDetail->OnChange = [this](TControl&) {
    if (pbDetail->ActivePage() == tsWindowsList) RefreshDetails();
  };
  sbRefreshDLL->OnClick = [this](TControl&) { RefreshDetails(); };
  auto copyOne = [this]() {
    const int m = CurrentModule();
    // The tests are repeated here because the menu item shares this code and is not disabled along
    // with the button.
    if (m < 0 || Model.Modules[m].CheckResult == 0) return;
    // The path is copied before the question, so that the file named in the dialog is the one
    // quarantined even if the list changes while the dialog is open.
    const std::string file = Model.Modules[m].File;
    if (TransMessageDlg(TranslateStr("$YTK0360") + " \"" + file + "\"", mtConfirmation, mbYesNo, 0) == mrYes)
      CopyToInfected(RemovalSettings(), file, "$YTK0439 ", "Quarantine");
  };
  // The lambda is captured by value: it is a local of this method, and the handler is called long
  // after the method has returned.
  sbCopyDllToQurantine->OnClick = [copyOne](TControl&) { copyOne(); };
  MenuItem3->OnClick = [copyOne](TMenuItem&) { copyOne(); };
  // One question covers the whole list. Modules with CheckResult 0 are passed over, and those with
  // -1, not checked, are copied.
  sbCopyAllDllToQurantine->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0362"), mtConfirmation, mbYesNo, 0) != mrYes) return;
    for (const TProcessFileInfo& m : Model.Modules)
      if (m.CheckResult != 0) CopyToInfected(RemovalSettings(), m.File, "$YTK0439 ", "Quarantine");
  };
  sbSaveDLLLog->OnClick = [this](TControl&) { SaveModuleReport(); };
  sbCreateDump->OnClick = [this](TControl&) { CreateDump(); };
  DLL1->OnClick = [this](TMenuItem&) { UnloadModule(); };
  // The look-ups of the current module: by its name or by its path.
  auto byName = [this](void (*look)(const std::string&)) {
    const int m = CurrentModule();
    if (m >= 0) look(Model.Modules[m].Name);
  };
  auto byFile = [this](void (*look)(const std::string&)) {
    const int m = CurrentModule();
    if (m >= 0) look(Model.Modules[m].File);
  };
  MenuItem5->OnClick = [byName](TMenuItem&) { byName(WebSearchGoogle); };
  MenuItem6->OnClick = [byName](TMenuItem&) { byName(WebSearchYandex); };
  MenuItem7->OnClick = [byName](TMenuItem&) { byName(WebSearchRambler); };
  // N9 searches the registry for the bare file name and N10 for the full path, so the first can
  // also find entries that name the module without its folder.
  N9->OnClick = [byName](TMenuItem&) { byName(OpenRegistrySearch); };
  N10->OnClick = [byFile](TMenuItem&) { byFile(OpenRegistrySearch); };
  sbVyxRepDll->OnClick = [byFile](TControl&) { byFile(OpenVyxWhitelistPage); };
}

// Row 0 holds the titles, so grid row 3 is module 2. Callers have to test for -1 before they index
// Modules.
int TProcessView::CurrentModule() const {
  return IsItemRow(dgDLL->Row(), static_cast<int32_t>(Model.Modules.size())) ? dgDLL->Row() - 1 : -1;
}

void TProcessView::RefreshModuleList(uint32_t pid, bool sort) {
  THourglass wait;
  // Another process's modules: no row of theirs is chosen yet.
  if (pid != Model.ModulesPid) dgDLL->ClearRow();
  // Has to come after the comparison above, because it overwrites ModulesPid with the new id.
  Model.RefreshModuleList(pid, sort);
  dgDLL->SetRowCount(GridRowCount(static_cast<int32_t>(Model.Modules.size())));
  dgDLL->Invalidate();
  // The handler is called directly so that the buttons follow the new list.
  if (dgDLL->OnClick) dgDLL->OnClick(*dgDLL);
}

// Walks the siblings of this form's own window in their stacking order. A pid of 0 keeps the
// windows of all processes.
void TProcessView::RefreshWindowList(uint32_t pid) {
  Windows.clear();
  try {
    for (HWND w = GetWindow(Handle(), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
      TWindowRec r;
      r.Handle = reinterpret_cast<uintptr_t>(w);
      // A hung window answers nothing within the time-out and keeps an empty title. Another
      // program's texts, read whole and shown as they are: blanks around a title are its own.
      wchar_t title[1024] = {};
      DWORD_PTR got = 0;
      // WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
      // process. The time-out of 100 ms is per window, so one hung program delays the list without
      // stopping it.
      if (!SendMessageTimeoutW(w, WM_GETTEXT, std::size(title), reinterpret_cast<LPARAM>(title), SMTO_BLOCK, 100, &got))
        got = 0;
      // The text comes from another program. The forced terminator bounds wcslen, and the smaller
      // of the two lengths is used: a reported 5000 with "abc" in the buffer gives 3 characters.
      title[std::size(title) - 1] = 0;
      r.Title = TextFromWide(std::wstring_view(title, std::min<size_t>(got, wcslen(title))));
      r.Visible = IsWindowVisible(w) ? 1 : 0;
      r.Unowned = GetWindow(w, GW_OWNER) ? 0 : 1;
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      r.PID = owner;
      RECT rc{};
      GetWindowRect(w, &rc);
      r.Left = rc.left;
      r.Top = rc.top;
      r.Right = rc.right;
      r.Bottom = rc.bottom;
      r.Minimized = IsIconic(w) ? 1 : 0;
      wchar_t cls[1024] = {};
      // GetClassNameW returns 0 on failure; the name is then empty and WindowCellText shows its
      // placeholder.
      const int clsLength = GetClassNameW(w, cls, static_cast<int>(std::size(cls)));
      r.ClassName = TextFromWide(std::wstring_view(cls, clsLength > 0 ? static_cast<size_t>(clsLength) : 0));
      if (pid == 0 || pid == r.PID) Windows.push_back(std::move(r));
    }
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("WindowsList Error: ") + ex.what());
  }
  // Set outside the try, so that the row count fits Windows even when the walk broke off early.
  dgWindowsList->SetRowCount(GridRowCount(static_cast<int32_t>(Windows.size())));
  dgWindowsList->Invalidate();
}

void TProcessView::RefreshDetails() {
  const int i = CurrentItem();
  const uint32_t pid = i >= 0 ? Model.Processes[i].PID : 0;
  // With no process chosen both lists are emptied. The early return matters: the pid of 0 would
  // otherwise make RefreshWindowList show the windows of all processes.
  if (i < 0) {
    Model.Modules.clear();
    Windows.clear();
    // One row remains for the titles.
    dgDLL->SetRowCount(1);
    dgWindowsList->SetRowCount(1);
    if (dgDLL->OnClick) dgDLL->OnClick(*dgDLL);
    return;
  }
  RefreshModuleList(pid, true);
  RefreshWindowList(pid);
}

void TProcessView::DrawModuleCell(int col, int row, const RECT& rect, int state) {
  TCanvas* c = dgDLL->Canvas();
  if (row == 0) {
    static const char* kTitles[] = {"$YTK0437", "$YTK6202", "$YTK0581", "$YTK0852", "MD5", "$YTK1159", "$YTK0892"};
    dgDLL->DrawCellText(rect, TranslateStr(kTitles[col]));
    return;
  }
  const int m = row - 1;
  if (!IsItemRow(row, static_cast<int32_t>(Model.Modules.size()))) return;
  // Green marks a CheckResult of 0. In a selected row it goes into the background, because green
  // letters would be hard to read on the selection colour; elsewhere it colours the text.
  if (Model.Modules[m].CheckResult == 0) {
    if (state & (gdSelected | gdFocused)) {
      c->BrushColor = clGreen;
      c->FillRect(rect);
    } else {
      c->Font.Color = clGreen;
    }
  }
  // The path column is shortened in the middle, which keeps the file name at its end visible;
  // other columns lose their end.
  dgDLL->DrawCellText(rect, Model.ModuleCellText(m, col), 0, col == 5 ? TCellEllipsis::Path : TCellEllipsis::End);
}

void TProcessView::DrawWindowCell(int col, int row, const RECT& rect) {
  if (row == 0) {
    static const char* kTitles[] = {"$YTK6202", "$YTK0246", "$YTK0103", "$YTK0355", "$YTK0335"};
    dgWindowsList->DrawCellText(rect, TranslateStr(kTitles[col]));
    return;
  }
  if (!IsItemRow(row, static_cast<int32_t>(Windows.size()))) return;
  // WindowCellText returns translation keys for its fixed texts, so they are resolved here.
  dgWindowsList->DrawCellText(rect, TranslateStr(WindowCellText(Windows[row - 1], col)));
}

// Saves the memory of the chosen module as a ".mem" file. The order is choose, confirm, read,
// write; nothing is written before the whole image is in memory.
void TProcessView::CreateDump() {
  const int m = CurrentModule();
  if (m < 0) return;
  // A copy, so that the name, address and size stay the same while the question is open.
  const TProcessFileInfo mod = Model.Modules[m];
  // The program does not dump its own main file; it returns without a message. Case is ignored, as
  // Windows paths do not depend on it.
  if (AnsiUpperCase(mod.File) == AnsiUpperCase(GetModuleFileNameN())) return;
  const std::string target = ModuleDumpFile(DumpFolder(RemovalSettings()), mod.File);
  if (TransMessageDlg(TranslateStr("$YTK1006") + " " + mod.File, mtConfirmation, mbYesNo, 0) != mrYes) return;
  std::string image;
  uint64_t read = 0;
  // ModuleSize is signed. A negative value becomes 0 here; cast directly, it would turn into a
  // request for gigabytes.
  const uint32_t size = static_cast<uint32_t>(std::max(mod.ModuleSize, 0));
  // A file of zeros would pass for an image: nothing read, no file.
  if (!ReadImagePages(Model.ModulesPid, mod.Handle, size, image, read) || (size > 0 && read == 0)) {
    TransMessageDlg(TranslateStr("$YTK0655") + " " + mod.File, mtError, mbOK, 0);
    return;
  }
  // A failed write is raised as an exception with the target path, while a failed read is answered
  // with a message box above.
  if (!WriteDumpFile(RemovalSettings(), target, image))
    throw std::runtime_error(TranslateStr("$YTK4011") + " " + target);
}

void TProcessView::UnloadModule() {
  const int m = CurrentModule();
  if (m < 0) return;
  if (TransMessageDlg(TranslateStr("$YTK0172"), mtConfirmation, mbYesNo, 0) != mrYes) return;
  // The handle is the module's load address, which tells the module apart only within ModulesPid.
  // A refusal is logged as a warning and nothing is raised.
  if (!UnloadModuleFromProcess(Model.ModulesPid, Model.Modules[m].Handle))
    AddToLog("$YTK3118 " + Model.Modules[m].File, kLogWarning);
  // Reread whether or not the unloading worked, so that the grid shows what is loaded now.
  RefreshDetails();
}

void TProcessView::SaveModuleReport() {
  TReportTexts texts;
  std::vector<std::string> list = ReportPageHead(AnsiCodePage());
  list.insert(list.end(), ReportBodyStart.begin(), ReportBodyStart.end());
  // The caption holds a file path, so it is escaped before it goes into the heading.
  list.push_back(TranslateStr("<H2 align=center>$YTK1036 " + HtmlEscape(Model.ModulesCaption) + "</H2>"));
  // Takes the modules as the grid has them, in its current sort order and without rereading the
  // process. No filter is set, so modules with CheckResult 0 are in the report too.
  Model.AddDllsToHTMLLog(list, false, true);
  list.push_back("</BODY></HTML>");
  texts.Finish(list);
  texts.End();
  SaveReportPage(*SaveDLLDialog, list, "ytk_modules.htm");
}

}  // namespace ytk
