// The script functions that reach the engine: the computer's identity, COM classes and browser
// extensions, the rootkit and keylogger searches, the database script runs, the hosts file, the
// check of one file, the registry search and the report's script menu.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qScriptBases.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"
#include "engine/qFileScanner.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rootkits/qRootkitSearch.h"
#include "engine/rules/qESUserScript.h"
#include "engine/rules/qScriptRuns.h"
#include "investigate/extensions/qHostsFile.h"
#include "investigate/extensions/qTaskScheduler.h"
#include "investigate/syscheck/uSysCheck.h"

#ifdef _WIN32
#include "core/system/qProcessHelpers.h"
#endif
#include "pascal/StdLib.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

constexpr const char* kLocalhostLine = "127.0.0.1       localhost";
// Deeper than the registry lets keys nest: only a loop of link keys gets there.
constexpr int kMaxRegSearchDepth = 512;

// Trimmed and upper-cased, the first "{" and then the first "}" removed.
std::string NormalizeClsidText(const std::string& id) {
  std::string s = AnsiUpperCase(Trim(id));
  const size_t open = s.find('{');
  if (open != std::string::npos) s.erase(open, 1);
  const size_t close = s.find('}');
  if (close != std::string::npos) s.erase(close, 1);
  return s;
}

bool ClsidServerFileExists(const std::string& id) {
  const std::string command = GetCLSIDFileName(id, 1);
  if (command.empty()) return false;
#ifdef _WIN32
  // A server on a removed drive must not bring up the system's "insert a disk" box.
  const uint32_t mode = SwitchErrorBoxesOff();
#endif
  bool exists = false;
  try {
    exists = DefaultPathEnv().FileExists(ResolveFileFromCommand(command, ".dll"));
  } catch (const std::exception&) {
    exists = false;
  }
#ifdef _WIN32
  RestoreErrorBoxes(mode);
#endif
  return exists;
}

std::string ComputerComments() {
  TRegistry r;
  r.RootKey = kHkeyLocalMachine;
  try {
    if (r.OpenKeyReadOnly("SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters") && r.ValueExists("srvcomment"))
      return r.ReadString("srvcomment");
  } catch (const std::exception&) {
    // A value that is no text reads as none.
  }
  return std::string();
}

// Keeps the comment lines and adds the one localhost line; a missing file is made with a
// comment of its own. False when reading or writing fails. The lines are those the hosts check
// judges: a CR alone ends one too, so no entry hides behind a comment on the same "line".
bool ClearHostsFileAt(const std::string& path) {
  if (path.empty()) return false;
  std::vector<std::string> lines;
  if (DefaultPathEnv().FileExists(path)) {
#ifdef _WIN32
    ClearFileAttributes(path);
#endif
    std::ifstream in(NameStreamPath(path), std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    ForEachTextLine(text, [&](std::string_view line) {
      if (!Trim(line).empty() && IsHostsCommentLine(line)) lines.emplace_back(line);
    });
  } else {
    lines.push_back("# Hosts file, cleared by YTK");
  }
  lines.push_back(kLocalhostLine);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return WriteFileReplacing(path, text);
}

// True when the hosts text holds a line that is neither blank nor a comment.
bool HostsTextHasEntries(const std::string& text) {
  bool any = false;
  ForEachTextLine(text, [&](std::string_view line) { any = any || !IsHostsCommentLine(line); });
  return any;
}

struct TRegSearch {
  TYtkUserScript& script;
  RootKey root;
  std::string rootName;
  std::string needle;  // lower case
  uint32_t keys = 0;

  void Report(const std::string& path, const std::string& name, const std::string& data) const {
    script.ScriptLog("[RegSearch]: " + rootName + "\\" + path + " " + name + "=\"" + data + "\"");
  }

  // Depth first: the sub-keys before the key's own values.
  void Visit(const std::string& path, int depth) {
    if (script.AbortRequested || depth > kMaxRegSearchDepth) return;
    TRegistry r;
    r.RootKey = root;
    if (ContainsStr(AnsiLowerCase(path), needle)) Report(path, "", "");
    if (!r.OpenKeyReadOnly(path)) return;
    std::vector<std::string> subKeys;
    r.GetKeyNames(subKeys);
    for (const std::string& sub : subKeys)
      if (!sub.empty()) Visit(path.empty() ? sub : path + "\\" + sub, depth + 1);
    std::vector<std::string> names;
    r.GetValueNames(names);
    uint32_t texts = 0;
    for (const std::string& name : names) {
      uint32_t type = 0;
      if (!r.GetRegType(name, type) || (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz)) continue;
      std::string data;
      if (type == kRegMultiSz) {
        data = r.ReadMultiString(name);
        for (char& ch : data)
          if (ch == '\0') ch = ' ';
        data = Trim(data);
      } else {
        data = r.ReadString(name);
      }
      if (ContainsStr(AnsiLowerCase(name), needle)) Report(path, name, "");
      if (ContainsStr(AnsiLowerCase(data), needle)) Report(path, name, data);
      if (++texts % 255 == 0) ScriptPlatform().PumpMessages();
    }
    if (++keys % 10 == 0) ScriptPlatform().PumpMessages();
    r.CloseKey();
  }
};

}  // namespace

