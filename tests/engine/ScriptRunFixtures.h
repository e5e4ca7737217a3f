// A script host that plays each script by the markers in its text, and the test class that
// installs script bases built with the format module.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BaseFixtures.h"
#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "engine/bases/qScriptBases.h"
#include "engine/qAVKernel.h"
#include "engine/qUserScriptIntf.h"
#include "engine/rules/qScriptRuns.h"

namespace ytk {

struct Played {
  std::string fileArg, text, name;
};

// "L=<text>": what Check answers; "F=<text>": what Fix answers (else 1); "NOFIX": Fix does not
// compile; "UNCHANGED": Fix runs but answers 0, as one whose read-back found the change not
// made; "BAD": nothing compiles; "THROW": the host raises; "STOP": the stop button is pressed
// while it runs.
class FakeScript : public TYtkUserScriptIntf {
 public:
  explicit FakeScript(std::vector<Played>* played, std::vector<std::pair<std::string, std::string>>* sent)
      : played_(played), sent_(sent) {}
  bool ExecuteScriptText(const std::string& fileName, const std::string& text, bool, const std::string& name) override {
    played_->push_back({fileName, text, name});
    if (text.find("THROW") != std::string::npos) throw std::runtime_error("host failed");
    if (text.find("STOP") != std::string::npos) Ctx().StopFlag = 1;
    if (text.find("BAD") != std::string::npos) return false;
    if (fileName == "FIX") {
      out_ = text.find("UNCHANGED") == std::string::npos ? "1" : "0";
      const size_t f = text.find("F=");
      if (f != std::string::npos) out_ = text.substr(f + 2, text.find(';', f) - f - 2);
      if (onFix) onFix(backup_);
      return text.find("NOFIX") == std::string::npos;
    }
    const size_t l = text.find("L=");
    out_ = l == std::string::npos ? "" : text.substr(l + 2, text.find(';', l) - l - 2);
    return true;
  }
  std::string OutRes() const override { return out_; }
  void SetQuarantineFolder(const std::string&) override {}
  void SetCommandHandler(THostCommandHandler) override {}
  void SetSetupHandler(TSetupTextHandler) override {}
  bool SendCommandNoResult(int32_t kind, const std::string& name, const std::string& param) override {
    EXPECT_EQ(kind, 1);
    sent_->emplace_back(name, param);
    return true;
  }
  void SetBackupEngine(TQBackupEngine* engine) override { backup_ = engine; }
  void DelCLSID(const std::string&) override {}

 // Runs with the backup engine the runner gave when a script is repaired.
  std::function<void(TQBackupEngine*)> onFix;

 private:
  TQBackupEngine* backup_ = nullptr;
  std::vector<Played>* played_;
  std::vector<std::pair<std::string, std::string>>* sent_;
  std::string out_;
};

inline std::string Packed(const std::string& s) {
  std::string out;
  EXPECT_TRUE(CompressText(s, &out)) << s;
  return out;
}

// A wizard base (row group 4) and a system-check or vulnerability base of the scripts given in
// the clear; names and texts are packed as the bases keep them.
inline std::string WizardBaseFile(const std::vector<TYTKCustomScript>& scripts) {
  std::vector<TYTKCustomScript> packed;
  for (const auto& s : scripts) packed.push_back({s.Id, Packed(s.Name), Packed(s.Script)});
  std::string body;
  EXPECT_TRUE(WriteCustomScripts(packed, body, nullptr));
  TBaseWriteOptions opt;
  opt.Date = ytktest::UpdateDate();
  opt.RecordCount = static_cast<int32_t>(packed.size());
  opt.RowGroup = 4;
  return PackBaseFile(body, opt);
}
inline std::string SysChkBaseFile(const std::vector<TYTKSysChkScript>& scripts) {
  std::vector<TYTKSysChkScript> packed;
  for (const auto& s : scripts) packed.push_back({Packed(s.Name), Packed(s.Script)});
  std::string body;
  EXPECT_TRUE(WriteSysChkScripts(packed, body, nullptr));
  TBaseWriteOptions opt;
  opt.Date = ytktest::UpdateDate();
  opt.RecordCount = static_cast<int32_t>(packed.size());
  opt.MinVersion = ytktest::Real48(4.0);
  return PackBaseFile(body, opt);
}

class ScriptRuns : public ytktest::ContainerTest {
 protected:
  ScriptRuns() {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    ScriptRunHooks.NewUserScript = [this] {
      auto s = std::make_unique<FakeScript>(&played, &sent);
      s->onFix = onFix;
      return s;
    };
    ScriptRunHooks.PumpMessages = [this] {
      ++pumps;
      if (onPump) onPump();
    };
    ScriptRunHooks.Is64BitWindows = [this] { return is64; };
  }
  ~ScriptRuns() override {
    Ctx().Logger->SetOnLog(nullptr);
    Ctx().StopFlag = Ctx().PauseFlag = 0;
    Ctx().XMLLogger.DeleteSection("WIZARD-TSW");
    Ctx().XMLLogger.DeleteSection("WIZARD-EXC");
    ScriptRunHooks = {};
  }
  void InstallWizard(const std::vector<TYTKCustomScript>& scripts) { Install({{"tsw.ytk", WizardBaseFile(scripts)}}); }
  void InstallSysChk(const char* file, const std::vector<TYTKSysChkScript>& scripts) {
    Install({{file, SysChkBaseFile(scripts)}});
  }
  std::vector<std::string> Items() {
    std::vector<std::string> lines;
    Ctx().XMLLogger.SaveToStrings(lines);
    return lines;
  }
  std::vector<std::string> FileArgs() {
    std::vector<std::string> a;
    for (const Played& p : played) a.push_back(p.name + ":" + p.fileArg);
    return a;
  }
  std::vector<Played> played;
  std::vector<std::pair<std::string, std::string>> sent;
  std::vector<std::pair<std::string, int32_t>> logs;
  int pumps = 0;
  std::function<void()> onPump;
  std::function<void(TQBackupEngine*)> onFix;
  bool is64 = false;
};

}  // namespace ytk
