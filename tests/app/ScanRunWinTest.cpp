// The scan run through the main window: a fixture tree under C:\ with the standard anti-malware
// test file, loose and inside a ZIP archive, scanned with the default database.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StreamListing.h"
#include "ScreenshotRole.h"
#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "app/mainwindow/Unit1.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uScanRules.h"
#include "app/scan/uLast.h"
#include "app/scan/uScanRun.h"
#include "app/startup/uStartup.h"
#include "archive/GeneratedFixtures.h"
#include "archive/ZipWriter.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "engine/EngineTestUtil.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qContainer.h"
#include "engine/qFileScanner.h"
#include "engine/LSPFixture.h"
#include "engine/LoopbackSockets.h"
#include "engine/ScriptRunFixtures.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/network/qIPPorts.h"
#include "engine/network/qLSP.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "script/qUserScripting.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/Forms.h"
#include "forms/TestHooks.h"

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
                               ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum)}, ytktest::UpdateDate())));
    // The raw lines, before translation; the window's view gets them too when a test says so.
    Ctx().Logger->SetOnLog([this, window = Ctx().Logger->OnLog](const std::string& text, int32_t level) {
      log.push_back({text, level});
      if (showInWindow && window) window(text, level);
    });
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

  ytktest::OwnRemovalSettings removal_;  // outlives the window, which writes it
  ytktest::TempDir program, tree;
  std::unique_ptr<TMain> main;
  std::vector<LogLine> log;
  bool showInWindow = false;
};

// An update may bring a signature base under a name the program's own container does not know.
TEST_F(ScanRunTest, AMainBaseAnUpdateAddedUnderANewNameIsUsedByTheScan) {
  const std::string sample = "an update's sample of a new threat, padded to a size of its own.";
  TFileScanner facts;
  ASSERT_TRUE(facts.ScanReadFile(*BorrowedReadFile(ByteView(sample)), "new.com"));
  const uint32_t size = static_cast<uint32_t>(sample.size());
  ASSERT_TRUE(WriteFileBytes(program.File("BASE\\main002.ytk"),
                             ytktest::SigBase({ytktest::Sig("Trojan.FromUpdate", size, size, facts.FileInfo.HeadSum)},
                                              ytktest::UpdateDate())));
  ASSERT_TRUE(WriteFileBytes(tree.File("new.com"), sample));
  ASSERT_TRUE(WriteFileBytes(tree.File("test.com"), kTestFile));
  CheckFolder(tree.Path());
  main->mbStart->Click();
  std::vector<std::string> threats = Lines(3);
  std::sort(threats.begin(), threats.end());
  EXPECT_EQ(threats, (std::vector<std::string>{tree.File("new.com") + " >>>>> Trojan.FromUpdate ",
                                               tree.File("test.com") + " >>>>> Virus.Test.Eicar "}));
}

// Every later change to a finding checks it is still the object the scan read: the list keeps
// the identity of the file on disk, an archive's for its items.
TEST_F(ScanRunTest, AFindingIsListedWithTheIdentityOfTheFileTheScanRead) {
  ASSERT_TRUE(WriteFileBytes(tree.File("test.com"), kTestFile));
  ASSERT_TRUE(WriteFileBytes(tree.File("box.zip"), MakeZip({{"dir/e.com", kTestFile}})));
  CheckFolder(tree.Path());
  main->mbStart->Click();
  ASSERT_EQ(Ctx().VirFileList->Count(), 2);
  for (const TVirusRec& r : Ctx().VirFileList->Items) {
    SCOPED_TRACE(r.File);
    TFileIdentity onDisk;
    ASSERT_TRUE(FileIdentityOfN(r.File, &onDisk));
    EXPECT_TRUE(SameFileIdentity(r.Identity, onDisk));
    ASSERT_NE(Ctx().VirFileList->FoundIdentity(r.File), nullptr);
  }
}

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

// A ustar archive of plain files, each header with its checksum.
std::string TarOfItems(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string tar;
  for (const auto& [name, data] : items) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    char size[16];
    std::snprintf(size, sizeof size, "%011lo", static_cast<unsigned long>(data.size()));
    h.replace(124, 11, size);
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    char sumText[16];
    std::snprintf(sumText, sizeof sumText, "%06o", sum);
    h.replace(148, 7, std::string(sumText, 6) + '\0');
    tar += h + data + std::string((512 - data.size() % 512) % 512, '\0');
  }
  return tar + std::string(1024, '\0');
}

// A stored name is outside text: a form in it is a character of the name, and the copy's final
// path is checked as Windows resolves it, so no item of a ZIP or a TAR writes outside
// UNPACKED\, and the refused one is named in the log.
TEST_F(ScanRunTest, ArchiveItemNamesCannotLeadTheCopyOutOfItsFolder) {
  // Three steps up from UNPACKED\ZIP\box.zip is the program folder itself.
  const std::string formed = "<U+005C>..<U+005C>..<U+005C>..<U+005C>formed.bat";
  const std::vector<std::pair<std::string, std::string>> items = {
      {formed, "@echo formed"}, {"..\\..\\..\\plain.bat", "@echo plain"}, {"C:\\ytk_absolute.bat", "@echo abs"}};
  ASSERT_TRUE(WriteFileBytes(tree.File("box.zip"), MakeZip(items)));
  ASSERT_TRUE(WriteFileBytes(tree.File("box.tar"), TarOfItems(items)));
  CheckFolder(tree.Path());
  main->ExtractArchiveItems = true;
  main->mbStart->Click();
  EXPECT_EQ(main->ScanRun->ArchiveItemsChecked, 6);
  for (const char* kind : {"ZIP", "TAR"}) {
    SCOPED_TRACE(kind);
    const std::string box = std::string("box.") + (kind[0] == 'Z' ? "zip" : "tar");
    const std::string unpacked = program.File(std::string("UNPACKED\\") + kind + "\\" + box + "\\");
    EXPECT_TRUE(HasLine("$YTK3109 " + tree.File(box) + "/{" + kind + "}/" + EscapeNameForms(formed)));
    EXPECT_TRUE(ytktest::FileExists(unpacked + "plain.bat"));
    EXPECT_TRUE(ytktest::FileExists(unpacked + "ytk_absolute.bat"));
  }
  for (const std::string& outside : {program.File("formed.bat"), program.File("UNPACKED\\formed.bat"),
                                     program.File("plain.bat"), std::string("C:\\ytk_absolute.bat")})
    EXPECT_FALSE(ytktest::FileExists(outside)) << outside;
}

// An item stored as "x.com " or "x.com::$DATA" extracts on Windows as "x.com": the default
// mode checks it, whatever extension the stored name seems to have.
TEST_F(ScanRunTest, ArchiveItemsDisguisedByABlankOrAStreamSuffixAreChecked) {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"x.com ", kTestFile}, {"x.com::$DATA", kTestFile}, {"x.txt", kTestFile}};
  ASSERT_TRUE(WriteFileBytes(tree.File("box.zip"), MakeZip(items)));
  ASSERT_TRUE(WriteFileBytes(tree.File("box.tar"), TarOfItems(items)));
  CheckFolder(tree.Path());
  main->mbStart->Click();
  const std::string root = tree.Path();
  std::vector<std::string> threats = Lines(3);
  std::sort(threats.begin(), threats.end());
  EXPECT_EQ(threats, (std::vector<std::string>{root + "box.tar/{TAR}/x.com  >>>>> Virus.Test.Eicar ",
                                               root + "box.tar/{TAR}/x.com::$DATA >>>>> Virus.Test.Eicar ",
                                               root + "box.zip/{ZIP}/x.com  >>>>> Virus.Test.Eicar ",
                                               root + "box.zip/{ZIP}/x.com::$DATA >>>>> Virus.Test.Eicar "}));
  EXPECT_EQ(main->ScanRun->ArchiveItemsChecked, 4);  // the plain text item stays unchecked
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
  ASSERT_EQ(removal_.DeletedFilesList.size(), 1u);
  // The registry clean-up after deletions ran (its opening line).
  EXPECT_TRUE(HasLine("$YTK0041"));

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
  EXPECT_FALSE(HasLine("$YTK0041"));  // nothing deleted, nothing to clean up
}

