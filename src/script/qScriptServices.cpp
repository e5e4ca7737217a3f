// The Winsock, Winlogon, autorun, clean-up, service and process-monitor functions of the script
// library.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "pascal/StdLib.h"

#ifdef _WIN32
// Before the service manager's header, whose StartService the system headers rename.
#include <windows.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/system/qServices.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/network/qLSP.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"

namespace ytk {

using pas::HostCall;
using pas::ScriptError;
using pas::Value;

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

// The Backup work folder of today, where the Winsock configuration is saved before a change.
std::string WinsockBackupFolder() { return GetWorkFolder(RemovalSettings(), kBackupFolderName, false); }

bool NotifyPathMatches(const std::string& path, const std::string& name) {
  // The first occurrence of the name ends the path, and it starts the path or a file name there:
  // "x.dll" is not "ax.dll", and an empty name matches nothing.
  const size_t at = PosText(name, path);
  if (at == std::string::npos || at + name.size() != path.size()) return false;
  return at == 0 || path[at - 1] == '\\' || path[at - 1] == '/';
}

TServiceManager MakeServiceManager() {
#ifdef _WIN32
  return TServiceManager();
#else
  return TServiceManager(DefaultRegistryApi(), nullptr);
#endif
}

}  // namespace

std::string TYtkUserScript::ServiceFile(const std::string& name) {
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  if (!r.OpenKeyReadOnly(kServicesKey + name)) return std::string();
  std::string file;
  if (r.ValueExists("ImagePath")) file = ResolveFileFromCommand(r.ReadString("ImagePath"), ".sys");
  r.CloseKey();
  return file;
}

void TYtkUserScript::DelWinlogonNotify(const std::string& fileName) {
  const std::string name = AnsiLowerCase(Trim(fileName));
  if (name.empty()) return;
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  r.SetAccess(kKeyAllAccess);
  if (!r.OpenKey(kWinlogonNotifyKey, false)) return;
  std::vector<std::string> packages;
  r.GetKeyNames(packages);
  r.CloseKey();
  for (const std::string& p : packages) {
    if (p.empty()) continue;
    const std::string key = std::string(kWinlogonNotifyKey) + "\\" + p;
    bool match = false;
    try {
      if (!r.OpenKey(key, false)) continue;
      if (r.ValueExists("DllName")) match = NotifyPathMatches(NotifyDllPath(r.ReadString("DllName")), name);
    } catch (const std::exception& e) {
      AddToDebugLog("Winlogon notify " + p + ": " + e.what());  // a DllName that is not a text
    }
    r.CloseKey();
    if (!match) continue;
    BackupKey("HKEY_LOCAL_MACHINE", key);
    if (r.DeleteKey(key)) ScriptLog("$YTK1072 " + name);
  }
}

bool TYtkUserScript::DeleteServiceKey(const std::string& nameText, bool deleteFile) {
  ScriptLog("$YTK1079: " + nameText);
  // Untrimmed, as a service's key is named: the line for "evil " must not delete "evil".
  const std::string& name = nameText;
  // An empty name would be the whole Services key.
  if (name.empty()) return false;
  const std::string key = kServicesKey + name;
  bool deleted = false;
  std::string file;
  try {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    const bool exists = r.KeyExists(key);
#ifdef _WIN32
    std::string saved;
    const bool haveSaved = exists && SaveRegKeySecurity(kHkeyLocalMachine, key, &saved);
    const bool reset = exists && RegKeyResetSecurity(kHkeyLocalMachine, key);
#endif
    file = ServiceFile(name);
    deleted = exists && RegKeyDel("HKLM", key);
#ifdef _WIN32
    // The list was opened only for the deletion: a key that stays gets its old one back.
    if (!deleted && reset && haveSaved && r.KeyExists(key) && !RestoreRegKeySecurity(kHkeyLocalMachine, key, saved))
      AddToLog("$YTK3120 HKEY_LOCAL_MACHINE\\" + key, kLogError);
#endif
  } catch (const std::exception& e) {
    AddToDebugLog("DeleteService " + name + ": " + e.what());
  }
  if (!file.empty() && deleteFile) {
    ScriptLog("$YTK1081:" + file);
    ForceDeleteFile(RemovalSettings(), file);
    DeletedFiles.push_back(file);
  }
  return deleted;
}

