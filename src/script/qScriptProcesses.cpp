// The process family: the list a script reads, and ending a process by its id or by its name,
// never the program itself nor an image Windows cannot run without.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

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
  auto isIt = [&](const TProcessNow& now) {
    if (LowerCaseName(SystemImagePathToFile(now.Image, windows)) != want) return false;
    return started.empty() || now.Started == started;
  };
  TProcessNow now;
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

}  // namespace ytk