// The check holds its file open until the unpacking has read it, but lets it go before the
// prompt: whatever the wait brings (the file rewritten or gone), the archive is read as the
// file is then, never from the bytes the check read.
TEST_F(ScanRunTest, AnArchiveChangedOrDeletedDuringThePromptIsReadAsItIsThen) {
  const std::string before = MakeZip({{"old.com", kTestFile}});
  const std::string after = MakeZip({{"new.com", kTestFile}, {"more.com", kTestFile}});
  TFileScanner facts;
  ASSERT_TRUE(facts.ScanReadFile(*BorrowedReadFile(ByteView(before)), "box.zip"));
  const uint32_t size = static_cast<uint32_t>(before.size());
  ASSERT_TRUE(WriteFileBytes(program.File("BASE\\main001.ytk"),
                             ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum),
                                               ytktest::Sig("Trojan.Box", size, size, facts.FileInfo.HeadSum)}, ytktest::UpdateDate())));
  const std::string box = tree.File("box.zip");
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbModeVirus->SetItemIndex(2);
  struct Row {
    const char* name;
    std::function<bool()> duringPrompt;
    std::vector<std::string> items;
  };
  const Row rows[] = {
      {"unchanged", [] { return true; }, {"old.com"}},
      {"rewritten", [&] { return WriteFileBytes(box, after); }, {"more.com", "new.com"}},
      {"deleted", [&] { return DeleteFileA(box.c_str()) != FALSE; }, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(WriteFileBytes(box, before));
    bool acted = false;
    main->ScanRun->AskDeleteMode = [&](const std::string& file, const std::string& threat) {
      EXPECT_EQ(file + "|" + threat, box + "|Trojan.Box");
      acted = r.duringPrompt();
      return 0;
    };
    log.clear();
    main->mbStart->Click();
    EXPECT_TRUE(acted);
    std::vector<std::string> expected = {box + " >>>>> Trojan.Box  $YTK1075"};
    for (const std::string& item : r.items) expected.push_back(box + "/{ZIP}/" + item + " >>>>> Virus.Test.Eicar ");
    std::vector<std::string> threats = Lines(3);
    std::sort(threats.begin(), threats.end());
    EXPECT_EQ(threats, expected);
  }
}

// After Stop: "stopped by the user" once, where the run saw it, before the summary and the end
// lines; the run's own last line stays last.
void ExpectStoppedBeforeTheEnd(const std::vector<LogLine>& log) {
  int stopped = -1, summary = -1, count = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].Text == "$YTK0964") {
      stopped = static_cast<int>(i);
      ++count;
    }
    if (log[i].Text.rfind("$YTK0854: ", 0) == 0) summary = static_cast<int>(i);
  }
  EXPECT_EQ(count, 1);
  EXPECT_GE(stopped, 0);
  EXPECT_LT(stopped, summary);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().Text, "$YTK9100");
}

TEST_F(ScanRunTest, StopFromThePromptEndsTheWalkAndNoLaterStageRuns) {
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
  EXPECT_EQ(StageLines(), (std::vector<std::string>{"1. $YTK0750", "2. $YTK0829", "3. $YTK0960"}));
  ExpectStoppedBeforeTheEnd(log);
  EXPECT_TRUE(main->ScanUnfinished);
  EXPECT_EQ(main->CurrentExitCode(), kExitThreat) << "the threat found before the stop still counts";
  EXPECT_TRUE(main->mbStart->Enabled());
  EXPECT_FALSE(main->mbStop->Enabled());
}

// What a timer does while the walk waits: the person's next click.
std::function<void()> g_later;
void CALLBACK RunLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_later) g_later();
}
// The same at every beat, until the timer is killed.
void CALLBACK RunEachTime(HWND, UINT, UINT_PTR, DWORD) {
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
      {"stopped while paused: the walk ends", true, 1, "$YTK9100"},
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
        EXPECT_FALSE(main->sbDetailLogView->Enabled()) << "the found-threats window waits for the run";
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
    if (r.stopWhilePaused) ExpectStoppedBeforeTheEnd(log);
    EXPECT_EQ(main->ScanUnfinished, r.stopWhilePaused);
    EXPECT_FALSE(main->mbPause->Enabled());
    EXPECT_FALSE(main->mbPause->Down());
    EXPECT_TRUE(main->sbDetailLogView->Enabled());
  }
}

// Nobody sees the status bar of an unattended run: at the pace it is given, the run logs how
// many folders it entered and the counts so far; a run somebody watches logs no such line.
TEST_F(ScanRunTest, AnUnattendedRunLogsHowFarItGotAtASteadyPace) {
  ASSERT_TRUE(CreateDirectoryA(tree.File("sub").c_str(), nullptr));
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(WriteFileBytes(tree.File("sub\\f" + std::to_string(i) + ".com"), std::string(100, 'p')));
  CheckFolder(tree.Path());
  main->ScanRun->ScanSleepMs = 150;
  main->ScanRun->UnattendedProgressMs = 0;
  for (const bool unattended : {true, false}) {
    SCOPED_TRACE(unattended ? "unattended" : "watched");
    forms::SetUnattendedRun(unattended);
    g_later = [&] { main->ScanRun->Tick(GetTickCount()); };
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, RunEachTime);
    log.clear();
    main->mbStart->Click();
    KillTimer(nullptr, timer);
    g_later = nullptr;
    forms::SetUnattendedRun(false);
    std::vector<std::string> progress;
    for (const LogLine& l : log)
      if (l.Text.rfind("$YTK8256 ", 0) == 0) progress.push_back(l.Text);
    if (!unattended) {
      EXPECT_TRUE(progress.empty()) << progress.front();
      continue;
    }
    ASSERT_FALSE(progress.empty());
    // The last one the walk saw: both folders entered, the files so far, nothing found.
    EXPECT_EQ(progress.back().rfind("$YTK8256 2, $YTK6208 ", 0), 0u) << progress.back();
    EXPECT_NE(progress.back().find(", $YTK6209 0, $YTK6210 0"), std::string::npos) << progress.back();
  }
}

// Nothing checked in the tree and no file named: the run goes through, says that it had
// nothing to scan, and ends with code 3, not as a clean run.
TEST_F(ScanRunTest, EveryStageOffAndNoScanAreaGivesHeaderStagesZeroCountsAndCode3) {
  main->cbSearchTrojanPorts->SetChecked(false);
  main->mbStart->Click();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().Text, "$YTK0869 4.43 private build");
  EXPECT_TRUE(HasLine("$YTK0746"));
  EXPECT_TRUE(HasLine("$YTK0831"));
  EXPECT_TRUE(HasLine("$YTK4000: $YTK0108"));  // System Restore is on in the test prefix
  EXPECT_TRUE(HasLine(ScanSummaryLine(0, 0, 0, 0)));
  EXPECT_EQ(StageLines().size(), 14u);
  EXPECT_EQ(log.back().Text, "$YTK9100");
  EXPECT_EQ(Lines(10), (std::vector<std::string>{"$YTK6000"}));
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), kExitScanFailed);
}

// NOSCAN= of a subfolder leaves that folder out, not its parent's own files; and where the
// folder left out was the parent's only one, the parent's files are what is left to scan.
TEST_F(ScanRunTest, ASubfolderLeftOutByTheParametersKeepsItsParentsOwnFiles) {
  // Both made before the tree lists their folder.
  ytktest::TempDir areas[2];
  for (bool otherSubfolder : {false, true}) {
    SCOPED_TRACE(otherSubfolder ? "another subfolder beside it" : "its only subfolder");
    const ytktest::TempDir& area = areas[otherSubfolder ? 1 : 0];
    ASSERT_TRUE(WriteFileBytes(area.File("test.com"), kTestFile));
    ASSERT_TRUE(CreateDirectoryA(area.File("skip").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(area.File("skip\\left.com"), kTestFile));
    if (otherSubfolder) {
      ASSERT_TRUE(CreateDirectoryA(area.File("other").c_str(), nullptr));
      ASSERT_TRUE(WriteFileBytes(area.File("other\\deep.com"), kTestFile));
    }
    log.clear();
    ApplyParamsToMain(*main, {"SCAN=" + area.Path(), "NOSCAN=" + area.File("skip")}, TApplyMode::WholeList,
                      program.Path());
    main->mbStart->Click();
    std::vector<std::string> threats = Lines(3);
    std::sort(threats.begin(), threats.end());
    std::vector<std::string> expected = {area.File("test.com") + " >>>>> Virus.Test.Eicar "};
    if (otherSubfolder) expected.insert(expected.begin(), area.File("other\\deep.com") + " >>>>> Virus.Test.Eicar ");
    EXPECT_EQ(threats, expected);
    EXPECT_FALSE(HasLine("$YTK6000"));
    EXPECT_EQ(main->CurrentExitCode(), kExitThreat);
    TTreeNode* node = main->QShellTreeView->FindNodeByPath(area.Path());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->StateIndex(), otherSubfolder ? csPartly : csThisFolderOnly);
    ApplyParamsToMain(*main, {"NOSCAN=" + area.Path()}, TApplyMode::WholeList, program.Path());
  }
}

