// The manager windows under Wine: the autoruns window over a Run value of the test's own (listed,
// disabled, enabled, deleted, opened in the Registry Editor) and a default restored, F1, a saved
// report through the answer queue; the process list with a child of ours and the self-guard's
// item; the system-check dialog's options; a child's
// modules and windows (a minimised one, a hung one), a library dumped and unloaded, the module's
// registry search and reputation look-ups; the live kernel module list; a library named like a
// system one from the program folder, one loaded while the hunter would run, and one that
// another program's window hook brings in while the real hunter runs. The roles show the
// windows for the screenshot helper.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriverFixtures.h"
#include "LinkTestUtil.h"
#include "NoPersonWindowTest.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "investigate/frame/qHTMLTemplate.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/quarantine/uAutoQurantineForm.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/extensions/uCookies.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/processes/uKeyloggerManager.h"
#include "investigate/processes/uProcessView.h"
#include "investigate/syscheck/uSysCheck.h"

namespace ytk {
namespace {

using namespace forms;

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class NoPersonTest : public ytktest::NoPersonWindowTest {
 protected:
  void SetUp() override {
    NoPersonWindowTest::SetUp();
    Application().ResetTerminated();
  }
  void TearDown() override {
    EXPECT_EQ(PendingFileDialogAnswers(), 0u);
    NoPersonWindowTest::TearDown();
  }
};

class AutorunsWindowTest : public NoPersonTest {
 protected:
  void SetUp() override {
    NoPersonTest::SetUp();
    name = "ytk-test-" + std::to_string(GetCurrentProcessId());
    Write(kHkeyCurrentUser, kRun, name, "C:\\windows\\system32\\notepad.exe");
  }
  void TearDown() override {
    for (const char* key : {kRun, "Software\\Microsoft\\Windows\\CurrentVersion\\Run-"}) Remove(kHkeyCurrentUser, key, name);
    NoPersonTest::TearDown();
  }
  static void Write(RootKey root, const std::string& key, const std::string& value, const std::string& data) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(value, data);
  }
  static void Remove(RootKey root, const std::string& key, const std::string& value) {
    TRegistry r;
    r.SetRootKey(root);
    if (r.OpenKey(key, false)) r.DeleteValue(value);
  }
  static bool Exists(RootKey root, const std::string& key, const std::string& value) {
    TRegistry r;
    r.SetRootKey(root);
    return r.OpenKeyReadOnly(key) && r.ValueExists(value);
  }
  static TTreeNode* Node(TTreeView* tree, intptr_t id) {
    std::vector<TTreeNode*> todo = tree->Roots();
    while (!todo.empty()) {
      TTreeNode* n = todo.back();
      todo.pop_back();
      if (n->Data == id) {
        if (n->Parent()) n->Parent()->Expand(false);  // as the user opens "$YTK0909"
        return n;
      }
      for (int i = 0; i < n->Count(); ++i) todo.push_back(n->Item(i));
    }
    return nullptr;
  }
  // Selects the entry's row; -1 when it is not listed.
  int Select(TAutoruns& w, const std::string& valueName) {
    for (int i = 0; i < w.Model->Count(); ++i) {
      if (w.Model->View()[i].ValueName == valueName) {
        w.Grid->SetRow(i + 1);
        if (w.Grid->OnClick) w.Grid->OnClick(*w.Grid);
        return i;
      }
    }
    return -1;
  }
  std::string name;
};

TEST_F(AutorunsWindowTest, RunValueRoundTrip) {
  TAutoruns w;
  w.Show();  // the user's clicks reach only a window on the screen
  ASSERT_TRUE(w.tvNavigator->ClickNode(Node(w.tvNavigator, 10201)));
  w.RefreshList(false);
  int i = Select(w, name);
  ASSERT_GE(i, 0) << "the Run value is listed under Run*";
  EXPECT_EQ(w.Model->View()[i].LocationId, 10201);
  EXPECT_EQ(w.Model->State(i), 1);
  EXPECT_EQ(w.CellText(i, 3), "x64");
  EXPECT_TRUE(w.mbDisableItem->Enabled());
  EXPECT_FALSE(w.mbEnableItem->Enabled());

  w.mbDisableItem->Click();
  EXPECT_FALSE(Exists(kHkeyCurrentUser, kRun, name));
  EXPECT_TRUE(Exists(kHkeyCurrentUser, std::string(kRun) + "-", name));
  i = Select(w, name);
  ASSERT_GE(i, 0) << "still listed, from the twin key";
  EXPECT_EQ(w.Model->State(i), 0);

  w.mbEnableItem->Click();
  EXPECT_TRUE(Exists(kHkeyCurrentUser, kRun, name));
  EXPECT_FALSE(Exists(kHkeyCurrentUser, std::string(kRun) + "-", name));
  i = Select(w, name);
  ASSERT_GE(i, 0);
  EXPECT_EQ(w.Model->State(i), 1);

  w.mbDeleteItem->Click();
  EXPECT_FALSE(Exists(kHkeyCurrentUser, kRun, name));
  EXPECT_EQ(Select(w, name), -1);
}

// A right-click makes the row under the mouse the current one before the grid's menu opens, so
// the menu and the buttons act on that row (here: a disabled entry below an enabled one).
TEST_F(AutorunsWindowTest, RightClickActsOnTheRowUnderTheMouse) {
  const std::string other = name + "-b";
  Write(kHkeyCurrentUser, std::string(kRun) + "-", other, "C:\\windows\\system32\\write.exe");
  TAutoruns w;
  w.Show();
  SetWindowPos(w.Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(w.tvNavigator->ClickNode(Node(w.tvNavigator, 10201)));
  w.RefreshList(false);
  const int enabled = Select(w, name);
  int disabled = -1;
  for (int i = 0; i < w.Model->Count(); ++i)
    if (w.Model->View()[i].ValueName == other) disabled = i;
  Remove(kHkeyCurrentUser, std::string(kRun) + "-", other);
  ASSERT_GE(enabled, 0);
  ASSERT_GE(disabled, 0);
  ASSERT_TRUE(w.mbDisableItem->Enabled());
  w.Grid->SetRow(disabled + 1);  // scrolled into view
  Select(w, name);
  ASSERT_TRUE(w.mbDisableItem->Enabled());
  ASSERT_TRUE(w.Grid->RightClickCell(1, disabled + 1));
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0], "the pop-up menu 'pmPopUp'");
  unanswered.clear();
  EXPECT_EQ(w.Grid->Row(), disabled + 1);
  EXPECT_TRUE(w.mbEnableItem->Enabled());
  EXPECT_FALSE(w.mbDisableItem->Enabled());
}

