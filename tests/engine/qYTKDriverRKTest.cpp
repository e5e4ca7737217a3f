// The rootkit-detection driver's front-end against the simulated driver: the system-start
// service in the load order, readiness, the nine requests byte for byte, and the install and
// removal codes.
#include "engine/drivers/qYTKDriverRK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DriverFixtures.h"

namespace ytk {
namespace {

using namespace driverv1;
using ytktest::DriverBench;
using ytktest::Hex;
using ytktest::SimDeviceKind;

// Exercises the rootkit-detection front-end on three levels: service entries, single requests, and
// the InstallPMDriver and RemovePMDriver sequences with their result codes. The free functions
// reach the driver through Ctx().DriverRK, the other tests call rk directly, and both end at the
// same simulated kernel, which SetUp fills with three processes and two modules. A test that needs
// a live driver calls Run first, which installs, loads and registers; the others put up a bare
// device or none, to see the failure paths.
class RootkitDriver : public testing::Test {
 protected:
  void SetUp() override {
    rk.KMBase = &bench.base;
    rk.SetFolder(bench.DriverFolder());
    Ctx().DriverRK = &rk;
    ytktest::SimKernel& k = bench.sim.Kernel;
    // Each record is table entry, process id, name. Requests take the entry number, not the id:
    // entry 3 holds process 1200 and entry 7 holds 2300.
    k.Processes = {{0, 4, "System"}, {3, 1200, "explorer.exe"}, {7, 2300, "hidden.exe"}};
    k.ProcessPaths[3] = u"C:\\Windows\\explorer.exe";
    // Modules are base and size, and the path map is keyed by the base, so a module path is asked
    // for by address.
    k.Modules = {{0x80400000, 0x1F0000}, {0xF7A00000, 0x4000}};
    k.ModulePaths[0xF7A00000] = u"\\SystemRoot\\System32\\drivers\\hide.sys";
  }
  // rk dies with the fixture, so the context must not keep pointing at it.
  void TearDown() override { Ctx().DriverRK = nullptr; }
  // The driver installed, loaded and running under the base's link.
  void Run() {
    // The script has to be in place before InstallPMDriver, which loads the driver itself; code 0
    // means that the registration went through too. A failed ASSERT leaves Run alone, and the
    // calling test carries on.
    bench.sim.ScriptLoad(rk.ServiceName, kStatusSuccess, ytktest::kRootkitLink, SimDeviceKind::kRootkit);
    ASSERT_EQ(InstallPMDriver(), 0);
  }

  // Declared before rk, so it is destroyed after it, and the base that rk.KMBase points to lives
  // as long as rk does.
  DriverBench bench;
  TYTKDriverRK rk;
};

// The group comes from the second name in the ServiceGroupOrder list, trimmed: "  Boot Bus
// Extender  " is written as "Boot Bus Extender". With fewer than two names no Group is written,
// but the install still succeeds and Tag and Start are set as usual.
TEST_F(RootkitDriver, InstallPlacesTheDriverFirstInTheSecondGroup) {
  struct Row {
    const char* name;
    std::vector<std::string> list;  // empty: no List value
    const char* group;              // nullptr: no "Group" written
  } rows[] = {
      {"three groups", {"A", "B", "C"}, "B"},
      {"blanks around the name", {"System Reserved", "  Boot Bus Extender  ", "x"}, "Boot Bus Extender"},
      {"a single group", {"A"}, nullptr},
      {"no list", {}, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.list.empty()) {
      TRegistry reg;
      // No list is arranged by deleting the whole key, since a list left by the row before would
      // otherwise still be read.
      reg.SetRootKey(kHkeyLocalMachine);
      reg.DeleteKey("SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder");
    } else {
      DriverBench::SetGroupOrder(r.list);
    }
    ASSERT_TRUE(rk.InstallDriver());
    EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Group"), r.group ? r.group : "<none>");
    EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Tag"), "1");
    // Start type 1 is a Windows system start, unlike the 3 of the drivers that are loaded on
    // demand.
    EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Start"), "1");
    EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "DisplayName"), "YTK-RK Kernel Driver");
    EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "ImagePath"), "\\??\\" + rk.DriverFile());
    EXPECT_EQ(rk.DeviceLink, ytktest::kRootkitLink);
    // Removing the service in each row matters for the next one: a Group value from "B" would
    // spoil the rows that expect none.
    ASSERT_TRUE(rk.UninstallDriver());
    EXPECT_FALSE(DriverBench::ServiceKeyExists(rk.ServiceName));
    EXPECT_FALSE(ytktest::FileExists(rk.DriverFile()));
  }
}

