// The main window in process (settings, their enabled states, the drive tree and its check
// states, captions in both languages, closing) and the program out of process (WM_CLOSE, the
// exit code without a database).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProgramProcess.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "app/mainwindow/Unit1.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uLast.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/ExtCtrls.h"
#include "forms/TestHooks.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/syscheck/uSysCheck.h"

namespace ytk::app {
namespace {

using forms::Application;
using ytktest::ReadFileBytes;
using ytktest::WriteFileBytes;

std::string g_db;

bool InstallDefaultDatabase() {
  if (!g_db.empty()) return true;
  if (!ReadFileBytes(YTK_DEFAULT_DB, g_db) || g_db.empty()) return false;
  SetContainerSource([](ByteView* c) {
    *c = ByteView(g_db.data(), g_db.size());
    return true;
  });
  return true;
}

// Test windows are driven by messages, so they stay out of sight of the other test programs'
// windows on the shared display (some of those read pixels off the screen).
void OffScreen(HWND hwnd) {
  SetWindowPos(hwnd, nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    forms::ClearAnswers();
    Application().ResetTerminated();
    ASSERT_TRUE(InstallDefaultDatabase());
    if (!GUIShared) GUIShared = new TGUIShared();
  }
  void TearDown() override {
    main.reset();
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(forms::PendingModalAnswers(), 0u);
    forms::ClearAnswers();
    Application().ResetTerminated();
    LanguageCode = "RU";
    FontName.clear();
    Charset = 204;
  }
  // The window of a program file in the test's folder, with that folder's ".loc" text.
  void Open(std::vector<std::string> params = {"LANG=EN"}, const std::string& loc = "",
            std::function<bool()> isAdmin = {}) {
    main.reset();  // one main window per thread: its end releases the thread's engine objects
    if (!loc.empty()) {
      ASSERT_TRUE(WriteFileBytes(dir.File("ytk.loc"), loc));
    }
    TMainStart start;
    start.Params = std::move(params);
    start.ExeName = dir.File("ytk.exe");
    start.LocaleLanguageId = "0409";
    start.IsAdmin = std::move(isAdmin);
    main = std::make_unique<TMain>(start);
    main->Show();
    OffScreen(main->Handle());
    Application().ProcessMessages();
  }
  ytktest::OwnRemovalSettings removal_;  // outlives the window, which writes it
  ytktest::TempDir dir;
  std::unique_ptr<TMain> main;
  std::vector<std::string> unanswered = {};
};

TEST_F(MainWindowTest, DefaultsOfTheScanSettings) {
  Open();
  TMain& m = *main;
  for (auto* b : {m.cbCheckProcess, m.cbEvSysCheck, m.cbEvSysIPU, m.cbCheckNTFSStream, m.cbCheckArchives,
                  m.cbMaxArcSize, m.cbCheckRootKit, m.cbCheckLSP, m.cbKeyloggerSearch, m.cbExtFileDelete}) {
    SCOPED_TRACE(b->Name());
    EXPECT_TRUE(b->Checked());
  }
  for (auto* b : {m.cbIncludeFiles, m.cbExcludeFiles, m.cbRepGood, m.cbRepGoodCheck, m.cbExtEv,
                  m.cbAntiRootKitSystemUser, m.cbAntiRootKitSystemKernel, m.cbAutoRepairLSP, m.cbSearchTrojanPorts,
                  m.cbAutoFixSysProblems, m.cbDeleteVirus, m.cbInfected, m.cbQuarantine}) {
    SCOPED_TRACE(b->Name());
    EXPECT_FALSE(b->Checked());
  }
  EXPECT_EQ(m.rgFileTypes->ItemIndex(), 0);
  EXPECT_EQ(m.seMaxArcSize->Value(), 10);
  EXPECT_EQ(m.tbEvLevel->Position(), 1);
  EXPECT_EQ(m.HeuristicLevel(), 2);
  for (auto* b : {m.cbModeVirus, m.cbModeAdvWare, m.cbModeSpy, m.cbModePornWare}) EXPECT_EQ(b->ItemIndex(), 1);
  EXPECT_EQ(m.cbModeHackTools->ItemIndex(), 0);
  EXPECT_EQ(m.cbModeRiskWare->ItemIndex(), 0);
  EXPECT_EQ(m.cbModeHackTools->Items()[1], "Delete");
  EXPECT_FALSE(m.sbAutoUpdate->Enabled());
  EXPECT_FALSE(m.mmAutoUpdate->Enabled());
  EXPECT_FALSE(m.mmHelp1->Enabled());
  EXPECT_FALSE(m.mmHelp2->Enabled());
  EXPECT_EQ(m.lbEvLevel->Caption(), "High");
}

// The settings a user changes, and what UpdateControls makes of the others.
TEST_F(MainWindowTest, UpdateControlsTruthTable) {
  Open();
  TMain& m = *main;
  m.GuardActive = [] { return false; };
  using Check = std::function<void()>;
  struct Row {
    const char* name;
    std::function<void()> act;
    Check expect;
  } rows[] = {
      {"treatment off disables the modes and their boxes", [&] { m.cbDeleteVirus->SetChecked(false); },
       [&] {
         for (auto* b : {m.cbModeVirus, m.cbModeAdvWare, m.cbModeSpy, m.cbModePornWare, m.cbModeHackTools,
                         m.cbModeRiskWare})
           EXPECT_FALSE(b->Enabled()) << b->Name();
         EXPECT_FALSE(m.cbInfected->Enabled());
         EXPECT_FALSE(m.cbExtFileDelete->Enabled());
       }},
      {"treatment on enables them", [&] { m.cbDeleteVirus->Click(); },
       [&] {
         EXPECT_TRUE(m.cbDeleteVirus->Checked());
         EXPECT_TRUE(m.cbModeRiskWare->Enabled());
         EXPECT_TRUE(m.cbInfected->Enabled());
         EXPECT_TRUE(m.cbExtFileDelete->Enabled());
       }},
      {"all files unchecks and disables the include masks",
       [&] {
         m.cbIncludeFiles->Click();
         EXPECT_TRUE(m.edIncludeFiles->Enabled());
         m.rgFileTypes->ClickItem(1);
       },
       [&] {
         EXPECT_FALSE(m.cbIncludeFiles->Checked());
         EXPECT_FALSE(m.cbIncludeFiles->Enabled());
         EXPECT_FALSE(m.edIncludeFiles->Enabled());
       }},
      {"include-only mode enables them again", [&] { m.rgFileTypes->ClickItem(2); },
       [&] { EXPECT_TRUE(m.cbIncludeFiles->Enabled()); }},
      {"exclude masks follow their box", [&] { m.cbExcludeFiles->Click(); },
       [&] { EXPECT_TRUE(m.edExcludeFiles->Enabled()); }},
      {"slider at the top: very high level allows extended analysis", [&] { m.tbEvLevel->MoveThumb(0); },
       [&] {
         EXPECT_EQ(m.HeuristicLevel(), 3);
         EXPECT_TRUE(m.cbExtEv->Enabled());
         EXPECT_EQ(m.lbEvLevel->Caption(), "Very high");
         m.cbExtEv->Click();
         EXPECT_TRUE(m.cbExtEv->Checked());
       }},
      {"slider one down: extended analysis off and unchecked", [&] { m.tbEvLevel->MoveThumb(1); },
       [&] {
         EXPECT_FALSE(m.cbExtEv->Enabled());
         EXPECT_FALSE(m.cbExtEv->Checked());
         EXPECT_EQ(m.lbEvLevel->Caption(), "High");
       }},
      {"lowest level", [&] { m.tbEvLevel->MoveThumb(3); },
       [&] { EXPECT_EQ(m.lbEvLevel->Caption(), "Low"); }},
      {"rootkit search off disables both blocking boxes", [&] { m.cbCheckRootKit->Click(); },
       [&] {
         EXPECT_FALSE(m.cbCheckRootKit->Checked());
         EXPECT_FALSE(m.cbAntiRootKitSystemUser->Enabled());
         EXPECT_FALSE(m.cbAntiRootKitSystemKernel->Enabled());
       }},
      {"rootkit search on enables them", [&] { m.cbCheckRootKit->Click(); },
       [&] {
         EXPECT_TRUE(m.cbAntiRootKitSystemUser->Enabled());
         EXPECT_TRUE(m.cbAntiRootKitSystemKernel->Enabled());
       }},
      {"an active guard unchecks and disables kernel blocking",
       [&] {
         m.cbAntiRootKitSystemKernel->Click();
         EXPECT_TRUE(m.cbAntiRootKitSystemKernel->Checked());
         m.GuardActive = [] { return true; };
         m.UpdateControls();
       },
       [&] {
         EXPECT_FALSE(m.cbAntiRootKitSystemKernel->Checked());
         EXPECT_FALSE(m.cbAntiRootKitSystemKernel->Enabled());
         EXPECT_TRUE(m.cbAntiRootKitSystemUser->Enabled());
         EXPECT_TRUE(m.mmSG_TurnOff->Enabled());
         EXPECT_TRUE(m.mmSG_TrustedRun->Enabled());
         EXPECT_FALSE(m.mmSG_TurnOn->Enabled());
       }},
      {"guard off again", [&] {
         m.GuardActive = [] { return false; };
         m.UpdateControls();
       },
       [&] {
         EXPECT_TRUE(m.cbAntiRootKitSystemKernel->Enabled());
         EXPECT_FALSE(m.mmSG_TurnOff->Enabled());
         EXPECT_TRUE(m.mmSG_TurnOn->Enabled());
       }},
      {"rootkit driver not loaded: install offered", [&] {
         m.RootkitDriverReady = [] { return false; };
         m.UpdateControls();
       },
       [&] {
         EXPECT_TRUE(m.mmPMDriverInstall->Enabled());
         EXPECT_FALSE(m.mmPMDriverRemove->Enabled());
         EXPECT_FALSE(m.mmPMDriverUnloadRemove->Enabled());
       }},
      {"rootkit driver loaded: removal offered", [&] {
         m.RootkitDriverReady = [] { return true; };
         m.UpdateControls();
       },
       [&] {
         EXPECT_FALSE(m.mmPMDriverInstall->Enabled());
         EXPECT_TRUE(m.mmPMDriverRemove->Enabled());
         EXPECT_TRUE(m.mmPMDriverUnloadRemove->Enabled());
       }},
      {"good-file report and archive size follow their boxes",
       [&] {
         m.cbRepGood->Click();
         m.cbCheckArchives->Click();
       },
       [&] {
         EXPECT_TRUE(m.cbRepGoodCheck->Enabled());
         EXPECT_FALSE(m.cbMaxArcSize->Enabled());
         EXPECT_FALSE(m.seMaxArcSize->Enabled());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.act();
    r.expect();
  }
}

TEST_F(MainWindowTest, ClosingRules) {
  Open();
  TMain& m = *main;
  // WM_CLOSE from anyone leaves the window and the loop alone.
  SendMessageA(m.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(m.Handle()));
  EXPECT_TRUE(IsWindowVisible(m.Handle()));
  EXPECT_FALSE(Application().Terminated());
  // With the guard on, the close box does nothing and the exit asks first.
  m.GuardActive = [] { return true; };
  SendMessageA(m.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(Application().Terminated());
  forms::QueueModalResult(forms::mrNo);
  m.mmExit->Click();
  EXPECT_FALSE(Application().Terminated());
  forms::QueueModalResult(forms::mrYes);
  EXPECT_TRUE(m.CheckCanClose());
  // Guard off: the close box ends the loop; the window stays until it is destroyed.
  m.GuardActive = [] { return false; };
  SendMessageA(m.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_TRUE(IsWindow(m.Handle()));
  Application().ResetTerminated();
  m.mmExit->Click();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Ctx().StopFlag, 1);
  // Minimising hides the window into the tray; the tray's show item brings it back.
  SendMessageA(m.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  if (!m.RxTrayIcon->Visible()) GTEST_SKIP() << "no notification area on this display";
  EXPECT_FALSE(IsWindowVisible(m.Handle()));
  m.pmShow->Click();
  EXPECT_TRUE(IsWindowVisible(m.Handle()));
  EXPECT_FALSE(m.RxTrayIcon->Visible());
}

// The icon's clicks as the shell hands them over, whether or not this display has a
// notification area to show the icon in.
TEST_F(MainWindowTest, SingleClickOnTheTrayIconShowsTheWindowUnlessHiddenModeTwo) {
  const struct {
    const char* name;
    int hiddenMode;
    bool shownAfterClick;
  } rows[] = {{"HiddenMode 1", 1, true}, {"HiddenMode 2", 2, false}};
  const bool showMainForm = Application().ShowMainForm;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Open();
    ShowMainWindow(*main, r.hiddenMode);
    main->Hide();
    main->RxTrayIcon->HandleMouse(WM_LBUTTONUP);
    EXPECT_EQ(IsWindowVisible(main->Handle()) != 0, r.shownAfterClick);
    if (r.shownAfterClick) {
      EXPECT_FALSE(main->RxTrayIcon->Visible());
    }
  }
  Application().ShowMainForm = showMainForm;
}

// The window's end takes the exit code from its run's counters (the rule itself is
// StartupTest's) and releases the signature base.
TEST_F(MainWindowTest, ExitCodeIsSetWhenTheWindowEnds) {
  Open();
  main->ThreatsFound = 2;
  main->SuspiciousFound = 5;
  EXPECT_EQ(main->ExitCode(), 0);
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), 1);
  EXPECT_EQ(Ctx().Antivirus, nullptr);
  main->ThreatsFound = 0;
  main->FormDestroy();  // once only: the destructor's call changes nothing
  EXPECT_EQ(main->ExitCode(), 1);

  Open();
  main->ScanFailed = true;
  main->FormDestroy();
  EXPECT_EQ(main->ExitCode(), 3);
}

// The window's texts in each language, and a plain translation file that cannot be read: the
// language base's texts stay, never the keys.
TEST_F(MainWindowTest, CaptionsInEnglishRussianAndAMissingTranslationFile) {
  struct Row {
    const char* name;
    std::vector<std::string> params;
    const char* loc;
    std::string process, fileTypes, menu;
  } rows[] = {
      {"English", {"LANG=en"}, "", "Scan processes ", "File types", "Tools"},
      {"Russian from the settings file", {}, "[Main]\r\nLang=RU\r\n", ToAnsi("Проверять процессы "),
       ToAnsi("Типы файлов"), ToAnsi("Сервис")},
      {"missing TxtLocDB", {"LANG=EN"}, "[EN]\r\nTxtLocDB=C:\\no\\such\\texts.txt\r\n", "Scan processes ",
       "File types", "Tools"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(r.params, r.loc);
    EXPECT_EQ(main->cbCheckProcess->Caption(), r.process);
    EXPECT_EQ(main->rgFileTypes->Caption(), r.fileTypes);
    EXPECT_EQ(main->mmService->Caption(), r.menu);
    main.reset();
  }
}

// A start without administrator rights says so in the log, once, at the error level: repairs
// will fail and several checks see less.
TEST_F(MainWindowTest, AStartWithoutAdministratorRightsSaysSo) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "no administrator");
    Open({"LANG=EN"}, "", [admin] { return admin; });
    EXPECT_EQ(main->RunsAsAdmin, admin);
    const std::string notice = TranslateStr("$YTK5510");
    ASSERT_NE(notice.find("administrator"), std::string::npos) << notice;
    int shown = 0;
    for (const std::string& line : main->LogMemo->Lines()) shown += line.find(notice) != std::string::npos;
    EXPECT_EQ(shown, admin ? 0 : 1);
    main.reset();
  }
}

// The Russian interface on a system of another ANSI page (the run with YTK_WINE_LOCALE, which
// names the page it expects) says once that the window's controls may show its texts wrongly;
// English texts, plain ASCII, need no page and get no line.
TEST_F(MainWindowTest, ARussianInterfaceOnAnotherCodePageSaysSoOnce) {
  if (const char* expected = std::getenv("YTK_TEST_CODE_PAGE")) {
    ASSERT_EQ(AnsiCodePage(), static_cast<uint32_t>(std::atoi(expected)));
  }
  const bool otherPage = AnsiCodePage() != 1251;
  for (const char* lang : {"LANG=RU", "LANG=EN"}) {
    SCOPED_TRACE(lang);
    Open({lang});
    const std::string notice = TranslateStr("$YTK6052");
    int shown = 0;
    for (const std::string& line : main->LogMemo->Lines()) shown += line.find(notice) != std::string::npos;
    EXPECT_EQ(shown, otherPage && std::string(lang) == "LANG=RU" ? 1 : 0);
    main.reset();
  }
}

// A double-byte system page (the run of app_tests_cp932) is named at start as not supported:
// not every path search of the program splits by character there.
TEST_F(MainWindowTest, ADoubleByteCodePageIsNamedAtStart) {
  if (const char* expected = std::getenv("YTK_TEST_CODE_PAGE")) {
    ASSERT_EQ(AnsiCodePage(), static_cast<uint32_t>(std::atoi(expected)));
  }
  Open({"LANG=EN"});
  const std::string notice = TranslateStr("$YTK7300");
  int shown = 0;
  for (const std::string& line : main->LogMemo->Lines()) shown += line.find(notice) != std::string::npos;
  EXPECT_EQ(shown, AnsiPageIsDoubleByte() ? 1 : 0);
  main.reset();
}

// The page as a browser reads it: the bytes by the code page its head declares, then the
// entities and character references.
std::wstring ReadAsBrowser(const std::string& page) {
  const size_t at = page.find("charset=");
  if (at == std::string::npos) return {};
  const std::string charset = page.substr(at + 8, page.find('"', at) - at - 8);
  uint32_t codePage = 0;
  for (uint32_t p : {1250u, 1251u, 1252u, 1253u, 1254u, 1257u, 65001u})
    if (CodePageCharset(p) == charset) codePage = p;
  if (codePage == 0) return {};
  const int n = MultiByteToWideChar(codePage, 0, page.data(), static_cast<int>(page.size()), nullptr, 0);
  std::wstring raw(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(codePage, 0, page.data(), static_cast<int>(page.size()), raw.data(), n);
  std::wstring out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t end = raw[i] == L'&' ? raw.find(L';', i) : std::wstring::npos;
    if (end == std::wstring::npos || end - i > 10) {
      out.push_back(raw[i]);
      continue;
    }
    const std::wstring ref = raw.substr(i + 1, end - i - 1);
    uint32_t cp = 0;
    const bool hex = ref.size() > 2 && ref[0] == L'#' && (ref[1] == L'x' || ref[1] == L'X');
    if (ref.size() > 1 && ref[0] == L'#') {
      cp = std::wcstoul(ref.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
    } else {
      static const std::pair<const wchar_t*, char> kEntities[] = {{L"amp", '&'}, {L"lt", '<'}, {L"gt", '>'},
                                                                   {L"quot", '"'}};
      for (const auto& [entity, c] : kEntities)
        if (ref == entity) cp = static_cast<uint32_t>(c);
    }
    if (cp == 0) {
      out.push_back(raw[i]);
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i = end;
  }
  return out;
}

// The system-check page under the Russian interface, on this system's page (the run with
// YTK_TEST_CODE_PAGE names it): read by the charset it declares, it shows the Russian texts
// and the names of found files that neither page carries, each as itself, in the tables and in
// the log section. With
// YTK_REPORT_PAGE_OUT the page, its XML and what a reader must find in them go to that folder,
// where a host program decodes them once more.
TEST_F(MainWindowTest, AReportPageShowsTheRussianTextsAndTheMachinesNames) {
  if (const char* expected = std::getenv("YTK_TEST_CODE_PAGE")) {
    ASSERT_EQ(AnsiCodePage(), static_cast<uint32_t>(std::atoi(expected)));
  }
  Open({"LANG=RU"});
  auto* dict = dynamic_cast<TTranslate*>(Ctx().Translate);
  ASSERT_NE(dict, nullptr);
  std::string title;
  ASSERT_TRUE(dict->FindText(870, title));
  const std::wstring titleShown = reinterpret_cast<const wchar_t*>(CodePageToUtf16(title, 1251).c_str());
  ASSERT_GT(titleShown.size(), 5u);
  // A letter with a macron and a folder in kanji: neither Windows-1251 nor 1252 has them.
  const std::wstring root = LossyPageToWide(dir.Path());
  const std::wstring folder = root + L"\u65E5\u672C";
  const std::wstring files[] = {root + L"setup\u0101.com", folder + L"\\x.exe"};
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const std::wstring& f : files) {
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // The page's closing log section: a line of interface text and a name, logged before.
  AddToLog("$YTK0870: " + NameFromWide(files[0]), 2);
  const std::wstring logLine = titleShown + L": " + files[0];
  Ctx().VirFileList->Add(NameFromWide(files[0]), "Virus.X", 1, 0);
  Ctx().VirFileList->Add(NameFromWide(files[1]), "Susp.Y", 2, 0);
  TSysCheckOptions o;
  o.Process = o.Service = o.KernelModules = o.Autorun = o.SPI = o.OpenPorts = o.IEExt = o.ExplorerExt = false;
  o.PrintExt = o.TaskScheduler = o.Hosts = o.Protocols = o.DPF = o.CPL = o.AS = o.ExtCheck = false;
  const std::string pageFile = dir.File("ytk_sysinfo.htm");
  ASSERT_TRUE(WriteSysCheckReport(o, pageFile, true, nullptr, nullptr));
  std::string page, xml;
  ASSERT_TRUE(ReadFileBytes(pageFile, page));
  ASSERT_TRUE(ReadFileBytes(dir.File("ytk_sysinfo.xml"), xml));
  Ctx().VirFileList->Clear();
  for (const std::wstring& f : files) DeleteFileW(f.c_str());
  RemoveDirectoryW(folder.c_str());

  EXPECT_NE(page.find("charset=" + CodePageCharset(AnsiCodePage()) + "\""), std::string::npos);
  const std::wstring shown = ReadAsBrowser(page);
  EXPECT_NE(shown.find(titleShown), std::wstring::npos) << "the title, " << LossyWideToPage(titleShown);
  for (const std::wstring& f : files) EXPECT_NE(shown.find(f), std::wstring::npos) << NameFromWide(f);
  EXPECT_NE(shown.find(logLine), std::wstring::npos) << "the log line";
  EXPECT_EQ(page.find("&lt;U+"), std::string::npos) << "no form is left as text";

  if (const char* out = std::getenv("YTK_REPORT_PAGE_OUT")) {
    std::string folderOut = std::string("Z:") + out;
    std::replace(folderOut.begin(), folderOut.end(), '/', '\\');
    CreateDirectoryA(folderOut.c_str(), nullptr);
    auto utf8 = [](const std::wstring& w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); };
    std::string expect = "page\t" + utf8(titleShown) + "\n";
    for (const std::wstring& f : files) expect += "page\t" + utf8(f) + "\n";
    expect += "page\t" + utf8(logLine) + "\n";
    expect += "xml\t" + utf8(files[1]) + "\n";
    EXPECT_TRUE(WriteFileBytes(folderOut + "\\page.htm", page));
    EXPECT_TRUE(WriteFileBytes(folderOut + "\\page.xml", xml));
    EXPECT_TRUE(WriteFileBytes(folderOut + "\\expect.txt", expect));
  }
}

TEST_F(MainWindowTest, TranslationFileReplacesTheLanguageBase) {
  std::string texts = dir.File("texts.txt");
  ASSERT_TRUE(WriteFileBytes(texts, "YTK0840=\"Processes too\"\r\nYTK0945=\"Extras\"\r\n"));
  Open({"LANG=EN"}, "[EN]\r\nTxtLocDB=" + texts + "\r\n");
  EXPECT_EQ(main->cbCheckProcess->Caption(), "Processes too ");
  EXPECT_EQ(main->mmService->Caption(), "Extras");
  EXPECT_EQ(main->rgFileTypes->Caption(), "[?YTK1064?]");
}

TEST_F(MainWindowTest, DriveTreeHasOneUncheckedRootPerDrive) {
  Open();
  char buf[1025] = {};
  ASSERT_GT(GetLogicalDriveStringsA(1024, buf), 0u);
  std::vector<std::string> drives;
  for (const char* p = buf; *p; p += strlen(p) + 1) drives.push_back(p);
  std::vector<TTreeNode*> roots = main->QShellTreeView->Roots();
  ASSERT_EQ(roots.size(), drives.size());
  for (size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(drives[i]);
    EXPECT_EQ(main->QShellTreeView->GetNodePath(roots[i]), drives[i].substr(0, 2));
    EXPECT_EQ(roots[i]->StateIndex(), csUnchecked);
    EXPECT_TRUE(roots[i]->HasChildren());
    EXPECT_FALSE(roots[i]->Expanded());  // nothing is walked before a user opens it
    EXPECT_EQ(roots[i]->Text().back(), '\\');
  }
  // Refreshing gives the same roots, still unchecked.
  roots[0]->SetStateIndex(csChecked);
  main->mmRefresh->Click();
  ASSERT_EQ(main->QShellTreeView->Roots().size(), drives.size());
  EXPECT_EQ(main->QShellTreeView->Roots()[0]->StateIndex(), csUnchecked);
}

// A folder tree of the test's own under C:\ (never Z:, which is the whole Linux file system).
class ScanTreeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    base = "C:\\ytk-tree-" + std::to_string(GetCurrentProcessId());
    for (const char* sub : {"", "\\alpha", "\\alpha\\one", "\\alpha\\two", "\\empty", "\\win", "\\windows",
                            "\\windows\\System32"})
      CreateDirectoryA((base + sub).c_str(), nullptr);
    WriteFileBytes(base + "\\empty\\file.txt", "x");
    Open();
    tree = main->QShellTreeView;
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    DeleteFileA((base + "\\empty\\file.txt").c_str());
    for (const char* sub : {"\\windows\\System32", "\\windows", "\\win", "\\empty", "\\alpha\\two", "\\alpha\\one",
                            "\\alpha", ""})
      RemoveDirectoryA((base + sub).c_str());
  }
  TTreeNode* Find(const std::string& sub) { return tree->FindNodeByPath(base + sub); }
  // A point on the node's state icon.
  POINT StateIconPoint(TTreeNode* node) {
    RECT r{};
    HTREEITEM item = node->Handle();
    memcpy(&r, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the first bytes
    SendMessageA(tree->Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    int y = (r.top + r.bottom) / 2;
    for (int x = r.left - 1; x >= 0; --x) {
      TTreeNode* hit = nullptr;
      if ((tree->GetHitTestInfoAt(x, y, &hit) & forms::htOnStateIcon) && hit == node) return {x, y};
    }
    ADD_FAILURE() << "no state icon";
    return {0, 0};
  }
  std::string base;
  TQShellTreeView* tree = nullptr;
};

TEST_F(ScanTreeTest, FindNodeByPathLoadsTheWayAndComparesWholeNames) {
  TTreeNode* sys = tree->FindNodeByPath(AnsiUpperCase(base) + "\\WINDOWS\\system32");
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(tree->GetNodePath(sys), base + "\\windows\\System32");
  EXPECT_EQ(sys->Text(), "System32");
  TTreeNode* win = tree->FindNodeByPath(AnsiLowerCase(base) + "\\win\\");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->Text(), "win");
  EXPECT_EQ(Find("\\no-such-folder"), nullptr);
  EXPECT_EQ(tree->FindNodeByPath("Q:\\no\\drive"), nullptr);
  // The children are sorted and were loaded only on the way.
  TTreeNode* top = Find("");
  ASSERT_NE(top, nullptr);
  std::vector<std::string> names;
  for (TTreeNode* c = top->FirstChild(); c; c = c->NextSibling()) names.push_back(c->Text());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "empty", "win", "windows"}));
  EXPECT_EQ(Find("\\alpha")->FirstChild(), nullptr);
}

