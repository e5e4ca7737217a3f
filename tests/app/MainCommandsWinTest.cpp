// The main window's menu commands in process: every tool item, button and help label, deleting
// a file, profiles, the file checks, the guard and driver items, the trusted run, the drive
// tags, the tree's commands and the system's tools.
#include <windows.h>

#include <gtest/gtest.h>

#include <psapi.h>

#include <memory>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "app/mainwindow/Unit1.h"
#include "app/tools/uExecProcessDLG.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uLast.h"
#include "app/mainwindow/uMainCommands.h"
#include "app/scan/uSelectDeletedFile.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/Dialogs.h"
#include "forms/StdCtrls.h"
#include "forms/TestHooks.h"

namespace ytk::app {
namespace {

using forms::Application;
using ytktest::ReadFileBytes;
using ytktest::WriteFileBytes;

std::string g_commandsDb;

// One main window for the whole suite: making and ending one costs seconds under Wine.
class MainCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suiteRemoval = new ytktest::OwnRemovalSettings();
    forms::SetNoPersonMode(true);
    Application().ResetTerminated();
    ASSERT_TRUE(ReadFileBytes(YTK_DEFAULT_DB, g_commandsDb));
    SetContainerSource([](ByteView* c) {
      *c = ByteView(g_commandsDb.data(), g_commandsDb.size());
      return true;
    });
    if (!GUIShared) GUIShared = new TGUIShared();
    suiteDir = new ytktest::TempDir();
    suiteRemoval->WorkFolderRoot = suiteDir->Path();
    TMainStart start;
    start.Params = {"LANG=EN"};
    start.ExeName = suiteDir->File("ytk.exe");
    start.LocaleLanguageId = "0409";
    suiteMain = new TMain(start);
    suiteMain->Show();
    // Driven by messages: kept out of sight of the other programs' windows on the display.
    SetWindowPos(suiteMain->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Application().ProcessMessages();
  }
  static void TearDownTestSuite() {
    delete suiteMain;
    suiteMain = nullptr;
    delete suiteDir;
    suiteDir = nullptr;
    Application().ResetTerminated();
    LanguageCode = "RU";
    FontName.clear();
    Charset = 204;
    delete suiteRemoval;
    suiteRemoval = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(suiteMain, nullptr);
    main = suiteMain;
    forms::SetNoPersonMode(true);
    forms::SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    forms::ClearAnswers();
    main->LogMemo->Clear();
  }
  void TearDown() override {
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(forms::PendingModalAnswers(), 0u);
    EXPECT_EQ(forms::PendingFileDialogAnswers(), 0u);
    forms::ClearAnswers();
  }
  static TMain* suiteMain;
  static ytktest::TempDir* suiteDir;
  static ytktest::OwnRemovalSettings* suiteRemoval;
  std::string LastLog() const {
    const int n = main->LogMemo->LineCount();
    return n ? main->LogMemo->LineText(n - 1) : std::string();
  }
  bool LogHas(const std::string& text) const {
    for (const std::string& l : main->LogMemo->Lines())
      if (ContainsStr(l, text)) return true;
    return false;
  }
  // The next message box: its text recorded, then closed with OK.
  void ExpectBox(std::string* text) {
    forms::QueueModalAction([text](forms::TForm& box) {
      if (auto* l = dynamic_cast<forms::TLabel*>(box.FindComponent("Message"))) *text = l->Caption();
      box.SetModalResult(forms::mrOk);
    });
  }
  ytktest::TempDir dir;
  TMain* main = nullptr;
  std::vector<std::string> unanswered = {};
  ytktest::OwnRemovalSettings removal{static_cast<const TRemovalSettings&>(*suiteRemoval)};
};

TMain* MainCommandsTest::suiteMain = nullptr;
ytktest::TempDir* MainCommandsTest::suiteDir = nullptr;
ytktest::OwnRemovalSettings* MainCommandsTest::suiteRemoval = nullptr;

TEST_F(MainCommandsTest, EveryToolItemOpensItsWindowOrSaysItIsMissing) {
  // The updater's items stay off for good.
  EXPECT_FALSE(main->sbAutoUpdate->Enabled());
  EXPECT_FALSE(main->mmAutoUpdate->Enabled());
  size_t count = 0;
  const TToolCommand* tools = ToolCommands(&count);
  ASSERT_GT(count, 30u);
  for (size_t i = 0; i < count; ++i) {
    const TToolCommand& t = tools[i];
    SCOPED_TRACE(t.Item);
    auto* item = dynamic_cast<forms::TMenuItem*>(main->FindComponent(t.Item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption(), TranslateStr(t.Caption));
    main->LogMemo->Clear();
    if (t.Open) {
      // The window runs modally; closing it as a user would ends it.
      forms::QueueSystemClose();
      item->SetEnabled(true);  // the NT-only items and the update item are off at start-up
      item->Click();
      EXPECT_EQ(forms::PendingModalAnswers(), 0u) << "no window was shown";
    } else {
      item->SetEnabled(true);
      item->Click();
      EXPECT_EQ(LastLog(), TranslateStr(ToolNotAvailableText(t)));
    }
  }
  // The buttons beside the log open their item's tool: the found-threats window, which with
  // nothing found only says so in a box.
  forms::QueueSystemClose();
  main->sbDetailLogView->Click();
  EXPECT_EQ(forms::PendingModalAnswers(), 0u) << "no window was shown";
}

TEST_F(MainCommandsTest, HelpLabelsOpenTheirTopics) {
  std::vector<std::string> topics;
  main->HelpTopic = [&](const std::string& t) { topics.push_back(t); };
  for (forms::TLabel* l : {main->lbClassVir, main->Label3, main->Label4, main->Label8, main->Label5, main->Label6,
                           main->Label2, main->Label1, main->Label9})
    l->OnClick(*l);
  main->HelpLabelClick(0);
  main->HelpLabelClick(10);
  EXPECT_EQ(topics, (std::vector<std::string>{"t_klass_vir", "t_klass_adware", "t_klass_spy", "t_klass_pornware",
                                              "t_klass_hijacker", "t_klass_riskware", "term_ha", "term_rootkit",
                                              "term_lsp"}));
}

// With no help file, the "?" labels are disabled as the help items are: a user's click on one
// opens nothing.
TEST_F(MainCommandsTest, QuestionMarkLabelsAreDisabledLikeTheHelpItems) {
  std::vector<std::string> topics;
  main->HelpTopic = [&](const std::string& t) { topics.push_back(t); };
  EXPECT_FALSE(main->mmHelp1->Enabled());
  for (forms::TLabel* l : {main->Label2, main->Label1, main->Label9}) {
    SCOPED_TRACE(l->Name());
    EXPECT_EQ(l->Caption(), "?");
    EXPECT_FALSE(l->Enabled());
    l->Click();
  }
  EXPECT_TRUE(topics.empty());
}

// The File menu's delete: the file dialog gets Typed, the mode dialog the plain delete (or the
// delete with clean-up) and the quarantine switch.
void DeleteFromTheFileMenu(TMain& main, const std::string& typed, bool cleanUp, bool quarantine) {
  forms::QueueModalAction([typed](forms::TForm& f) {
    auto& dlg = dynamic_cast<TSelectDeletedFile&>(f);
    dlg.feFile->SetText(typed);
    dlg.bbOk->Click();
  });
  forms::QueueModalAction([cleanUp, quarantine](forms::TForm& f) {
    auto& dlg = dynamic_cast<TFileDeleteModeDLG&>(f);
    (cleanUp ? dlg.rbHDelete : dlg.rbDelete)->SetChecked(true);
    dlg.cbQuarantine->SetChecked(quarantine);
    dlg.bbOk->Click();
  });
  main.LogMemo->Clear();
  main.N31->Click();
}

// The name typed with quotes is deleted without them; mode 2 then runs the clean-up with it.
TEST_F(MainCommandsTest, DeleteAQuotedFileName) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const std::string file = dir.File("x" + std::to_string(mode) + ".exe");
    ASSERT_TRUE(WriteFileBytes(file, "MZ"));
    DeleteFromTheFileMenu(*main, "  \"" + file + "\"  ", mode == 2, false);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_GE(main->LogMemo->LineCount(), 1);
    EXPECT_EQ(main->LogMemo->LineText(0), TranslateStr("$YTK0611 ") + "\"" + file + "\"");
    EXPECT_FALSE(LogHas(TranslateStr(">>>$YTK0214 ")));
    // The clean-up backs up what it changes into the Backup work folder.
    if (mode == 2) {
      EXPECT_GT(main->LogMemo->LineCount(), 1);
    }
  }
}

