// The automatic quarantine's run over recording managers: which steps run in which order, the
// debug lines, the progress, the service mode, an exception ending the run and a refused start.
#include "investigate/quarantine/uAutoQurantine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

// Shared by the fixture and the steps it builds, which hold a reference to it. Step numbers begin
// at 1, so 0 in throwIn or reenterIn matches no step.
struct Recorder {
  std::vector<std::string> calls;
  int alive = 0;
  int throwIn = 0;         // the step whose RefreshList raises
  int reenterIn = 0;       // the step whose RefreshList starts a second run
  // Starts as true so that only a second start that really ran and was turned down can make it
  // false.
  bool reentered = true;   // what that second start answered
  std::vector<int32_t> serviceStates;
  std::vector<bool> processLib;
};

class RecordingStep : public TQuarantineStep {
 public:
  // The count goes up here and down in the destructor, so 0 after a run means that the run freed
  // each step it was given.
  RecordingStep(Recorder& r, int n) : r_(r), n_(n) { ++r_.alive; }
  ~RecordingStep() override { --r_.alive; }
  void RefreshList() override {
    r_.calls.push_back("refresh " + std::to_string(n_));
    // The call is recorded before the exception, so a failing step is still in the list of
    // refreshed ones, but without a copy.
    if (n_ == r_.throwIn) throw std::runtime_error("boom");
    if (n_ == r_.reenterIn) r_.reentered = RunAutoQuarantineSteps(TAutoQuarantineOptions{});
  }
  void QuarantineUnknown() override { r_.calls.push_back("copy " + std::to_string(n_)); }

 private:
  Recorder& r_;
  int n_;
};

class AutoQuarantineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the debug hook below is set on the logger of the context.
    InitLogSystem();
    saved = AutoQuarantineHost();
    prevDebug = DebugMode;
    DebugMode = true;
    Ctx().Logger->SetOnDebugLog([this](const std::string& t) { debug.push_back(t); });
    TAutoQuarantineHost& h = AutoQuarantineHost();
    h.NewStep = [this](TAutoQuarantineStep id, const TAutoQuarantineOptions& o) -> std::unique_ptr<TQuarantineStep> {
      const int n = static_cast<int>(id);
      if (id == TAutoQuarantineStep::Service) rec.serviceStates.push_back(AutoQuarantineServiceState(o));
      if (id == TAutoQuarantineStep::Process) rec.processLib.push_back(o.ProcessLib);
      // A null step is what a host gives for a manager it does not have. What the options asked
      // for is recorded above this line, before the step is built or left out.
      if (n == notBuilt) return nullptr;
      return std::make_unique<RecordingStep>(rec, n);
    };
    h.ProcessMessages = [this] { rec.calls.push_back("messages"); };
    h.ProgressBar = [this](int32_t p, int32_t max) {
      bar.push_back(p);
      EXPECT_EQ(max, 13);
    };
    h.IsNT = [this] { return nt; };
  }
  void TearDown() override {
    // The hook and the host's functions refer to this fixture, so both are taken back before it is
    // destroyed.
    Ctx().Logger->SetOnDebugLog(nullptr);
    DebugMode = prevDebug;
    AutoQuarantineHost() = saved;
  }
  std::vector<std::string> Refreshed() const {
    std::vector<std::string> r;
    for (const std::string& c : rec.calls)
      if (c.rfind("refresh ", 0) == 0) r.push_back(c.substr(8));
    return r;
  }
  // Default options have the boxes of the steps switched on. This clears each one through the
  // member pointer in its table row, so a step added to that table is covered without a change
  // here.
  static TAutoQuarantineOptions None() {
    TAutoQuarantineOptions o;
    for (const TAutoQuarantineStepRow& row : AutoQuarantineSteps()) o.*row.Box = false;
    return o;
  }
  TAutoQuarantineHost saved;
  bool prevDebug = false;
  Recorder rec;
  std::vector<std::string> debug;
  std::vector<int32_t> bar;
  bool nt = true;
  int notBuilt = 0;
};