// The walk keeps its own stack of folders: a deep tree (here a few hundred levels; Wine takes
// minutes to make the 2,000 a recursive walk's stack could not hold, and Linux's path limit
// ends it near there) is walked to its bottom, with the files of every level in listing order.
TEST_F(ScanRunTest, ADeepFolderTreeIsWalkedToItsBottom) {
  constexpr int kLevels = 300;
  std::wstring folder = L"\\\\?\\" + NameToWide(tree.Path().substr(0, tree.Path().size() - 1));
  std::vector<std::wstring> levels;
  struct TreeGone {
    std::vector<std::wstring>& levels;
    ~TreeGone() {
      for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        DeleteFileW((*it + L"\\a.com").c_str());
        DeleteFileW((*it + L"\\test.com").c_str());
        RemoveDirectoryW(it->c_str());
      }
    }
  } gone{levels};
  for (int i = 0; i < kLevels; ++i) {
    folder += L"\\folder" + std::to_wstring(i % 10);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << i;
    levels.push_back(folder);
    ASSERT_TRUE(ytktest::WriteFileBytesW(folder + L"\\a.com", std::string(68, 'x')));
  }
  ASSERT_TRUE(ytktest::WriteFileBytesW(folder + L"\\test.com", kTestFile));
  CheckFolder(tree.Path());
  main->mbStart->Click();
  EXPECT_EQ(main->FilesChecked, kLevels + 1);
  const std::vector<std::string> threats = Lines(3);
  ASSERT_EQ(threats.size(), 1u);
  EXPECT_EQ(threats[0], NameFromWide(folder.substr(4)) + "\\test.com >>>>> Virus.Test.Eicar ");
  EXPECT_EQ(main->CurrentExitCode(), kExitThreat);
}

// A scan area named that is not there fails the scan that follows, not every later one.
TEST_F(ScanRunTest, AMissingScanAreaFailsTheNextScanOnly) {
  ASSERT_TRUE(WriteFileBytes(tree.File("clean.com"), std::string(68, 'x')));
  ApplyParamsToMain(*main, {"SCAN=" + tree.File("gone"), "SCAN=" + tree.Path()}, TApplyMode::WholeList,
                    program.Path());
  EXPECT_EQ(main->CurrentExitCode(), kExitScanFailed) << "named for a scan, not checked yet";
  main->mbStart->Click();
  EXPECT_EQ(main->FilesChecked, 1);
  EXPECT_EQ(main->CurrentExitCode(), kExitScanFailed);
  main->mbStart->Click();
  EXPECT_EQ(main->FilesChecked, 1);
  EXPECT_EQ(main->CurrentExitCode(), kExitClean);
}

// A scan without administrator rights says so right under the version line, at the error level,
// and its system line does not call the account an administrator's.
TEST_F(ScanRunTest, AScanWithoutAdministratorRightsSaysSoAtTheTop) {
  main->cbSearchTrojanPorts->SetChecked(false);
  CheckFolder(tree.Path());
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "no administrator");
    main->RunsAsAdmin = admin;
    log.clear();
    main->mbStart->Click();
    ASSERT_GT(log.size(), 2u);
    EXPECT_EQ(log[0].Text, "$YTK0869 4.43 private build");
    EXPECT_EQ(log[1].Text == "$YTK5510" && log[1].Level == 10, !admin) << log[1].Text;
    EXPECT_EQ(Lines(10), admin ? std::vector<std::string>{} : std::vector<std::string>{"$YTK5510"});
    int system = 0, administrator = 0;
    for (const LogLine& l : log)
      if (l.Text.rfind("$YTK0101: ", 0) == 0) {
        ++system;
        administrator += l.Text.find("; $YTK0005") != std::string::npos;
      }
    EXPECT_EQ(system, 1);
    EXPECT_EQ(administrator, admin ? 1 : 0);
  }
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

// Starts the whole command line Cmd as a process of the test's.
bool StartTestProcess(std::wstring cmd, PROCESS_INFORMATION* pi) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) != 0;
}

// Ends a process StartTestProcess started (none: nothing) and waits for it, so that its image
// can go with the test's folders.
void EndTestProcess(PROCESS_INFORMATION& pi) {
  if (!pi.hProcess) return;
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// A copy of the tests' small process, started from the scanned tree and named by the main base.
class ProcessStageTest : public ScanRunTest {
 protected:
  void SetUp() override {
    ScanRunTest::SetUp();
    // A scan area of its own, so stage 3 has one and does not meet the process's file again.
    CheckFolder(area.Path());
    const std::wstring folder = ytk::NameToWide(tree.Path()) + ImageFolder();
    if (!ImageFolder().empty()) {
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    exe = ytk::NameFromWide(folder + L"child.exe");
    ASSERT_TRUE(CopyFileW(ytk::NameToWide(YTK_PROC_CHILD).c_str(), ytk::NameToWide(exe).c_str(), FALSE));
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(exe));
    TVirusDescr child;
    std::string error;
    ASSERT_TRUE(MakeSignature(facts.FileInfo, "Virus.Test.Child", &child, &error)) << error;
    ASSERT_TRUE(WriteFileBytes(program.File("BASE\\main001.ytk"),
                               ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum), child}, ytktest::UpdateDate())));
    const std::string event = "ytk-stage2-" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(StartTestProcess(L"\"" + ytk::NameToWide(exe) + L"\" " + ytk::NameToWide(event), &pi));
    HANDLE both[2] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0);
    CloseHandle(ready);
    main->cbCheckProcess->SetChecked(true);
    main->UpdateControls();
  }
  void TearDown() override {
    EndTestProcess(pi);
    ScanRunTest::TearDown();
  }
  bool Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
  // The folder under the tree the image runs from ("" the tree itself), with its separator.
  virtual std::wstring ImageFolder() const { return L""; }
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
  ytktest::TempDir area;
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

const bool kTwinRole = ytktest::RegisterChildRole("stage2-twin", [](const std::vector<std::string>&) {
  Sleep(120000);
  return 0;
});

