// The network, XML report and quarantine family of the script library. The lists and the filter
// masks need no system; what reaches the network or the files is qScriptNetworkWin.cpp.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "pascal/StdLib.h"

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "investigate/quarantine/uAutoQurantine.h"

namespace ytk {

void LibAddDataToXML(TYtkUserScript&, pas::HostCall& c) {
  XMLDataList.push_back(c.args[0].AsString());  // the script supplies well-formed XML
}

void LibClearXMLData(TYtkUserScript&, pas::HostCall&) { XMLDataList.clear(); }

void LibClearXMLFileInfo(TYtkUserScript&, pas::HostCall&) { XMLFileInfoList.clear(); }

void LibXMLStr(TYtkUserScript&, pas::HostCall& c) { c.result = pas::Value(XmlEscape(c.args[0].AsString())); }

void LibExecuteAutoQuarantine(TYtkUserScript& s, pas::HostCall&) {
  s.ScriptLog("$YTK0190");
  // Whatever a manager raises ends the procedure, not the script.
  try {
    if (RunAutoQuarantine()) s.ScriptLog("$YTK0040");
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("ExecuteAutoQuarantine: ") + ex.what());
  } catch (...) {
    AddToDebugLog("ExecuteAutoQuarantine: unknown error");
  }
}

void LibClearQuarantineFilter(TYtkUserScript&, pas::HostCall&) { RemovalSettings().QuarantineFilterList.clear(); }

void LibAddQuarantineFilter(TYtkUserScript&, pas::HostCall& c) {
  const std::string mask = AnsiLowerCase(ExpandFolderMacros(c.args[0].AsString()));
  AddToDebugLog("AddToQuarantineFilter.Add " + mask);
  RemovalSettings().QuarantineFilterList.push_back(mask);
}

}  // namespace ytk
