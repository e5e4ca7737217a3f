// The self-guard switched on and off against the simulated driver, its four requests, and the
// drivers' closing sequence. The in-process patches are tested under Wine (qDriverWinTest.cpp).
#include "engine/drivers/qYTKDriverN.h"

#include <gtest/gtest.h>

#include <functional>

#include "DriverFixtures.h"
#include "engine/drivers/qYTKDriver.h"

namespace ytk {
namespace {

using namespace driverv1;
using ytktest::DriverBench;
using ytktest::Hex;
using ytktest::SimDeviceKind;

// Switches the self-guard on, off and through its failure cases, then checks what each step left
// in the request log, the registry and the driver folder. SelfGuardTest points the one shared
// SelfGuard() object at a bench of its own, and its teardown must undo that before the bench goes.
// Tests script a load first, because an unscripted load fails. Padded builds the expected
// fixed-size input: for 101 it gives the value's four bytes and 97 zeros, and n must be at least 4
// or the subtraction wraps.
std::string Padded(uint32_t v, size_t n) { return DwordBytes(v) + std::string(n - 4, '\0'); }

class SelfGuardTest : public testing::Test {
 protected:
  // SelfGuard() outlives the test, so the base, folder and Loaded flag are set afresh here and
  // don't depend on which test ran before.
  void SetUp() override {
    sg.KMBase = &bench.base;
    sg.SetFolder(bench.DriverFolder());
    sg.Loaded = 0;
  }
  // The order matters: Uninstall runs while the folder and base are still set, and both are
  // cleared afterwards because the base belongs to this fixture's bench. The context's driver
  // pointer is cleared too, since the closing test aims it at a local object.
  void TearDown() override {
    UnprotectOwnProcess();
    sg.Uninstall();
    sg.Loaded = 0;
    sg.KMBase = nullptr;
    sg.Folder.clear();
    Ctx().Driver = nullptr;
  }
  // The guard's driver loads and runs under the base's link.
  void DriverLoads() { bench.sim.ScriptLoad(sg.ServiceName, kStatusSuccess, ytktest::kGuardLink, SimDeviceKind::kSelfGuard); }

