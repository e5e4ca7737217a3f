// The scan run through the main window: a fixture tree under C:\ with the standard anti-malware
// test file, loose and inside a ZIP archive, scanned with the default database.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestUtil.h"
#include "app/Unit1.h"
#include "app/uGUIShared.h"
#include "app/uScanRun.h"
#include "archive/ZipWriter.h"
#include "core/qLogSystem.h"
#include "core/qText.h"
#include "core/qThreadContext.h"
#include "engine/EngineTestUtil.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/Forms.h"

namespace ytk::app {
namespace {

using forms::Application;
using ytktest::ReadFileBytes;
using ytktest::WriteFileBytes;

// The standard anti-malware test file: every scanner detects it, the default database too.
const char kTestFile[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// The default database names it without a category; the tests' own main base beside the
// program gives it one, so that the category's treatment applies.
const char kThreat[] = "Virus.Test.Eicar";
constexpr uint32_t kTestFileHeadSum = 0x000257C6;

// The container the tests' window reads; the source stays installed for the tests after these.
std::string g_scanDb;
bool g_scanNoDb = false;

struct LogLine {
  std::string Text;
  int32_t Level;
};

class ScanRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::ClearAnswers();
    Application().ResetTerminated();
    if (g_scanDb.empty()) {
      ASSERT_TRUE(ReadFileBytes(YTK_DEFAULT_DB, g_scanDb) && !g_scanDb.empty());
    }
    g_scanNoDb = false;
    SetContainerSource([](ByteView* c) {
      if (g_scanNoDb) return false;
      *c = ByteView(g_scanDb.data(), g_scanDb.size());
      return true;
    });
    if (!GUIShared) GUIShared = new TGUIShared();
    TMainStart start;
    start.Params = {"LANG=EN"};
    start.ExeName = program.File("ytk.exe");
    start.LocaleLanguageId = "0409";
    main = std::make_unique<TMain>(start);
    SetWindowPos(main->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    main->Show();
    Application().ProcessMessages();
    ASSERT_TRUE(CreateDirectoryA(program.File("BASE").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(program.File("BASE\\main001.ytk"),
                               ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum)})));
    // The raw lines, before translation.
    Ctx().Logger->SetOnLog([this](const std::string& text, int32_t level) { log.push_back({text, level}); });
    // Only the file stage, unless a test says otherwise.
    for (forms::TCheckBox* b : {main->cbCheckRootKit, main->cbCheckProcess, main->cbCheckLSP, main->cbKeyloggerSearch,
                                main->cbEvSysCheck, main->cbEvSysIPU})
      b->SetChecked(false);
    main->cbDeleteVirus->SetChecked(false);
    main->UpdateControls();
  }
  void TearDown() override {
    main.reset();
    g_scanNoDb = false;
    forms::ClearAnswers();
    Application().ResetTerminated();
    WorkFolderRoot.clear();
  }
  // Checks the tree's folder (and marks the way to it partly checked).
  void CheckFolder(const std::string& path) {
    TTreeNode* node = main->QShellTreeView->FindNodeByPath(path);
    ASSERT_NE(node, nullptr) << path;
    node->SetStateIndex(csChecked);
    for (TTreeNode* p = node->Parent(); p; p = p->Parent()) p->SetStateIndex(csPartly);
  }
  std::vector<std::string> Lines(int32_t level) const {
    std::vector<std::string> out;
    for (const LogLine& l : log)
      if (l.Level == level) out.push_back(l.Text);
    return out;
  }
  bool HasLine(const std::string& text) const {
    for (const LogLine& l : log)
      if (l.Text == text) return true;
    return false;
  }
  // The stage lines in order: the numbered ones and the "switched off" ones right after.
  std::vector<std::string> StageLines() const {
    std::vector<std::string> out;
    for (const LogLine& l : log)
      if ((l.Text.size() > 2 && l.Text[0] >= '1' && l.Text[0] <= '9' && l.Text[1] == '.') || l.Text == " $YTK0828")
        out.push_back(l.Text);
    return out;
  }
  std::string MakeZip(std::vector<std::pair<std::string, std::string>> items) {
    archive::ZipWriter z;
    for (auto& [name, data] : items) EXPECT_TRUE(z.Add(name, ByteView(data.data(), data.size())));
    return z.Finish();
  }

