// The report markup and the cure-script links under report rows.
#include "investigate/qHTMLTemplate.h"

#include <gtest/gtest.h>

#include "core/qTranslate.h"
#include "engine/qAVKernel.h"

namespace {

// Marks every key it translates, so a test sees that the whole text went through it.
class MarkingDictionary : public ytk::TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override {
    std::string r;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 4, "$YTK") == 0 && i + 8 <= text.size()) {
        r += "[" + text.substr(i + 4, 4) + "]";
        i += 7;
      } else {
        r += text[i];
      }
    }
    return r;
  }
};

class HTMLFileActionLinksTest : public ::testing::Test {
 protected:
  HTMLFileActionLinksTest() { ytk::HtmlLinksEnabled = true; }
  ~HTMLFileActionLinksTest() override {
    ytk::HtmlLinksEnabled = false;
    ytk::Ctx().Translate = nullptr;
  }
};

TEST_F(HTMLFileActionLinksTest, LinksOfAPath) {
  EXPECT_EQ(ytk::HTMLFileActionLinks(" C:\\a\\b.exe ", false, "32"),
            "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_k(\"C:\\\\a\\\\b.exe\")'>$YTK0018</a>,  "
            "<a href='Javascript:add_scr_d(\"C:\\\\a\\\\b.exe\",\"32\")'>$YTK1084</a>,  "
            "<a href='Javascript:add_scr_db(\"C:\\\\a\\\\b.exe\")'>$YTK1094</a>");
  std::string t = ytk::HTMLFileActionLinks("C:\\a\\b.exe", true, "64");
  EXPECT_TRUE(t.ends_with(",  <a href='Javascript:add_scr_t(\"C:\\\\a\\\\b.exe\")'>$YTK1599</a>")) << t;
  EXPECT_NE(t.find("add_scr_d(\"C:\\\\a\\\\b.exe\",\"64\")"), std::string::npos);
  size_t links = 0;
  for (size_t p = t.find("<a "); p != std::string::npos; p = t.find("<a ", p + 1)) ++links;
  EXPECT_EQ(links, 4u);
}

TEST_F(HTMLFileActionLinksTest, NothingToLink) {
  struct Row {
    const char* name;
    const char* file;
  } rows[] = {{"empty", ""}, {"blanks", "   "}, {"quotes and blanks", " '\"' \" "}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ytk::HTMLFileActionLinks(r.file, true, "32"), "");
  }
  ytk::HtmlLinksEnabled = false;
  EXPECT_EQ(ytk::HTMLFileActionLinks("C:\\a.exe", true, "32"), "");
}

TEST_F(HTMLFileActionLinksTest, NamesCannotLeaveTheirStrings) {
  struct Row {
    const char* name;
    const char* file;
    const char* arg;  // the script argument as written in the page
  } rows[] = {
      // The quotes go; the JavaScript string and the script's '...' literal stay closed.
      {"quotes", "C:\\a'); DeleteFile('C:\\x\".exe", "C:\\\\a); DeleteFile(C:\\\\x.exe"},
      // An entity would be decoded before the script runs and close the string.
      {"entity", "C:\\a&quot;);alert(1);//.exe", "C:\\\\a&amp;quot;);alert(1);//.exe"},
      {"markup", "C:\\<b>.exe", "C:\\\\&lt;b&gt;.exe"},
      // A lone backslash is doubled too, so it cannot escape the closing quote.
      {"backslash only", "\\", "\\\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string t = ytk::HTMLFileActionLinks(r.file, false, "32");
    EXPECT_NE(t.find(std::string("add_scr_k(\"") + r.arg + "\")'>"), std::string::npos) << t;
  }
}

TEST_F(HTMLFileActionLinksTest, WholeTextTranslated) {
  MarkingDictionary d;
  ytk::Ctx().Translate = &d;
  std::string t = ytk::HTMLFileActionLinks("C:\\a.exe", true, "32");
  EXPECT_EQ(t.find("$YTK"), std::string::npos) << t;
  EXPECT_TRUE(t.starts_with("<br><font size=-2>[0988]: ")) << t;
  EXPECT_NE(t.find(">[1599]</a>"), std::string::npos) << t;
}

TEST(HtmlEscape, MarkupCharacters) {
  EXPECT_EQ(ytk::HtmlEscape("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&#39;d");
  EXPECT_EQ(ytk::HtmlEscape(""), "");
}

}  // namespace