TEST_F(RootkitDriver, ReadinessFollowsTheDeviceAndTheBasesLink) {
  // This must be read before the first IsDriverReady, which replaces the built-in link even when
  // it answers false.
  EXPECT_EQ(rk.DeviceLink, "\\\\.\\YtkRMDeviceLink");
  EXPECT_FALSE(rk.IsDriverReady());
  EXPECT_EQ(rk.DeviceLink, ytktest::kRootkitLink);  // refreshed from the base
  // A driver started at boot runs without a load in this run.
  bench.sim.AddDevice(ytktest::kRootkitLink, SimDeviceKind::kRootkit);
  EXPECT_TRUE(rk.IsDriverReady());
  EXPECT_EQ(rk.Loaded, 0);
  // The readiness probe opens the device and has to close it again.
  EXPECT_EQ(bench.sim.OpenHandles(), 0u);
  // A base without the driver leaves no link to open.
  TKMBase empty("");
  rk.KMBase = &empty;
  // The device is still up here; the answer is false because the link was emptied along with the
  // base.
  EXPECT_FALSE(rk.IsDriverReady());
  EXPECT_EQ(rk.DeviceLink, "");
}

TEST_F(RootkitDriver, EveryRequestByteForByte) {
  Run();
  const uint32_t pid = OwnProcessId();
  ASSERT_EQ(bench.sim.Kernel.Clients[SimDeviceKind::kRootkit], pid);
  // Run ends with the registration, so it is the last request. The expected bytes use the bench's
  // two constant random values, which makes them repeatable.
  EXPECT_EQ(Hex(bench.sim.Requests.back().In),
            Hex(RegisterClientRequest(TClientKind::kRootkit, kFnRKRegisterClient, pid, ytktest::kRandom1,
                                      ytktest::kRandom2)
                    .In));
  // Switched on after the registration, so the rows below also show that a registered client is
  // served.
  bench.sim.RequireRegistration(true);
  std::string table;
  struct Row {
    const char* name;
    std::function<void()> call;
    uint32_t code;
    std::string in;
    uint32_t outSize;
  } rows[] = {
      {"GetProcessTable",
       [&] {
         // ASSERT works in this lambda because it returns void, and a failure leaves the lambda,
         // not the test.
         ASSERT_TRUE(rk.GetProcessTable(table));
         // The string keeps the full size of the reply buffer; the count of processes comes from
         // parsing it, three here.
         EXPECT_EQ(table.size(), 8192u);
         const auto list = ReadProcessTable(ByteView(table));
         ASSERT_EQ(list.size(), 3u);
         EXPECT_EQ(list[2].Name, "hidden.exe");
       },
       0x222004, DwordBytes(0), 8192},
      {"GetProcessId", [&] { EXPECT_EQ(rk.GetProcessId(7), 2300u); }, 0x222008, DwordBytes(7), 4},
      {"GetProcessName", [&] { EXPECT_EQ(rk.GetProcessName(3), "explorer.exe"); }, 0x22200C, DwordBytes(3), 17},
      {"GetProcessPath", [&] { EXPECT_EQ(rk.GetProcessPath(3), "C:\\Windows\\explorer.exe"); }, 0x222010, DwordBytes(3),
       1002},
      {"GetModuleTable",
       [&] {
         ASSERT_TRUE(rk.GetModuleTable(table));
         EXPECT_EQ(table.size(), 8200u);
         EXPECT_EQ(ReadModuleTable(ByteView(table)).size(), 2u);
       },
       0x222018, DwordBytes(0), 8200},
      {"GetModulePath",
       [&] { EXPECT_EQ(rk.GetModulePath(0xF7A00000), "\\SystemRoot\\System32\\drivers\\hide.sys"); }, 0x22201C,
       DwordBytes(0xF7A00000), 1002},
      {"StopDriver",
       [&] {
         // The rows share one kernel, and this last one changes its state by stopping the driver,
         // after all the queries have been answered.
         EXPECT_TRUE(rk.StopDriver());
         EXPECT_TRUE(bench.sim.Kernel.RKStopped);
       },
       0x222044, DwordBytes(1), 101},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bench.sim.Requests.clear();
    r.call();
    // One request per call: the front-end must not register again or probe the device on the way.
    ASSERT_EQ(bench.sim.Requests.size(), 1u);
    EXPECT_EQ(bench.sim.Requests[0].Link, ytktest::kRootkitLink);
    EXPECT_EQ(bench.sim.Requests[0].Code, r.code);
    EXPECT_EQ(Hex(bench.sim.Requests[0].In), Hex(r.in));
    EXPECT_EQ(bench.sim.Requests[0].OutSize, r.outSize);
  }
  EXPECT_EQ(bench.sim.OpenHandles(), 0u);
}

