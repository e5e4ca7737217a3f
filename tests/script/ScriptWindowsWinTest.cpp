// The script editor, the three script list windows and the troubleshooting wizard, driven in
// process through the window layer's answer queue over bases built with the format writers.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "../engine/ScriptRunFixtures.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "TestUtil.h"
#include "core/registry/qRegistry.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qVSEData.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rules/qScriptRuns.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "pascal/Highlight.h"
#include "script/qUserScripting.h"
#include "script/uRepairWizard.h"
#include "script/uRunScript.h"
#include "script/uScriptListDLG.h"

namespace ytk {
namespace {

using namespace forms;

constexpr const char* kTestKey = "Software\\YtkScriptWindowsTest";

std::string BaseOf(const std::string& body, int32_t count, uint8_t rowGroup) {
  TBaseWriteOptions opt;
  opt.RecordCount = count;
  opt.RowGroup = rowGroup;
  return PackBaseFile(body, opt);
}

std::string ListBase(const std::vector<TYTKSysChkScript>& scripts, uint8_t rowGroup) {
  std::vector<TYTKSysChkScript> packed;
  for (const auto& s : scripts) packed.push_back({Packed(s.Name), Packed(s.Script)});
  std::string body;
  EXPECT_TRUE(WriteSysChkScripts(packed, body, nullptr));
  return BaseOf(body, static_cast<int32_t>(packed.size()), rowGroup);
}

std::string CommandBase(const std::vector<std::string>& names) {
  std::vector<TVSERecord> records;
  TVSERecord group;
  group.Kind = 1;
  group.Group.Id = 1;
  group.Group.Name = "General";
  records.push_back(group);
  int32_t id = 1;
  for (const std::string& n : names) {
    TVSERecord r;
    r.Kind = 2;
    r.Command.Id = id++;
    r.Command.Id2 = 1;
    r.Command.CommandName = n;
    records.push_back(r);
  }
  std::string body;
  EXPECT_TRUE(WriteVSERecords(records, body, nullptr));
  return BaseOf(body, static_cast<int32_t>(records.size()), 2);
}

// Four scripts that report their run (and the name they were given) through the status bar.
std::vector<TYTKSysChkScript> FourScripts() {
  std::vector<TYTKSysChkScript> s;
  const char* names[] = {"First", "Second", "Third", "Fourth"};
  for (int i = 0; i < 4; ++i)
    s.push_back({names[i], "begin SetStatusBarText('" + std::to_string(i + 1) + ":' + AScriptName); SetStatusBarText('" +
                               std::to_string(i + 1) + " done') end."});
  return s;
}

// A wizard script: Check (and Check64) answers Level, Fix (and Fix64) runs FixBody.
std::string WizardScript(const std::string& level, const std::string& fixBody, bool with64 = true) {
  std::string s = "function Check: integer; begin Result := " + level + "; end;\r\n"
                  "function Fix: integer; begin " + fixBody + " Result := 1; end;\r\n";
  if (with64)
    s += "function Check64: integer; begin Result := " + level + "; end;\r\n"
         "function Fix64: integer; begin " + fixBody + " Result := 1; end;\r\n";
  return s;
}

std::map<std::string, std::string> ValuesOf(const std::string& key) {
  std::map<std::string, std::string> out;
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    char name[256], data[512];
    DWORD nl = sizeof name, dl = sizeof data, type = 0;
    if (RegEnumValueA(k, i, name, &nl, nullptr, &type, reinterpret_cast<BYTE*>(data), &dl) != ERROR_SUCCESS) break;
    out[name] = std::string(data, dl ? dl - 1 : 0);
  }
  RegCloseKey(k);
  return out;
}

bool KeyExists(const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Adds to the key's access list an entry that denies the user writing values, or takes it out
// again: the script host then cannot change the key, as on a machine where malware locked it.
bool SetValueWritesDenied(const std::string& key, bool deny) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, READ_CONTROL | WRITE_DAC, &h) != ERROR_SUCCESS) return false;
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  bool ok = GetSecurityInfo(h, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old, nullptr, &sd) ==
            ERROR_SUCCESS;
  HANDLE token = nullptr;
  std::vector<char> user(256);
  DWORD size = 0;
  ok = ok && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
       GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
  if (token) CloseHandle(token);
  PACL acl = nullptr;
  if (ok) {
    EXPLICIT_ACCESSA ea{};
    // Taken out again by setting the user's entries anew: that drops the denying one.
    ea.grfAccessPermissions = deny ? KEY_SET_VALUE | KEY_CREATE_SUB_KEY : KEY_ALL_ACCESS;
    ea.grfAccessMode = deny ? DENY_ACCESS : SET_ACCESS;
    ea.grfInheritance = NO_INHERITANCE;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.TrusteeType = TRUSTEE_IS_USER;
    ea.Trustee.ptstrName = static_cast<LPSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    ok = SetEntriesInAclA(1, &ea, old, &acl) == ERROR_SUCCESS &&
         SetSecurityInfo(h, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
  }
  if (acl) LocalFree(acl);
  if (sd) LocalFree(sd);
  RegCloseKey(h);
  return ok;
}
bool DenyValueWrites(const std::string& key) { return SetValueWritesDenied(key, true); }
bool AllowValueWrites(const std::string& key) { return SetValueWritesDenied(key, false); }