  DriverBench bench;
  TYTKDriverSG& sg = SelfGuard();
};

TEST_F(SelfGuardTest, OnThenOff) {
  DriverLoads();
  EXPECT_FALSE(IsYTKGuardActive());
  ASSERT_TRUE(StartYTKGuard());
  EXPECT_TRUE(IsYTKGuardActive());
  EXPECT_EQ(DriverBench::ServiceValue(sg.ServiceName, "DisplayName"), "YTK-SG Kernel Driver");
  // Start type 3 is a Windows demand start, so the service runs when asked and not at boot.
  EXPECT_EQ(DriverBench::ServiceValue(sg.ServiceName, "Start"), "3");
  EXPECT_TRUE(ytktest::FileExists(sg.DriverFile()));
  EXPECT_EQ(bench.sim.Kernel.ProtectedPid, OwnProcessId());

  ASSERT_TRUE(StopYTKGuard());
  EXPECT_FALSE(IsYTKGuardActive());
  EXPECT_TRUE(bench.sim.Kernel.GuardStopped);
  EXPECT_FALSE(DriverBench::ServiceKeyExists(sg.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(sg.DriverFile()));
  EXPECT_EQ(bench.sim.Unloads, std::vector<std::string>{sg.ServiceName});

  // Two requests for a whole on and off cycle: the protect call with this process's id, then the
  // stop call. Stopping the ASSERT here keeps the indexing below in range.
  ASSERT_EQ(bench.sim.Requests.size(), 2u);
  EXPECT_EQ(bench.sim.Requests[0].Link, ytktest::kGuardLink);
  EXPECT_EQ(bench.sim.Requests[0].Code, 0x222040u);
  EXPECT_EQ(Hex(bench.sim.Requests[0].In), Hex(Padded(OwnProcessId(), 101)));
  EXPECT_EQ(bench.sim.Requests[0].OutSize, 101u);
  EXPECT_EQ(bench.sim.Requests[1].Code, 0x222054u);
  EXPECT_EQ(Hex(bench.sim.Requests[1].In), Hex(DwordBytes(1)));
  EXPECT_EQ(bench.sim.Requests[1].OutSize, 101u);
  EXPECT_TRUE(bench.logs.empty());
}

TEST_F(SelfGuardTest, ADriverThatDoesNotLoadLeavesNothingBehind) {
  // No script: the loader answers as Wine's does.
  EXPECT_FALSE(StartYTKGuard());
  EXPECT_FALSE(IsYTKGuardActive());
  // C0000002 is STATUS_NOT_IMPLEMENTED in hex. Comparing the whole list also proves that the
  // failure is logged exactly once.
  EXPECT_EQ(bench.logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK0636: C0000002", kLogError}}));
  EXPECT_FALSE(DriverBench::ServiceKeyExists(sg.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(sg.DriverFile()));
  EXPECT_TRUE(bench.sim.Requests.empty());
  // Loads records the attempt even though it failed, which shows that the service was written and
  // tried before it was cleaned up.
  EXPECT_EQ(bench.sim.Loads, std::vector<std::string>{sg.ServiceName});
}

TEST_F(SelfGuardTest, WithoutItsDriverImageTheGuardStaysOffAndSaysWhy) {
  sg.KMBase = nullptr;
  EXPECT_FALSE(StartYTKGuard());
  EXPECT_FALSE(IsYTKGuardActive());
  ASSERT_FALSE(bench.logs.empty());
  // Just the first entry is pinned; further log lines after it would not fail the test.
  EXPECT_EQ(bench.logs[0], (std::pair<std::string, int32_t>{"$YTK2103", kLogError}));
  EXPECT_FALSE(DriverBench::ServiceKeyExists(sg.ServiceName));
}

TEST_F(SelfGuardTest, ARefusedProcessSwitchesNothingOnAndIsNotLogged) {
  DriverLoads();
  // The load itself still works, so this reaches the step after it: the driver is up, but its
  // protect request fails and the load has to be undone.
  bench.sim.Refuse(kFnSGProtectProcess);
  EXPECT_FALSE(StartYTKGuard());
  EXPECT_FALSE(IsYTKGuardActive());
  // Both in-process patches must be absent, so a refusal by the driver leaves this process as it
  // was.
  EXPECT_FALSE(ExitProcessPatched());
  EXPECT_FALSE(PeekMessageHooked());
  EXPECT_TRUE(bench.logs.empty());
  EXPECT_EQ(bench.sim.Unloads, std::vector<std::string>{sg.ServiceName});
  EXPECT_FALSE(DriverBench::ServiceKeyExists(sg.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(sg.DriverFile()));
}

TEST_F(SelfGuardTest, TrustedRunAndMarkedProcesses) {
  // The device is put up directly, without a load, so Loaded stays 0 through all three rows.
  bench.sim.AddDevice(sg.DeviceLink, SimDeviceKind::kSelfGuard);
  struct Row {
    const char* name;
    std::function<bool()> call;
    uint32_t code;
    std::string in;
  } rows[] = {
      {"trusted run off", [] { return SetYTKGuardTrustedRun(false); }, 0x222058, DwordBytes(0)},
      {"trusted run on", [] { return SetYTKGuardTrustedRun(true); }, 0x222058, DwordBytes(1)},
      {"mark", [] { return YTKGuardMarkProcess(4321); }, 0x222044, Padded(4321, 101)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bench.sim.Requests.clear();
    EXPECT_TRUE(r.call());
    ASSERT_EQ(bench.sim.Requests.size(), 1u);
    EXPECT_EQ(bench.sim.Requests[0].Code, r.code);
    EXPECT_EQ(Hex(bench.sim.Requests[0].In), Hex(r.in));
    EXPECT_EQ(bench.sim.Requests[0].OutSize, 101u);
  }
  // The rows run in order on one kernel: off sets 0, then on sets 1, so 1 is what remains.
  EXPECT_EQ(bench.sim.Kernel.TrustedRun, 1);
  EXPECT_EQ(bench.sim.Kernel.MarkedPids, std::vector<uint32_t>{4321});
  // The requests do not look at Loaded: the guard is off and they still went out. Without the
  // device they fail.
  bench.sim.RemoveDevice(sg.DeviceLink);
  EXPECT_FALSE(SetYTKGuardTrustedRun(false));
  EXPECT_FALSE(YTKGuardMarkProcess(4321));
  EXPECT_FALSE(sg.StopGuard());
}

TEST_F(SelfGuardTest, ClosingSequenceUnloadsRemovesAndSwitchesOff) {
  TYTKDriver main;
  main.KMBase = &bench.base;
  main.SetFolder(bench.DriverFolder());
  // CloseKernelDrivers takes no arguments and finds the main driver through the context, so this
  // must be set before the call.
  Ctx().Driver = &main;
  bench.sim.ScriptLoad(main.ServiceName, kStatusSuccess, ytktest::kMainLink, SimDeviceKind::kMain);
  ASSERT_TRUE(main.Install());
  ASSERT_TRUE(main.Load());
  DriverLoads();
  ASSERT_TRUE(StartYTKGuard());

  CloseKernelDrivers();
  EXPECT_EQ(main.Loaded, 0);
  EXPECT_FALSE(IsYTKGuardActive());
  EXPECT_TRUE(bench.sim.Kernel.GuardStopped);
  // The main driver is unloaded before the guard; the vector comparison fixes that order.
  EXPECT_EQ(bench.sim.Unloads, (std::vector<std::string>{main.ServiceName, sg.ServiceName}));
  for (const TDriverService* d : {static_cast<const TDriverService*>(&main), static_cast<const TDriverService*>(&sg)}) {
    SCOPED_TRACE(d->ServiceName);
    EXPECT_FALSE(DriverBench::ServiceKeyExists(d->ServiceName));
    EXPECT_FALSE(ytktest::FileExists(d->DriverFile()));
  }

  // With the guard off, a service and file left by an earlier run go as well, and nothing is
  // unloaded that was not loaded.
  ASSERT_TRUE(sg.Install());
  // Emptied so that the checks below see the second closing alone.
  bench.sim.Unloads.clear();
  bench.sim.Requests.clear();
  CloseKernelDrivers();
  EXPECT_FALSE(DriverBench::ServiceKeyExists(sg.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(sg.DriverFile()));
  // The main driver's unload is requested again although its Loaded is already 0; the guard's is
  // skipped while the guard is off.
  EXPECT_EQ(bench.sim.Unloads, std::vector<std::string>{main.ServiceName});
  EXPECT_TRUE(bench.sim.Requests.empty());
}

}  // namespace
}  // namespace ytk