// A name that names no file says so; it is not reported as left for the next restart.
TEST_F(MainCommandsTest, DeletingAMissingFileSaysItIsNotFound) {
  const std::string file = dir.File("never-there.exe");
  DeleteFromTheFileMenu(*main, file, false, false);
  EXPECT_EQ(LastLog(), TranslateStr(">>>$YTK0214 " + file + " $YTK3301"));
  EXPECT_FALSE(LogHas(TranslateStr("$YTK0514")));
}

// With quarantine first, a file goes only when the store holds its copy: one the store passes
// over (here by a filter mask) stays, as in every other delete window.
TEST_F(MainCommandsTest, QuarantineFirstDeletesOnlyWhatTheStoreHolds) {
  removal.QuarantineFilterList = {"*.tmp"};
  struct Row {
    const char* name;
    bool deleted;
  } rows[] = {{"kept.tmp", false}, {"stored.exe", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = dir.File(r.name);
    ASSERT_TRUE(WriteFileBytes(file, "MZ quarantined before it goes"));
    DeleteFromTheFileMenu(*main, file, false, true);
    EXPECT_EQ(GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES, r.deleted);
    EXPECT_EQ(LogHas(TranslateStr("$YTK2101 ") + file), !r.deleted);
  }
}

TEST_F(MainCommandsTest, SavedProfileIsSaveParamsAndLoadsBack) {
  const std::string file = dir.File("p.prf");
  main->cbDeleteVirus->SetChecked(true);
  main->rgFileTypes->SetItemIndex(2);
  forms::QueueFileDialogAnswer(file);
  main->mmSaveSetupProfile->Click();
  std::vector<std::string> lines;
  SaveParams(*main, lines);
  std::string golden;
  for (const std::string& l : lines) golden += l + "\r\n";
  std::string saved;
  ASSERT_TRUE(ReadFileBytes(file, saved));
  EXPECT_EQ(saved, golden);
  EXPECT_TRUE(ContainsStr(saved, "\r\n"));

  main->cbDeleteVirus->SetChecked(false);
  main->rgFileTypes->SetItemIndex(0);
  forms::QueueFileDialogAnswer(file);
  main->N52->Click();
  EXPECT_TRUE(main->cbDeleteVirus->Checked());
  EXPECT_EQ(main->rgFileTypes->ItemIndex(), 2);
  // A cancelled or missing choice changes nothing.
  forms::QueueFileDialogAnswer(dir.File("none.prf"));
  main->N52->Click();
  forms::QueueFileDialogAnswer(std::nullopt);
  main->N52->Click();
  EXPECT_TRUE(main->cbDeleteVirus->Checked());
}

TEST_F(MainCommandsTest, FileChecksLogTheirAnswers) {
  const std::string file = dir.File("abc.txt");
  ASSERT_TRUE(WriteFileBytes(file, "abc"));
  struct Row {
    const char* name;
    forms::TMenuItem* item;
    std::string log;
    std::string box;
  } rows[] = {
      {"MD5", main->mmCalkMD5, TranslateStr("$YTK1109: ") + file + TranslateStr(". $YTK1609: ") + "900150983CD24FB0D6963F7D28E17F72",
       TranslateStr("$YTK1109: ") + file + TranslateStr(". $YTK1609 = ") + "900150983CD24FB0D6963F7D28E17F72"},
      {"known files: not in the base", main->N29, TranslateStr("$YTK1109: ") + file + TranslateStr(". $YTK0928: $YTK1118"),
       TranslateStr("$YTK1118")},
      {"catalogues: none under Wine", main->mmCheckWintrust,
       TranslateStr("$YTK1109: ") + file + TranslateStr(". $YTK0928: $YTK1119"), TranslateStr("$YTK1119")},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    main->LogMemo->Clear();
    forms::QueueFileDialogAnswer(file);
    std::string box;
    ExpectBox(&box);
    r.item->SetEnabled(true);
    r.item->Click();
    EXPECT_TRUE(SameText(LastLog(), r.log)) << LastLog();
    EXPECT_TRUE(SameText(box, r.box)) << box;
  }
  // A cancelled choice does nothing.
  forms::QueueFileDialogAnswer(std::nullopt);
  main->LogMemo->Clear();
  main->mmCalkMD5->Click();
  EXPECT_EQ(main->LogMemo->LineCount(), 0);
}

TEST_F(MainCommandsTest, GuardAndDriverItemsShowTheirAnswers) {
  std::vector<std::string> calls;
  main->GuardStart = [&] { calls.push_back("start"); return true; };
  main->GuardStop = [&] { calls.push_back("stop"); return false; };
  int32_t removal = 0;
  main->DriverRemove = [&](bool withUnload) {
    calls.push_back(withUnload ? "unload+remove" : "remove");
    return removal;
  };
  struct Row {
    const char* name;
    std::function<void()> click;
    int32_t removal;
    const char* box;
  } rows[] = {
      {"guard on", [&] { main->GuardOnClick(); }, 0, "$YTK0007"},
      {"guard off failing", [&] { main->GuardOffClick(); }, 0, "$YTK0669"},
      {"removed without unloading", [&] { main->DriverRemoveClick(false); }, 7, "$YTK0235"},
      {"unload failing at step 3", [&] { main->DriverRemoveClick(true); }, 3, "$YTK0684 3"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    removal = r.removal;
    std::string box;
    ExpectBox(&box);
    r.click();
    EXPECT_EQ(box, TranslateStr(r.box));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop", "remove", "unload+remove"}));
  // Success, and a removal without a driver object, both answer 0.
  EXPECT_EQ(DriverRemovalText(0), "$YTK0233");
  EXPECT_EQ(DriverRemovalText(7), "$YTK0235");
  EXPECT_EQ(DriverRemovalText(4), "$YTK0684 4");
}

// Installing the driver says how it ended: a box when it worked, a log line with the failed
// step when it did not (no front-end counts as the first step).
TEST_F(MainCommandsTest, DriverInstallTellsSuccessInABoxAndFailureInTheLog) {
  int32_t answer = 0;
  const auto saved = main->DriverInstall;
  main->DriverInstall = [&] { return answer; };
  for (int32_t step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    answer = step;
    main->LogMemo->Clear();
    main->DriverInstallClick();
    EXPECT_TRUE(LogHas(TranslateStr("$YTK3314 ") + std::to_string(step))) << LastLog();
  }
  answer = 0;
  main->LogMemo->Clear();
  std::string box;
  ExpectBox(&box);
  main->DriverInstallClick();
  EXPECT_EQ(box, TranslateStr("$YTK0236"));
  EXPECT_FALSE(LogHas(TranslateStr("$YTK3314")));
  main->DriverInstall = nullptr;
  main->LogMemo->Clear();
  main->DriverInstallClick();
  EXPECT_TRUE(LogHas(TranslateStr("$YTK3314 1")));
  main->DriverInstall = saved;
}

TEST_F(MainCommandsTest, TrustedRunTrustsOnlyWhileTheProgramStarts) {
  std::vector<std::string> calls;
  main->GuardTrustedRun = [&](bool on) {
    calls.push_back(on ? "trust" : "untrust");
    return true;
  };
  main->TrustedStart = [&](const std::string& p, const std::string& a) {
    calls.push_back("start " + p + " | " + a);
    return false;
  };
  forms::QueueModalAction([](forms::TForm& f) {
    auto& dlg = dynamic_cast<TExecProcessDLG&>(f);
    dlg.feProgramm->SetText("C:\\Program Files\\x.exe");
    dlg.edCmdLine->SetText("/a b");
    dlg.mbOk->Click();
  });
  main->TrustedRunClick();
  EXPECT_EQ(calls, (std::vector<std::string>{"trust", "start C:\\Program Files\\x.exe | /a b", "untrust"}));
  EXPECT_TRUE(ContainsStr(LastLog(), "cannot be started"));
  EXPECT_EQ(TrustedRunCommandLine("C:\\a b\\x.exe", "-k"), "\"C:\\a b\\x.exe\" -k");
  EXPECT_EQ(TrustedRunCommandLine("C:\\x.exe", ""), "\"C:\\x.exe\"");
}

// Unquoted, "C:\...\with blank\child.exe" would start "C:\...\with.exe".
TEST_F(MainCommandsTest, TrustedProgramUnderAFolderWithBlanksIsTheOneStarted) {
  std::string child;
  ASSERT_TRUE(ReadFileBytes(YTK_PROC_CHILD, child));
  ASSERT_TRUE(CreateDirectoryA(dir.File("with blank").c_str(), nullptr));
  const std::string wanted = dir.File("with blank\\child.exe");
  ASSERT_TRUE(WriteFileBytes(wanted, child));
  ASSERT_TRUE(WriteFileBytes(dir.File("with.exe"), child));
  HANDLE process = nullptr;
  ASSERT_TRUE(StartTrustedProgram(wanted, "", &process));
  char image[MAX_PATH] = {};
  DWORD n = GetModuleFileNameExA(process, nullptr, image, MAX_PATH);
  for (int i = 0; i < 50 && n == 0; ++i) {  // the image is known once the process runs
    Sleep(20);
    n = GetModuleFileNameExA(process, nullptr, image, MAX_PATH);
  }
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
  EXPECT_TRUE(SameText(image, wanted)) << image;
}

TEST_F(MainCommandsTest, DriveTagsCheckOnlyTheirKindAndClearNothing) {
  auto roots = main->QShellTreeView->Roots();
  ASSERT_FALSE(roots.empty());
  // Every drive but the first is a CD-ROM drive here.
  const std::string first = NormalizeFolderPath(main->QShellTreeView->GetNodePath(roots[0]));
  main->DriveType = [&](const std::string& root) -> uint32_t { return root == first ? DRIVE_FIXED : DRIVE_CDROM; };
  roots[0]->SetStateIndex(csChecked);
  main->mmSelectCDROM->Click();
  for (TTreeNode* r : roots) EXPECT_EQ(r->StateIndex(), csChecked) << r->Text();
  for (TTreeNode* r : roots) r->SetStateIndex(csUnchecked);
  main->mmSelectFDD->Click();
  for (TTreeNode* r : roots) EXPECT_EQ(r->StateIndex(), csUnchecked) << r->Text();
  // The system's answer: Wine reports C: and Z: as fixed disks. Only states; nothing is scanned.
  main->DriveType = [](const std::string& root) { return static_cast<uint32_t>(GetDriveTypeA(root.c_str())); };
  main->mmSelectHDD->Click();
  int checked = 0;
  for (TTreeNode* r : roots) {
    const std::string path = NormalizeFolderPath(main->QShellTreeView->GetNodePath(r));
    EXPECT_EQ(r->StateIndex() == csChecked, GetDriveTypeA(path.c_str()) == DRIVE_FIXED) << path;
    checked += r->StateIndex() == csChecked;
  }
  EXPECT_GE(checked, 1);
  EXPECT_FALSE(main->ScanRunning);
}

TEST_F(MainCommandsTest, TreeClicksSpaceBarAndThisFolderOnly) {
  ASSERT_TRUE(CreateDirectoryA(dir.File("a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.File("a\\b").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(dir.File("c").c_str(), nullptr));
  TQShellTreeView& tree = *main->QShellTreeView;
  for (TTreeNode* r : tree.Roots()) {  // what earlier tests checked
    r->SetStateIndex(csUnchecked);
    tree.SetChildrenState(r, csUnchecked);
  }
  TTreeNode* a = tree.FindNodeByPath(dir.File("a"));
  TTreeNode* c = tree.FindNodeByPath(dir.File("c"));
  ASSERT_TRUE(a && c);
  TTreeNode* top = a->Parent();
  TTreeNode* b = tree.FindNodeByPath(dir.File("a\\b"));
  ASSERT_TRUE(b && b->Parent() == a);
  // The add-folder box names a folder: it is checked with everything below.
  forms::QueueModalAction([&](forms::TForm& f) {
    dynamic_cast<forms::TEdit*>(f.FindComponent("edValue"))->SetText("  " + dir.File("c") + "  ");
    f.SetModalResult(forms::mrOk);
  });
  main->N49->Click();
  EXPECT_EQ(c->StateIndex(), csChecked);
  EXPECT_EQ(top->StateIndex(), csPartly);
  // A partly checked node: checked with everything below, then unchecked with everything below.
  b->SetStateIndex(csChecked);
  main->RecalcParentState(a);
  a->SetStateIndex(csPartly);
  tree.OnTreeNodeStateIconClick(tree, *a);
  EXPECT_EQ(a->StateIndex(), csChecked);
  EXPECT_EQ(b->StateIndex(), csChecked);
  EXPECT_EQ(top->StateIndex(), csChecked);  // c is checked too
  // The space bar on the selected node acts as a click.
  tree.Select(a);
  char key = ' ';
  tree.OnKeyPress(tree, key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(a->StateIndex(), csUnchecked);
  EXPECT_EQ(b->StateIndex(), csUnchecked);
  EXPECT_EQ(top->StateIndex(), csPartly);
  // Every child this folder only: the parent is partly checked.
  c->SetStateIndex(csUnchecked);
  for (TTreeNode* n = top->FirstChild(); n; n = n->NextSibling()) {
    tree.Select(n);
    main->N50->Click();
    EXPECT_EQ(n->StateIndex(), csThisFolderOnly);
  }
  EXPECT_EQ(top->StateIndex(), csPartly);
}

TEST_F(MainCommandsTest, SystemToolsStartByFullPathOrAreReportedMissing) {
  std::vector<std::string> started;
  main->RunTool = [&](const std::string& file, const std::string& params) { started.push_back(file + "|" + params); };
  struct Row {
    const char* exe;
    forms::TMenuItem* item;
    const char* params;
  } rows[] = {{"regedit.exe", main->N21, ""}, {"msconfig.exe", main->MsConfig1, ""}, {"sfc.exe", main->YTK016351, "/scannow"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.exe);
    started.clear();
    main->LogMemo->Clear();
    r.item->Click();
    const std::string path = SystemToolPath(r.exe);
    if (path.empty()) {
      EXPECT_TRUE(started.empty());
      EXPECT_EQ(LastLog(), std::string(r.exe) + ": not found in the system folders");
    } else {
      EXPECT_EQ(started, (std::vector<std::string>{path + "|" + r.params}));
      EXPECT_TRUE(SameText(ExtractFilePath(path), GetSystemFolder()) || SameText(ExtractFilePath(path), GetWindowsFolder()))
          << path;
    }
  }
  // Wine has regedit (in the Windows folder).
  EXPECT_FALSE(SystemToolPath("regedit.exe").empty());
}

}  // namespace
}  // namespace ytk::app
