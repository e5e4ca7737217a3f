// The page's cure-script builder run by node against a fake document: how add_scr_line inserts,
// that a second click adds nothing, and that every link of a hostile name, decoded as a browser
// decodes it (the page's charset, the attribute's entities, the javascript: address
// percent-decoded), builds a script line whose literals the script language reads as that very
// name. Native only (node is a host program).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "investigate/frame/qHTMLTemplate.h"
#include "pascal/Lexer.h"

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

std::string Hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r;
  for (char c : bytes) {
    r.push_back(kHex[static_cast<uint8_t>(c) >> 4]);
    r.push_back(kHex[static_cast<uint8_t>(c) & 0xF]);
  }
  return r;
}

std::string Unhex(const std::string& hex) {
  std::string r;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) r.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return r;
}

// The page's script, a document with the two boxes preset, then each step: "js:" runs code,
// otherwise the step is the bytes of a link's attribute value, which is clicked as a browser
// clicks it: the bytes read in the page's charset, the character references decoded, tabs and
// line breaks dropped from the address, the address after "javascript:" percent-decoded (as
// UTF-8, which the URL parser encodes it in) and run. Gives the cure-script box, a line of "=",
// the file box, in the page's charset again; Title: the document's title afterwards. A page of
// another code page (Page) gives the boxes back in UTF-8.
std::string RunPage(const std::string& cure, const std::string& files, const std::vector<std::string>& steps,
                    int* status, std::string* title = nullptr, uint32_t page = AnsiCodePage()) {
  ytktest::TempDir dir;
  std::string js =
      "var dec = new TextDecoder(" + JsString(CodePageCharset(page)) +
      ");\n"
      "var back = {};\n"
      "for (var b = 255; b >= 0; --b) back[dec.decode(Uint8Array.of(b))] = b;\n"
      "function fromPage(hex) { return dec.decode(Buffer.from(hex, 'hex')); }\n" +
      (page == AnsiCodePage()
           ? std::string("function toPage(s) { var out = []; for (const ch of s) { if (!(ch in back)) throw 'not in "
                         "the charset: ' + ch.codePointAt(0); out.push(back[ch]); } return "
                         "Buffer.from(out).toString('hex'); }\n")
           : std::string("function toPage(s) { return Buffer.from(s, 'utf8').toString('hex'); }\n")) +
      "var document = {title: 'T', forms: {ScriptForm: {CureScript: {value: fromPage(" + JsString(Hex(cure)) +
      ")}}, FilesForm: {FileList: {value: fromPage(" + JsString(Hex(files)) +
      ")}}}};\n"
      "function attr(a) { return a.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);/g, function(m, r) {\n"
      "  if (r[0] == '#') return String.fromCodePoint(r[1] == 'x' || r[1] == 'X' ? parseInt(r.substr(2), 16) : "
      "parseInt(r.substr(1), 10));\n"
      "  var named = {amp: '&', lt: '<', gt: '>', quot: '\"', apos: \"'\"};\n"
      "  if (!(r in named)) throw 'unknown reference ' + m;\n"
      "  return named[r]; }); }\n"
      "function isHex(b) { return (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66); }\n"
      "function percentDecode(s) { var u = Buffer.from(s, 'utf8'), out = [];\n"
      "  for (var i = 0; i < u.length; ++i) {\n"
      "    if (u[i] == 0x25 && i + 2 < u.length && isHex(u[i + 1]) && isHex(u[i + 2])) {\n"
      "      out.push(parseInt(String.fromCharCode(u[i + 1], u[i + 2]), 16)); i += 2;\n"
      "    } else out.push(u[i]); }\n"
      "  return new TextDecoder('utf-8').decode(Buffer.from(out)); }\n"
      "function click(hex) { var h = attr(fromPage(hex)).replace(/[\\t\\n\\r]/g, '').replace(/^[\\x00-\\x20]+|[\\x00-\\x20]+$/g, '');\n"
      "  if (!/^javascript:/i.test(h)) throw 'no link'; eval(percentDecode(h.substr(11))); }\n";
  for (size_t i = 1; i + 1 < ReportScript.size(); ++i) js += ReportScript[i] + "\n";
  for (const std::string& s : steps) js += s.rfind("js:", 0) == 0 ? s.substr(3) + ";\n" : "click(" + JsString(Hex(s)) + ");\n";
  js += "process.stdout.write(toPage(document.forms.ScriptForm.CureScript.value) + '\\n' + "
        "toPage(document.forms.FilesForm.FileList.value) + '\\n' + Buffer.from(document.title).toString('hex'));\n";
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
  if (*status != 0) return out;
  const std::vector<std::string> parts = SplitText(out, "\n");
  if (parts.size() != 3) return out;
  if (title) *title = Unhex(parts[2]);
  return Unhex(parts[0]) + "\n=\n" + Unhex(parts[1]);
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

// A cure line as the script language reads it: the function called and its text literals.
struct TCureCall {
  std::string Function;
  std::vector<std::string> Texts;
  bool operator==(const TCureCall&) const = default;
};

TCureCall ReadCureLine(const std::string& line) {
  pas::Lexer lex(line);
  TCureCall c;
  for (pas::Token t = lex.Next(); t.kind != pas::Tok::End; t = lex.Next()) {
    if (t.kind == pas::Tok::Error) return {"lexer error: " + t.text, {}};
    if (t.kind == pas::Tok::Ident && c.Function.empty()) c.Function = t.text;
    if (t.kind == pas::Tok::String) c.Texts.push_back(t.text);
  }
  return c;
}

// The last link of a text that calls Function.
std::string LastHref(const std::string& links, const std::string& function) {
  const size_t a = links.rfind("href='Javascript:" + function + "(");
  if (a == std::string::npos) return {};
  return links.substr(a + 6, links.find('\'', a + 6) - a - 6);
}

TEST_F(PageScriptTest, EveryLinkOfAHostileNameNamesItExactly) {
  HtmlLinksEnabled = true;
  std::string longName = "C:\\";
  while (longName.size() < 296) longName += "%22'\"\\%25x";
  longName += ".exe";
  struct Row {
    const char* name;
    std::string file;
  } rows[] = {
      {"percent quote with script", "C:\\x%22+(document.title=%22PWNED%22)+%22.exe"},
      {"percent blank", "C:\\setup%20v2.exe"},
      {"percent apostrophe", "C:\\a%27);document.title=%27X%27;(%27.exe"},
      {"percent percent", "C:\\a%2522b.exe"},
      {"percent line break", "C:\\a%0Ab.exe"},
      {"apostrophe", "C:\\It's\\a.exe"},
      {"double quote", "C:\\x\".exe"},
      {"trailing backslash", "C:\\Dir\\"},
      {"script end tag", "C:\\</script><script>document.title='X'</script>.exe"},
      {"entities, key, hash, question mark", "C:\\a&quot;&#39;$YTK0018#b?c.exe"},
      {"control characters", "C:\\a\tb\r\nc\x01.exe"},
      // Windows keeps "YtkUpd" and "YtkUpd " apart; a trim would name the genuine twin.
      {"trailing blank", "C:\\YtkUpd "},
      {"leading blank", " YtkUpd"},
      {"blanks only", "  "},
      {"NUL at the end", std::string("YtkUpd\0", 7)},
      {"NUL in front", std::string("\0hidden", 7)},
      {"Cyrillic", ToAnsi("C:\\Программы\\вирус ё.exe")},
      {"300 characters", longName},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string& f = r.file;
    const std::string lit = PascalLiteralBody(f);
    const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
    const std::string fileLinks = HTMLFileActionLinks(f, &process, "64"), service = HTMLServiceLinks(f, false);
    ytk::Ctx().SysCheckMenu = {{"menu", " MenuCommand('" + lit + "');", 1}};
    const std::vector<std::string> steps = {
        LastHref(fileLinks, "add_scr_k"),
        LastHref(fileLinks, "add_scr_d"),
        LastHref(fileLinks, "add_scr_db"),
        LastHref(fileLinks, "add_scr_t"),
        LastHref(service, "add_scr_s1"),
        LastHref(service, "add_scr_s2"),
        LastHref(service, "add_scr_s3"),
        LastHref(service, "add_scr_s4"),
        LastHref(HTMLBHORemovalLink(f), "add_scr_bho"),
        LastHref(HTMLClassRemovalLink(f), "add_scr_clsid"),
        LastHref(HTMLDPFRemovalLink(f), "add_scr_dpf"),
        LastHref(HTMLRegValueLink("HKLM", f, f), "add_scr_drk"),
        LastHref(HTMLScriptLineLink(" LineCommand('" + lit + "');", 0), "add_scr_line_q"),
        LastHref(RecommendedActions(), "add_scr_line_q"),
    };
    ytk::Ctx().SysCheckMenu.clear();
    for (const std::string& s : steps) ASSERT_FALSE(s.empty());
    int status = 0;
    std::string title;
    const std::string out = RunPage("", "", steps, &status, &title);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(title, "T") << "a script ran in the page";
    std::vector<TCureCall> got;
    for (const std::string& line : SplitText(out.substr(0, out.find("\n=\n")), "\n"))
      if (line != "begin" && line != "end.") got.push_back(ReadCureLine(line));
    const std::vector<TCureCall> want = {
        // Lines after "begin" come in reverse order of their clicks.
        {"MenuCommand", {f}},
        {"RegKeyDel", {"HKLM", "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\" + f}},
        {"DelCLSID", {f}},
        {"DelBHO", {f}},
        {"SetServiceStart", {f}},
        {"DeleteService", {f}},
        {"StopService", {f}},
        {"TerminateProcess", {f, "2026-12-17 22:08:27.1234567"}},
        {"QuarantineFile", {f, ""}},
        // Then the lines before "end." in the order of their clicks.
        {"DeleteFile", {f, "64"}},
        {"BC_DeleteFile", {f}},
        {"BC_DeleteSvc", {f}},
        {"RegKeyParamDel", {"HKLM", f, f}},
        {"LineCommand", {f}},
    };
    ASSERT_EQ(got.size(), want.size()) << out;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].Function, want[i].Function) << i;
      EXPECT_EQ(got[i].Texts, want[i].Texts) << want[i].Function;
    }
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
    const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
    const std::string links = HTMLFileActionLinks(r.file, &process, "64");
    const std::vector<std::string> steps = {LastHref(links, "add_scr_k"), LastHref(links, "add_scr_d"),
                                            LastHref(links, "add_scr_t"), LastHref(links, "add_scr_k")};
    int status = 0;
    const std::string out = RunPage("", "", steps, &status);
    EXPECT_EQ(status, 0) << out;
    const std::string want = "begin\n TerminateProcess(876," + r.literal +
                             ",'2026-12-17 22:08:27.1234567');\n QuarantineFile(" + r.literal + ",'');\n DeleteFile(" +
                             r.literal + ",'64');\nend.";
    EXPECT_EQ(out.substr(0, out.find("\n=\n")), want);
    if (r.file == "C:\\a\\b.exe") {
      EXPECT_EQ(out.substr(out.find("\n=\n") + 3), r.file) << "the file box";
    }
  }
}