// The entry's key and value in the Registry Editor (Wine's here), started for it.
TEST_F(AutorunsWindowTest, RegistryEditorItemShowsTheEntrysValue) {
  TAutoruns w;
  w.Show();
  ASSERT_TRUE(w.tvNavigator->ClickNode(Node(w.tvNavigator, 10201)));
  w.RefreshList(false);
  ASSERT_GE(Select(w, name), 0);
  ytktest::CloseRegeditWindows();
  w.Regedit1->Click();
  HWND editor = FindWindowA("RegEdit_RegEdit", nullptr);
  ASSERT_NE(editor, nullptr);
  HWND list = FindDescendantWindow(editor, "SysListView32");
  const int selected =
      static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  EXPECT_EQ(RegeditValueText(selected), name);
  ytktest::CloseRegeditWindows();
}

// The prefix's own Taskman value (normally none) comes back however the test ends.
class TaskmanValue {
 public:
  TaskmanValue() {
    r_.SetRootKey(kHkeyLocalMachine);
    if (r_.OpenKey(kWinlogon, true) && r_.ValueExists("Taskman")) {
      had_ = true;
      old_ = r_.ReadString("Taskman");
    }
  }
  ~TaskmanValue() {
    if (!r_.OpenKey("\\" + std::string(kWinlogon), false)) return;
    if (had_)
      r_.WriteString("Taskman", old_);
    else
      r_.DeleteValue("Taskman");
  }
  TRegistry r_;

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(AutorunsWindowTest, RestoreWritesTheDefault) {
  TaskmanValue value;
  Write(kHkeyLocalMachine, kWinlogon, "Taskman", "C:\\ytk-test\\taskman.exe");
  {
    TAutoruns w;
    w.Show();
    ASSERT_TRUE(w.tvNavigator->ClickNode(Node(w.tvNavigator, 10202)));
    w.RefreshList(false);
    ASSERT_GE(Select(w, "Taskman"), 0);
    EXPECT_TRUE(w.mbRepairItem->Enabled());
    w.mbRepairItem->Click();
  }
  ASSERT_TRUE(value.r_.OpenKey("\\" + std::string(kWinlogon), false));
  EXPECT_EQ(AnsiLowerCase(value.r_.ReadString("Taskman")), "taskman.exe");
}

// The help topics asked for while it lives, instead of the application's help handler.
class RecordedHelp {
 public:
  RecordedHelp() : saved_(Application().OnHelp) {
    Application().OnHelp = [this](const std::string& t) {
      topics.push_back(t);
      return true;
    };
  }
  ~RecordedHelp() { Application().OnHelp = saved_; }
  RecordedHelp(const RecordedHelp&) = delete;
  RecordedHelp& operator=(const RecordedHelp&) = delete;
  std::vector<std::string> topics;

 private:
  decltype(Application().OnHelp) saved_;
};

TEST_F(AutorunsWindowTest, F1ReachesTheHelpHookNotTheGrid) {
  RecordedHelp help;
  TAutoruns w;
  int gridKeys = 0;
  w.Grid->OnKeyDown = [&](TControl&, uint16_t& key, int) {
    if (key == VK_F1) ++gridKeys;
  };
  w.Show();
  w.Grid->SetFocus();
  PostMessageA(w.Grid->Handle(), WM_KEYDOWN, VK_F1, 0);
  Application().ProcessMessages();
  w.Hide();
  EXPECT_EQ(help.topics, std::vector<std::string>{"t_Autorun"});
  EXPECT_EQ(gridKeys, 0);
}

TEST_F(AutorunsWindowTest, SavedReportGoesThroughTheQuestionToTheShell) {
  ytktest::TempDir dir;
  const std::string file = dir.File("ytk_autorun.htm");
  std::vector<std::string> opened;
  TReportShell saved = ReportShell();
  ReportShell().Open = [&](const std::string& verb, const std::string& f) { opened.push_back(verb + " " + f); };
  {
    TAutoruns w;
    w.Show();
    w.RefreshList(false);
    QueueFileDialogAnswer(file);
    QueueModalResult(mrYes);  // "$YTK0871": open it?
    w.sbSaveProcLog->Click();
    EXPECT_EQ(w.SaveDialog->FileName, file);
  }
  ReportShell() = saved;
  EXPECT_EQ(opened, std::vector<std::string>{"opennew " + file});
  std::string page;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, page));
  EXPECT_NE(page.find(name), std::string::npos) << "the Run value is in the table";
  EXPECT_NE(page.find("add_scr_drk("), std::string::npos) << "with its registry-value link";
  EXPECT_TRUE(page.ends_with("</BODY></HTML>\r\n"));
  // The page declares the character set its bytes are in, whatever ran before in the session.
  EXPECT_NE(page.find("charset=" + CodePageCharset(GetACP()) + "\""), std::string::npos);
  EXPECT_EQ(page.find("$YTK9999"), std::string::npos);
}