TEST_F(ScanTreeTest, FolderWithoutSubfoldersLosesItsButton) {
  TTreeNode* empty = Find("\\empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->HasChildren());
  empty->Expand(false);
  EXPECT_FALSE(empty->HasChildren());
  EXPECT_EQ(empty->FirstChild(), nullptr);
}

TEST_F(ScanTreeTest, ExpandedChildrenInheritTheState) {
  struct Row {
    const char* name;
    int parent, children;
  } rows[] = {
      {"checked", csChecked, csChecked},
      {"partly checked", csPartly, csPartly},
      {"unchecked", csUnchecked, csUnchecked},
      {"this folder only: subfolders start unchecked", csThisFolderOnly, csUnchecked},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTreeNode* alpha = Find("\\alpha");
    ASSERT_NE(alpha, nullptr);
    // Back to a node never opened, so the next opening loads its folders again.
    alpha->Collapse();
    SendMessageA(tree->Handle(), TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(alpha->Handle()));
    alpha->DeleteChildren();
    alpha->SetHasChildren(true);
    alpha->SetStateIndex(r.parent);
    alpha->Expand(false);
    ASSERT_EQ(alpha->Count(), 2);
    for (TTreeNode* c = alpha->FirstChild(); c; c = c->NextSibling()) EXPECT_EQ(c->StateIndex(), r.children);
  }
}

TEST_F(ScanTreeTest, StateIconClicksCheckDownAndRecomputeUp) {
  TTreeNode* one = Find("\\alpha\\one");
  ASSERT_NE(one, nullptr);
  TTreeNode* alpha = one->Parent();
  TTreeNode* two = alpha->Item(1);
  tree->Select(nullptr);
  ASSERT_TRUE(tree->ClickStateIcon(alpha));
  EXPECT_EQ(alpha->StateIndex(), csChecked);
  EXPECT_EQ(one->StateIndex(), csChecked);
  EXPECT_EQ(two->StateIndex(), csChecked);
  EXPECT_FALSE(alpha->Selected());  // the click did not select it
  EXPECT_EQ(alpha->Parent()->StateIndex(), csPartly);

  ASSERT_TRUE(tree->ClickStateIcon(one));
  EXPECT_EQ(one->StateIndex(), csUnchecked);
  EXPECT_EQ(alpha->StateIndex(), csPartly);
  ASSERT_TRUE(tree->ClickStateIcon(alpha));  // partly checked becomes checked
  EXPECT_EQ(alpha->StateIndex(), csChecked);
  EXPECT_EQ(one->StateIndex(), csChecked);
  ASSERT_TRUE(tree->ClickStateIcon(alpha));
  EXPECT_EQ(alpha->StateIndex(), csUnchecked);
  EXPECT_EQ(alpha->Parent()->StateIndex(), csUnchecked);
  // A this-folder-only child makes its parent partly checked.
  two->SetStateIndex(csThisFolderOnly);
  ASSERT_TRUE(tree->ClickStateIcon(one));
  ASSERT_TRUE(tree->ClickStateIcon(one));
  EXPECT_EQ(alpha->StateIndex(), csPartly);

  // A double click on the state icon neither expands nor collapses.
  TTreeNode* win = Find("\\windows");
  ASSERT_NE(win, nullptr);
  win->Collapse();
  POINT pt = StateIconPoint(win);
  SendMessageA(tree->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  EXPECT_FALSE(win->Expanded());
  EXPECT_FALSE(win->Selected());
}

// The tree's menu opens on a right-click and works on the row under the mouse: "this folder
// only" marks the right-clicked folder, not the one selected before.
TEST_F(ScanTreeTest, RightClickOpensTheTreeMenuOnTheRowUnderTheMouse) {
  TTreeNode* one = Find("\\alpha\\one");
  TTreeNode* two = Find("\\alpha\\two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  tree->Select(one);
  TreeView_EnsureVisible(tree->Handle(), two->Handle());
  ASSERT_TRUE(tree->RightClickNode(two));
  ASSERT_EQ(unanswered.size(), 1u);
  EXPECT_EQ(unanswered[0], "the pop-up menu 'pmDirTreeMenu'");
  unanswered.clear();
  EXPECT_TRUE(two->Selected());
  // The menu's items follow the run buttons when it opens.
  EXPECT_EQ(main->pmStart->Enabled(), main->mbStart->Enabled());
  main->N50->Click();
  EXPECT_EQ(two->StateIndex(), csThisFolderOnly);
  EXPECT_EQ(one->StateIndex(), csUnchecked);
  EXPECT_EQ(two->Parent()->StateIndex(), csPartly);
}

// At its start size the log shows some ten lines, and a taller window gives its room to the
// log: the settings keep their size, the log ends above the status bar.
TEST_F(MainWindowTest, TheLogTakesTheRoomTheWindowGrowsBy) {
  Open();
  const int line = forms::TextExtent(main->LogMemo->Handle(), main->LogMemo->Font(), "Ag").cy;
  ASSERT_GT(line, 0);
  EXPECT_GE(main->LogMemo->ClientHeight() / line, 8) << main->LogMemo->ClientHeight() << " px of " << line;
  const int log = main->LogMemo->Height(), tree = main->QShellTreeView->Height();
  const int treatment = main->gbTreatment->Height(), width = main->ClientWidth();
  main->SetClientSize(width, main->ClientHeight() + 120);
  EXPECT_EQ(main->LogMemo->Height(), log + 120);
  EXPECT_EQ(main->QShellTreeView->Height(), tree);
  EXPECT_EQ(main->gbTreatment->Height(), treatment);
  EXPECT_LE(main->LogMemo->Top() + main->LogMemo->Height(), main->StatusBar->Top());
}

TEST(ParentState, RuleOfTheMainWindow) {
  struct Row {
    const char* name;
    std::vector<int> children;
    int expected;
  } rows[] = {
      {"all checked", {2, 2}, 2},
      {"some checked", {2, 1}, 3},
      {"none checked", {1, 1}, 1},
      {"a partly checked child", {2, 3}, 3},
      {"a this-folder-only child", {1, 4}, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ParentStateFromChildren(r.children), r.expected);
  }
}

TEST(MainWindowSize, MinimumFollowsANarrowScreen) {
  struct Row {
    int width, height;
    LONG minWidth, minHeight;
  } const rows[] = {
      {640, 480, 630, 470},
      {649, 500, 639, 490},
      {650, 480, 700, 475},  // from 650 pixels on, the form's own minimum
      {1024, 768, 700, 475},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    const SIZE least = MainWindowMinimumSize(r.width, r.height);
    EXPECT_EQ(least.cx, r.minWidth);
    EXPECT_EQ(least.cy, r.minHeight);
  }
}

TEST_F(MainWindowTest, MinimumSizeIsTheRuleForThisScreen) {
  Open();
  const SIZE least = MainWindowMinimumSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(main->MinWidth, least.cx);
  EXPECT_EQ(main->MinHeight, least.cy);
}

// A picture as drawn over white: its 16 x 16 pixels.
std::vector<uint32_t> PicturePixels(const forms::TImageList& list, int index) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = -16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  list.Draw(dc, 0, 0, index);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + 256);
  for (uint32_t& px : pixels) px &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return pixels;
}

TEST(SharedPictures, ButtonAndRunPicturesAreDrawnTransparentAndDistinct) {
  TGUIShared shared;
  ASSERT_EQ(shared.ilButtons->Count(), bpCount);
  std::vector<std::vector<uint32_t>> seen;
  auto check = [&](const forms::TImageList& list, int index, const std::string& name) {
    SCOPED_TRACE(name);
    const std::vector<uint32_t> px = PicturePixels(list, index);
    const auto white = std::count(px.begin(), px.end(), 0xFFFFFFu);
    EXPECT_GT(white, 0) << "the background shows through";
    EXPECT_LT(white, 250) << "something is drawn";
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF00FFu), 0) << "no key colour left";
    for (const auto& other : seen) EXPECT_NE(px, other);
    seen.push_back(px);
  };
  for (int i = 0; i < bpCount; ++i) check(*shared.ilButtons, i, "button picture " + std::to_string(i));
  for (auto* one : {shared.imgStart, shared.imgPause, shared.imgStop, shared.imgCancel}) {
    ASSERT_EQ(one->Count(), 1);
    check(*one, 0, one->Name());
  }
  EXPECT_EQ(shared.ilStateImageList->Count(), 5);
  // The manager windows take their button pictures from here while the shared form lives.
  EXPECT_EQ(SharedPictures().Buttons, shared.ilButtons);
  EXPECT_EQ(SharedPictures().Cancel, shared.imgCancel);
}