TEST_F(AutoQuarantineTest, OnlyTheControlPanelStep) {
  TAutoQuarantineOptions o = None();
  o.CPL = true;
  ASSERT_TRUE(RunAutoQuarantineSteps(o));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"messages", "refresh 12", "copy 12", "messages"}));
  EXPECT_EQ(debug, (std::vector<std::string>{"AutoQurantine 0", "AutoQurantine 12", "AutoQurantine End"}));
  // The start gives 0 and 1, the one step 2, and the end 0 again. The full run below makes the
  // same three calls around its fourteen steps, 17 in all.
  EXPECT_EQ(bar, (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(rec.alive, 0);
  // Fourteen steps on a bar of thirteen: it stops at its end, then goes back to 0.
  bar.clear();
  ASSERT_TRUE(RunAutoQuarantineSteps(TAutoQuarantineOptions{}));
  ASSERT_EQ(bar.size(), 17u);
  EXPECT_EQ(*std::max_element(bar.begin(), bar.end()), 13);
  // Counting on from 1, the fourteenth step would reach 15; the position is held at 13, the bar's
  // maximum.
  EXPECT_EQ(bar[bar.size() - 2], 13);
  EXPECT_EQ(bar.back(), 0);
}

TEST_F(AutoQuarantineTest, TheHiddenRunTakesEveryStepInOrder) {
  auto progress = std::make_unique<TqProgress>();
  // The context takes over the ownership, so a plain pointer is kept for the check at the end. It
  // is valid until the reset in the last line.
  TqProgress* p = progress.get();
  ThreadCtx().Progress = std::move(progress);
  notBuilt = 6;
  ASSERT_TRUE(RunAutoQuarantine());
  std::vector<std::string> want;
  for (int n = 1; n <= 14; ++n)
    if (n != 6) want.push_back(std::to_string(n));
  EXPECT_EQ(Refreshed(), want);
  // Each built step reads, then copies; messages after each step but the print extensions.
  int messages = 0;
  for (const std::string& c : rec.calls) messages += c == "messages";
  // One call at the start and one for thirteen of the fourteen steps. Step 6, which was not built,
  // is among those thirteen.
  EXPECT_EQ(messages, 1 + 13);
  EXPECT_EQ(rec.serviceStates, (std::vector<int32_t>{0})) << "active services only";
  EXPECT_EQ(rec.processLib, (std::vector<bool>{true}));
  // The scheduled-task step's three extra lines; the step not built logs and steps on.
  auto at = [&](const std::string& line) { return std::find(debug.begin(), debug.end(), line) - debug.begin(); };
  EXPECT_LT(at("AutoQurantine 8"), at("AutoQurantine 8.1"));
  EXPECT_LT(at("AutoQurantine 8.1"), at("AutoQurantine 8.2"));
  EXPECT_LT(at("AutoQurantine 8.2"), at("AutoQurantine 8.3"));
  EXPECT_LT(at("AutoQurantine 8.3"), at("AutoQurantine 9"));
  // The two lines must be neighbours: the message about the manager comes right behind the number
  // of its step.
  EXPECT_EQ(at("AutoQurantine 6") + 1, at("AutoQurantine : ExplorerExtManager not available in this build"));
  EXPECT_EQ(debug.back(), "AutoQurantine End");
  EXPECT_EQ(p->Position, 1400) << "100 per step taken, the one not built too, over 1300 added";
  ThreadCtx().Progress.reset();
}

TEST_F(AutoQuarantineTest, OptionsOfTheSteps) {
  TAutoQuarantineOptions o = None();
  o.Service = true;
  o.ServiceMode = 1;
  o.Process = true;
  o.ProcessLib = false;
  o.KernelModules = true;
  ASSERT_TRUE(RunAutoQuarantineSteps(o));
  // The mode from the options is not passed on as it is: mode 1 becomes state 2, while the hidden
  // run above gets 0.
  EXPECT_EQ(rec.serviceStates, (std::vector<int32_t>{2})) << "stopped services and drivers too";
  EXPECT_EQ(rec.processLib, (std::vector<bool>{false}));
  EXPECT_EQ(Refreshed(), (std::vector<std::string>{"1", "2", "3"}));
  // Outside NT the kernel and service steps are skipped whatever the boxes say.
  rec.calls.clear();
  // The host's function reads this member at each call, so changing it here is enough for the next
  // run.
  nt = false;
  ASSERT_TRUE(RunAutoQuarantineSteps(o));
  EXPECT_EQ(Refreshed(), (std::vector<std::string>{"1"}));
}

TEST_F(AutoQuarantineTest, AnExceptionEndsTheRunAndFreesItsStep) {
  rec.throwIn = 4;
  EXPECT_THROW(RunAutoQuarantineSteps(TAutoQuarantineOptions{}), std::runtime_error);
  EXPECT_EQ(Refreshed(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(rec.alive, 0) << "the failing step's manager is freed";
  // Reading fails before copying begins, so step 4 must not have copied anything, and the closing
  // debug line is left out as well.
  EXPECT_TRUE(std::find(rec.calls.begin(), rec.calls.end(), "copy 4") == rec.calls.end());
  EXPECT_TRUE(std::find(debug.begin(), debug.end(), "AutoQurantine End") == debug.end());
  // The guard is released: the next run goes ahead.
  rec.throwIn = 0;
  rec.calls.clear();
  // A run with no box set has nothing to do and still answers true. False would mean that the
  // failed run still counts as going on.
  EXPECT_TRUE(RunAutoQuarantineSteps(None()));
}

TEST_F(AutoQuarantineTest, ASecondStartDuringARunIsRefused) {
  // Step 2 calls the run again from inside its own refresh, while the outer run is still on the
  // stack. The outer run must then carry on with the steps that are left.
  rec.reenterIn = 2;
  ASSERT_TRUE(RunAutoQuarantineSteps(TAutoQuarantineOptions{}));
  EXPECT_FALSE(rec.reentered);
  EXPECT_EQ(Refreshed().size(), 14u) << "the refused start ran nothing";
}

}  // namespace
}  // namespace ytk
