// The script object's frame: the platform seam, a run from its text to its result, the library's
// registration and the frames of its families, nested runs and the boot cleaner's lists.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/rules/qScriptRuns.h"

namespace ytk {

using pas::HostCall;
using pas::ScriptError;
using pas::SilentAbort;
using pas::Value;

namespace {

class TNullScriptPlatform final : public IScriptPlatform {
 public:
  void PumpMessages() override {}
  uint32_t TickCount() override { return tick_; }
  void SleepMs(uint32_t ms) override { tick_ += ms; }
  std::string CommandLine() override { return std::string(); }
  std::string ProgramPath() override { return std::string(); }
  bool GetEnv(const std::string& name, std::string* value) override {
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    *value = v;
    return true;
  }
  std::string TempFolder() override { return std::string(); }
  std::string WindowsFolder() override { return std::string(); }
  int32_t BootMode() override { return 0; }
  bool Is64BitWindows() override { return false; }
  std::vector<TScriptProcess> Processes() override { return {}; }
  std::vector<TScriptProcess> NativeProcesses() override { return {}; }
  bool KillProcess(uint32_t) override { return false; }
  TKillOutcome KillProcessIf(uint32_t, const std::function<bool(const TProcessNow&)>&, TProcessNow*) override {
    return TKillOutcome::kNotIt;
  }
  uint32_t OwnProcessId() override { return 0; }
  void* StartProcess(const std::string&, int32_t) override { return nullptr; }
  bool WaitProcess(void*, uint32_t) override { return true; }
  void EndProcess(void*) override {}
  void CloseProcess(void*) override {}