TEST(SharedPictures, ManagerWindowsLoseThePicturesWithTheSharedForm) {
  { TGUIShared shared; }
  EXPECT_EQ(SharedPictures().Buttons, nullptr);
  EXPECT_EQ(SharedPictures().Start, nullptr);
}

// ---- out of process: ytk.exe itself

using ytktest::ProgramProcess;

// Starts the program and waits for its main window.
bool StartProgram(const std::string& exe, ProgramProcess& p) {
  if (!ytktest::StartProgramProcess(exe, "\"" + exe + "\" LANG=EN", p) || !ytktest::FindProgramMainWindow(p))
    return false;
  OffScreen(p.window);
  return true;
}

DWORD CloseThroughTheSystemMenu(ProgramProcess& p) {
  PostMessageA(p.window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return p.WaitExit(60000);
}

TEST(Program, WmCloseFromOutsideLeavesItRunning) {
  ProgramProcess p;
  ASSERT_TRUE(StartProgram(YTK_EXE, p));
  PostMessageA(p.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(p.pi.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(IsWindow(p.window));
  EXPECT_EQ(CloseThroughTheSystemMenu(p), 0u);
}

TEST(Program, ExitCodeThreeWithoutTheDatabaseContainer) {
  // The program built without its container resource (Wine's EndUpdateResource does not take
  // a resource out of a file, so the test cannot strip a copy of ytk.exe).
  ytktest::TempDir dir;
  std::string exe = dir.File("ytk.exe");
  ASSERT_TRUE(CopyFileA(YTK_EXE_WITHOUT_DB, exe.c_str(), FALSE));
  ProgramProcess p;
  ASSERT_TRUE(StartProgram(exe, p));
  EXPECT_EQ(CloseThroughTheSystemMenu(p), 3u);
}

// --child=main <ready file> <done file> <CODE>: the main window in language CODE, for the
// screenshot helper (tools/forms-screenshot ... main CODE), until Done appears.
const bool kMainRole = ytktest::RegisterChildRole("main", [](const std::vector<std::string>& args) {
  if (args.size() < 3 || !InstallDefaultDatabase()) return 2;
  GUIShared = new TGUIShared();
  TMainStart start;
  start.Params = {"LANG=" + args[2]};
  auto main = std::make_unique<TMain>(start);
  main->Show();
  ytktest::RunUntilDone(args[0], args[1]);
  main->FormClose();
  main.reset();
  delete GUIShared;
  GUIShared = nullptr;
  return 0;
});

// --child=pictures <ready file> <done file> <CODE>: a manager window with the shared button
// pictures, for tools/forms-screenshot.
const bool kPicturesRole = ytktest::RegisterChildRole("pictures", [](const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  InitLogSystem();
  GUIShared = new TGUIShared();
  {
    TAutoruns w;
    w.RefreshList(false);
    w.Show();
    ytktest::RunUntilDone(args[0], args[1]);
  }
  delete GUIShared;
  GUIShared = nullptr;
  return 0;
});

}  // namespace
}  // namespace ytk::app