bool TYtkUserScript::RunBootCleaner(const std::string& name, TBootCleanerStep step) {
  TYTKDriverBC* cleaner = Ctx().DriverBC;
  if (!cleaner) {
    ScriptLog("$YTK0630 [2, " + name + "]: the boot-time cleaner is not available");
    return false;
  }
  if (step == kBootCleanerDeactivate) return cleaner->Unload();
  const TBCJobLists jobs{BcDeleteFiles,       BcDeleteRegKeys,   BcDeleteServiceKeys, BcDeleteServices, BcDisableServices,
                         BcQuarantineFiles,   BcQuarantineServices, BcCopyPairs,       BcLogFile};
  // Some lists outlive the run that filled them: every job is named, so none runs unseen.
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"DelFile", &jobs.DeleteFiles},          {"DelRegKey", &jobs.DeleteRegKeys},
      {"DelSvcReg", &jobs.DeleteServiceKeys},  {"DelSvc", &jobs.DeleteServices},
      {"DisableSvc", &jobs.DisableServices},   {"QrFile", &jobs.QuarantineFiles},
      {"QrSvc", &jobs.QuarantineServices},     {"CpFile", &jobs.CopyPairs}};
  for (const auto& [kind, list] : lists)
    for (const std::string& entry : *list) ScriptLog("[" + name + "]: " + kind + " " + entry);
  if (!jobs.LogFile.empty()) ScriptLog("[" + name + "]: LogFile " + jobs.LogFile);
  if (step == kBootCleanerExecute) return cleaner->Execute(jobs);
  cleaner->Unload();  // whatever an earlier activation set up goes first
  return cleaner->Setup(jobs);
}

void LibSearchRootkit(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  SearchRootkit(a[0].AsBool(), a[1].AsBool());
}

void LibGetComputerHash(TYtkUserScript&, HostCall& c) { c.result = Value(GetComputerHash()); }

void LibGetComputerName(TYtkUserScript&, HostCall& c) { c.result = Value(GetLocalComputerName()); }

void LibGetComputerIP(TYtkUserScript&, HostCall& c) { c.result = Value(GetComputerIP()); }

void LibGetComputerComments(TYtkUserScript&, HostCall& c) { c.result = Value(ComputerComments()); }

void LibCLSIDExists(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(CLSIDExists(NormalizeClsidText(a[0].AsString())));
}

void LibCLSIDFileExists(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(ClsidServerFileExists(NormalizeClsidText(a[0].AsString())));
}

void LibCLSIDFileName(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(GetCLSIDFileName(NormalizeClsidText(a[0].AsString()), 1));
}

void LibDelCLSID(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  s.DelCLSID(a[0].AsString());
}

void LibBHOExists(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(BHOExists(NormalizeClsidText(a[0].AsString())));
}

void LibDelBHO(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  s.DelBHO(a[0].AsString());
}

#ifdef _WIN32
void LibGetYTKSvcName(TYtkUserScript&, HostCall& c) {
  c.result = Value(MachineSpecificName(8, static_cast<int32_t>(c.args[0].AsInt())));
}
#endif

