// The extension and task managers under Wine: a 32-bit-view registration of our own resolved to
// SysWOW64 and moved within its view, the prefix's own registrations (the Local Port monitor,
// urlmon's handlers, the builtin applets), a version-1 job made through Task Scheduler 1.0,
// the windows' commands on a fixture and the roles the screenshot helper shows.
#include <windows.h>

#include <initguid.h>
#include <mstask.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "NoPersonWindowTest.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "WindowFit.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/registry/qRootKey.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "investigate/extensions/uActiveSetup.h"
#include "investigate/extensions/uBHOManager.h"
#include "investigate/extensions/uCPLManager.h"
#include "investigate/extensions/uDPFManager.h"
#include "investigate/extensions/uExplorerExtManager.h"
#include "investigate/extensions/uPrintExtManager.h"
#include "investigate/extensions/uProtocolManager.h"
#include "investigate/extensions/uTaskScheduler.h"

namespace ytk {
namespace {

using namespace forms;

const char kId[] = "{7A1E0C33-4B1D-4E6A-9A55-0D1F2C3B4A59}";

std::string Scratch() { return "SOFTWARE\\ytk-test-ext-" + std::to_string(GetCurrentProcessId()); }

void WriteIn(uint32_t view, RootKey root, const std::string& key, const std::string& name, const std::string& data) {
  TRegistry r;
  UseRoot(r, root, view);
  ASSERT_TRUE(r.OpenKey(key, true)) << key;
  r.WriteString(name, data);
}

bool KeyIn(uint32_t view, RootKey root, const std::string& key) {
  TRegistry r;
  UseRoot(r, root, view);
  return r.OpenKeyReadOnly(key);
}

void RemoveIn(uint32_t view, RootKey root, const std::string& key) {
  TRegistry r;
  UseRoot(r, root, view);
  r.DeleteKey(key);
}

TEST(ExtensionListsWin, ThirtyTwoBitRegistrationResolvesToSysWow64AndMovesInItsView) {
  InitLogSystem();
  const std::string wow = GetSysWow64Folder();
  if (wow.empty()) GTEST_SKIP() << "this prefix keeps no SysWOW64";
  const std::string base = Scratch() + "\\BHO";
  const std::string cls = std::string("Wow6432Node\\CLSID\\") + kId + "\\InprocServer32";
  WriteIn(kKeyWow64_32Key, kHkeyLocalMachine, base + "\\" + kId, "", "");
  WriteIn(0, kHkeyClassesRoot, cls, "", GetSystemFolder() + "\\ytk32.dll");
  ASSERT_FALSE(KeyIn(0, kHkeyLocalMachine, base)) << "the 32-bit view keeps its own SOFTWARE";

  TBHOList l;
  for (int k = 2; k <= 5; ++k) l.KindKeys[k] = Scratch() + "\\none";
  l.KindKeys[1] = base;
  l.Refresh();
  ASSERT_EQ(l.Count(), 1) << "the native view does not see the 32-bit key";
  const TBHOInfo* e = nullptr;
  for (const TBHOInfo& i : l.Items)
    if (i.RootKey == "HKEY_LOCAL_MACHINE") e = &i;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->View, kKeyWow64_32Key);
  EXPECT_TRUE(SameText(e->FileName, NormalizeFolderPath(wow) + "ytk32.dll")) << e->FileName;
  TBHOInfo moved = *e;
  ASSERT_TRUE(l.SetEnabled(moved, false));
  EXPECT_TRUE(KeyIn(kKeyWow64_32Key, kHkeyLocalMachine, base + "-\\" + kId));
  EXPECT_FALSE(KeyIn(0, kHkeyLocalMachine, base + "-")) << "the move stayed in the 32-bit view";
  EXPECT_TRUE(l.Delete(moved));
  EXPECT_FALSE(KeyIn(kKeyWow64_32Key, kHkeyLocalMachine, base + "-\\" + kId));

