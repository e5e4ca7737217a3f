// The keylogger search over the modules of the own process.
#include <windows.h>

#include <memory>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {

namespace {

// Used both to clear the section when a search starts and to add its items, so the two have to
// stay the same.
constexpr char kKeyloggerSection[] = "KEYLOGGER";
constexpr int32_t kKeyloggerThreatKind = 5;

std::string OwnExePath() {
  return GetModuleFileNameN();
}

}  // namespace

void ReportKeyloggerModule(const TModuleInfo& module, const std::string& verdict) {
  const std::string& fileName = module.FileName;
  // A result of 0 drops the module before it is counted or logged. Without a FileSignCheck object
  // no module is filtered out.
  if (Ctx().FileSignCheck && Ctx().FileSignCheck->CheckFile(NormalizePath(fileName), true) == 0) return;
  ++KeyloggerFoundCount;
  // The hunter is asked by load address and size, not by name, so its run has to come before the
  // reports, as SearchKeylogger arranges.
  const std::string findings = KeyloggerHunterReport(module.Handle, module.Size);
  for (const auto& [text, level] : KeyloggerReportLines(fileName, verdict, findings)) AddToLog(text, level);
  // The score is wanted only for its log line here, so the result is dropped. Modules without
  // findings are not scored.
  if (!findings.empty()) KeyloggerProbability(fileName, true);
  if (!Ctx().VirFileList) Ctx().VirFileList = std::make_unique<TVirFileList>();
  Ctx().VirFileList->Add(fileName, verdict, kKeyloggerThreatKind, 0);
  Ctx().XMLLogger.AddLine(kKeyloggerSection, KeyloggerXmlItem(fileName, findings, FileInfoXmlAttrs(fileName, true)));
  if (QuarantineSuspicious)
    CopyToInfected(RemovalSettings(), fileName, "$YTK0726, A=" + findings, kQuarantineFolderName);
}

void CheckLoadedModule(const TModuleInfo& module, const TKeyloggerBase& base) {
  // The program's own file is skipped here as well, because the pass over the later module list
  // does not leave out the first entry.
  if (AnsiUpperCase(module.FileName) == AnsiUpperCase(OwnExePath())) return;
  HMODULE loaded = nullptr;
  // The flag leaves the reference count alone, so no FreeLibrary is owed. A module handle is its
  // load address, which allows the comparison with the listed one; a failed lookup counts as a
  // mismatch.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, NameToWide(module.FileName).c_str(), &loaded) ||
      reinterpret_cast<uintptr_t>(loaded) != module.Handle) {
    ReportKeyloggerModule(module, kVerdictOtherHandle);
    return;
  }
  const std::string verdict = KeyloggerFolderVerdict(module.FileName, base, DefaultPathEnv());
  if (!verdict.empty()) ReportKeyloggerModule(module, verdict);
}

bool SearchKeylogger() {
  // Cleared before the base is loaded, so a failed load leaves no items of an earlier search
  // behind.
  Ctx().XMLLogger.DeleteSection(kKeyloggerSection);
  TKeyloggerBase base(BaseFolder);
  if (!base.LoadBase()) return false;
  std::unique_ptr<TSysProcessInfo> processes;
  if (IsNTPlatform()) processes = std::make_unique<TPSAPIProcessInfo>();
  else processes = std::make_unique<TToolHelpProcessInfo>();
  std::vector<TModuleInfo> before, after;
  // Taken before the hunter runs, so that modules appearing during its run can be told from those
  // already present.
  processes->GetModuleList(before, GetCurrentProcessId());
  RunKeyloggerHunter();
  processes->GetModuleList(after, GetCurrentProcessId());
  // The first module is the program itself.
  for (size_t i = 1; i < before.size(); ++i) CheckLoadedModule(before[i], base);
  // A module replaced while the count stays the same is not seen here.
  if (after.size() != before.size()) {
    // With 40 modules before and 41 after, a path not in the first list is judged now; known paths
    // were judged above. Paths are compared exactly, including case.
    for (const TModuleInfo& m : after) {
      bool known = false;
      for (const TModuleInfo& b : before) known = known || b.FileName == m.FileName;
      if (!known) CheckLoadedModule(m, base);
    }
  }
  if (KeyloggerFoundCount > 0) AddToLog("$YTK0449", kLogInfo);
  // True means that the search ran to its end, not that nothing was found.
  return true;
}

}  // namespace ytk