// Ex takes the check mode, whether every service is scanned and the report's parameters.
static void RunSysCheck(TYtkUserScript& s, HostCall& c, bool ex) {
  auto& a = c.args;
  s.ScriptLog("$YTK0191");
  try {
    ExecuteSysCheckScript(a[0].AsString(), ex ? static_cast<uint32_t>(a[1].AsInt()) : 0xFFFFFFFFu, ex && a[2].AsBool(),
                          ex ? static_cast<uint32_t>(a[3].AsInt()) : 1u, s.SetupHandler, s.CommandHandler);
  } catch (const std::exception&) {
    // A report that fails is not the script's error.
  }
  s.ScriptLog("$YTK0323");
}
void LibExecuteSysCheck(TYtkUserScript& s, HostCall& c) { RunSysCheck(s, c, false); }
void LibExecuteSysCheckEx(TYtkUserScript& s, HostCall& c) { RunSysCheck(s, c, true); }

// Ex names the server and the connection; the plain form takes the settings'.
static void RunDatabaseUpdate(TYtkUserScript& s, HostCall& c, bool ex) {
  auto& a = c.args;
  const TDatabaseUpdateHooks& hooks = DatabaseUpdateHooks();
  // Without the main program's updater (a host that gave none) the function is not there.
  if (!hooks.Run) throw NotBuiltError(c.name);
  ScriptPlatform().PumpMessages();
  std::string url, proxy, user, password;
  int mode = 0;
  if (ex) {
    url = Trim(a[0].AsString());
    if (!url.empty() && url.back() != '/' && url.back() != '\\') url += '/';
    mode = static_cast<int>(static_cast<uint8_t>(a[1].AsInt()));  // a byte parameter
    proxy = a[2].AsString();
    user = a[3].AsString();
    password = a[4].AsString();
    s.ScriptLog("$YTK0275");
    s.ScriptLog("$YTK0696:" + (hooks.ConnectionText ? hooks.ConnectionText(mode, proxy, user, password) : ""));
  } else {
    s.ScriptLog("$YTK0276");
  }
  bool ok = false;
  std::string error;
  try {
    ok = hooks.Run(url, mode, proxy, user, password, &error);
  } catch (const std::exception&) {
    ok = false;  // a failed update is the function's result, not the script's error
  }
  WipeString(password);
  if (ok) {
    s.ScriptLog("$YTK0048  $YTK1102");
  } else {
    // Without its reason the line tells the technician nothing to act on.
    // "Database update failed" says it whole; the word before it would only repeat it.
    s.ScriptLog("$YTK0936: " + (error.empty() ? std::string("$YTK0644") : error));
  }
  c.result = Value(ok);
}
void LibExecuteAVUpdate(TYtkUserScript& s, HostCall& c) { RunDatabaseUpdate(s, c, false); }
void LibExecuteAVUpdateEx(TYtkUserScript& s, HostCall& c) { RunDatabaseUpdate(s, c, true); }

namespace {

// The base is read again on every call, so a script sees the base an update installed.
void RunBaseScript(TYtkUserScript& s, HostCall& c, bool repair) {
  EngineContext& ctx = Ctx();
  bool result = false;
  try {
    std::unique_ptr<TScriptBase> own;
    TScriptBase* base = repair ? static_cast<TScriptBase*>(ctx.SystemRepair) : ctx.StdScripts;
    if (!base) {
      if (repair) own = std::make_unique<TSystemRepair>(BaseFolder);
      else own = std::make_unique<TStdScripts>(BaseFolder);
      base = own.get();
    }
    const bool loaded = base->LoadBase();
    if (!repair) result = loaded;
    const int64_t id = c.args[0].AsInt();
    if (id >= 1 && id <= static_cast<int64_t>(base->Scripts.size())) {
      std::string text = ExpandCompressedText(base->Scripts[static_cast<size_t>(id - 1)].Script);
      result = s.RunNested(text, false);
      WipeScriptText(text);
    }
  } catch (const std::exception& e) {
    if (repair) result = false;
    s.ScriptLog("$YTK0654 " + c.name + ", $YTK0631 - " + e.what());
  }
  c.result = Value(result);
}

}  // namespace

