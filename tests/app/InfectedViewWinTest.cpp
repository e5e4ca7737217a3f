// The quarantine viewer over a store written by the real quarantine copy, and quarantine by list.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ToolWindowsTestEnv.h"
#include "app/quarantine/uInfectedView.h"
#include "app/quarantine/uQurantineByList.h"
#include "core/files/qFileNames.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk::app {
namespace {

using namespace forms;

WorkFolderDate g_day{2024, 1, 1};
WorkFolderDate StoreDay() { return g_day; }

class InfectedViewTest : public ToolWindowsTest {
 protected:
  void SetUp() override {
    ToolWindowsTest::SetUp();
    removal_.Today = StoreDay;
    // The store lies below the program folder, the quarantined files elsewhere.
    removal_.ProgramFolderLower = AnsiLowerCase(dir.File("work\\"));
  }
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = src.File(name);
    EXPECT_TRUE(ytktest::WriteFileBytes(path, bytes));
    return path;
  }
  void Store(const std::string& path, int y, int m, int d) {
    g_day = {y, m, d};
    TQuarantineResult r;
    CopyToInfected(removal_, path, "reason of " + ExtractFileName(path), kQuarantineFolderName, &r);
    ASSERT_EQ(r.Outcome, TQuarantineOutcome::kStored) << path;
  }
  std::string Base() { return GetWorkFolder(removal_, kQuarantineFolderName, true); }
  std::vector<std::string> Folders(TInfectedView& v) {
    std::vector<std::string> f;
    for (int i = 0; i < v.lbDirList->ItemCount(); ++i) f.push_back(v.lbDirList->Item(i));
    return f;
  }
  ytktest::TempDir src;
};

TEST_F(InfectedViewTest, AnEmptyStore) {
  TInfectedView v;
  v.Execute(kQuarantineFolderName, "$YTK0325", false);
  EXPECT_EQ(v.Caption(), "$YTK0325");
  EXPECT_EQ(v.lbDirList->ItemCount(), 0);
  EXPECT_EQ(v.lvFiles->Count(), 0);
  EXPECT_FALSE(v.mbDeleteFolder->Enabled());
  EXPECT_FALSE(v.mbClearQurantine->Enabled());
  EXPECT_EQ(v.StatusBar->SimpleText(), "");
}

// The window opens with the focus on the folder list, never on a button that deletes.
TEST_F(InfectedViewTest, OpensWithTheFocusOnTheFolderList) {
  Store(Source("f.exe", "MZ f"), 2024, 5, 6);
  HWND focused = nullptr, list = nullptr;
  QueueModalAction([&](TForm& f) {
    auto& w = Offscreen<TInfectedView>(f);
    list = w.lbDirList->Handle();
    focused = GetFocus();
    w.SetModalResult(forms::mrCancel);
  });
  ExecuteInfectedView(kQuarantineFolderName, "$YTK0325");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(focused, list);
}