// Moved out of sight of the other test programs' windows on the shared display.
void OffScreen(TForm& f) {
  SetWindowPos(f.Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class ScriptWindows : public ScriptRuns {
 protected:
  ScriptWindows() {
    SetNoPersonMode(true);
    SetUnansweredHook([this](const std::string& what) { unanswered.push_back(what); });
    ClearAnswers();
    InitUserScript();
    main = MainUserScript();
    main->SetCommandHandler([this](void*, int32_t, const std::string& cmd, const std::string& param, THostValue&) {
      if (cmd == "MAIN-STATUSBAR") {
        status.push_back(param);
        if (onStatus) onStatus(param);
      }
      return true;
    });
    removal_.WorkFolderRoot = work_.Path();
    oldBase_ = BaseFolder;
    BaseFolder = Base();
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
  }
  ~ScriptWindows() override {
    EXPECT_TRUE(unanswered.empty()) << unanswered.front();
    EXPECT_EQ(PendingModalAnswers(), 0u);
    EXPECT_EQ(PendingFileDialogAnswers(), 0u);
    ClearAnswers();
    main->SetCommandHandler(nullptr);
    main->SetLogEnabled(true);
    BaseFolder = oldBase_;
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
  }
  // The next message box: its text is kept, Result answers it.
  void Answer(int result) {
    QueueModalAction([this, result](TForm& f) {
      auto* l = FindControl<TLabel>(f, "Message");
      boxes.push_back(l ? l->Caption() : "<" + f.Name() + ">");
      f.SetModalResult(result);
    });
  }
  // The next modal window of type Form is handed to Act, then closed.
  template <class Form>
  void Drive(std::function<void(Form&)> act) {
    QueueModalAction([act](TForm& f) {
      auto* w = dynamic_cast<Form*>(&f);
      if (!w) {
        ADD_FAILURE() << "another window: " << f.Name();
        f.SetModalResult(mrCancel);
        return;
      }
      OffScreen(f);
      act(*w);
      f.Close();
    });
  }
  int LogsWith(const std::string& part) const {
    int n = 0;
    for (const auto& l : logs) n += l.first.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> Ran() const {
    std::vector<std::string> r;
    for (const auto& s : status)
      if (s.find(" done") == std::string::npos) r.push_back(s);
    return r;
  }

  TYtkUserScript* main = nullptr;
  std::vector<std::string> unanswered, boxes, status;
  std::function<void(const std::string&)> onStatus;
  ytktest::OwnRemovalSettings removal_;

 private:
  ytktest::TempDir work_;
  std::string oldBase_;
};

// ---- the editor

class ScriptWindowsEditor : public ScriptWindows {
 protected:
  void SetUp() override {
    Install({{"vse_ru.ytk", CommandBase({"AddToLog", "SetStatusBarText", "FileExists"})}});
    dlg = std::make_unique<TRunScriptDLG>();
    dlg->Show();
    OffScreen(*dlg);
    Application().ProcessMessages();
  }
  void TearDown() override { dlg.reset(); }
  std::unique_ptr<TRunScriptDLG> dlg;
};

TEST_F(ScriptWindowsEditor, RunAndCheckShowTheCompileErrorAndMarkItsRow) {
  struct Row {
    const char* name;
    const char* text;
    bool check;
    const char* box;
    int errorLine;
  } rows[] = {
      {"an empty memo", "", false, "$YTK0630:  $YTK0093 ", -1},
      {"blanks only", "  \r\n\t", true, "$YTK0630:  $YTK0093 ", -1},
      {"a syntax error in row 5", "var x: integer;\r\nbegin\r\n  x := 1;\r\n  x := 2;\r\n  x := := 3;\r\nend.", false,
       "5:", 4},
      {"row 5 after leading blank lines, checked", "\r\n\r\nbegin\r\n  AddToLog('a');\r\n  x := ;\r\nend.", true, "5:",
       4},
      {"an error at run time in row 3", "begin\r\n  AddToLog('fine');\r\n  StrToInt('x')\r\nend.", false, "3:", 2},
      {"a good script runs", "begin AddToLog('fine') end.", false, "$YTK0990", -1},
      {"a good script checks", "begin AddToLog('fine') end.", true, "$YTK0992", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes.clear();
    dlg->mmSyntax->SetText(r.text);
    dlg->mmSyntax->SetErrorLine(0);  // an old mark goes with every run
    Answer(mrOk);
    (r.check ? dlg->mbCheckScript : dlg->mbRun)->Click();
    ASSERT_EQ(boxes.size(), 1u);
    if (std::string(r.box).find("$YTK") == 0) {
      EXPECT_EQ(boxes[0], r.box);
    }
    else EXPECT_NE(boxes[0].find(" $YTK0093 " + std::string(r.box)), std::string::npos) << boxes[0];
    EXPECT_EQ(dlg->mmSyntax->ErrorLine(), r.errorLine);
    EXPECT_TRUE(dlg->mbRun->Enabled());
    EXPECT_TRUE(dlg->mbCheckScript->Enabled());
  }
}

TEST_F(ScriptWindowsEditor, DuringARunTheButtonsAreOffTheWindowStaysAndTheProgressIsTheWindows) {
  int oldEvents = 0;
  Ctx().Progress->SetOnProgress([&](int32_t, int32_t) { ++oldEvents; });
  struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"a script that pumps", "begin SetStatusBarText('in'); SetStatusBarText('out') end."},
      {"a script that raises", "begin SetStatusBarText('in'); raise Exception.Create('boom') end."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    status.clear();
    bool sawRun = false;
    onStatus = [&](const std::string& p) {
      if (p != "in") return;
      sawRun = true;
      EXPECT_FALSE(dlg->mbRun->Enabled());
      EXPECT_FALSE(dlg->mbCheckScript->Enabled());
      EXPECT_TRUE(dlg->RunActive());
      // The system menu's close and Alt+F4 are refused.
      SendMessageA(dlg->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      SendMessageA(dlg->Handle(), WM_CLOSE, 0, 0);
      EXPECT_TRUE(dlg->Visible());
      // A second click re-enters nothing.
      dlg->mbRun->Click();
      // The thread's progress moves this window's bar.
      Ctx().Progress->SetMax(0);
      Ctx().Progress->Position = 0;
      Ctx().Progress->AddMax(10);
      Ctx().Progress->Step(4);
      EXPECT_EQ(dlg->ProgressBar->Max(), 10);
      EXPECT_EQ(dlg->ProgressBar->Position(), 4);
    };
    dlg->mmSyntax->SetText(r.text);
    Answer(mrOk);
    const int before = oldEvents;
    dlg->mbRun->Click();
    onStatus = nullptr;
    EXPECT_TRUE(sawRun);
    EXPECT_EQ(oldEvents, before);
    EXPECT_TRUE(dlg->mbRun->Enabled());
    EXPECT_TRUE(dlg->mbCheckScript->Enabled());
    EXPECT_FALSE(dlg->RunActive());
    EXPECT_EQ(dlg->ProgressBar->Position(), 0);
    Ctx().Progress->DoProgress();
    EXPECT_EQ(oldEvents, before + 1);  // the event it had before
  }
  // Not running, the window may close.
  bool canClose = false;
  dlg->OnCloseQuery(*dlg, canClose);
  EXPECT_TRUE(canClose);
}

TEST_F(ScriptWindowsEditor, OpenAndSaveKeepTheBytesAndAMissingFileChangesNothing) {
  ytktest::TempDir dir;
  dlg->mmSyntax->SetText("begin\r\n  AddToLog('kept');\r\nend.");
  dlg->mmSyntax->SetErrorLine(1);
  QueueFileDialogAnswer(dir.File("missing.pas"));
  dlg->BitBtn1->Click();
  EXPECT_EQ(dlg->mmSyntax->Text(), "begin\r\n  AddToLog('kept');\r\nend.");
  EXPECT_EQ(dlg->mmSyntax->ErrorLine(), -1);

  QueueFileDialogAnswer(dir.File("saved"));
  dlg->mbSaveScript->Click();
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("saved"), bytes));  // no extension added
  EXPECT_EQ(bytes, "begin\r\n  AddToLog('kept');\r\nend.");
  QueueFileDialogAnswer(std::nullopt);
  dlg->mbSaveScript->Click();  // cancelled: nothing written

  ytktest::WriteFileBytes(dir.File("other.pas"), "begin\nend.\n");
  QueueFileDialogAnswer(dir.File("other.pas"));
  dlg->BitBtn1->Click();
  EXPECT_EQ(dlg->mmSyntax->Text(), "begin\r\nend.\r\n");
}

// The memo draws one character per cell: the face it gets is fixed-pitch, also when a
// proportional face is asked for or the face asked for is missing.
TEST_F(ScriptWindowsEditor, TheMemoDrawsInAFixedPitchFaceWhateverFaceIsAskedFor) {
  TSyntaxMemo& m = *dlg->mmSyntax;
  EXPECT_TRUE(IsFixedPitchFont(m.Handle(), m.Font())) << m.Font().Name;
  for (const char* face : {"Courier New", "Tahoma", "Arial", "No Such Face Anywhere"}) {
    SCOPED_TRACE(face);
    TFont f = m.Font();
    f.Name = face;
    f.FixedPitch = false;
    m.SetFont(f);
    EXPECT_TRUE(IsFixedPitchFont(m.Handle(), m.Font())) << m.Font().Name;
    for (bool bold : {false, true}) {
      TFont look = m.Font();
      look.Bold = bold;
      EXPECT_EQ(TextExtent(m.Handle(), look, "iiiiiiii").cx, TextExtent(m.Handle(), look, "WWWWWWWW").cx);
    }
  }
}

// Closing, and opening another script, ask to save an edited one: Cancel keeps the window
// and the edits, Yes saves (a save dialog left with Cancel keeps them too), No goes on
// without saving; unedited, it just goes on.
TEST_F(ScriptWindowsEditor, ClosingOrOpeningAnotherScriptAsksToSaveAnEditedOne) {
  ytktest::TempDir dir;
  ytktest::WriteFileBytes(dir.File("other.pas"), "begin end. {other}");
  TSyntaxMemo& m = *dlg->mmSyntax;
  struct Row {
    const char* name;
    bool edit;
    int answer;                            // 0: no question expected
    std::optional<std::string> saveAs;     // the save dialog's answer after Yes
    bool goesOn, saved;
  } rows[] = {
      {"unedited", false, 0, std::nullopt, true, false},
      {"cancel", true, mrCancel, std::nullopt, false, false},
      {"yes, then the save dialog cancelled", true, mrYes, std::nullopt, false, false},
      {"yes, saved", true, mrYes, dir.File("edited.pas"), true, true},
      {"no", true, mrNo, std::nullopt, true, false},
  };
  for (bool opening : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(opening ? "open: " : "close: ") + r.name);
      DeleteFileA(dir.File("edited.pas").c_str());
      m.SetText("begin end.");
      if (r.edit) {
        m.SetFocus();
        PostMessageA(m.Handle(), WM_CHAR, 'x', 1);
        Application().ProcessMessages();
        ASSERT_TRUE(m.Modified());
      }
      const std::string edited = m.Text();
      boxes.clear();
      if (r.answer) Answer(r.answer);
      if (r.answer == mrYes) QueueFileDialogAnswer(r.saveAs);
      bool goesOn = true;
      if (opening) {
        if (r.goesOn) QueueFileDialogAnswer(dir.File("other.pas"));
        dlg->BitBtn1->Click();
        goesOn = m.Text() == "begin end. {other}";
        if (!goesOn) {
          EXPECT_EQ(m.Text(), edited);
        }
      } else {
        ASSERT_TRUE(dlg->OnCloseQuery);
        dlg->OnCloseQuery(*dlg, goesOn);
      }
      EXPECT_EQ(goesOn, r.goesOn);
      const std::string question = opening ? "$YTK4002" : "$YTK3311";
      EXPECT_EQ(boxes, r.answer ? std::vector<std::string>{question} : std::vector<std::string>{});
      std::string bytes;
      EXPECT_EQ(ytktest::ReadFileBytes(dir.File("edited.pas"), bytes), r.saved);
      if (r.saved) {
        EXPECT_EQ(bytes, edited);
      }
      if (r.saved || (opening && r.goesOn)) {
        EXPECT_FALSE(m.Modified());
      }
      EXPECT_EQ(PendingFileDialogAnswers(), 0u);
    }
  }
}

