// The environment family: variables, the system's folders and boot mode, the program's
// parameters, the counts of the scan and the global progress. The INI files are in
// qUserScriptingWin.cpp.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

#include <string>
#include <vector>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qutil.h"
#include "engine/qAVKernel.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

// Splits at blanks and control characters outside quotes. Quotes are dropped and may open in the
// middle of an item: /x="a b" becomes the single item /x=a b. An unclosed quote runs to the end of
// the text, and a bare "" gives an empty item. Callers treat item 0 as the program itself.
std::vector<std::string> SplitParamStr(const std::string& commandLine) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    std::string p;
    // The cast matters where char is signed: without it, bytes from 80 hex up would be negative
    // and count as blanks, cutting non-English paths apart.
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

int64_t TYtkUserScript::QueryCount(const char* command) {
  THostValue v;
  if (!SendCommand(0, command, "", v)) return 0;
  // A handler that leaves the answer Null means "none": 0, never a conversion error.
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  // The fraction is cut off, so 2.9 counts as 2. Text that is no number falls back to 0 like a
  // missing answer.
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* s = std::get_if<std::string>(&v)) return StrToIntDefImpl(*s, 0);
  return 0;
}

void LibGetEnvironmentVariable(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  auto& a = c.args;
  std::string v;
  // An unset variable reads as an empty text, so a script cannot tell it from one that is set but
  // empty.
  if (!p.GetEnv(a[0].AsString(), &v)) v.clear();
  c.result = Value(v);
}

void LibGetSystemBootMode(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  c.result = Value(static_cast<int64_t>(p.BootMode()));
}

void LibGetTempDirectoryPath(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  // The program's own temporary folder wins when one is set; the platform's is asked for only
  // otherwise.
  c.result = Value(NormalizeFolderPath(!ytk::TempFolder.empty() ? ytk::TempFolder : p.TempFolder()));
}

void LibGetWindowsDirectoryPath(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  // Repairs build the system's defaults from this, never from a variable the user can change.
  const std::string w = p.WindowsFolder();
  // An unknown folder stays an empty text and skips the normalizing, so a script can test for it.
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
  // Item 0 is the program and is not counted. The test for an empty list comes first because
  // size() is unsigned and 0 - 1 would wrap to a huge number.
  c.result = Value(static_cast<int64_t>(list.empty() ? 0 : list.size() - 1));
}

void LibGetParamStr(TYtkUserScript&, HostCall& c) {
  IScriptPlatform& p = ScriptPlatform();
  auto& a = c.args;
  const int64_t id = a[0].AsInt();
  if (id == 0) {
    // Number 0 comes from the platform, not from the command line's first item. Other numbers
    // outside the list, negative ones included, give an empty text.
    c.result = Value(p.ProgramPath());
  } else {
    const auto list = SplitParamStr(ScriptPlatform().CommandLine());
    c.result = Value(id > 0 && id < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(id)] : std::string());
  }
}

// Looks for name=value among the parameters, ignoring case and outer blanks in the name. The first
// match wins, and a parameter without '=' is passed over. A missing name and an empty value both
// give an empty text.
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
        // Only the first '=' separates, so for mode=a=b the value is a=b. Its case and blanks are
        // kept as written.
        value = list[i].substr(eq + 1);
        break;
      }
    }
  }
  c.result = Value(value);
}

void LibGlobalProgressAddMax(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  // Without a progress object on this thread the call does nothing, and its argument is not even
  // converted.
  if (ThreadCtx().Progress) ThreadCtx().Progress->AddMax(static_cast<int32_t>(a[0].AsInt()));
}

void LibGlobalProgressStep(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  if (ThreadCtx().Progress) ThreadCtx().Progress->Step(static_cast<int32_t>(a[0].AsInt()));
}

}  // namespace ytk
