// Registry reference helpers of the removal engine.
#include "engine/removal/qYTKKernelReferences.h"

#include <vector>

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"

namespace ytk {

namespace {

constexpr const char* kNotifyKey = kWinlogonNotifyKey;
constexpr char kExplorerBarsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\";
constexpr char kExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\";
constexpr char kToolBarKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\ToolBar";
constexpr char kUrlSearchHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
constexpr char kHelperObjectsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
constexpr char kApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr char kActiveSetupKey[] = "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\";
constexpr char kSharedTaskSchedulerKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler";

bool BHORegisteredUnder(RootKey root, const std::string& id) {
  TRegistry r;
  r.RootKey = root;
  if (r.KeyExists(kExplorerBarsKey + id) || r.KeyExists(kExtensionsKey + id)) return true;
  for (const char* listKey : {kToolBarKey, kUrlSearchHooksKey}) {
    if (!r.OpenKeyReadOnly(listKey)) continue;
    const bool has = r.ValueExists(id);
    r.CloseKey();
    if (has) return true;
  }
  return false;
}

// A registry object on Root in View, asking for full access.
void OnRoot(TRegistry& r, RootKey root, uint32_t view) {
  r.ExtraAccess = view & kKeyWow64Res;
  r.SetAccess(kKeyAllAccess);
  r.SetRootKey(root);
}

bool DeleteKeyIn(RootKey root, const std::string& path, uint32_t view) {
  TRegistry r;
  OnRoot(r, root, view);
  return r.DeleteKey(path);
}

bool DeleteValueIn(RootKey root, const std::string& key, const std::string& name, uint32_t view) {
  TRegistry r;
  OnRoot(r, root, view);
  return r.OpenKey(key, false) && r.ValueExists(name) && r.DeleteValue(name);
}

}  // namespace

std::string BracedId(const std::string& id) {
  std::string b = Trim(id);
  if (b.empty()) return b;
  if (b.front() != '{') b.insert(0, 1, '{');
  if (b.back() != '}') b.push_back('}');
  return b;
}

namespace {

void Say(const TRemovalLog& log, const std::string& line) {
  if (log)
    log(line);
  else
    AddToLog(line, kLogInfo);
}

}  // namespace

void DelBHO(const std::string& id, uint32_t view, const TRemovalLog& log) {
  const std::string b = BracedId(id);
  if (b.empty()) return;
  try {
    for (RootKey root : {kHkeyLocalMachine, kHkeyCurrentUser}) {
      // Each place its own line: a technician undoing a removal needs to know which list held it.
      if (DeleteKeyIn(root, kExplorerBarsKey + b, view)) Say(log, "$YTK0423 " + b);
      if (DeleteKeyIn(root, kExtensionsKey + b, view)) Say(log, "$YTK0425 " + b);
      if (DeleteKeyIn(root, kHelperObjectsKey + b, view)) Say(log, "$YTK3702 " + b);
      if (DeleteValueIn(root, kToolBarKey, b, view)) Say(log, "$YTK3700 " + b);
      if (DeleteValueIn(root, kUrlSearchHooksKey, b, view)) Say(log, "$YTK3701 " + b);
    }
  } catch (const std::exception& e) {
    AddToDebugLog("DelBHO " + b + ": " + e.what());
  }
}

void DelCLSID(const std::string& clsid, uint32_t view, const TRemovalLog& log) {
  const std::string b = BracedId(clsid);
  if (b.empty()) return;
  if (DeleteKeyIn(kHkeyClassesRoot, "CLSID\\" + b, view)) Say(log, "$YTK0415 " + b);
  if (DeleteValueIn(kHkeyLocalMachine, kApprovedKey, b, view))
    Say(log, "$YTK0418 " + b + " $YTK0339 HKEY_LOCAL_MACHINE\\" + kApprovedKey);
  if (DeleteKeyIn(kHkeyClassesRoot, "CLSID\\Interface\\" + b, view)) Say(log, "$YTK0416 " + b);
  DelBHO(b, view, log);
  if (DeleteKeyIn(kHkeyLocalMachine, kActiveSetupKey + b, view)) Say(log, "$YTK0419 " + b);
  if (DeleteKeyIn(kHkeyLocalMachine, std::string(kApprovedKey) + "\\" + b, view)) Say(log, "$YTK0421 " + b);
  if (DeleteValueIn(kHkeyLocalMachine, kSharedTaskSchedulerKey, b, view)) Say(log, "$YTK0420 " + b);
}

std::string NotifyDllPath(const std::string& value) {
  std::string d = AnsiLowerCase(Trim(NormalizePath(Trim(value))));
  if (!d.empty() && d.find_first_of("\\:") == std::string::npos) {
    IPathEnv& env = DefaultPathEnv();
    const std::string inSystem = NormalizeFolderPath(env.SystemFolder()) + d;
    if (env.FileExists(inSystem)) d = inSystem;
  }
  return d;
}

void DelWinlogonNotifyByFileName(const std::string& fileName) {
  if (Trim(fileName).empty()) return;
  TRegistry r;
  r.RootKey = kHkeyLocalMachine;
  if (!r.OpenKey(kNotifyKey, false)) return;
  std::vector<std::string> packages;
  r.GetKeyNames(packages);
  r.CloseKey();
  for (const std::string& p : packages) {
    if (p.empty()) continue;
    const std::string packageKey = std::string(kNotifyKey) + "\\" + p;
    bool match = false;
    try {
      if (!r.OpenKey(packageKey, false)) continue;
      if (r.ValueExists("DllName")) match = SameText(NotifyDllPath(r.ReadString("DllName")), fileName);
    } catch (const ERegistryException& e) {
      // A DllName that is not a text names no file.
      AddToDebugLog("Winlogon notify " + p + ": " + e.what());
    }
    r.CloseKey();
    if (!match) continue;
    if (r.DeleteKey(packageKey)) {
      AddToLog("$YTK1072 " + fileName, kLogInfo);
    } else {
      AddToLog("$YTK3703 " + p + " (" + fileName + ")", kLogError);
    }
  }
}

bool CLSIDExists(const std::string& clsid) {
  const std::string id = Trim(clsid);
  if (id.empty()) return false;
  TRegistry r;
  r.RootKey = kHkeyClassesRoot;
  return r.KeyExists("CLSID\\{" + id + "}");
}

std::string GetCLSIDFileName(const std::string& clsid, int depth, uint32_t view) {
  TCLSIDLookup how;
  how.View = view;
  how.Servers = {"InprocServer32", "LocalServer32", "LocalServer"};
  how.FollowTreatAs = true;
  return LookUpCLSIDServer(clsid, how, depth);
}

bool BHOExists(const std::string& bho) {
  const std::string b = Trim(bho);
  if (b.empty()) return false;
  const std::string id = b.find('{') != std::string::npos ? b : "{" + b + "}";
  // Every place of both roots counts: an extension registered for the user alone is as much
  // registered when the machine has its own toolbar and search-hook lists.
  return BHORegisteredUnder(kHkeyLocalMachine, id) || BHORegisteredUnder(kHkeyCurrentUser, id);
}

}  // namespace ytk
