// The process manager's list.
#include "investigate/processes/uProcessView.h"

#include <algorithm>
#include <exception>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/files/qFileNames.h"
#include "core/system/qPathHelpers.h"
#include "engine/drivers/qDriverProtocol.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"

namespace ytk {

// The first source to name an id wins, so the order of calls gives Hidden its meaning: an id
// already merged with level 1 keeps that level and its text when a later source reports it with 3.
void MergeProcessSource(std::vector<TMergedProcess>& list, const TNativeProcessList& source, int32_t hidden) {
  for (const TNativeProcess& p : source) {
    const bool known =
        std::any_of(list.begin(), list.end(), [&](const TMergedProcess& m) { return m.Pid == p.Pid; });
    if (known) continue;
    std::string t = Trim(p.Text);
    // Text made of blanks alone is kept as it came.
    list.push_back({p.Pid, t.empty() ? p.Text : t, hidden});
  }
}

namespace {

// Negative, 0 or positive as A sorts before, with or after B in Column; 0 for other columns.
int CompareProcessInfo(const TProcessFileInfo& a, const TProcessFileInfo& b, int32_t column) {
  // Texts compare without regard to case; the MD5 column below compares exactly.
  auto text = [](const std::string& x, const std::string& y) { return AnsiLowerCase(x).compare(AnsiLowerCase(y)); };
  switch (column) {
    case 0: return text(a.Name, b.Name);
    case 1:
      // The same column serves both lists: modules differ by load address, and rows with equal
      // handles fall back to the process id.
      if (a.Handle != b.Handle) return a.Handle < b.Handle ? -1 : 1;
      return a.PID < b.PID ? -1 : a.PID > b.PID ? 1 : 0;
    case 2: return text(a.Descr, b.Descr);
    case 3: return text(a.LegalCopyright, b.LegalCopyright);
    case 4: return a.MD5.compare(b.MD5);
    case 5: return text(a.File, b.File);
    default: return 0;
  }
}

}  // namespace

// Columns above 5 leave the order untouched, so hidden level, command line and bitness do not
// sort. The work grows with the square of the length: 300 rows take 44850 comparisons. Equal rows
// may change places.
void SortProcessInfo(TProcessInfoArray& list, int32_t column) {
  if (column < 0 || column > 5) return;
  // Each position against every later one, swapped when greater.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (CompareProcessInfo(list[i], list[j], column) > 0) std::swap(list[i], list[j]);
}

void CreateProcessListByPM(TNativeProcessList& list) {
  list.clear();
  AddToDebugLog("CPL-PM [1]");
  TYTKDriverRK* d = Ctx().DriverRK;
  // Without a ready driver the list stays empty, which the merge in RefreshList takes as a source
  // with nothing to add.
  if (!d || !d->IsDriverReady()) return;
  try {
    d->RegisterClient();
    std::string table;
    if (!d->GetProcessTable(table)) return;
    for (const driverv1::TPMProcess& p : driverv1::ReadProcessTable(ByteView(table))) {
      std::string text = Trim(p.Name);
      const std::string path = d->GetProcessPath(p.Index);
      // The longer text wins, as it tells more: the path "C:\Windows\System32\lsass.exe" replaces
      // the name "lsass.exe", while an empty path leaves the name in place.
      if (path.size() > text.size()) text = path;
      list.push_back({text, p.Pid});
    }
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("CreateProcessListByPM: ") + ex.what());
  }
}

// Reads the table anew, because the driver is given the entry's index as well as the id, and an
// index from an older table could belong to another process. False also covers a missing driver
// and an id not found.
bool KillProcessByPM(uint32_t pid) {
  TYTKDriverRK* d = Ctx().DriverRK;
  if (!d || !d->IsDriverReady()) return false;
  try {
    d->RegisterClient();
    std::string table;
    if (!d->GetProcessTable(table)) return false;
    for (const driverv1::TPMProcess& p : driverv1::ReadProcessTable(ByteView(table)))
      if (p.Pid == pid) return d->KillProcess(p.Index, pid);
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("KillProcessByPM: ") + ex.what());
  }
  return false;
}

// Rebuilds the list from its sources, the ordinary one first and the driver last, then reads the
// facts for each process. Row indexes taken before the call no longer hold.
void TProcessModel::RefreshList() {
  Processes.clear();
  TqProgress* progress = ThreadCtx().Progress.get();
  if (progress) progress->AddMax(4);
  std::vector<TMergedProcess> merged;
  std::vector<TProcessInfo> ordinary;
  Sources.Ordinary(ordinary);
  for (const TProcessInfo& p : ordinary) {
    const bool known =
        std::any_of(merged.begin(), merged.end(), [&](const TMergedProcess& m) { return m.Pid == p.PID; });
    if (!known) merged.push_back({p.PID, p.ExeFileName, 0});
  }
  if (progress) progress->Step(1);
  if (Sources.IsNT()) {
    // Each source's failure leaves its list empty or partial: the merge takes what there is.
    TNativeProcessList l;
    Sources.Native(l);
    MergeProcessSource(merged, l, 1);
    if (progress) progress->Step(1);
    l.clear();
    Sources.Unhooked(l);
    MergeProcessSource(merged, l, 2);
    if (progress) progress->Step(1);
    l.clear();
    Sources.Hidden(l);
    MergeProcessSource(merged, l, 3);
    l.clear();
    Sources.ByDriver(l);
    MergeProcessSource(merged, l, 3);
    if (progress) progress->Step(1);
  }
  if (progress) progress->AddMax(static_cast<int32_t>(merged.size()));
  Processes.resize(merged.size());
  for (size_t i = 0; i < merged.size(); ++i) {
    if (progress) progress->Step(1);
    TProcessFileInfo& r = Processes[i];
    r.Name = ExtractFileName(merged[i].Path);
    r.PID = merged[i].Pid;
    // Image keeps the path as the source gave it, and File is the resolved one; IsListedProcess
    // needs both to recognise the process later.
    r.Image = Trim(merged[i].Path);
    r.File = Sources.ResolveFile(r.Image);
    r.CmdLine = Sources.CommandLine(r.PID);
    r.Started = Sources.Started(r.PID);
    r.Hidden = merged[i].Hidden;
    // Any answer other than 1 counts as not Wow64, so CellText shows "x64" for it.
    r.Wow64 = Sources.Wow64(r.PID) == 1 ? 1 : 0;
    ReadFacts(r, "??");
  }
  SortProcessInfo(Processes, SortColumn);
}