 private:
  uint32_t tick_ = 0;
};

IScriptPlatform* g_platformOverride = nullptr;

}  // namespace

IScriptPlatform& ScriptPlatform() {
  if (g_platformOverride) return *g_platformOverride;
#ifdef _WIN32
  return Win32ScriptPlatform();
#else
  static TNullScriptPlatform none;
  return none;
#endif
}

void SetScriptPlatformForTest(IScriptPlatform* platform) { g_platformOverride = platform; }

namespace {
TDatabaseUpdateHooks& UpdateHooks() {
  static TDatabaseUpdateHooks hooks;
  return hooks;
}
}  // namespace
void SetDatabaseUpdateHooks(TDatabaseUpdateHooks hooks) { UpdateHooks() = std::move(hooks); }
const TDatabaseUpdateHooks& DatabaseUpdateHooks() { return UpdateHooks(); }

TYtkUserScript::TYtkUserScript() = default;

TYtkUserScript::~TYtkUserScript() { Running = false; }

void TYtkUserScript::ScriptLog(const std::string& text, int32_t level) const {
  if (LogEnabled) AddToLog(text, level);
}

bool TYtkUserScript::SendCommand(int32_t kind, const std::string& name, const std::string& param,
                                 THostValue& result) {
  if (!CommandHandler) return false;
  result = THostValue();
  return CommandHandler(this, kind, AnsiUpperCase(Trim(name)), param, result);
}

bool TYtkUserScript::SendCommandNoResult(int32_t kind, const std::string& name, const std::string& param) {
  THostValue discarded;
  return SendCommand(kind, name, param, discarded);
}

std::string TYtkUserScript::QueryScanPath() {
  THostValue v;
  if (!SendCommand(0, "ScanPath", "", v)) return std::string();
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::string();
}

void TYtkUserScript::CheckAbort() const {
  if (AbortRequested) throw SilentAbort();
}

bool TYtkUserScript::ExecuteScriptText(const std::string& fileName, const std::string& scriptText,
                                       bool checkOnly, const std::string& scriptName) {
  if (Running) {
    // Clearing the interpreter under a run in progress would free what it is executing.
    AddToLog("$YTK0681: a script is already running on this script object; the new run was refused", kLogError);
    return false;
  }
  LastCheckText.clear();
  DeletedFiles = PresetDeletedFiles;
  QuarantinedFiles.clear();
  BcDeleteFiles.clear();
  BcDeleteRegKeys.clear();
  BcDeleteServices.clear();
  BcQuarantineFiles.clear();
  BcQuarantineServices.clear();
  ProcessList.clear();
  LastErrorMessage.clear();
  LastErrorPos.clear();
  LastRunError.clear();
  LastRunErrorPos.clear();
  LastRunStopped = false;
  AbortRequested = false;
  Running = true;
  interp_.Randomize();

  struct EndOfRun {
    TYtkUserScript* self;
    ~EndOfRun() {
      self->Running = false;
      try {
        self->SendCommandNoResult(1, "MAIN-ENABLE", "");
      } catch (...) {
        AddToLog("$YTK0654 MAIN-ENABLE, $YTK0631 - the host command failed", kLogError);
      }
    }
  } endOfRun{this};

  if (Trim(scriptText).empty()) return false;

  interp_.Clear();
  interp_.SetText(scriptText);
  RegisterLibrary(fileName, scriptName);

  if (!interp_.Compile()) {
    LastErrorMessage = interp_.ErrorMessage();
    LastErrorPos = interp_.ErrorPos();
    ScriptLog("$YTK0681: " + LastErrorMessage + ", $YTK0745 [" + LastErrorPos + "]");
    return false;
  }
  if (checkOnly) return true;

  interp_.GetLimits().maxSteps = MaxSteps;
  // Every error stays inside the run: it ends the run, leaves its line in the log and is kept
  // for the caller, who must not take a failed or stopped run for a done one.
  pas::RunResult r;
  try {
    r = interp_.Execute();
  } catch (const std::exception& e) {
    LastRunError = e.what();
    ScriptLog("$YTK0681: " + LastRunError);
    return false;
  } catch (...) {
    LastRunError = "the script run ended by an unexpected error";
    ScriptLog("$YTK0681: " + LastRunError);
    return false;
  }
  if (!r.ok) {
    if (r.aborted && r.message.empty()) {
      LastRunStopped = true;  // a stop is silent
      return false;
    }
    LastRunError = r.message.empty() ? std::string("the script run ended by an error") : r.message;
    if (!r.aborted) {
      LastRunErrorPos = r.position;
      ScriptLog("$YTK0681: " + r.message + ", $YTK0745 [" + r.position + "]");
    } else {
      ScriptLog("$YTK0681: " + r.message);  // the step limit
    }
    return false;
  }
  Value v;
  if (interp_.GetVariable("OutRes", &v)) OutResult = v.AsString();
  return true;
}

void TYtkUserScript::RegisterLibrary(const std::string& fileName, const std::string& scriptName) {
  interp_.AddConst("AScriptName", "string", Value(scriptName));
  interp_.AddType("DWord", "Variant");
  interp_.AddConst("AFileName", "string", Value(fileName));
  interp_.AddConst("KEY_WOW64_32KEY", "integer", Value(512));
  interp_.AddConst("KEY_WOW64_64KEY", "integer", Value(256));
  interp_.AddVariable("OutRes", "string", Value(std::string()));
  interp_.SetStopHook([this] { return AbortRequested; });
  pas::ClassInfo* fileSearch = interp_.AddClass("TFileSearch", "TComponent");
#ifdef _WIN32
  AttachFileSearchData(fileSearch);
#endif
  static const struct {
    const char* name;
    const char* type;
    TScriptHandler handler;
  } kSearchProps[] = {
#define YTK_SEARCH_PROPERTY(handler, name, type) {name, type, YTK_WIN_HANDLER(handler)},
#include "script/qScriptFunctionList.h"
  };
  for (const auto& prop : kSearchProps)
    interp_.AddProperty(fileSearch, prop.name, prop.type, [this, fn = prop.handler](HostCall& c) { fn(*this, c); });

  for (const TScriptLibraryEntry& e : ScriptLibrary()) {
    // A row without its handler (which a test finds) answers as a function this build lacks.
    const TScriptHandler fn = e.handler ? e.handler : LibNotBuilt;
    const pas::HostHandler h = [this, family = e.family, fn](HostCall& c) { CallFamily(family, fn, c); };
    const bool ok = e.family == TScriptFamily::kFileSearch ? interp_.AddMethod(fileSearch, e.declaration, h)
                                                           : interp_.AddFunction(e.declaration, h);
    if (!ok) AddToLog("$YTK0681: " + interp_.LastRegisterError() + " [" + e.declaration + "]", kLogError);
  }
}

void LibNotBuilt(TYtkUserScript&, HostCall& c) { throw NotBuiltError(c.name); }

void TYtkUserScript::CallFamily(TScriptFamily family, TScriptHandler fn, HostCall& c) {
  switch (family) {
    case TScriptFamily::kGeneral: CallGeneralFunction(c, fn); break;
    case TScriptFamily::kFileSearch:
      CheckAbort();  // a search loop over many files must stop at the Stop button
      fn(*this, c);
      break;
    default: fn(*this, c); break;
  }
}

void TYtkUserScript::SendSimple(const char* command, const std::string& param) {
  SendCommandNoResult(1, command, param);
}

void TYtkUserScript::CallGeneralFunction(HostCall& c, TScriptHandler fn) {
  ScriptPlatform().PumpMessages();
  CheckAbort();
  try {
    fn(*this, c);
  } catch (const NotBuiltError&) {
    throw;
  } catch (const std::exception& e) {
    ScriptLog("$YTK0654 " + c.name + ", $YTK0631 - " + e.what());
  }
}

// --- nested runs and host commands ----------------------------------------------------------

void LibGetLastCheckTxt(TYtkUserScript& s, HostCall& c) { c.result = Value(s.LastCheckText); }

namespace {

std::string ScriptFileArg(const Value& v) { return NormalizePath(ExpandFolderMacros(v.AsString())); }

// Sorted without duplicates, letters compared regardless of case. The cleaner deletes by name
// while Windows starts, following whatever the name means then: a name is taken only while it
// leads to its object with no link on the way (and to the one the scan found, when it did).
// False when one was refused.
bool AddBootDeleteFiles(TYtkUserScript& s, const std::vector<std::string>& items) {
  bool all = true;
  for (const std::string& item : items) {
#ifdef _WIN32
    const TObjectCheck check = CheckNoFollow(item, ScanFoundIdentity(item, item));
    if (check == TObjectCheck::kLinkOnPath || check == TObjectCheck::kNotSame) {
      LogObjectRefusal("$YTK7806", item, check);
      all = false;
      continue;
    }
#endif
    const std::string key = AnsiUpperCase(item);
    auto it = std::lower_bound(s.BcDeleteFiles.begin(), s.BcDeleteFiles.end(), key,
                               [](const std::string& x, const std::string& k) { return AnsiUpperCase(x) < k; });
    if (it == s.BcDeleteFiles.end() || AnsiUpperCase(*it) != key) s.BcDeleteFiles.insert(it, item);
  }
  return all;
}

void AddBootJob(HostCall& c, std::vector<std::string>& list, const std::string& item) {
  list.push_back(item);
  c.result = Value(true);
}

}  // namespace

void LibBC_DeleteFile(TYtkUserScript& s, HostCall& c) {
  c.result = Value(AddBootDeleteFiles(s, {CutCommandArguments(ScriptFileArg(c.args[0]))}));
}

void LibBC_ImportDeletedList(TYtkUserScript& s, HostCall& c) {
  AddBootDeleteFiles(s, s.DeletedFiles);
  c.result = Value(true);
}

void LibBC_ImportALL(TYtkUserScript& s, HostCall& c) {
  AddBootDeleteFiles(s, s.DeletedFiles);
  s.BcQuarantineFiles.insert(s.BcQuarantineFiles.end(), s.QuarantinedFiles.begin(), s.QuarantinedFiles.end());
  c.result = Value(true);
}

void LibBC_QrFile(TYtkUserScript& s, HostCall& c) {
  AddBootJob(c, s.BcQuarantineFiles, CutCommandArguments(ScriptFileArg(c.args[0])));
}

void LibBC_CopyFile(TYtkUserScript& s, HostCall& c) {
  AddBootJob(c, s.BcCopyPairs, CutCommandArguments(ScriptFileArg(c.args[0]) + "||" + ScriptFileArg(c.args[1])));
}

// A key path as written: the boot-time deletion of a key "evil " must not take "evil".
void LibBC_DeleteReg(TYtkUserScript& s, HostCall& c) { AddBootJob(c, s.BcDeleteRegKeys, c.args[0].AsString()); }
void LibBC_DeleteSvcReg(TYtkUserScript& s, HostCall& c) { AddBootJob(c, s.BcDeleteServiceKeys, c.args[0].AsString()); }
void LibBC_DeleteSvc(TYtkUserScript& s, HostCall& c) { AddBootJob(c, s.BcDeleteServices, c.args[0].AsString()); }
void LibBC_QrSvc(TYtkUserScript& s, HostCall& c) { AddBootJob(c, s.BcQuarantineServices, c.args[0].AsString()); }
void LibBC_DisableSvc(TYtkUserScript& s, HostCall& c) { AddBootJob(c, s.BcDisableServices, c.args[0].AsString()); }

void LibBC_LogFile(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  s.BcLogFile = a[0].AsString();
  c.result = Value(true);
}

void LibBC_ImportQuarantineList(TYtkUserScript& s, HostCall& c) {
  s.BcQuarantineFiles.insert(s.BcQuarantineFiles.end(), s.QuarantinedFiles.begin(), s.QuarantinedFiles.end());
  c.result = Value(true);
}

void LibBC_Clear(TYtkUserScript& s, HostCall& c) {
  for (auto* l : {&s.BcDeleteFiles, &s.BcDeleteRegKeys, &s.BcDeleteServices, &s.BcDeleteServiceKeys,
                  &s.BcDisableServices, &s.BcQuarantineFiles, &s.BcQuarantineServices, &s.BcCopyPairs})
    l->clear();
  s.BcLogFile.clear();
  c.result = Value(true);
}

void LibExecuteScript(TYtkUserScript& s, HostCall& c) {
  const std::string name = ExpandFolderMacros(c.args[0].AsString());
  std::ifstream f(NameStreamPath(name), std::ios::binary);
  if (!f) {
    c.result = Value(false);
    return;
  }
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  c.result = Value(s.RunNested(text, true));
}

bool TYtkUserScript::RunNested(const std::string& text, bool withSetupHandler) {
  // A nested run goes on an object of its own: the running one is never cleared.
  TYtkUserScript nested;
  nested.SetCommandHandler(CommandHandler);
  if (withSetupHandler) nested.SetSetupHandler(SetupHandler);
  nested.MaxSteps = MaxSteps;  // its log stays on, whatever the caller's
  try {
    return nested.ExecuteScriptText("", text, false, "");
  } catch (const std::exception& e) {
    ScriptLog(std::string("$YTK0654 nested script, $YTK0631 - ") + e.what());
  } catch (...) {
    ScriptLog("$YTK0654 nested script, $YTK0631 - an unexpected error");
  }
  return false;
}

bool InitUserScript() {
  EngineContext& ctx = Ctx();
  static thread_local std::unique_ptr<TYtkUserScript> mainObject;
  mainObject = std::make_unique<TYtkUserScript>();
  ctx.UserScript = mainObject.get();
  ScriptRunHooks.NewUserScript = NewDatabaseScriptObject;
  return true;
}

std::unique_ptr<TYtkUserScriptIntf> NewDatabaseScriptObject() {
  auto s = std::make_unique<TYtkUserScript>();
  if (const TYtkUserScript* main = MainUserScript()) {
    s->SetCommandHandler(main->CommandHandler);
    s->SetSetupHandler(main->SetupHandler);
  }
  s->MaxSteps = kDatabaseScriptMaxSteps;
  return s;
}

TYtkUserScript* MainUserScript() { return dynamic_cast<TYtkUserScript*>(Ctx().UserScript); }

}  // namespace ytk
