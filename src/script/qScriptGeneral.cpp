// The general and pause families: text, the log, the host's commands, the program's own facts,
// running a program and the pauses. The computer facts, CLSIDs, checks and updates of the family
// are in qUserScriptingSystem.cpp.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <string>

#include "core/files/qFileIO.h"
#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qutil.h"
#include "engine/qAVKernel.h"
#include "engine/qVirFileList.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

constexpr const char* kVersionText = "4.43";
constexpr const char* kVersionLine = "$YTK0935 4.43 $YTK1304 23.02.2014";

// Creates the folder part of FileName with all missing parents; failures are left to the write.
void CreateFolderOf(const std::string& fileName) {
  const size_t cut = fileName.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return;
  ForceFolders(fileName.substr(0, cut));
}

}  // namespace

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

}  // namespace ytk