TEST_F(InfectedViewTest, ListsSortsAndRestoresByteExact) {
  std::string payload = "MZ";
  for (int i = 0; i < 70000; ++i) payload += static_cast<char>(i * 7);
  const std::string a = Source("a.exe", payload);
  const std::string b = Source("b.exe", "MZ bb");
  const std::string c = Source("c.exe", "MZ ccc...");
  Store(a, 2024, 1, 1);
  removal_.EncryptedQR = true;
  Store(a, 2024, 2, 1);
  removal_.EncryptedQR = false;
  Store(b, 2024, 2, 1);
  Store(c, 2024, 2, 1);
  // One side file without "Virus" and with a size that is no number.
  const std::string side = Base() + "2024-02-01\\ytk00003.ini";
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(side, text));
  const size_t virus = text.find("Virus=");
  ASSERT_NE(virus, std::string::npos);
  text.erase(virus, text.find('\n', virus) + 1 - virus);
  text.replace(text.find("Size="), 6, "Size=?");
  ASSERT_TRUE(ytktest::WriteFileBytes(side, text));

  TInfectedView v;
  v.Execute(kQuarantineFolderName, "$YTK0325", false);
  EXPECT_EQ(Folders(v), (std::vector<std::string>{"2024-01-01", "2024-02-01"}));
  EXPECT_EQ(v.GetSelectedFolder(), "2024-02-01");
  ASSERT_EQ(v.lvFiles->Count(), 3);
  v.SortBy(3);  // sizes by value; "?" as 0
  EXPECT_EQ(v.lvFiles->Item(0)->Caption(), c);
  EXPECT_EQ(v.lvFiles->Item(0)->SubItem(0), "?");
  EXPECT_EQ(v.lvFiles->Item(1)->Caption(), b);
  EXPECT_EQ(v.lvFiles->Item(2)->Caption(), a);
  EXPECT_EQ(v.lvFiles->Item(2)->SubItem(1), "ytk00001.dte");
  EXPECT_EQ(v.lvFiles->Item(1)->SubItem(0), "reason of b.exe");
  EXPECT_EQ(v.StatusBar->SimpleText().rfind("$YTK0350: 3, $YTK1171: ", 0), 0u) << v.StatusBar->SimpleText();

  // With nothing checked neither deletes nor restores asks its question: it says so instead.
  for (auto click : {&TInfectedView::sbDeleteFilesClick, &TInfectedView::sbRestoreFileClick}) {
    std::string box;
    QueueModalAction([&box](TForm& f) {
      auto* m = FindControl<TLabel>(f, "Message");
      box = m ? m->Caption() : "(no message box)";
      f.SetModalResult(mrOk);
    });
    (v.*click)();
    EXPECT_EQ(box, "$YTK0120");
  }
  EXPECT_EQ(v.lvFiles->Count(), 3);

  // Restore: a missing original comes back byte for byte (the masked copy too); an existing
  // file is never overwritten.
  ASSERT_TRUE(DeleteFileA(a.c_str()));
  ASSERT_TRUE(ytktest::WriteFileBytes(b, "changed"));
  v.lvFiles->Item(1)->SetChecked(true);
  v.lvFiles->Item(2)->SetChecked(true);
  QueueModalResult(mrYes);
  v.sbRestoreFileClick();
  std::string back;
  ASSERT_TRUE(ytktest::ReadFileBytes(a, back));
  EXPECT_EQ(back, payload);
  ASSERT_TRUE(ytktest::ReadFileBytes(b, back));
  EXPECT_EQ(back, "changed");

  // Packing the checked entries: data and side files under "folder/name".
  const std::string zip = dir.File("out\\sel.zip");
  v.ZipCheckedFiles(zip, "pw", "");
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(zip, bytes));
  for (const char* n : {"2024-02-01/ytk00001.dte", "2024-02-01/ytk00001.ini", "2024-02-01/ytk00002.dta"})
    EXPECT_NE(bytes.find(n), std::string::npos) << n;
  EXPECT_EQ(bytes.find("2024-02-01/ytk00003"), std::string::npos);

  // Deleting checked files takes the data and side file and reloads the folder.
  QueueModalResult(mrYes);
  v.sbDeleteFilesClick();
  EXPECT_EQ(v.lvFiles->Count(), 1);
  EXPECT_FALSE(ytktest::FileExists(Base() + "2024-02-01\\ytk00001.dte"));
}

TEST_F(InfectedViewTest, DeletingFoldersStaysInsideTheProgramFolder) {
  const std::string f = Source("f.exe", "MZ f");
  for (int m = 1; m <= 3; ++m) Store(f, 2024, m, 1);
  Write(Base() + "2024-02-01\\foreign.txt", 3);
  TInfectedView v;
  v.Execute(kQuarantineFolderName, "$YTK0325", false);
  ASSERT_EQ(Folders(v).size(), 3u);

  // Through "..", a path that names the program folder's parent is refused.
  AnswerBox(mrOk);
  EXPECT_FALSE(v.DeleteQuarantineFolder(Base() + "..\\..\\..\\" + ExtractFileName(NormalizePathNoTrailingSlash(dir.Path()))));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("$YTK0635 ", 0), 0u);
  // A prefix of the program folder's name is no folder inside it.
  AnswerBox(mrOk);
  EXPECT_FALSE(v.DeleteQuarantineFolder(NormalizePathNoTrailingSlash(dir.File("work")) + "x\\2024-01-01"));

  // Clearing stops at the folder with a foreign file: the first goes, the rest stay.
  AnswerBox(mrYes);
  AnswerBox(mrOk);
  v.mbClearQurantineClick();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3], "$YTK0670 ");
  EXPECT_EQ(Folders(v), (std::vector<std::string>{"2024-02-01", "2024-03-01"}));
  EXPECT_TRUE(ytktest::FileExists(Base() + "2024-02-01\\foreign.txt"));
  EXPECT_FALSE(ytktest::FileExists(Base() + "2024-02-01\\ytk00001.ini"));

  // A store moved out of the program folder is not deleted at all.
  removal_.ProgramFolderLower = AnsiLowerCase(src.Path());
  v.lbDirList->SetItemIndex(1);
  AnswerBox(mrYes);
  AnswerBox(mrOk);
  AnswerBox(mrOk);
  v.mbDeleteFolderClick();
  ASSERT_EQ(boxes.size(), 7u);
  EXPECT_EQ(boxes[5].rfind("$YTK0635 ", 0), 0u);
  EXPECT_EQ(boxes[6], "$YTK0685 2024-03-01");
  EXPECT_TRUE(ytktest::FileExists(Base() + "2024-03-01\\ytk00001.ini"));
}