bool NameExists(const std::string& name) {
  return GetFileAttributesW(ytk::NameToWide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The same child run from a folder named with a character the ANSI page lacks, beside a clean
// program of the same name in the folder the best fit names, which runs too.
class ProcessStageOutsideThePageTest : public ProcessStageTest {
 protected:
  std::wstring ImageFolder() const override { return L"\u014D\u014D\u014D\\"; }
  void SetUp() override {
    ProcessStageTest::SetUp();
    const std::wstring folder = ytk::NameToWide(tree.Path()) + L"ooo\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    twin = ytk::NameFromWide(folder + L"child.exe");
    ASSERT_TRUE(CopyFileW(ytk::NameToWide(ytktest::SelfPath()).c_str(), ytk::NameToWide(twin).c_str(), FALSE));
    ASSERT_TRUE(StartTestProcess(L"\"" + ytk::NameToWide(twin) + L"\" --child=stage2-twin", &twinPi));
  }
  void TearDown() override {
    EndTestProcess(twinPi);
    ProcessStageTest::TearDown();
  }
  std::string twin;
  PROCESS_INFORMATION twinPi{};
};

TEST_F(ProcessStageOutsideThePageTest, TheImageIsDetectedEndedAndDeletedByItsOwnName) {
  ASSERT_NE(exe.find("<U+014D><U+014D><U+014D>\\child.exe"), std::string::npos) << exe;
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbInfected->SetChecked(false);
  main->mbStart->Click();
  EXPECT_EQ(ChildLines(), std::vector<std::string>{" >>>>> Virus.Test.Child  $YTK1104"});
  EXPECT_FALSE(Running());
  EXPECT_FALSE(NameExists(exe));
  EXPECT_EQ(WaitForSingleObject(twinPi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the twin runs on";
  EXPECT_TRUE(NameExists(twin)) << "and its file is kept";
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
}

// A running image the stage can read neither directly nor by the raw copy (its file moved away
// under it) is "not checked", and the run is not complete: never clean.
TEST_F(ProcessStageTest, AnImageThatCannotBeReadIsNotChecked) {
  if (!MoveFileW(ytk::NameToWide(exe).c_str(), ytk::NameToWide(exe + ".moved").c_str()))
    GTEST_SKIP() << "the system keeps a running image in place: " << GetLastError();
  main->mbStart->Click();
  bool named = false;
  for (const std::string& l : Lines(10))
    named = named || (l.rfind("$YTK5000 ", 0) == 0 && ytk::SameText(l.substr(9), exe));
  EXPECT_TRUE(named) << "not checked: " << exe;
  EXPECT_EQ(main->ThreatsFound, 0);
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), kExitScanFailed);
  EXPECT_TRUE(Running());
}

// The child run from a folder with a blank in its name, which is renamed away while it runs;
// beside the folder a clean program has the name the folder's text begins with.
class ProcessStageRenamedAwayTest : public ProcessStageTest {
 protected:
  std::wstring ImageFolder() const override { return L"note x\\"; }
};

// The system's path of the image names a file that is gone: the run says it could not check
// it, and never checks note.exe in its place and ends clean.
TEST_F(ProcessStageRenamedAwayTest, TheImageIsNotCheckedAndNoNeighbourIsCheckedForIt) {
  if (!MoveFileA(tree.File("note x").c_str(), tree.File("moved").c_str()))
    GTEST_SKIP() << "the system keeps the folder of a running image in place: " << GetLastError();
  const std::string decoy = tree.File("note.exe");
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  ASSERT_TRUE(CopyFileA((std::string(system) + "\\notepad.exe").c_str(), decoy.c_str(), FALSE));
  main->cbRepGood->SetChecked(true);
  main->UpdateControls();
  main->mbStart->Click();
  bool named = false;
  for (const std::string& l : Lines(10))
    named = named || (l.rfind("$YTK5000 ", 0) == 0 && ytk::SameText(l.substr(9), exe));
  EXPECT_TRUE(named) << "not checked: " << exe;
  for (const LogLine& l : log) EXPECT_FALSE(ytk::StartsText(decoy, l.Text)) << l.Text;
  EXPECT_EQ(main->ThreatsFound, 0);
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), kExitScanFailed);
  EXPECT_TRUE(Running());
}

// Only the stages a test names; the file stage finds nothing to scan.
void OnlyStages(TMain& m, std::initializer_list<forms::TCheckBox*> on) {
  for (forms::TCheckBox* b : {m.cbCheckRootKit, m.cbCheckProcess, m.cbCheckLSP, m.cbKeyloggerSearch,
                              m.cbSearchTrojanPorts, m.cbEvSysCheck, m.cbEvSysIPU})
    b->SetChecked(false);
  for (forms::TCheckBox* b : on) b->SetChecked(true);
  m.UpdateControls();
}

// The lines from the first that begins with From up to the one that begins with To (the
// summary when not given), without debug lines.
std::vector<std::string> Between(const std::vector<LogLine>& log, const std::string& from,
                                 const std::string& to = "$YTK0854: ") {
  std::vector<std::string> out;
  bool in = false;
  for (const LogLine& l : log) {
    if (!in && l.Text.rfind(from, 0) == 0) {
      in = true;
    } else if (in && l.Text.rfind(to, 0) == 0) {
      break;
    }
    if (!in || l.Level == 11) continue;
    out.push_back(l.Text);
  }
  return out;
}

std::string OwnExeName() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFileName(std::string(path, n));
}

TEST_F(ScanRunTest, TrojanPortsOfTheTestsOwnSocketsAreLoggedAndListed) {
  ytktest::LoopbackSockets sockets;
  ASSERT_NE(sockets.TcpPort, 0);
  ASSERT_NE(sockets.UdpPort, 0);
  const std::vector<TPortDescr> ports = {
      {sockets.TcpPort, kPortFlagTrojan, "test listener", ""},
      {sockets.UdpPort, kPortFlagUdp | kPortFlagBackdoor, "test udp", ""},
      {1, kPortFlagTrojan, "nobody listens", ""},
  };
  std::string body, error;
  ASSERT_TRUE(WritePortDescriptions(ports, body, &error)) << error;
  ASSERT_TRUE(WriteFileBytes(program.File("BASE\\ports.ytk"), ytktest::PackBase(body, 3)));
  OnlyStages(*main, {main->cbSearchTrojanPorts});
  const std::string udpHead = " >> $YTK0561 " + std::to_string(sockets.UdpPort) + " UDP - test udp (";
  const std::string tcpHead = " >>> $YTK0561 " + std::to_string(sockets.TcpPort) + " TCP - test listener (";
  struct Row {
    const char* name;
    bool vouched;
    const char* mark;
  } rows[] = {{"unknown program", false, ")"}, {"vouched for by the known-files check", true, " - $YTK0584)"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string exe = OwnExeName();
    Ctx().FileSignCheck->OnCheckFile = [&](const std::string& file, int32_t& result) {
      if (r.vouched && EndsText(exe, file)) result = 0;
    };
    log.clear();
    main->mbStart->Click();
    const std::vector<std::string> stage = Between(log, "6. $YTK0767", "7. ");
    ASSERT_GE(stage.size(), 4u);
    EXPECT_EQ(stage[1], " $YTK0086 3 $YTK0583");
    EXPECT_EQ(stage[2].rfind(" $YTK0447 ", 0), 0u) << stage[2];
    std::vector<std::string> found(stage.begin() + 3, stage.end() - 1);
    EXPECT_EQ(stage.back(), "$YTK0448");
    // The listener first, then the UDP socket; nothing for the port nobody opened.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].rfind(tcpHead, 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind(udpHead, 0), 0u) << found[1];
    // Wine knows the UDP socket's process; a listener's owner it may not know.
    EXPECT_TRUE(EndsText(exe + r.mark, found[1])) << found[1];
    const bool tcpOwned = found[0] != tcpHead + ")";
    if (tcpOwned) {
      EXPECT_TRUE(EndsText(exe + r.mark, found[0])) << found[0];
    }
    for (const std::string& f : found) EXPECT_NE(std::find(Lines(2).begin(), Lines(2).end(), f), Lines(2).end());
    // One program, one kind-3 entry: the first of its rows.
    ASSERT_EQ(Ctx().VirFileList->Count(), 1);
    const TVirusRec& e = Ctx().VirFileList->Items[0];
    EXPECT_EQ(e.Kind, 3);
    EXPECT_EQ(e.Code, -1);
    EXPECT_TRUE(EndsText(exe, e.File)) << e.File;
    EXPECT_EQ(e.Descr, tcpOwned ? TranslateStr("$YTK0848 ") + std::to_string(sockets.TcpPort) + " TCP - test listener"
                                : TranslateStr("$YTK0848 ") + std::to_string(sockets.UdpPort) + " UDP - test udp");
  }
  Ctx().FileSignCheck->OnCheckFile = nullptr;
}

TEST_F(ScanRunTest, TrojanPortsWithoutAPortsBaseFindNothing) {
  OnlyStages(*main, {main->cbSearchTrojanPorts});
  CheckFolder(tree.Path());
  main->mbStart->Click();
  const std::vector<std::string> stage = Between(log, "6. $YTK0767", "7. ");
  ASSERT_GE(stage.size(), 4u);
  EXPECT_NE(std::find(stage.begin(), stage.end(), " $YTK0086 0 $YTK0583"), stage.end());
  EXPECT_EQ(stage.back(), " $YTK0817");
  for (const std::string& l : stage) EXPECT_EQ(l.find(" >> "), std::string::npos) << l;
  // The missing base is said once; the stage still runs to its end.
  ASSERT_EQ(Lines(10).size(), 1u);
  EXPECT_NE(Lines(10)[0].find("ports.ytk"), std::string::npos) << Lines(10)[0];
}

class ScanRunLSPTest : public ScanRunTest {
 protected:
  void SetUp() override {
    ScanRunTest::SetUp();
    Clean();
    fx.Catalogs("NameSpace_Catalog5", "Protocol_Catalog9");
    fx.Count("NameSpace_Catalog5", kLSPBits32, 1);
    fx.Count("Protocol_Catalog9", kLSPBits32, 1);
    main->ScanRun->NewLSPManager = [this] {
      auto m = std::make_unique<TLSPManager>();
      m->Root = kHkeyCurrentUser;
      m->ParametersKey = fx.Params();
      return m;
    };
    OnlyStages(*main, {main->cbCheckLSP});
  }
  void TearDown() override {
    Clean();
    ScanRunTest::TearDown();
  }
  void Clean() {
    TRegistry r;
    r.SetRootKey(kHkeyCurrentUser);
    r.DeleteKey(key);
  }
  std::string key = "Software\\ytk-scan-lsp-test-" + std::to_string(GetCurrentProcessId());
  ytktest::LSPFixture fx{kHkeyCurrentUser, key + "\\Parameters"};
};

// Empty catalogues are found, and the repair, asked for, leaves them as they are and says so
// instead of reporting a repair.
TEST_F(ScanRunLSPTest, EmptyCataloguesAreFoundAndNotRepaired) {
  main->cbAutoRepairLSP->SetChecked(true);
  main->mbStart->Click();
  const std::vector<std::string> stage = Between(log, "4. $YTK0813", "5. ");
  // The counts still say 1 each: those findings too.
  const std::vector<std::string> shown = main->LogMemo->Lines();
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
            (std::vector<std::string>{TranslateFormat("$YTK0639 %s $YTK0487 %s", {"1", "0"}),
                                      TranslateFormat("$YTK0640: $YTK0349 %s $YTK0487 %s", {"1", "0"}),
                                      TranslateStr("$YTK8350"), TranslateStr("$YTK8351")}));
  ASSERT_GE(stage.size(), 2u);
  EXPECT_EQ(stage[1], " $YTK0118 - 4");
  EXPECT_EQ(std::count(stage.begin(), stage.end(), " $YTK0806"), 0) << "nothing was repaired";
  EXPECT_NE(std::find(stage.begin(), stage.end(), "$YTK8352 $YTK0637"), stage.end());
  EXPECT_EQ(fx.ReadCount("NameSpace_Catalog5", kLSPBits32), 1) << "the count stays as the catalogue left it";
}

