// Page template of the HTML reports.
#include "investigate/frame/qHTMLTemplate.h"

#include "core/registry/RegistryApi.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"

namespace ytk {

// A template, not a finished head: "$YTK9999" stands where ReportPageHead writes the character
// set.
const std::vector<std::string> ReportHead = {
    "<!-- saved from url=(0014)about:internet -->",
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">",
    "<HTML>",
    "<HEAD>",
    " <META http-equiv=Content-Type content=\"text/html; charset=$YTK9999\">",
    " <META http-equiv=\"nocache\">",
    "</HEAD>",
};

// The character set is fixed here, so ReportPageHead returns these lines without any replacement.
const std::vector<std::string> ReportHeadUtf8 = {
    "<HTML>",
    "<HEAD>",
    " <META http-equiv=Content-Type content=\"text/html; charset=utf-8\">",
    " <META http-equiv=\"nocache\">",
    "</HEAD>",
};

std::vector<std::string> ReportPageHead(uint32_t codePage) {
  if (codePage == 65001) return ReportHeadUtf8;
  std::vector<std::string> head = ReportHead;
  for (std::string& l : head) {
    const size_t k = l.find("$YTK9999");
    // The 8 is the length of "$YTK9999". The change is made in a copy, so ReportHead keeps its
    // placeholder for the next page, which may use another code page.
    if (k != std::string::npos) l.replace(k, 8, CodePageCharset(codePage));
  }
  return head;
}

const std::vector<std::string> ReportBodyStart = {"<BODY bgColor=\"#ffdfb7\">"};

// "\n" in these lines is the JavaScript escape, two characters.
const std::vector<std::string> ReportScript = {
      R"js(<script language="JavaScript">)js",
      R"js(function add_scr_line (s, InsMode) {)js",
      R"js( var szStr, szOldStr;)js",
      R"js( var InsPoz;)js",
      R"js( szStr    = document.forms.ScriptForm.CureScript.value;)js",
      R"js( szOldStr = szStr;)js",
      R"js( if (!(szStr.length > 5)))js",
      R"js(  szStr = "begin\nend.";)js",
      R"js( if (szStr.substr(0, 5).toLowerCase() != "begin"))js",
      R"js(  szStr = "begin\n" + szStr;)js",
      R"js( InsPoz = szStr.lastIndexOf("end.");)js",
      R"js( if (InsPoz < 5) {)js",
      R"js(  szStr = szStr + "\nend.";)js",
      R"js(  InsPoz = szStr.length-4;)js",
      R"js( })js",
      R"js( if (InsMode == 1))js",
      R"js(  InsPoz = 5;)js",
      R"js( if (!(szStr.indexOf(s) >= 5)) {)js",
      R"js(   var szStr1, szStr2;)js",
      R"js(   szStr1 = szStr.substr(0, InsPoz);)js",
      R"js(   szStr2 = szStr.substr(InsPoz);)js",
      R"js(   if  (InsMode == 0))js",
      R"js(    szStr2 =  "\n" + szStr2;)js",
      R"js(   else)js",
      R"js(    szStr1 =  szStr1 + "\n";)js",
      R"js(   szStr  = szStr1 + s +  szStr2;)js",
      R"js( })js",
      R"js( if (szStr != szOldStr))js",
      R"js(  document.forms.ScriptForm.CureScript.value = szStr;)js",
      R"js(})js",
      R"js(function add_f_line (s) {)js",
      R"js( var szStr;)js",
      R"js( szStr = document.forms.FilesForm.FileList.value;)js",
      R"js( if (szStr.length > 0))js",
      R"js(  szStr = szStr  + "\n";)js",
      R"js( if (szStr.indexOf(s) == -1))js",
      R"js(  document.forms.FilesForm.FileList.value =  szStr + s;)js",
      R"js(})js",
      R"js(function add_scr_d (s, s1) {)js",
      R"js( if (s1 == void 0))js",
      R"js(  add_scr_line(" DeleteFile('"+s+"');", 0);)js",
      R"js( else)js",
      R"js(  add_scr_line(" DeleteFile('"+s+"','"+s1+"');", 0);)js",
      R"js(})js",
      R"js(function add_scr_drk (s1, s2, s3) {)js",
      R"js( add_scr_line(" RegKeyParamDel('"+s1+"','"+s2+"','"+s3+"');", 0);)js",
      R"js(})js",
      R"js(function add_scr_bho (s) {)js",
      R"js( add_scr_line(" DelBHO('"+s+"');", 1);)js",
      R"js(})js",
      R"js(function add_scr_clsid (s) {)js",
      R"js( add_scr_line(" DelCLSID('"+s+"');", 1);)js",
      R"js(})js",
      R"js(function add_scr_dpf (s) {)js",
      R"js( add_scr_line(" RegKeyDel('HKLM','SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\"+s+"');", 1);)js",
      R"js(})js",
      R"js(function add_scr_s1 (s) {)js",
      R"js( add_scr_line(" StopService('"+s+"');", 1);)js",
      R"js(})js",
      R"js(function add_scr_s2 (s) {)js",
      R"js( add_scr_line(" DeleteService('"+s+"');", 1);)js",
      R"js(})js",
      R"js(function add_scr_s3 (s) {)js",
      R"js( add_scr_line(" SetServiceStart('"+s+"', 4);", 1);)js",
      R"js(})js",
      R"js(function add_scr_s4 (s) {)js",
      R"js( add_scr_line(" BC_DeleteSvc('"+s+"');", 0);)js",
      R"js(})js",
      R"js(function add_scr_db (s) {)js",
      R"js( add_scr_line(" BC_DeleteFile('"+s+"');", 0);)js",
      R"js(})js",
      R"js(function add_scr_k (s) {)js",
      R"js( add_scr_line(" QuarantineFile('"+s+"','');",1);)js",
      R"js( add_f_line(s);)js",
      R"js(})js",
      R"js(function add_scr_t (s, p, t) {)js",
      R"js( if (p == void 0))js",
      R"js(  add_scr_line(" TerminateProcessByName('"+s+"');",1);)js",
      R"js( else)js",
      R"js(  add_scr_line(" TerminateProcess("+p+",'"+s+"','"+t+"');",1);)js",
      R"js( add_f_line(s);)js",
      R"js(})js",
      R"js(function add_scr_line_q (s, InsMode) {)js",
      R"js( add_scr_line(unescape(s),InsMode);)js",
      R"js(})js",
      R"js(</script>)js",
};

std::string ProductWebAddress = "https://ytk-project.invalid/";

std::string HtmlReportVersionLine() {
  // Escaped once for both uses below, the quoted href and the visible text, since the address is a
  // variable that can be changed.
  const std::string a = HtmlEscape(ProductWebAddress);
  return "<p align=center>YTK 4.43 <a href=\"" + a + "\" target=\"_blank\">" + a + "</a></p>";
}

namespace {

constexpr char kLinkStart[] = "<br><font size=-2>";

// One identifier link: "\" and "/" alone name no key.
std::string IdLink(const std::string& id, const char* function, bool refuseSeparators) {
  // The trimmed copy serves only the separator test; the link itself carries the identifier
  // untrimmed.
  const std::string t = Trim(id);
  if (refuseSeparators && (t == "\\" || t == "/")) return {};
  const std::string c = ScriptLinkArg(id);
  if (c.empty()) return {};
  return TranslateFormat(std::string(kLinkStart) + " <a href='Javascript:" + function + "(\"%s\")'>$YTK7704</a>", {c});
}

}  // namespace

std::string HTMLDeleteFileLink(const std::string& fileName, const std::string& deleteKind) {
  if (!HtmlLinksEnabled) return {};
  const std::string p = ScriptLinkArg(fileName);
  if (p.empty()) return {};
  // The second argument is written even when the kind is empty. In the page's add_scr_d an empty
  // string is not void 0, so the line added is always the two-argument DeleteFile('...','...').
  return TranslateFormat("<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_d(\"%s\",\"%s\")'>$YTK7704</a>",
                         {p, ScriptLinkArg(deleteKind)});
}

std::string HTMLServiceLinks(const std::string& serviceName, bool driver) {
  if (!HtmlLinksEnabled) return {};
  const std::string n = ScriptLinkArg(serviceName);
  if (n.empty()) return {};
  // The same name fills all four placeholders, so the list of values must grow with the links. In
  // order they add StopService, DeleteService, SetServiceStart with 4, and BC_DeleteSvc; the
  // driver flag changes only the label in front.
  return TranslateFormat(std::string(kLinkStart) + (driver ? "$YTK1603: " : "$YTK0998: ") +
                             "<a href='Javascript:add_scr_s1(\"%s\")'>$YTK1602</a>, "
                             " <a href='Javascript:add_scr_s2(\"%s\")'>$YTK7704</a>, "
                             " <a href='Javascript:add_scr_s3(\"%s\")'>$YTK1601</a>, "
                             " <a href='Javascript:add_scr_s4(\"%s\")'>$YTK1094</a>",
                         {n, n, n, n});
}

std::string HTMLBHORemovalLink(const std::string& clsid) { return IdLink(clsid, "add_scr_bho", false); }
std::string HTMLClassRemovalLink(const std::string& clsid) { return IdLink(clsid, "add_scr_clsid", true); }
// Separators are refused because add_scr_dpf appends the identifier to the "Distribution Units\"
// path: a lone "\" would make the RegKeyDel line name the parent key instead of one entry under
// it.
std::string HTMLDPFRemovalLink(const std::string& clsid) { return IdLink(clsid, "add_scr_dpf", true); }

std::string HTMLRegValueLink(const std::string& root, const std::string& key, const std::string& valueName,
                             uint32_t view) {
  // These encoded forms decide whether there is a link at all, but only the native branch prints
  // them. The 32-bit branch starts again from the raw texts, because HTMLScriptLineLink encodes
  // the finished line itself and would otherwise encode them twice.
  const std::string r = ScriptLinkArg(root), k = ScriptLinkArg(key), v = ScriptLinkArg(valueName);
  if (r.empty() || k.empty() || v.empty()) return {};
  // The page's own function knows no view: the whole line, with the view as its last argument.
  if ((view & kKeyWow64Res) == kKeyWow64_32Key)
    return HTMLScriptLineLink(" RegKeyParamDel('" + PascalLiteralBody(root) + "','" + PascalLiteralBody(key) +
                                  "','" + PascalLiteralBody(valueName) + "', KEY_WOW64_32KEY);",
                              0);
  // Here the page builds the line: add_scr_drk joins the three arguments into
  // RegKeyParamDel('root','key','value'); and adds it with mode 0.
  return TranslateFormat(
      std::string(kLinkStart) + " <a href='Javascript:add_scr_drk(\"%s\",\"%s\",\"%s\")'>$YTK7704</a>", {r, k, v});
}

namespace {

// One fixed entry of the action list, printed by RecommendedActions as a link that puts Line into
// the cure script box.
struct TAction {
  // Must be true for a line that contains quotes: the link sits in a single-quoted href and its
  // argument in double quotes, so a raw quote would end one of them early. Such a line goes
  // through add_scr_line_q, the others straight to add_scr_line.
  bool Encoded;
  const char* Line;
  // The InsMode of the page's add_scr_line. With 1 the line goes directly after "begin", so the
  // latest click comes first; with 0 it goes before the last "end.", so clicks keep their order.
  // Clicking X and then Y gives begin, Y, X, end. in mode 1 and begin, X, Y, end. in mode 0.
  int Mode;
  const char* Caption;
};

// The order here is the order on the page. Lines without quotes may stay unencoded; a new one with
// a quote or other markup character needs Encoded set.
constexpr TAction kActions[] = {
    {false, "SearchRootkit(true, true);", 1, "$YTK0499"},
    {false, "SetYTKGuardStatus(True);", 1, "$YTK6215"},
    {false, "SetYTKPMStatus(True);", 1, "$YTK1319"},
    {false, "BC_ImportDeletedList;", 0, "$YTK0011"},
    {false, "BC_ImportAll;", 0, "$YTK1747"},
    {false, "ExecuteSysClean;", 0, "$YTK1144"},
    {true, "ExecuteWizard('TSW',2,3,true);", 0, "$YTK7703"},
    {false, "BC_Activate;", 0, "$YTK0010"},
    {false, "RebootWindows(true);", 0, "$YTK0703"},
    {true, "QuarantineFile('','');", 1, "$YTK0162"},
    {true, "BC_QrFile('');", 1, "$YTK1164"},
    {true, "DeleteFile('');", 1, "$YTK0161"},
    {true, "DelCLSID('');", 1, "$YTK0160"},
};

// A whole script line as the argument of add_scr_line_q, which unescape()s it: its "%" as
// "%25" for unescape(), then the layers of every link argument. The characters the "\uXXXX"
// escapes stand for pass unescape() as they are.
std::string UnescapeLinkArg(const std::string& line) {
  std::string r;
  r.reserve(line.size());
  // Without this a line holding "%41" would leave unescape() as "A"; written as "%2541" it comes
  // back as "%41". It has to precede JsLinkString so that it touches only the line's own percent
  // signs, not anything that call adds.
  for (char c : line) r += c == '%' ? std::string("%25") : std::string(1, c);
  return JsLinkString(r);
}

// Only the line is encoded here. The caption goes into the markup as given, so the caller must
// translate it first and escape it if it comes from outside the program.
std::string EncodedItem(const std::string& line, int mode, const std::string& caption) {
  return "<li><a href='Javascript:add_scr_line_q(\"" + UnescapeLinkArg(line) + "\", " + std::to_string(mode) +
         ")'>" + caption + "</a><br>";
}

}  // namespace

std::string HTMLScriptLineLink(const std::string& line, int insMode) {
  // Trimming is for this test only: blanks alone give no link, while the leading space that
  // HTMLRegValueLink puts before its command is kept and indents it in the script.
  if (Trim(line).empty()) return {};
  return TranslateStr(std::string(kLinkStart) + " <a href='Javascript:add_scr_line_q(\"" + UnescapeLinkArg(line) +
                      "\", " + std::to_string(insMode) + ")'>$YTK7704</a>");
}

std::string RecommendedActions(const std::vector<TScriptCmdDescr>& menu) {
  std::string r = "<ul>";
  // Quoted lines take the EncodedItem path and get their caption translated on the spot; the plain
  // ones are written with the message key still in place.
  for (const TAction& a : kActions) {
    if (a.Encoded)
      r += EncodedItem(a.Line, a.Mode, TranslateStr(a.Caption));
    else
      r += std::string("<li><a href='Javascript:add_scr_line(\"") + a.Line + "\", " + std::to_string(a.Mode) +
           ")'>" + a.Caption + "</a>" + "<br>";
  }
  r += "</ul>";
  // The heading and its list are written together or not at all, so an empty menu leaves no bare
  // heading before the closing rule.
  if (!menu.empty()) {
    r += TranslateStr("$YTK0229:<ul>");
    // A script's caption may hold message keys; translated, then escaped, so it cannot change
    // the page.
    for (const TScriptCmdDescr& d : menu) r += EncodedItem(d.Command, d.InsertMode, HtmlEscape(TranslateStr(d.Caption)));
    r += "</ul>";
  }
  return r + "<hr>";
}

std::string RecommendedActions() { return RecommendedActions(Ctx().SysCheckMenu); }

#ifndef _WIN32
// No shell natively: nothing is asked (so nothing opens after a question) and nothing opens.
TReportShell PlatformReportShell() { return {}; }
#endif

TReportShell& ReportShell() {
  // Built on the first call and handed out by reference, so a function assigned to Ask or Open
  // through it stays in force for every later OpenReport.
  static TReportShell shell = PlatformReportShell();
  return shell;
}

void OpenReport(const std::string& fileName, bool ask) {
  TReportShell& s = ReportShell();
  // When a question is wanted but Ask is not set, the answer counts as No and nothing opens. With
  // ask false, Ask is not consulted.
  if (ask && !(s.Ask && s.Ask(TranslateStr("$YTK0871")))) return;
  // Open may be unset, as it is natively; calling an empty std::function would throw, so the
  // report is then simply left unopened.
  if (s.Open) s.Open("opennew", fileName);
}

}  // namespace ytk