// A manager's saved report under a language of another code page than the system's (1252
// texts on this run's 1251): its texts show by reference, as the names do; in the system's own
// page the page is as it always was.
TEST_F(NoPersonTest, AManagersReportUnderALanguageOfAnotherPageShowsItsTextsByReference) {
  if (GetACP() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  TTranslate d("C:\\Tool\\BASE\\");
  d.Records = {{1036, "Modules caf\xE9"}};
  d.BuildClusters();
  TTranslateIntf* const savedDictionary = ThreadCtx().Translate;
  const uint8_t savedCharset = Charset;
  ThreadCtx().Translate = &d;
  ytktest::TempDir dir;
  TSaveDialog dialog(nullptr, "SaveDialog");
  struct Row {
    const char* name;
    uint8_t charset;
    const char* text;
  } rows[] = {{"another page", 0, "Modules caf&#x00E9;"}, {"the system's page", 204, "Modules caf\xE9"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Charset = r.charset;
    const std::string file = dir.File(std::string("r") + std::to_string(r.charset) + ".htm");
    QueueFileDialogAnswer(file);
    QueueModalResult(mrNo);  // "$YTK0871": not opened
    SaveManagerReport(dialog, "$YTK1036", "r.htm", [](std::vector<std::string>& list) {
      list.push_back(TranslateStr("<TR><TD>$YTK1036<TD>") + HtmlEscape("C:\\<U+65E5>.exe"));
    });
    std::string page;
    ASSERT_TRUE(ytktest::ReadFileBytes(file, page));
    EXPECT_NE(page.find(std::string("<H2 align=center>") + r.text + "</H2>"), std::string::npos) << page;
    EXPECT_NE(page.find(std::string("<TR><TD>") + r.text + "<TD>C:\\&#x65E5;.exe"), std::string::npos) << page;
    EXPECT_EQ(KeyTextForThread("\xE9"), "\xE9") << "the question after the page takes the texts as they are";
  }
  Charset = savedCharset;
  ThreadCtx().Translate = savedDictionary;
}

TEST_F(NoPersonTest, ASecondWindowIsRefusedWhileOneIsOpen) {
  // Without the guard the second window would be shown and wait for an answer nobody queued.
  TAutoruns first;
  AutorunsForm = &first;
  EXPECT_FALSE(ExecuteAutoruns());
  EXPECT_EQ(AutorunsForm, &first);
  AutorunsForm = nullptr;
}

// A child that waits until its named event is set (or 60 s pass); it sets the event Name_up once
// it runs, so that its caller need not guess when the child can be seen.
int WaitingChild(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, args[0].c_str());
  if (!e) return 3;
  HANDLE up = OpenEventA(EVENT_MODIFY_STATE, FALSE, (args[0] + "_up").c_str());
  if (!up) return 4;
  SetEvent(up);
  CloseHandle(up);
  WaitForSingleObject(e, 60000);
  CloseHandle(e);
  return 0;
}
const bool kWaitingRole = ytktest::RegisterChildRole("waiting", WaitingChild);

// A child of the role above, waiting on the new event Name; the caller sets and closes it. Returns
// once the child runs its own code (its command line and image are then readable), or fails.
void StartWaitingChild(const std::string& name, HANDLE* event, PROCESS_INFORMATION* pi) {
  *event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(*event, nullptr);
  HANDLE up = CreateEventA(nullptr, TRUE, FALSE, (name + "_up").c_str());
  ASSERT_NE(up, nullptr);
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=waiting " + name;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  const bool started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi);
  DWORD woke = WAIT_FAILED;
  if (started) {
    const HANDLE either[] = {up, pi->hProcess};
    woke = WaitForMultipleObjects(2, either, FALSE, 10000);
  }
  CloseHandle(up);
  ASSERT_TRUE(started) << cmd;
  DWORD code = 0;
  if (woke == WAIT_OBJECT_0 + 1) GetExitCodeProcess(pi->hProcess, &code);
  if (woke != WAIT_OBJECT_0) TerminateProcess(pi->hProcess, 1);  // no stray child left waiting
  ASSERT_EQ(woke, WAIT_OBJECT_0) << (woke == WAIT_TIMEOUT
                                         ? "the child did not run within 10 s"
                                         : "the child ended before it ran, code " + std::to_string(code));
}

TEST(ProcessListWin, AChildWithItsCommandLineFileAndBitness) {
  InitLogSystem();
  const std::string event = "ytk_inv_wait_" + std::to_string(GetCurrentProcessId());
  HANDLE e = nullptr;
  PROCESS_INFORMATION pi{};
  ASSERT_NO_FATAL_FAILURE(StartWaitingChild(event, &e, &pi));
  TProcessModel m(PlatformProcessSources());
  m.RefreshList();
  SetEvent(e);
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(e);
  auto it = std::find_if(m.Processes.begin(), m.Processes.end(),
                         [&](const TProcessFileInfo& r) { return r.PID == pi.dwProcessId; });
  ASSERT_NE(it, m.Processes.end());
  EXPECT_EQ(it->Hidden, 0);
  EXPECT_EQ(AnsiLowerCase(it->File), AnsiLowerCase(ytktest::SelfPath()));
  EXPECT_NE(it->CmdLine.find("--child=waiting " + event), std::string::npos) << it->CmdLine;
  EXPECT_EQ(m.CellText(static_cast<int32_t>(it - m.Processes.begin()), 8), "x64");
  EXPECT_EQ(it->MD5.size(), 32u);
  // Under Wine our own system call finds no stub of a known form: false, no crash.
  TNativeProcessList unhooked;
  EXPECT_FALSE(GetNativeProcessListUnhooked(unhooked));
}

// The grid's pop-up item ends the selected process, as the Terminate button does.
TEST(ProcessViewWin, ThePopUpItemAndTheButtonEndTheSelectedProcess) {
  InitLogSystem();
  for (bool byMenu : {false, true}) {
    SCOPED_TRACE(byMenu ? "pop-up item" : "button");
    const std::string event = "ytk_inv_end_" + std::to_string(GetCurrentProcessId()) + (byMenu ? "m" : "b");
    HANDLE e = nullptr;
    PROCESS_INFORMATION pi{};
    ASSERT_NO_FATAL_FAILURE(StartWaitingChild(event, &e, &pi));
    {
      TProcessView w;
      w.cbCheckWinTrust->SetChecked(false);
      w.cbCalkMD5Summ->SetChecked(false);
      w.Show();  // a click reaches only what a user can reach
      w.RefreshList();
      EXPECT_EQ(TranslateStr(w.N1->Caption()), TranslateStr("$YTK0243"));
      int row = -1;
      for (size_t i = 0; i < w.Model.Processes.size(); ++i)
        if (w.Model.Processes[i].PID == pi.dwProcessId) row = static_cast<int>(i);
      EXPECT_GE(row, 0);
      if (row >= 0) {
        w.Grid->SetRow(row + 1);
        w.Grid->OnClick(*w.Grid);
        EXPECT_EQ(w.CurrentItem(), row);
        if (byMenu)
          w.N1->Click();
        else
          w.sbTerminateProcess->Click();
      }
    }
    // The child waits for the event, which is set only after this.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0) << "the child was ended";
    SetEvent(e);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(e);
  }
}

// Through the process's own handle: a listed row whose start time or image is no longer what the
// id names now ends nothing and says so; the row as listed is ended.
TEST(ProcessViewWin, TerminateEndsOnlyTheProcessThatWasListed) {
  InitLogSystem();
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, "EN");
  std::vector<std::string> log;
  Ctx().Logger->SetOnLog([&log](const std::string& t, int32_t) { log.push_back(TranslateStr(t)); });
  const std::string event = "ytk_inv_listed_" + std::to_string(GetCurrentProcessId());
  HANDLE e = nullptr;
  PROCESS_INFORMATION pi{};
  ASSERT_NO_FATAL_FAILURE(StartWaitingChild(event, &e, &pi));
  TProcessModel m(PlatformProcessSources());
  m.CalcMD5 = m.CheckWinTrust = false;
  auto row = [&]() -> int32_t {
    m.RefreshList();
    for (size_t i = 0; i < m.Processes.size(); ++i)
      if (m.Processes[i].PID == pi.dwProcessId) return static_cast<int32_t>(i);
    return -1;
  };
  int32_t i = row();
  ASSERT_GE(i, 0);
  EXPECT_FALSE(m.Processes[i].Started.empty());
  const std::string file = m.Processes[i].File;
  // The id as if another process had taken it: one started at another time, one of another image.
  m.Processes[i].Started = "2001-02-03 04:05:06.0000000";
  EXPECT_FALSE(m.Terminate(i));
  i = row();
  ASSERT_GE(i, 0);
  m.Processes[i].Image = m.Processes[i].File = ExtractFilePath(file) + "ytk_other.exe";
  EXPECT_FALSE(m.Terminate(i));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "not ended";
  const std::string id = std::to_string(pi.dwProcessId);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Not ended: process " + id + " is no longer " + file,
                     "Not ended: process " + id + " is no longer " + ExtractFilePath(file) + "ytk_other.exe"}));
  log.clear();
  i = row();
  ASSERT_GE(i, 0);
  EXPECT_TRUE(m.Terminate(i));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the listed one ended";
  EXPECT_EQ(log, std::vector<std::string>{});
  Ctx().Logger->SetOnLog(nullptr);
  SetEvent(e);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(e);
}