// KillProcess asks for the id in the entry first and goes on only if it equals the id the caller
// saw. Entry 3 holds 1200, so 999 stops after the identity request, while 1200 leads to a second
// request that kills.
TEST_F(RootkitDriver, KillsOnlyTheProcessStillInItsEntry) {
  Run();
  bench.sim.Requests.clear();
  // Entry 3 now holds another process than the one the table showed.
  EXPECT_FALSE(rk.KillProcess(3, 999));
  ASSERT_EQ(bench.sim.Requests.size(), 1u);
  EXPECT_EQ(bench.sim.Requests[0].Code, 0x222008u);  // only the identity was asked
  EXPECT_TRUE(bench.sim.Kernel.Killed.empty());

  bench.sim.Requests.clear();
  EXPECT_TRUE(rk.KillProcess(3, 1200));
  ASSERT_EQ(bench.sim.Requests.size(), 2u);
  EXPECT_EQ(bench.sim.Requests[1].Code, 0x222014u);
  // The kill request carries the entry number 3, not the process id 1200, and Killed records
  // entries as well.
  EXPECT_EQ(Hex(bench.sim.Requests[1].In), Hex(DwordBytes(3)));
  EXPECT_EQ(bench.sim.Requests[1].OutSize, 0u);
  EXPECT_EQ(bench.sim.Kernel.Killed, std::vector<uint32_t>{3});
  // The entry is free now: a second kill finds no process there.
  EXPECT_FALSE(rk.KillProcess(3, 1200));
}

TEST_F(RootkitDriver, FailedRequestsAnswerEmpty) {
  // No device: every request fails without a reply.
  std::string table = "untouched";
  EXPECT_FALSE(rk.GetProcessTable(table));
  // A failed call leaves the caller's string alone, so success must be judged by the return value.
  EXPECT_EQ(table, "untouched");
  EXPECT_EQ(rk.GetProcessId(3), 0u);
  EXPECT_EQ(rk.GetProcessName(3), "");
  EXPECT_EQ(rk.GetProcessPath(3), "");
  EXPECT_FALSE(rk.RegisterClient());
  // Requests are recorded once a device is open; with the open failing, none gets that far.
  EXPECT_EQ(bench.sim.Requests.size(), 0u);
  // A refused entry.
  bench.sim.AddDevice(ytktest::kRootkitLink, SimDeviceKind::kRootkit);
  // Called for its side effect: it takes DeviceLink from the base, so the queries below open the
  // device just added.
  rk.IsDriverReady();
  // The kernel has entries 0, 3 and 7, so 5 is refused; likewise no module starts at 0x1234.
  EXPECT_EQ(rk.GetProcessName(5), "");
  EXPECT_EQ(rk.GetModulePath(0x1234), "");
  EXPECT_EQ(rk.Status, 0u);  // the requests leave Status alone
}