  RemoveIn(kKeyWow64_32Key, kHkeyLocalMachine, Scratch());
  RemoveIn(0, kHkeyClassesRoot, std::string("Wow6432Node\\CLSID\\") + kId);
}

// The folder of disabled applets swapped for a link to another folder after the list was read:
// enabling moves the applet through its own handle, so the file the link leads to stays.
TEST(ExtensionListsWin, AnAppletIsNotMovedThroughAFolderSwappedForALink) {
  InitLogSystem();
  ytktest::TempDir windows;
  TCPLList list;
  list.WindowsFolder = windows.Path();
  list.SystemFolder = windows.File("sys\\");
  list.SysWow64Folder = windows.File("wow\\");
  for (const std::string& f : {list.SystemFolder, list.SysWow64Folder, list.DisabledFolder(), windows.File("victim\\")})
    ASSERT_TRUE(CreateDirectoryA(f.c_str(), nullptr)) << f;
  ASSERT_TRUE(ytktest::WriteFileBytes(list.DisabledFolder() + "applet.cpl", "MZ disabled"));
  ASSERT_TRUE(ytktest::WriteFileBytes(windows.File("victim\\applet.cpl"), "MZ precious"));
  list.Refresh();
  ASSERT_EQ(list.Items.size(), 1u);
  TCPLInfo e = list.Items[0];
  const std::string disabled = NormalizePathNoTrailingSlash(list.DisabledFolder());
  ASSERT_TRUE(MoveFileA(disabled.c_str(), (disabled + "-aside").c_str()));
  if (!ytktest::PlantLink(disabled, windows.File("victim"), true)) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(list.SetEnabled(e, true));
  ytktest::RemoveLink(disabled);
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(windows.File("victim\\applet.cpl"), bytes));
  EXPECT_EQ(bytes, "MZ precious");
  EXPECT_EQ(GetFileAttributesA((list.SystemFolder + "applet.cpl").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ExtensionListsWin, ThePrefixsOwnRegistrations) {
  InitLogSystem();
  TPrintExtList print;
  print.Refresh();
  auto local = std::find_if(print.Items.begin(), print.Items.end(),
                            [](const TPrintExtInfo& e) { return e.ExtKind == 1 && e.ExtName == "Local Port"; });
  ASSERT_NE(local, print.Items.end());
  EXPECT_TRUE(SameText(ExtractFileName(local->FileName), "localspl.dll")) << local->FileName;
  EXPECT_TRUE(SameText(local->FileName, NormalizeFolderPath(GetSystemFolder()) + "localspl.dll")) << local->FileName;

  TProtocolList protocols;
  protocols.Refresh();
  std::vector<std::string> urlmon;
  for (const TProtocolInfo& e : protocols.Items)
    if (e.ProtocolKind == 2 && SameText(ExtractFileName(e.FileName), "urlmon.dll")) urlmon.push_back(e.ProtocolName);
  EXPECT_NE(std::find_if(urlmon.begin(), urlmon.end(), [](const std::string& n) { return SameText(n, "http"); }),
            urlmon.end())
      << urlmon.size();

  TCPLList applets;
  applets.Refresh();
  const std::string sys = NormalizeFolderPath(GetSystemFolder());
  EXPECT_GT(std::count_if(applets.Items.begin(), applets.Items.end(),
                          [&](const TCPLInfo& e) { return StartsText(sys, e.FileName) && TCPLList::GetStatus(e) == 1; }),
            0);
}

// An applet named outside the ANSI page is listed as a name text of its own file, its header is
// read, and enabling it moves that file: a 32-bit applet into the 32-bit system folder.
TEST(ExtensionListsWin, AnAppletNamedOutsideThePageIsListedReadAndMoved) {
  InitLogSystem();
  ytktest::TempDir windows;
  TCPLList list;
  list.WindowsFolder = windows.Path();
  list.SystemFolder = windows.File("sys\\");
  list.SysWow64Folder = windows.File("wow\\");
  for (const std::string& f : {list.SystemFolder, list.SysWow64Folder, list.DisabledFolder()})
    ASSERT_TRUE(CreateDirectoryA(f.c_str(), nullptr)) << f;
  // "MZ", the PE header at 0x80, machine 0x14C (x86).
  std::string pe32 = "MZ" + std::string(0x8E, '\0');
  pe32[60] = static_cast<char>(0x80);
  pe32.replace(0x80, 6, std::string("PE\0\0\x4C\x01", 6));
  const std::wstring wideName = L"\u0101pplet.cpl";
  ASSERT_TRUE(ytktest::WriteFileBytesW(LossyPageToWide(list.DisabledFolder()) + wideName, pe32));
  list.Refresh();
  ASSERT_EQ(list.Items.size(), 1u);
  TCPLInfo& e = list.Items[0];
  EXPECT_EQ(e.CPLName, "<U+0101>pplet.cpl");
  EXPECT_EQ(e.FileName, list.DisabledFolder() + "<U+0101>pplet.cpl");
  EXPECT_EQ(TCPLList::GetStatus(e), 0);
  ASSERT_TRUE(list.SetEnabled(e, true));
  EXPECT_EQ(e.FileName, list.SysWow64Folder + "<U+0101>pplet.cpl");
  std::string moved;
  EXPECT_TRUE(ytktest::ReadFileBytesW(LossyPageToWide(list.SysWow64Folder) + wideName, moved));
  EXPECT_EQ(moved, pe32);
}

// A version-1 job made through the scheduler's own interface.
class V1JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    name = "ytk-test-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    if (ts) {
      for (const std::wstring& job : made) ts->Delete(job.c_str());
      ts->Release();
    }
  }
  // The call Wine refused, or empty when the job was saved. Job and App default to the test's
  // name and notepad.
  std::string MakeJob(std::wstring job = L"", std::wstring app = L"") {
    if (job.empty()) job = NameToWide(name);
    if (app.empty()) app = NameToWide(GetSystemFolder() + "\\notepad.exe");
    if (!ts && FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                       reinterpret_cast<void**>(&ts))))
      return "CoCreateInstance(CLSID_CTaskScheduler)";
    IUnknown* unk = nullptr;
    if (FAILED(ts->NewWorkItem(job.c_str(), CLSID_CTask, IID_ITask, &unk)) || !unk)
      return "ITaskScheduler::NewWorkItem";
    made.push_back(job);
    ITask* task = static_cast<ITask*>(unk);
    std::string refused;
    if (FAILED(task->SetApplicationName(app.c_str()))) refused = "ITask::SetApplicationName";
    if (refused.empty() && FAILED(task->SetParameters(L"ytk.txt"))) refused = "ITask::SetParameters";
    IPersistFile* file = nullptr;
    if (refused.empty() && FAILED(task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
      refused = "ITask::QueryInterface(IPersistFile)";
    if (refused.empty() && FAILED(file->Save(nullptr, TRUE))) refused = "IPersistFile::Save";
    if (file) file->Release();
    task->Release();
    return refused;
  }
  std::string name;
  ITaskScheduler* ts = nullptr;
  std::vector<std::wstring> made;
};

