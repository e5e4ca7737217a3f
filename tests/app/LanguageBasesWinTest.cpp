// The default database's language bases as the program uses them: a message box and a log
// spool file, in English and in Russian. The child role "lang" shows the box for a screenshot
// (tools/forms-screenshot ... lang CODE).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramLanguage.h"
#include "TestUtil.h"
#include "core/files/qFileWriter.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/ExtCtrls.h"
#include "forms/qTranslateForms.h"

namespace {

using ytktest::ProgramLanguage;
using ytktest::ReadFileBytes;

// A question of the quarantine viewer, the message box's own texts and two scan log lines.
const char* const kQuestion = "$YTK0136";
const std::vector<std::string> kBoxKeys = {"$YTK1585", "$YTK1586", "$YTK0612", "$YTK1597", kQuestion};
const std::vector<std::string> kLogLines = {"$YTK0257", "$YTK0238"};

void WriteLogLines(const std::string& spool) {
  ytk::InstallSpoolFileWriter();
  ytk::InitLogSystem();
  ytk::Ctx().SpoolLogFile = spool;
  for (const std::string& line : kLogLines) ytk::AddToLog(line, 0);
  ytk::Ctx().SpoolLogFile.clear();
}

bool HasCyrillic(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0xC0) return true;  // Windows-1251 letters А..я
  return false;
}
bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

TEST(DefaultLanguageBases, BoxAndLogReadInTheirLanguage) {
  for (const char* code : {"EN", "RU"}) {
    SCOPED_TRACE(code);
    ProgramLanguage lang(YTK_DEFAULT_DB, code);
    ASSERT_TRUE(lang.Loaded()) << "lang_" << code << ".ytk missing from the default database";
    for (const std::string& key : kBoxKeys) {
      std::string text = ytk::TranslateStr(key);
      EXPECT_EQ(text.find("[?"), std::string::npos) << key;
      EXPECT_EQ(text.find("$YTK"), std::string::npos) << key;
      if (std::string(code) == "RU") {
        EXPECT_TRUE(HasCyrillic(text)) << key << ": " << text;
      } else {
        EXPECT_TRUE(IsAscii(text)) << key << ": " << text;
      }
    }
    ytktest::TempDir dir;
    WriteLogLines(dir.File("spool.log"));
    std::string spool;
    ASSERT_TRUE(ReadFileBytes(dir.File("spool.log"), spool));
    std::string expected;
    for (const std::string& line : kLogLines) expected += ytk::TranslateStr(line) + "\r\n";
    EXPECT_EQ(spool, expected);
    EXPECT_EQ(spool.find("[?"), std::string::npos);
  }
}

// The two languages say different things for the same key, so neither base is a copy.
TEST(DefaultLanguageBases, LanguagesDiffer) {
  std::string en, ru;
  {
    ProgramLanguage lang(YTK_DEFAULT_DB, "EN");
    ASSERT_TRUE(lang.Loaded());
    en = ytk::TranslateStr(kQuestion);
  }
  {
    ProgramLanguage lang(YTK_DEFAULT_DB, "RU");
    ASSERT_TRUE(lang.Loaded());
    ru = ytk::TranslateStr(kQuestion);
  }
  EXPECT_NE(en, ru);
}

// --child=lang <ready file> <done file> <CODE> [spool file]: the translated question box of the
// default database, up until Done appears; the log lines go to the spool file when one is given.
const bool kLangRole = ytktest::RegisterChildRole("lang", [](const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  if (!lang.Loaded()) return 3;
  if (args.size() > 3) WriteLogLines(args[3]);
  using namespace ytk::forms;
  TranslateAppTexts();
  TTimer timer(nullptr, "tmWatch", 100);
  int ticks = 0;
  timer.OnTimer = [&](TTimer&) {
    if (++ticks == 1) ytktest::WriteFileBytes(args[0], "ready");
    if (ytktest::FileExists(args[1]) || ticks > 600)
      if (HWND box = GetActiveWindow()) PostMessageA(box, WM_CLOSE, 0, 0);
  };
  timer.SetEnabled(true);
  TransMessageDlg(kQuestion, mtConfirmation, mbYes | mbNo | mbCancel, 0);
  return 0;
});

}  // namespace