TEST_F(NoPersonTest, SysCheckDialogOptions) {
  TSysCheck d;
  d.Show();
  const TSysCheckOptions o = d.Options();
  EXPECT_TRUE(o.Process && o.Autorun && o.ExtCheck && o.HideGoodFiles && o.AddScript && o.XMLRep);
  EXPECT_FALSE(o.Share || o.NetDiag || o.ZipArchive);
  EXPECT_EQ(o.ProcessMode, 1);
  EXPECT_EQ(o.ServiceMode, 0);
  // Start with the save dialog cancelled writes nothing.
  QueueFileDialogAnswer(std::nullopt);
  d.mbStart->Click();
}

// ---- The process window's lower half, the kernel list and the keyboard-hook list ----

std::string TestFolder() { return ExtractFilePath(ytktest::SelfPath()); }
std::string QuietLibrary() { return TestFolder() + "..\\engine\\ytkquiet.dll"; }

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HWND MakeWindow(const char* cls, const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = cls;
  RegisterClassA(&wc);
  return CreateWindowA(cls, title, WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
}

// --child=details <event>: a minimised window, a window named in letters the page lacks, a
// window whose thread stops answering, and the quiet test library, until the event is set.
int DetailsChild(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, args[0].c_str());
  if (!e) return 3;
  HWND min = MakeWindow("YtkMinClass", "ytk-minimised");
  ShowWindow(min, SW_MINIMIZE);
  // A title and a class the ANSI page cannot carry, with blanks of their own around the title.
  WNDCLASSW wide{};
  wide.lpfnWndProc = DefWindowProcW;
  wide.hInstance = GetModuleHandleW(nullptr);
  wide.lpszClassName = L"YtkWide\u0101Class";
  RegisterClassW(&wide);
  CreateWindowW(wide.lpszClassName, L" setup\u0101.exe ", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr,
                wide.hInstance, nullptr);
  CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        HWND hung = MakeWindow("YtkHungClass", "ytk-hung");
        ShowWindow(hung, SW_SHOWNOACTIVATE);
        Sleep(INFINITE);  // never pumps again
        return 0;
      },
      nullptr, 0, nullptr);
  if (!LoadLibraryA(QuietLibrary().c_str())) return 4;
  for (int i = 0; i < 6000 && WaitForSingleObject(e, 10) == WAIT_TIMEOUT; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  CloseHandle(e);
  ExitProcess(0);  // the hung thread never ends
}
const bool kDetailsRole = ytktest::RegisterChildRole("details", DetailsChild);