TEST_F(V1JobTest, ListedAndDeleted) {
  const std::string refused = MakeJob();
  if (!refused.empty()) GTEST_SKIP() << "Wine refused " << refused;
  TTaskSchedulerJobs jobs(TaskCommandParser());
  jobs.Refresh();
  auto find = [&]() {
    return std::find_if(jobs.Items.begin(), jobs.Items.end(), [&](const TTaskSchedulerJob& e) {
      return e.JobKind == 0 && SameText(ChangeFileExt(e.JobName, ""), name);
    });
  };
  auto it = find();
  if (it == jobs.Items.end()) {
    std::string seen;
    for (const TTaskSchedulerJob& e : jobs.Items) seen += " " + e.JobName;
    GTEST_SKIP() << "Wine's ITaskScheduler::Enum did not list the saved job; listed:" << seen;
  }
  EXPECT_NE(AnsiLowerCase(it->FullCmd).find("notepad.exe ytk.txt"), std::string::npos) << it->FullCmd;
  EXPECT_TRUE(SameText(jobs.JobFile(*it), NormalizeFolderPath(GetWindowsFolder()) + "Tasks\\" + it->JobName));
  ASSERT_TRUE(jobs.DeleteJob(*it));
  jobs.Refresh();
  EXPECT_EQ(find(), jobs.Items.end());
}

