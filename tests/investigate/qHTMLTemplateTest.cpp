// The page template: the script block byte for byte, the links under report rows, the
// recommended actions and opening a report.
#include "investigate/frame/qHTMLTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/MarkingDictionary.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

// The cases here write to process-wide and per-thread state: the link switch, the thread's
// translator and the report menu in the context. The destructor puts them back, so it also runs
// when an ASSERT leaves a case early. The translators are locals of the case bodies and are gone
// by then, so the pointer has to be cleared before the next case builds any page text.
class TemplateTest : public ::testing::Test {
 protected:
  ~TemplateTest() override {
    HtmlLinksEnabled = false;
    ThreadCtx().Translate = nullptr;
    Ctx().SysCheckMenu.clear();
  }
};

TEST_F(TemplateTest, ScriptBlockIsTheGoldenText) {
  std::string want;
  // ASSERT, so that a data file that cannot be read is reported as that and not as a mismatch
  // against an empty text.
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "ReportScript.txt"), want));
  std::string got;
  // The lines are held without their ends, so a line feed is put after each one, the last
  // included. The data file must therefore end with a line feed too.
  for (const std::string& l : ReportScript) got += l + "\n";
  EXPECT_EQ(got, want);
  // "\n" stays the JavaScript escape, never a line break inside a line.
  for (const std::string& l : ReportScript) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
}

TEST_F(TemplateTest, HeadsAndVersionLine) {
  // ASSERT, because the next check indexes the list. The charset line sits at index 4 here and at
  // index 2 in the UTF-8 head, so a line added above it in either list moves the index used below.
  ASSERT_EQ(ReportHead.size(), 7u);
  EXPECT_EQ(ReportHead[4], " <META http-equiv=Content-Type content=\"text/html; charset=$YTK9999\">");
  EXPECT_EQ(ReportHeadUtf8[2], " <META http-equiv=Content-Type content=\"text/html; charset=utf-8\">");
  EXPECT_EQ(ReportBodyStart, std::vector<std::string>{"<BODY bgColor=\"#ffdfb7\">"});
  const std::string saved = ProductWebAddress;
  // The quotes in the address must come out as &quot; twice, once inside the href attribute and
  // once in the visible link text. A raw quote would end the attribute early.
  ProductWebAddress = "https://a.invalid/?x=\"1\"";
  EXPECT_EQ(HtmlReportVersionLine(),
            "<p align=center>YTK 4.43 <a href=\"https://a.invalid/?x=&quot;1&quot;\" target=\"_blank\">"
            "https://a.invalid/?x=&quot;1&quot;</a></p>");
  // Restored by hand, since the fixture does not know this variable. The check above is an EXPECT,
  // which goes on after a failure, so this line is reached either way.
  ProductWebAddress = saved;
}

