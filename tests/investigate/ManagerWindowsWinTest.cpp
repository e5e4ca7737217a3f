// The manager windows under Wine: the autoruns window over a Run value of the test's own (listed,
// disabled, enabled, deleted) and a default restored, F1, a saved report through the answer
// queue; the process list with a child of ours; the system-check dialog's options. The roles
// at the end show the windows for the screenshot helper.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/qLogSystem.h"
#include "core/qRegistry.h"
#include "core/qText.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "investigate/qHTMLTemplate.h"
#include "investigate/uAutoruns.h"
#include "investigate/uProcessView.h"
#include "investigate/uSysCheck.h"

namespace ytk {
namespace {

using namespace forms;

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class NoPersonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    SetNoPersonMode(true);
    SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    ClearAnswers();
    Application().ResetTerminated();
  }
  void TearDown() override {
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(PendingModalAnswers(), 0u);
    EXPECT_EQ(PendingFileDialogAnswers(), 0u);
    ClearAnswers();
  }
  std::vector<std::string> unanswered;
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

TEST_F(AutorunsWindowTest, F1ReachesTheHelpHookNotTheGrid) {
  std::vector<std::string> topics;
  auto saved = ManagerHelpHook();
  ManagerHelpHook() = [&](const std::string& t) { topics.push_back(t); };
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
  ManagerHelpHook() = saved;
  EXPECT_EQ(topics, std::vector<std::string>{"t_Autorun"});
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
}

TEST_F(NoPersonTest, ASecondWindowIsRefusedWhileOneIsOpen) {
  // Without the guard the second window would be shown and wait for an answer nobody queued.
  TAutoruns first;
  AutorunsForm = &first;
  EXPECT_FALSE(ExecuteAutoruns());
  EXPECT_EQ(AutorunsForm, &first);
  AutorunsForm = nullptr;
}

// A child that waits until its named event is set (or 60 s pass).
int WaitingChild(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, args[0].c_str());
  if (!e) return 3;
  WaitForSingleObject(e, 60000);
  CloseHandle(e);
  return 0;
}
const bool kWaitingRole = ytktest::RegisterChildRole("waiting", WaitingChild);

TEST(ProcessListWin, AChildWithItsCommandLineFileAndBitness) {
  InitLogSystem();
  const std::string event = "ytk_inv_wait_" + std::to_string(GetCurrentProcessId());
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  ASSERT_NE(e, nullptr);
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=waiting " + event;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  Sleep(300);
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

// --child=<window> <ready file> <done file>: the window shown until Done appears, for
// tools/forms-screenshot.
int ShowForScreenshot(TForm& form, const std::vector<std::string>& args) {
  form.Show();
  for (int i = 0; i < 6000 && !ytktest::FileExists(args[1]); ++i) {
    Application().ProcessMessages();
    if (i == 20) ytktest::WriteFileBytes(args[0], "ready");
    Sleep(10);
  }
  return 0;
}
const bool kAutorunsShot = ytktest::RegisterChildRole("autoruns", [](const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  InitLogSystem();
  TAutoruns w;
  w.RefreshList(false);
  return ShowForScreenshot(w, args);
});
const bool kProcessShot = ytktest::RegisterChildRole("processes", [](const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  InitLogSystem();
  TProcessView w;
  w.RefreshList();
  w.Model.Sort(1);
  w.ListChanged();
  return ShowForScreenshot(w, args);
});
const bool kSysCheckShot = ytktest::RegisterChildRole("syscheck", [](const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  InitLogSystem();
  TSysCheck d;
  return ShowForScreenshot(d, args);
});

}  // namespace
}  // namespace ytk