// Key and modifiers as the keyboard brings them to the memo.
void KeyTo(HWND hwnd, uint16_t key, int shift) {
  BYTE saved[256], state[256];
  GetKeyboardState(saved);
  memcpy(state, saved, sizeof state);
  state[VK_SHIFT] = state[VK_LSHIFT] = (shift & ssShift) ? 0x80 : 0;
  state[VK_CONTROL] = state[VK_LCONTROL] = (shift & ssCtrl) ? 0x80 : 0;
  SetKeyboardState(state);
  PostMessageA(hwnd, WM_KEYDOWN, key, 1);
  Application().ProcessMessages();
  PostMessageA(hwnd, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
  Application().ProcessMessages();
  SetKeyboardState(saved);
}

TEST_F(ScriptWindowsEditor, ClipboardKeysCutCopyAndPaste) {
  TSyntaxMemo& m = *dlg->mmSyntax;
  m.SetText("alpha beta");
  m.SetCaret(1, 1);
  for (int i = 0; i < 5; ++i) KeyTo(m.Handle(), VK_RIGHT, ssShift);
  ASSERT_EQ(m.SelText(), "alpha");
  KeyTo(m.Handle(), VK_INSERT, ssCtrl);
  EXPECT_EQ(ClipboardText(), "alpha");
  EXPECT_EQ(m.Text(), "alpha beta");
  m.SetCaret(1, 7);
  for (int i = 0; i < 4; ++i) KeyTo(m.Handle(), VK_RIGHT, ssShift);
  KeyTo(m.Handle(), VK_DELETE, ssCtrl);  // cut, not the memo's delete-word
  EXPECT_EQ(ClipboardText(), "beta");
  EXPECT_EQ(m.Text(), "alpha ");
  m.SetCaret(1, 1);
  KeyTo(m.Handle(), VK_INSERT, ssShift);
  EXPECT_EQ(m.Text(), "betaalpha ");
  dlg->pmSelectALL->Click();
  dlg->pmCut->Click();
  EXPECT_EQ(m.Text(), "");
  dlg->pmPaste->Click();
  EXPECT_EQ(m.Text(), "betaalpha ");
}

// True when a pixel of Color lies in the cells of Length characters from Column.
bool DrawnIn(TSyntaxMemo& m, int line, int column, int length, COLORREF color) {
  UpdateWindow(m.Handle());
  HDC dc = GetDC(m.Handle());
  bool found = false;
  for (int c = column; c < column + length && !found; ++c) {
    RECT r = m.CellRect(line, c);
    for (int y = r.top; y < r.bottom && !found; ++y)
      for (int x = r.left; x < r.right && !found; ++x) found = GetPixel(dc, x, y) == color;
  }
  ReleaseDC(m.Handle(), dc);
  return found;
}

TEST_F(ScriptWindowsEditor, KeywordsStringsCommentsAndTheSystemsFunctionsHaveTheirColours) {
  EXPECT_EQ(dlg->FunctionNames, (std::vector<std::string>{"AddToLog", "SetStatusBarText", "FileExists"}));
  TSyntaxMemo& m = *dlg->mmSyntax;
  EXPECT_EQ(m.Font().Name, "Courier New");
  // On the screen, where pixels can be read: no other window test runs under the session lock.
  SetWindowPos(dlg->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  //                  0         1         2         3
  //                  0123456789012345678901234567890123456
  m.SetText("begin AddToLog('x'); { note } Other; end.");
  struct Row {
    const char* name;
    int column, length;
    pas::HlClass cls;
    COLORREF color;
    bool bold, italic;
  } rows[] = {
      {"keyword", 0, 5, pas::HlClass::Keyword, GetSysColor(COLOR_WINDOWTEXT), true, false},
      {"the system's function", 6, 8, pas::HlClass::ExtraKeyword, kScriptFunctionColour, true, false},
      {"string", 15, 3, pas::HlClass::String, clNavy, false, false},
      {"comment", 21, 8, pas::HlClass::Comment, clNavy, false, true},
      {"another name", 30, 5, pas::HlClass::Text, GetSysColor(COLOR_WINDOWTEXT), false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(m.StyleAt(0, r.column), static_cast<int>(r.cls));
    TSyntaxStyle look = m.LookAt(0, r.column);
    EXPECT_EQ(ColorToRGB(look.Color, COLOR_WINDOWTEXT), r.color);
    EXPECT_EQ(look.Bold, r.bold);
    EXPECT_EQ(look.Italic, r.italic);
    EXPECT_TRUE(DrawnIn(m, 0, r.column, r.length, r.color));
    // Readable on the plain background and on the error line's.
    EXPECT_GE(ContrastRatio(ColorToRGB(look.Color, COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)), 4.5);
    EXPECT_GE(ContrastRatio(ColorToRGB(look.Color, COLOR_WINDOWTEXT), kSyntaxErrorLineBack), 4.5);
  }
  EXPECT_FALSE(DrawnIn(m, 0, 0, 5, kScriptFunctionColour));  // a keyword is not drawn as a function name
  EXPECT_FALSE(DrawnIn(m, 0, 6, 8, clNavy));
}

// The editor over the program's own description base: every function the script host
// registers is drawn as the system's function, the methods of TFileSearch too.
TEST_F(ScriptWindows, EditorHighlightsEveryRegisteredFunctionOfTheShippedBase) {
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db));
  ytktest::ScopedContainer program(db);
  TRunScriptDLG dlg;
  OffScreen(dlg);
  std::string text;
  std::vector<std::string> names;
  for (const TScriptLibraryEntry& e : ScriptLibrary()) {
    std::string d = e.declaration;
    size_t p = d.find_first_not_of(' ', d.find(' '));
    size_t end = d.find_first_of(" (:;", p);
    names.push_back(d.substr(p, end - p));
    text += names.back() + ";\r\n";
  }
  ASSERT_EQ(names.size(), 238u);
  dlg.mmSyntax->SetText(text);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(dlg.mmSyntax->StyleAt(static_cast<int>(i), 0), static_cast<int>(pas::HlClass::ExtraKeyword)) << names[i];
  EXPECT_EQ(dlg.FunctionNames.size(), names.size());
}

// ---- the list windows

class ScriptWindowsLists : public ScriptWindows {
 protected:
  void SetUp() override {
    Install({{"repair.ytk", ListBase(FourScripts(), 0)},
             {"scripts.ytk", ListBase(FourScripts(), 0)},
             {"backup.ytk", ListBase(FourScripts(), 3)}});
  }
};

TEST_F(ScriptWindowsLists, EachWindowAsksRunsTheCheckedScriptsInOrderAndEnds) {
  struct Row {
    const char* name;
    bool (*execute)();
    const char* question;
    const char* logPrefix;  // empty: no log line, and no name handed over
    const char* end;
  } rows[] = {
      {"repair", ExecuteSysRepair, "$YTK1293 2", "", "$YTK0146"},
      {"standard", ExecuteStdScripts, "$YTK0188 ?", "$YTK0192: ", "$YTK0995"},
      {"backup", ExecuteBackupScripts, "$YTK1174: 2. $YTK0849 ?", "$YTK1173: ", "$YTK1169"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes.clear();
    status.clear();
    logs.clear();
    std::vector<std::string> lines;
    QueueModalAction([&](TForm& f) {
      OffScreen(f);
      auto* list = FindControl<TCheckListBox>(f, "cbRepairScriptList");
      ASSERT_NE(list, nullptr);
      lines = list->Items();
      list->ClickCheck(0);
      list->ClickCheck(2);
      Answer(mrYes);
      Answer(mrOk);
      FindControl<TBitBtn>(f, std::string(r.name) == "repair" ? "mbRunRepair" : "mbRunScripts")->Click();
      f.Close();
    });
    EXPECT_FALSE(r.execute());
    EXPECT_EQ(lines, (std::vector<std::string>{"1. First", "2. Second", "3. Third", "4. Fourth"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{r.question, r.end}));
    const std::string p = r.logPrefix;
    EXPECT_EQ(Ran(), (std::vector<std::string>{"1:" + (p.empty() ? "" : std::string("1. First")),
                                               "3:" + (p.empty() ? "" : std::string("3. Third"))}));
    std::vector<std::string> logLines;
    for (const auto& l : logs)
      if (!p.empty() && l.first.rfind(p, 0) == 0) {
        logLines.push_back(l.first);
        EXPECT_EQ(l.second, 1);
      }
    if (p.empty()) {
      EXPECT_TRUE(logLines.empty());
    }
    else EXPECT_EQ(logLines, (std::vector<std::string>{p + "1. First", p + "3. Third"}));
  }
}

// Without a script base each window says that no scripts are installed, and nothing can be run.
TEST_F(ScriptWindowsLists, AnEmptyBaseSaysNoScriptsAreInstalled) {
  Install({{"vse_ru.ytk", CommandBase({"AddToLog"})}});  // none of the three script bases
  struct Row {
    const char* name;
    bool (*execute)();
    const char* run;
  } rows[] = {
      {"repair", ExecuteSysRepair, "mbRunRepair"},
      {"standard", ExecuteStdScripts, "mbRunScripts"},
      {"backup", ExecuteBackupScripts, "mbRunScripts"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> lines;
    bool listEnabled = true, runEnabled = true;
    QueueModalAction([&](TForm& f) {
      OffScreen(f);
      auto* list = FindControl<TCheckListBox>(f, "cbRepairScriptList");
      auto* run = FindControl<TBitBtn>(f, r.run);
      ASSERT_NE(list, nullptr);
      ASSERT_NE(run, nullptr);
      lines = list->Items();
      listEnabled = list->Enabled();
      runEnabled = run->Enabled();
      run->Click();
      f.Close();
    });
    boxes.clear();
    status.clear();
    EXPECT_FALSE(r.execute());
    EXPECT_EQ(lines, std::vector<std::string>{"$YTK3309"});
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(runEnabled);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(status.empty());
  }
}

TEST_F(ScriptWindowsLists, NothingCheckedRunsNothing) {
  Drive<TStdScriptsDLG>([&](TStdScriptsDLG& w) {
    Answer(mrOk);
    w.mbRun->Click();
  });
  ExecuteStdScripts();
  EXPECT_EQ(boxes, std::vector<std::string>{"$YTK0482"});
  EXPECT_TRUE(status.empty());
}

TEST_F(ScriptWindowsLists, StopDuringTheSecondScriptEndsTheRunWithoutEndMessageAndTheNextRunRunsAll) {
  TStdScriptsDLG* window = nullptr;
  onStatus = [&](const std::string& p) {
    if (p.rfind("2:", 0) == 0 && window) {
      EXPECT_FALSE(window->mbRun->Enabled());
      EXPECT_TRUE(window->mbStopScript->Enabled());
      // Refused while the run goes on, and not kept for its end.
      SendMessageA(window->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
      window->mbClose->Click();
      window->mbStopScript->Click();
    }
  };
  Drive<TStdScriptsDLG>([&](TStdScriptsDLG& w) {
    window = &w;
    EXPECT_FALSE(w.mbStopScript->Enabled());
    for (int i = 0; i < 4; ++i) w.cbRepairScriptList->ClickCheck(i);
    Answer(mrYes);
    w.mbRun->Click();
    EXPECT_EQ(w.ModalResult(), mrNone);
    EXPECT_EQ(Ran().size(), 2u);
    EXPECT_EQ(std::count(status.begin(), status.end(), "2 done"), 0);  // ended at its next call
    EXPECT_TRUE(w.mbRun->Enabled());
    EXPECT_FALSE(w.mbStopScript->Enabled());
    window = nullptr;
    status.clear();
    Answer(mrYes);
    Answer(mrOk);
    w.mbRun->Click();
    EXPECT_EQ(Ran().size(), 4u);
  });
  ExecuteStdScripts();
  EXPECT_EQ(boxes, (std::vector<std::string>{"$YTK0188 ?", "$YTK0188 ?", "$YTK0995"}));
  Ctx().StopFlag = 0;
}

TEST_F(ScriptWindowsLists, TheRepairWindowEndsAfterACompileFailureAndLoggingIsOnAfterClose) {
  Install({{"repair.ytk", ListBase({{"One", "begin SetStatusBarText('1:') end."},
                                    {"Broken", "begin SetStatusBarText('2:') "},
                                    {"Three", "begin SetStatusBarText('3:'); AddToLog('logged') end."}},
                                   0)}});
  main->SetLogEnabled(false);
  bool logDuringRun = true;
  onStatus = [&](const std::string&) { logDuringRun = main->LogEnabled; };
  Drive<TSysRepair>([&](TSysRepair& w) {
    EXPECT_EQ(w.mbStopScript, nullptr);
    for (int i = 0; i < 3; ++i) w.cbRepairScriptList->ClickCheck(i);
    Answer(mrYes);
    Answer(mrOk);
    w.mbRun->Click();
  });
  ExecuteSysRepair();
  EXPECT_EQ(boxes, (std::vector<std::string>{"$YTK1293 3", "$YTK0146"}));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"1:", "3:"}));
  EXPECT_FALSE(logDuringRun);
  EXPECT_EQ(LogsWith("logged"), 0);
  EXPECT_TRUE(main->LogEnabled);
}

TEST_F(ScriptWindowsLists, AnErrorInsideAScriptEndsTheListShownAndWithoutTheEndMessage) {
  std::vector<TYTKSysChkScript> scripts = FourScripts();
  scripts[1].Script = "begin SetStatusBarText('2:'); StrToInt('not a number'); SetStatusBarText('2 done') end.";
  Install({{"repair.ytk", ListBase(scripts, 0)}, {"scripts.ytk", ListBase(scripts, 0)}});
  struct Row {
    const char* name;
    bool (*execute)();
    const char* runButton;
  } rows[] = {
      {"repair, whose end message comes otherwise always", ExecuteSysRepair, "mbRunRepair"},
      {"standard", ExecuteStdScripts, "mbRunScripts"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes.clear();
    status.clear();
    QueueModalAction([&](TForm& f) {
      OffScreen(f);
      auto* list = FindControl<TCheckListBox>(f, "cbRepairScriptList");
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < 4; ++i) list->ClickCheck(i);
      Answer(mrYes);
      Answer(mrOk);
      FindControl<TBitBtn>(f, r.runButton)->Click();
      EXPECT_TRUE(FindControl<TBitBtn>(f, r.runButton)->Enabled());
      f.Close();
    });
    r.execute();
    EXPECT_EQ(Ran().size(), 2u);
    EXPECT_EQ(std::count(status.begin(), status.end(), "2 done"), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("$YTK", 0), 0u);
    EXPECT_EQ(boxes[1].rfind("$YTK0681: ", 0), 0u) << boxes[1];
    EXPECT_NE(boxes[1].find("not a number"), std::string::npos) << boxes[1];
  }
}

// ---- the wizard

class ScriptWindowsWizard : public ScriptWindows {
 protected:
  void SetUp() override { key = std::string(kTestKey); }
  void InstallTsw(const std::vector<TYTKCustomScript>& scripts) { Install({{"tsw.ytk", WizardBaseFile(scripts)}}); }
  std::unique_ptr<TRepairWizard> Shown(int level = 1) {
    auto w = std::make_unique<TRepairWizard>();
    w->cbCategory->SetItemIndex(0);
    w->cbLevel->SetItemIndex(level);
    w->Show();
    OffScreen(*w);
    return w;
  }
  std::vector<std::string> Problems(TRepairWizard& w) { return w.clProblems->Items(); }
  // A text value of a key under HKCU, the key made when missing.
  static bool PutValue(const std::string& at, const char* name, const char* text) {
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, at.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const LONG rc =
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
  }
  // Three found problems, all chosen; each fix writes its value under the test key, the second
  // one then runs SecondFixEnd. Null when the search did not list the three.
  std::unique_ptr<TRepairWizard> ThreeFixesChosen(const std::string& secondFixEnd) {
    const std::string write = "RegKeyStrParamWrite('HKCU', '" + key + "', ";
    InstallTsw({{1, "First", WizardScript("2", write + "'one', '1');")},
                {2, "Second", WizardScript("2", write + "'two', '2'); " + secondFixEnd)},
                {3, "Third", WizardScript("2", write + "'three', '3');")}});
    auto w = Shown();
    w->mbStart->Click();
    EXPECT_EQ(Problems(*w).size(), 3u);
    if (Problems(*w).size() != 3u) return nullptr;
    w->pmSelectAll->Click();
    return w;
  }
  std::string key;
};

TEST_F(ScriptWindowsWizard, TheLevelDecidesWhatIsListed) {
  InstallTsw({{1, "Level one", WizardScript("1", "")},
              {2, "Level two", WizardScript("2", "")},
              {3, "Level three", WizardScript("3", "")},
              {4, "Raises", WizardScript("StrToInt('')", "")},
              {5, "Not a number", "function Check: string; begin Result := 'high'; end; function Fix: integer; "
                                  "begin Result := 1; end; function Check64: string; begin Result := 'high'; end; "
                                  "function Fix64: integer; begin Result := 1; end;"}});
  struct Row {
    int level;
    std::vector<std::string> listed;
  } rows[] = {
      {0, {"Level three"}},
      {1, {"Level two", "Level three"}},
      {2, {"Level one", "Level two", "Level three"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    auto w = Shown(r.level);
    boxes.clear();
    w->mbStart->Click();
    EXPECT_EQ(w->Threshold, 3 - r.level);
    EXPECT_EQ(Problems(*w), r.listed);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(ScriptWindowsWizard, AScriptThatFailsListsNothingAndNoEarlierResultLeaks) {
  struct Row {
    const char* name;
    std::function<void()> seam;
    std::vector<TYTKCustomScript> scripts;
    std::vector<std::string> listed;
  } rows[] = {
      {"does not compile", [this] { is64 = false; },
       {{1, "Found", WizardScript("3", "")}, {2, "Broken", "function Check: integer; begin Result := 3 end"}},
       {"Found"}},
      {"raises after a listed one", [this] { is64 = false; },
       {{1, "Found", WizardScript("3", "")}, {2, "Raises", WizardScript("StrToInt('x')", "")}},
       {"Found"}},
      {"64-bit Windows needs Check64", [this] { is64 = true; },
       {{1, "Found", WizardScript("3", "")}, {2, "Old", WizardScript("3", "", false)}},
       {"Found"}},
      {"the system's own choice under Wine (SysWOW64)", [] { ScriptRunHooks.Is64BitWindows = nullptr; },
       {{1, "Found", WizardScript("3", "")}, {2, "Old", WizardScript("3", "", false)}},
       {"Found"}},
      {"32-bit Windows needs only Check", [this] { is64 = false; },
       {{1, "Found", WizardScript("3", "")}, {2, "Old", WizardScript("3", "", false)}},
       {"Found", "Old"}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptRunHooks.Is64BitWindows = [this] { return is64; };
    r.seam();
    InstallTsw(r.scripts);
    auto w = Shown();
    main->OutResult = "3";
    w->mbStart->Click();
    EXPECT_EQ(Problems(*w), r.listed);
  }
}

TEST_F(ScriptWindowsWizard, FixesAreRecordedAndUndonePerScript) {
  ASSERT_TRUE(PutValue(key, "a", "orig"));
  const auto before = ValuesOf(key);
  const std::string write = "RegKeyStrParamWrite('HKCU', '" + key + "', ";
  InstallTsw({{7, "Fix A", WizardScript("2", write + "'a', 'fixed');")},
              {8, "Clean", WizardScript("0", "")},
              {9, "Fix B", WizardScript("3", write + "'b', 'new'); RegKeyCreate('HKCU', '" + key + "\\sub'); " +
                                                 write.substr(0, write.size() - 3) + "\\sub', 'c', 'x');")}});
  auto w = Shown();
  w->mbStart->Click();
  ASSERT_EQ(Problems(*w), (std::vector<std::string>{"Fix A", "Fix B"}));
  EXPECT_FALSE(w->mbFixProblems->Enabled());
  w->pmSelectAll->Click();
  EXPECT_TRUE(w->mbFixProblems->Enabled());
  Answer(mrOk);
  w->mbFixProblems->Click();
  EXPECT_EQ(boxes, std::vector<std::string>{"$YTK1246"});
  EXPECT_TRUE(Problems(*w).empty());
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"a", "fixed"}, {"b", "new"}}));

  const std::string file = removal_.WorkFolderRoot + "Backup\\tsw.zbk";
  EXPECT_EQ(w->BackupFileName(), file);
  TQBackupEngine e;
  ASSERT_TRUE(LoadBackupFile(e, file));
  EXPECT_TRUE(e.HasBackupID("TSW.7"));
  EXPECT_TRUE(e.HasBackupID("TSW.9"));
  EXPECT_FALSE(e.HasBackupID("TSW.8"));

  w->PageControl1->SelectPage(1);
  EXPECT_FALSE(w->cbLevel->Enabled());
  ASSERT_EQ(w->clUndo->Items(), (std::vector<std::string>{"Fix A", "Fix B"}));
  w->clUndo->ClickCheck(0);
  Answer(mrOk);
  w->mbUndo->Click();
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"a", "orig"}, {"b", "new"}}));
  EXPECT_EQ(w->clUndo->Items(), std::vector<std::string>{"Fix B"});
  ASSERT_TRUE(LoadBackupFile(e, file));
  EXPECT_FALSE(e.HasBackupID("TSW.7"));
  EXPECT_TRUE(e.HasBackupID("TSW.9"));

  w->clUndo->ClickCheck(0);
  Answer(mrOk);
  w->mbUndo->Click();
  EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ValuesOf(key), before);
  EXPECT_FALSE(KeyExists(key + "\\sub"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"$YTK1246", "$YTK1605", "$YTK1605"}));
}