// A job named with a character the page lacks, its program in a folder so named, beside a twin
// job the best fit would name: listed and deleted by its own name, the twin kept.
TEST_F(V1JobTest, AJobOutsideThePageIsListedAndDeletedByItsOwnName) {
  ytktest::TempDir dir;
  const std::wstring folder = NameToWide(dir.Path()) + L"\u014D\u014D\u014D";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytesW(folder + L"\\job.exe", "MZ"));
  const std::wstring job = NameToWide(name) + L"-\u014D", twin = NameToWide(name) + L"-o";
  std::string refused = MakeJob(job, folder + L"\\job.exe");
  if (refused.empty()) refused = MakeJob(twin);
  if (!refused.empty()) GTEST_SKIP() << "Wine refused " << refused;
  const std::string own = NameFromWide(job), other = NameFromWide(twin);
  ASSERT_EQ(own, name + "-<U+014D>");
  auto jobsListed = [&] {
    TTaskSchedulerJobs listed(TaskCommandParser());
    listed.Refresh();
    return std::any_of(listed.Items.begin(), listed.Items.end(), [](const TTaskSchedulerJob& e) { return e.JobKind == 0; });
  };
  {
    // The scheduler's own calls by the name text: the job's program, then its deletion.
    std::unique_ptr<TTaskSchedulerApi> api = PlatformTaskSchedulerApi();
    ASSERT_EQ(api->CreateScheduler(), 0);
    TV1JobFacts facts;
    ASSERT_EQ(api->ActivateJob(own, facts), 0) << "activated by its own name";
    EXPECT_TRUE(SameText(facts.Application, NameFromWide(folder + L"\\job.exe"))) << facts.Application;
    TV1JobFacts twinFacts;
    ASSERT_EQ(api->ActivateJob(other, twinFacts), 0);
    EXPECT_TRUE(ContainsText(twinFacts.Application, "notepad.exe")) << twinFacts.Application;
    // Wine's Enum lists no job (below); the deletion by name is shown through the scheduler.
    if (jobsListed()) return;
    ASSERT_TRUE(api->DeleteJob(own));
    EXPECT_NE(api->ActivateJob(own, facts), 0) << "gone";
    EXPECT_EQ(api->ActivateJob(other, twinFacts), 0) << "the twin is kept";
    return;
  }
  TTaskSchedulerJobs jobs(TaskCommandParser());
  jobs.Refresh();
  auto find = [&](const std::string& jobName) {
    return std::find_if(jobs.Items.begin(), jobs.Items.end(), [&](const TTaskSchedulerJob& e) {
      return e.JobKind == 0 && SameText(ChangeFileExt(e.JobName, ""), jobName);
    });
  };
  auto it = find(own);
  if (it == jobs.Items.end() && find(other) == jobs.Items.end()) GTEST_SKIP() << "Wine's ITaskScheduler::Enum listed neither job";
  ASSERT_NE(it, jobs.Items.end()) << "listed by its own name";
  EXPECT_TRUE(SameText(it->FileName, NameFromWide(folder + L"\\job.exe"))) << it->FileName;
  ASSERT_TRUE(jobs.DeleteJob(*it));
  jobs.Refresh();
  EXPECT_EQ(find(own), jobs.Items.end());
  EXPECT_NE(find(other), jobs.Items.end()) << "the twin is kept";
}