class ProcessDetailsTest : public ytktest::NoPersonWindowTest {
 protected:
  void SetUp() override {
    NoPersonWindowTest::SetUp();
    event = "ytk_inv_details_" + std::to_string(GetCurrentProcessId());
    e = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=details " + event;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Ready once the library is in.
    for (int i = 0; i < 300 && !HasQuiet(); ++i) Sleep(20);
  }
  void TearDown() override {
    SetEvent(e);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(e);
    NoPersonWindowTest::TearDown();
  }
  bool HasQuiet() {
    std::vector<TModuleInfo> l;
    PlatformProcessSources().Modules(pi.dwProcessId, l);
    return std::any_of(l.begin(), l.end(), [](const TModuleInfo& m) { return EndsText("ytkquiet.dll", m.FileName); });
  }
  int Module(TProcessView& w, const char* name) {
    for (size_t i = 0; i < w.Model.Modules.size(); ++i)
      if (SameText(w.Model.Modules[i].Name, name)) return static_cast<int>(i);
    return -1;
  }
  std::string event;
  HANDLE e = nullptr;
  PROCESS_INFORMATION pi{};
  std::vector<std::string> unanswered;
};

TEST_F(ProcessDetailsTest, ModulesWindowsDumpAndUnload) {
  ASSERT_TRUE(HasQuiet());
  TProcessView w;
  // The catalogue look-ups and sums are the slow part and not what this test is about.
  w.cbCheckWinTrust->SetChecked(false);
  w.cbCalkMD5Summ->SetChecked(false);
  w.RefreshList();
  int row = -1;
  for (size_t i = 0; i < w.Model.Processes.size(); ++i)
    if (w.Model.Processes[i].PID == pi.dwProcessId) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  w.Grid->SetRow(row + 1);
  w.Grid->OnClick(*w.Grid);  // as the user's click: the details follow

  ASSERT_GT(w.Model.Modules.size(), 2u);
  EXPECT_EQ(w.Model.ModulesCaption.rfind(std::to_string(pi.dwProcessId) + " ", 0), 0u) << w.Model.ModulesCaption;
  const int quiet = Module(w, "ytkquiet.dll");
  ASSERT_GE(quiet, 0);
  EXPECT_EQ(w.Model.ModuleCellText(quiet, 1).size(), 18u) << "0x and 16 digits";
  EXPECT_GT(w.Model.Modules[quiet].ModuleSize, 0);

  // The child's windows only: the minimised one, and the hung one with an empty title.
  auto window = [&](const char* cls) -> const TWindowRec* {
    for (const TWindowRec& r : w.Windows)
      if (r.ClassName == cls) return &r;
    return nullptr;
  };
  for (int i = 0; i < 100 && !window("YtkHungClass"); ++i) {
    Sleep(20);
    w.RefreshWindowList(pi.dwProcessId);
  }
  for (const TWindowRec& r : w.Windows) EXPECT_EQ(r.PID, pi.dwProcessId);
  const TWindowRec* min = window("YtkMinClass");
  ASSERT_NE(min, nullptr);
  EXPECT_EQ(min->Title, "ytk-minimised");
  // Read wide and as they are: not the best-fit "setupa.exe", and its blanks kept.
  const TWindowRec* wideWindow = window("YtkWide<U+0101>Class");
  ASSERT_NE(wideWindow, nullptr);
  EXPECT_EQ(wideWindow->Title, " setup<U+0101>.exe ");
  EXPECT_EQ(WindowCellText(*min, 3), "$YTK4020");
  const TWindowRec* hung = window("YtkHungClass");
  ASSERT_NE(hung, nullptr);
  EXPECT_EQ(hung->Title, "") << "a window that does not answer keeps an empty title";
  // A process without windows: the header and no row.
  w.RefreshWindowList(GetCurrentProcessId() + 100000);
  EXPECT_TRUE(w.Windows.empty());
  EXPECT_EQ(w.dgWindowsList->RowCount(), 1);
  w.RefreshDetails();

  // The library's image, into the work folder "DMP" (the program folder's, or the run's own when
  // others can change it): its size, the PE header first.
  ytktest::TempDir root;
  TRemovalSettings removal;
  removal.WorkFolderRoot = root.Path();
  TRemovalSettings* const savedRemoval = SetRemovalSettings(&removal);
  const std::string dump = ModuleDumpFile(DumpFolder(removal), "ytkquiet.dll");
  EXPECT_EQ(dump, root.File("DMP\\ytkquiet.mem"));
  w.dgDLL->SetRow(Module(w, "ytkquiet.dll") + 1);
  QueueModalResult(mrYes);
  w.CreateDump();
  SetRemovalSettings(savedRemoval);
  std::string image;
  ASSERT_TRUE(ytktest::ReadFileBytes(dump, image)) << dump;
  EXPECT_EQ(image.size(), static_cast<size_t>(w.Model.Modules[Module(w, "ytkquiet.dll")].ModuleSize));
  EXPECT_EQ(image.substr(0, 2), "MZ");
  DeleteFileA(dump.c_str());
  RemoveDirectoryA(ExtractFilePath(dump).c_str());

  // Look-ups: the registry search with the process's and the module's name or path, the
  // reputation page of the module's file (with no service address it is only logged).
  std::vector<std::string> searched;
  const auto savedSearch = RegistrySearchHook();
  RegistrySearchHook() = [&searched](const std::string& text) { searched.push_back(text); };
  const std::string savedAddress = FileReputationAddress;
  FileReputationAddress.clear();
  int pages = 0;
  Ctx().Logger->SetOnLog([&pages](const std::string& text, int32_t) {
    pages += text == "$YTK3735";
  });
  const TProcessFileInfo quietRow = w.Model.Modules[Module(w, "ytkquiet.dll")];
  w.dgDLL->SetRow(Module(w, "ytkquiet.dll") + 1);
  w.N9->Click();
  w.N10->Click();
  w.sbVyxRepDll->OnClick(*w.sbVyxRepDll);
  w.N6->Click();
  w.N7->Click();
  Ctx().Logger->SetOnLog(nullptr);
  FileReputationAddress = savedAddress;
  RegistrySearchHook() = savedSearch;
  EXPECT_EQ(searched, (std::vector<std::string>{quietRow.Name, quietRow.File, w.Model.Processes[row].Name,
                                                w.Model.Processes[row].File}));
  EXPECT_TRUE(EndsText("\\ytkquiet.dll", quietRow.File)) << quietRow.File;
  EXPECT_EQ(pages, 1) << "the page of the module's file, whose sum can be read";

  // Unloaded from the child after the question; the list follows.
  w.dgDLL->SetRow(Module(w, "ytkquiet.dll") + 1);
  QueueModalResult(mrYes);
  w.UnloadModule();
  EXPECT_LT(Module(w, "ytkquiet.dll"), 0);
  EXPECT_FALSE(HasQuiet());
}

