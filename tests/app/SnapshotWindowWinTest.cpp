// The snapshot window in process over a small tree under the test's folder on C:: the mask
// presets, the forced fast compare, the known-files exclusion, the counters, stopping a build
// and a compare, and page changes while a run goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "RemovalSettingsTestUtil.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/shared/uGUIShared.h"
#include "app/snapshots/uRudivuz.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytk::app {
namespace {

using forms::Application;
using ytktest::ReadFileBytes;
using ytktest::WriteFileBytes;

std::string g_snapshotDb;

// The program's own language bases, for the texts a user reads.
bool UseDefaultLanguageBases() {
  if (g_snapshotDb.empty() && (!ReadFileBytes(YTK_DEFAULT_DB, g_snapshotDb) || g_snapshotDb.empty())) return false;
  SetContainerSource([](ByteView* c) {
    *c = ByteView(g_snapshotDb.data(), g_snapshotDb.size());
    return true;
  });
  return true;
}

class SnapshotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    forms::ClearAnswers();
    if (!GUIShared) GUIShared = new TGUIShared();
    root = dir.File("tree");
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
    // A sibling left unchecked keeps the test's folder partly checked, so the tree alone is a root.
    ASSERT_TRUE(CreateDirectoryA(dir.File("other").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(root + "\\a.exe", "MZ one"));
    ASSERT_TRUE(WriteFileBytes(root + "\\notes.txt", "text"));
    ASSERT_TRUE(WriteFileBytes(root + "\\sub\\b.dll", "MZ two"));
    Open();
  }
  // A new window (translated by the thread's dictionary) over the test's tree.
  void Open() {
    dlg.reset();
    dlg = std::make_unique<TRudivuzDLG>();
    dlg->KnownGood = [](const std::string&) { return false; };
    dlg->CatalogTrusted = [](const std::string&) { return false; };
    dlg->Show();
    SetWindowPos(dlg->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only the fixture: the Windows folder checked at creation is unchecked again.
    dlg->SetNodeState(GetWindowsFolder(), csUnchecked);
    dlg->SetNodeState(root, csChecked);
    dlg->feRudivuzFileOUT->SetText(dir.File("out\\s.frz"));
    dlg->feRudivuzFileIN->SetText(dir.File("out\\s.frz"));
  }
  // Start on the build page. A written snapshot is told in a box: its text, or "" when no box came.
  std::string Build() {
    std::string box;
    forms::QueueModalAction([&box](forms::TForm& f) {
      auto* label = forms::FindControl<forms::TLabel>(f, "Message");
      box = label ? label->Caption() : "<no message box>";
      f.SetModalResult(forms::mrOk);
    });
    dlg->mbStart->Click();
    if (forms::PendingModalAnswers() > 0) forms::ClearAnswers();
    return box;
  }
  void TearDown() override {
    dlg.reset();
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(forms::PendingModalAnswers(), 0u);
    forms::ClearAnswers();
  }
  // The built file, loaded: every recorded path (folders end in "\").
  std::vector<std::string> Recorded() {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(dir.File("out\\s.frz"), bytes));
    TRudivuz s(SystemSnapshotDisk());
    EXPECT_TRUE(s.LoadFromStream(bytes));
    std::vector<std::string> out;
    std::function<void(TRudivuzDir&)> walk = [&](TRudivuzDir& d) {
      out.push_back(d.GetDirPath());
      for (auto& f : d.Files) out.push_back(d.GetDirPath() + f->Name);
      for (auto& sd : d.SubDirs) walk(*sd);
    };
    for (auto& r : s.Roots) walk(*r);
    return out;
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (int i = 0; i < dlg->lvFoundFiles->Count(); ++i) out.push_back(dlg->lvFoundFiles->Item(i)->Caption());
    return out;
  }
  bool LogHas(const std::string& key) {
    for (const std::string& l : dlg->CompareLogMemo->Lines())
      if (l == TranslateStr(key)) return true;
    return false;
  }
  ytktest::TempDir dir;
  std::string root;
  std::unique_ptr<TRudivuzDLG> dlg;
  std::vector<std::string> unanswered = {};
};