TEST_F(InfectedViewTest, QuarantineByListLines) {
  CreateDirectoryA(src.File("sub").c_str(), nullptr);
  CreateDirectoryA(src.File("dir.exe").c_str(), nullptr);
  const std::string a = Source("a.exe", "MZ a");
  const std::string b = Source("b.exe", "MZ b");
  Source("c.txt", "MZ c");
  Source("sub\\d.exe", "MZ d");
  const std::string windowsCopy = NormalizeFolderPath(GetWindowsFolder()) + "notepad.exe";
  const std::string systemCopy = NormalizeFolderPath(GetSystemFolder()) + "notepad.exe";
  struct Row {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> log;
    std::string reason;  // of the first stored file
  } rows[] = {
      {"an empty list", {}, {"$YTK0876", "$YTK0875"}, ""},
      {"a path with a reason", {"  " + a + "  > from report 12 "}, {"$YTK0876", "$YTK1109 " + a + " $YTK0220", "$YTK0875"},
       "$YTK0224 (from report 12)"},
      {"a mask takes no folders and no subfolder files", {src.File("*.exe"), "", "> only a reason"},
       {"$YTK0876", "$YTK1109 " + a + " $YTK0220", "$YTK1109 " + b + " $YTK0220", "$YTK0875"}, "$YTK0224 ($YTK0326)"},
      {"a bare name is looked for in both system folders", {"notepad.exe"},
       {"$YTK0876", "$YTK1109 " + windowsCopy + " $YTK0220", "$YTK1109 " + systemCopy + " $YTK0220", "$YTK0875"}, ""},
      // Nothing is skipped without a word.
      {"a path that does not exist", {src.File("gone.exe")},
       {"$YTK0876", "$YTK1109 " + src.File("gone.exe") + " $YTK3301", "$YTK0875"}, ""},
      {"a folder is no file", {src.File("sub")}, {"$YTK0876", "$YTK1109 " + src.File("sub") + " $YTK3301", "$YTK0875"},
       ""},
      {"a bare name in neither system folder", {"ytk-no-such-file.exe"},
       {"$YTK0876", "$YTK1109 ytk-no-such-file.exe $YTK3301", "$YTK0875"}, ""},
      {"a mask that matches no file", {src.File("*.scr")},
       {"$YTK0876", "$YTK1109 " + src.File("*.scr") + " $YTK3301", "$YTK0875"}, ""},
  };
  int day = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_day = {2023, 1, day++};  // a fresh dated folder per row
    std::vector<std::string> log = QuarantineByListLines(r.input);
    // the order of a folder listing is the file system's
    if (log.size() > 3) std::sort(log.begin() + 1, log.end() - 1);
    EXPECT_EQ(log, r.log);
    if (r.reason.empty()) continue;
    std::string side;
    ASSERT_TRUE(ytktest::ReadFileBytes(GetWorkFolder(removal_, kQuarantineFolderName, false) + "ytk00001.ini", side));
    EXPECT_EQ(IniTextValue(side, "InfectedFile", "Virus"), r.reason);
  }
}

TEST_F(InfectedViewTest, QuarantineByListWindow) {
  const std::string a = Source("a.exe", "MZ a");
  QueueModalAction([&](TForm& f) {
    auto& w = Offscreen<TQurantineByList>(f);
    w.mmFileList->SetText(a);
    w.mbStart->Click();
    w.mbStart->Click();  // the list stays and runs again
    EXPECT_EQ(w.mmLog->Lines(), (std::vector<std::string>{"$YTK0876", "$YTK1109 " + a + " $YTK0220", "$YTK0875"}));
    w.mbCancel->Click();
  });
  ExecuteQuarantineByList();
}

}  // namespace
}  // namespace ytk::app