TEST_F(ScanRunLSPTest, MissingProviderIsReportedAndRepairedWithABackup) {
  struct Row {
    const char* name;
    const char* dll;  // in the fixture tree; only present.dll is there
    bool repair;
  } rows[] = {{"sound catalogue", "present.dll", false}, {"missing provider", "gone.dll", false},
              {"missing provider, repair on", "gone.dll", true}};
  ASSERT_TRUE(WriteFileBytes(tree.File("present.dll"), "MZ"));
  fx.Protocol("Protocol_Catalog9", kLSPBits32, "000000000001", tree.File("present.dll"), u"test protocol");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string dll = tree.File(r.dll);
    const bool sound = std::string(r.dll) == "present.dll";
    fx.NameSpace("NameSpace_Catalog5", kLSPBits32, "000000000001", "test provider", dll, 7);
    main->cbAutoRepairLSP->SetChecked(r.repair);
    log.clear();
    main->LogMemo->Clear();  // the run keeps what the view held before it
    main->mbStart->Click();
    const std::vector<std::string> stage = Between(log, "4. $YTK0813", "5. ");
    const std::vector<std::string> shown = main->LogMemo->Lines();  // the findings go there directly
    if (sound) {
      EXPECT_EQ(stage, (std::vector<std::string>{"4. $YTK0813", " $YTK0463"}));
      EXPECT_TRUE(shown.empty()) << shown.front();
      continue;
    }
    ASSERT_FALSE(shown.empty());
    ASSERT_GE(stage.size(), 2u);
    EXPECT_EQ(stage[1], " $YTK0118 - " + std::to_string(shown.size()));
    bool named = false;
    for (const std::string& l : shown) named = named || l.find("gone.dll") != std::string::npos;
    EXPECT_TRUE(named);
    const std::vector<std::string> keys = fx.Keys("NameSpace_Catalog5", kLSPBits32);
    if (!r.repair) {
      EXPECT_EQ(stage.size(), 2u);
      EXPECT_EQ(keys.size(), 1u);
      continue;
    }
    EXPECT_EQ(stage.back(), " $YTK0806");
    EXPECT_TRUE(keys.empty());
    // The configuration as it was, in today's backup folder.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((GetWorkFolder(removal_, kBackupFolderName, false) + "SPI_*.reg").c_str(), &fd);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
}

// The database-script stages over small bases in BASE\, which come before the container's.
class ScanRunScriptsTest : public ScanRunTest {
 protected:
  void SetUp() override {
    ScanRunTest::SetUp();
    saved = ScriptRunHooks;
  }
  void TearDown() override {
    ScriptRunHooks = saved;
    Ctx().XMLLogger.DeleteSection("WIZARD-TSW");
    ScanRunTest::TearDown();
  }
  void WriteSysChk(const char* file, const std::vector<TYTKSysChkScript>& scripts) {
    ASSERT_TRUE(WriteFileBytes(program.File(std::string("BASE\\") + file), SysChkBaseFile(scripts)));
  }
  void WriteWizard(const std::vector<TYTKCustomScript>& scripts) {
    ASSERT_TRUE(WriteFileBytes(program.File("BASE\\tsw.ytk"), WizardBaseFile(scripts)));
  }
  void SmallBases() {
    WriteSysChk("syscheck.ytk", {{"ev one", "begin AddToLog('ev one ran'); end."},
                                 {"ev two", "begin AddToLog('ev two ran'); end."}});
    WriteSysChk("sysipu.ytk", {{"ipu one", "begin AddToLog('ipu one ran'); end."}});
    const std::string level2 =
        "function Check: integer; begin Result := 2; end; function Check64: integer; begin Result := 2; end; "
        "function Fix: integer; begin AddToLog('fixed'); Result := 1; end; "
        "function Fix64: integer; begin AddToLog('fixed'); Result := 1; end;";
    const std::string level1 =
        "function Check: integer; begin Result := 1; end; function Check64: integer; begin Result := 1; end; "
        "function Fix: integer; begin Result := 0; end; function Fix64: integer; begin Result := 0; end;";
    WriteWizard({{1, "wizard two", level2}, {2, "wizard one", level1}});
  }
  TScriptRunHooks saved;
};

TEST_F(ScanRunScriptsTest, StagesSevenToNineRunTheBasesInOrderThroughTheScriptHost) {
  if (!ScriptRunHooks.NewUserScript)
    ScriptRunHooks.NewUserScript = [] { return std::unique_ptr<TYtkUserScriptIntf>(new TYtkUserScript()); };
  SmallBases();
  OnlyStages(*main, {main->cbEvSysCheck, main->cbEvSysIPU});
  struct Row {
    const char* name;
    bool fix;
    std::vector<std::string> wizard;
  } rows[] = {
      {"check only", false, {" >> wizard two"}},
      {"check and fix level 2", true, {" >> wizard two", "fixed", " >>> wizard two - $YTK1600"}},
  };
  CheckFolder(tree.Path());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    main->cbAutoFixSysProblems->SetChecked(r.fix);
    log.clear();
    main->mbStart->Click();
    std::vector<std::string> expected = {"7. $YTK1148", "ev one ran", "ev two ran", "$YTK0816", "8. $YTK0773",
                                         "ipu one ran", "$YTK0816", "9. $YTK1245"};
    expected.insert(expected.end(), r.wizard.begin(), r.wizard.end());
    expected.push_back("$YTK0816");
    EXPECT_EQ(Between(log, "7. $YTK1148"), expected);
    EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
    EXPECT_EQ(log.back().Text, "$YTK9100");
    // A repair leaves its registry backup; checking alone writes none.
    EXPECT_EQ(ytktest::FileExists(GetWorkFolder(removal_, kBackupFolderName, true) + "tsw.zbk"), r.fix);
  }
}

