// A script object with a recording command handler, a captured log and a fake platform.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"
#include "engine/qAVKernel.h"
#include "script/qUserScripting.h"

namespace ytktest {

struct RecordedCommand {
  int32_t kind;
  std::string command;
  std::string param;
};

// A fresh folder under the temporary folder, removed with everything in it at the end.
struct ScopedTempDir {
  explicit ScopedTempDir(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// The bytes of a file; empty when it cannot be read.
inline std::string FileText(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The lines of the log that hold Part.
inline int LinesWith(const std::vector<std::string>& log, const std::string& part) {
  int n = 0;
  for (const auto& l : log) n += l.find(part) != std::string::npos;
  return n;
}

// The text an XML reader takes from an attribute value.
inline std::string XmlDecoded(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) s.replace(p, std::strlen(from), to);
  return s;
}

class FakeScriptPlatform : public ytk::IScriptPlatform {
 public:
  void PumpMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  uint32_t TickCount() override { return tick; }
  // SleepStep, when set, is how far each sleep moves the clock (a clock in fast motion).
  void SleepMs(uint32_t ms) override { tick += sleepStep ? sleepStep : ms; }
  std::string CommandLine() override { return commandLine; }
  std::string ProgramPath() override { return programPath; }
  bool GetEnv(const std::string& name, std::string* value) override {
    auto it = env.find(name);
    if (it == env.end()) return false;
    *value = it->second;
    return true;
  }
  std::string TempFolder() override { return temp; }
  std::string WindowsFolder() override { return windows; }
  int32_t BootMode() override { return bootMode; }
  bool Is64BitWindows() override { return true; }
  std::vector<ytk::TScriptProcess> Processes() override { return processes; }
  std::vector<ytk::TScriptProcess> NativeProcesses() override { return native; }
  bool KillProcess(uint32_t pid) override {
    killed.push_back(pid);
    return std::find(unkillable.begin(), unkillable.end(), pid) == unkillable.end() &&
           std::find(killed.begin(), killed.end() - 1, pid) == killed.end() - 1;  // gone after the first
  }
  // What each id is now; an id not here names no process.
  ytk::TKillOutcome KillProcessIf(uint32_t pid, const std::function<bool(const ytk::TProcessNow&)>& isIt,
                                  ytk::TProcessNow* now) override {
    auto it = running.find(pid);
    if (it == running.end()) return ytk::TKillOutcome::kNotIt;
    if (now) *now = it->second;
    if (!isIt(it->second)) return ytk::TKillOutcome::kNotIt;
    if (std::find(unkillable.begin(), unkillable.end(), pid) != unkillable.end()) return ytk::TKillOutcome::kFailed;
    killed.push_back(pid);
    running.erase(it);
    return ytk::TKillOutcome::kEnded;
  }
  uint32_t OwnProcessId() override { return ownPid; }
  void* StartProcess(const std::string& commandLine, int32_t showMode) override {
    started.push_back(commandLine);
    startMode = showMode;
    if (!canStart) return nullptr;
    runsUntil = tick + childRunsMs;
    return &runsUntil;
  }
  bool WaitProcess(void*, uint32_t ms) override {
    if (ended || static_cast<int32_t>(runsUntil - tick) <= 0) return true;
    const uint32_t left = runsUntil - tick;
    tick += std::min(ms, left);
    return tick == runsUntil;
  }
  void EndProcess(void*) override { ended = true; }
  void CloseProcess(void*) override { ++closed; }

  int pumps = 0;
  std::function<void()> onPump;
  uint32_t sleepStep = 0;
  uint32_t tick = 0xFFFFF000u;  // close to the wrap: waits must use the unsigned difference
  std::string commandLine;
  std::string programPath = "C:\\Tools\\ytk.exe";
  std::map<std::string, std::string> env;
  std::string temp = "C:\\Temp";
  std::string windows = "C:\\WINDOWS";
  int32_t bootMode = 0;
  std::vector<ytk::TScriptProcess> processes, native;
  std::map<uint32_t, ytk::TProcessNow> running;
  std::vector<uint32_t> killed, unkillable;
  uint32_t ownPid = 100;
  std::vector<std::string> started;
  int32_t startMode = -1;
  bool canStart = true, ended = false;
  uint32_t childRunsMs = 10000, runsUntil = 0;
  int closed = 0;
};

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ytk::InitLogSystem();
    ytk::ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t) { log.push_back(t); });
    ytk::SetScriptPlatformForTest(&platform);
    script.SetCommandHandler([this](void*, int32_t kind, const std::string& cmd, const std::string& param,
                                    ytk::THostValue& result) {
      commands.push_back({kind, cmd, param});
      auto it = answers.find(cmd);
      if (it != answers.end()) result = it->second;
      if (onCommand) onCommand(cmd);
      return true;
    });
  }
  void TearDown() override {
    ytk::SetScriptPlatformForTest(nullptr);
    ytk::ThreadCtx().Logger->SetOnLog(nullptr);
  }
  bool Run(const std::string& text, bool checkOnly = false) {
    return script.ExecuteScriptText("", text, checkOnly, "");
  }
  // The OutRes of a run that has to succeed.
  std::string Out(const std::string& body) {
    EXPECT_TRUE(Run("begin\n" + body + "\nend.")) << body << "\n" << script.LastErrorMessage;
    return script.OutResult;
  }
  // The OutRes of a whole program that has to run.
  std::string Program(const std::string& text) {
    EXPECT_TRUE(Run(text)) << text << "\n" << script.LastErrorMessage;
    return script.OutResult;
  }
  std::vector<std::string> CommandNames() const {
    std::vector<std::string> v;
    for (const auto& c : commands) v.push_back(c.command);
    return v;
  }

  FakeScriptPlatform platform;
  ytk::TYtkUserScript script;
  std::vector<std::string> log;
  std::vector<RecordedCommand> commands;
  std::map<std::string, ytk::THostValue> answers;
  std::function<void(const std::string&)> onCommand;
};

// The fixture on the system's platform, with a scratch folder that also holds the work folders.
class ScriptWorkFolderTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    ytk::SetScriptPlatformForTest(nullptr);
    removal_.WorkFolderRoot = (tmp.path / "work").string() + "\\";
  }

  ScopedTempDir tmp{"ytk_scriptwork"};
  std::string dir = tmp.path.string();
  ytktest::OwnRemovalSettings removal_;
};

}  // namespace ytktest
