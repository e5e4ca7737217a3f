#include "app/startup/uStartParams.h"

#include <algorithm>

#include "app/startup/uStartup.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk::app {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    std::string item;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = commandLine[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && static_cast<unsigned char>(c) <= ' ') break;
      item += c;
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string QuoteParam(const std::string& item) {
  const bool needs = item.empty() || std::any_of(item.begin(), item.end(), [](char c) {
                       return static_cast<unsigned char>(c) <= ' ' || c == '"';
                     });
  if (!needs) return item;
  std::string out = "\"";
  for (char c : item)
    if (c != '"') out += c;
  return out + "\"";
}

namespace {

// The key of an item (text before its first "="); false for a plain item.
bool ItemKey(std::string_view item, std::string_view* key) {
  const size_t eq = item.find('=');
  if (eq == std::string_view::npos) return false;
  *key = item.substr(0, eq);
  return true;
}

bool IsScanAreaKey(std::string_view key) {
  return SameText(key, "SCAN") || SameText(key, "NOSCAN") || SameText(key, "SCANFILE");
}

}  // namespace

int TParamList::Find(std::string_view key) const {
  for (size_t i = 0; i < Items.size(); ++i) {
    std::string_view k;
    if (ItemKey(Items[i], &k) && SameText(k, key)) return static_cast<int>(i);
  }
  return -1;
}

std::string TParamList::Value(std::string_view key) const {
  const int i = Find(key);
  if (i < 0) return {};
  return Items[i].substr(Items[i].find('=') + 1);
}

void TParamList::Write(const std::string& key, const std::string& value) {
  const int i = Find(key);
  if (value.empty()) {
    if (i >= 0) Items.erase(Items.begin() + i);
    return;
  }
  if (i >= 0)
    Items[i] = key + "=" + value;
  else
    Items.push_back(key + "=" + value);
}

void TParamList::AddParam(const std::string& item) {
  std::string_view k;
  if (!ItemKey(item, &k)) {
    Items.push_back(Trim(item));
    return;
  }
  const std::string key = Trim(k);
  if (Find(key) < 0 || IsScanAreaKey(key)) {
    Items.push_back(Trim(item));
    return;
  }
  Write(key, Trim(std::string_view(item).substr(item.find('=') + 1)));
}

void TParamCollector::LoadProfile(const std::string& fileName) {
  if (fileName.empty()) return;
  for (const auto& f : LoadedProfiles)
    if (SameText(f, fileName)) return;
  std::string text;
  if (!ReadTextFile(fileName, text)) return;
  for (const auto& line : TextLines(text)) Params.AddParam(line);
  LoadedProfiles.push_back(fileName);
}

void TParamCollector::AddArgument(const std::string& arg) {
  if (!StartsText("PROFILE", Trim(arg))) {
    Params.AddParam(arg);
    return;
  }
  const size_t eq = arg.find('=');
  const std::string name = eq == std::string::npos ? std::string() : Trim(std::string_view(arg).substr(eq + 1));
  const size_t loaded = LoadedProfiles.size();
  LoadProfile(name);
  if (LoadedProfiles.size() != loaded) return;
  for (const auto& f : LoadedProfiles)
    if (SameText(f, name)) return;  // read once already
  UnreadProfiles.push_back(name);
}

bool ParseBool(std::string_view text, bool def) {
  const std::string s = AnsiUpperCase(Trim(text));
  if (s.empty()) return def;
  int64_t v = 0;
  const bool number = TryStrToInt64(s, &v);
  if (IsTrueText(s) || (number && v > 0)) return true;
  if (IsFalseText(s) || (number && v == 0)) return false;
  return def;
}

std::string BoolToYN(bool v) { return v ? "Y" : "N"; }