TEST_F(ScanRunScriptsTest, PauseFrameAndStopInTheFirstScriptStage) {
  SmallBases();
  OnlyStages(*main, {main->cbEvSysCheck, main->cbEvSysIPU});
  main->cbAutoFixSysProblems->SetChecked(true);
  std::vector<Played> played;
  std::vector<std::pair<std::string, std::string>> sent;
  bool pauseUsable = false;
  int32_t progressMax = 0;
  ScriptRunHooks.NewUserScript = [&] {
    auto s = std::make_unique<FakeScript>(&played, &sent);
    return s;
  };
  // After the first system-check script: the pause button can be used, then Stop is pressed.
  ScriptRunHooks.PumpMessages = [&] {
    if (played.size() == 1 && Ctx().StopFlag == 0) {
      pauseUsable = main->mbPause->Enabled() && !main->mbPause->Down();
      progressMax = Ctx().Progress->Max;
      main->mbStop->Click();
    }
  };
  main->mbStart->Click();
  // The first script ran, none after it: not the second, not the vulnerability or wizard ones.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].name, "ev one");
  EXPECT_TRUE(pauseUsable);
  EXPECT_GE(progressMax, 10000);
  EXPECT_EQ(Between(log, "7. $YTK1148"), (std::vector<std::string>{"7. $YTK1148", "$YTK0816", "$YTK0964"}));
  ExpectStoppedBeforeTheEnd(log);
  EXPECT_FALSE(main->mbPause->Enabled());
  EXPECT_FALSE(main->mbPause->Down());
  EXPECT_TRUE(main->mbStart->Enabled());
}

TEST_F(ScanRunTest, NamedStreamsAreScannedAsFilePathPlusStreamName) {
  ASSERT_TRUE(WriteFileBytes(tree.File("a.com"), std::string(300, 'a')));
  ASSERT_TRUE(WriteFileBytes(tree.File("b.com"), std::string(300, 'b')));
  CheckFolder(tree.Path());
  main->cbCheckNTFSStream->SetChecked(true);
  const std::string unavailable = "$YTK3105";  // the streams cannot be listed: not scanned
  // The system's own listing: Wine 8 has no streams to list and says so once per run.
  main->mbStart->Click();
  EXPECT_EQ(main->FilesChecked, 2);
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const LogLine& l) { return l.Text == unavailable; }),
            wine ? 1 : 0);
  // A listing with a named stream for every file: the stream is scanned, its own streams not.
  int queries = 0;
  main->ScanRun->QueryStreams = [&](void*, std::string& info) {
    ++queries;
    info = ytktest::StreamListing({u"::$DATA", u":evil:$DATA"});
    return 1;
  };
  log.clear();
  main->cbRepGood->SetChecked(true);  // every clean file gets its line
  main->mbStart->Click();
  EXPECT_EQ(queries, 2);
  // Wine keeps no stream data, so the stream path itself cannot be read: neither counted as
  // checked nor given a verdict.
  EXPECT_EQ(main->FilesChecked, 2);
  EXPECT_FALSE(HasLine(unavailable));
  std::vector<std::string> clean = Lines(1);
  clean.erase(std::remove_if(clean.begin(), clean.end(),
                             [](const std::string& l) { return l.find(" - $YTK1143") == std::string::npos; }),
              clean.end());
  EXPECT_EQ(clean, (std::vector<std::string>{tree.File("a.com") + " - $YTK1143", tree.File("b.com") + " - $YTK1143"}));
}

