// The page's cure-script builder run by node against a fake document: how add_scr_line inserts,
// that a second click adds nothing, and that the links of a hostile name build a script line
// naming that file exactly. Native only (node is a host program).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/qReportHelpers.h"
#include "investigate/qHTMLTemplate.h"

namespace ytk {
namespace {

std::string JsString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') r.push_back('\\');
    if (c == '\n') {
      r += "\\n";
      continue;
    }
    r.push_back(c);
  }
  return r + "\"";
}

// The page's script, a document with the two boxes preset, then each step: "js:" runs code,
// otherwise the text is an attribute value of a link (decoded as a browser decodes it) whose
// "Javascript:" address is run. Prints the cure-script box, a line of "=", the file box.
std::string RunPage(const std::string& cure, const std::string& files, const std::vector<std::string>& steps,
                    int* status) {
  ytktest::TempDir dir;
  std::string js =
      "var document = {forms: {ScriptForm: {CureScript: {value: " + JsString(cure) +
      "}}, FilesForm: {FileList: {value: " + JsString(files) +
      "}}}};\n"
      "function attr(a) { return a.replace(/&quot;/g, '\"').replace(/&#39;/g, \"'\").replace(/&lt;/g, '<')"
      ".replace(/&gt;/g, '>').replace(/&#36;/g, '$').replace(/&amp;/g, '&'); }\n"
      "function click(a) { var h = attr(a); if (h.indexOf('Javascript:') != 0) throw 'no link'; "
      "eval(h.substr(11)); }\n";
  for (size_t i = 1; i + 1 < ReportScript.size(); ++i) js += ReportScript[i] + "\n";
  for (const std::string& s : steps) js += s.rfind("js:", 0) == 0 ? s.substr(3) + ";\n" : "click(" + JsString(s) + ");\n";
  js += "process.stdout.write(document.forms.ScriptForm.CureScript.value + '\\n=\\n' + "
        "document.forms.FilesForm.FileList.value);\n";
  const std::string file = dir.File("page.js");
  EXPECT_TRUE(ytktest::WriteFileBytes(file, js));
  std::string out;
  FILE* p = popen(("node '" + file + "' 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return {};
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// The href attribute value of the first link in a link text.
std::string Href(const std::string& links, const std::string& function) {
  const size_t a = links.find("href='Javascript:" + function + "(");
  if (a == std::string::npos) return {};
  const size_t b = links.find('\'', a + 6);
  return links.substr(a + 6, b - a - 6);
}

class PageScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    RunPage("", "", {}, &status);
    if (status != 0) {
      if (ytktest::OnCI()) FAIL() << "node is missing";
      GTEST_SKIP() << "node is missing";
    }
  }
  ~PageScriptTest() override { HtmlLinksEnabled = false; }
};

TEST_F(PageScriptTest, InsertModes) {
  struct Row {
    const char* name;
    std::string box;
    std::vector<std::string> steps;
    std::string want;
  } rows[] = {
      {"empty box, before end", "", {"js:add_scr_line(' X', 0)"}, "begin\n X\nend."},
      {"after begin", "begin\nA\nend.", {"js:add_scr_line(' B', 1)"}, "begin\n B\nA\nend."},
      {"before end", "begin\nA\nend.", {"js:add_scr_line(' B', 0)"}, "begin\nA\n B\nend."},
      {"no begin", "hello world", {"js:add_scr_line(' X', 0)"}, "begin\nhello world\n X\nend."},
      {"begin in any case", "BEGIN\nA\nend.", {"js:add_scr_line(' X', 0)"}, "BEGIN\nA\n X\nend."},
      {"twice adds once", "", {"js:add_scr_line(' X', 0)", "js:add_scr_line(' X', 0)"}, "begin\n X\nend."},
      {"encoded line", "", {"js:add_scr_line_q('%41%28%27%43%3A%5C%5C%78%27%29%3B', 1)"}, "begin\nA('C:\\\\x');\nend."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int status = 0;
    const std::string out = RunPage(r.box, "", r.steps, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, r.want + "\n=\n");
  }
}

TEST_F(PageScriptTest, LinksOfAHostileNameNameTheFileExactly) {
  HtmlLinksEnabled = true;
  struct Row {
    const char* name;
    std::string file;
    std::string literal;  // the file as a literal of the script language
  } rows[] = {
      {"plain", "C:\\a\\b.exe", "'C:\\a\\b.exe'"},
      {"apostrophe", "C:\\It's\\a.exe", "'C:\\It''s\\a.exe'"},
      {"everything", "C:\\x'\"&quot;<script>$YTK0018.exe", "'C:\\x''\"&quot;<script>$YTK0018.exe'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string links = HTMLFileActionLinks(r.file, true, "64");
    const std::vector<std::string> steps = {Href(links, "add_scr_k"), Href(links, "add_scr_d"),
                                            Href(links, "add_scr_t"), Href(links, "add_scr_k")};
    int status = 0;
    const std::string out = RunPage("", "", steps, &status);
    EXPECT_EQ(status, 0) << out;
    const std::string want = "begin\n TerminateProcessByName(" + r.literal + ");\n QuarantineFile(" + r.literal +
                             ",'');\n DeleteFile(" + r.literal + ",'64');\nend.";
    EXPECT_EQ(out.substr(0, out.find("\n=\n")), want);
    if (r.file == "C:\\a\\b.exe") {
      EXPECT_EQ(out.substr(out.find("\n=\n") + 3), r.file) << "the file box";
    }
  }
}

}  // namespace
}  // namespace ytk

#endif