void LibExecuteRepair(TYtkUserScript& s, HostCall& c) { RunBaseScript(s, c, true); }
void LibExecuteStdScr(TYtkUserScript& s, HostCall& c) { RunBaseScript(s, c, false); }

void LibExecuteSysChkIPU(TYtkUserScript&, HostCall&) {
  ExecuteSysChkIPU(THostCommandHandler());  // no progress or status of the batch reaches the host
}

void LibExecuteSysChkEV(TYtkUserScript&, HostCall&) { ExecuteSysChkEV(THostCommandHandler()); }

void LibSearchKeylogger(TYtkUserScript&, HostCall&) { SearchKeylogger(); }

void LibExecuteWizard(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(
      ExecuteWizard(a[0].AsString(), static_cast<int32_t>(a[1].AsInt()), static_cast<int32_t>(a[2].AsInt()),
                    s.CommandHandler, s.SetupHandler, a[3].AsBool(), static_cast<int32_t>(a[4].AsInt()))));
}

void LibGetHostsFileName(TYtkUserScript&, HostCall& c) { c.result = Value(GetHostsFilePath()); }

void LibLoadHostsFile(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  int64_t result = -1;
  if (pas::StringListData* list = pas::StringListOf(a[0])) {
    const THostsFileHead head = ReadHostsFileHead(GetHostsFilePath());
    list->SetText(head.Text);
    if (head.Complete) result = 0;
    else if (head.Read) result = static_cast<int64_t>(head.Size);
  }
  c.result = Value(result);
}