  ytktest::TempDir program, tree;
  std::unique_ptr<TMain> main;
  std::vector<LogLine> log;
};

TEST_F(ScanRunTest, DetectionsLooseAndInsideAZipAreLoggedListedAndCopied) {
  ASSERT_TRUE(CreateDirectoryA(tree.File("sub").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(tree.File("test.com"), kTestFile));
  ASSERT_TRUE(WriteFileBytes(tree.File("test.txt"), kTestFile));  // not a dangerous type
  ASSERT_TRUE(WriteFileBytes(tree.File("sub\\clean.exe"), std::string(300, 'a')));
  ASSERT_TRUE(WriteFileBytes(tree.File("box.zip"),
                             MakeZip({{"dir/e.com", kTestFile}, {"../../evil.com", kTestFile}, {"r.txt", "x"}})));
  CheckFolder(tree.Path());
  main->ExtractArchiveItems = true;
  main->mbStart->Click();

  EXPECT_EQ(main->ThreatsFound, 3);
  EXPECT_EQ(main->SuspiciousFound, 0);
  EXPECT_EQ(main->FilesChecked, 5);  // test.com, clean.exe, box.zip and its two programs
  EXPECT_EQ(main->ScanRun->ArchiveItemsChecked, 2);
  const std::string root = tree.Path();
  std::vector<std::string> threats = Lines(3);
  std::sort(threats.begin(), threats.end());
  EXPECT_EQ(threats, (std::vector<std::string>{root + "box.zip/{ZIP}/../../evil.com >>>>> Virus.Test.Eicar ",
                                               root + "box.zip/{ZIP}/dir/e.com >>>>> Virus.Test.Eicar ",
                                               root + "test.com >>>>> Virus.Test.Eicar "}));
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
  // Not treated: listed, never deleted; an archive item is listed under the archive.
  EXPECT_TRUE(ytktest::FileExists(tree.File("test.com")));
  int inZip = 0;
  for (const TVirusRec& r : Ctx().VirFileList->Items) {
    EXPECT_EQ(r.Kind, 1);
    EXPECT_EQ(r.Descr, std::string(" ") + kThreat);
    if (r.File == tree.File("box.zip")) ++inZip;
  }
  // The list holds one entry per file and threat: the archive's two items make one.
  EXPECT_EQ(Ctx().VirFileList->Count(), 2);
  EXPECT_EQ(inZip, 1);
  // The copies stay inside UNPACKED\, whatever the inner name says.
  const std::string unpacked = program.File("UNPACKED\\ZIP\\box.zip\\");
  EXPECT_TRUE(ytktest::FileExists(unpacked + "dir\\e.com"));
  EXPECT_TRUE(ytktest::FileExists(unpacked + "evil.com"));
  EXPECT_FALSE(ytktest::FileExists(tree.File("evil.com")));
  EXPECT_FALSE(ytktest::FileExists(program.File("evil.com")));
  EXPECT_TRUE(HasLine(ScanSummaryLine(5, 2, 3, 0)));
  EXPECT_TRUE(main->mbStart->Enabled());
  EXPECT_FALSE(main->mbStop->Enabled());
  EXPECT_FALSE(main->ScanRunning);
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), 1);
}

