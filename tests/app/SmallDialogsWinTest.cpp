// The five small dialogs, answered through the window layer's answer queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "app/mainwindow/uAboutDLG.h"
#include "app/tools/uExecProcessDLG.h"
#include "app/scan/uDeleteModeDLG.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/scan/uSelectDeletedFile.h"
#include "app/tools/uTextReportView.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytk::app {
namespace {

using namespace forms;

class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNoPersonMode(true);
    SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    ClearAnswers();
    // English texts of the program's own database.
    ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db));
    SetContainerSource([this](ByteView* c) {
      *c = ByteView(db.data(), db.size());
      return true;
    });
    ASSERT_TRUE(dict.LoadLanguage("EN"));
    ThreadCtx().Translate = &dict;
  }
  void TearDown() override {
    ThreadCtx().Translate = nullptr;
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(PendingModalAnswers(), 0u);
    EXPECT_EQ(PendingFileDialogAnswers(), 0u);
    ClearAnswers();
  }
  std::string db;
  TTranslate dict{""};
  std::vector<std::string> unanswered;
};

// The dialog the queue hands over, moved out of sight of the other test programs' windows on
// the shared display (some of those read pixels off the screen); it is driven by messages.
template <class Form>
Form& As(TForm& f) {
  auto* form = dynamic_cast<Form*>(&f);
  if (!form) throw std::runtime_error("another form");
  SetWindowPos(f.Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return *form;
}

TEST_F(SmallDialogsTest, DeleteModeAnswers) {
  struct Row {
    const char* name;
    bool pickDelete, tickQuarantine;
    int result;
    int mode;
    bool quarantine;
  } rows[] = {
      {"OK with the preselected choice", false, false, mrOk, 2, false},
      {"OK with delete only", true, true, mrOk, 1, true},
      {"cancel after ticking quarantine", false, true, mrCancel, 0, true},
      {"cancel", true, false, mrCancel, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QueueModalAction([&](TForm& f) {
      auto& d = As<TFileDeleteModeDLG>(f);
      EXPECT_EQ(d.Caption(), "Deletion mode");
      EXPECT_TRUE(d.rbHDelete->Checked());  // no memory of earlier answers
      EXPECT_FALSE(d.cbQuarantine->Checked());
      if (r.pickDelete) d.rbDelete->Click();
      if (r.tickQuarantine) d.cbQuarantine->Click();
      (r.result == mrOk ? static_cast<TButton*>(d.bbOk) : d.bbCancel)->Click();
    });
    int mode = -1;
    bool quarantine = !r.quarantine;
    ExecuteFileDeleteMode(mode, quarantine);
    EXPECT_EQ(mode, r.mode);
    EXPECT_EQ(quarantine, r.quarantine);
  }
}

TEST_F(SmallDialogsTest, PerDetectionQuestionAnswers) {
  struct Row {
    const char* name;
    bool pickDelete;
    const char* button;  // "ok", "cancel" or "no"
    int answer;
  } rows[] = {
      {"OK with the preselected log choice", false, "ok", 0},
      {"OK with delete", true, "ok", 1},
      {"cancel after picking delete", true, "cancel", 0},
      {"no stops the scan", false, "no", 10},
      {"no after picking delete", true, "no", 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QueueModalAction([&](TForm& f) {
      auto& d = As<TDeleteModeDLG>(f);
      EXPECT_EQ(d.lbFileName->Caption(), "C:\\x\\a.exe");
      EXPECT_EQ(d.lbVirusName->Caption(), "Trojan.Win32.X");
      EXPECT_TRUE(d.rbLog->Checked());  // every question starts afresh
      // No close box: the answer comes from the three buttons (or Escape).
      EXPECT_EQ(GetWindowLongA(d.Handle(), GWL_STYLE) & WS_SYSMENU, 0);
      EXPECT_EQ(d.ClientHeight(), 198);
      if (r.pickDelete) d.rbDelete->Click();
      std::string b = r.button;
      (b == "ok" ? static_cast<TButton*>(d.BitBtn1) : b == "cancel" ? d.BitBtn2 : d.BitBtn3)->Click();
    });
    EXPECT_EQ(AskDeleteMode("C:\\x\\a.exe", "Trojan.Win32.X"), r.answer);
  }
}

TEST_F(SmallDialogsTest, SelectedFileArrivesWithoutQuotesAndTrimmed) {
  QueueModalAction([](TForm& f) {
    auto& d = As<TSelectDeletedFile>(f);
    EXPECT_EQ(d.Caption(), TranslateStr("$YTK0611"));
    EXPECT_EQ(d.HelpKeyword, "t_delaydel");
    EXPECT_EQ(d.feFile->Text(), "");
    QueueFileDialogAnswer(std::string("\"C:\\Temp\\bad file.exe\""));
    d.feFile->ClickButton();
    EXPECT_EQ(d.feFile->Text(), "C:\\Temp\\bad file.exe");
    d.bbOk->Click();
  });
  EXPECT_EQ(ExecuteSelectDeletedFile(), "C:\\Temp\\bad file.exe");

  QueueModalAction([](TForm& f) {
    As<TSelectDeletedFile>(f).feFile->SetText("  C:\\x.exe  ");
    As<TSelectDeletedFile>(f).bbOk->Click();
  });
  EXPECT_EQ(ExecuteSelectDeletedFile(), "C:\\x.exe");

  QueueModalAction([](TForm& f) {
    As<TSelectDeletedFile>(f).feFile->SetText("C:\\x.exe");
    As<TSelectDeletedFile>(f).bbCancel->Click();
  });
  EXPECT_EQ(ExecuteSelectDeletedFile(), "");
}

TEST_F(SmallDialogsTest, RunAProgramNeedsAProgramName) {
  struct Row {
    const char* name;
    const char* program;
    const char* cmdLine;
    bool clickOk;
    bool okEnabled, result;
    const char* outProgram;
    const char* outCmdLine;
  } rows[] = {
      {"a program and its line", " C:\\tools\\x.exe ", " /s ", true, true, true, "C:\\tools\\x.exe", "/s"},
      {"blanks only", "   ", "/s", false, false, false, "", "/s"},
      {"cancel keeps the texts", "C:\\y.exe", "-q", false, true, false, "C:\\y.exe", "-q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QueueModalAction([&](TForm& f) {
      auto& d = As<TExecProcessDLG>(f);
      EXPECT_FALSE(d.mbOk->Enabled());  // OK starts disabled
      d.feProgramm->SetText("");
      SetWindowTextA(d.feProgramm->EditHandle(), r.program);  // as typing does
      d.edCmdLine->TypeText(r.cmdLine);
      Application().ProcessMessages();
      EXPECT_EQ(d.mbOk->Enabled(), r.okEnabled);
      if (r.clickOk) d.mbOk->Click();
      else d.bbCancel->Click();
    });
    std::string program = "unset", cmdLine = "unset";
    EXPECT_EQ(ExecuteExecProcess(program, cmdLine), r.result);
    EXPECT_EQ(program, r.outProgram);
    EXPECT_EQ(cmdLine, r.outCmdLine);
  }
}

TEST_F(SmallDialogsTest, TextViewerShowsTheCaptionsTranslation) {
  QueueModalAction([](TForm& f) {
    auto& d = As<TTxtLogView>(f);
    EXPECT_EQ(d.Caption(), "Anti-malware utility");
    EXPECT_EQ(d.TextMemo->Lines(), (std::vector<std::string>{"first line", "$YTK0063 stays as it is"}));
    d.Close();
  });
  ExecuteTxtLogView({"first line", "$YTK0063 stays as it is"}, "$YTK0063");
}

std::string BaseFileWithDate(double date) {
  std::string header(30, '\0');
  header.replace(0, 3, "YTK");
  memcpy(header.data() + 3, &date, sizeof date);
  return header;
}

TEST_F(SmallDialogsTest, AboutListsEveryBaseWithItsDate) {
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("broken.ytk"), "YTK short"));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("notabase.ytk"), std::string(40, 'z')));
  // A newer main base in the folder is the one in use; an older daily base is not.
  auto builtInDate = [](const char* name) {
    TStoredBase b;
    EXPECT_TRUE(FindBaseFile(name, &b)) << name;
    return b.Date;
  };
  auto dated = [](double date) {
    TBaseWriteOptions o;
    o.Date = date;
    return PackBaseFile(ByteView(std::string("records")), o);
  };
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main001.ytk"), dated(builtInDate("main001.ytk") + 1)));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("daily.ytk"), dated(builtInDate("daily.ytk") - 1)));
  std::vector<std::string> opened;
  auto savedOpen = OpenLink;
  OpenLink = [&](const std::string& a) { opened.push_back(a); };
  QueueModalAction([&](TForm& f) {
    auto& d = As<TAboutDLG>(f);
    EXPECT_EQ(d.Caption(), "About");
    EXPECT_EQ(d.pcAbout->Page(0)->Caption(), "Contacts");
    EXPECT_EQ(d.vlBaseInfo->ColumnCaption(0), "Database");
    EXPECT_EQ(d.vlBaseInfo->ColumnWidth(0), 180);
    EXPECT_EQ(d.vlBaseInfo->ColumnWidth(1), 450);
    d.FillBaseInfo(dir.Path());
    std::vector<std::string> containerNames;
    ListContainerFiles("*.ytk", containerNames);
    ASSERT_FALSE(containerNames.empty());
    EXPECT_EQ(d.vlBaseInfo->Count(), static_cast<int>(containerNames.size()) + 2);
    for (int i = 0; i < d.vlBaseInfo->Count(); ++i) {
      TListItem* row = d.vlBaseInfo->Item(i);
      SCOPED_TRACE(row->Caption());
      const bool damaged = row->Caption() == "broken.ytk" || row->Caption() == "notabase.ytk";
      const std::string& text = row->SubItem(0);
      EXPECT_EQ(text == "Date=date cannot be read (base folder, not used)", damaged) << text;
      EXPECT_EQ(text.rfind("Date=", 0), 0u);
      const std::string origin = damaged ? "not used" : row->Caption() == "main001.ytk" ? "(base folder)" : "(built in)";
      EXPECT_NE(text.find(origin), std::string::npos) << text;
    }
    for (TLinkLabel* link : d.Links) link->Click();
    d.bbOk->Click();
  });
  ShowAbout();
  OpenLink = savedOpen;
  ASSERT_EQ(opened.size(), 8u);
  // The project's own addresses, under a domain no maker can hold.
  for (size_t i = 0; i + 1 < opened.size(); ++i) EXPECT_NE(opened[i].find(".invalid"), std::string::npos) << opened[i];
  EXPECT_EQ(opened[4].rfind("mailto:", 0), 0u);
  EXPECT_NE(opened[4].find("subject=Question"), std::string::npos);
  EXPECT_EQ(opened[7], "about:blank");  // the translation of $YTK9001
}

TEST(BaseFileDate, ShortDateOrTheUnreadableText) {
  std::string good = BaseFileWithDate(41693.0);  // 23 February 2014
  SYSTEMTIME st{};
  st.wYear = 2014;
  st.wMonth = 2;
  st.wDay = 23;
  char expected[80] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, expected, sizeof expected);
  EXPECT_EQ(BaseFileDateText(good), expected);
  ThreadCtx().Translate = nullptr;
  EXPECT_EQ(BaseFileDateText(good.substr(0, 29)), "$YTK1121");
  EXPECT_EQ(BaseFileDateText(std::string(30, 'x')), "$YTK1121");
  EXPECT_EQ(BaseFileDateText(BaseFileWithDate(-5)), "$YTK1121");
}

}  // namespace
}  // namespace ytk::app