namespace {

// The key table in its order. Kinds tell which values are malformed for the log line.
const char* const kTableKeys[] = {
    "DEBUG", "SCANDRIVE", "SCAN", "NOSCAN", "SCANFILE", "ScanProcess", "ScanSystem",
    "ScanSystemIPU", "CheckArchives", "MaxArcSize", "ScanAllFiles", "ScanFilesMode",
    "IncludeFiles", "ExcludeFiles", "QrOnlyEXE", "EncryptedQR", "SaveIPToLog", "UseInfected",
    "UseQuarantine", "EvLevel", "ExtEvCheck", "RootKitDetect", "AntiRootKitSystem",
    "AntiRootKitSystemUser", "AntiRootKitSystemKernel", "WebServerMode", "CheckLSP",
    "AutoRepairLSP", "KeyloggerSearch", "SearchTrojanPorts", "AutoFixSysProblems",
    "ExtFileDelete", "Unpack_Archives", "Extract_Archives", "ArcDefPWD", "WinTrustLevel",
    "GoodCheckMode", "XMLBase64Mode", "HiddenMode", "Priority", "SleepScanTime",
    "ScanYTKFolders", "NQ", "RepGoodFiles", "RepGoodCheck", "ModeVirus", "ModeAdvWare",
    "ModeSpy", "ModePornWare", "ModeRiskWare", "ModeHackTools", "DelVir", "MiniLog", "SpoolLog",
    "QuarantineBaseFolder", "TempFolder", "KHM", "AM", "ExtUpdates", "SHA1", "SignCheck", "BE",
    "X64R", "UAC_VirtualStore",
    // Read by the start-up stage and the window themselves.
    "LANG", "YG", "PROFILE", "NewDsk", "RUN", "SCRIPT"};

class TApplier {
 public:
  TApplier(const std::vector<std::string>& items, TStartTarget& t, TStartOptions& o, TApplyMode mode,
           const std::function<void(const std::string&)>& log)
      : list_(items), t_(t), o_(o), mode_(mode), log_(log) {}

  void Run();

 private:
  void Log(const std::string& text, int32_t level = kLogWarning) const {
    if (log_)
      log_(text);
    else
      AddToLog(text, level);
  }
  std::string V(const char* key) const { return list_.Value(key); }
  bool Named(const char* key) const {
    for (const auto& item : list_.Items) {
      std::string_view k;
      if (ItemKey(item, &k) && SameText(k, key)) return true;
    }
    return false;
  }
  // ParseBool of a given value, with a log line when it is no Boolean text.
  std::optional<bool> Bool(const char* key, bool def) const {
    const std::string v = V(key);
    if (v.empty()) return std::nullopt;
    const bool a = ParseBool(v, false), b = ParseBool(v, true);
    if (a != b) Log("Parameter " + std::string(key) + "=" + v + ": not Y or N, the default " + BoolToYN(def) + " is used");
    return ParseBool(v, def);
  }
  std::optional<int32_t> Int(const char* key, int32_t def) const {
    const std::string v = V(key);
    if (v.empty()) return std::nullopt;
    int32_t n = 0;
    if (TryStrToInt(v, &n)) return n;
    Log("Parameter " + std::string(key) + "=" + v + ": not a number, " + std::to_string(def) + " is used");
    return def;
  }
  void Check(const char* key, TStartCheck c, bool def) {
    if (auto b = Bool(key, def)) t_.SetCheck(c, *b);
  }
  void Opt(const char* key, bool& field, bool def) {
    if (auto b = Bool(key, def)) field = *b;
  }
  void Mode(const char* key, TStartNumber n) {
    const std::string v = V(key);
    if (v.empty()) return;
    int32_t m = 0;
    if (TryStrToInt(v, &m) && m >= 0 && m <= 2)
      t_.SetNumber(n, m);
    else
      Log("Parameter " + std::string(key) + "=" + v + ": not 0, 1 or 2, ignored");
  }
  // Every item whose key is Key, in list order.
  std::vector<std::string> All(const char* key) const {
    std::vector<std::string> out;
    for (const auto& item : list_.Items) {
      std::string_view k;
      if (ItemKey(item, &k) && SameText(k, key)) out.push_back(item.substr(item.find('=') + 1));
    }
    return out;
  }
  bool WholeOrNamed(const char* key) const { return mode_ == TApplyMode::WholeList || Named(key); }
  // A place the scan was asked to check and cannot is an error of the run (exit code 3); one it
  // was asked to leave out and that is not there leaves nothing out, which only gets a line.
  void ScanTarget(const char* key, const std::string& path, TScanTarget result) {
    if (result == TScanTarget::kTaken) return;
    // A file to scan stays listed: a start-up script may make it before it runs the scan, which
    // then checks it or counts it as not checked.
    if (SameText(key, "SCANFILE") && result == TScanTarget::kMissing) {
      Log(std::string(key) + "=" + path + ": $YTK6001 $YTK7407");
      return;
    }
    const bool leftOut = SameText(key, "NOSCAN");
    const char* reason = result == TScanTarget::kMissing   ? "$YTK6001"
                         : result == TScanTarget::kNotInTree ? "$YTK6003"
                         : SameText(key, "SCANFILE")         ? "$YTK6004"
                                                             : "$YTK6002";
    Log(std::string(key) + "=" + path + ": " + reason + (leftOut ? "" : " $YTK6005"), leftOut ? kLogWarning : kLogError);
    if (!leftOut) ++o_.MissingScanTargets;
  }