// The undo page lists, after the category's own fixes, the repairs the scan recorded (the system
// check's, the vulnerability check's and the clean-up's after deletions), each by its backup's
// date, its base and its script, and undoes each of them.
TEST_F(ScriptWindowsWizard, TheUndoPageRestoresTheScansOwnBackups) {
  ASSERT_TRUE(PutValue(key, "sc", "orig"));
  const auto before = ValuesOf(key);
  // Each base's script repairs one value of the test key when it runs fixing.
  auto repairs = [&](const char* value) {
    return "begin if AFileName = 'FIX' then RegKeyStrParamWrite('HKCU', '" + key + "', '" + value + "', 'fixed'); end.";
  };
  const std::string write = "RegKeyStrParamWrite('HKCU', '" + key + "', ";
  Install({{"tsw.ytk", WizardBaseFile({{1, "Fix A", WizardScript("2", write + "'tw', 'fixed');")}})},
           {"syscheck.ytk", SysChkBaseFile({{"Clean check", "begin end."}, {"Shell check", repairs("sc")}})},
           {"sysipu.ytk", SysChkBaseFile({{"Firewall check", repairs("ip")}})},
           {"exc.ytk", WizardBaseFile({{4, "Dangling debugger", WizardScript("2", write + "'ex', 'fixed');")}})}});
  // The scan's stages 7 and 8 with fixing, its clean-up after deletions, each with the real host.
  ScriptRunHooks.NewUserScript = [] { return std::unique_ptr<TYtkUserScriptIntf>(new TYtkUserScript()); };
  ExecuteSysChkEV(nullptr, true);
  ExecuteSysChkIPU(nullptr, true);
  RunCleanupWizard({}, nullptr, nullptr);
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"sc", "fixed"}, {"ip", "fixed"}, {"ex", "fixed"}}));

  auto w = Shown();
  w->mbStart->Click();
  w->pmSelectAll->Click();
  Answer(mrOk);
  w->mbFixProblems->Click();
  // The date of each line is its file's.
  auto dated = [](const std::string& stem) {
    std::string bytes;
    EXPECT_TRUE(ytktest::ReadFileBytes(WizardBackupFileName(stem), bytes));
    double written = 0;
    if (bytes.size() >= kBackupHeaderSize) std::memcpy(&written, bytes.data() + kBackupDateOffset, sizeof written);
    return FormatBaseDate(written) + "  ";
  };
  w->PageControl1->SelectPage(1);
  const std::vector<std::string> lines = {"Fix A", dated("syscheck") + "$YTK0322: Shell check",
                                          dated("sysipu") + "$YTK0773: Firewall check",
                                          dated("exc") + "$YTK5711: Dangling debugger"};
  ASSERT_EQ(w->clUndo->Items(), lines);
  // Each scan backup undone on its own; its file goes with its last records.
  const struct {
    const char* stem;
    const char* value;
  } undone[] = {{"sysipu", "ip"}, {"syscheck", "sc"}, {"exc", "ex"}};
  std::map<std::string, std::string> now = ValuesOf(key);
  for (const auto& u : undone) {
    SCOPED_TRACE(u.stem);
    const std::vector<std::string> items = w->clUndo->Items();
    const auto at = std::find_if(items.begin(), items.end(), [&](const std::string& t) {
      return t.find(u.stem == std::string("sysipu") ? "$YTK0773" : u.stem == std::string("exc") ? "$YTK5711" : "$YTK0322") !=
             std::string::npos;
    });
    ASSERT_NE(at, items.end());
    w->clUndo->ClickCheck(static_cast<int>(at - items.begin()));
    Answer(mrOk);
    w->mbUndo->Click();
    if (before.count(u.value)) now[u.value] = before.at(u.value);
    else now.erase(u.value);
    EXPECT_EQ(ValuesOf(key), now);
    EXPECT_EQ(GetFileAttributesA(WizardBackupFileName(u.stem).c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(w->clUndo->Items(), std::vector<std::string>{"Fix A"});
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"sc", "orig"}, {"tw", "fixed"}}));
}

