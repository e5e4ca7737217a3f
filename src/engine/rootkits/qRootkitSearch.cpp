// The rootkit search's flow over the machine seam, the kernel seam and the drivers.
#include "engine/rootkits/qRootkitSearch.h"

#include <exception>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/rootkits/qIRPHooks.h"
#include "engine/rootkits/qKernelHooks.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

// The running system (qRootkitSearchWin.cpp); natively a machine without processes.
IRootkitSystem& PlatformRootkitSystem();

#ifndef _WIN32
namespace {
// IsNT answers false, which makes the search skip the list comparison, the service lists and the
// kernel checks. The remaining steps run over empty lists and find nothing.
class TNoSystem : public IRootkitSystem {
 public:
  bool IsNT() override { return false; }
  void ProcessList(std::vector<TProcessInfo>& list) override { list.clear(); }
  bool NativeProcessList(TNativeProcessList& list) override { return Empty(list); }
  bool UnhookedProcessList(TNativeProcessList& list) override { return Empty(list); }
  bool HiddenProcesses(TNativeProcessList& list) override { return Empty(list); }
  void ServicesFromSCM(TServiceArray& list) override { list.clear(); }
  void ServicesFromRegistry(TServiceArray& list) override { list.clear(); }
  bool FileFound(const std::string&) override { return false; }
  bool GuardActive() override { return false; }
  void CheckDllHooks(const TRootkitDLLSetup&, bool) override {}

 private:
  // Clears before answering false, so a caller that ignores the result still sees an empty list.
  static bool Empty(TNativeProcessList& list) {
    list.clear();
    return false;
  }
};
}  // namespace

IRootkitSystem& PlatformRootkitSystem() {
  static TNoSystem none;
  return none;
}
#endif

namespace {

// Not owned; null means the platform's own system.
IRootkitSystem* g_system = nullptr;

constexpr const char* kThreatDescr = "$YTK3603";
// Identifiers below this are the idle and system processes, which have no file.
constexpr uint32_t kFirstFilePid = 10;
// The EditionMode value for which SearchByPMDriver returns at once.
constexpr int32_t kPartnerEdition = 1;

// The lists spell one process differently, some with a full path and some with the bare name, so
// only the last part is compared, without case: "C:\Windows\Notepad.exe" matches "notepad.exe".
std::string LowerFileName(const std::string& path) { return ExtractFileName(AnsiLowerCase(path)); }

// Only 0 counts. A file that could not be checked is not trusted and so gets reported.
bool Trusted(const std::string& file) { return KernelInfo().CheckFile(file) == 0; }

bool HasPid(const std::vector<TProcessInfo>& list, uint32_t pid) {
  for (const TProcessInfo& p : list)
    if (p.PID == pid) return true;
  return false;
}

void ReportService(const TServiceInfo& s) {
  const std::string image = NormalizePath(s.ImagePath);
  AddToLog(" >>>> $YTK0729 " + s.Name + " " + image, 2);
  AddRootkitThreat(image, kThreatDescr);
}

// One object serves one run. It takes lists before the hook checks and again after them, and
// reports what has newly appeared. The base and the system are held by reference and must outlive
// it.
class TRootkitSearch {
 public:
  // The system is picked here once, so a later SetRootkitSystem does not change it for the steps
  // of this class.
  TRootkitSearch(const TRootkitBase& base, bool loaded, bool um, bool km)
      : base_(base), loaded_(loaded), um_(um), km_(km), sys_(RootkitSystem()) {}
  void Run();

 private:
  void CompareProcessLists();
  void CheckProcessFiles();
  void ServicesAfterUserMode();
  void ServicesAfterKernel();
  void HiddenByHandles();