TEST_F(ScanRunTest, TreatmentDeletesByCategoryAndAsksWhenTold) {
  ASSERT_TRUE(WriteFileBytes(tree.File("a.com"), kTestFile));
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbInfected->SetChecked(false);
  // Delete (the default of the virus category).
  main->mbStart->Click();
  EXPECT_FALSE(ytktest::FileExists(tree.File("a.com")));
  EXPECT_EQ(Lines(3), (std::vector<std::string>{tree.File("a.com") + " >>>>> Virus.Test.Eicar  $YTK1104"}));
  EXPECT_EQ(Ctx().VirFileList->Count(), 0);
  ASSERT_EQ(DeletedFilesList.size(), 1u);

  // Ask: "log" keeps and lists the file.
  ASSERT_TRUE(WriteFileBytes(tree.File("a.com"), kTestFile));
  main->cbModeVirus->SetItemIndex(2);
  std::vector<std::string> asked;
  main->ScanRun->AskDeleteMode = [&asked](const std::string& file, const std::string& threat) {
    asked.push_back(file + "|" + threat);
    return 0;
  };
  log.clear();
  main->mbStart->Click();
  EXPECT_EQ(asked, (std::vector<std::string>{tree.File("a.com") + "|Virus.Test.Eicar"}));
  EXPECT_TRUE(ytktest::FileExists(tree.File("a.com")));
  EXPECT_EQ(Lines(3), (std::vector<std::string>{tree.File("a.com") + " >>>>> Virus.Test.Eicar  $YTK1075"}));
  EXPECT_EQ(Ctx().VirFileList->Count(), 1);
}

TEST_F(ScanRunTest, StopFromThePromptEndsTheWalkButNotTheStageLines) {
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(WriteFileBytes(tree.File("f" + std::to_string(i) + ".com"), kTestFile));
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbModeVirus->SetItemIndex(2);
  int asked = 0;
  main->ScanRun->AskDeleteMode = [&asked](const std::string&, const std::string&) {
    ++asked;
    return 10;
  };
  main->mbStart->Click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(main->FilesChecked, 1);
  EXPECT_EQ(StageLines(), (std::vector<std::string>{"1. $YTK0750", "2. $YTK0829", "3. $YTK0960", "4. $YTK0813",
                                                    " $YTK0828", "5. $YTK0771", " $YTK0828", "6. $YTK0767",
                                                    " $YTK0828", "7. $YTK1148", " $YTK0828", "8. $YTK0773",
                                                    " $YTK0828", " $YTK0828"}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().Text, "$YTK0964");
  EXPECT_TRUE(main->mbStart->Enabled());
  EXPECT_FALSE(main->mbStop->Enabled());
}

// What a timer does while the walk waits: the person's next click.
std::function<void()> g_later;
void CALLBACK RunLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_later) g_later();
}

TEST_F(ScanRunTest, PauseWaitsUntilResumedOrStopped) {
  struct Row {
    const char* name;
    bool stopWhilePaused;
    int filesChecked;
    const char* lastLine;
  } rows[] = {
      {"resumed: every file is checked", false, 5, "$YTK9100"},
      {"stopped while paused: the walk ends", true, 1, "$YTK0964"},
  };
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteFileBytes(tree.File("f" + std::to_string(i) + ".com"), kTestFile));
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbModeVirus->SetItemIndex(2);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int asked = 0;
    bool sawPause = false;
    main->ScanRun->AskDeleteMode = [&](const std::string&, const std::string&) {
      if (++asked == 1) {
        EXPECT_TRUE(main->mbPause->Enabled());
        main->mbPause->Click();
        g_later = [&] {
          sawPause = Ctx().PauseFlag != 0 && main->mbPause->Down();
          (r.stopWhilePaused ? static_cast<forms::TButton*>(main->mbStop) : main->mbPause)->Click();
        };
        SetTimer(nullptr, 0, 50, RunLater);
      }
      return 0;
    };
    log.clear();
    main->mbStart->Click();
    g_later = nullptr;
    EXPECT_TRUE(sawPause);
    EXPECT_EQ(main->FilesChecked, r.filesChecked);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Text, r.lastLine);
    EXPECT_FALSE(main->mbPause->Enabled());
    EXPECT_FALSE(main->mbPause->Down());
  }
}