namespace {

// DelSPIByFileName and AutoFixSPI. A catalogue renumbered wrongly breaks every connection:
// nothing changes before the configuration is saved where the user can import it again.
void FixSPI(HostCall& c, bool autoFix) {
  TLSPManager m;
  m.Refresh();
  if (autoFix) {
    m.BackupAndRepair(WinsockBackupFolder());
    return;
  }
  const std::string file = ExpandFolderMacros(ArgStr(c, 0));
  const bool bare = c.args[1].AsBool();
  if (Trim(file).empty() || !m.SaveBackup(WinsockBackupFolder())) return;
  // One name-space entry per call: the second pass takes a second provider of the file.
  for (int pass = 0; pass < 2; ++pass) {
    m.DeleteNameSpaceByFile(file, bare);
    m.DeleteProtocolByFile(file, bare);
  }
}

// The frame of the service functions, which answer false on any error: Answer gets the service
// as named, blanks at its ends included.
template <typename Answer>
void ServiceCall(HostCall& c, Answer answer) {
  try {
    const std::string name = ArgStr(c, 0);
    answer(name);
  } catch (const ScriptError&) {
    throw;
  } catch (const std::exception&) {
    c.result = Value(false);
  }
}

// StartService and StopService.
void ControlService(HostCall& c, bool start) {
  ServiceCall(c, [&](const std::string& name) {
#ifdef _WIN32
    TServiceManager m;
    c.result = Value(!name.empty() && (start ? m.StartService(name) : m.StopService(name)));
#else
    (void)start;
    (void)name;
    c.result = Value(false);  // no service control manager natively
#endif
  });
}

}  // namespace

void LibCheckSPI(TYtkUserScript&, HostCall& c) {
  TLSPManager m;
  std::vector<std::string> lines;
  const int32_t found = m.CheckCatalogs(lines);
  for (const std::string& l : lines) AddToLog(l, kLogWarning);
  c.result = Value(static_cast<int64_t>(found));
}

void LibDelSPIByFileName(TYtkUserScript&, HostCall& c) { FixSPI(c, false); }

void LibAutoFixSPI(TYtkUserScript&, HostCall& c) { FixSPI(c, true); }

void LibDelWinlogonNotifyByFileName(TYtkUserScript& s, HostCall& c) { s.DelWinlogonNotify(ArgStr(c, 0)); }

void LibDelWinlogonNotifyByKeyName(TYtkUserScript& s, HostCall& c) {
  const std::string name = ArgStr(c, 0);
  // An empty name would be the whole Notify key.
  if (Trim(name).empty()) return;
  const std::string key = std::string(kWinlogonNotifyKey) + "\\" + name;
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  r.SetAccess(kKeyAllAccess);
  s.BackupKey("HKEY_LOCAL_MACHINE", key);
  if (r.DeleteKey(key)) s.ScriptLog("$YTK1071 " + name);
}

void LibDelAutorunByFileName(TYtkUserScript&, HostCall& c) {
  bool ok = false;
  try {
    std::unique_ptr<TParserAR> own;
    TParserAR* parser = Ctx().ParserAR;
    if (!parser) {
      own = std::make_unique<TParserAR>(BaseFolder);
      own->LoadBase();
      parser = own.get();
    }
    TAutorunManager m(*parser);
    m.Refresh();
    ok = m.DeleteByFileName(ArgStr(c, 0));
  } catch (const std::exception& e) {
    AddToDebugLog("DelAutorunByFileName: " + std::string(e.what()));
  }
  c.result = Value(ok);
}