// Names the ANSI page cannot carry and paths past MAX_PATH: the file walk lists and reads them
// through the W functions and logs them as name texts (a "<U+XXXX>" for what the page lacks).
class ScanRunNamesTest : public ScanRunTest {
 protected:
  // Plants Bytes at the tree's Rel (UTF-16, "\\" between parts), making its folders; the
  // "\\?\" form lets the test reach past MAX_PATH on its own, without the code under test.
  bool Plant(const std::u16string& rel, const std::string& bytes) {
    const std::wstring root = L"\\\\?\\" + LossyPageToWide(tree.Path());
    const std::wstring wrel(rel.begin(), rel.end());
    for (size_t k = wrel.find(L'\\'); k != std::wstring::npos; k = wrel.find(L'\\', k + 1))
      if (!CreateDirectoryW((root + wrel.substr(0, k)).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    HANDLE h = CreateFileW((root + wrel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(h);
    return ok;
  }
  bool Exists(const std::u16string& rel) const {
    const std::wstring wrel(rel.begin(), rel.end());
    return GetFileAttributesW((L"\\\\?\\" + LossyPageToWide(tree.Path()) + wrel).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string ThreatLine(const std::string& relText) const {
    return tree.Path() + relText + " >>>>> " + kThreat + " ";
  }
};

TEST_F(ScanRunNamesTest, FilesUnderNamesThePageLacksAreFoundAndLoggedWithoutLoss) {
  const std::u16string longFolder = u"long_" + std::u16string(55, u'L');
  struct Case {
    const char* name;
    std::u16string rel;   // where the test file lies
    std::string relText;  // as the log must name it
  } cases[] = {
      {"a folder of CJK characters", u"\u65E5\u672C\\hidden1.com", "<U+65E5><U+672C>\\hidden1.com"},
      // Cyrillic and an accented letter: one of the two is outside either page the tests run.
      {"a name with a character outside the page", u"\u0414\u00E9.com",
       AnsiCodePage() == 1251 ? "\xC4<U+00E9>.com" : "<U+0414>\xE9.com"},
      {"a path over 300 characters",
       longFolder + u"1\\" + longFolder + u"2\\" + longFolder + u"3\\" + longFolder + u"4\\" + longFolder + u".com",
       ""},
  };
  std::string longText(longFolder.begin(), longFolder.end());
  cases[2].relText = longText + "1\\" + longText + "2\\" + longText + "3\\" + longText + "4\\" + longText + ".com";
  ASSERT_GT(tree.Path().size() + cases[2].relText.size(), 300u);
  for (const Case& c : cases) ASSERT_TRUE(Plant(c.rel, kTestFile)) << c.name;
  CheckFolder(tree.Path());
  main->mbStart->Click();
  std::vector<std::string> threats = Lines(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::find(threats.begin(), threats.end(), ThreatLine(c.relText)), threats.end());
  }
  EXPECT_EQ(main->ThreatsFound, 3);
  EXPECT_EQ(main->FilesChecked, 3);
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
}

// "setupa" is what the page's best fit makes of "setup<U+0101>": the clean twin must be neither
// read in the other's place nor deleted by its treatment.
TEST_F(ScanRunNamesTest, ABestFitTwinIsNeitherReadNorDeletedInsteadOfTheFile) {
  ASSERT_TRUE(Plant(u"setupa.com", std::string(300, 'a')));
  ASSERT_TRUE(Plant(u"setup\u0101.com", kTestFile));
  CheckFolder(tree.Path());
  main->cbRepGood->SetChecked(true);  // every clean file gets its line
  main->mbStart->Click();
  EXPECT_EQ(Lines(3), (std::vector<std::string>{ThreatLine("setup<U+0101>.com")}));
  EXPECT_TRUE(HasLine(tree.File("setupa.com") + " - $YTK1143"));
  EXPECT_EQ(main->FilesChecked, 2);
  // The threat list names the file itself; treatment deletes that file and no other.
  ASSERT_EQ(Ctx().VirFileList->Count(), 1);
  EXPECT_EQ(Ctx().VirFileList->Items[0].File, tree.File("setup<U+0101>.com"));
  log.clear();
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbInfected->SetChecked(false);
  main->mbStart->Click();
  EXPECT_EQ(Lines(3), (std::vector<std::string>{ThreatLine("setup<U+0101>.com") + " $YTK1104"}));
  EXPECT_FALSE(Exists(u"setup\u0101.com"));
  EXPECT_TRUE(Exists(u"setupa.com"));
}

// A file the walk cannot read at all is named, counted, and the run no longer ends clean.
TEST_F(ScanRunNamesTest, AFileThatCannotBeReadIsLoggedAsNotChecked) {
  ASSERT_TRUE(Plant(u"locked.com", kTestFile));
  ASSERT_TRUE(Plant(u"open.com", std::string(300, 'o')));
  HANDLE lock = CreateFileW((LossyPageToWide(tree.Path()) + L"locked.com").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  CheckFolder(tree.Path());
  main->mbStart->Click();
  CloseHandle(lock);
  EXPECT_EQ(Lines(10), (std::vector<std::string>{"$YTK5000 " + tree.File("locked.com")}));
  EXPECT_EQ(main->ScanRun->NotCheckedCount, 1);
  EXPECT_EQ(main->ThreatsFound, 0);
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), kExitScanFailed);
}

// A container the scan checked only in part (an item left out by the bomb rule, an archive not
// opened for its size, streams the system does not list or open) is named as not checked in
// full, its reason shown without debug logging, and the run ends with 3; a whole one, or a large
// file that holds no container, leaves the run clean.
TEST_F(ScanRunTest, AContainerCheckedInPartEndsTheRunWithCode3) {
  archive::ZipWriter large;
  ASSERT_TRUE(large.Add("large.bin", std::string(1536 * 1024, 'L'), 0, 0x21, false));
  struct Row {
    const char* name;
    std::string content;
    const char* file;
    std::string line;  // the reason, at level 2; empty: the file is whole
    int maxArchiveMB = 10;
  };
  const Row rows[] = {
      // The bomb line names the item alone, as the reader's rule has it.
      {"a program padded past the bomb ratio", ytktest::ReadGeneratedFixture("zip_padded_program.zip"), "padded.zip",
       " padded.exe MailBomb detected !"},
      {"an archive larger than the archive size limit", large.Finish(), "large.zip",
       tree.File("large.zip") + " $YTK3790 1", 1},
      {"a compound document the system lists in part", ytktest::ReadGeneratedFixture("ole_unsorted_tree.doc"),
       "tree.doc", tree.File("tree.doc") + " \\x $YTK3763 (80030002)"},
      {"a whole archive", MakeZip({{"a.txt", "a"}}), "whole.zip", ""},
      {"a large file that holds no container", std::string(1536 * 1024, 'F'), "large.doc", "", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = tree.File(r.file);
    ASSERT_FALSE(r.content.empty());
    ASSERT_TRUE(WriteFileBytes(file, r.content));
    main->seMaxArcSize->SetValue(r.maxArchiveMB);
    CheckFolder(tree.Path());
    log.clear();
    main->mbStart->Click();
    EXPECT_EQ(main->ThreatsFound, 0);
    if (r.line.empty()) {
      EXPECT_EQ(main->ScanRun->NotCheckedCount, 0);
      EXPECT_EQ(main->CurrentExitCode(), 0);
    } else {
      const std::vector<std::string> warnings = Lines(2);
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), r.line), warnings.end())
          << ::testing::PrintToString(warnings);
      EXPECT_TRUE(HasLine("$YTK7406 " + file));
      EXPECT_EQ(main->ScanRun->NotCheckedCount, 1);
      EXPECT_EQ(main->CurrentExitCode(), kExitScanFailed);
    }
    ASSERT_TRUE(DeleteFileA(file.c_str()));
  }
}

// An archive item stored under one name with a Unicode Path field that gives another is
// written under either, by the extractor: the default file types choose it by either name, and
// its line shows both.
TEST_F(ScanRunTest, AZipItemOfTwoNamesIsCheckedWhenEitherIsADangerousType) {
  ASSERT_TRUE(WriteFileBytes(tree.File("names.zip"), ytktest::ReadGeneratedFixture("zip_two_names.zip")));
  CheckFolder(tree.Path());
  main->mbStart->Click();
  const std::string box = tree.File("names.zip");
  EXPECT_EQ(Lines(3), (std::vector<std::string>{box + "/{ZIP}/readme.txt (evil.com) >>>>> Virus.Test.Eicar ",
                                                box + "/{ZIP}/run.scr (notes.txt) >>>>> Virus.Test.Eicar "}));
}

// The window's own view of a run: the coloured log, saving and clearing it, the File menu and
// the tray menu in line with the buttons, the status bar's width rule.
class ScanRunViewTest : public ScanRunTest {
 protected:
  ScanRunViewTest() { showInWindow = true; }
  void ScanWithFindings() {
    ASSERT_TRUE(WriteFileBytes(tree.File("test.com"), kTestFile));
    ASSERT_TRUE(WriteFileBytes(tree.File("clean.exe"), std::string(300, 'a')));
    CheckFolder(tree.Path());
    main->mbStart->Click();
    ASSERT_EQ(main->ThreatsFound, 1);
  }
};

TEST_F(ScanRunViewTest, LogIsColouredByLevelAndSavedAsPlainLines) {
  ScanWithFindings();
  const forms::TLogView& view = *main->LogMemo;
  // The view also holds what the start-up logged before the test listened (the test's program
  // has no extract base: its RAR line).
  const int first = view.LineCount() - static_cast<int>(log.size());
  ASSERT_GE(first, 0);
  ASSERT_LE(first, 1);
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    SCOPED_TRACE(log[static_cast<size_t>(i)].Text);
    const int32_t level = log[static_cast<size_t>(i)].Level;
    EXPECT_EQ(view.LineValue(first + i), level);
    EXPECT_EQ(view.LineColor(first + i), level == 2 || level == 3 || level == 10 ? forms::clRed
                                         : level == 11                           ? forms::clGray
                                                                                 : forms::clBlack);
  }
  // Cancelled: nothing written. Chosen: every line as shown, CR LF after each.
  const std::string file = tree.File("saved.txt");
  forms::QueueFileDialogAnswer(std::nullopt);
  main->SpeedButton2->Click();
  EXPECT_FALSE(ytktest::FileExists(file));
  forms::QueueFileDialogAnswer(file);
  main->N10->Click();
  EXPECT_EQ(forms::PendingFileDialogAnswers(), 0u);
  std::string saved, expected;
  ASSERT_TRUE(ReadFileBytes(file, saved));
  for (const std::string& l : view.Lines()) expected += l + "\r\n";
  EXPECT_EQ(saved, expected);
  EXPECT_NE(saved.find(TranslateStr("$YTK0963")), std::string::npos);  // saved translated, as shown
  EXPECT_EQ(main->SaveDialog->DefaultExt, "txt");
  // A folder that does not exist: false, and the view keeps every line.
  const int before = view.LineCount();
  EXPECT_FALSE(main->SaveLog(tree.File("no\\such\\folder\\log.txt")));
  EXPECT_EQ(view.LineCount(), before);
}

TEST_F(ScanRunViewTest, ClearAsksThenEmptiesTheLogAndTheFoundThreats) {
  ScanWithFindings();
  const int lines = main->LogMemo->LineCount();
  ASSERT_GT(lines, 0);
  ASSERT_EQ(Ctx().VirFileList->Count(), 1);
  forms::QueueModalResult(forms::mrNo);
  main->SpeedButton1->Click();
  EXPECT_EQ(main->LogMemo->LineCount(), lines);
  EXPECT_EQ(Ctx().VirFileList->Count(), 1);
  forms::QueueModalResult(forms::mrYes);
  main->N41->Click();
  EXPECT_EQ(forms::PendingModalAnswers(), 0u);
  EXPECT_EQ(main->LogMemo->LineCount(), 0);
  EXPECT_EQ(Ctx().VirFileList->Count(), 0);
}

TEST_F(ScanRunViewTest, FileAndTrayMenusFollowTheRunButtons) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileBytes(tree.File("f" + std::to_string(i) + ".com"), kTestFile));
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbModeVirus->SetItemIndex(2);
  struct Seen {
    bool start, pause, stop;
  } fileMenu{}, trayMenu{};
  int asked = 0;
  main->ScanRun->AskDeleteMode = [&](const std::string&, const std::string&) {
    if (++asked == 1) {
      main->ScanRun->Tick(GetTickCount());
      fileMenu = {main->mmStart->Enabled(), main->mmPause->Enabled(), main->mmStop->Enabled()};
      main->pmPause->SetEnabled(false);  // out of line until the tree's pop-up opens
      main->DirTreeMenuPopup();
      trayMenu = {main->pmStart->Enabled(), main->pmPause->Enabled(), main->pmStop->Enabled()};
      main->mmStop->Click();  // the File menu's Stop is the Stop button
    }
    return 0;
  };
  main->mmStart->Click();  // and its Start the Start button
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(main->FilesChecked, 1);
  ExpectStoppedBeforeTheEnd(log);
  EXPECT_FALSE(fileMenu.start);
  EXPECT_TRUE(fileMenu.pause);
  EXPECT_TRUE(fileMenu.stop);
  EXPECT_FALSE(trayMenu.start);
  EXPECT_TRUE(trayMenu.pause);
  EXPECT_TRUE(trayMenu.stop);
  main->ScanRun->Tick(GetTickCount());
  EXPECT_TRUE(main->mmStart->Enabled());
  EXPECT_FALSE(main->mmPause->Enabled());
  EXPECT_FALSE(main->mmStop->Enabled());
  // Disabled buttons make the menu items do nothing.
  log.clear();
  main->mmStop->Click();
  main->mmPause->Click();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Ctx().PauseFlag, 0);
}

