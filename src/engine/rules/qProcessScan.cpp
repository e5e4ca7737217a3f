// The process stage and the extended check of one process.
#include "engine/rules/qProcessScan.h"

#include <algorithm>

#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/qAVKernel.h"
#include "engine/rules/qESUserScript.h"

namespace ytk {

namespace {

constexpr uint32_t kAttrReadonly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;

void Mark(const std::string& text) { AddToDebugLog(text); }

}  // namespace

std::string ModuleFactName(const std::string& modulePath) {
  std::string name = ExtractFileName(modulePath);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return "DLL." + AnsiUpperCase(name);
}

void AddPackedFacts(TTokenList& facts, const TPEImageLoader& file) {
  const std::vector<TPESection>& sections = file.Sections();
  if (sections.empty()) facts.push_back({"FILE.Packed", 1});
  bool anyExecutable = false;
  for (const TPESection& s : sections) {
    if (!(s.Characteristics & kPESectionExecute)) continue;
    anyExecutable = true;
    if (static_cast<double>(s.VirtualSize) > 1.2 * static_cast<double>(s.SizeOfRawData)) {
      facts.push_back({"FILE.Packed", 1});
      break;
    }
  }
  if (!anyExecutable) facts.push_back({"FILE.Packed", 1});
}

TProcessScanner::TProcessScanner(IProcessScanSystem& sys, TProcessScanHost host) : sys_(sys), host_(std::move(host)) {}

bool TProcessScanner::ScanProcesses(bool treat) {
  std::vector<TProcessInfo> processes;
  std::vector<TModuleInfo> modules;
  std::vector<std::string> allModules;
  auto scanFile = [&](const std::string& file, uint32_t pid) {
    return host_.ScanFile ? host_.ScanFile(file, treat, pid) : -1;
  };
  sys_.ListProcesses(processes);
  AddToLog(" $YTK0348: " + std::to_string(processes.size()), kLogInfo);
  if (host_.AddToEstimate) host_.AddToEstimate(static_cast<int64_t>(processes.size()));
  for (const TProcessInfo& p : processes) {
    if (Ctx().StopFlag) break;
    if (host_.ItemDone) host_.ItemDone();
    ShowStatus(p.ExeFileName);
    Pump();
    const std::string file = sys_.ImageFile(p.ExeFileName);
    AddToDebugLog("Scan proc " + file);
    const int verdict = scanFile(file, p.PID);
    if (verdict == 0 || verdict == -1) {
      try {
        CheckProcessExt(p.ExeFileName, p.PID, false);
      } catch (...) {
      }
    }
    sys_.ListModules(p.PID, modules);
    if (host_.AddToEstimate && !modules.empty()) host_.AddToEstimate(static_cast<int64_t>(modules.size()) - 1);
    std::string networkModules;
    for (size_t i = 1; i < modules.size(); ++i) {
      const std::string path = LowerCaseName(modules[i].FileName);
      const std::string name = ExtractFileName(path);
      if (HeuristicLevel == 3 && IsNetworkModuleName(name) && sys_.CheckKnownFile(path) != 0)
        AppendToDelimitedList(networkModules, name, ",");
      if (std::find(allModules.begin(), allModules.end(), path) == allModules.end()) allModules.push_back(path);
    }
    if (!networkModules.empty() && sys_.CheckKnownFile(file) != 0)
      AddToLog("$YTK0874 " + file + " $YTK0442 (" + networkModules + ")", kLogWarning);
  }

  AddToDebugLog("Scan hidden process");
  TNativeProcessList hidden;
  if (!Ctx().StopFlag && sys_.SearchHidden(hidden)) {
    for (const TNativeProcess& h : hidden) {
      if (Ctx().StopFlag) break;
      try {
        CheckProcessExt(h.Text, h.Pid, true);
      } catch (...) {
      }
    }
  }

  AddToLog(" $YTK0346: " + std::to_string(allModules.size()), kLogInfo);
  for (size_t i = 0; i < allModules.size(); ++i) {
    if (Ctx().StopFlag) break;
    const std::string& path = allModules[i];
    ShowStatus(path);
    if (i % 32 == 0) Pump();
    const std::string file = sys_.ImageFile(path);
    const int verdict = scanFile(file, 0);
    TProcessFileFacts f;
    if (verdict == -1 && !Ctx().StopFlag && sys_.FileFacts(file, f))
      AddToLog("$YTK1181 " + path + " - $YTK1176", kLogWarning);
  }
  return true;
}

bool TProcessScanner::CheckProcessExt(const std::string& path, uint32_t pid, bool hidden) {
  if (!ExtEv || pid == sys_.OwnPid()) return false;
  Mark("AVS-1 " + path);
  bool done = false;
  try {
    done = CheckProcessExtSteps(path, pid, hidden);
  } catch (...) {
    done = false;
  }
  Mark("AVS-22");
  return done;
}

bool TProcessScanner::CheckProcessExtSteps(const std::string& pathIn, uint32_t pid, bool hidden) {
  EngineContext& ctx = Ctx();
  Mark("AVS-2");
  ProcessFacts.clear();
  TTokenList& facts = ProcessFacts;
  std::vector<TModuleInfo> modules;
  Mark("AVS-3");
  sys_.ListModules(pid, modules);
  std::string path = pathIn;
  uint32_t reportedSize = 0;
  if (!modules.empty()) {
    path = sys_.ImageFile(modules[0].FileName);
    reportedSize = modules[0].Size;
  }
  Mark("AVS-4");
  if (sys_.CheckKnownFile(path) == 0) return false;
  uint64_t imageSize = std::min(reportedSize, kProcessFirstReadBytes);

  Mark("AVS-5");
  for (size_t i = 1; i < modules.size(); ++i) facts.push_back({ModuleFactName(modules[i].FileName), 1});

  Mark("AVS-6");
  AddWindowFacts(facts, sys_.CountWindows(pid, false), sys_.CountWindows(pid, true));
  facts.push_back({"PROC.pID", static_cast<int32_t>(pid)});
  if (hidden) facts.push_back({"PROC.Hidden", 1});

  Mark("AVS-7");
  std::vector<uint8_t> buffer(static_cast<size_t>(imageSize), 0);
  std::unique_ptr<IProcessMemory> process = sys_.OpenProcess(pid);
  Mark("AVS-8");
  if (!process) {
    AddToDebugLog("AVS-8 " + std::to_string(pid) + " cannot be opened");
    return false;
  }
  uint64_t bytesRead = 0;
  if (!modules.empty() && !buffer.empty()) bytesRead = process->Read(modules[0].Handle, buffer.data(), buffer.size());
  Mark("AVS-9");

  TProcessFileFacts file;
  if (sys_.FileFacts(path, file)) {
    const bool h = file.Attributes & kAttrHidden, s = file.Attributes & kAttrSystem, r = file.Attributes & kAttrReadonly;
    if (h) facts.push_back({"FILE.Attr.Hidden", 1});
    if (s) facts.push_back({"FILE.Attr.System", 1});
    if (r) facts.push_back({"FILE.Attr.Readonly", 1});
    if (h || s || r) facts.push_back({"FILE.Hidden", 1});
    facts.push_back({"FILE.Size", static_cast<int32_t>(std::min<uint64_t>(file.Size, 0x7FFFFFFF))});
    if (!hidden && file.Size > kProcessMaxFileBytes) return false;
  }

  Mark("AVS-10");
  const std::string windows = AnsiLowerCase(sys_.WindowsFolder());
  if (!windows.empty() && AnsiLowerCase(path).rfind(windows, 0) == 0) facts.push_back({"FILE.SysDir", 1});

  Mark("AVS-11");
  TPEImageLoader fileImage, memoryImage;
  if (sys_.LoadImage(path, fileImage)) {
    Mark("AVS-12");
    AddPackedFacts(facts, fileImage);
    Mark("AVS-13");
    if (!buffer.empty() && !modules.empty()) {
      Mark("AVS-14");
      if (memoryImage.LoadFromMemory(buffer.data(), buffer.size()) &&
          memoryImage.NumberOfSections() != fileImage.NumberOfSections())
        facts.push_back({"FILE.PackedS", 1});
    }
  }

  Mark("AVS-15");
  // Compared with the size the list reports, not with the capped first read: a large image
  // that hides nothing is not reported.
  if (memoryImage.Loaded() && memoryImage.Headers().SizeOfImage > uint64_t{reportedSize} + kProcessImageSlackBytes) {
    const uint32_t realSize = memoryImage.Headers().SizeOfImage;
    AddToLog(">>> $YTK0905 = " + std::to_string(realSize), kLogWarning);
    facts.push_back({"PROC.ImgSize.Hide", 1});
    facts.push_back({"PROC.RealImgSize", static_cast<int32_t>(std::min<uint32_t>(realSize, 0x7FFFFFFF))});
    // The header is the target's own word: the read stays within the mapping and the cap.
    uint64_t readSize = std::min<uint64_t>(realSize, kProcessMaxReadBytes);
    const uint64_t mapped = process->MappingSize(modules[0].Handle);
    if (mapped > 0) readSize = std::min(readSize, std::max<uint64_t>(mapped, buffer.size()));
    AddToDebugLog("AVS-16 " + std::to_string(readSize));
    buffer.assign(static_cast<size_t>(readSize), 0);
    bytesRead = process->Read(modules[0].Handle, buffer.data(), buffer.size());
  }

  Mark("AVS-17");
  std::vector<TProcessTcpRow> rows;
  if (sys_.TcpRows(pid, rows)) AddTcpFacts(facts, rows);

  Mark("AVS-18");
  if (sys_.IsAutorun(path)) facts.push_back({"File.Autorun", 1});

  TMemScanBase* memScan = MemScan ? MemScan : ctx.MemScanBase;
  Mark("AVS-19");
  if (memScan && bytesRead > 0) {
    TMemScanBase::SignFoundEvent saved = memScan->OnSignFound;
    memScan->SetOnSignFound([&facts](const TMemSign& sign, int32_t) { OnMemSignFound(facts, sign); });
    memScan->ScanBuffer(buffer.data(), buffer.size());
    memScan->OnSignFound = std::move(saved);
  }

  Mark("AVS-20");
  AddToLog("$YTK0062 " + std::to_string(pid) + " " + path, kLogPlain);
  Mark("AVS-21");
  const TScriptBase* rules = Rules ? Rules : ctx.ESSystem;
  TESUserScript* runner = Runner ? Runner : ctx.ESUserScript;
  static const TESSystem kNoRules("");
  std::unique_ptr<TESUserScript> ownRunner;
  if (!runner) {
    ownRunner = std::make_unique<TESUserScript>();
    runner = ownRunner.get();
  }
  return RunProcessRules(facts, rules ? *rules : kNoRules, *runner, memScan, [this] { Pump(); });
}

}  // namespace ytk