void LibExecuteSysClean(TYtkUserScript& s, HostCall& c) {
  ExecuteSysClean(RemovalSettings(), s.DeletedFiles, s.CommandHandler, s.SetupHandler);
  s.DeletedFiles.clear();
  c.result = Value(true);
}

void LibSysCleanAddFile(TYtkUserScript& s, HostCall& c) { s.DeletedFiles.push_back(ExpandFolderMacros(ArgStr(c, 0))); }

void LibSysCleanDelFilesList(TYtkUserScript& s, HostCall&) { s.DeletedFiles.clear(); }

void LibSysCleanGetFilesList(TYtkUserScript& s, HostCall& c) {
  if (pas::StringListData* list = pas::StringListOf(c.args[0])) {
    list->items.clear();
    for (const std::string& f : s.DeletedFiles) list->Add(f);
  }
}

void LibSysCleanSetFilesList(TYtkUserScript& s, HostCall& c) {
  if (const pas::StringListData* list = pas::StringListOf(c.args[0])) s.DeletedFiles = list->items;
}

void LibServiceExists(TYtkUserScript&, HostCall& c) {
  ServiceCall(c, [&](const std::string& name) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    c.result = Value(!name.empty() && r.KeyExists(kServicesKey + name));
  });
}

void LibGetServiceFile(TYtkUserScript& s, HostCall& c) {
  ServiceCall(c,
              [&](const std::string& name) { c.result = Value(name.empty() ? std::string() : s.ServiceFile(name)); });
}

void LibServiceAndFileExists(TYtkUserScript& s, HostCall& c) {
  ServiceCall(c, [&](const std::string& name) {
    const std::string file = name.empty() ? std::string() : s.ServiceFile(name);
    c.result = Value(!file.empty() && DefaultPathEnv().FileExists(file));
  });
}

void LibStartService(TYtkUserScript&, HostCall& c) { ControlService(c, true); }

void LibStopService(TYtkUserScript&, HostCall& c) { ControlService(c, false); }

void LibGetServiceStart(TYtkUserScript&, HostCall& c) {
  ServiceCall(c, [&](const std::string& name) {
    c.result = Value(static_cast<int64_t>(name.empty() ? -1 : MakeServiceManager().GetStartType(name)));
  });
}

void LibSetServiceStart(TYtkUserScript&, HostCall& c) {
  ServiceCall(c, [&](const std::string& name) {
    c.result = Value(!name.empty() && MakeServiceManager().SetStartType(name, static_cast<int32_t>(c.args[1].AsInt())));
  });
}

void LibGetServiceName(TYtkUserScript&, HostCall& c) {
  ServiceCall(c, [&](const std::string& name) {
    c.result = Value(name.empty() ? std::string() : MakeServiceManager().GetDisplayName(name));
  });
}

void LibDeleteService(TYtkUserScript& s, HostCall& c) {
  ServiceCall(c, [&](const std::string&) { c.result = Value(s.DeleteServiceKey(ArgStr(c, 0), c.args[1].AsBool())); });
}

void LibGetYTKPMStatus(TYtkUserScript&, HostCall& c) {
  c.result = Value(Ctx().DriverRK != nullptr && Ctx().DriverRK->IsDriverReady());
}

void LibSetYTKPMStatus(TYtkUserScript& s, HostCall& c) {
  TYTKDriverRK* driver = Ctx().DriverRK;
  if (!driver) return;
  const bool want = c.args[0].AsBool();
  if (driver->IsDriverReady() != want) {
    if (want) InstallPMDriver();
    else RemovePMDriver(false);
  }
  s.SendCommandNoResult(1, "MAIN-RefreshInterface", "");
  // Whether the driver now is as asked, not the install routine's code.
  c.result = Value(driver->IsDriverReady() == want);
}

}  // namespace ytk