TEST_F(TemplateTest, LinkRoutines) {
  // Both texts of a row are finished when the row is built; the loop at the end only compares
  // them. The switch must hold its value before the table is made.
  struct Row {
    const char* name;
    bool linksOn;
    std::string got, want;
  };
  auto rows = [](bool on) {
    // Has to come before the table, as the link routines are called while its rows are being
    // initialised. In the script strings a backslash of a name is doubled: the name C:\a\b.exe
    // stands in the page as C:\\a\\b.exe, which the C++ literal writes with four backslashes.
    // Quotes, ampersands, angle brackets and dollar signs become \x escapes instead.
    HtmlLinksEnabled = on;
    return std::vector<Row>{
        // Names as they are, blanks at their ends included: " C:\\a\\b.exe " is not "C:\\a\\b.exe".
        {"delete file", on, HTMLDeleteFileLink(" C:\\a\\b.exe ", "64"),
         on ? "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_d(\" C:\\\\a\\\\b.exe \",\"64\")'>$YTK7704</a>"
            : ""},
        {"service", on, HTMLServiceLinks("  svc  ", false),
         on ? "<br><font size=-2>$YTK0998: <a href='Javascript:add_scr_s1(\"  svc  \")'>$YTK1602</a>,  "
              "<a href='Javascript:add_scr_s2(\"  svc  \")'>$YTK7704</a>,  "
              "<a href='Javascript:add_scr_s3(\"  svc  \")'>$YTK1601</a>,  "
              "<a href='Javascript:add_scr_s4(\"  svc  \")'>$YTK1094</a>"
            : ""},
        {"driver", on, HTMLServiceLinks("drv", true),
         on ? "<br><font size=-2>$YTK1603: <a href='Javascript:add_scr_s1(\"drv\")'>$YTK1602</a>,  "
              "<a href='Javascript:add_scr_s2(\"drv\")'>$YTK7704</a>,  "
              "<a href='Javascript:add_scr_s3(\"drv\")'>$YTK1601</a>,  "
              "<a href='Javascript:add_scr_s4(\"drv\")'>$YTK1094</a>"
            : ""},
        {"service of blanks", on, HTMLServiceLinks("   ", false),
         on ? "<br><font size=-2>$YTK0998: <a href='Javascript:add_scr_s1(\"   \")'>$YTK1602</a>,  "
              "<a href='Javascript:add_scr_s2(\"   \")'>$YTK7704</a>,  "
              "<a href='Javascript:add_scr_s3(\"   \")'>$YTK1601</a>,  "
              "<a href='Javascript:add_scr_s4(\"   \")'>$YTK1094</a>"
            : ""},
        {"unnamed service", on, HTMLServiceLinks("", false), ""},
        // These four do not depend on the switch.
        {"helper object", on, HTMLBHORemovalLink("{C}"),
         "<br><font size=-2> <a href='Javascript:add_scr_bho(\"{C}\")'>$YTK7704</a>"},
        {"class", on, HTMLClassRemovalLink("{C}"),
         "<br><font size=-2> <a href='Javascript:add_scr_clsid(\"{C}\")'>$YTK7704</a>"},
        {"class backslash", on, HTMLClassRemovalLink("\\"), ""},
        {"class slash", on, HTMLClassRemovalLink("/"), ""},
        {"class empty", on, HTMLClassRemovalLink(""), ""},
        {"unit", on, HTMLDPFRemovalLink("{D}"),
         "<br><font size=-2> <a href='Javascript:add_scr_dpf(\"{D}\")'>$YTK7704</a>"},
        {"unit slash", on, HTMLDPFRemovalLink("/"), ""},
        {"registry value", on, HTMLRegValueLink("HKLM", " Software\\Run ", "v"),
         "<br><font size=-2> <a href='Javascript:add_scr_drk(\"HKLM\",\" Software\\\\Run \",\"v\")'>$YTK7704</a>"},
        {"registry value of blanks", on, HTMLRegValueLink("HKLM", "Software\\Run", "  "),
         "<br><font size=-2> <a href='Javascript:add_scr_drk(\"HKLM\",\"Software\\\\Run\",\"  \")'>$YTK7704</a>"},
        {"registry value unnamed", on, HTMLRegValueLink("HKLM", "Software\\Run", ""), ""},
        {"registry value no key", on, HTMLRegValueLink("HKLM", "", "v"), ""},
        {"quotes and blanks", on, HTMLBHORemovalLink(" '\" "),
         "<br><font size=-2> <a href='Javascript:add_scr_bho(\" \\x27\\x27\\x22 \")'>$YTK7704</a>"},
        // Injection: each layer keeps the name inside its string (run in the page by the node test).
        {"injection", on, HTMLRegValueLink("HKLM", "K'\"&quot;<script>$YTK0018", "v"),
         "<br><font size=-2> <a href='Javascript:add_scr_drk(\"HKLM\","
         "\"K\\x27\\x27\\x22\\x26quot;\\x3Cscript\\x3E\\x24YTK0018\",\"v\")'>$YTK7704</a>"},
    };
  };
  // Running the whole table in both positions also proves that the rows without a condition in
  // their wanted text come out the same with the switch off.
  for (bool on : {true, false}) {
    for (const Row& r : rows(on)) {
      SCOPED_TRACE(std::string(r.name) + (on ? " on" : " off"));
      EXPECT_EQ(r.got, r.want);
    }
  }
}

TEST_F(TemplateTest, LinksAreTranslatedButNamesAreNot) {
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  HtmlLinksEnabled = true;
  // The dollar sign of the name is written as \x24, so the translator finds no key in it, while
  // the script engine turns it back into the same name on a click. The captions hold real keys and
  // come back as marks, $YTK1603 as [1603].
  EXPECT_EQ(HTMLServiceLinks("$YTK0018", true),
            "<br><font size=-2>[1603]: <a href='Javascript:add_scr_s1(\"\\x24YTK0018\")'>[1602]</a>,  "
            "<a href='Javascript:add_scr_s2(\"\\x24YTK0018\")'>[7704]</a>,  "
            "<a href='Javascript:add_scr_s3(\"\\x24YTK0018\")'>[1601]</a>,  "
            "<a href='Javascript:add_scr_s4(\"\\x24YTK0018\")'>[1094]</a>");
  // A second translation of the page (the frame's) leaves the name alone as well.
  std::string t = HTMLClassRemovalLink("{$YTK0018}");
  // By now the caption is already a mark and the name carries \x24, so the text holds no key and a
  // further translation has to return it unchanged.
  EXPECT_EQ(d.TranslateText(t), t);
}

