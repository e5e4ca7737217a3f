// The report shell of Windows: the program's confirmation box, and the report handed to the
// desktop's shell or the machine's own program for it, never to a verb the user's classes name.
#include <windows.h>

#include "core/system/qDocumentOpen.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

TReportShell PlatformReportShell() {
  TReportShell s;
  s.Ask = [](const std::string& question) {
    return forms::TransMessageDlg(question, forms::mtConfirmation, forms::mbYesNo, 0) == forms::mrYes;
  };
  s.Open = [](const std::string& verb, const std::string& file) { OpenDocumentForTechnician(file, verb); };
  return s;
}

}  // namespace ytk