  const TRootkitBase& base_;
  bool loaded_, um_, km_;
  IRootkitSystem& sys_;
  // The step in progress; Run logs it when an exception ends the search.
  int phase_ = 0;
  // Filled by CheckProcessFiles and compared with a fresh list in ServicesAfterUserMode.
  std::vector<TProcessInfo> processes_;
  // scm1_ and reg1_ are taken before the DLL checks. reg2_ is taken after them and is in turn the
  // base for ServicesAfterKernel.
  TServiceArray scm1_, reg1_, reg2_;
};

// Uses the unhooked list as the measure: a process in it that both native reads lack is a finding,
// while a differing file name is only logged.
void TRootkitSearch::CompareProcessLists() {
  phase_ = 3;
  std::vector<TProcessInfo> listed;
  sys_.ProcessList(listed);
  AddToDebugLog("$YTK0762 1");
  TNativeProcessList native, unhooked;
  sys_.NativeProcessList(native);
  phase_ = 4;
  AddToDebugLog("$YTK0762 2");
  const bool haveUnhooked = sys_.UnhookedProcessList(unhooked);
  AddToDebugLog("$YTK0762 3");
  phase_ = 5;
  // Without the second list there is nothing to compare: every process would look hidden.
  if (!haveUnhooked) {
    AddToDebugLog("$YTK0762 - no unhooked process list");
  } else {
    // A process started between the two reads is in the second list only, and one that ended is
    // in the first only: the native list is read once more, and what it shows then is no hiding.
    bool differ = unhooked.size() != native.size();
    // Equal sizes prove nothing: with 4 and 100 in the native list and 4 and 200 in the unhooked
    // one, both hold two lines, yet 200 is missing. So the identifiers are compared too.
    for (const TNativeProcess& u : unhooked) differ = differ || FindNativePid(native, u.Pid) < 0;
    TNativeProcessList later;
    // Left empty when nothing differs; every unhooked process is then in the native list and the
    // later one is never consulted.
    if (differ) sys_.NativeProcessList(later);
    // The count is reported only if it disagrees with both native reads, so a single start or exit
    // between reads stays quiet.
    if (unhooked.size() != native.size() && unhooked.size() != later.size()) AddToLog(" >> $YTK0570", 2);
    for (const TNativeProcess& u : unhooked) {
      int n = FindNativePid(native, u.Pid);
      // Remembers which list n belongs to, since an index into the later list would name another
      // process in the first.
      const TNativeProcessList* seen = &native;
      if (n < 0) {
        n = FindNativePid(later, u.Pid);
        seen = &later;
      }
      if (n < 0) {
        AddToLog(" >>>> $YTK0534 " + std::to_string(u.Pid) + " " + KernelInfo().ResolveFile(u.Text, ".exe"), 2);
        phase_ = 6;
        AddRootkitThreat(NormalizePath(u.Text), kThreatDescr);
      } else if (LowerFileName(u.Text) != LowerFileName((*seen)[n].Text)) {
        AddToLog(" >>>> $YTK0130 " + std::to_string(u.Pid) + " " + NormalizePath(u.Text), 2);
      }
    }
    // A failure in this comparison is logged and the search goes on; passed up to Run, it would
    // end all the remaining steps.
    try {
      for (const TProcessInfo& l : listed) {
        // A listed process missing from the unhooked list is passed over: only names are compared
        // here.
        const int u = FindNativePid(unhooked, l.PID);
        if (u >= 0 && LowerFileName(unhooked[u].Text) != LowerFileName(l.ExeFileName))
          AddToLog(" >>>> $YTK0129 " + std::to_string(l.PID) + " " + ExtractFileName(l.ExeFileName) + ", $YTK0903 - " +
                       NormalizePath(unhooked[u].Text),
                   2);
      }
    } catch (const std::exception&) {
      AddToDebugLog("Error - antirutkit, CFN");
    }
  }
  phase_ = 7;
  AddToDebugLog("$YTK0762 4");
}

// Runs on every system, not only NT. The list it reads also stays in processes_ as the earlier
// state for ServicesAfterUserMode.
void TRootkitSearch::CheckProcessFiles() {
  AddToDebugLog("$YTK0763 PL1");
  sys_.ProcessList(processes_);
  phase_ = 8;
  AddToDebugLog("$YTK0766");
  for (const TProcessInfo& p : processes_) {
    if (p.PID < kFirstFilePid) continue;
    // The enumerated name may carry arguments, which would make the file look missing.
    const std::string path = CutCommandArguments(NormalizePath(p.ExeFileName));
    // A process whose path the enumeration could not read names no file to look for.
    if (Trim(path).empty() || sys_.FileFound(path)) continue;
    AddToLog(" >>>> $YTK0733: " + path, 2);
    AddRootkitThreat(path, kThreatDescr);
  }
}

// Reads the services and processes again after the DLL checks and reports the ones that were not
// there before. It needs scm1_, reg1_ and processes_ already filled.
void TRootkitSearch::ServicesAfterUserMode() {
  phase_ = 11;
  AddToDebugLog("$YTK0763 SA2");
  TServiceArray scm2;
  sys_.ServicesFromSCM(scm2);
  sys_.ServicesFromRegistry(reg2_);
  // The count decides whether names are compared: with 200 services before and 201 now, the new
  // name is looked for. Services from this list are reported without the known-files check that
  // the registry ones get.
  if (scm2.size() != scm1_.size()) {
    AddToLog(" >> $YTK0571", 2);
    for (const TServiceInfo& s : scm2)
      if (!TServiceManager::NameInList(s.Name, scm1_)) ReportService(s);
  }
  phase_ = 12;
  // Only growth matters here, as a service removed meanwhile hides nothing.
  if (reg2_.size() > reg1_.size()) {
    AddToLog(" >> $YTK0572", 2);
    for (const TServiceInfo& s : reg2_)
      if (!TServiceManager::NameInList(s.Name, reg1_) && !Trusted(NormalizePath(s.ImagePath))) ReportService(s);
  }
  phase_ = 13;
  std::vector<TProcessInfo> again;
  sys_.ProcessList(again);
  if (again.size() != processes_.size()) {
    AddToLog(" >> $YTK0570", 2);
    for (const TProcessInfo& p : again) {
      const std::string path = NormalizePath(p.ExeFileName);
      // Matched by identifier, so a second instance of a program already running counts as new;
      // the known-files check then drops it if its file is trusted.
      if (HasPid(processes_, p.PID) || Trusted(path)) continue;
      AddToLog(" >>>> $YTK0732 " + std::to_string(p.PID) + " " + path, 2);
      AddRootkitThreat(path, kThreatDescr);
    }
  }
}

// Compares with reg2_, which is filled by then: Run calls this only on NT with the kernel lock
// asked for, and that condition also makes ServicesAfterUserMode run.
void TRootkitSearch::ServicesAfterKernel() {
  TServiceArray reg3;
  sys_.ServicesFromRegistry(reg3);
  if (reg3.size() <= reg2_.size()) return;
  // The kernel checks install the main driver's own service; it is no finding.
  const std::string ownDriver = Ctx().Driver ? AnsiLowerCase(Ctx().Driver->FileName) : std::string();
  for (const TServiceInfo& s : reg3) {
    const std::string image = NormalizePath(s.ImagePath);
    if (TServiceManager::NameInList(s.Name, reg2_) || Trusted(image) || ContainsStr(AnsiLowerCase(image), ownDriver))
      continue;
    ReportService(s);
  }
}

void TRootkitSearch::HiddenByHandles() {
  phase_ = 16;
  TNativeProcessList hidden;
  sys_.HiddenProcesses(hidden);
  for (const TNativeProcess& h : hidden) {
    // A line without text names no file that could be added as a threat.
    if (h.Pid == 0 || Trim(h.Text).empty()) continue;
    AddToLog(" >>>> $YTK0534 " + std::to_string(h.Pid) + " " + h.Text, 2);
    AddRootkitThreat(NormalizePath(h.Text), kThreatDescr);
  }
}

// The order matters: the first service and process lists must be read before the DLL checks and
// the second ones after them, and the kernel checks come before the last registry read. An
// exception that no inner step catches skips everything that is left.
void TRootkitSearch::Run() {
  EngineContext& c = Ctx();
  try {
    phase_ = 1;
    // Drops the entries of an earlier run, which would otherwise mix with the new ones in the
    // report.
    RootkitXml().DeleteSection("RK_UM");
    phase_ = 2;
    AddToDebugLog("$YTK0257");
    // The search goes on without the base; only the log tells.
    if (!loaded_) AddToLog("$YTK0119", 10);
    AddToDebugLog("$YTK0310");
    const bool nt = sys_.IsNT();
    if (nt) CompareProcessLists();
    CheckProcessFiles();
    // The service lists serve only to show what the hook checks changed, so they are not read when
    // neither lock was asked for.
    const bool services = nt && (um_ || km_);
    if (services) {
      phase_ = 9;
      AddToDebugLog("$YTK0763 SA1a");
      sys_.ServicesFromSCM(scm1_);
      AddToDebugLog("$YTK0763 SA1r");
      sys_.ServicesFromRegistry(reg1_);
    }
    phase_ = 10;
    AddToLog("1.1 $YTK0770", 1);
    // Ten units for each DLL, matching the Step below: 12 setups add 120.
    if (c.Progress) c.Progress->AddMax(10 * static_cast<int32_t>(base_.DLLSetups.size()));
    for (const TRootkitDLLSetup& setup : base_.DLLSetups) {
      // Leaves this loop only; the comparisons after it still run on what was read.
      if (c.StopFlag) break;
      if (c.Progress) c.Progress->Step(10);
      // Caught for each DLL, so one that fails does not keep the others from being checked.
      try {
        sys_.CheckDllHooks(setup, um_);
      } catch (const std::exception& e) {
        AddToDebugLog("Error - usermode antirutkit, " + setup.DllName + ", " + e.what());
      }
    }
    if (services) ServicesAfterUserMode();
    phase_ = 14;
    if (nt && !sys_.GuardActive()) {
      AddToLog("1.2 $YTK0769", 1);
      SearchKernelHooks(km_, base_);
      phase_ = 15;
      // Without the kernel lock there is no change to look for in the registry, and the third read
      // is saved.
      if (km_) ServicesAfterKernel();
    }
    HiddenByHandles();
    phase_ = 17;
    SearchByPMDriver();
    SearchIRPHooks(base_);
  } catch (const std::exception& e) {
    // The phase number tells which step threw, as the exception's text alone may not.
    AddToLog("$YTK0643 [" + std::string(e.what()) + "], $YTK1147 [" + std::to_string(phase_) + "]", 10);
  }
}

}  // namespace

