// The scripts' reports of suspicious files.
#include <exception>
#include <vector>

#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rules/qScriptRuns.h"

namespace ytk {

bool AddEvAlarmByName(const std::string& name, const std::string& virus, const std::string& fileList) {
  try {
    const std::string file = NormalizePath(name);
    if (file.empty() || !DefaultPathEnv().FileExists(file)) return false;
    EngineContext& ctx = Ctx();
    if (ctx.FileSignCheck && ctx.FileSignCheck->CheckFile(file, true) == 0) return false;
    std::string remark;
    std::string masks;
    for (char c : fileList)
      if (c != ' ') masks += c;
    if (!masks.empty() && MatchesMaskList(ExtractFileName(file), SplitText(masks, ","))) remark = " ($YTK0194)";
    const std::string text = " $YTK1155 " + virus + remark;
    AddToLog(">>> " + file + text, kLogWarning);
    if (ctx.VirFileList) ctx.VirFileList->Add(file, text, 3, 0);
    if (QuarantineSuspicious) CopyToInfected(RemovalSettings(), file, text, kQuarantineFolderName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool AddEvAlarmByCLSID(const std::string& clsid, const std::string& virus, const std::string& fileList) {
  try {
    const std::string file = GetCLSIDFileName(clsid, 1);
    if (file.empty()) return false;
    return AddEvAlarmByName(NormalizePath(file), virus, fileList);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ytk
