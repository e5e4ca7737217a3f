// The network, XML report and quarantine family of the script library. The lists and the filter
// masks need no system; what reaches the network or the files is qScriptNetworkWin.cpp.
#include "script/qUserScripting.h"
#include "pascal/StdLib.h"

#include "core/qLogSystem.h"
#include "core/qPathHelpers.h"
#include "core/qReportHelpers.h"
#include "core/qText.h"
#include "engine/qAVKernel.h"
#include "investigate/uAutoQurantine.h"

namespace ytk {

#ifdef _WIN32
void CallNetworkFunctionWin(TYtkUserScript& script, pascal::HostCall& c);  // qScriptNetworkWin.cpp
#endif

void TYtkUserScript::CallNetworkFunction(pascal::HostCall& c) {
  const std::string& n = c.name;
  auto& a = c.args;
  if (n == "ADDDATATOXML") {
    XMLDataList.push_back(a[0].AsString());  // the script supplies well-formed XML
  } else if (n == "CLEARXMLDATA") {
    XMLDataList.clear();
  } else if (n == "CLEARXMLFILEINFO") {
    XMLFileInfoList.clear();
  } else if (n == "XMLSTR") {
    c.result = pascal::Value(XmlEscape(a[0].AsString()));
  } else if (n == "EXECUTEAUTOQUARANTINE") {
    ScriptLog("$YTK0190");
    // Whatever a manager raises ends the procedure, not the script.
    try {
      if (RunAutoQuarantine()) ScriptLog("$YTK0040");
    } catch (const std::exception& ex) {
      AddToDebugLog(std::string("ExecuteAutoQuarantine: ") + ex.what());
    } catch (...) {
      AddToDebugLog("ExecuteAutoQuarantine: unknown error");
    }
  } else if (n == "CLEARQUARANTINEFILTER") {
    QuarantineFilterList.clear();
  } else if (n == "ADDQUARANTINEFILTER") {
    const std::string mask = AnsiLowerCase(ExpandFolderMacros(a[0].AsString()));
    AddToDebugLog("AddToQuarantineFilter.Add " + mask);
    QuarantineFilterList.push_back(mask);
  } else {
#ifdef _WIN32
    CallNetworkFunctionWin(*this, c);
#else
    throw pascal::ScriptError(n + " is not available in this build");
#endif
  }
}

}  // namespace ytk
