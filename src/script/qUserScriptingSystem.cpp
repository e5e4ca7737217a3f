// The script functions that reach the engine: the computer's identity, COM classes and browser
// extensions, the rootkit and keylogger searches, the database script runs, the hosts file, the
// check of one file, the registry search and the report's script menu.
#include "script/qUserScripting.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/qCompressedText.h"
#include "core/qNameStream.h"
#include "core/qPathHelpers.h"
#include "core/qRegistry.h"
#include "core/qSysHelpers.h"
#include "core/qText.h"
#include "core/qutil.h"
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
#include "investigate/uSysCheck.h"

#ifdef _WIN32
#include "core/qProcessHelpers.h"
#undef pascal  // a system header's calling-convention macro would hide our namespace
#endif
#include "pascal/StdLib.h"

namespace ytk {

using pascal::HostCall;
using pascal::Value;

#ifdef _WIN32
// qUserScriptingWin.cpp
uint32_t SwitchErrorBoxesOff();
void RestoreErrorBoxes(uint32_t mode);
void ClearFileAttributes(const std::string& fileName);
#endif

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
  std::ofstream out(NameStreamPath(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& l : lines) out << l << "\r\n";
  out.flush();
  return static_cast<bool>(out);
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

bool TYtkUserScript::RunBootCleaner(const std::string& name) {
  TYTKDriverBC* cleaner = Ctx().DriverBC;
  if (!cleaner) {
    ScriptLog("$YTK0630 [2, " + name + "]: the boot-time cleaner is not available");
    return false;
  }
  if (name == "BC_DEACTIVATE") return cleaner->Unload();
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
  if (name == "BC_EXECUTE") return cleaner->Execute(jobs);
  cleaner->Unload();  // whatever an earlier activation set up goes first
  return cleaner->Setup(jobs);
}

bool TYtkUserScript::DoGeneralSystemFunction(HostCall& c) {
  const std::string& n = c.name;
  auto& a = c.args;
  if (n == "SEARCHROOTKIT") {
    SearchRootkit(a[0].AsBool(), a[1].AsBool());
  } else if (n == "GETCOMPUTERHASH") {
    c.result = Value(GetComputerHash());
  } else if (n == "GETCOMPUTERNAME") {
    c.result = Value(GetLocalComputerName());
  } else if (n == "GETCOMPUTERIP") {
    c.result = Value(GetComputerIP());
  } else if (n == "GETCOMPUTERCOMMENTS") {
    c.result = Value(ComputerComments());
  } else if (n == "CLSIDEXISTS") {
    c.result = Value(CLSIDExists(NormalizeClsidText(a[0].AsString())));
  } else if (n == "CLSIDFILEEXISTS") {
    c.result = Value(ClsidServerFileExists(NormalizeClsidText(a[0].AsString())));
  } else if (n == "CLSIDFILENAME") {
    c.result = Value(GetCLSIDFileName(NormalizeClsidText(a[0].AsString()), 1));
  } else if (n == "DELCLSID") {
    DelCLSID(a[0].AsString());
  } else if (n == "BHOEXISTS") {
    c.result = Value(BHOExists(NormalizeClsidText(a[0].AsString())));
  } else if (n == "DELBHO") {
    DelBHO(a[0].AsString());
#ifdef _WIN32
  } else if (n == "GETYTKSVCNAME") {
    c.result = Value(MachineSpecificName(8, static_cast<int32_t>(a[0].AsInt())));
#endif
  } else if (n == "EXECUTESYSCHECK" || n == "EXECUTESYSCHECKEX") {
    const bool ex = n == "EXECUTESYSCHECKEX";
    ScriptLog("$YTK0191");
    try {
      ExecuteSysCheckScript(a[0].AsString(), ex ? static_cast<uint32_t>(a[1].AsInt()) : 0xFFFFFFFFu,
                            ex && a[2].AsBool(), ex ? static_cast<uint32_t>(a[3].AsInt()) : 1u, SetupHandler,
                            CommandHandler);
    } catch (const std::exception&) {
      // A report that fails is not the script's error.
    }
    ScriptLog("$YTK0323");
  } else if ((n == "EXECUTEAVUPDATE" || n == "EXECUTEAVUPDATEEX") && DatabaseUpdateHooks().Run) {
    const TDatabaseUpdateHooks& hooks = DatabaseUpdateHooks();
    ScriptPlatform().PumpMessages();
    std::string url, proxy, user, password;
    int mode = 0;
    if (n == "EXECUTEAVUPDATEEX") {
      url = Trim(a[0].AsString());
      if (!url.empty() && url.back() != '/' && url.back() != '\\') url += '/';
      mode = static_cast<int>(static_cast<uint8_t>(a[1].AsInt()));  // a byte parameter
      proxy = a[2].AsString();
      user = a[3].AsString();
      password = a[4].AsString();
      ScriptLog("$YTK0275");
      ScriptLog("$YTK0696:" + (hooks.ConnectionText ? hooks.ConnectionText(mode, proxy, user, password) : ""));
    } else {
      ScriptLog("$YTK0276");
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
      ScriptLog("$YTK0048  $YTK1102");
    } else {
      // Without its reason the line tells the technician nothing to act on.
      // "Database update failed" says it whole; the word before it would only repeat it.
      ScriptLog("$YTK0936: " + (error.empty() ? std::string("$YTK0644") : error));
    }
    c.result = Value(ok);
  } else {
    // ExecuteAVUpdate(Ex) without the main program's updater (a host that gave none).
    return false;
  }
  return true;
}

bool TYtkUserScript::DoHostSystemFunction(HostCall& c) {
  const std::string& n = c.name;
  auto& a = c.args;
  EngineContext& ctx = Ctx();
  if (n == "EXECUTEREPAIR" || n == "EXECUTESTDSCR") {
    // The base is read again on every call, so a script sees the base an update installed.
    const bool repair = n == "EXECUTEREPAIR";
    bool result = false;
    try {
      std::unique_ptr<TScriptBase> own;
      TScriptBase* base = repair ? static_cast<TScriptBase*>(ctx.SystemRepair) : ctx.StdScripts;
      if (!base) {
        if (repair)
          own = std::make_unique<TSystemRepair>(BaseFolder);
        else
          own = std::make_unique<TStdScripts>(BaseFolder);
        base = own.get();
      }
      const bool loaded = base->LoadBase();
      if (!repair) result = loaded;
      const int64_t id = a[0].AsInt();
      if (id >= 1 && id <= static_cast<int64_t>(base->Scripts.size())) {
        std::string text = ExpandCompressedText(base->Scripts[static_cast<size_t>(id - 1)].Script);
        result = RunNested(text, false);
        WipeScriptText(text);
      }
    } catch (const std::exception& e) {
      if (repair) result = false;
      ScriptLog("$YTK0654 " + n + ", $YTK0631 - " + e.what());
    }
    c.result = Value(result);
  } else if (n == "EXECUTESYSCHKIPU") {
    ExecuteSysChkIPU(THostCommandHandler());  // no progress or status of the batch reaches the host
  } else if (n == "EXECUTESYSCHKEV") {
    ExecuteSysChkEV(THostCommandHandler());
  } else if (n == "SEARCHKEYLOGGER") {
    SearchKeylogger();
  } else if (n == "EXECUTEWIZARD") {
    c.result = Value(static_cast<int64_t>(ExecuteWizard(a[0].AsString(), static_cast<int32_t>(a[1].AsInt()),
                                                        static_cast<int32_t>(a[2].AsInt()), CommandHandler,
                                                        SetupHandler, a[3].AsBool(), static_cast<int32_t>(a[4].AsInt()))));
  } else if (n == "GETHOSTSFILENAME") {
    c.result = Value(GetHostsFilePath());
  } else if (n == "LOADHOSTSFILE") {
    int64_t result = -1;
    if (pascal::StringListData* list = pascal::StringListOf(a[0])) {
      const THostsFileHead head = ReadHostsFileHead(GetHostsFilePath());
      list->SetText(head.Text);
      if (head.Complete) result = 0;
      else if (head.Read) result = static_cast<int64_t>(head.Size);
    }
    c.result = Value(result);
  } else if (n == "CLEARHOSTSFILE") {
    bool ok = false;
    try {
      // The entries go only once a copy of them is in the backup folder: a line the technician
      // needed (a local server, a test site) must be recoverable.
      const std::string hosts = GetHostsFilePath();
      if (!hosts.empty() && DefaultPathEnv().FileExists(hosts)) {
        std::ifstream in(NameStreamPath(hosts), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.bad() && in.is_open()) {
          if (HostsTextHasEntries(text) && !SaveBackupText("hosts.txt", "", text))
            AddToLog("$YTK5506 hosts.txt", kLogError);
          else
            ok = ClearHostsFileAt(hosts);
        }
      } else {
        ok = ClearHostsFileAt(hosts);
      }
    } catch (const std::exception&) {
      ok = false;
    }
    c.result = Value(ok);
  } else if (n == "CHECKFILE") {
    LastCheckText.clear();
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
        if (code == kCheckDetected || code == kCheckSuspicious) LastCheckText = descr.Name;
      }
    }
    c.result = Value(static_cast<int64_t>(result));
  } else if (n == "REGSEARCH") {
    TRegSearch search{*this, StrToRootKey(Trim(a[0].AsString())), "", AnsiLowerCase(Trim(a[2].AsString()))};
    search.rootName = RootKeyToStr(search.root);
    // An empty text occurs nowhere, and a root that is not one searches nothing.
    if (!search.needle.empty() && search.root != 0) search.Visit(Trim(a[1].AsString()), 0);
    c.result = Value(true);
#ifdef _WIN32
  } else if (n == "ADDEVALARMBYCLSID") {
    c.result = Value(AddEvAlarmByCLSID(a[0].AsString(), a[1].AsString(), a[2].AsString()));
  } else if (n == "ADDEVALARMBYNAME") {
    c.result = Value(AddEvAlarmByName(a[0].AsString(), a[1].AsString(), a[2].AsString()));
#endif
  } else if (n == "BC_ACTIVATE" || n == "BC_EXECUTE" || n == "BC_DEACTIVATE") {
    c.result = Value(RunBootCleaner(n));
  } else if (n == "ADDSYSCHECKMENU") {
    // The report joins every offered line into one script: a line that does not compile on its
    // own (a name with a line break in a plain literal) would stop all the others from running.
    const std::string line = a[1].AsString();
    std::string why;
    if (!interp_.CompilesAlone("begin\r\n" + line + "\r\nend.", &why)) {
      AddToLog("$YTK5301 " + line + " (" + why + ")", kLogError);
    } else {
      ctx.SysCheckMenu.push_back({a[0].AsString(), line, static_cast<int32_t>(a[2].AsInt())});
    }
  } else if (n == "CLEARSYSCHECKMENU") {
    ctx.SysCheckMenu.clear();
  } else {
    return false;
  }
  return true;
}

}  // namespace ytk
