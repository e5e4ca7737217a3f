#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "core/files/qFileIO.h"
#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/qVirFileList.h"
#include "engine/rules/qScriptRuns.h"

namespace ytk {

using pas::HostCall;
using pas::ScriptError;
using pas::SilentAbort;
using pas::Value;

namespace {

constexpr const char* kVersionText = "4.43";
constexpr const char* kVersionLine = "$YTK0935 4.43 $YTK1304 23.02.2014";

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
  TKillOutcome KillProcessIf(uint32_t, const std::function<bool(const TScriptProcessNow&)>&,
                             TScriptProcessNow*) override {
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

namespace {

// Creates the folder part of FileName with all missing parents; failures are left to the write.
void CreateFolderOf(const std::string& fileName) {
  const size_t cut = fileName.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return;
  ForceFolders(fileName.substr(0, cut));
}

int32_t HexByteOf(const std::string& text) {
  // Any length of hex digits; the low byte is kept, as the pattern language defines.
  const std::string t = Trim(text);
  if (t.empty()) throw ScriptError("'" + text + "' is not a valid hexadecimal value", "EConvertError");
  uint32_t v = 0;
  for (char c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) throw ScriptError("'" + text + "' is not a valid hexadecimal value", "EConvertError");
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v & 0xFF);
}

struct SignElement {
  enum Kind : uint8_t { kSkip, kScanTo, kAnyBut, kMasked, kExact } kind;
  uint8_t value;
  uint8_t mask;
};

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

std::vector<std::string> SplitParamStr(const std::string& commandLine) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    std::string p;
    while (i < n && static_cast<unsigned char>(commandLine[i]) > ' ') {
      if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') p += commandLine[i++];
        if (i < n) ++i;
      } else {
        p += commandLine[i++];
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Case-insensitive replacement of every occurrence, letters folded by the ANSI code page.
static std::string ReplaceAllNoCase(const std::string& s, const std::string& oldPattern,
                                    const std::string& newPattern) {
  if (oldPattern.empty()) return s;
  const std::string us = AnsiUpperCase(s);
  const std::string uo = AnsiUpperCase(oldPattern);
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = us.find(uo, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += newPattern;
    pos = hit + uo.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Decimal, or hexadecimal after "$" or "0x"; leading blanks allowed; 32-bit range.
int32_t StrToIntDefImpl(const std::string& s, int32_t def) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return def;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return def;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return def;
  }
  if (base == 10) {
    if (v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return def;
    return neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  }
  const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(v));  // "$FFFFFFFF" is -1
  return neg ? -r : r;
}

static std::string IntToHexImpl(int64_t x, int64_t digits) {
  return HexText(static_cast<uint32_t>(x), static_cast<int>(std::clamp<int64_t>(digits, 0, 64)));
}

// The version text up to a second ".", read as a number whatever the locale's separator.
static double VersionNumber(const std::string& text) {
  std::string t = text;
  const size_t first = t.find('.');
  if (first != std::string::npos) {
    const size_t second = t.find('.', first + 1);
    if (second != std::string::npos) t.resize(second);
  }
  double whole = 0, frac = 0, scale = 1;
  bool seenDot = false, any = false;
  for (char c : t) {
    if (c == '.' && !seenDot) {
      seenDot = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (seenDot) {
        scale /= 10;
        frac += (c - '0') * scale;
      } else {
        whole = whole * 10 + (c - '0');
      }
    } else {
      return 0;
    }
  }
  return any ? whole + frac : 0;
}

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
  } kSearchProps[] = {{"Found", "boolean", YTK_WIN_HANDLER(LibFound)},
                      {"ISDir", "boolean", YTK_WIN_HANDLER(LibISDir)},
                      {"FileName", "string", YTK_WIN_HANDLER(LibFileName)},
                      {"FileAttr", "integer", YTK_WIN_HANDLER(LibFileAttr)},
                      {"FileTime", "TDateTime", YTK_WIN_HANDLER(LibFileTime)},
                      {"FileLastWriteTime", "TDateTime", YTK_WIN_HANDLER(LibFileLastWriteTime)},
                      {"FileLastAccessTime", "TDateTime", YTK_WIN_HANDLER(LibFileLastAccessTime)}};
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

void LibStringReplace(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(ReplaceAllNoCase(a[0].AsString(), a[1].AsString(), a[2].AsString()));
}

void LibStrToIntDef(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(StrToIntDefImpl(a[0].AsString(), static_cast<int32_t>(a[1].AsInt())));
}

void LibIntToHEX(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(IntToHexImpl(a[0].AsInt(), a[1].AsInt()));
}

void LibAddToLog(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  // A script names what it found at the finding level, and a repair that did not take at the
  // error level; the debug level stays the program's own.
  const int64_t level = a[1].AsInt();
  const bool own = (level >= kLogPlain && level <= kLogThreat) || level == kLogError;
  s.ScriptLog(a[0].AsString(), own ? static_cast<int32_t>(level) : kLogInfo);
}

void LibSaveLog(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  try {
    CreateFolderOf(a[0].AsString());
    s.SendSimple("MAIN-SAVELOG", a[0].AsString());
  } catch (const std::exception&) {}
}

void LibClearLog(TYtkUserScript& s, HostCall&) { s.SendSimple("MAIN-CLEARLOG"); }

void LibSaveCSVLog(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  try {
    CreateFolderOf(a[0].AsString());
    if (Ctx().VirFileList) Ctx().VirFileList->SaveToFile(a[0].AsString());
  } catch (const std::exception&) {}
}

void LibAddLineToTxtFile(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string name = ExpandFolderMacros(a[0].AsString());
  bool ok = false;
  if (!Trim(name).empty()) {
    TAppendRefusal refused = TAppendRefusal::None;
    ok = AppendFileNoLink(name, a[1].AsString() + "\r\n", &refused);
    if (refused != TAppendRefusal::None) AddToLog(AppendRefusalLine(name, refused), kLogWarning);
  }
  c.result = Value(ok);
}

void LibSetupYTK(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  if (s.SetupHandler) s.SetupHandler(a[0].AsString());
}

void LibRunScan(TYtkUserScript& s, HostCall&) { s.SendSimple("MAIN-START"); }

void LibExitYTK(TYtkUserScript& s, HostCall&) { s.SendSimple("MAIN-TERMINATE"); }

void LibActivateWatchDog(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  const int64_t interval = a[0].AsInt();
  if (interval > 0) s.SendSimple("MAIN-SETWATCHDOG", std::to_string(interval));
  else s.SendSimple("MAIN-DISABLEWATCHDOG");
}

void LibGetYTKDirectory(TYtkUserScript&, HostCall& c) {
  c.result = Value(NormalizeFolderPath(ExtractFilePath(ScriptPlatform().ProgramPath())));
}

void LibGetYTKVersion(TYtkUserScript&, HostCall& c) { c.result = Value(VersionNumber(kVersionText)); }

void LibGetYTKVersionTxt(TYtkUserScript&, HostCall& c) { c.result = Value(TranslateStr(kVersionLine)); }

void LibLockInterface(TYtkUserScript& s, HostCall&) { s.SendSimple("MAIN-LOCKINTERFACE"); }

void LibUnLockInterface(TYtkUserScript& s, HostCall&) { s.SendSimple("MAIN-UNLOCKINTERFACE"); }

void LibSetStatusBarText(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  s.SendSimple("MAIN-StatusBar", a[0].AsString());
}

void LibTranslateStr(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(TranslateStr(a[0].AsString()));
}

void LibExecuteFile(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  c.result = Value(s.RunProgramAndWait(a[0].AsString(), a[1].AsString(), static_cast<int32_t>(a[2].AsInt()),
                                       a[3].AsInt(), a[4].AsBool()));
}

void LibIsNT(TYtkUserScript&, HostCall& c) {
  c.result = Value(true);  // the program runs on the NT family only
}

bool TYtkUserScript::RunProgramAndWait(std::string fileName, const std::string& params, int32_t mode,
                                       int64_t waitTime, bool terminate) {
  IScriptPlatform& p = ScriptPlatform();
  fileName = ExpandFolderMacros(fileName);
  ScriptLog("$YTK0279 " + fileName + " " + params);
  // Without quotes "C:\Program Files\x.exe" would start "C:\Program.exe" when that exists.
  std::string program = Trim(fileName);
  if (program.find(' ') != std::string::npos && program.front() != '"') program = "\"" + program + "\"";
  void* process = p.StartProcess(program + " " + params, mode);
  if (!process) return false;
  if (waitTime > 0) {
    const uint32_t start = p.TickCount();
    bool ended = false;
    for (;;) {
      ended = p.WaitProcess(process, 100);
      if (ended || static_cast<uint32_t>(p.TickCount() - start) >= static_cast<uint64_t>(waitTime)) break;
      p.PumpMessages();
      if (AbortRequested) break;
    }
    if (!ended && terminate) {
      ScriptLog("$YTK0799 " + std::to_string(waitTime) + " $YTK1294");
      p.EndProcess(process);
    }
  }
  p.CloseProcess(process);
  return true;
}

namespace {

void LogFailure(const TYtkUserScript& s, const HostCall& c, const std::exception& e) {
  s.ScriptLog("$YTK0654 " + c.name + ", $YTK0631 - " + e.what());
}

}  // namespace

namespace {

// Waits Total milliseconds in steps of StepMs, pumping the window every PumpEvery steps. The
// tick counter wraps after 2^32 ms, so the time passed is summed step by step and a longer
// pause ends too; the Stop button ends it at the next pump, for both pause functions alike.
void PauseFor(TYtkUserScript& s, IScriptPlatform& p, uint64_t total, uint32_t stepMs, uint32_t pumpEvery) {
  uint32_t last = p.TickCount();
  uint64_t passed = 0;
  uint32_t passes = 0;
  while (passed < total) {
    if (++passes % pumpEvery == 0) {
      p.PumpMessages();
      if (s.AbortRequested) break;
    }
    p.SleepMs(stepMs);
    const uint32_t now = p.TickCount();
    passed += static_cast<uint32_t>(now - last);
    last = now;
  }
}

}  // namespace

void LibSleep(TYtkUserScript& s, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  try {
    const int64_t interval = c.args[0].AsInt();
    if (interval > 0) PauseFor(s, p, static_cast<uint64_t>(interval) * 1000u, 200, 1);
  } catch (const std::exception& e) {
    LogFailure(s, c, e);
  }
  s.CheckAbort();
}

void LibSleepMS(TYtkUserScript& s, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  try {
    const int64_t interval = c.args[0].AsInt();
    if (interval >= 2) PauseFor(s, p, static_cast<uint64_t>(interval), 10, 15);
  } catch (const std::exception& e) {
    LogFailure(s, c, e);
  }
  s.CheckAbort();
}

// --- buffer and signature search ------------------------------------------------------------

namespace {

// Reads Len bytes from Start of the file; false on any error. Files of 2 GiB and more are refused.
bool ReadFilePart(const std::string& fileName, int64_t rel, int64_t len, bool whole, std::vector<uint8_t>* out) {
  out->clear();
  std::ifstream f(NameStreamPath(fileName), std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size < 0 || size >= std::numeric_limits<int32_t>::max()) return false;
  int64_t start = 0, count = size;
  if (!whole) {
    start = rel < 0 ? size + rel : rel;
    if (start < 0) start = 0;
    count = len == 0 ? size : len;
    if (count < 0) return false;
    if (start + count > size) count = start >= size ? 0 : size - start;
  }
  out->resize(static_cast<size_t>(count));
  if (count == 0) return true;
  f.seekg(start, std::ios::beg);
  f.read(reinterpret_cast<char*>(out->data()), count);
  if (f.gcount() != count) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Get positions: a negative ARel counts back from the last byte, so -1 is the one before it.
int64_t BufferPos(const TYtkUserScript& s, int64_t rel) {
  return rel >= 0 ? rel : std::max<int64_t>(0, static_cast<int64_t>(s.Buffer.size()) - 1 + rel);
}

// Count bytes at P, lowest first; 0 when they do not all lie in the buffer.
uint32_t BufferBytesAt(const TYtkUserScript& s, int64_t p, int count) {
  if (p < 0 || p + count > static_cast<int64_t>(s.Buffer.size())) return 0;
  uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | s.Buffer[static_cast<size_t>(p + i)];
  return v;
}

void LoadBuffer(TYtkUserScript& s, HostCall& c, bool whole) {
  auto& a = c.args;
  std::vector<uint8_t> data;
  const bool ok = ReadFilePart(ExpandFolderMacros(a[0].AsString()), whole ? 0 : a[1].AsInt(), whole ? 0 : a[2].AsInt(),
                               whole, &data);
  s.Buffer = ok ? std::move(data) : std::vector<uint8_t>();
  c.result = Value(ok);
}

void ResultBufferBytes(TYtkUserScript& s, HostCall& c, int count) {
  c.result = Value(static_cast<int64_t>(BufferBytesAt(s, BufferPos(s, c.args[0].AsInt()), count)));
}

}  // namespace

void LibLoadFileToBuffer(TYtkUserScript& s, HostCall& c) { LoadBuffer(s, c, true); }
void LibLoadFileToBufferEx(TYtkUserScript& s, HostCall& c) { LoadBuffer(s, c, false); }

void LibFreeBuffer(TYtkUserScript& s, HostCall& c) {
  s.Buffer.clear();
  s.Buffer.shrink_to_fit();
  c.result = Value(true);
}

void LibGetBufferSize(TYtkUserScript& s, HostCall& c) { c.result = Value(static_cast<int64_t>(s.Buffer.size())); }
void LibGetBufferByte(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 1); }
void LibGetBufferWord(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 2); }
void LibGetBufferDWord(TYtkUserScript& s, HostCall& c) { ResultBufferBytes(s, c, 4); }

void LibGetBufferStr(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  const int64_t size = static_cast<int64_t>(s.Buffer.size());
  const int64_t p = BufferPos(s, a[0].AsInt());
  int64_t len = a[1].AsInt();
  std::string out;
  if (len >= 0) {
    if (len == 0) len = size - p;
    if (p + len > size) len = size - p;
    if (p >= 0 && p < size && len > 0)
      out.assign(reinterpret_cast<const char*>(s.Buffer.data()) + p, static_cast<size_t>(len));
  }
  c.result = Value(std::move(out));
}

void LibSearchSign(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(s.SearchSign(a[0].AsString(), a[1].AsInt(), a[2].AsInt())));
}

int32_t TYtkUserScript::SearchSign(const std::string& sign, int64_t rel, int64_t len) {
  const int64_t n = static_cast<int64_t>(Buffer.size());
  int64_t last = n - 1;
  int64_t p = rel > 0 ? rel : (rel < 0 ? n - 1 + rel : 0);
  if (p < 0) p = 0;
  if (len > 0) last = p + len;
  last = std::min(last, n - 1);
  if (p > n - 1 || last < 0 || p > last) return -1;

  std::vector<SignElement> elems;
  const std::string text = Trim(sign) + " ";
  size_t start = 0;
  for (size_t sp = text.find(' '); sp != std::string::npos; start = sp + 1, sp = text.find(' ', start)) {
    const std::string tok = Trim(text.substr(start, sp - start));
    if (tok.empty()) continue;
    SignElement e{SignElement::kExact, 0, 0};
    const std::string rest = tok.substr(1);
    switch (tok[0]) {
      case '?': {
        const int32_t count = StrToIntDefImpl(rest.substr(0, 20), 1);
        e.kind = SignElement::kSkip;
        e.value = static_cast<uint8_t>(count);
        if (e.value == 0) e.value = 1;
        break;
      }
      case '*':
      case '!':
        e.kind = tok[0] == '*' ? SignElement::kScanTo : SignElement::kAnyBut;
        e.value = static_cast<uint8_t>(HexByteOf(rest.substr(0, 5)));
        break;
      case '~': {
        const std::string part = rest.substr(0, 5);
        const size_t comma = part.find(',');
        if (comma == std::string::npos) return -1;
        e.kind = SignElement::kMasked;
        e.value = static_cast<uint8_t>(HexByteOf(part.substr(0, comma)));
        e.mask = static_cast<uint8_t>(HexByteOf(Trim(part.substr(comma + 1))));
        break;
      }
      default:
        e.value = static_cast<uint8_t>(HexByteOf(tok));
        break;
    }
    elems.push_back(e);
  }
  if (elems.empty()) return -1;

  // The byte at Last is never read: a match has to end before it (kept as database scripts expect).
  auto matchAt = [&](int64_t q) {
    int64_t r = q;
    size_t i = 0;
    while (i < elems.size() && r < last) {
      const SignElement& e = elems[i];
      const uint8_t b = Buffer[static_cast<size_t>(r)];
      switch (e.kind) {
        case SignElement::kSkip: r += e.value; ++i; break;
        case SignElement::kScanTo: if (b == e.value) ++i; ++r; break;
        case SignElement::kAnyBut: if (b == e.value) return false; ++i; ++r; break;
        case SignElement::kExact: if (b != e.value) return false; ++i; ++r; break;
        case SignElement::kMasked: if ((b & e.mask) != e.value) return false; ++i; ++r; break;
      }
    }
    return i == elems.size() && r < last;
  };
  for (int64_t q = p; q < last; ++q) {
    if (matchAt(q)) return static_cast<int32_t>(q);
    CheckAbort();
  }
  return -1;
}

// --- processes -------------------------------------------------------------------------------

namespace {

bool InProcessList(const TYtkUserScript& s, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(s.ProcessList.size());
}

}  // namespace

void LibRefreshProcessList(TYtkUserScript& s, HostCall& c) {
  s.ProcessList = ScriptPlatform().Processes();
  c.result = Value(true);
}

void LibGetProcessCount(TYtkUserScript& s, HostCall& c) {
  c.result = Value(static_cast<int64_t>(s.ProcessList.size()));
}

void LibGetProcessName(TYtkUserScript& s, HostCall& c) {
  const int64_t i = c.args[0].AsInt();
  c.result = Value(InProcessList(s, i) ? s.ProcessList[static_cast<size_t>(i)].ExeFileName : std::string());
}

void LibGetProcessPID(TYtkUserScript& s, HostCall& c) {
  // Declared as a number: an index outside the list answers 0, not an empty text.
  const int64_t i = c.args[0].AsInt();
  c.result = Value(static_cast<int64_t>(InProcessList(s, i) ? s.ProcessList[static_cast<size_t>(i)].PID : 0));
}

void LibTerminateProcess(TYtkUserScript& s, HostCall& c) {
  const uint32_t pid = static_cast<uint32_t>(c.args[0].AsInt());
  const std::string image = c.args.size() > 1 ? ArgStr(c, 1) : std::string();
  const std::string started = c.args.size() > 2 ? ArgStr(c, 2) : std::string();
  // The id alone is what a technician types; a report row's line names the process whole.
  if (image.empty() && started.empty()) {
    c.result = Value(ScriptPlatform().KillProcess(pid));
    return;
  }
  c.result = Value(s.TerminateFoundProcess(pid, image, started));
}

void LibTerminateProcessByName(TYtkUserScript& s, HostCall& c) {
  c.result = Value(s.TerminateProcessByName(c.args[0].AsString()));
}

// Registered, deliberately without an action.
void LibKillProcess(TYtkUserScript& s, HostCall& c) { s.ScriptLog("$YTK0630 [2, " + c.name + "]"); }

namespace {

// The images Windows stops working without (or restarts itself over); ended by name, one
// hollowed copy's row would end them all.
std::string LastPart(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsCriticalSystemImage(const std::string& image, const std::string& windowsFolderIn) {
  const std::string windowsFolder =
      windowsFolderIn.empty() || windowsFolderIn.back() == '\\' ? windowsFolderIn : windowsFolderIn + "\\";
  static const char* const kCritical[] = {"csrss.exe",    "smss.exe",  "wininit.exe", "winlogon.exe",
                                          "services.exe", "lsass.exe", "svchost.exe"};
  const std::string file = LowerCaseName(LastPart(image));
  if (std::none_of(std::begin(kCritical), std::end(kCritical), [&](const char* c) { return file == c; })) return false;
  // A bare name (the system's own list gives some) may be the system's; a full path is the
  // system's only under the Windows folder.
  const std::string path = SystemImagePathToFile(image, windowsFolder);
  const bool full = path.size() >= 3 && ((path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\'));
  if (!full) return true;
  return windowsFolder.empty() || LowerCaseName(path).rfind(LowerCaseName(windowsFolder), 0) == 0;
}

}  // namespace

bool TYtkUserScript::TerminateFoundProcess(uint32_t pid, const std::string& image, const std::string& started) {
  IScriptPlatform& p = ScriptPlatform();
  std::string windows = p.WindowsFolder();
  if (!windows.empty() && windows.back() != '\\') windows += '\\';
  const std::string want = LowerCaseName(SystemImagePathToFile(image, windows));
  const std::string id = std::to_string(pid);
  auto isIt = [&](const TScriptProcessNow& now) {
    if (LowerCaseName(SystemImagePathToFile(now.Image, windows)) != want) return false;
    return started.empty() || now.Started == started;
  };
  TScriptProcessNow now;
  const TKillOutcome outcome = pid == p.OwnProcessId() ? TKillOutcome::kNotIt : p.KillProcessIf(pid, isIt, &now);
  switch (outcome) {
    case TKillOutcome::kEnded:
      ScriptLog("[TerminateProcess]: $YTK0878 (" + id + " " + LastPart(image) + ")");
      return true;
    case TKillOutcome::kNotIt:
      ScriptLog("[TerminateProcess]: $YTK7920 " + id + " (" + image + (started.empty() ? "" : ", " + started) + ")");
      return false;
    case TKillOutcome::kFailed: break;
  }
  ScriptLog("[TerminateProcess]: $YTK0668" + id + " " + LastPart(image));
  return false;
}

bool TYtkUserScript::TerminateProcessByName(const std::string& name) {
  IScriptPlatform& p = ScriptPlatform();
  ProcessList = p.Processes();
  const std::vector<TScriptProcess> native = p.NativeProcesses();
  // A full path ("C:\...", "\\server\...") names one image: only a process of exactly that
  // file is ended, never every process under a folder the text happens to begin. Its trailing
  // blanks are part of the name. Any other text is a part of the path, as typed.
  const std::string typed = Trim(name);
  const bool fullPath = (typed.size() >= 3 && typed[1] == ':' && typed[2] == '\\') ||
                        (typed.size() >= 2 && typed[0] == '\\' && typed[1] == '\\');
  const std::string want = LowerCaseName(fullPath ? TrimLeft(name) : typed);
  bool result = true;
  // An empty text matches nothing; the program never ends itself, and a process both lists
  // hold is ended once.
  if (want.empty()) return result;
  const uint32_t self = p.OwnProcessId();
  const std::string windows = p.WindowsFolder();
  std::vector<uint32_t> ended, spared;
  bool matched = false;
  auto matches = [&](const std::string& image) {
    if (!fullPath) return LowerCaseName(image).find(want) != std::string::npos;
    if (LowerCaseName(image) == want) return true;
    // The system's own list may give the kernel's form ("\??\C:\...").
    return !image.empty() && image[0] == '\\' && LowerCaseName(NormalizePath(image)) == want;
  };
  auto attempt = [&](const TScriptProcess& proc) {
    if (!matches(proc.ExeFileName)) return;
    if (proc.PID == self || std::find(ended.begin(), ended.end(), proc.PID) != ended.end()) return;
    if (std::find(spared.begin(), spared.end(), proc.PID) != spared.end()) return;
    const std::string file = LastPart(proc.ExeFileName);
    const std::string id = std::to_string(proc.PID);
    matched = true;
    if (IsCriticalSystemImage(proc.ExeFileName, windows)) {
      spared.push_back(proc.PID);
      ScriptLog("[TerminateProcess]: $YTK7921 " + id + " " + file);
      return;
    }
    if (p.KillProcess(proc.PID)) {
      ended.push_back(proc.PID);
      ScriptLog("[TerminateProcess]: $YTK0878 (" + id + " " + file + ")");
    } else {
      ScriptLog("[TerminateProcess]: $YTK0668" + id + " " + file);
      result = false;
    }
  };
  for (const TScriptProcess& proc : ProcessList) attempt(proc);
  for (const TScriptProcess& proc : native) attempt(proc);
  if (matched) ScriptLog("[TerminateProcess]: $YTK7922 " + std::to_string(ended.size()));
  return result;
}

// --- environment, parameters, INI files, progress -------------------------------------------

int64_t TYtkUserScript::QueryCount(const char* command) {
  THostValue v;
  if (!SendCommand(0, command, "", v)) return 0;
  // A handler that leaves the answer Null means "none": 0, never a conversion error.
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* s = std::get_if<std::string>(&v)) return StrToIntDefImpl(*s, 0);
  return 0;
}

void LibGetEnvironmentVariable(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  auto& a = c.args;
  std::string v;
  if (!p.GetEnv(a[0].AsString(), &v)) v.clear();
  c.result = Value(v);
}

void LibGetSystemBootMode(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  c.result = Value(static_cast<int64_t>(p.BootMode()));
}

void LibGetTempDirectoryPath(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  c.result = Value(NormalizeFolderPath(!ytk::TempFolder.empty() ? ytk::TempFolder : p.TempFolder()));
}

void LibGetWindowsDirectoryPath(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  // Repairs build the system's defaults from this, never from a variable the user can change.
  const std::string w = p.WindowsFolder();
  c.result = Value(w.empty() ? std::string() : NormalizeFolderPath(w));
}

void LibGetScanPath(TYtkUserScript& s, HostCall& c) { c.result = Value(s.QueryScanPath()); }

void LibGetSuspCount(TYtkUserScript& s, HostCall& c) { c.result = Value(s.QueryCount("MAIN-PodVirCount")); }

void LibGetDetectedCount(TYtkUserScript& s, HostCall& c) { c.result = Value(s.QueryCount("MAIN-VirCount")); }

void LibIsWow64(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  c.result = Value(p.Is64BitWindows());
}

void LibGetParamCount(TYtkUserScript&, HostCall& c) {
  const auto list = SplitParamStr(ScriptPlatform().CommandLine());
  c.result = Value(static_cast<int64_t>(list.empty() ? 0 : list.size() - 1));
}

void LibGetParamStr(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  auto& a = c.args;
  const int64_t id = a[0].AsInt();
  if (id == 0) {
    c.result = Value(p.ProgramPath());
  } else {
    const auto list = SplitParamStr(ScriptPlatform().CommandLine());
    c.result = Value(id > 0 && id < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(id)] : std::string());
  }
}

void LibGetParamByName(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string want = AnsiUpperCase(Trim(a[0].AsString()));
  std::string value;
  if (!want.empty()) {
    const auto list = SplitParamStr(ScriptPlatform().CommandLine());
    for (size_t i = 1; i < list.size(); ++i) {
      const size_t eq = list[i].find('=');
      if (eq == std::string::npos) continue;
      if (AnsiUpperCase(Trim(list[i].substr(0, eq))) == want) {
        value = list[i].substr(eq + 1);
        break;
      }
    }
  }
  c.result = Value(value);
}

void LibGlobalProgressAddMax(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  if (ThreadCtx().Progress) ThreadCtx().Progress->AddMax(static_cast<int32_t>(a[0].AsInt()));
}

void LibGlobalProgressStep(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  if (ThreadCtx().Progress) ThreadCtx().Progress->Step(static_cast<int32_t>(a[0].AsInt()));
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