TEST_F(SnapshotWindowTest, MaskPresetsDecideWhichFilesAreRecorded) {
  const std::string r = AnsiLowerCase(root) + "\\";
  struct Row {
    const char* name;
    int preset;
    bool include;
    const char* includeText;
    bool exclude;
    const char* excludeText;
    std::vector<std::string> expected;
  } rows[] = {
      {"dangerous types", 0, false, "", false, "", {r, r + "a.exe", r + "sub\\", r + "sub\\b.dll"}},
      {"every file but the excluded", 1, false, "", true, "*.dll", {r, r + "a.exe", r + "notes.txt", r + "sub\\"}},
      {"no preset and no masks: folders only", 2, false, "", false, "", {r, r + "sub\\"}},
      {"no preset and an include mask", 2, true, "*.TXT", false, "", {r, r + "notes.txt", r + "sub\\"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dlg->rgFileTypes->ClickItem(row.preset);
    if (row.preset == 1) {
      EXPECT_FALSE(dlg->cbIncludeFiles->Enabled());
      EXPECT_FALSE(dlg->edIncludeFiles->Enabled());
    }
    dlg->cbIncludeFiles->SetChecked(row.include);
    dlg->edIncludeFiles->SetText(row.includeText);
    dlg->cbExcludeFiles->SetChecked(row.exclude);
    dlg->edExcludeFiles->SetText(row.excludeText);
    dlg->UpdateMaskControls();
    EXPECT_NE(Build(), "");
    std::vector<std::string> got;
    for (const std::string& p : Recorded()) got.push_back(AnsiLowerCase(p));
    EXPECT_EQ(got, row.expected);
    EXPECT_TRUE(dlg->mbStart->Enabled());
    EXPECT_FALSE(dlg->mbStop->Enabled());
  }
}

// A mask text longer than the file's 16-bit length field is refused with its own text before
// the walk; one that just fits is stored.
TEST_F(SnapshotWindowTest, MaskTextTooLongToStoreIsRefusedBeforeTheWalk) {
  const std::string fits(kMaxFrzMaskBytes - 1, 'x');  // the include text gets a leading blank
  struct Row {
    const char* name;
    bool include;
    std::string includeText;
    bool exclude;
    std::string excludeText;
    bool refused;
  } rows[] = {
      {"include text at the limit", true, fits, false, "", false},
      {"include text one over", true, fits + "x", false, "", true},
      {"exclude text at the limit", false, "", true, fits + "x", false},
      {"exclude text one over", false, "", true, fits + "xx", true},
      {"a long text in an unchecked edit does not count", false, fits + "xx", false, fits + "xx", false},
  };
  dlg->rgFileTypes->ClickItem(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DeleteFileA(dir.File("out\\s.frz").c_str());
    dlg->cbIncludeFiles->SetChecked(row.include);
    dlg->edIncludeFiles->SetText(row.includeText);
    dlg->cbExcludeFiles->SetChecked(row.exclude);
    dlg->edExcludeFiles->SetText(row.excludeText);
    dlg->EventCount = -1;
    const std::string box = Build();
    const bool written = GetFileAttributesA(dir.File("out\\s.frz").c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(written, !row.refused);
    if (row.refused) {
      EXPECT_EQ(box, TranslateStr("$YTK1900"));
      EXPECT_NE(box, TranslateStr("$YTK0473"));
      EXPECT_EQ(dlg->EventCount, -1) << "the walk started";
    } else {
      EXPECT_EQ(box, TranslateStr("$YTK3310") + "\r\n" + dir.File("out\\s.frz"));
      EXPECT_EQ(Recorded().front(), AnsiLowerCase(root) + "\\");
    }
    EXPECT_TRUE(dlg->mbStart->Enabled());
    EXPECT_TRUE(dlg->QShellTreeView->Enabled());
  }
}

// The build mode whose English text asks for checksums stores them and the other mode stores
// none; a finished build says where the snapshot is, and the compare page starts with it.
TEST_F(SnapshotWindowTest, TheModeThatAsksForChecksumsStoresThem) {
  TTranslate english("");
  ASSERT_TRUE(UseDefaultLanguageBases());
  ASSERT_TRUE(english.LoadLanguage("EN"));
  Ctx().Translate = &english;
  Open();
  Ctx().Translate = nullptr;
  const std::vector<std::string> modes = dlg->rgCreateDBMode->Items();
  ASSERT_EQ(modes.size(), 2u);
  int asking = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string text = AnsiLowerCase(modes[static_cast<size_t>(i)]);
    SCOPED_TRACE(text);
    const bool asks = text.find("with checksums") != std::string::npos && text.find("without") == std::string::npos;
    asking += asks;
    const std::string file = dir.File("out\\mode" + std::to_string(i) + ".frz");
    dlg->feRudivuzFileOUT->SetText(file);
    dlg->rgCreateDBMode->ClickItem(i);
    EXPECT_EQ(Build(), TranslateStr("$YTK3310") + "\r\n" + file);
    EXPECT_EQ(dlg->feRudivuzFileIN->Text(), file);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(file, bytes));
    TRudivuz s(SystemSnapshotDisk());
    ASSERT_TRUE(s.LoadFromStream(bytes));
    EXPECT_EQ(s.Header.Mode == 1, !asks) << "mode " << s.Header.Mode;
    uint32_t sums = 0;
    for (auto& r : s.Roots)
      for (auto& f : r->Files) sums |= f->Checksum;
    EXPECT_EQ(sums != 0, asks);
  }
  EXPECT_EQ(asking, 1) << "exactly one mode says it takes checksums";
}

TEST_F(SnapshotWindowTest, CompareListsChangesAndCountsVouchedFiles) {
  dlg->rgCreateDBMode->ClickItem(1);  // without checksums
  EXPECT_NE(Build(), "");
  ASSERT_TRUE(WriteFileBytes(root + "\\new.exe", "MZ new"));
  ASSERT_TRUE(WriteFileBytes(root + "\\good.exe", "MZ good"));
  ASSERT_TRUE(WriteFileBytes(root + "\\a.exe", "MZ one, longer"));
  ASSERT_TRUE(DeleteFileA((root + "\\sub\\b.dll").c_str()));
  dlg->KnownGood = [](const std::string& f) { return EndsText("\\good.exe", f); };
  dlg->rgCompareMode->SetItemIndex(0);
  dlg->PageControl->SetActivePageIndex(1);
  dlg->mbStart1->Click();
  // The snapshot has no checksums: the fast compare is forced.
  EXPECT_EQ(dlg->rgCompareMode->ItemIndex(), 1);
  EXPECT_TRUE(LogHas("$YTK0249"));
  EXPECT_TRUE(LogHas("$YTK0121"));
  EXPECT_TRUE(LogHas("$YTK1046"));
  const std::string r = AnsiLowerCase(root) + "\\";
  std::vector<std::string> listed;
  for (const std::string& p : Listed()) listed.push_back(AnsiLowerCase(p));
  EXPECT_EQ(listed, (std::vector<std::string>{r + "a.exe", r + "new.exe", r + "sub\\b.dll"}));
  ASSERT_EQ(dlg->lvFoundFiles->Count(), 3);
  EXPECT_EQ(dlg->lvFoundFiles->Item(0)->SubItem(0), "14");
  EXPECT_EQ(dlg->lvFoundFiles->Item(0)->SubItem(1), TranslateStr("$YTK1115, $YTK0893 6 -> 14"));
  // The vouched-for file is counted, not listed; the count keeps growing over compares.
  EXPECT_EQ(dlg->ChangeCount, 4);
  dlg->mbStart1->Click();
  EXPECT_EQ(dlg->ChangeCount, 8);
  EXPECT_EQ(dlg->lvFoundFiles->Count(), 3);
}

// A listed file's folder swapped for a link to another's after the compare: "Delete checked"
// goes through the removal chain, which refuses the name; the other file stays, and so does the row.
TEST_F(SnapshotWindowTest, DeletingThroughAFolderSwappedForALinkLeavesItsTarget) {
  ytktest::OwnRemovalSettings removal;
  removal.WorkFolderRoot = dir.File("work\\");
  dlg->rgCreateDBMode->ClickItem(1);
  EXPECT_NE(Build(), "");
  ASSERT_TRUE(WriteFileBytes(root + "\\sub\\new.exe", "MZ new"));
  dlg->PageControl->SetActivePageIndex(1);
  dlg->mbStart1->Click();
  ASSERT_EQ(dlg->lvFoundFiles->Count(), 1);
  EXPECT_TRUE(EndsText("\\sub\\new.exe", dlg->lvFoundFiles->Item(0)->Caption()));
  dlg->lvFoundFiles->Item(0)->SetChecked(true);
  ASSERT_TRUE(CreateDirectoryA(dir.File("victim").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(dir.File("victim\\new.exe"), "MZ precious"));
  ASSERT_TRUE(MoveFileA((root + "\\sub").c_str(), (root + "\\sub-aside").c_str()));
  if (!ytktest::PlantLink(root + "\\sub", dir.File("victim"), true)) GTEST_SKIP() << "no folder link can be made here";
  forms::QueueModalResult(forms::mrYes);  // "$YTK0164"
  forms::QueueModalAction([](forms::TForm& f) {
    auto& mode = dynamic_cast<TFileDeleteModeDLG&>(f);
    mode.rbDelete->Click();
    mode.bbOk->Click();
  });
  dlg->DeleteCheckedClick();
  ytktest::RemoveLink(root + "\\sub");
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(dir.File("victim\\new.exe"), bytes));
  EXPECT_EQ(bytes, "MZ precious");
  EXPECT_TRUE(ReadFileBytes(root + "\\sub-aside\\new.exe", bytes));
  EXPECT_EQ(dlg->lvFoundFiles->Count(), 1) << "the row stays";
}

TEST_F(SnapshotWindowTest, MissingOrDamagedSnapshotIsRefused) {
  dlg->PageControl->SetActivePageIndex(1);
  dlg->feRudivuzFileIN->SetText(dir.File("none.frz"));
  forms::QueueModalResult(forms::mrOk);
  dlg->mbStart1->Click();
  EXPECT_TRUE(dlg->CompareLogMemo->Lines().empty());
  ASSERT_TRUE(WriteFileBytes(dir.File("bad.frz"), "ARZ and nothing that loads"));
  dlg->feRudivuzFileIN->SetText(dir.File("bad.frz"));
  forms::QueueModalResult(forms::mrOk);
  dlg->mbStart1->Click();
  EXPECT_TRUE(LogHas("$YTK1046"));
  EXPECT_EQ(dlg->lvFoundFiles->Count(), 0);
  EXPECT_TRUE(dlg->mbStart1->Enabled());
}

// The stop button's click waits in the queue until the walk looks at it (every 32nd event).
TEST_F(SnapshotWindowTest, StoppedBuildWritesNothingAndStoppedCompareSaysSo) {
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(WriteFileBytes(root + "\\f" + std::to_string(i) + ".exe", "MZ"));
  bool pageChangeAllowed = true;
  PostMessageA(dlg->mbStop->Handle(), BM_CLICK, 0, 0);
  dlg->mbStart->Click();
  EXPECT_EQ(GetFileAttributesA(dir.File("out\\s.frz").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(dir.File("out\\s.frz.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(dlg->StopRequested);
  EXPECT_TRUE(dlg->mbStart->Enabled());

  EXPECT_NE(Build(), "");
  ASSERT_NE(GetFileAttributesA(dir.File("out\\s.frz").c_str()), INVALID_FILE_ATTRIBUTES);
  // While the compare runs the pages stay; the stop ends it with its own line.
  dlg->PageControl->SetActivePageIndex(1);
  auto progress = dlg->Snapshot->OnProgress;
  dlg->Snapshot->OnProgress = [&](TRudivuzDir& d, const std::string& p, TRudivuzFile* f) {
    if (dlg->EventCount == 5) {
      dlg->PageControl->OnChanging(*dlg->PageControl, pageChangeAllowed);
      dlg->mbStop1->Click();
    }
    progress(d, p, f);
  };
  dlg->mbStart1->Click();
  EXPECT_FALSE(pageChangeAllowed);
  EXPECT_TRUE(LogHas("$YTK1045"));
  EXPECT_FALSE(LogHas("$YTK1046"));
  bool allowedAfter = false;
  dlg->PageControl->OnChanging(*dlg->PageControl, allowedAfter);
  EXPECT_TRUE(allowedAfter);
}

TEST_F(SnapshotWindowTest, AnErrorInsideBuildOrCompareIsShownAndTheWindowIsUsableAgain) {
  EXPECT_NE(Build(), "<no message box>");
  ASSERT_NE(GetFileAttributesA(dir.File("out\\s.frz").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(DeleteFileA(dir.File("out\\s.frz").c_str()));
  auto progress = dlg->Snapshot->OnProgress;
  dlg->Snapshot->OnProgress = [](TRudivuzDir&, const std::string&, TRudivuzFile*) {
    throw std::runtime_error("the disk went away");
  };
  std::vector<std::string> boxes;
  auto captureBox = [&boxes] {
    forms::QueueModalAction([&boxes](forms::TForm& f) {
      auto* label = forms::FindControl<forms::TLabel>(f, "Message");
      boxes.push_back(label ? label->Caption() : "<no message box>");
      f.SetModalResult(forms::mrOk);
    });
  };
  captureBox();
  dlg->mbStart->Click();
  EXPECT_EQ(GetFileAttributesA(dir.File("out\\s.frz").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(dlg->mbStart->Enabled());
  EXPECT_TRUE(dlg->QShellTreeView->Enabled());
  EXPECT_TRUE(dlg->feRudivuzFileOUT->Enabled());
  EXPECT_FALSE(dlg->mbStop->Enabled());

  dlg->Snapshot->OnProgress = progress;
  EXPECT_NE(Build(), "<no message box>");
  ASSERT_NE(GetFileAttributesA(dir.File("out\\s.frz").c_str()), INVALID_FILE_ATTRIBUTES);
  // The compare meets a new file, whatever its mode.
  ASSERT_TRUE(WriteFileBytes(root + "\\new.exe", "MZ new"));
  dlg->Snapshot->OnProgress = [](TRudivuzDir&, const std::string&, TRudivuzFile*) {
    throw std::runtime_error("the disk went away");
  };
  dlg->Snapshot->OnChange = [](TRudivuzDir&, const std::string&, TRudivuzFile*, TRudivuzFile*, int) {
    throw std::runtime_error("the disk went away");
  };
  captureBox();
  dlg->PageControl->SetActivePageIndex(1);
  dlg->mbStart1->Click();
  EXPECT_TRUE(dlg->mbStart1->Enabled());
  EXPECT_FALSE(dlg->mbStop1->Enabled());
  EXPECT_FALSE(LogHas("$YTK1046")) << "an ended compare is not a finished one";
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& b : boxes) EXPECT_NE(b.find("the disk went away"), std::string::npos) << b;
}

TEST_F(SnapshotWindowTest, F1OpensTheWindowsTopicAndTheTreeNeverSeesIt) {
  std::vector<std::string> topics;
  auto saved = Application().OnHelp;
  Application().OnHelp = [&](const std::string& t) {
    topics.push_back(t);
    return true;
  };
  int treeKeys = 0;
  dlg->QShellTreeView->OnKeyDown = [&](forms::TControl&, uint16_t& key, int) {
    if (key == VK_F1) ++treeKeys;
  };
  dlg->QShellTreeView->SetFocus();
  PostMessageA(dlg->QShellTreeView->Handle(), WM_KEYDOWN, VK_F1, 0);
  Application().ProcessMessages();
  Application().OnHelp = saved;
  EXPECT_EQ(topics, std::vector<std::string>{"rev_about"});
  EXPECT_EQ(treeKeys, 0);
}

TEST(SnapshotWindow, ChangeTexts) {
  TRudivuzFile o, n;
  o.Size = 5;
  n.Size = 5;
  o.Checksum = 1;
  n.Checksum = 2;
  EXPECT_EQ(SnapshotChangeText(3, &o, &n), "$YTK1115, $YTK0296 ");
  n.Size = 9;
  EXPECT_EQ(SnapshotChangeText(3, &o, &n), "$YTK1115, $YTK0893 5 -> 9, $YTK0296 ");
  EXPECT_EQ(SnapshotChangeText(1, &o, nullptr), "$YTK1125");
  EXPECT_EQ(SnapshotChangeText(2, nullptr, nullptr), "$YTK1124");
  EXPECT_EQ(SnapshotChangeText(4, nullptr, nullptr), "$YTK0330");
  EXPECT_EQ(SnapshotChangeText(5, nullptr, nullptr), "$YTK0329");
}

}  // namespace
}  // namespace ytk::app