// Every identifier of a cure line, in order: a name that broke out of its literal shows up as
// a call of its own.
std::vector<std::string> Identifiers(const std::string& line) {
  pas::Lexer lex(line);
  std::vector<std::string> r;
  for (pas::Token t = lex.Next(); t.kind != pas::Tok::End && t.kind != pas::Tok::Error; t = lex.Next())
    if (t.kind == pas::Tok::Ident) r.push_back(t.text);
  return r;
}

// A value name on a double-byte system, in the page's own code page: a character whose second
// byte is a backslash once made "\u0027" an escape of the page's script, so the name closed
// its literal and called ExecuteFile (its arguments need no quote); others made the click fail
// or added a line break.
TEST_F(PageScriptTest, DoubleByteNamesStayInTheirLiteralOnTheirOwnPage) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Row {
    uint32_t page;
    std::string name;  // in the page's code page
    std::string utf8;  // the same name
  } rows[] = {
      {932, "ytkcheck\x95\x5Cu0027);ExecuteFile(#99#109#100,#32,1,0,false);//",
       "ytkcheck\xE8\xA1\xA8u0027);ExecuteFile(#99#109#100,#32,1,0,false);//"},
      {932, "\x83\x5C\\x", "\xE3\x82\xBD\\x"},
      {932, "\x95\x5Cn", "\xE8\xA1\xA8n"},
      {932, "\x83\x7C\x83\x60\x83\x5B\x83\x5D", "\xE3\x83\x9D\xE3\x83\x81\xE3\x82\xBC\xE3\x82\xBE"},
      {936, "a\x95\x5Cu0027);ExecuteFile(#99#109#100,#32,1,0,false);//",
       "a\xE6\x98\x9Eu0027);ExecuteFile(#99#109#100,#32,1,0,false);//"},
      {950, "\xA5\x5Cu0027);ExecuteFile(#99#109#100,#32,1,0,false);//",
       "\xE5\x8A\x9Fu0027);ExecuteFile(#99#109#100,#32,1,0,false);//"},
      {950, "\xA5\x5Cn\xA5\x7C", "\xE5\x8A\x9Fn\xE5\x9B\x9B"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.page) + " " + r.utf8);
    const std::string href = "Javascript:add_scr_drk(\"" + ScriptLinkArg("HKCU", r.page) + "\",\"" +
                             ScriptLinkArg(key, r.page) + "\",\"" + ScriptLinkArg(r.name, r.page) + "\")";
    int status = 0;
    const std::string out = RunPage("", "", {href}, &status, nullptr, r.page);
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> lines = SplitText(out.substr(0, out.find("\n=\n")), "\n");
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(Identifiers(lines[1]), std::vector<std::string>{"RegKeyParamDel"}) << lines[1];
    EXPECT_EQ(ReadCureLine(lines[1]).Texts, (std::vector<std::string>{"HKCU", key, r.utf8})) << lines[1];
  }
}

}  // namespace
}  // namespace ytk

#endif
