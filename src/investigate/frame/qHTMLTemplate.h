// What every HTML report shares: the page head and body start, the script block that turns a
// system-check page into a cure-script builder, the links under report rows that call it, the
// recommended actions of the system-check page and opening a finished report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/report/qReportHelpers.h"
#include "engine/qAVKernel.h"

namespace ytk {

extern const std::vector<std::string> ReportHead;
extern const std::vector<std::string> ReportHeadUtf8;
// The head of a page whose bytes are in CodePage (65001: UTF-8, ReportHeadUtf8): it declares
// the character set of the bytes written, not that of the interface language, so the machine's
// texts on the page show in their own letters.
std::vector<std::string> ReportPageHead(uint32_t codePage);
extern const std::vector<std::string> ReportBodyStart;
// The script block, byte for byte: saved pages and the form and field names of the system-check
// page's boxes (ScriptForm.CureScript, FilesForm.FileList) depend on it.
extern const std::vector<std::string> ReportScript;

inline constexpr char HtmlReportTitle[] = "<H1 align=center>$YTK0870</H1>";
// The address the version line links to; a setting of the program.
extern std::string ProductWebAddress;
std::string HtmlReportVersionLine();
// Under the version line of a report written without administrator rights.
inline constexpr char HtmlNoAdminNotice[] = "<p align=center><font color=red><b>$YTK5510</b></font></p>";

// The links below are translated; a name from the machine goes in as ScriptLinkArg makes it,
// untrimmed. Empty while HtmlLinksEnabled is off, or for an empty name.
std::string HTMLDeleteFileLink(const std::string& fileName, const std::string& deleteKind);
std::string HTMLServiceLinks(const std::string& serviceName, bool driver);
// These four also appear in a manager's own report: they do not depend on HtmlLinksEnabled.
std::string HTMLBHORemovalLink(const std::string& clsid);
// Empty also for "\" and "/".
std::string HTMLClassRemovalLink(const std::string& clsid);
std::string HTMLDPFRemovalLink(const std::string& clsid);
// A link that adds Line to the cure script as it stands (percent-encoded, so no character of it
// reaches the page's markup); empty for an empty line.
std::string HTMLScriptLineLink(const std::string& line, int insMode);
// Empty unless root, key and value name are all given (a name of blanks is given). An entry of
// the 32-bit view (View kKeyWow64_32Key) gets a line that deletes the value in that view.
std::string HTMLRegValueLink(const std::string& root, const std::string& key, const std::string& valueName,
                             uint32_t view = 0);

// The action list of the system-check page, then the thread's report menu when it has items,
// then "<hr>".
std::string RecommendedActions(const std::vector<TScriptCmdDescr>& menu);
std::string RecommendedActions();  // with the calling thread's SysCheckMenu

// How a report is opened; tests replace it. Ask: a translated Yes/No question, true for Yes.
// Open: the shell verb and the file.
struct TReportShell {
  std::function<bool(const std::string& question)> Ask;
  std::function<void(const std::string& verb, const std::string& file)> Open;
};
TReportShell& ReportShell();
// The shell's own: the translated confirmation box and ShellExecute (Windows).
TReportShell PlatformReportShell();
// Opens the file in the browser (verb "opennew"); with Ask only after Yes to "$YTK0871".
void OpenReport(const std::string& fileName, bool ask);

}  // namespace ytk
