// The registry clean-up after deletions, over the autorun, service and Winsock catalogues, with
// every change recorded in a backup file first.
#include <cstdio>
#include <exception>
#include <memory>

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/network/qLSP.h"
#include "engine/qAVKernel.h"
#include "engine/qFileReader.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernelReferences.h"
#include "engine/cleanup/qYTKKernelSysClean.h"

namespace ytk {

#ifdef _WIN32
// The keys of the services whose image is one of Files, on the NT family (qYTKKernelSysCleanWin.cpp).
void SysCleanServices(const std::vector<std::string>& files);
#endif

namespace {

constexpr const char* kServerSuffixes[] = {"\\InprocServer32", "\\LocalServer32", "\\LocalServer"};
// A folder holding this many clean-up backups of one day is no place for another.
constexpr int kMaxSysCleanFilesPerDay = 10000;

// The server text as a comparable path; in the 32-bit view the system folder is SysWOW64, as the
// 32-bit program that registered the class meant.
std::string ServerPath(std::string v, const std::string& sys, const std::string& wow) {
  if (!v.empty() && v.front() == '"') {
    v = Trim(v.substr(1));
    // A path quoted whole is that path; one with arguments after its quote stays unmatched.
    if (!v.empty() && v.find('"') == v.size() - 1) v.pop_back();
  }
  v = AnsiLowerCase(NormalizePath(Trim(v)));
  if (!wow.empty() && StartsText(sys, v) && IsWow64RedirectedPathIn(v, sys)) v = wow + v.substr(sys.size());
  return v;
}

// The first "sysclean_N.zbk" of Folder that no file holds yet; empty when every one is taken.
std::string FreeBackupName(const std::string& folder) {
  for (int n = 1; n <= kMaxSysCleanFilesPerDay; ++n) {
    std::string name = folder + AnsiLowerCase(kSysCleanBackupID) + "_" + std::to_string(n) + ".zbk";
    if (!OpenReadFile(name, TFileShare::kReadWrite)) return name;
  }
  return {};
}

void CleanAutoruns(const std::vector<std::string>& files) {
  TParserAR* parser = Ctx().ParserAR;
  std::unique_ptr<TParserAR> own;
  if (parser == nullptr) {
    // A thread without the command-line rules reads the entries as they stand.
    own = std::make_unique<TParserAR>(BaseFolder);
    own->LoadBase();
    parser = own.get();
  }
  TAutorunManager autoruns(*parser);
  autoruns.Refresh();
  for (const std::string& f : files) {
    // The whole notification package goes first: the catalogue would take only its DLL value and
    // leave the package, which the DLL value then no longer names.
    DelWinlogonNotifyByFileName(f);
    // Only entries of this very file: one whose name merely contains it names another file.
    autoruns.DeleteByFileName(f, true);
    const std::string normal = NormalizePath(f);
    if (!SameText(normal, f)) autoruns.DeleteByFileName(normal, true);
  }
}

void CleanWinsock(const std::vector<std::string>& files) {
  TLSPManager lsp;
  lsp.Refresh();
  for (const std::string& f : files) {
    lsp.DeleteNameSpaceByFile(f, false);
    lsp.DeleteProtocolByFile(f, false);
  }
}

// The steps after the classes, in their order; the first error ends them.
void CleanCatalogues(const std::vector<std::string>& files) {
  for (const TCLSIDMatch& m : FindCLSIDsByFiles(files)) {
    // Only a braced key is a class COM can find; anything else would name another key.
    const std::string& k = m.ClassKey;
    if (k.size() > 2 && k.front() == '{' && k.back() == '}') DelCLSID(k.substr(1, k.size() - 2), m.View);
    else AddToDebugLog("CLSID key without braces left alone: " + k);
  }
  CleanAutoruns(files);
#ifdef _WIN32
  SysCleanServices(files);
#endif
  CleanWinsock(files);
  if (SysCleanHooks.DeletePrintExtensions) SysCleanHooks.DeletePrintExtensions(files);
  else AddToDebugLog("Registry clean-up: no print extension list to clean");
}

void LogStopped(const char* what) {
  AddToLog(std::string("$YTK3740 ") + what, kLogError);
}

}  // namespace

std::vector<TCLSIDMatch> FindCLSIDsByFiles(const std::vector<std::string>& files) {
  std::vector<TCLSIDMatch> found;
  if (files.empty()) return found;
  IPathEnv& env = DefaultPathEnv();
  const std::string sys = AnsiLowerCase(NormalizeFolderPath(env.SystemFolder()));
  const std::string wowFolder = env.SysWow64Folder();
  std::vector<uint32_t> views = {0};
  // A 64-bit Windows keeps the 32-bit programs' classes in a view of their own.
  if (!wowFolder.empty()) views.push_back(kKeyWow64_32Key);
  for (uint32_t view : views) {
    const std::string wow = view ? AnsiLowerCase(NormalizeFolderPath(wowFolder)) : std::string();
    TRegistry r;
    r.ExtraAccess = view;
    r.SetAccess(kKeyRead);
    r.SetRootKey(kHkeyClassesRoot);
    if (!r.OpenKeyReadOnly("CLSID")) continue;
    std::vector<std::string> classes;
    r.GetKeyNames(classes);
    r.CloseKey();
    for (const std::string& n : classes) {
      for (const char* suffix : kServerSuffixes) {
        if (!r.OpenKeyReadOnly("\\CLSID\\" + n + suffix)) continue;
        std::string v;
        try {
          if (r.ValueExists("")) v = r.ReadString("");
        } catch (const ERegistryException& e) {
          // A server value that is no text names no file.
          AddToDebugLog("CLSID " + n + suffix + ": " + e.what());
        }
        r.CloseKey();
        if (v.empty()) continue;
        v = ServerPath(v, sys, wow);
        for (const std::string& f : files) {
          if (!SameText(f, v)) continue;
          found.push_back({n, view});
          AddToDebugLog(n + " = " + v);
        }
      }
    }
  }
  return found;
}

bool ExecuteSysClean(const TRemovalSettings& settings, const std::vector<std::string>& files,
                     const THostCommandHandler& commands, const TSetupTextHandler& setup,
                     const std::string& backupFolder, std::string* backupFile) {
  if (backupFile) backupFile->clear();
  if (files.empty()) return false;
  AddToLog("$YTK0041", kLogInfo);

  const std::string folder = backupFolder.empty() ? GetWorkFolder(settings, kBackupFolderName, false) : backupFolder;
  const std::string file = ForceWorkFolder(settings, folder) ? FreeBackupName(folder) : std::string();
  // The engine reads and restores the registry as it is, not through the layer below.
  TQBackupEngine engine;
  engine.SetBackupID(kSysCleanBackupID);
  auto commit = [&] { return SaveBackupFile(engine, file); };
  if (file.empty() || !commit()) {
    AddToLog("$YTK3741 " + folder, kLogError);
    if (!file.empty()) std::remove(file.c_str());
    return false;
  }

  bool stopped = true;
  try {
    ScopedRegistryBackup layer(engine, commit);
    CleanCatalogues(files);
    stopped = false;
  } catch (const std::exception& e) {
    LogStopped(e.what());
  } catch (...) {
    LogStopped("unknown error");
  }

  if (engine.Records().empty()) {
    std::remove(file.c_str());
  } else {
    // Every change was committed before it was made: a failed rewrite leaves at most the records
    // of changes that then failed in the file.
    if (!commit()) AddToLog("$YTK3742 " + file, kLogError);
    AddToLog("$YTK3743 " + file, kLogInfo);
    if (backupFile) *backupFile = file;
  }

  if (stopped) return true;
  try {
    if (SysCleanHooks.RunCleanupDatabase) SysCleanHooks.RunCleanupDatabase(files, commands, setup);
    else AddToDebugLog("Registry clean-up: no repair wizard to run the clean-up database");
  } catch (const std::exception& e) {
    LogStopped(e.what());
  } catch (...) {
    LogStopped("unknown error");
  }
  return true;
}

}  // namespace ytk