// A fix whose change did not take stays in the list, checked, and the message says not all were
// fixed; the fixes that took leave it. Its Fix says so by answering 0: after a write the
// registry refused (a key with a deny entry, as malware leaves them) its read-back finds the old
// value.
TEST_F(ScriptWindowsWizard, AFixThatDidNotTakeStaysInTheList) {
  const std::string locked = key + "\\Locked";
  const std::string write = "RegKeyStrParamWrite('HKCU', '" + key + "', ";
  const std::string readBack = "RegKeyStrParamWrite('HKCU', '" + locked + "', 'v', 'fixed'); if RegKeyStrParamRead('HKCU', '" +
                               locked + "', 'v') = 'fixed' then Result := 1 else Result := 0;";
  const std::string check = "function Check: integer; begin Result := 2; end;\r\n";
  const struct {
    const char* name;
    std::string fix;
    bool deny;
  } rows[] = {
      {"Fix answers 0", "Result := 0;", false},
      {"Fix only offers the report's line", "Result := 2;", false},
      {"the key denies writing", readBack, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(PutValue(locked, "v", "old"));
    if (r.deny) {
      ASSERT_TRUE(DenyValueWrites(locked));
    }
    const std::string refused = check + "function Fix: integer; begin " + r.fix + " end;\r\n" +
                                "function Check64: integer; begin Result := 2; end;\r\nfunction Fix64: integer; begin " +
                                r.fix + " end;\r\n";
    InstallTsw({{1, "Takes", WizardScript("2", write + "'a', '1');")}, {2, "Refused", refused}});
    auto w = Shown();
    w->mbStart->Click();
    ASSERT_EQ(Problems(*w), (std::vector<std::string>{"Takes", "Refused"}));
    w->pmSelectAll->Click();
    boxes.clear();
    Answer(mrOk);
    w->mbFixProblems->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"$YTK5710"});
    EXPECT_EQ(Problems(*w), std::vector<std::string>{"Refused"});
    EXPECT_TRUE(w->clProblems->Checked(0));
    EXPECT_TRUE(w->mbFixProblems->Enabled());
    EXPECT_EQ(ValuesOf(locked), (std::map<std::string, std::string>{{"v", "old"}}));
    if (r.deny) {
      EXPECT_TRUE(AllowValueWrites(locked));
    }
  }
}

