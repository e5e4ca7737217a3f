// The report shell of Windows: the program's confirmation box and the shell's "opennew" verb.
#include <windows.h>
#include <shellapi.h>

#include "core/text/qText.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

TReportShell PlatformReportShell() {
  TReportShell s;
  s.Ask = [](const std::string& question) {
    return forms::TransMessageDlg(question, forms::mtConfirmation, forms::mbYesNo, 0) == forms::mrYes;
  };
  s.Open = [](const std::string& verb, const std::string& file) {
    ShellExecuteW(nullptr, NameToWide(verb).c_str(), NameToWide(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  return s;
}

}  // namespace ytk