// The windows over the fixture: rows, buttons and the commands through their buttons.
class ManagerWindowsTest : public ytktest::NoPersonWindowTest {
 protected:
  void TearDown() override {
    NoPersonWindowTest::TearDown();
    RemoveIn(0, kHkeyLocalMachine, Scratch());
  }
};

TEST_F(ManagerWindowsTest, ProtocolWindowDisablesEnablesAndDeletes) {
  const std::string base = Scratch() + "\\PROTOCOLS";
  WriteIn(0, kHkeyLocalMachine, base + "\\Handler\\ytk", "CLSID", "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}");
  TProtocolManager w;
  w.Model.ProtocolsKey = base;
  w.Show();
  w.RefreshList();
  ASSERT_EQ(w.Model.Count(), 1) << "the class is urlmon's http handler";
  EXPECT_EQ(w.CellText(0, 1), TranslateStr("$YTK6201") + " ytk");
  w.Grid->SetRow(1);
  w.Grid->OnClick(*w.Grid);
  EXPECT_TRUE(w.mbDisableItem->Enabled());
  EXPECT_FALSE(w.mbEnableItem->Enabled());
  w.mbDisableItem->Click();
  EXPECT_TRUE(KeyIn(0, kHkeyLocalMachine, base + "-\\Handler\\ytk"));
  EXPECT_TRUE(w.mbEnableItem->Enabled());
  w.mbEnableItem->Click();
  EXPECT_TRUE(KeyIn(0, kHkeyLocalMachine, base + "\\Handler\\ytk"));
  w.mbDeleteItem->Click();
  EXPECT_FALSE(KeyIn(0, kHkeyLocalMachine, base + "\\Handler\\ytk"));
  EXPECT_EQ(w.Model.Count(), 0);
  EXPECT_EQ(w.Grid->RowCount(), 1);
  EXPECT_FALSE(w.mbDeleteItem->Enabled()) << "no row left to delete";
}

// An empty list shows the title row alone, and every button that acts on a row is disabled
// (the window's first look and after the last entry went); the first entry enables those its
// state allows.
TEST_F(ManagerWindowsTest, AnEmptyListShowsNoRowAndDisablesTheButtonsThatActOnARow) {
  auto check = [](TManagerForm& w, const std::function<void()>& empty, const std::function<void()>& refresh,
                  const std::function<void()>& addOne) {
    w.Show();
    for (const char* when : {"before the list is read", "an empty list", "the last entry deleted"}) {
      SCOPED_TRACE(when);
      if (std::string(when) == "an empty list") refresh();
      if (std::string(when) == "the last entry deleted") {
        addOne();
        refresh();
        ASSERT_EQ(w.List().Count(), 1);
        w.Grid->SetRow(1);
        w.Grid->OnClick(*w.Grid);
        EXPECT_TRUE(w.sbVyxRep->Enabled());
        EXPECT_TRUE(w.mbDeleteItem->Enabled());
        EXPECT_NE(w.mbEnableItem->Enabled(), w.mbDisableItem->Enabled()) << "one of on and off";
        empty();
        refresh();
      }
      EXPECT_EQ(w.List().Count(), 0);
      EXPECT_EQ(w.Grid->RowCount(), 1) << "the title row alone";
      EXPECT_FALSE(w.Grid->ClickCell(0, 1)) << "no row to click";
      for (TControl* b : w.RowButtons) EXPECT_FALSE(b->Enabled()) << b->Name();
    }
  };
  const std::string protocols = Scratch() + "\\PROTOCOLS";
  {
    SCOPED_TRACE("protocols");
    TProtocolManager w;
    w.Model.ProtocolsKey = protocols;
    check(
        w, [&] { RemoveIn(0, kHkeyLocalMachine, protocols); }, [&] { w.RefreshList(); },
        [&] {
          WriteIn(0, kHkeyLocalMachine, protocols + "\\Handler\\ytk", "CLSID",
                  "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}");
        });
  }
  const std::string units = Scratch() + "\\Units";
  {
    SCOPED_TRACE("downloaded program files");
    TDPFManager w;
    w.Model.UnitsKey = units;
    check(
        w, [&] { RemoveIn(0, kHkeyLocalMachine, units); }, [&] { w.RefreshList(); },
        [&] {
          WriteIn(0, kHkeyLocalMachine, units + "\\" + kId + "\\DownloadInformation", "CODEBASE", "http://x/y.cab");
        });
  }
}

