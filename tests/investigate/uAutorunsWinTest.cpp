// The autoruns list and report over the real registry, with Run values named as malware names
// them through the native calls: a genuine "YtkUpd", the same name with a NUL at its end naming
// another file, a NUL in front of a name the Win32 calls list as nothing, and a TAB in a name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "NativeRegistry.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/autoruns/qParserAR.h"
#include "investigate/autoruns/uAutoruns.h"

namespace ytk {
namespace {

const wchar_t kRunW[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class AutorunsNulNamesWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    ASSERT_TRUE(nt.Usable());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunW, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
              ERROR_SUCCESS);
    const std::wstring tag = L"YtkUpd-" + std::to_wstring(GetCurrentProcessId());
    planted = {{tag, L"genuine.exe"}, {tag + L'\0', L"nul-end.exe"}, {L'\0' + tag + L"-hidden", L"nul-front.exe"}};
    for (Planted& p : planted) {
      const std::string file = dir.File(NameFromWide(p.file));
      ASSERT_TRUE(ytktest::WriteFileBytes(file, "MZ"));
      p.file = NameToWide(file);
      ASSERT_TRUE(nt.SetString(run, p.name, L"\"" + p.file + L"\" /autorun"));
    }
  }
  void TearDown() override {
    for (const Planted& p : planted) nt.DeleteValue(run, p.name);
    if (run) RegCloseKey(run);
  }
  struct Planted {
    std::wstring name, file;
  };
  ytktest::NativeRegistry nt;
  ytktest::TempDir dir;
  HKEY run = nullptr;
  std::vector<Planted> planted;
};

TEST_F(AutorunsNulNamesWinTest, EachValueIsItsOwnRowAndItsDeletionTakesItAlone) {
  TParserAR parser("");
  TAutorunManager cat(parser);
  ytktest::FakeManagerSystem sys;
  TAutorunsModel model(cat, sys);
  model.SelectedId = 10201;
  model.RefreshList(false);
  auto row = [&](const Planted& p) {
    for (int32_t i = 0; i < model.Count(); ++i)
      if (model.View()[i].ValueName == NameFromWide(p.name)) return i;
    return -1;
  };
  std::vector<std::string> html;
  model.AddToHTMLLog(html, false);
  for (const Planted& p : planted) {
    const std::string name = NameFromWide(p.name), file = NameFromWide(p.file);
    SCOPED_TRACE(VisibleControlChars(name));
    const int32_t i = row(p);
    ASSERT_GE(i, 0) << "listed";
    EXPECT_TRUE(SameText(model.View()[i].FileName, file)) << model.View()[i].FileName;
    // The report's row names its own file, shows the NUL as a form and links the whole name.
    const std::string shown = HtmlEscape(name), arg = ScriptLinkArg(name);
    EXPECT_NE(shown.find("&lt;U+0000&gt;") == std::string::npos, name.find('\0') != std::string::npos);
    size_t rows = 0;
    for (const std::string& l : html)
      if (l.find(">" + HtmlEscape(file) + "</a>") != std::string::npos) {
        ++rows;
        EXPECT_NE(l.find(", " + shown + "<br>"), std::string::npos) << l;
        EXPECT_NE(l.find(",\"" + arg + "\")'>"), std::string::npos) << l;
        EXPECT_EQ(l.find('\0'), std::string::npos) << "no raw NUL in the page";
      }
    EXPECT_EQ(rows, 1u);
  }
  for (size_t k = 0; k < planted.size(); ++k) {
    SCOPED_TRACE(VisibleControlChars(NameFromWide(planted[k].name)));
    const int32_t i = row(planted[k]);
    ASSERT_GE(i, 0);
    ASSERT_TRUE(model.Delete(i));
    for (size_t j = 0; j < planted.size(); ++j) EXPECT_EQ(nt.ValueExists(run, planted[j].name), j > k) << j;
  }
}

// A Run value "tab" + TAB + "x" beside the genuine "tab x": the page shows the TAB and the XML
// attribute keeps it, so neither reads as the other's name.
TEST_F(AutorunsNulNamesWinTest, ATabInANameShowsOnThePageAndStaysInTheXml) {
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const Planted tabbed{L"tab\tx-" + tag, NameToWide(dir.File("tabbed.exe"))}, blank{L"tab x-" + tag,
                                                                                 NameToWide(dir.File("blank.exe"))};
  for (const Planted& p : {tabbed, blank}) {
    ASSERT_TRUE(ytktest::WriteFileBytes(NameFromWide(p.file), "MZ"));
    ASSERT_TRUE(nt.SetString(run, p.name, L"\"" + p.file + L"\""));
    planted.push_back(p);
  }
  TParserAR parser("");
  TAutorunManager cat(parser);
  ytktest::FakeManagerSystem sys;
  TAutorunsModel model(cat, sys);
  model.SelectedId = 10201;
  model.RefreshList(false);
  std::vector<std::string> html, xml;
  model.AddToHTMLLog(html, false);
  model.AddToXMLLog(xml, false);
  const std::string n = NameFromWide(tag);
  auto count = [](const std::vector<std::string>& lines, const std::string& part) {
    int k = 0;
    for (const std::string& l : lines) k += l.find(part) != std::string::npos;
    return k;
  };
  EXPECT_EQ(count(html, ", tab&lt;U+0009&gt;x-" + n + "<br>"), 1);
  EXPECT_EQ(count(html, ", tab x-" + n + "<br>"), 1);
  EXPECT_EQ(count(xml, "X3=\"tab&#x09;x-" + n + "\""), 1);
  EXPECT_EQ(count(xml, "X3=\"tab x-" + n + "\""), 1);
  for (const auto* lines : {&html, &xml})
    for (const std::string& l : *lines)
      if (l.find("-" + n) != std::string::npos) EXPECT_EQ(l.find('\t'), std::string::npos) << "no raw TAB: " << l;
}

}  // namespace
}  // namespace ytk