// A link planted as the work folder "DMP" (an open program folder lets a user plant one) leads
// nowhere: the write is refused with its line and nothing lands where the link points.
TEST_F(ProcessDetailsTest, ADumpFolderThatIsALinkIsRefused) {
  ASSERT_TRUE(HasQuiet());
  ytktest::TempDir root, outside;
  if (!ytktest::PlantLink(root.File("DMP"), outside.Path(), true)) GTEST_SKIP() << "no folder link can be made here";
  TProcessView w;
  w.cbCheckWinTrust->SetChecked(false);
  w.cbCalkMD5Summ->SetChecked(false);
  w.RefreshModuleList(pi.dwProcessId, false);
  TRemovalSettings removal;
  removal.WorkFolderRoot = root.Path();
  TRemovalSettings* const savedRemoval = SetRemovalSettings(&removal);
  std::vector<std::string> log;
  Ctx().Logger->SetOnLog([&log](const std::string& text, int32_t) { log.push_back(text); });
  w.dgDLL->SetRow(Module(w, "ytkquiet.dll") + 1);
  ASSERT_GE(w.CurrentModule(), 0);
  QueueModalResult(mrYes);
  EXPECT_THROW(w.CreateDump(), std::runtime_error);
  Ctx().Logger->SetOnLog(nullptr);
  SetRemovalSettings(savedRemoval);
  ytktest::RemoveLink(root.File("DMP"));
  EXPECT_FALSE(ytktest::FileExists(outside.File("ytkquiet.mem"))) << "never written through the link";
  EXPECT_EQ(log, std::vector<std::string>{"$YTK7840 " + root.File("DMP")});
}

TEST(KernelModulesWin, TheLiveListIsNotEmpty) {
  InitLogSystem();
  TKernelModulesModel m(PlatformKernelSources());
  m.RefreshList();
  ASSERT_GT(m.Count(), 0);
  for (const TKernelModuleInformation& k : m.Items) EXPECT_EQ(k.Hidden, 0) << k.File;
  std::vector<std::string> page;
  m.AddToHTMLLog(page, false);
  EXPECT_EQ(page.size(), static_cast<size_t>(m.Count()) + 4);
}

TEST(KernelModulesWin, F5RefreshesTheListAndF1StillReachesHelp) {
  InitLogSystem();
  RecordedHelp help;
  TKernelObjectsView w;
  ASSERT_EQ(w.Model.Count(), 0);
  w.Show();
  w.Grid->SetFocus();
  PostMessageA(w.Grid->Handle(), WM_KEYDOWN, VK_F5, 0);
  Application().ProcessMessages();
  const int afterF5 = w.Model.Count();
  PostMessageA(w.Grid->Handle(), WM_KEYDOWN, VK_F1, 0);
  Application().ProcessMessages();
  w.Hide();
  EXPECT_GT(afterF5, 0);
  EXPECT_EQ(w.Grid->RowCount(), afterF5 + 1);
  EXPECT_EQ(help.topics, std::vector<std::string>{"t_kernelm"});
}

// The machine's sources with a keylogger base of the test's own, and a hunter run that loads a
// library, as a hook that another program sets would.
class TestKeyloggerSources : public IKeyloggerSources {
 public:
  TestKeyloggerSources() : base("") {
    for (const char* n : {"ytkquiet.dll", "kernel32.dll", "ntdll.dll", "user32.dll"}) base.ModuleNames.push_back({n, 0});
  }
  IKeyloggerSources& real = PlatformKeyloggerSources();
  TKeyloggerBase base;
  std::string loadDuringHunter;
  bool realHunter = false;
  bool LoadBases() override { return true; }
  const TKeyloggerBase& Base() override { return base; }
  void OwnModules(std::vector<TModuleInfo>& l) override { real.OwnModules(l); }
  void RunHunter() override {
    if (realHunter) real.RunHunter();
    if (!loadDuringHunter.empty()) LoadLibraryA(loadDuringHunter.c_str());
  }
  std::string OwnExe() override { return real.OwnExe(); }
  bool SameImage(const std::string& p, uint64_t b) override { return real.SameImage(p, b); }
  IPathEnv& Paths() override { return real.Paths(); }
  int32_t CheckFile(const std::string&) override { return -1; }
  double Probability(const std::string&) override { return -1; }
  bool ScoreProfileLoaded() override { return real.ScoreProfileLoaded(); }
  std::string HunterReport(uint64_t b, uint64_t s) override { return real.HunterReport(b, s); }
  void CopyToQuarantine(const std::string&, const std::string&, const std::string&) override {}
  char DecimalSeparator() override { return real.DecimalSeparator(); }
};