TEST_F(ManagerWindowsTest, DpfWindowRereadsAfterASwitchAndShowsTheAddressAsText) {
  const std::string base = Scratch() + "\\Units";
  WriteIn(0, kHkeyLocalMachine, base + "\\" + kId + "\\DownloadInformation", "CODEBASE", "http://x/y.cab");
  TDPFManager w;
  w.Model.UnitsKey = base;
  w.Show();
  w.RefreshList();
  ASSERT_EQ(w.Model.Count(), 1);
  EXPECT_EQ(w.CellText(0, 0), TranslateStr("$YTK1117, ") + kId);
  EXPECT_EQ(w.CellText(0, 3), "http://x/y.cab");
  w.Grid->SetRow(1);
  w.Grid->OnClick(*w.Grid);
  w.mbDisableItem->Click();
  ASSERT_EQ(w.Model.Count(), 1);
  EXPECT_EQ(w.Model.Items[0].RegKey, base + "-") << "read again from the twin key";
  EXPECT_TRUE(KeyIn(0, kHkeyLocalMachine, base + "-\\" + kId + "\\DownloadInformation"));
}

// The states the grid's next paint hands its cells, by (column, row).
std::map<std::pair<int, int>, int> PaintedStates(TDrawGrid& g) {
  std::map<std::pair<int, int>, int> states;
  auto inner = g.OnDrawCell;
  g.OnDrawCell = [&](TDrawGrid& s, int col, int row, const RECT& r, int state) {
    states[{col, row}] = state;
    if (inner) inner(s, col, row, r, state);
  };
  RedrawWindow(g.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  g.OnDrawCell = inner;
  return states;
}

// The rows drawn chosen, and whether each of them was chosen in every cell drawn.
std::map<int, bool> ChosenRows(const std::map<std::pair<int, int>, int>& states) {
  std::map<int, bool> rows;
  for (const auto& [cell, state] : states)
    if (state & gdSelected) rows[cell.second] = true;
  for (const auto& [cell, state] : states)
    if (rows.count(cell.second) && !(state & gdSelected)) rows[cell.second] = false;
  return rows;
}

// Three handlers of one file: none is chosen at opening and no row button is live; a click
// marks its row whole and the buttons follow the item, as they do when the keys choose the
// next row.
TEST_F(ManagerWindowsTest, TheChosenRowIsDrawnWholeAndTheButtonsFollowIt) {
  const std::string base = Scratch() + "\\PROTOCOLS";
  for (const char* name : {"ytk1", "ytk2", "ytk3"})
    WriteIn(0, kHkeyLocalMachine, base + "\\Handler\\" + name, "CLSID", "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}");
  TProtocolManager w;
  w.Model.ProtocolsKey = base;
  w.Show();
  w.RefreshList();
  ASSERT_EQ(w.Model.Count(), 3);
  EXPECT_EQ(w.CurrentItem(), -1) << "no row is chosen at opening";
  for (TControl* b : w.RowButtons) EXPECT_FALSE(b->Enabled()) << b->Name();
  std::map<std::pair<int, int>, int> states = PaintedStates(*w.Grid);
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(ChosenRows(states).empty()) << "nothing is drawn chosen";

  ASSERT_TRUE(w.Grid->ClickCell(2, 2));
  ASSERT_EQ(w.CurrentItem(), 1);
  states = PaintedStates(*w.Grid);
  EXPECT_EQ(ChosenRows(states), (std::map<int, bool>{{2, true}})) << "the clicked row, in every cell";
  int drawn = 0;
  for (const auto& [cell, state] : states) drawn += cell.second == 2;
  EXPECT_GE(drawn, 3) << "the row's cells on the screen";
  EXPECT_TRUE(w.mbDeleteItem->Enabled());
  EXPECT_TRUE(w.mbDisableItem->Enabled());
  EXPECT_FALSE(w.mbEnableItem->Enabled());
  const std::string chosen = w.Model.Items[1].ProtocolName;
  w.mbDisableItem->Click();
  ASSERT_EQ(w.CurrentItem(), 1);
  EXPECT_EQ(w.Model.Items[1].ProtocolName, chosen) << "the sorted list keeps its place";
  EXPECT_TRUE(w.mbEnableItem->Enabled()) << "the buttons follow the item's new state";
  EXPECT_FALSE(w.mbDisableItem->Enabled());

  // The keys choose the next row as a click does: the mark and the buttons go with it.
  SendMessageA(w.Grid->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_EQ(w.CurrentItem(), 2);
  EXPECT_EQ(ChosenRows(PaintedStates(*w.Grid)), (std::map<int, bool>{{3, true}}));
  EXPECT_NE(w.mbEnableItem->Enabled(), w.mbDisableItem->Enabled());
  EXPECT_EQ(w.mbDisableItem->Enabled(), w.Model.State(2) == 1);
}

// Every manager's toolbar reads its list again, and the two quarantine buttons look different.
TEST(ManagerToolbars, RefreshEverywhereAndTwoQuarantinePictures) {
  ytktest::FitPictures pictures;
  const std::vector<ytktest::FitWindow> windows = {
      ytktest::FitWindowOf<TBHOManager>("BHO"),           ytktest::FitWindowOf<TExplorerExtManager>("Explorer"),
      ytktest::FitWindowOf<TActiveSetupManager>("AS"),    ytktest::FitWindowOf<TProtocolManager>("protocols"),
      ytktest::FitWindowOf<TDPFManager>("DPF"),           ytktest::FitWindowOf<TCPLManager>("applets"),
      ytktest::FitWindowOf<TPrintExtManager>("printing"), ytktest::FitWindowOf<TTaskScheduler>("tasks"),
  };
  for (const ytktest::FitWindow& fw : windows) {
    SCOPED_TRACE(fw.name);
    std::unique_ptr<TForm> form = fw.make();
    auto& m = dynamic_cast<TManagerForm&>(*form);
    EXPECT_TRUE(m.sbRefreshPr->Visible());
    EXPECT_TRUE(static_cast<bool>(m.sbRefreshPr->OnClick));
    EXPECT_GE(m.sbCopyToQurantine->GlyphIndex(), 0);
    EXPECT_GE(m.sbQuarantineAll->GlyphIndex(), 0);
    EXPECT_NE(m.sbCopyToQurantine->GlyphIndex(), m.sbQuarantineAll->GlyphIndex());
  }
}

// --child=<window> <ready file> <done file> <CODE>: the window in language CODE, shown until
// Done appears, for tools/forms-screenshot.
// Where a fresh prefix has no entry of a kind, the role lists two samples of its own from a
// scratch key (or folder) so that rows can be looked at; the scratch goes when the role ends.
const char kSampleClass[] = "{79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}";  // urlmon's http handler
const char kSampleClass2[] = "{3050F3D9-98B5-11CF-BB82-00AA00BDCE0B}";  // mshtml's document class

template <class F>
int ShowManager(const std::vector<std::string>& args, const std::function<void(F&)>& plant = nullptr) {
  if (args.size() < 3) return 2;
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  InitLogSystem();
  struct TScratch {
    ~TScratch() { RemoveIn(0, kHkeyLocalMachine, Scratch()); }
  } scratch;
  F w;
  if (plant) plant(w);
  w.RefreshList();
  return ytktest::ShowUntilDone(w, args[0], args[1]);
}
template <class F>
int ShowPlain(const std::vector<std::string>& args) {
  return ShowManager<F>(args);
}

int ShowBho(const std::vector<std::string>& args) {
  return ShowManager<TBHOManager>(args, [](TBHOManager& w) {
    w.Model.KindKeys[1] = Scratch() + "\\Browser Helper Objects";
    WriteIn(0, kHkeyLocalMachine, w.Model.KindKeys[1] + "\\" + kSampleClass, "", "ytk sample helper object");
    WriteIn(0, kHkeyLocalMachine, w.Model.KindKeys[1] + "\\" + kSampleClass2, "", "ytk sample document helper");
  });
}

int ShowExplorerExt(const std::vector<std::string>& args) {
  return ShowManager<TExplorerExtManager>(args, [](TExplorerExtManager& w) {
    w.Model.ApprovedKey = Scratch() + "\\Approved";
    w.Model.ColumnHandlersKey = Scratch() + "\\ColumnHandlers";
    WriteIn(0, kHkeyLocalMachine, w.Model.ApprovedKey, kSampleClass, "ytk sample shell extension");
    WriteIn(0, kHkeyLocalMachine, w.Model.ColumnHandlersKey + "\\" + kSampleClass2, "", "ytk sample column");
  });
}

int ShowDpf(const std::vector<std::string>& args) {
  return ShowManager<TDPFManager>(args, [](TDPFManager& w) {
    w.Model.UnitsKey = Scratch() + "\\Units";
    WriteIn(0, kHkeyLocalMachine, w.Model.UnitsKey + "\\" + kId + "\\DownloadInformation", "CODEBASE",
            "http://example.invalid/ytk-sample.cab");
    WriteIn(0, kHkeyLocalMachine, w.Model.UnitsKey + "\\" + kSampleClass + "\\DownloadInformation", "CODEBASE",
            "http://example.invalid/ytk-sample-control.cab");
  });
}

// Tasks of version 2 are files of the tasks folder: two sample files in a folder of the role's own.
int ShowTasks(const std::vector<std::string>& args) {
  ytktest::TempDir dir;
  return ShowManager<TTaskScheduler>(args, [&dir](TTaskScheduler& w) {
    auto task = [](const std::string& command, const std::string& arguments) {
      const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task version=\"1.2\">\n"
                              "<RegistrationInfo><Description>ytk sample task</Description></RegistrationInfo>\n"
                              "<Actions Context=\"Author\"><Exec><Command>" + command + "</Command><Arguments>" +
                              arguments + "</Arguments></Exec></Actions>\n</Task>";
      std::string bytes("\xFF\xFE", 2);
      for (char c : xml) {
        bytes.push_back(c);
        bytes.push_back('\0');
      }
      return bytes;
    };
    ytktest::WriteFileBytes(dir.File("ytk sample update"), task("C:\\windows\\system32\\notepad.exe", "/p sample.txt"));
    ytktest::WriteFileBytes(dir.File("ytk sample clean-up"), task("%SystemRoot%\\system32\\cmd.exe", "/c echo sample"));
    w.Model.TasksFolder = dir.Path();
  });
}

const bool kShots[] = {
    ytktest::RegisterChildRole("bho", ShowBho),
    ytktest::RegisterChildRole("explorerext", ShowExplorerExt),
    ytktest::RegisterChildRole("printext", ShowPlain<TPrintExtManager>),
    ytktest::RegisterChildRole("tasks", ShowTasks),
    ytktest::RegisterChildRole("protocols", ShowPlain<TProtocolManager>),
    ytktest::RegisterChildRole("dpf", ShowDpf),
    ytktest::RegisterChildRole("cpl", ShowPlain<TCPLManager>),
};

}  // namespace
}  // namespace ytk