// The time left is the rate of the running time: while the scan is paused it stands still, and
// after the pause it goes on from the time that ran.
TEST_F(ScanRunViewTest, TimeLeftStandsStillWhilePaused) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileBytes(tree.File("f" + std::to_string(i) + ".com"), kTestFile));
  CheckFolder(tree.Path());
  main->cbDeleteVirus->SetChecked(true);
  main->UpdateControls();
  main->cbModeVirus->SetItemIndex(2);
  std::string running, paused1, paused2, resumed, expected;
  int asked = 0;
  main->ScanRun->AskDeleteMode = [&](const std::string&, const std::string&) {
    if (++asked != 2) return 0;
    TScanRun& run = *main->ScanRun;
    const uint32_t t0 = main->ScanStartTick;
    auto left = [&] { return main->StatusBar->PanelText(2); };
    run.Tick(t0 + 10000);
    running = left();
    main->mbPause->Click();
    run.Tick(t0 + 20000);
    paused1 = left();
    run.Tick(t0 + 30000);
    paused2 = left();
    main->mbPause->Click();
    run.Tick(t0 + 40000);
    resumed = left();
    expected = TranslateStr("$YTK0596 ") +
               MillisecondsToTimeStr(RemainingScanMs(run.ScanTotalEstimate, run.ExtraItemsDone, main->FilesChecked, 20000),
                                     false);
    return 0;
  };
  main->mbStart->Click();
  EXPECT_EQ(asked, 3);
  EXPECT_NE(running, "");
  EXPECT_EQ(paused1, running);
  EXPECT_EQ(paused2, running);
  EXPECT_EQ(resumed, expected);
  EXPECT_NE(resumed, running);
}

TEST_F(ScanRunViewTest, TrayHintShowsTheShareCheckedRoundedToTheNearestPercent) {
  const struct {
    int32_t checked;
    int64_t counted;
    const char* percent;
  } rows[] = {{0, 0, "0"}, {1, 1, "50"}, {1, 2, "33"}, {2, 2, "67"}, {5, 7, "63"}, {99, 99, "99"}};
  main->ScanStartTick = 0;  // no remaining time in the hint
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.checked) + " of " + std::to_string(r.counted));
    main->ScanRunning = true;
    main->FilesChecked = r.checked;
    main->ScanRun->ScanTotalEstimate = r.counted;
    main->ScanRun->ExtraItemsDone = 0;
    main->ScanRun->ProgressTag = 0;
    main->ScanRun->Tick(GetTickCount());
    EXPECT_EQ(Application().Title, TranslateStr(std::string("$YTK0063.$YTK0292 ") + r.percent + "% "));
  }
  main->ScanRunning = false;
  main->FilesChecked = 0;
  main->ScanRun->ScanTotalEstimate = 0;
}

// The counters panel is as wide as seven-digit counters in the language need; the folder panel
// takes what a wider window gives, and keeps 200 pixels in a narrow one.
TEST_F(ScanRunViewTest, StatusFolderPanelTakesTheWidthAWideWindowGives) {
  const int counters = main->CountersPanelWidth();
  const int text = TextExtent(main->StatusBar->Handle(), main->StatusBar->Font(),
                              TranslateStr(StatusCountersLine(9999999, 999999, 999999)))
                       .cx;
  EXPECT_GT(counters, text);
  int last = 0;
  for (int width : {640, 900, 901, 1200}) {
    SCOPED_TRACE(width);
    main->MinWidth = 0;
    main->SetBounds(-4000, -4000, width, 600);
    Application().ProcessMessages();
    ASSERT_EQ(main->Width(), width);
    int edges[3] = {};
    ASSERT_EQ(SendMessageA(main->StatusBar->Handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], std::max(200, width - counters - 130));
    EXPECT_EQ(edges[1] - edges[0], counters);
    EXPECT_EQ(edges[2] - edges[1], 150);
    if (width == 901) {
      EXPECT_EQ(edges[0], last + 1) << "a pixel wider, a pixel more for the folder";
    }
    last = edges[0];
  }
}

TEST_F(ScanRunViewTest, ShortLogHidesInformationLinesOnly) {
  main->LogMemo->Clear();  // start-up's own lines
  main->ShortLog = true;
  AddToLog("plain", 0);
  AddToLog("information", 1);
  AddToLog("warning", 2);
  EXPECT_EQ(main->LogMemo->Lines(), (std::vector<std::string>{"plain", "warning"}));
}

TEST_F(ScanRunTest, KernelModeBlockingIsConfirmedUnlessAScriptRuns) {
  main->cbCheckRootKit->SetChecked(true);
  main->UpdateControls();
  main->cbAntiRootKitSystemKernel->SetChecked(true);
  std::vector<std::string> unanswered;
  forms::SetUnansweredHook([&](const std::string& what) { unanswered.push_back(what); });
  // Declined: the run ends before anything is written, the buttons ready again.
  forms::QueueModalResult(forms::mrNo);
  main->mbStart->Click();
  EXPECT_EQ(forms::PendingModalAnswers(), 0u);
  EXPECT_TRUE(log.empty()) << log.front().Text;
  EXPECT_TRUE(main->mbStart->Enabled());
  EXPECT_FALSE(main->mbStop->Enabled());
  EXPECT_FALSE(main->ScanFailed);
  // Started from a script: nobody is asked.
  ASSERT_TRUE(InitUserScript());
  MainUserScript()->Running = true;
  main->cbAntiRootKitSystemUser->SetChecked(false);
  main->mbStart->Click();
  MainUserScript()->Running = false;
  forms::SetUnansweredHook(nullptr);
  EXPECT_TRUE(unanswered.empty()) << unanswered.front();
  EXPECT_TRUE(HasLine("1. $YTK0750"));
  EXPECT_EQ(log.back().Text, "$YTK9100");
}

// --child=scan <ready file> <done file> <CODE>: the main window in language CODE after a scan
// of a small tree with threats, for the screenshot helper (tools/forms-screenshot ... scan),
// until Done appears.
const bool kScanRole = ytktest::RegisterChildRole("scan", [](const std::vector<std::string>& args) {
  std::string db;
  if (args.size() < 3 || !ReadFileBytes(YTK_DEFAULT_DB, db) || db.empty()) return 2;
  SetContainerSource([&db](ByteView* c) {
    *c = ByteView(db.data(), db.size());
    return true;
  });
  GUIShared = new TGUIShared();
  ytktest::TempDir program, tree;
  TMainStart start;
  start.Params = {"LANG=" + args[2]};
  start.ExeName = program.File("ytk.exe");
  auto main = std::make_unique<TMain>(start);
  main->Position = forms::TFormPosition::Designed;
  SetWindowPos(main->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main->Show();
  CreateDirectoryA(program.File("BASE").c_str(), nullptr);
  WriteFileBytes(program.File("BASE\\main001.ytk"), ytktest::SigBase({ytktest::Sig(kThreat, 68, 68, kTestFileHeadSum)}, ytktest::UpdateDate()));
  CreateDirectoryA(tree.File("docs").c_str(), nullptr);
  for (int i = 0; i < 40; ++i) WriteFileBytes(tree.File("docs\\clean" + std::to_string(i) + ".exe"), std::string(300, 'a'));
  WriteFileBytes(tree.File("test.com"), kTestFile);
  WriteFileBytes(tree.File("setup.exe"), kTestFile);
  archive::ZipWriter z;
  z.Add("inner/e.com", ByteView(kTestFile, sizeof kTestFile - 1));
  WriteFileBytes(tree.File("box.zip"), z.Finish());
  TTreeNode* node = main->QShellTreeView->FindNodeByPath(tree.Path());
  if (!node) return 3;
  node->SetStateIndex(csChecked);
  for (TTreeNode* p = node->Parent(); p; p = p->Parent()) p->SetStateIndex(csPartly);
  for (forms::TCheckBox* b : {main->cbCheckRootKit, main->cbCheckProcess, main->cbCheckLSP, main->cbEvSysCheck,
                              main->cbEvSysIPU})
    b->SetChecked(false);
  main->cbRepGood->SetChecked(true);
  main->UpdateControls();
  main->mbStart->Click();
  main->ScanRun->Tick(GetTickCount());
  // The threat lines in view.
  for (int i = 0; i < main->LogMemo->LineCount(); ++i)
    if (main->LogMemo->LineValue(i) == 3) {
      main->LogMemo->SetTopLine(i > 0 ? i - 1 : 0);
      break;
    }
  ytktest::RunUntilDone(args[0], args[1]);
  main->FormClose();
  main.reset();
  delete GUIShared;
  GUIShared = nullptr;
  return 0;
});

}  // namespace
}  // namespace ytk::app