// The codes follow the steps: 1 when the service cannot be put in place, 2 when the load fails, 3
// when the registration does. The failing load relies on no script existing yet, so its row must
// stay ahead of the one that scripts a load.
TEST_F(RootkitDriver, InstallCodes) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    int32_t code;
  } rows[] = {
      {"no front-end", [&] { Ctx().DriverRK = nullptr; }, 1},
      {"service functions missing", [&] { rk.ServiceApiBound = 0; }, 1},
      {"no image", [&] { rk.KMBase = nullptr; }, 1},
      {"the load fails", [] {}, 2},
      {"the registration is refused",
       [&] {
         // "Image already loaded" counts as a successful load, so the sequence goes on to the
         // registration.
         bench.sim.ScriptLoad(rk.ServiceName, kStatusImageAlreadyLoaded, ytktest::kRootkitLink,
                              SimDeviceKind::kRootkit);
         bench.sim.Refuse(kFnRKRegisterClient);
       },
       3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.arrange();
    EXPECT_EQ(InstallPMDriver(), r.code);
    // Each arrange breaks one thing, and these three lines mend them all, so the rows stay
    // independent.
    Ctx().DriverRK = &rk;
    rk.ServiceApiBound = 1;
    rk.KMBase = &bench.base;
  }
  // The failed load leaves the system-start service for the next start, and says so once.
  EXPECT_TRUE(DriverBench::ServiceKeyExists(rk.ServiceName));
  EXPECT_TRUE(bench.LogHas("$YTK0657 [C0000002]", kLogError));
  // Matches on the start of the text, so a second message with another status code would be
  // counted too.
  EXPECT_EQ(std::count_if(bench.logs.begin(), bench.logs.end(),
                          [](const auto& l) { return l.first.rfind("$YTK0657", 0) == 0; }),
            1);
}

TEST_F(RootkitDriver, RemovalCodes) {
  // Without unloading: the service and file go, no request is sent.
  ASSERT_TRUE(rk.InstallDriver());
  // 7 stands for a service and file that are gone while the driver was not unloaded; the failing
  // unload below gives the same code.
  EXPECT_EQ(RemovePMDriver(false), 7);
  EXPECT_TRUE(bench.sim.Opens.empty());
  EXPECT_FALSE(DriverBench::ServiceKeyExists(rk.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(rk.DriverFile()));
  // With unloading, the driver not running: the registration fails.
  EXPECT_EQ(RemovePMDriver(true), 1);

  // Codes 3 and 4 need a removal that fails, which deleting a service key never reports.
  struct Row {
    const char* name;
    // Takes the simulator as an argument because each row builds its own inside the loop, after
    // these lambdas are made.
    std::function<void(ytktest::SimulatedDriver&)> arrange;
    int32_t code;
    bool serviceLeft;
  } rows[] = {
      {"the stop is refused", [](ytktest::SimulatedDriver& sim) { sim.Refuse(kFnRKStopDriver); }, 2, true},
      {"the unload fails, the removal works",
       [&](ytktest::SimulatedDriver& sim) { sim.ScriptUnload(rk.ServiceName, 0xC0000001); }, 7, false},
      {"every step works", [](ytktest::SimulatedDriver&) {}, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ytktest::SimulatedDriver sim;  // a fresh kernel for each row
    sim.ScriptLoad(rk.ServiceName, kStatusSuccess, ytktest::kRootkitLink, SimDeviceKind::kRootkit);
    ASSERT_TRUE(rk.InstallDriver());
    ASSERT_TRUE(rk.LoadDriver());
    r.arrange(sim);
    EXPECT_EQ(RemovePMDriver(true), r.code);
    // A refused stop ends the removal before the service is touched, so the key stays. A failed
    // unload does not: the removal still follows.
    EXPECT_EQ(DriverBench::ServiceKeyExists(rk.ServiceName), r.serviceLeft);
    // Holds in the refused row as well, since registering comes before the stop request.
    EXPECT_EQ(sim.Kernel.Clients.count(SimDeviceKind::kRootkit), 1u);
    // Clears the service that the refused row leaves behind, so the next row starts without it.
    rk.UninstallDriver();
  }
}

}  // namespace
}  // namespace ytk