// Fills the texts, hash and check result from the cache, or reads them and remembers them.
// Processes and modules share the cache, so a library loaded by fifty processes need not be hashed
// fifty times.
void TProcessModel::ReadFacts(TProcessFileInfo& r, const char* unread) {
  const std::string key = AnsiLowerCase(r.File);
  auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const TProcessFileInfo& c) { return c.File == key; });
  if (hit != cache_.end()) {
    r.Descr = hit->Descr;
    r.LegalCopyright = hit->LegalCopyright;
    r.CheckResult = hit->CheckResult;
    r.MD5 = hit->MD5;
    return;
  }
  // A 64-bit program has no file-system redirection to switch off: the path is the real one.
  Sources.VersionTexts(r.File, r.Descr, r.LegalCopyright);
  r.MD5 = CalcMD5 ? Sources.MD5(r.File) : unread;
  // -1 stands for not checked. The reports test only for 0, so such a file counts as not trusted.
  r.CheckResult = CheckFiles ? Sources.CheckFile(r.File) : -1;
  // The catalog is asked only when the check has not already given 0, and it can only improve the
  // result.
  if (CheckWinTrust && r.CheckResult != 0 && Sources.InCatalog(r.File)) r.CheckResult = 0;
  if (r.Handle == 0 && r.PID == 4) r.CheckResult = 0;  // the System process
  // Once the cache is full nothing is dropped; further files are read afresh each time.
  if (cache_.size() <= kCacheLimit) {
    TProcessFileInfo c = r;
    // Stored in lower case because the search above compares with a lower-cased path.
    c.File = key;
    cache_.push_back(std::move(c));
  }
}

bool TProcessModel::IsListedProcess(const TProcessFileInfo& row, const TProcessNow& now) {
  // An empty image now means there is nothing to match. A known start time must agree exactly,
  // since a reused id comes with a different one.
  if (now.Image.empty() || (!row.Started.empty() && now.Started != row.Started)) return false;
  // A source that could not read the image ("?") gave the id, and its start time decides alone.
  if (row.Image.empty() || row.Image == "?") return !row.Started.empty();
  // A bare name such as "svchost.exe" has no folder to compare, so only the file names are
  // matched; otherwise the full resolved paths must agree.
  if (row.Image.find_first_of("\\/:") == std::string::npos)
    return LowerCaseName(ExtractFileName(now.Image)) == LowerCaseName(row.Image);
  return LowerCaseName(Sources.ResolveFile(now.Image)) == LowerCaseName(row.File);
}

bool TProcessModel::Terminate(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Processes.size())) return false;
  // A copy, since the callbacks below and the log line need the row's values independently of the
  // list.
  const TProcessFileInfo row = Processes[index];
  // Between the listing and the click the process may have ended and its id passed to another.
  const TKillOutcome outcome = Sources.KillIf(
      row.PID, [&](const TProcessNow& n) { return IsListedProcess(row, n); }, nullptr,
      [&] { return Sources.KillByDriver(row.PID); });
  // The id now belongs to something else, so the outcome is logged with the id and the file that
  // was meant.
  if (outcome == TKillOutcome::kNotIt)
    AddToLog("$YTK8400 " + std::to_string(row.PID) + " $YTK8401 " + row.File, kLogWarning);
  // Runs for each outcome, so the caller has to find its row again. Only kEnded gives true.
  RefreshList();
  return outcome == TKillOutcome::kEnded;
}

// Level 3 and any unknown value share the last text.
std::string TProcessModel::HiddenText(int32_t hidden) {
  switch (hidden) {
    case 0: return "$YTK0522";
    case 1: return "$YTK0523";
    case 2: return "$YTK0201";
    default: return "$YTK0200";
  }
}

// Columns 0 to 5 match the sort columns of CompareProcessInfo, so moving one here means moving it
// there.
std::string TProcessModel::CellText(int32_t index, int32_t column) const {
  if (index < 0 || index >= static_cast<int32_t>(Processes.size())) return {};
  const TProcessFileInfo& r = Processes[index];
  switch (column) {
    case 0: return r.Name;
    case 1: return std::to_string(r.PID);
    case 2: return r.Descr;
    case 3: return r.LegalCopyright;
    case 4: return r.MD5;
    case 5: return r.File;
    case 6: return HiddenText(r.Hidden);
    case 7: return r.CmdLine;
    case 8: return r.Wow64 ? "x32" : "x64";
    default: return {};
  }
}

}  // namespace ytk
