// The boot-time cleaner's front-end: the service key and its job lists.
#include "engine/drivers/qYTKDriverBC.h"

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"

namespace ytk {

namespace {

constexpr int32_t kBootCleanerSeed = 4;
constexpr const char* kBootCleanerKey = "YTKBC";
constexpr const char* kNtPathPrefix = "\\??\\";
constexpr const char* kCopySeparator = "||";

// Numbered values of one list, from 1 without gaps.
class TNumberedWriter {
 public:
  TNumberedWriter(TRegistry& reg, std::string prefix) : reg_(reg), prefix_(std::move(prefix)) {}
  // The counter moves only when a value is written, so entries the caller skips leave no gap: the
  // first DelFile is DelFile1.
  void Write(const std::string& value) { reg_.WriteString(prefix_ + std::to_string(++n_), value); }

 private:
  // Held by reference: the registry object must outlive the writer and keep the service key open.
  TRegistry& reg_;
  std::string prefix_;
  int n_ = 0;
};

void Skip(const char* why, const std::string& entry) {
  AddToLog(std::string(why) + " \"" + entry + "\"", kLogWarning);
}

bool IsCurrentUserKey(const std::string& keyPath) {
  // Only the part before the first backslash is compared, without regard to case or outer blanks,
  // so hkcu\Software matches. A path with no backslash is compared whole.
  const std::string root = AnsiUpperCase(Trim(keyPath.substr(0, keyPath.find('\\'))));
  return root == "HKCU" || root == "HKEY_CURRENT_USER";
}

// Every value of the key, in the order the driver reads them.
void WriteLists(TRegistry& reg, const TBCJobLists& lists, const std::string& group) {
  WriteGroupAndTag(reg, group);
  const std::string logFile = Trim(lists.LogFile);
  if (!logFile.empty()) reg.WriteString("LogFile", kNtPathPrefix + logFile);

  const auto paths = [&](const std::vector<std::string>& list, const char* name) {
    TNumberedWriter w(reg, name);
    for (const std::string& p : list) {
      // Trimming serves only the test for blank entries; the path itself is written as given.
      if (Trim(p).empty()) continue;
      w.Write(kNtPathPrefix + p);
    }
  };
  // As paths, but without the prefix, since these entries are service names and not files.
  const auto names = [&](const std::vector<std::string>& list, const char* name) {
    TNumberedWriter w(reg, name);
    for (const std::string& s : list) {
      if (Trim(s).empty()) continue;
      w.Write(s);
    }
  };

  paths(lists.DeleteFiles, "DelFile");
  paths(lists.QuarantineFiles, "QrFile");
  // The two writers advance together, once for each accepted pair, so CpFileF and CpFileT with the
  // same number belong to one copy.
  TNumberedWriter from(reg, "CpFileF"), to(reg, "CpFileT");
  for (const std::string& pair : lists.CopyPairs) {
    const size_t sep = pair.find(kCopySeparator);
    // The npos test must come first, as the two cuts are only meaningful with a separator. For
    // C:\a||C:\b it lies at 4, so the source is the first 4 characters and the target starts at 6.
    if (sep == std::string::npos || Trim(pair.substr(0, sep)).empty() || Trim(pair.substr(sep + 2)).empty()) {
      // A wholly blank entry is dropped silently; anything else that is malformed gets a warning.
      if (!Trim(pair).empty()) Skip("$YTK3745", pair);
      continue;
    }
    from.Write(kNtPathPrefix + pair.substr(0, sep));
    to.Write(kNtPathPrefix + pair.substr(sep + 2));
  }
  TNumberedWriter keys(reg, "DelRegKey");
  for (const std::string& key : lists.DeleteRegKeys) {
    if (Trim(key).empty()) continue;
    if (IsCurrentUserKey(key)) {
      Skip("$YTK3746", key);
      continue;
    }
    // The driver gets the key in native form, so the user-key test above has to run on the path as
    // the script gave it.
    keys.Write(RegPathToNative(key));
  }
  names(lists.DeleteServiceKeys, "DelSvcReg");
  names(lists.DeleteServices, "DelSvc");
  names(lists.QuarantineServices, "QrSvc");
  names(lists.DisableServices, "DisableSvc");
}

}  // namespace

TYTKDriverBC::TYTKDriverBC() : TDriverService(kBootCleanerSeed, std::string()) {}

bool TYTKDriverBC::Setup(const TBCJobLists& lists) {
  // A script that sets up the cleaner has to learn why nothing will run at the restart.
  if (!ExtractAndRegister(kBootCleanerKey, "YTK-BC Kernel Driver", kServiceSystemStart, "$YTK2102")) return false;
  const std::string group = SecondServiceGroup();
  // Becomes true only after the last write, so an unopened key or an exception at any value leads
  // to the removal below. The inner block ends the life of reg before RemoveService deletes the
  // key.
  bool written = false;
  {
    TRegistry reg;
    reg.SetRootKey(kHkeyLocalMachine);
    if (reg.OpenKey(kServicesKeyPath + ServiceName, false)) {
      try {
        WriteLists(reg, lists, group);
        // The quarantine folder is written and created only when a list asks for quarantine.
        if (!lists.QuarantineFiles.empty() || !lists.QuarantineServices.empty()) {
          const std::string folder = GetWorkFolder(RemovalSettings(), kQuarantineFolderName, false);
          reg.WriteString("QrPath", kNtPathPrefix + folder);
          ForceWorkFolder(RemovalSettings(), folder);
        }
        written = true;
      } catch (const ERegistryException& e) {
        AddToLog(std::string("$YTK3747 ") + e.what(), kLogError);
      }
    }
  }
  // A driver that would start with half its lists, or none, is not left behind.
  if (!written) RemoveService();
  return written;
}

bool TYTKDriverBC::Load() { return LoadService(); }

// Calls RemoveService and not UnloadService, so Loaded keeps its value. Status becomes the result
// of the key's deletion.
bool TYTKDriverBC::Unload() { return RemoveService(); }

bool TYTKDriverBC::Execute(const TBCJobLists& lists) {
  // Clears what an earlier run may have left under the same name before Setup registers again; its
  // answer is ignored.
  Unload();
  const bool set = Setup(lists);
  const bool ran = set && Load();
  // Must come before the Unload below: the line prints the Status of the load, which RemoveService
  // overwrites. A failed Setup is not logged here.
  if (set && !ran) LogUnavailableOnce();
  // Runs after success and failure alike, so the system-start service does not stay registered and
  // run the lists again at the next start.
  Unload();
  return ran;
}

TYTKDriverBCLox::TYTKDriverBCLox() {
  // Replaces the names that the base constructor derived from the seed.
  ServiceName = kBootCleanerKey;
  FileName = ServiceName + ".sys";
}

// With all three steps answering true, the inherited Execute also answers true and logs nothing.
bool TYTKDriverBCLox::Setup(const TBCJobLists&) { return true; }
bool TYTKDriverBCLox::Load() { return true; }
bool TYTKDriverBCLox::Unload() { return true; }

}  // namespace ytk