TEST(KeyloggerManagerWin, ASystemNameFromTheProgramFolderAndALateModule) {
  InitLogSystem();
  // A library named like one of the system folder, in the test's folder.
  const std::string fake = TestFolder() + "ytk_sys_named\\";
  CreateDirectoryA(fake.c_str(), nullptr);
  const std::string named = fake + "ytkquiet.dll";
  ASSERT_TRUE(CopyFileA(QuietLibrary().c_str(), named.c_str(), FALSE));
  const std::string systemCopy = GetSystemFolder() + "ytkquiet.dll";
  const bool placed = CopyFileA(QuietLibrary().c_str(), systemCopy.c_str(), FALSE) != 0;
  if (!placed) GTEST_SKIP() << "the system folder cannot be written here";
  HMODULE first = LoadLibraryA(named.c_str());
  ASSERT_NE(first, nullptr);
  const std::string late = fake + "ytklate.dll";
  ASSERT_TRUE(CopyFileA(QuietLibrary().c_str(), late.c_str(), FALSE));
  TestKeyloggerSources src;
  src.loadDuringHunter = late;
  TKeyloggerModel m(src);
  m.RefreshList();
  auto reason = [&](const std::string& file) {
    for (const TKeyloggerInfo& e : m.Items)
      if (SameText(e.File, file)) return e.Reason;
    return std::string("<not listed>");
  };
  EXPECT_EQ(reason(NormalizePath(named)), "$YTK0727");
  EXPECT_EQ(reason(NormalizePath(late)), "$YTK0933");
  FreeLibrary(GetModuleHandleA(late.c_str()));
  FreeLibrary(first);
  DeleteFileA(systemCopy.c_str());
  DeleteFileA(named.c_str());
  DeleteFileA(late.c_str());
  RemoveDirectoryA(fake.c_str());
}

// --child=hooker <library> <thread id> <ready event> <done event>: the library's keyboard and
// message hooks on that thread of another process, set from this one, until the done event.
int HookerChild(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  HMODULE lib = LoadLibraryA(args[0].c_str());
  auto proc = [lib](const char* name) { return lib ? reinterpret_cast<void*>(GetProcAddress(lib, name)) : nullptr; };
  auto install = reinterpret_cast<BOOL (*)(DWORD)>(proc("InstallHooksFor"));
  auto remove = reinterpret_cast<void (*)()>(proc("RemoveHooks"));
  if (!install || !remove) return 3;
  if (!install(static_cast<DWORD>(std::stoul(args[1])))) return 4;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[2].c_str());
  HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, args[3].c_str());
  if (!ready || !done) return 5;
  SetEvent(ready);
  for (int i = 0; i < 6000 && WaitForSingleObject(done, 10) == WAIT_TIMEOUT; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  remove();
  return 0;
}
const bool kHookerRole = ytktest::RegisterChildRole("hooker", HookerChild);

// The hooks go on this test's thread only: a hook on every thread of the desktop would load the
// library into every other program of the shared Wine session as well (the process-stage tests'
// child among them) and leave it mapped there. The system's way in is the same.
TEST(KeyloggerManagerWin, ALibraryThatAnotherProgramsHookInjects) {
  InitLogSystem();
  // A copy at a path of its own, so that nothing of this process has loaded it before.
  const std::string folder = TestFolder() + "ytk_foreign_hook\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string lib = folder + "ytkhookset" + std::to_string(GetCurrentProcessId()) + ".dll";
  ASSERT_TRUE(CopyFileA((TestFolder() + "..\\engine\\ytkkeyhook.dll").c_str(), lib.c_str(), FALSE)) << lib;
  ASSERT_EQ(GetModuleHandleA(lib.c_str()), nullptr);
  const std::string tag = std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ("ytk_inv_hook_ready_" + tag).c_str());
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, ("ytk_inv_hook_done_" + tag).c_str());
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=hooker \"" + lib + "\" " +
                    std::to_string(GetCurrentThreadId()) + " ytk_inv_hook_ready_" + tag + " ytk_inv_hook_done_" + tag;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HANDLE waits[] = {ready, pi.hProcess};
  const DWORD started = WaitForMultipleObjects(2, waits, FALSE, 30000);

  std::string reason = "<not listed>";
  bool loaded = false;
  if (started == WAIT_OBJECT_0) {
    // Nothing here has taken a message since the hooks were set: only the hunter's keys and
    // messages can bring the library in.
    const bool before = GetModuleHandleA(lib.c_str()) != nullptr;
    TestKeyloggerSources src;
    src.realHunter = true;
    TKeyloggerModel m(src);
    m.RefreshList();
    loaded = GetModuleHandleA(lib.c_str()) != nullptr;
    for (const TKeyloggerInfo& e : m.Items)
      if (SameText(e.File, NormalizePath(lib))) reason = e.Reason;
    EXPECT_FALSE(before);
  }
  SetEvent(done);
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(ready);
  CloseHandle(done);
  if (HMODULE h = GetModuleHandleA(lib.c_str())) FreeLibrary(h);
  DeleteFileA(lib.c_str());
  RemoveDirectoryA(folder.c_str());
  ASSERT_EQ(started, WAIT_OBJECT_0) << "the hook child ended with " << code;
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(loaded) << "the system did not load the hook's library into this process";
  EXPECT_EQ(reason, "$YTK0933");
}