// Where the backup file cannot be written (a file stands where the backup folder has to be), the
// window fixes nothing, as no fixing run does, and says why: the fixes stay in the list.
TEST_F(ScriptWindowsWizard, NothingIsFixedWithoutAWritableBackup) {
  ASSERT_TRUE(ytktest::WriteFileBytes(removal_.WorkFolderRoot + "Backup", "x"));
  auto w = ThreeFixesChosen("");
  ASSERT_TRUE(w);
  std::vector<std::string> gate;
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t) {
    if (t.rfind("$YTK5509 ", 0) == 0) gate.push_back(t);
  });
  boxes.clear();
  Answer(mrOk);
  w->mbFixProblems->Click();
  Ctx().Logger->SetOnLog(nullptr);
  EXPECT_EQ(gate, std::vector<std::string>{"$YTK5509 " + w->BackupFileName()});
  EXPECT_EQ(boxes, std::vector<std::string>{"$YTK5710"});
  EXPECT_EQ(Problems(*w), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_TRUE(ValuesOf(key).empty());
  DeleteFileA((removal_.WorkFolderRoot + "Backup").c_str());
}

TEST_F(ScriptWindowsWizard, AnErrorEscapingTheSecondFixLeavesTheFirstUndoable) {
  auto w = ThreeFixesChosen("raise Exception.Create('broken');");
  ASSERT_TRUE(w);
  // The log sink fails on the second fix's error line: the failure leaves the fix loop.
  Ctx().Logger->SetOnLog([](const std::string& t, int32_t) {
    if (t.find("$YTK0681") != std::string::npos) throw std::runtime_error("log sink failed");
  });
  // It reaches the layer's top-level handler, which shows it; the fixing ends at once.
  Answer(mrOk);
  w->mbFixProblems->Click();
  Ctx().Logger->SetOnLog(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("log sink failed"), std::string::npos) << boxes[0];
  EXPECT_FALSE(w->Busy());
  EXPECT_TRUE(IsWindowEnabled(w->PageControl1->TabsHandle()));
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"one", "1"}, {"two", "2"}}));
  TQBackupEngine e;
  ASSERT_TRUE(LoadBackupFile(e, w->BackupFileName()));
  EXPECT_TRUE(e.HasBackupID("TSW.1"));
  EXPECT_TRUE(e.HasBackupID("TSW.2"));
  EXPECT_FALSE(e.HasBackupID("TSW.3"));
  w->PageControl1->SelectPage(1);
  ASSERT_EQ(w->clUndo->Items(), (std::vector<std::string>{"First", "Second"}));
  w->clUndo->ClickCheck(0);
  w->clUndo->ClickCheck(1);
  Answer(mrOk);
  w->mbUndo->Click();
  EXPECT_TRUE(ValuesOf(key).empty());
}

