// The keyboard-hook modules manager's list.
#include "investigate/processes/uKeyloggerManager.h"

#include <cmath>
#include <cstdio>

#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/keyloggers/qKeyloggerSearch.h"

namespace ytk {

// Finds modules in the program's own process that look out of place. RefreshList reads the module
// list, runs the hunter and reads the list again. Judge tests the modules of the first list, while
// those that appeared only in the second go straight to Add. Add stores the normalized path,
// translated reason, check result, score and hunter report together, so the display and quarantine
// code works from Items alone. Both snapshots are taken before the first Add, so each report is
// requested after the hunter has run.
void TKeyloggerModel::Add(const TModuleInfo& m, const char* reasonKey) {
  TKeyloggerInfo e;
  e.File = NormalizePath(m.FileName);
  e.Reason = TranslateStr(reasonKey);
  e.CheckResult = Sources.CheckFile(e.File);
  e.Probability = Sources.Probability(e.File);
  e.HunterReport = Sources.HunterReport(m.Handle, m.Size);
  Items.push_back(std::move(e));
}

// Gives a module at most one row. The program's own file is skipped regardless of case, then a
// mismatch between path and mapped image is reported, and only a matching image goes on to the
// folder test, where an empty verdict means no row.
void TKeyloggerModel::Judge(const TModuleInfo& m) {
  if (AnsiUpperCase(m.FileName) == AnsiUpperCase(Sources.OwnExe())) return;
  if (!Sources.SameImage(m.FileName, m.Handle)) {
    Add(m, kVerdictOtherHandle);
    return;
  }
  const std::string verdict = KeyloggerFolderVerdict(m.FileName, Sources.Base(), Sources.Paths());
  if (!verdict.empty()) Add(m, verdict.c_str());
}

void TKeyloggerModel::RefreshList() {
  Items.clear();
  // The old rows are already gone, so a failed load leaves an empty list.
  if (!Sources.LoadBases()) return;
  std::vector<TModuleInfo> before, after;
  Sources.OwnModules(before);
  Sources.RunHunter();
  Sources.OwnModules(after);
  // The first module is the program itself.
  for (size_t i = 1; i < before.size(); ++i) Judge(before[i]);
  if (after.size() == before.size()) return;
  // Names are compared exactly as both snapshots give them. A newcomer is listed whatever its
  // folder or image, since its appearance during the run is the reason itself.
  for (const TModuleInfo& m : after) {
    bool known = false;
    for (const TModuleInfo& b : before) known = known || b.FileName == m.FileName;
    if (!known) Add(m, "$YTK0933");
  }
}

// Example: 12.25 is scaled to 122.5, rounded to 123 and printed as 12.3, which becomes "12,3%" for
// a user with a decimal comma. A negative value gives one of two texts, depending on whether the
// scoring profile is loaded.
std::string TKeyloggerModel::ScoreText(double probability) const {
  // No number for a module without a score: "-1%" reads as a score.
  if (probability < 0) return TranslateStr(Sources.ScoreProfileLoaded() ? "$YTK3313" : "$YTK3312");
  char b[64];
  // Halves round away from zero, as the user reads a score.
  std::snprintf(b, sizeof b, "%.1f", std::round(probability * 10) / 10);
  std::string t = b;
  for (char& c : t)
    if (c == '.') c = Sources.DecimalSeparator();
  return t + "%";
}

std::string TKeyloggerModel::CellText(int32_t index, int32_t column) const {
  if (index < 0 || index >= Count()) return {};
  const TKeyloggerInfo& e = Items[index];
  switch (column) {
    case 0: return Trim(e.File);
    case 1: return e.Reason;
    case 2: return ScoreText(e.Probability);
    case 3: return e.HunterReport;
    default: return {};
  }
}

void TKeyloggerModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  list.push_back(std::string("<TR ") + HtmlHeaderRowAttrs + ">" + HtmlHeaderCell + "$YTK0307" + HtmlHeaderCell +
                 "$YTK0581" + HtmlHeaderCell + "$YTK0496");
  int32_t trusted = 0;
  for (const TKeyloggerInfo& e : Items) {
    // Counted before the filter, so the footer covers skipped rows too.
    if (e.CheckResult == 0) ++trusted;
    if (onlySuspicious && e.CheckResult == 0) continue;
    list.push_back(std::string("<TR bgColor=") + (e.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal) + "><TD>" +
                   HtmlEscape(e.File) + "<TD>" + HtmlEscape(e.Reason) + "<TD>" + ScoreText(e.Probability));
  }
  list.push_back(HtmlFooterRow(7, "$YTK0541", Count(), trusted));
  list.push_back("</TABLE>");
  // Translates the header and footer keys. The reasons were already translated when Add stored
  // them.
  TranslateStrings(&list);
}

// Takes every row whose result is not 0, so files that could not be checked (-1) are copied as
// well.
void TKeyloggerModel::QuarantineUnknown() {
  for (const TKeyloggerInfo& e : Items)
    if (e.CheckResult != 0) Sources.CopyToQuarantine(e.File, "$YTK0973", "Quarantine");
}

}  // namespace ytk
