// The keylogger search's judgement of a module's place, its score and its report texts.
#include "engine/keyloggers/qKeyloggerSearch.h"

#include <cstdio>

#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qNeuralNetwork.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/qAVKernel.h"

namespace ytk {

int32_t KeyloggerFoundCount = 0;
bool QuarantineSuspicious = false;

// The base lookup comes first, so a name it does not hold gets its verdict without any probe of
// the disk. For a known name the file system decides: a folder counts as the expected one only
// when a file of that name exists there.
std::string KeyloggerFolderVerdict(const std::string& fileName, const TKeyloggerBase& base, IPathEnv& env) {
  const std::string name = ExtractFileName(fileName);
  if (base.IndexOf(name) < 0) return kVerdictUnknownName;
  // Each rule that holds replaces the folder found before it.
  std::string expected;
  const std::string system = env.SystemFolder();
  // Folder and name are joined as they stand, so the path environment has to return the folder
  // with its trailing separator. An empty folder skips the rule.
  if (!system.empty() && env.FileExists(system + name)) expected = system;
  const std::string windows = env.WindowsFolder();
  if (!windows.empty() && env.FileExists(windows + name)) expected = windows;
  if (!windows.empty()) {
    const std::string sxs = NormalizeFolderPath(windows) + "WinSxS\\";
    // Folder names in the side-by-side store differ per component and version, so there is no
    // fixed place to compare with. The file's own folder becomes the expected one.
    if (StartsText(sxs + "x86_Microsoft", fileName) || StartsText(sxs + "amd64_Microsoft", fileName) ||
        StartsText(sxs + "wow64_Microsoft", fileName))
      expected = ExtractFilePath(fileName);
  }
  if (expected.empty()) return kVerdictNoFolder;
  if (AnsiUpperCase(expected + name) != AnsiUpperCase(fileName)) return kVerdictWrongFolder;
  // The empty string means in order; CheckLoadedModule reports whatever is not empty.
  return {};
}

namespace {

// One row ties a network input to an imported function: the input is 1 when the image imports
// Function from Dll, else 0. The Input texts are the names under which the values are handed to
// the network.
struct TImportFact {
  const char* Input;
  const char* Dll;
  const char* Function;
};
// There is no "P16".
constexpr TImportFact kImportFacts[] = {
    {"P1", "KERNEL32.dll", "WriteProcessMemory"},   {"P2", "USER32.dll", "keybd_event"},
    {"P3", "KERNEL32.dll", "TerminateProcess"},     {"P4", "USER32.dll", "UnhookWindowsHookEx"},
    {"P5", "USER32.dll", "SetWindowsHookExA"},      {"P6", "USER32.dll", "CallNextHookEx"},
    {"P7", "USER32.dll", "GetKeyboardLayout"},      {"P8", "USER32.dll", "GetKeyState"},
    {"P9", "USER32.dll", "GetWindowThreadProcessId"}, {"P10", "USER32.dll", "GetKeyboardState"},
    {"P11", "USER32.dll", "GetKeyboardType"},       {"P12", "USER32.dll", "GetForegroundWindow"},
    {"P13", "USER32.dll", "FindWindowA"},           {"P14", "USER32.dll", "AttachThreadInput"},
    {"P15", "USER32.dll", "GetActiveWindow"},       {"P17", "USER32.dll", "ToAscii"},
    {"P18", "USER32.dll", "MapVirtualKeyA"},
};

double Bit(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

// Yields 24 pairs: seven general facts, then one for each of the 17 import rows in table order.
// Empty import and export lists are valid and give zeros.
std::vector<std::pair<std::string, double>> KeyloggerScoreInputs(const TPEImageLoader& pe) {
  TImportList imports;
  TExportList exports;
  pe.GetImportList(imports);
  pe.GetExportList(exports);
  bool keyb = false, hook = false, keyboard = false, user32 = false;
  // The flags gather over all exports and overlap: an export named KeyboardHook sets all three,
  // while KeybHook sets keyb and hook only. F3 therefore never stands without F1.
  for (const TExportItem& e : exports) {
    const std::string lower = AnsiLowerCase(e.Name);
    keyb = keyb || ContainsStr(lower, "keyb");
    hook = hook || ContainsStr(lower, "hook");
    keyboard = keyboard || ContainsStr(lower, "keyboard");
  }
  for (const TImportItem& i : imports) user32 = user32 || SameText(Trim(i.DllName), "user32.dll");
  std::vector<std::pair<std::string, double>> in = {
      {"size", static_cast<double>(pe.Image().size())},
      {"IC", static_cast<double>(imports.size())},
      {"EC", static_cast<double>(exports.size())},
      {"F1", Bit(keyb)},
      {"F2", Bit(hook)},
      {"F3", Bit(keyboard)},
      {"User32", Bit(user32)},
  };
  for (const TImportFact& f : kImportFacts)
    in.emplace_back(f.Input, Bit(TPEImageLoader::IsImported(imports, f.Dll, f.Function)));
  return in;
}

std::string FormatKeyloggerScore(double score) {
  char buf[32];
  // A clamped score needs at most six characters (100.00), well within the buffer; 7.5 becomes
  // 7.50.
  std::snprintf(buf, sizeof buf, "%.2f", score);
  return buf;
}

// The result is either a score from 0 to 100 or -1 for no score, so callers have to test for -1
// before using it as a percentage.
double KeyloggerProbability(const std::string& fileName, bool writeLog, TWizardNeuralNetwork& network) {
  try {
    TPEImageLoader pe;
    // This return and the one for an empty definition write nothing to the log, even with writeLog
    // set.
    if (!pe.LoadFromFile(fileName)) return -1;
    const std::string definition = Ctx().Antivirus ? Ctx().Antivirus->GetNeuroText("Keylogger") : std::string();
    if (definition.empty()) return -1;
    // The order matters: the definition has to be in place before inputs are set by name, and RES
    // is read only after Compute.
    network.LoadDefinition("", NetworkDefinitionLines(definition));
    for (const auto& [name, value] : KeyloggerScoreInputs(pe)) network.SetInput(name, value);
    network.Compute();
    double score = network.GetOutput("RES");
    // The clamp also keeps -1 free as the failure value: a raw output of -1 becomes 0, and 104
    // becomes 100.
    if (score < 0) score = 0;
    if (score > 100) score = 100;
    if (writeLog) AddToLog(fileName + ">>> $YTK0498 " + FormatKeyloggerScore(score) + "% $YTK0792", kLogWarning);
    return score;
  } catch (...) {
    // Exceptions from parsing or from the network end here, so one odd module does not break off
    // the caller's run through the others.
    if (writeLog) AddToLog("$YTK0497", kLogError);
    return -1;
  }
}

double KeyloggerProbability(const std::string& fileName, bool writeLog) {
  TWizardNeuralNetwork network;
  return KeyloggerProbability(fileName, writeLog, network);
}

std::vector<std::pair<std::string, int32_t>> KeyloggerReportLines(const std::string& fileName, const std::string& verdict,
                                                                  const std::string& findings) {
  std::vector<std::pair<std::string, int32_t>> out = {{fileName + " --> " + verdict, kLogWarning},
                                                      {fileName + ">>> $YTK0720 ", kLogWarning}};
  // Without findings a single information line replaces the numbered list, which makes three lines
  // in all.
  if (findings.empty()) {
    out.emplace_back(" $YTK1063", kLogInfo);
    return out;
  }
  int n = 0;
  // Splits at CR LF. For "a\r\nb" the first pass takes "a" and moves start to 3, the second finds
  // no separator and takes "b". A trailing separator adds no line, but a blank line in the middle
  // gets its own number.
  for (size_t start = 0; start < findings.size();) {
    size_t end = findings.find("\r\n", start);
    if (end == std::string::npos) end = findings.size();
    out.emplace_back("  " + std::to_string(++n) + ". " + findings.substr(start, end - start), kLogWarning);
    start = end + 2;
  }
  return out;
}

// The file name and findings are escaped here, but attrs goes in unchanged, so it has to arrive as
// finished XML attributes.
std::string KeyloggerXmlItem(const std::string& fileName, const std::string& findings, const std::string& attrs) {
  return "<ITEM File=\"" + XmlEscape(fileName) + "\"  Verdict=\"" + XmlEscape(findings) + "\" " + attrs + "/>";
}

#ifndef _WIN32
// On Windows the definition in qKeyloggerSearchWin.cpp takes the place of this one.
bool SearchKeylogger() { return false; }
#endif

}  // namespace ytk
