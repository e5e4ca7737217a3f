// The keylogger search: every module of the own process judged by its place and name before and
// after a hunter run, reports with the hunter's findings, and the keylogger score of a module.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/system/SystemMonitor.h"

namespace ytk {

class IPathEnv;
class TKeyloggerBase;
class TPEImageLoader;
class TWizardNeuralNetwork;

// Process-wide: the modules reported since the program started; never reset.
extern int32_t KeyloggerFoundCount;
// Process-wide: reported modules are copied to the quarantine store (set when a scan starts).
extern bool QuarantineSuspicious;

// Verdicts, as message keys.
inline constexpr char kVerdictOtherHandle[] = "$YTK0737";  // the loader gives back another module
inline constexpr char kVerdictUnknownName[] = "$YTK0726";  // the name is not in the keylogger base
inline constexpr char kVerdictNoFolder[] = "$YTK0728";     // no folder is known for the name
inline constexpr char kVerdictWrongFolder[] = "$YTK0727";  // it lies in another folder than its own

// The verdict on a module file by its name and folder; empty when it is in order. The folder
// where a module of its name belongs is the system folder, else the Windows folder, else, for a
// file of the side-by-side store's Microsoft folders (x86 or amd64), its own. This program is a
// 64-bit process: a System32 module is never expected in SysWOW64.
std::string KeyloggerFolderVerdict(const std::string& fileName, const TKeyloggerBase& base, IPathEnv& env);

// The inputs of the "Keylogger" network for a PE image, in the network's order.
std::vector<std::pair<std::string, double>> KeyloggerScoreInputs(const TPEImageLoader& pe);
// "#0.00" with "." as the separator.
std::string FormatKeyloggerScore(double score);
// The score of a module file, 0 to 100, through the network definition "Keylogger" of the
// thread's signature database; -1 when the file is no PE image or there is no definition. With
// WriteLog the score line (or the failure) goes to the log.
double KeyloggerProbability(const std::string& fileName, bool writeLog);
double KeyloggerProbability(const std::string& fileName, bool writeLog, TWizardNeuralNetwork& network);

// The log lines of a reported module: (text, level) in order, the score line left to the caller.
std::vector<std::pair<std::string, int32_t>> KeyloggerReportLines(const std::string& fileName, const std::string& verdict,
                                                                  const std::string& findings);
// The item of the "KEYLOGGER" section. The attribute named Verdict holds the findings: readers
// of the reports rely on that name.
std::string KeyloggerXmlItem(const std::string& fileName, const std::string& findings, const std::string& attrs);

// Windows only. Judges one module of the own process against the keylogger base and reports it
// when out of place. The loader is only asked which module it holds for the path: nothing is
// loaded, so no code of a replaced file runs.
void CheckLoadedModule(const TModuleInfo& module, const TKeyloggerBase& base);
// Windows only. Reports one module: nothing when the known-files check trusts it.
void ReportKeyloggerModule(const TModuleInfo& module, const std::string& verdict);
// The whole search; false only when the keylogger base cannot be loaded. Natively nothing is
// judged and the answer is false.
bool SearchKeylogger();

}  // namespace ytk