TEST_F(ScriptWindowsWizard, ACheckThatFailsAtRunTimeIsNamedInTheDebugLog) {
  InstallTsw({{1, "Found", WizardScript("3", "")}, {2, "Raises", WizardScript("StrToInt('x')", "")}});
  const bool oldDebug = DebugMode;
  DebugMode = true;
  std::vector<std::string> debug;
  Ctx().Logger->OnDebugLog = [&](const std::string& t) { debug.push_back(t); };
  auto w = Shown();
  w->mbStart->Click();
  Ctx().Logger->OnDebugLog = nullptr;
  DebugMode = oldDebug;
  EXPECT_EQ(Problems(*w), std::vector<std::string>{"Found"});
  ASSERT_EQ(std::count_if(debug.begin(), debug.end(), [](const std::string& t) { return t.rfind("Script error: 2 [", 0) == 0; }), 1)
      << (debug.empty() ? "" : debug.back());
}

TEST_F(ScriptWindowsWizard, AFixThatFailsAtRunTimeEndsTheFixingAndIsShown) {
  auto w = ThreeFixesChosen("StrToInt('broken');");
  ASSERT_TRUE(w);
  Answer(mrOk);
  w->mbFixProblems->Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("broken"), std::string::npos) << boxes[0];
  EXPECT_FALSE(w->Busy());
  EXPECT_EQ(ValuesOf(key), (std::map<std::string, std::string>{{"one", "1"}, {"two", "2"}}));
  TQBackupEngine e;
  ASSERT_TRUE(LoadBackupFile(e, w->BackupFileName()));
  EXPECT_TRUE(e.HasBackupID("TSW.2"));
  EXPECT_FALSE(e.HasBackupID("TSW.3"));
}

TEST_F(ScriptWindowsWizard, StopDuringTheSearchKeepsWhatWasFound) {
  // Check of script 2 reports through the status bar, where the test presses Stop.
  Install({{"tsw.ytk", WizardBaseFile({{1, "One", WizardScript("2", "")},
                                       {2, "Two", "function Check: integer; begin SetStatusBarText('two'); Result := 2; "
                                                  "end; function Fix: integer; begin Result := 1; end; function "
                                                  "Check64: integer; begin SetStatusBarText('two'); Result := 2; end; "
                                                  "function Fix64: integer; begin Result := 1; end;"},
                                       {3, "Three", WizardScript("2", "")}})}});
  auto w = Shown();
  onStatus = [&](const std::string&) {
    EXPECT_TRUE(w->Busy());
    EXPECT_FALSE(IsWindowEnabled(w->PageControl1->TabsHandle()));
    EXPECT_FALSE(w->cbCategory->Enabled());
    EXPECT_FALSE(w->mbStart->Enabled());
    SendMessageA(w->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);  // refused
    w->mbCancel->Click();
    EXPECT_TRUE(w->Visible());
    w->mbStop->Click();
  };
  Answer(mrOk);
  w->mbStart->Click();
  EXPECT_EQ(boxes, std::vector<std::string>{"$YTK0964"});
  EXPECT_EQ(Problems(*w), (std::vector<std::string>{"One", "Two"}));
  EXPECT_TRUE(w->mbStart->Enabled());
  EXPECT_FALSE(w->mbStop->Enabled());
  EXPECT_TRUE(IsWindowEnabled(w->PageControl1->TabsHandle()));
  // Nothing found at all says so.
  onStatus = nullptr;
  w->cbLevel->SetItemIndex(0);
  boxes.clear();
  Answer(mrOk);
  w->mbStart->Click();
  EXPECT_EQ(boxes, std::vector<std::string>{"$YTK1247"});
}

// A clean result is told only for checks that ran: a category without checks, or whose checks
// could not run, says so instead of "no problems".
TEST_F(ScriptWindowsWizard, NoProblemsIsToldOnlyForChecksThatRan) {
  const std::string broken = "function Check: integer; begin Result := 3 end";
  struct Row {
    const char* name;
    std::vector<TContainerInput> bases;
    std::string box;
  } rows[] = {
      {"the category's base is missing", {{"bt.ytk", WizardBaseFile({{1, "Elsewhere", WizardScript("3", "")}})}},
       "$YTK3306"},
      {"the category's base holds no check", {{"tsw.ytk", WizardBaseFile({})}}, "$YTK3306"},
      {"no check could run", {{"tsw.ytk", WizardBaseFile({{1, "Broken", broken}, {2, "Also", broken}})}}, "$YTK3307"},
      {"one of three checks could not run",
       {{"tsw.ytk", WizardBaseFile({{1, "Clean", WizardScript("0", "")},
                                    {2, "Broken", broken},
                                    {3, "Clean too", WizardScript("0", "")}})}},
       "$YTK3308 1 / 3"},
      {"every check ran and found nothing", {{"tsw.ytk", WizardBaseFile({{1, "Clean", WizardScript("0", "")}})}},
       "$YTK1247"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Install(r.bases);
    auto w = Shown();
    boxes.clear();
    Answer(mrOk);
    w->mbStart->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{r.box});
    EXPECT_TRUE(Problems(*w).empty());
  }
}