// --child=<role> <ready file> <done file> <CODE> [windows]: the role's window in language CODE,
// shown until Done appears, for tools/forms-screenshot.
using ShotArgs = std::vector<std::string>;
int ShowForScreenshot(TForm& form, const ShotArgs& args) { return ytktest::ShowUntilDone(form, args[0], args[1]); }

int ShowModulesShot(const ShotArgs& args) {
  TProcessView w;
  w.RefreshList();
  w.Model.Sort(1);
  w.ListChanged();
  for (size_t i = 0; i < w.Model.Processes.size(); ++i)
    if (w.Model.Processes[i].PID == GetCurrentProcessId()) w.Grid->SetRow(static_cast<int>(i) + 1);
  w.RefreshDetails();
  if (args.size() > 3 && args[3] == "windows") {
    w.RefreshWindowList(0);
    w.pbDetail->SetActivePageIndex(1);
  }
  return ShowForScreenshot(w, args);
}

struct ManagerShotRole {
  const char* name;
  int (*show)(const ShotArgs& args);  // builds and fills the window, then shows it
};
const ManagerShotRole kManagerShotRoles[] = {
    {"autoruns",
     [](const ShotArgs& a) {
       TAutoruns w;
       w.RefreshList(false);
       return ShowForScreenshot(w, a);
     }},
    {"processes",
     [](const ShotArgs& a) {
       TProcessView w;
       w.RefreshList();
       w.Model.Sort(1);
       w.ListChanged();
       return ShowForScreenshot(w, a);
     }},
    {"syscheck",
     [](const ShotArgs& a) {
       TSysCheck d;
       return ShowForScreenshot(d, a);
     }},
    {"modules", ShowModulesShot},
    {"kernel",
     [](const ShotArgs& a) {
       TKernelObjectsView w;
       w.RefreshList();
       return ShowForScreenshot(w, a);
     }},
    {"keyhooks",
     [](const ShotArgs& a) {
       static TestKeyloggerSources src;
       TKeyloggerManager w(src);
       w.RefreshList();
       return ShowForScreenshot(w, a);
     }},
    {"autoquarantine",
     [](const ShotArgs& a) {
       TAutoQurantine w;
       return ShowForScreenshot(w, a);
     }},
    {"cookies",
     [](const ShotArgs& a) {
       TCookiesSearch w;
       w.edSearchTest->SetText("password; session");
       return ShowForScreenshot(w, a);
     }},
};
const bool kManagerShotsRegistered = [] {
  for (const ManagerShotRole& r : kManagerShotRoles) {
    ytktest::RegisterChildRole(r.name, [show = r.show](const ShotArgs& args) {
      if (args.size() < 3) return 2;
      ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
      InitLogSystem();
      return show(args);
    });
  }
  return true;
}();

// Open acts on a found cookie: it is not live before a search, nor after one that found none.
TEST(CookiesWindow, OpenIsDisabledWithoutACookie) {
  InitLogSystem();
  TCookiesSearch w;
  EXPECT_FALSE(w.BitBtn1->Enabled());
  w.edSearchTest->SetText("no-such-cookie-text-7f3a");
  w.mbStartClick();
  ASSERT_EQ(w.lvFoundCookies->Count(), 0);
  EXPECT_FALSE(w.BitBtn1->Enabled());
}

// The self-guard's pop-up item over the simulated guard driver: there only while the driver is
// loaded, and it hands the selected process to it.
TEST(ProcessViewSelfGuard, ItemOnlyWhileTheGuardRunsAndItMarksTheSelectedProcess) {
  InitLogSystem();
  SetNoPersonMode(true);
  std::vector<std::string> unanswered;
  SetUnansweredHook([&](const std::string& what) { unanswered.push_back(what); });
  ClearAnswers();
  ytktest::DriverBench bench;
  TYTKDriverSG& sg = SelfGuard();
  sg.KMBase = &bench.base;
  sg.SetFolder(bench.DriverFolder());
  sg.Loaded = 0;
  bench.sim.ScriptLoad(sg.ServiceName, kStatusSuccess, ytktest::kGuardLink, ytktest::SimDeviceKind::kSelfGuard);
  for (bool guardOn : {false, true}) {
    SCOPED_TRACE(guardOn ? "guard on" : "guard off");
    if (guardOn) {
      ASSERT_TRUE(sg.Install() && sg.Load());
    }
    ASSERT_EQ(IsYTKGuardActive(), guardOn);
    TProcessView w;
    bool shown = !guardOn;
    std::string name, box;
    QueueModalAction([&](TForm&) {
      shown = w.pmYTKGuard1->Visible();
      if (guardOn) {
        for (size_t i = 0; i < w.Model.Processes.size(); ++i)
          if (w.Model.Processes[i].PID == GetCurrentProcessId()) {
            w.Grid->SetRow(static_cast<int>(i) + 1);
            name = w.Model.Processes[i].Name;
          }
        QueueModalAction([&](TForm& b) {
          box = FindControl<TLabel>(b, "Message")->Caption();
          b.SetModalResult(mrOk);
        });
        w.pmYTKGuard1->Click();
      }
      w.SetModalResult(mrCancel);
    });
    w.Execute();
    EXPECT_EQ(shown, guardOn);
    if (!guardOn) continue;
    EXPECT_EQ(bench.sim.Kernel.MarkedPids, std::vector<uint32_t>{GetCurrentProcessId()});
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(box, TranslateStr("$YTK0874 ") + name + TranslateStr(" $YTK0221"));
  }
  sg.Unload();
  sg.Uninstall();
  sg.Loaded = 0;
  sg.KMBase = nullptr;
  SetUnansweredHook(nullptr);
  EXPECT_TRUE(unanswered.empty()) << unanswered.front();
}

}  // namespace
}  // namespace ytk