void LibClearHostsFile(TYtkUserScript&, HostCall& c) {
  bool ok = false;
  try {
    // The entries go only once a copy of them is in the backup folder: a line the technician
    // needed (a local server, a test site) must be recoverable.
    const std::string hosts = GetHostsFilePath();
    if (!hosts.empty() && DefaultPathEnv().FileExists(hosts)) {
      // Read and closed before the new file is moved over it.
      std::string text;
      bool read = false;
      {
        std::ifstream in(NameStreamPath(hosts), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        read = !in.bad() && in.is_open();
      }
      if (read) {
        if (HostsTextHasEntries(text) && !SaveBackupText("hosts.txt", "", text))
          AddToLog("$YTK5506 hosts.txt", kLogError);
        else ok = ClearHostsFileAt(hosts);
      }
    } else {
      ok = ClearHostsFileAt(hosts);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  c.result = Value(ok);
}

namespace {

// A hosts entry as the check names it and its cure compares it: lower case, the comment cut,
// the blanks and tabs between address and names as one blank.
std::string HostsEntryKey(const std::string& line) {
  const THostsFileRec r = ParseHostsLine(line);
  if (r.IsComment) return {};
  std::string key = r.Address;
  for (const std::string& name : SplitText(r.Host, " "))
    if (!Trim(name).empty()) key += " " + Trim(name);
  return key;
}

}  // namespace

// Removes the entries of the hosts file that ALines names (one a line), every other line kept as
// it is: the blocks of a block list and the comments stay. The old file goes into the backup
// folder first; a file not read to its end is not rewritten. The number of lines removed, -1
// when the file could not be backed up, read or written.
void LibRemoveHostsLines(TYtkUserScript&, HostCall& c) {
  int64_t removed = -1;
  try {
    std::vector<std::string> wanted;
    ForEachTextLine(ArgStr(c, 0), [&](std::string_view l) {
      const std::string key = HostsEntryKey(std::string(l));
      if (!key.empty()) wanted.push_back(key);
    });
    THostsFile hosts;
    hosts.LoadHosts();
    const std::string old = ReadHostsFileHead(hosts.Path()).Text;
    int64_t n = 0;
    for (size_t i = hosts.Records.size(); i-- > 0;) {
      const std::string key = HostsEntryKey(hosts.Records[i].Line);
      if (key.empty() || std::find(wanted.begin(), wanted.end(), key) == wanted.end()) continue;
      hosts.DeleteHostsLine(static_cast<int32_t>(i));
      ++n;
    }
    if (n == 0) {
      removed = 0;
    } else if (!SaveBackupText("hosts.txt", "", old)) {
      AddToLog("$YTK5506 hosts.txt", kLogError);
    } else if (hosts.SaveHosts()) {
      removed = n;
    }
  } catch (const std::exception&) {
    removed = -1;
  }
  c.result = Value(removed);
}

// Every Exec action of the scheduler's task files (the system folder's Tasks and the folders
// below it) as one line "TASKFILE=COMMAND": the file that registers the task and the command line
// the scheduler starts.
void LibScheduledTasks(TYtkUserScript&, HostCall& c) {
  c.result = Value(false);
  pas::StringListData* list = pas::StringListOf(c.args[0]);
  if (!list) return;
  list->items.clear();
  const std::string folder = DefaultPathEnv().SystemFolder();
  if (folder.empty()) return;
  std::vector<std::string> files;
  ListTaskFiles(NormalizeFolderPath(folder) + "Tasks", files);
  for (const std::string& f : files)
    for (const TTaskAction& a : ReadTaskFileActions(f)) {
      const std::string cmd = TaskActionCommand(a);
      if (!cmd.empty()) list->Add(f + "=" + cmd);
    }
  c.result = Value(true);
}

void LibCheckFile(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  EngineContext& ctx = Ctx();
  s.LastCheckText.clear();
  int32_t result = -1;
  const std::string file = NormalizePath(ExpandFolderMacros(a[0].AsString()));
  auto scanner = std::make_unique<TFileScanner>();
  if (scanner->ScanFile(file)) {
    if (ctx.FileSignCheck && ctx.FileSignCheck->CheckFile(file, true) == 0) {
      result = 3;
    } else if (ctx.Antivirus) {
      TVirusDescr descr;
      const int32_t code = ctx.Antivirus->CheckFile(scanner->FileInfo, descr);
      if (code == kCheckClean || code == kCheckDetected || code == kCheckSuspicious) result = code;
      if (code == kCheckDetected || code == kCheckSuspicious) s.LastCheckText = descr.Name;
    }
  }
  c.result = Value(static_cast<int64_t>(result));
}

void LibRegSearch(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  TRegSearch search{s, StrToRootKey(Trim(a[0].AsString())), "", AnsiLowerCase(Trim(a[2].AsString()))};
  search.rootName = RootKeyToStr(search.root);
  // An empty text occurs nowhere, and a root that is not one searches nothing.
  if (!search.needle.empty() && search.root != 0) search.Visit(Trim(a[1].AsString()), 0);
  c.result = Value(true);
}

#ifdef _WIN32
void LibAddEvAlarmByCLSID(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(AddEvAlarmByCLSID(a[0].AsString(), a[1].AsString(), a[2].AsString()));
}

void LibAddEvAlarmByName(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(AddEvAlarmByName(a[0].AsString(), a[1].AsString(), a[2].AsString()));
}
#endif

void LibBC_Activate(TYtkUserScript& s, HostCall& c) {
  c.result = Value(s.RunBootCleaner(c.name, TYtkUserScript::kBootCleanerActivate));
}
void LibBC_Execute(TYtkUserScript& s, HostCall& c) {
  c.result = Value(s.RunBootCleaner(c.name, TYtkUserScript::kBootCleanerExecute));
}
void LibBC_DeActivate(TYtkUserScript& s, HostCall& c) {
  c.result = Value(s.RunBootCleaner(c.name, TYtkUserScript::kBootCleanerDeactivate));
}

void LibAddSyscheckMenu(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  EngineContext& ctx = Ctx();
  // The report joins every offered line into one script: a line that does not compile on its
  // own (a name with a line break in a plain literal) would stop all the others from running.
  const std::string line = a[1].AsString();
  std::string why;
  if (!s.CompilesAlone("begin\r\n" + line + "\r\nend.", &why)) {
    AddToLog("$YTK5301 " + line + " (" + why + ")", kLogError);
  } else {
    ctx.SysCheckMenu.push_back({a[0].AsString(), line, static_cast<int32_t>(a[2].AsInt())});
  }
}

void LibClearSyscheckMenu(TYtkUserScript&, HostCall&) {
  EngineContext& ctx = Ctx();
  ctx.SysCheckMenu.clear();
}

}  // namespace ytk