IRootkitSystem& RootkitSystem() { return g_system ? *g_system : PlatformRootkitSystem(); }

// Hand the returned pointer back in a later call to restore the earlier state, which also lets
// overrides be nested.
IRootkitSystem* SetRootkitSystem(IRootkitSystem* system) {
  IRootkitSystem* old = g_system;
  g_system = system;
  return old;
}

void RunRootkitSearch(const TRootkitBase& base, bool baseLoaded, bool userModeLock, bool kernelModeLock) {
  TRootkitSearch(base, baseLoaded, userModeLock, kernelModeLock).Run();
}

// The base lives here until the run is over, because the search only refers to it. A failed load
// does not stop the search.
void SearchRootkit(bool userModeLock, bool kernelModeLock) {
  TRootkitBase base(BaseFolder);
  const bool loaded = base.LoadBase();
  RunRootkitSearch(base, loaded, userModeLock, kernelModeLock);
}

// Compares the driver's own process and module tables with the lists that Windows gives.
// Differences are only logged; nothing is added to the found threats. The two tables are
// independent: if the first cannot be read, the second is still tried.
void SearchByPMDriver() {
  EngineContext& c = Ctx();
  if (c.EditionMode == kPartnerEdition) return;
  AddToLog("1.4 $YTK0764", 1);
  AddToDebugLog("CPL-PM [1]");
  TYTKDriverRK* rk = c.DriverRK;
  if (!rk || !rk->IsDriverReady()) {
    AddToLog(" $YTK0827", 1);
    return;
  }
  AddToDebugLog("CPL-PM [2]");
  rk->RegisterClient();
  std::string table;
  if (!rk->GetProcessTable(table)) {
    AddToLog(" $YTK0662", 1);
  } else {
    IRootkitSystem& sys = RootkitSystem();
    TNativeProcessList native;
    sys.NativeProcessList(native);
    std::vector<TProcessInfo> listed;
    sys.ProcessList(listed);
    // Puts the enumerated path in place of the native text where there is one, for the path
    // comparison further down; other lines keep their native text.
    for (TNativeProcess& n : native)
      for (const TProcessInfo& l : listed)
        if (l.PID == n.Pid) n.Text = NormalizePath(l.ExeFileName);
    for (const driverv1::TPMProcess& e : driverv1::ReadProcessTable(ByteView(table))) {
      const std::string pid = std::to_string(e.Pid);
      const int n = FindNativePid(native, e.Pid);
      // The native list lacks this process, so everything the driver can tell about it is logged.
      // The path and the second identifier and name are asked for by the table index and not by
      // the identifier.
      if (n < 0) {
        std::string t = "$YTK0386=" + pid + ", $YTK3601 = \"" + e.Name + "\"";
        const std::string path = rk->GetProcessPath(e.Index);
        if (!path.empty()) t += ", $YTK0779 = \"" + path + "\"";
        AddToLog(t, 2);
        // 0 is the driver's "no answer", not another process.
        const uint32_t second = rk->GetProcessId(e.Index);
        if (second != 0 && second != e.Pid)
          AddToLog(" >> $YTK0536=" + std::to_string(second) + ", $YTK0904 = " + pid + ")", 2);
        const std::string name = rk->GetProcessName(e.Index);
        if (!name.empty() && Trim(name) != Trim(e.Name)) AddToLog(" >> $YTK3602 = \"" + name + "\"", 2);
        continue;
      }
      const std::string path = Trim(rk->GetProcessPath(e.Index));
      if (path.empty()) continue;
      // Cuts off the drive, as the driver may give a device path: "C:\Windows\a.exe" becomes
      // "\windows\a.exe", which is found inside "\device\harddiskvolume2\windows\a.exe".
      const std::string tail = native[n].Text.size() > 2 ? AnsiLowerCase(native[n].Text.substr(2)) : std::string();
      if (ContainsStr(AnsiLowerCase(path), tail)) continue;
      AddToLog("$YTK0104" + pid + ", $YTK0301 = \"" + path + "\"", 2);
      AddToLog(" >> $YTK0537 = \"" + native[n].Text + "\"", 2);
    }
  }
  std::vector<TKernelModule> kernel;
  KernelInfo().Modules(kernel);
  rk->RegisterClient();
  // Sized in advance to the full table, unlike the process table's string, which starts empty.
  std::string modules(driverv1::kModuleTableBytes, '\0');
  if (!rk->GetModuleTable(modules)) {
    AddToLog(" $YTK0661", 1);
  } else {
    AddToDebugLog("CPL-PM [3]");
    for (const driverv1::TPMModule& m : driverv1::ReadModuleTable(ByteView(modules))) {
      bool known = false;
      // The base address identifies a module, since no two loaded ones share it, while names and
      // paths may be spelt differently.
      for (const TKernelModule& k : kernel) known |= k.ImageBase == m.Base;
      if (known) continue;
      std::string t = ">> $YTK0383: Base=" + HexText(m.Base, 8) + ", $YTK0893=" + std::to_string(m.Size);
      const std::string path = rk->GetModulePath(m.Base);
      if (!path.empty()) t += ", $YTK0301 = \"" + path + "\"";
      AddToLog(t, 2);
    }
  }
  AddToLog(" $YTK0765", 1);
}

}  // namespace ytk
