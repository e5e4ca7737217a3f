// The shipped databases loaded as the program loads them, the real script host, and an in-memory
// registry that holds what a clean Windows keeps in the places the shipped scripts read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"
#include "engine/RegistrySnapshot.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/rules/qScriptRuns.h"
#include "script/qUserScripting.h"

namespace ytktest {

// One registry value, or with Type 0 a key alone (planted) or a value that must be absent
// (expected).
struct RegVal {
  ytk::RootKey root;
  const char* key;
  const char* name;
  uint32_t type;
  const char* text;
  uint32_t number;
};

constexpr ytk::RootKey kLM = ytk::kHkeyLocalMachine, kCU = ytk::kHkeyCurrentUser, kCR = ytk::kHkeyClassesRoot;

inline RegVal Sz(ytk::RootKey r, const char* k, const char* n, const char* t) { return {r, k, n, ytk::kRegSz, t, 0}; }
inline RegVal Ex(ytk::RootKey r, const char* k, const char* n, const char* t) { return {r, k, n, ytk::kRegExpandSz, t, 0}; }
inline RegVal Dw(ytk::RootKey r, const char* k, const char* n, uint32_t v) { return {r, k, n, ytk::kRegDword, "", v}; }
inline RegVal Gone(ytk::RootKey r, const char* k, const char* n) { return {r, k, n, 0, "", 0}; }

inline const char* const kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
inline const char* const kIfeo = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
inline const char* const kTcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
inline const char* const kInetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline const char* const kPolSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline const char* const kPolExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline const char* const kIePolicies = "Software\\Policies\\Microsoft\\Internet Explorer";
inline const char* const kCmdProc = "Software\\Microsoft\\Command Processor";
inline const char* const kAdvFolder = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder";

// What Windows 10 and 11 hold, as set up, in the places the shipped scripts read.
inline std::vector<RegVal> CleanWindows() {
  const char* ifc = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{6C1F1A4E-33D4-4B8B-9E37-1B2A7C2D9A10}";
  return {
      Sz(kLM, kWinlogon, "Shell", "explorer.exe"),
      Sz(kLM, kWinlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,"),
      Sz(kLM, kWinlogon, "System", ""),
      {kCU, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "", 0, "", 0},
      Sz(kLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "AppInit_DLLs", ""),
      Dw(kLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "LoadAppInit_DLLs", 0),
      Dw(kLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\msedge.exe", "UseFilter", 0),
      Dw(kLM, "SOFTWARE\\Microsoft\\Command Processor", "CompletionChar", 64),
      {kCU, "Software\\Microsoft\\Command Processor", "", 0, "", 0},
      Sz(kCR, ".exe", "", "exefile"), Sz(kCR, ".com", "", "comfile"), Sz(kCR, ".bat", "", "batfile"),
      Sz(kCR, ".cmd", "", "cmdfile"), Sz(kCR, ".pif", "", "piffile"), Sz(kCR, ".scr", "", "scrfile"),
      Sz(kCR, ".reg", "", "regfile"),
      Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*"),
      Sz(kCR, "comfile\\shell\\open\\command", "", "\"%1\" %*"),
      Sz(kCR, "batfile\\shell\\open\\command", "", "\"%1\" %*"),
      Sz(kCR, "cmdfile\\shell\\open\\command", "", "\"%1\" %*"),
      Sz(kCR, "piffile\\shell\\open\\command", "", "\"%1\" %*"),
      Sz(kCR, "scrfile\\shell\\open\\command", "", "\"%1\" /S"),
      Dw(kLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL", "CheckedValue", 1),
      Sz(kLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL", "ValueName", "Hidden"),
      Dw(kLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HideFileExt", "CheckedValue", 1),
      Dw(kLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HideFileExt", "UncheckedValue", 0),
      Dw(kCU, kPolExplorer, "NoDriveTypeAutoRun", 145),
      Dw(kLM, kPolSystem, "EnableLUA", 1),
      Dw(kLM, kPolSystem, "ConsentPromptBehaviorAdmin", 5),
      Sz(kCU, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", "https://www.msn.com/"),
      Sz(kCU, "Software\\Microsoft\\Internet Explorer\\Main", "Search Page", "https://www.bing.com/"),
      Sz(kLM, "SOFTWARE\\Microsoft\\Internet Explorer\\Main", "Start Page", "https://go.microsoft.com/fwlink/p/?LinkId=255141"),
      Dw(kCU, kInetSettings, "ProxyEnable", 0),
      Ex(kLM, kTcpip, "DataBasePath", "%SystemRoot%\\System32\\drivers\\etc"),
      Sz(kLM, kTcpip, "NameServer", ""),
      Sz(kLM, ifc, "NameServer", ""),
      Sz(kLM, ifc, "DhcpNameServer", "192.168.1.1"),
  };
}

inline void PutValue(const RegVal& v) {
  ytk::TRegistry r;
  r.SetRootKey(v.root);
  ASSERT_TRUE(r.OpenKey(v.key, true)) << v.key;
  if (v.type == ytk::kRegSz) r.WriteString(v.name, v.text);
  if (v.type == ytk::kRegExpandSz) r.WriteExpandString(v.name, v.text);
  if (v.type == ytk::kRegDword) r.WriteInteger(v.name, static_cast<int32_t>(v.number));
  if (v.type == ytk::kRegMultiSz) r.WriteMultiString(v.name, std::string(v.text) + '\0');
}

// Empty when the registry holds V as stated, else what it holds instead.
inline std::string ValueMismatch(const RegVal& v) {
  ytk::TRegistry r;
  r.SetRootKey(v.root);
  uint32_t type = 0;
  std::string bytes;
  const bool there = r.OpenKeyReadOnly(v.key) && r.ReadRawValue(v.name, type, bytes);
  std::string want;
  if (v.type == ytk::kRegSz || v.type == ytk::kRegExpandSz) want = std::string(v.text) + '\0';
  if (v.type == ytk::kRegDword) want = std::string(reinterpret_cast<const char*>(&v.number), 4);
  if (v.type == ytk::kRegMultiSz) want = std::string(v.text) + '\0' + '\0';
  const std::string where = std::string(v.key) + " | " + v.name + ": ";
  if (v.type == 0) return there ? where + "still there" : "";
  if (!there) return where + "missing";
  if (type != v.type || bytes != want) return where + "type " + std::to_string(type) + " bytes " + HexBytes(bytes);
  return "";
}

// Every key the shipped scripts read, as comparable lines.
inline std::vector<std::string> ScriptPlaces() {
  std::vector<std::string> all;
  const std::pair<ytk::RootKey, const char*> tops[] = {
      {kLM, "SOFTWARE"}, {kLM, "SYSTEM"}, {kCU, "Software"}, {kCR, ".exe"}, {kCR, ".com"}, {kCR, ".bat"},
      {kCR, ".cmd"}, {kCR, ".pif"}, {kCR, ".scr"}, {kCR, ".reg"}, {kCR, "exefile"}, {kCR, "comfile"},
      {kCR, "batfile"}, {kCR, "cmdfile"}, {kCR, "piffile"}, {kCR, "scrfile"}};
  for (const auto& [root, key] : tops) {
    std::vector<std::string> part = RegistrySnapshot(root, key);
    for (std::string& l : part) all.push_back(std::to_string(static_cast<uint64_t>(root)) + " " + l);
  }
  return all;
}

// The default database of the build, the real script host, an in-memory registry filled with
// the clean places, and work folders of the test's own.
class ShippedBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (db_.empty()) {
      ASSERT_TRUE(ReadFileBytes(YTK_DEFAULT_DB, db_) && !db_.empty()) << YTK_DEFAULT_DB;
    }
    ytk::SetContainerSource([](ytk::ByteView* c) {
      *c = ytk::ByteView(db_.data(), db_.size());
      return true;
    });
    ytk::InitLogSystem();
    ytk::ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t level) {
      log.push_back(t);
      if (level == ytk::kLogWarning) warnings.push_back(t);
    });
    platform.env["SystemRoot"] = "C:\\Windows";
    ytk::SetScriptPlatformForTest(&platform);
    ytk::InitUserScript();
    main = ytk::MainUserScript();
    ytk::ScriptRunHooks.Is64BitWindows = [this] { return is64; };
    ytk::ScriptRunHooks.PumpMessages = [] {};
#ifdef _WIN32
    removal_.WorkFolderRoot = work.Path();
#else
    // The program's work paths hold backslashes, which the host writes as part of a file name:
    // natively the wizard's "Backup\x.zbk" is one file of that name in the test's own folder.
    char cwd[4096];
    savedCwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    ASSERT_EQ(::chdir(work.Path().c_str()), 0);
    removal_.WorkFolderRoot = "";
#endif
    prevApi_ = ytk::SetDefaultRegistryApi(nullptr);
    ResetRegistry(CleanWindows());
  }
  void TearDown() override {
    ytk::SetDefaultRegistryApi(prevApi_);
#ifndef _WIN32
    if (!savedCwd_.empty()) {
      EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    }
#endif
    ytk::ScriptRunHooks = {};
    ytk::Ctx().SysCheckMenu.clear();
    ytk::SetScriptPlatformForTest(nullptr);
    ytk::ThreadCtx().Logger->SetOnLog(nullptr);
    ytk::ResetContainerSource();
  }
  // A fresh registry holding Values.
  void ResetRegistry(const std::vector<RegVal>& values) {
    auto fresh = std::make_unique<ytk::MemRegistryApi>();
    ytk::SetDefaultRegistryApi(fresh.get());
    mem_ = std::move(fresh);
    Plant(values);
  }
  void Plant(const std::vector<RegVal>& values) {
    for (const RegVal& v : values) PutValue(v);
  }
  // The ITEM lines of the wizard run's XML section.
  std::vector<std::string> Items(const std::string& section) {
    std::vector<std::string> lines, items;
    ytk::Ctx().XMLLogger.SaveToStrings(lines);
    bool in = false;
    for (const std::string& l : lines) {
      if (l.find("<" + section + ">") != std::string::npos) in = true;
      else if (l.find("</" + section + ">") != std::string::npos) in = false;
      else if (in) items.push_back(ytk::Trim(l));
    }
    return items;
  }
  // The records of the wizard backup file File, read as it was written.
  bool LoadWizardBackup(ytk::TQBackupEngine& engine, const std::string& file) {
    std::string bytes;
    return ReadFileBytes(file, bytes) && engine.LoadFromStream(bytes);
  }
  // A run of every check of DB at the lowest level finds nothing, and no script failed (a failed
  // one would count as no finding).
  void ExpectNothingFound(const std::string& db) {
    warnings.clear();
    log.clear();
    EXPECT_EQ(Wizard(db, 1, -1, false, -1), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    for (const std::string& l : log)
      EXPECT_TRUE(l.find("$YTK0681") == l.npos && l.find("$YTK0654") == l.npos && l.find("$YTK0630") == l.npos) << l;
  }
  int Wizard(const std::string& db, int check, int fix, bool backup, int id) {
    return ytk::ExecuteWizard(db, check, fix, nullptr, nullptr, backup, id);
  }

  FakeScriptPlatform platform;
  ytk::TYtkUserScript* main = nullptr;
  TempDir work;
  std::vector<std::string> log, warnings;
  bool is64 = true;

 private:
  static inline std::string db_;
  std::unique_ptr<ytk::MemRegistryApi> mem_;
  ytk::IRegistryApi* prevApi_ = nullptr;
  std::string savedCwd_;
  ytktest::OwnRemovalSettings removal_;
};

}  // namespace ytktest