TEST_F(ScanRunTest, EveryStageOffGivesHeaderStagesAndZeroCounts) {
  main->cbSearchTrojanPorts->SetChecked(false);
  main->mbStart->Click();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().Text, "$YTK0869 4.43 private build");
  EXPECT_TRUE(HasLine("$YTK0746"));
  EXPECT_TRUE(HasLine("$YTK0831"));
  EXPECT_TRUE(HasLine(ScanSummaryLine(0, 0, 0, 0)));
  EXPECT_EQ(StageLines().size(), 14u);
  EXPECT_EQ(log.back().Text, "$YTK9100");
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), 0);
}

TEST_F(ScanRunTest, NoDatabaseEndsTheRunWithOneErrorLine) {
  g_scanNoDb = true;
  main->mbStart->Click();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Level, 10);
  EXPECT_EQ(log[0].Text.rfind("$YTK06", 0), 0u) << log[0].Text;
  EXPECT_TRUE(main->mbStart->Enabled());
  EXPECT_FALSE(main->mbStop->Enabled());
  EXPECT_TRUE(main->gbFiles->Enabled());
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), 3);
}

// A copy of the tests' small process, started from the scanned tree and named by the main base.
class ProcessStageTest : public ScanRunTest {
 protected:
  void SetUp() override {
    ScanRunTest::SetUp();
    exe = tree.File("child.exe");
    ASSERT_TRUE(CopyFileA(YTK_PROC_CHILD, exe.c_str(), FALSE));
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(exe));
    TVirusDescr child;
    std::string error;
    ASSERT_TRUE(MakeSignature(facts.FileInfo, "Virus.Test.Child", &child, &error)) << error;
    ASSERT_TRUE(WriteFileBytes(program.File("BASE\\main001.ytk"),
                               ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum), child})));
    const std::string event = "ytk-stage2-" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(ready, nullptr);
    std::string cmd = "\"" + exe + "\" " + event;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE both[2] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0);
    CloseHandle(ready);
    main->cbCheckProcess->SetChecked(true);
    main->UpdateControls();
  }
  void TearDown() override {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    ScanRunTest::TearDown();
  }
  bool Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
  // The detection lines of the child's image (its path as the process list spells it).
  std::vector<std::string> ChildLines() const {
    std::vector<std::string> out;
    const std::string head = AnsiLowerCase(exe) + " >>>>> virus.test.child ";
    for (const std::string& l : Lines(3))
      if (AnsiLowerCase(l).rfind(head, 0) == 0) out.push_back(l.substr(exe.size()));
    return out;
  }
  std::string exe;
  PROCESS_INFORMATION pi{};
};

TEST_F(ProcessStageTest, ADetectedImageIsLoggedAndLeftRunningWithoutTreatment) {
  main->mbStart->Click();
  EXPECT_EQ(ChildLines(), std::vector<std::string>{" >>>>> Virus.Test.Child "});
  EXPECT_TRUE(Running());
  EXPECT_TRUE(ytktest::FileExists(exe));
  EXPECT_TRUE(HasLine("2. $YTK0829"));
  EXPECT_TRUE(HasLine("$YTK0830"));
  for (const LogLine& l : log) EXPECT_EQ(l.Text.find(" >>> $YTK0723 Virus.Test.Child"), std::string::npos);
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
  EXPECT_GE(main->ThreatsFound, 1);
}

TEST_F(ProcessStageTest, TreatmentEndsTheDetectedProcessAndDeletesItsFile) {
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbInfected->SetChecked(false);
  main->mbStart->Click();
  EXPECT_EQ(ChildLines(), std::vector<std::string>{" >>>>> Virus.Test.Child  $YTK1104"});
  EXPECT_FALSE(Running());
  EXPECT_FALSE(ytktest::FileExists(exe));
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
}

}  // namespace
}  // namespace ytk::app