TEST_F(ScriptWindowsWizard, TheRestartLinkForcesARebootAfterYes) {
  InstallTsw({{1, "One", WizardScript("2", "")}});
  static std::vector<uint32_t> calls;
  calls.clear();
  TScriptExitWindows old = ScriptExitWindows;
  ScriptExitWindows = [](uint32_t flags) {
    calls.push_back(flags);
    return true;
  };
  removal_.RebootNeeded = true;
  auto w = Shown();
  w->mbStart->Click();
  w->pmSelectAll->Click();
  Answer(mrOk);
  w->mbFixProblems->Click();
  EXPECT_TRUE(w->pReboot->Visible());
  Answer(mrNo);
  w->lbReboot->Click();
  EXPECT_TRUE(calls.empty());
  Answer(mrYes);
  w->lbReboot->Click();
  EXPECT_EQ(calls, std::vector<uint32_t>{EWX_REBOOT | EWX_FORCE});
  EXPECT_EQ(boxes, (std::vector<std::string>{"$YTK1246", "$YTK1786", "$YTK1786"}));
  ScriptExitWindows = old;
}

TEST_F(ScriptWindowsWizard, LoggingIsOffWhileTheWizardIsOpenAndOnAfter) {
  InstallTsw({{1, "One", WizardScript("2", "")}});
  bool logDuring = true;
  std::string category;
  Drive<TRepairWizard>([&](TRepairWizard& w) {
    logDuring = main->LogEnabled;
    category = w.BaseName;
    EXPECT_EQ(w.Threshold, 2);
  });
  EXPECT_FALSE(ExecuteRepairWizard());
  EXPECT_FALSE(logDuring);
  EXPECT_EQ(category, "tsw.ytk");
  EXPECT_TRUE(main->LogEnabled);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(TRepairWizard::CategoryBaseName(i).empty());
  EXPECT_EQ(TRepairWizard::CategoryBaseName(4), "bth.ytk");
  EXPECT_EQ(TRepairWizard::CategoryBaseName(5), "");
}

// ---- the shipped bases

// The program's own database in both languages: every line of the three list windows and every
// check of the wizard's five categories reads as a text of that language.
TEST(ScriptWindowsShipped, ListWindowsAndWizardCategoriesShowTheShippedEntriesInBothLanguages) {
  InitLogSystem();
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db));
  ytktest::ScopedContainer program(db);
  std::map<std::string, std::vector<std::string>> shown;  // language -> every line
  for (const char* lang : {"EN", "RU"}) {
    SCOPED_TRACE(lang);
    TTranslate dict("");
    ASSERT_TRUE(dict.LoadLanguage(lang));
    ThreadCtx().Translate = &dict;
    std::vector<std::string>& lines = shown[lang];
    TSysRepair repair;
    TStdScriptsDLG standard;
    TBackupScriptsDLG backup;
    const std::pair<TScriptListDLG*, size_t> windows[] = {{&repair, 6}, {&standard, 6}, {&backup, 3}};
    for (const auto& [w, least] : windows) {
      w->FillScriptList();
      const std::vector<std::string> l = w->ListLines();
      EXPECT_GE(l.size(), least) << w->Name();
      for (size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i].rfind(std::to_string(i + 1) + ". ", 0), 0u) << l[i];
      lines.insert(lines.end(), l.begin(), l.end());
    }
    for (int c = 0; c < 5; ++c) {
      TCustomScripts scripts;
      ASSERT_TRUE(scripts.LoadBase(BaseFolder + TRepairWizard::CategoryBaseName(c)));
      EXPECT_GE(scripts.Scripts.size(), 8u) << TRepairWizard::CategoryBaseName(c);
      for (const auto& s : scripts.Scripts) lines.push_back(TranslateStr(ExpandCompressedText(s.Name)));
    }
    for (const std::string& l : lines)
      EXPECT_TRUE(l.find("$YTK") == std::string::npos && l.find("[?") == std::string::npos) << l;
    ThreadCtx().Translate = nullptr;
  }
  ASSERT_EQ(shown["EN"].size(), shown["RU"].size());
  for (size_t i = 0; i < shown["EN"].size(); ++i) EXPECT_NE(shown["EN"][i], shown["RU"][i]);
}

// ---- screenshot roles: --child=<window> <ready file> <done file> <CODE>, for
// tools/forms-screenshot

// The texts of language CODE from the program's own database, then the fixture bases as the
// container.
struct ShotSetup {
  ShotSetup(const std::string& code, const std::vector<std::pair<std::string, std::string>>& bases)
      : language(YTK_DEFAULT_DB, code) {
    InitLogSystem();
    container = std::make_unique<ytktest::ScopedContainer>(ytktest::Container(bases));
    BaseFolder = base.Path();
    removal_.WorkFolderRoot = work.Path();
    InitUserScript();
  }
  ytktest::ProgramLanguage language;
  std::unique_ptr<ytktest::ScopedContainer> container;
  ytktest::TempDir base, work;
  ytktest::OwnRemovalSettings removal_;
};

int ShowForScreenshot(TForm& form, const std::vector<std::string>& args) {
  return ytktest::ShowUntilDone(form, args[0], args[1]);
}

const bool kEditorShot = ytktest::RegisterChildRole("editor", [](const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ShotSetup setup(args[2], {{"vse_ru.ytk", CommandBase({"AddToLog", "FileExists", "DeleteFile"})}});
  TRunScriptDLG d;
  d.mmSyntax->SetText(
      "{ Removes a leftover of an installer }\r\nvar S: string;\r\nbegin\r\n  S := 'C:\\Windows\\temp\\setup.exe';\r\n"
      "  if FileExists(S) then DeleteFile(S) els\r\n  AddToLog('not found: ' + S);\r\nend.");
  // The mark a Check puts on the row the compiler names.
  TYtkUserScript* s = MainUserScript();
  if (!s->ExecuteScriptText("", d.mmSyntax->Text(), true, ""))
    d.mmSyntax->SetErrorLine(std::atoi(s->LastErrorPos.c_str()) - 1);
  return ShowForScreenshot(d, args);
});

const bool kListShot = ytktest::RegisterChildRole("scriptlist", [](const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ShotSetup setup(args[2], {{"scripts.ytk", ListBase({{"Reset the proxy settings", "begin end."},
                                             {"Repair the hosts file", "begin end."},
                                             {"Clean the temporary folders", "begin end."},
                                             {"Allow the registry editor again", "begin end."}},
                                            0)}});
  TStdScriptsDLG w;
  w.FillScriptList();
  w.cbRepairScriptList->SetChecked(1, true);
  w.cbRepairScriptList->SetChecked(2, true);
  return ShowForScreenshot(w, args);
});

int WizardShot(const std::vector<std::string>& args, bool undoPage) {
  if (args.size() < 3) return 2;
  const std::string write = "RegKeyStrParamWrite('HKCU', '" + std::string(kTestKey) + "', ";
  ShotSetup setup(args[2], {{"tsw.ytk", WizardBaseFile({{1, "The desktop wallpaper is locked", WizardScript("2", write + "'w', '1');")},
                                               {2, "The task manager is disabled", WizardScript("3", write + "'t', '1');")},
                                               {3, "Autorun of removable drives is on", WizardScript("2", "")}})}});
  TRepairWizard w;
  w.cbCategory->SetItemIndex(0);
  w.cbLevel->SetItemIndex(1);
  w.Show();
  w.mbStart->Click();
  if (undoPage) {
    w.clProblems->SetChecked(0, true);
    w.clProblems->SetChecked(1, true);
    w.FixProblems();
    w.PageControl1->SelectPage(1);
    w.clUndo->SetChecked(0, true);
  } else {
    w.clProblems->SetChecked(1, true);
  }
  const int rc = ShowForScreenshot(w, args);
  RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
  return rc;
}
const bool kWizardShot = ytktest::RegisterChildRole("wizard", [](const std::vector<std::string>& a) { return WizardShot(a, false); });
const bool kWizardUndoShot =
    ytktest::RegisterChildRole("wizardundo", [](const std::vector<std::string>& a) { return WizardShot(a, true); });

}  // namespace
}  // namespace ytk