// The fixed part of the list, without the closing rule, because the entries of the report menu go
// between the two. In this list a command that holds a quote goes through add_scr_line_q with the
// quote as \x27; the others use add_scr_line.
const char kActions[] =
    "<ul>"
    "<li><a href='Javascript:add_scr_line(\"SearchRootkit(true, true);\", 1)'>$YTK0499</a><br>"
    "<li><a href='Javascript:add_scr_line(\"SetYTKGuardStatus(True);\", 1)'>$YTK6215</a><br>"
    "<li><a href='Javascript:add_scr_line(\"SetYTKPMStatus(True);\", 1)'>$YTK1319</a><br>"
    "<li><a href='Javascript:add_scr_line(\"BC_ImportDeletedList;\", 0)'>$YTK0011</a><br>"
    "<li><a href='Javascript:add_scr_line(\"BC_ImportAll;\", 0)'>$YTK1747</a><br>"
    "<li><a href='Javascript:add_scr_line(\"ExecuteSysClean;\", 0)'>$YTK1144</a><br>"
    "<li><a href='Javascript:add_scr_line_q(\""
    "ExecuteWizard(\\x27TSW\\x27,2,3,true);"
    "\", 0)'>$YTK7703</a><br>"
    "<li><a href='Javascript:add_scr_line(\"BC_Activate;\", 0)'>$YTK0010</a><br>"
    "<li><a href='Javascript:add_scr_line(\"RebootWindows(true);\", 0)'>$YTK0703</a><br>"
    "<li><a href='Javascript:add_scr_line_q(\"QuarantineFile(\\x27\\x27,\\x27\\x27);\", "
    "1)'>$YTK0162</a><br>"
    "<li><a href='Javascript:add_scr_line_q(\"BC_QrFile(\\x27\\x27);\", 1)'>$YTK1164</a><br>"
    "<li><a href='Javascript:add_scr_line_q(\"DeleteFile(\\x27\\x27);\", 1)'>$YTK0161</a><br>"
    "<li><a href='Javascript:add_scr_line_q(\"DelCLSID(\\x27\\x27);\", 1)'>$YTK0160</a><br>"
    "</ul>";

TEST_F(TemplateTest, RecommendedActions) {
  // Needs an empty report menu, which the fixture's clearing after each case provides; with
  // entries in it, a second list would stand before the rule.
  EXPECT_EQ(RecommendedActions(), std::string(kActions) + "<hr>");
  // Every action reads in plain words: its caption is a text of the language base, never script.
  const std::string all = RecommendedActions();
  // Each link's href ends with the three characters )'> and the caption follows. The next search
  // starts one past the last hit, otherwise it would find the same link again and not end.
  for (size_t at = all.find(")'>"); at != std::string::npos; at = all.find(")'>", at + 1)) {
    // The caption runs from behind those three characters to the closing tag. A bare key such as
    // $YTK0499 is eight characters long.
    const std::string caption = all.substr(at + 3, all.find("</a>", at) - at - 3);
    EXPECT_TRUE(caption.size() == 8 && caption.starts_with("$YTK")) << caption;
  }
  // The report menu: the command as a link argument (its clicks are run by the node test); the
  // caption is translated and escaped.
  ytktest::MarkingDictionary d;
  // Set after the checks above, which expect the keys untranslated.
  ThreadCtx().Translate = &d;
  // One menu entry goes through both escapes. In the command A('C:\x'); each quote becomes \x27
  // and the backslash is doubled, and the trailing 1 turns up as the second argument of the link.
  // In the caption the key is translated and <b> becomes &lt;b&gt;.
  Ctx().SysCheckMenu = {{"$YTK0018 <b>", "A('C:\\x');", 1}};
  const std::string t = RecommendedActions();
  EXPECT_TRUE(t.ends_with("</ul>[0229]:<ul><li><a href='Javascript:add_scr_line_q(\""
                          "A(\\x27C:\\\\x\\x27);\", 1)'>[0018] &lt;b&gt;</a><br></ul><hr>"))
      << t;
}

TEST_F(TemplateTest, OpenReportAsksFirstWhenTold) {
  // The shell's handlers are shared state, and the two set below hold references to locals of this
  // case. The copy is put back before those locals go out of scope.
  TReportShell saved = ReportShell();
  std::vector<std::string> calls;
  bool answer = false;
  ReportShell().Ask = [&](const std::string& q) {
    calls.push_back("ask " + q);
    return answer;
  };
  ReportShell().Open = [&](const std::string& verb, const std::string& file) { calls.push_back(verb + " " + file); };
  // Three openings: without asking, asked and declined, asked and accepted. The second must leave
  // no more than the question in the list, so s.htm does not appear among the calls.
  OpenReport("C:\\r.htm", false);
  OpenReport("C:\\s.htm", true);
  answer = true;
  OpenReport("C:\\t.htm", true);
  ReportShell() = saved;
  EXPECT_EQ(calls, (std::vector<std::string>{"opennew C:\\r.htm", "ask $YTK0871", "ask $YTK0871", "opennew C:\\t.htm"}));
}

}  // namespace
}  // namespace ytk