  TParamList list_;
  TStartTarget& t_;
  TStartOptions& o_;
  TApplyMode mode_;
  const std::function<void(const std::string&)>& log_;
};

void TApplier::Run() {
  for (const auto& item : list_.Items) {
    std::string_view k;
    if (!ItemKey(item, &k)) {
      if (!Trim(item).empty()) Log("Parameter " + item + ": not key=value, ignored");
    } else if (!IsKnownParamKey(k)) {
      Log("Parameter " + item + ": unknown key, ignored");
    }
  }
  // The command line's PROFILE= items are read before the list is applied; one that reaches it
  // stood in a profile or a script's parameters, where no profile is read.
  for (const auto& p : All("PROFILE")) Log("Parameter PROFILE=" + p + ": $YTK7412");
  if (auto b = Bool("DEBUG", false)) DebugMode = *b;
  {
    const std::string v = AnsiUpperCase(Trim(V("SCANDRIVE")));
    if (!v.empty()) {
      t_.SelectDrives(ContainsStr(v, "HDD"), ContainsStr(v, "CDROM"), ContainsStr(v, "FDD"));
      // Each kind is looked for on its own; a word that is none of them is named.
      std::string unknown, word;
      for (size_t i = 0; i <= v.size(); ++i) {
        const char c = i < v.size() ? v[i] : ',';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
          word += c;
          continue;
        }
        if (!word.empty() && word != "HDD" && word != "CDROM" && word != "FDD")
          unknown += (unknown.empty() ? "" : ", ") + word;
        word.clear();
      }
      if (!unknown.empty()) Log("Parameter SCANDRIVE=" + V("SCANDRIVE") + ": $YTK7413 " + unknown);
    }
  }
  for (const auto& p : All("SCAN"))
    if (!p.empty()) ScanTarget("SCAN", p, t_.SetTreePath(p, true));
  for (const auto& p : All("NOSCAN"))
    if (!p.empty()) ScanTarget("NOSCAN", p, t_.SetTreePath(p, false));
  for (const auto& p : All("SCANFILE"))
    if (!p.empty()) ScanTarget("SCANFILE", p, t_.AddScanFile(p));
  Check("ScanProcess", scCheckProcess, true);
  Check("ScanSystem", scEvSysCheck, true);
  Check("ScanSystemIPU", scEvSysIPU, true);
  Check("CheckArchives", scCheckArchives, true);
  if (auto n = Int("MaxArcSize", 10)) t_.SetNumber(snMaxArcSize, std::clamp(*n, 1, 100));
  if (auto b = Bool("ScanAllFiles", false); b && *b) t_.SetNumber(snFileTypes, 1);
  if (auto n = Int("ScanFilesMode", 0)) {
    if (*n >= 0 && *n <= 2)
      t_.SetNumber(snFileTypes, *n);
    else
      Log("Parameter ScanFilesMode=" + V("ScanFilesMode") + ": not 0, 1 or 2, ignored");
  }
  if (const std::string v = V("IncludeFiles"); !v.empty()) {
    t_.SetCheck(scIncludeFiles, true);
    t_.SetText(stIncludeFiles, v);
  }
  if (const std::string v = V("ExcludeFiles"); !v.empty()) {
    t_.SetCheck(scExcludeFiles, true);
    t_.SetText(stExcludeFiles, v);
  }
  Opt("QrOnlyEXE", o_.QrOnlyEXE, false);
  Opt("EncryptedQR", o_.EncryptedQR, false);
  Opt("SaveIPToLog", o_.SaveIPToLog, false);
  Check("UseInfected", scInfected, false);
  Check("UseQuarantine", scQuarantine, false);
  if (const std::string v = V("EvLevel"); !v.empty()) {
    int32_t level = 0;
    if (TryStrToInt(v, &level) && level >= 0 && level <= 3)
      t_.SetNumber(snEvLevelPosition, 3 - level);
    else
      Log("Parameter EvLevel=" + v + ": not 0 to 3, ignored");
  }
  Check("ExtEvCheck", scExtEv, false);
  Check("RootKitDetect", scCheckRootKit, true);
  if (auto b = Bool("AntiRootKitSystem", false)) {
    t_.SetCheck(scAntiRootKitSystemUser, *b);
    t_.SetCheck(scAntiRootKitSystemKernel, *b);
  }
  Check("AntiRootKitSystemUser", scAntiRootKitSystemUser, false);
  Check("AntiRootKitSystemKernel", scAntiRootKitSystemKernel, false);
  Check("AntiRootKitSystem", scAntiRootKitSystemUser, false);
  if (t_.GetCheck(scAntiRootKitSystemUser) || t_.GetCheck(scAntiRootKitSystemKernel))
    t_.SetCheck(scCheckRootKit, true);
  if (auto b = Bool("WebServerMode", false); b && *b)
    for (TStartCheck c : {scExtFileDelete, scSearchTrojanPorts, scKeyloggerSearch, scCheckLSP, scCheckRootKit,
                          scAntiRootKitSystemUser, scCheckNTFSStream, scAntiRootKitSystemKernel, scCheckProcess,
                          scEvSysCheck, scEvSysIPU})
      t_.SetCheck(c, false);
  Check("CheckLSP", scCheckLSP, true);
  if (t_.GetCheck(scCheckLSP)) Check("AutoRepairLSP", scAutoRepairLSP, false);
  Check("KeyloggerSearch", scKeyloggerSearch, true);
  Check("SearchTrojanPorts", scSearchTrojanPorts, true);
  Check("AutoFixSysProblems", scAutoFixSysProblems, false);
  Check("ExtFileDelete", scExtFileDelete, true);
  Check("Unpack_Archives", scExtractArchiveItems, true);
  Check("Extract_Archives", scExtractArchiveItems, true);
  if (const std::string v = V("ArcDefPWD"); !v.empty()) o_.ArcDefPWD = v;
  if (auto n = Int("WinTrustLevel", 1)) o_.WinTrustLevel = *n;
  if (auto n = Int("GoodCheckMode", 11)) o_.GoodCheckMode = *n;
  Opt("XMLBase64Mode", o_.XMLBase64Mode, true);
  if (auto n = Int("HiddenMode", 0)) {
    o_.HiddenMode = (*n >= 1 && *n <= 3) ? *n : 0;
    if (o_.HiddenMode != *n) Log("Parameter HiddenMode=" + V("HiddenMode") + ": $YTK6011");
  }
  if (const std::string v = V("Priority"); !v.empty()) {
    int32_t n = 0;
    if (TryStrToInt(v, &n) && (n == -1 || n == 1)) o_.PriorityClass = n;
    const std::string u = AnsiUpperCase(Trim(v));
    if (u == "LOW") o_.PriorityClass = -1;
    if (u == "HIGH") o_.PriorityClass = 1;
    if (!o_.PriorityClass) Log("Parameter Priority=" + v + ": not -1, 1, LOW or HIGH, ignored");
  }
  if (auto n = Int("SleepScanTime", 0)) {
    o_.ScanSleepMs = std::clamp(*n, 0, kMaxScanSleepMs);
    if (o_.ScanSleepMs != *n)
      Log("Parameter SleepScanTime=" + V("SleepScanTime") + ": $YTK6010 " + std::to_string(o_.ScanSleepMs));
  }
  Opt("ScanYTKFolders", o_.ScanYTKFolders, false);
  if (auto b = Bool("NQ", false); b && *b) o_.ComputerNameLevel = true;
  Check("RepGoodFiles", scRepGood, false);
  if (t_.GetCheck(scRepGood)) Check("RepGoodCheck", scRepGoodCheck, false);
  Mode("ModeVirus", snModeVirus);
  Mode("ModeAdvWare", snModeAdvWare);
  Mode("ModeSpy", snModeSpy);
  Mode("ModePornWare", snModePornWare);
  Mode("ModeRiskWare", snModeRiskWare);
  Mode("ModeHackTools", snModeHackTools);
  if (auto b = Bool("DelVir", false); b && *b) t_.SetCheck(scDeleteVirus, true);
  if (WholeOrNamed("MiniLog")) t_.SetCheck(scShortLog, ParseBool(V("MiniLog"), false));
  if (WholeOrNamed("SpoolLog")) {
    std::string file = Trim(V("SpoolLog"));
    if (!file.empty() && !ContainsStr(file, ":")) file = o_.ProgramDir + file;
    o_.SpoolLogFile = file;
    if (!file.empty()) AddToDebugLog("SpoolLog enabled, file=" + file);
  }
  if (const std::string v = V("QuarantineBaseFolder"); !v.empty()) o_.QuarantineBaseFolder = NormalizeFolderPath(v);
  if (const std::string v = V("TempFolder"); !v.empty()) {
    o_.TempFolder = NormalizeFolderPath(v);
    o_.TempFolderSet = true;
  }
  if (const std::string v = V("KHM"); !v.empty()) o_.KHM = v;
  if (auto b = Bool("AM", false); b && *b) o_.AnonymousMode = true;
  if (WholeOrNamed("ExtUpdates")) o_.KeepArchive = ParseBool(V("ExtUpdates"), false);
  Opt("SHA1", o_.SHA1, false);
  Opt("SignCheck", o_.SignCheck, false);
  if (auto b = Bool("BE", true)) o_.BackupEnabled = *b;
  if (const std::string v = V("X64R"); !v.empty()) {
    const std::string x = AnsiUpperCase(Trim(v) + "YY");
    AddToDebugLog("X64R=" + x);
    o_.RegistryExtraAccess = x[0] == 'N' ? 0x100u : 0u;
    o_.Wow64Redirection = x[1] != 'N';
  }
  if (WholeOrNamed("UAC_VirtualStore")) o_.VirtualStore = ParseBool(V("UAC_VirtualStore"), false);
}

}  // namespace

bool IsKnownParamKey(std::string_view key) {
  return std::any_of(std::begin(kTableKeys), std::end(kTableKeys), [&](const char* k) { return SameText(k, key); });
}

void ApplyParams(const std::vector<std::string>& items, TStartTarget& target, TStartOptions& options,
                 TApplyMode mode, const std::function<void(const std::string&)>& log) {
  TApplier(items, target, options, mode, log).Run();
}

void SaveParams(const TStartTarget& t, std::vector<std::string>& lines) {
  for (const auto& folder : t.CheckedFolders()) lines.push_back("Scan=" + NormalizeFolderPath(folder));
  auto yn = [&](const char* key, TStartCheck c) { lines.push_back(std::string(key) + "=" + BoolToYN(t.GetCheck(c))); };
  auto num = [&](const char* key, int32_t v) { lines.push_back(std::string(key) + "=" + std::to_string(v)); };
  yn("ScanProcess", scCheckProcess);
  yn("ScanSystem", scEvSysCheck);
  yn("ScanSystemIPU", scEvSysIPU);
  yn("CheckArchives", scCheckArchives);
  num("MaxArcSize", t.GetNumber(snMaxArcSize));
  num("ScanFilesMode", t.GetNumber(snFileTypes));
  if (t.GetCheck(scIncludeFiles)) lines.push_back("IncludeFiles=" + t.GetText(stIncludeFiles));
  if (t.GetCheck(scExcludeFiles)) lines.push_back("ExcludeFiles=" + t.GetText(stExcludeFiles));
  yn("UseInfected", scInfected);
  yn("UseQuarantine", scQuarantine);
  num("EvLevel", 3 - t.GetNumber(snEvLevelPosition));
  yn("ExtEvCheck", scExtEv);
  yn("RootKitDetect", scCheckRootKit);
  yn("AntiRootKitSystemUser", scAntiRootKitSystemUser);
  yn("AntiRootKitSystemKernel", scAntiRootKitSystemKernel);
  yn("CheckLSP", scCheckLSP);
  if (t.GetCheck(scCheckLSP)) yn("AutoRepairLSP", scAutoRepairLSP);
  yn("KeyloggerSearch", scKeyloggerSearch);
  yn("SearchTrojanPorts", scSearchTrojanPorts);
  yn("AutoFixSysProblems", scAutoFixSysProblems);
  yn("ExtFileDelete", scExtFileDelete);
  yn("RepGoodFiles", scRepGood);
  yn("RepGoodCheck", scRepGoodCheck);
  num("ModeVirus", t.GetNumber(snModeVirus));
  num("ModeAdvWare", t.GetNumber(snModeAdvWare));
  num("ModeSpy", t.GetNumber(snModeSpy));
  num("ModePornWare", t.GetNumber(snModePornWare));
  num("ModeRiskWare", t.GetNumber(snModeRiskWare));
  num("ModeHackTools", t.GetNumber(snModeHackTools));
  yn("DelVir", scDeleteVirus);
}

}  // namespace ytk::app
