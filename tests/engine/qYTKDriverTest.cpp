// The main kernel driver's front-end against the simulated driver: its service and file, the
// load states, and every request byte for byte, for the program's driver and the partner's.
#include "engine/drivers/qYTKDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "DriverFixtures.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"

namespace ytk {
namespace {

using namespace driverv1;
using ytktest::DriverBench;
using ytktest::Hex;
using ytktest::SimDeviceKind;
using ytktest::SimKernel;

// Checks the main driver's front-end from the service entry down to the bytes of each request.
// MainDriver gives the simulated kernel known contents, and Start installs and loads a driver on
// it. RequestTable lists every request with its expected input, reply size and answer, and
// CheckRequests runs that list for the main driver with shift 0 and for the partner's with its own
// shift, so one table covers both. Further tests cover what happens around a request: not loaded,
// too long, refused, device gone, or a reply that claims too many bytes.
std::string DriverLe(uint32_t v) { return DwordBytes(v); }
std::string Zeros(size_t n) { return std::string(n, '\0'); }

// DebugQuery's information boxes, caught instead of shown.
std::vector<std::string> g_boxes;
// A free function cannot reach the fixture, so the texts go into a global that SetUp has to empty;
// otherwise boxes from an earlier test would be counted.
void CatchBox(const std::string& text) { g_boxes.push_back(text); }

class MainDriver : public testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    SetDriverInfoBox(CatchBox);
    drv.KMBase = &bench.base;
    drv.SetFolder(bench.DriverFolder());
    SimKernel& k = bench.sim.Kernel;
    k.SDTAddress = 0x8055A220;
    k.ServiceTable = 0x804E2D20;
    // Three entries, so indexes 0 to 2 exist; index 7 is used later as one that the kernel lacks.
    k.ServiceEntries = {0x80591234, 0x805A0000, 0xF7A01000};
    k.Sysenter = 0x8053C600;
    k.IDT = {0x07FF, 0x8003F400};
    // The simulated memory starts here, so address 0x80500010 is offset 0x10 in Memory, and
    // 0x8050176F is the last of its 6000 bytes.
    k.MemoryBase = 0x80500000;
    // Neighbouring bytes differ, so a read that is off by one shows up: offset 16 holds 112,
    // offset 17 holds 119. The pattern repeats after 256 bytes, and 6000 bytes are enough for the
    // longest read of 5001.
    for (int i = 0; i < 6000; ++i) k.Memory.push_back(static_cast<char>(i * 7));
    TDispatchTable t{};
    // Each entry has its own address, so a shifted or swapped table is noticed: entry 0 is
    // 0xF8300000 and entry 27 is 0xF83001B0.
    for (size_t i = 0; i < t.size(); ++i) t[i] = 0xF8300000 + static_cast<uint32_t>(i) * 0x10;
    k.DispatchTables[u"\\Driver\\Disk"] = t;
    // DebugQuery shows this in six hex digits, as 00BEEF.
    k.DebugAnswer = 0xBEEF;
  }
  // The hook is process-wide, so it must not outlast the test.
  void TearDown() override { SetDriverInfoBox(nullptr); }
  // Installed and loaded, its device up under the base's link.
  void Start(TYTKDriver& d) {
    // The load's result and the device that it brings up are scripted first, because Load meets
    // them at once. A failed ASSERT below leaves Start, not the test that called it.
    bench.sim.ScriptLoad(d.ServiceName, kStatusSuccess, ytktest::kMainLink, SimDeviceKind::kMain);
    ASSERT_TRUE(d.Install());
    ASSERT_TRUE(d.Load());
  }
  SimKernel& Kernel() { return bench.sim.Kernel; }

  // Declared ahead of drv so that the image base outlives the driver object that points to it.
  DriverBench bench;
  TYTKDriver drv;
};

TEST_F(MainDriver, InstallWritesTheImageAndADemandStartServiceThenUninstallRemovesBoth) {
  // The folder and file name are joined with nothing between them, so the folder must already end
  // in a separator.
  const std::string file = bench.DriverFolder() + drv.FileName;
  ASSERT_TRUE(drv.Install());
  EXPECT_EQ(drv.Status, 0u);
  EXPECT_EQ(drv.DeviceLink, ytktest::kMainLink);
  std::string image;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, image));
  // The file must hold exactly the content that the base stores for this driver, not just exist.
  EXPECT_EQ(image, "main driver image");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "DisplayName"), "YTK Kernel Driver");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "ImagePath"), "\\??\\" + file);
  // In Windows terms, Start 3 is a demand start, Type 1 a kernel driver and ErrorControl 0 means
  // that a failed start is ignored.
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "Start"), "3");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "Type"), "1");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "ErrorControl"), "0");
  EXPECT_EQ(bench.debug.back(), "InstallDriver " + drv.ServiceName + ",\"" + file + "\"");

  ASSERT_TRUE(drv.Uninstall());
  EXPECT_FALSE(DriverBench::ServiceKeyExists(drv.ServiceName));
  EXPECT_FALSE(ytktest::FileExists(file));
  EXPECT_EQ(bench.debug.back(), "UnInstallDriver " + drv.ServiceName);
  // Installing and removing touch the registry and the disk alone; loading is a separate call.
  EXPECT_TRUE(bench.sim.Loads.empty());
}

// Install has to refuse before it leaves a trace: in each row neither the service key nor the file
// may exist, so no key can point at a file that the program did not write.
TEST_F(MainDriver, NoServiceKeyForAFileThatIsNotOurs) {
  struct Row {
    const char* name;
    bool withBase;
    const char* dropKey;  // the base lacks this driver
    bool outsideProgramFolder;
  } rows[] = {
      {"no driver-image base", false, nullptr, false},
      {"the base lacks YTK", true, "YTK", false},
      {"a folder outside the program's", true, nullptr, true},
  };
  ytktest::TempDir elsewhere;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A copy for each row, so dropping a driver from it doesn't affect the next row or the bench.
    TKMBase base = bench.base;
    if (r.dropKey) std::erase_if(base.Drivers, [&](const TDriverRec& d) { return d.Name == r.dropKey; });
    TYTKDriver d;
    d.KMBase = r.withBase ? &base : nullptr;
    d.SetFolder(r.outsideProgramFolder ? elsewhere.Path() : bench.DriverFolder());
    EXPECT_FALSE(d.Install());
    EXPECT_FALSE(DriverBench::ServiceKeyExists(d.ServiceName));
    EXPECT_FALSE(ytktest::FileExists(d.DriverFile()));
  }
}

// Load succeeds for two statuses, success and "image already loaded", since the driver is running
// in both cases. Any result is kept in Status, whether it counts as loaded or not.
TEST_F(MainDriver, LoadStatuses) {
  struct Row {
    uint32_t status;
    bool loaded;
  } rows[] = {{kStatusSuccess, true}, {kStatusImageAlreadyLoaded, true}, {kStatusNotImplemented, false},
              {0xC0000034, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.status);
    bench.sim.ScriptLoad(drv.ServiceName, r.status, ytktest::kMainLink, SimDeviceKind::kMain);
    // Reset for each row, so a 1 from the row before cannot pass for this row's result.
    drv.Loaded = 0;
    EXPECT_EQ(drv.Load(), r.loaded);
    EXPECT_EQ(drv.Loaded, r.loaded ? 1 : 0);
    EXPECT_EQ(drv.Status, r.status);
    EXPECT_EQ(bench.debug.back(), "LoadDriver " + drv.ServiceName);
  }
  // A failing unload still leaves the driver counted as not loaded.
  bench.sim.ScriptUnload(drv.ServiceName, 0xC0000001);
  // Set by hand because the last row failed and left it at 0; only from 1 does the drop to 0 show
  // anything.
  drv.Loaded = 1;
  EXPECT_FALSE(drv.Unload());
  EXPECT_EQ(drv.Loaded, 0);
  EXPECT_EQ(bench.debug.back(), "UnLoadDriver " + drv.ServiceName);
  bench.sim.ScriptUnload(drv.ServiceName, kStatusSuccess);
  EXPECT_TRUE(drv.Unload());
}

TEST_F(MainDriver, NotUsableInstallsAndLoadsNothing) {
  drv.ServiceApiBound = 0;
  EXPECT_FALSE(drv.Install());
  // Refused before the loader is asked, so even the attempt is missing from Loads.
  EXPECT_FALSE(drv.Load());
  EXPECT_FALSE(DriverBench::ServiceKeyExists(drv.ServiceName));
  EXPECT_TRUE(bench.sim.Loads.empty());
}

// Every request refuses before the device is opened while the driver is not loaded; the three
// that record it leave Status at 0xF00001.
TEST_F(MainDriver, BeforeLoadNoRequestTouchesTheDevice) {
  // The device is there and would answer, so a refusal can only come from the Loaded check.
  bench.sim.AddDevice(drv.DeviceLink, SimDeviceKind::kMain);
  uint8_t buf[16] = {};
  TIDTRegister idt;
  TDispatchTable table{};
  struct Row {
    const char* name;
    // Calls returning bool are widened to uint32_t, so false and a failed address query both read
    // as 0 and one check serves all rows.
    std::function<uint32_t()> call;
    bool setsNotLoaded;
  } rows[] = {
      {"GetSDTAddress", [&] { return drv.GetSDTAddress(); }, false},
      {"GetServiceTableAddress", [&] { return drv.GetServiceTableAddress(); }, false},
      {"GetServiceCount", [&] { return drv.GetServiceCount(); }, false},
      {"GetServiceEntry", [&] { return drv.GetServiceEntry(1); }, false},
      {"SetServiceEntry", [&] { return uint32_t{drv.SetServiceEntry(1, 2)}; }, false},
      {"DebugQuery", [&] { return uint32_t{drv.DebugQuery("x")}; }, false},
      {"ReadKernelMemory", [&] { return uint32_t{drv.ReadKernelMemory(buf, 0x80500000, 4)}; }, false},
      {"WriteKernelMemory", [&] { return uint32_t{drv.WriteKernelMemory(buf, 0x80500000, 4)}; }, true},
      {"GetSysenterAddress", [&] { return drv.GetSysenterAddress(); }, true},
      {"SetSysenterAddress", [&] { return uint32_t{drv.SetSysenterAddress(1)}; }, false},
      {"GetIDTRegister", [&] { return uint32_t{drv.GetIDTRegister(idt)}; }, false},
      {"RegisterClient", [&] { return uint32_t{drv.RegisterClient()}; }, true},
      {"ReadKernelMemoryBlock", [&] { return uint32_t{drv.ReadKernelMemoryBlock(buf, 0x80500000, 4)}; }, false},
      {"GetDriverDispatchTable", [&] { return uint32_t{drv.GetDriverDispatchTable("\\Driver\\Disk", table)}; }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A marker value: requests that don't record the error must leave 0x1234 standing.
    drv.Status = 0x1234;
    EXPECT_EQ(r.call(), 0u);
    EXPECT_EQ(drv.Status, r.setsNotLoaded ? kDriverNotLoadedStatus : 0x1234u);
  }
  EXPECT_TRUE(bench.sim.Opens.empty());
}

// One request as the device must see it, and what the front-end makes of the answer.
struct RequestRow {
  const char* name;
  std::function<void(TYTKDriver&, SimKernel&)> call;  // calls and checks the answer
  // The number before any shift. CheckRequests adds the driver's shift and builds the control code
  // from the sum.
  uint32_t fn;
  std::string in;
  uint32_t outSize;
};

// The rows run in order against one kernel, and some of them change it. GetSysenterAddress expects
// the value from SetUp, so it must come before SetSysenterAddress; the block read compares with
// the memory as it stands, including the three bytes written earlier.
std::vector<RequestRow> RequestTable() {
  // A read request is ten bytes: address, length and two zero bytes.
  const auto block = [](uint32_t a, uint32_t l) { return DriverLe(a) + DriverLe(l) + Zeros(2); };
  std::vector<RequestRow> rows = {
      {"GetSDTAddress", [](TYTKDriver& d, SimKernel&) { EXPECT_EQ(d.GetSDTAddress(), 0x8055A220u); },
       kFnGetSDTAddress, Zeros(4), 4},
      {"GetServiceTableAddress", [](TYTKDriver& d, SimKernel&) { EXPECT_EQ(d.GetServiceTableAddress(), 0x804E2D20u); },
       kFnGetServiceTableAddress, Zeros(4), 4},
      {"GetServiceCount", [](TYTKDriver& d, SimKernel&) { EXPECT_EQ(d.GetServiceCount(), 3u); }, kFnGetServiceCount,
       Zeros(4), 4},
      {"GetServiceEntry", [](TYTKDriver& d, SimKernel&) { EXPECT_EQ(d.GetServiceEntry(2), 0xF7A01000u); },
       kFnGetServiceEntry, DriverLe(2), 4},
      {"SetServiceEntry",
       [](TYTKDriver& d, SimKernel& k) {
         // The input is padded to 101 bytes: four for the index, four for the address and 93
         // zeros.
         EXPECT_TRUE(d.SetServiceEntry(1, 0x80591234));
         EXPECT_EQ(k.ServiceEntries[1], 0x80591234u);
       },
       kFnSetServiceEntry, DriverLe(1) + DriverLe(0x80591234) + Zeros(93), 101},
      {"DebugQuery",
       [](TYTKDriver& d, SimKernel& k) {
         // The text travels as UTF-16 without a terminator, so three characters make six bytes.
         // The expected string needs its explicit length because it contains zero bytes.
         EXPECT_TRUE(d.DebugQuery("Hi!"));
         EXPECT_EQ(k.DebugTexts.back(), u"Hi!");
       },
       kFnDebugQuery, std::string("H\0i\0!\0", 6), 4},
      {"ReadKernelMemory",
       [](TYTKDriver& d, SimKernel& k) {
         // The reply buffer is 500001 bytes however little is asked for; 20 bytes of it reach the
         // caller.
         std::string dest(20, 'x');
         EXPECT_TRUE(d.ReadKernelMemory(dest.data(), 0x80500010, 20));
         EXPECT_EQ(dest, k.Memory.substr(0x10, 20));
       },
       kFnReadKernelMemory, block(0x80500010, 20), 500001},
      {"WriteKernelMemory",
       [](TYTKDriver& d, SimKernel& k) {
         // The data follows the eight bytes of address and length directly, with no padding:
         // eleven bytes in all here.
         EXPECT_TRUE(d.WriteKernelMemory("\x90\x90\xC3", 0x80500100, 3));
         EXPECT_EQ(k.Memory.substr(0x100, 3), "\x90\x90\xC3");
       },
       kFnWriteKernelMemory, DriverLe(0x80500100) + DriverLe(3) + "\x90\x90\xC3", 501},
      {"GetSysenterAddress", [](TYTKDriver& d, SimKernel&) { EXPECT_EQ(d.GetSysenterAddress(), 0x8053C600u); },
       kFnGetSysenterAddress, Zeros(4), 4},
      {"SetSysenterAddress",
       [](TYTKDriver& d, SimKernel& k) {
         EXPECT_TRUE(d.SetSysenterAddress(0x8053C700));
         EXPECT_EQ(k.Sysenter, 0x8053C700u);
       },
       kFnSetSysenterAddress, DriverLe(0x8053C700), 101},
      {"GetIDTRegister",
       [](TYTKDriver& d, SimKernel&) {
         TIDTRegister idt;
         EXPECT_TRUE(d.GetIDTRegister(idt));
         // The reply is six bytes: a two-byte limit followed by a four-byte base.
         EXPECT_EQ(idt.Limit, 0x07FF);
         EXPECT_EQ(idt.Base, 0x8003F400u);
       },
       kFnGetIDTRegister, Zeros(4), 6},
      {"ReadKernelMemoryBlock",
       [](TYTKDriver& d, SimKernel& k) {
         // 5001 is the longest block that is let through, and here the reply buffer is the same
         // size.
         std::string dest(5001, 'x');
         EXPECT_TRUE(d.ReadKernelMemoryBlock(dest.data(), 0x80500000, 5001));
         EXPECT_EQ(dest, k.Memory.substr(0, 5001));
       },
       kFnReadKernelMemoryBlock, block(0x80500000, 5001), 5001},
      {"GetDriverDispatchTable",
       [](TYTKDriver& d, SimKernel& k) {
         TDispatchTable t{};
         EXPECT_TRUE(d.GetDriverDispatchTable("\\Driver\\Disk", t));
         EXPECT_EQ(t, k.DispatchTables[u"\\Driver\\Disk"]);
       },
       // Twelve characters: 24 bytes of UTF-16 and the two-byte terminator.
       kFnGetDriverDispatchTable, std::string("\\\0D\0r\0i\0v\0e\0r\0\\\0D\0i\0s\0k\0\0\0", 26), 5001},
  };
  return rows;
}

// Each request after a registration: the exact bytes, the code with the driver's function
// number, a fresh open and close each time.
void CheckRequests(TYTKDriver& d, ytktest::SimulatedDriver& sim, const std::string& link, uint32_t shift) {
  // The table is built anew for each driver, but its rows share the kernel passed in, so a caller
  // needs one still in its SetUp state.
  for (const RequestRow& r : RequestTable()) {
    SCOPED_TRACE(r.name);
    sim.Requests.clear();
    sim.Opens.clear();
    r.call(d, sim.Kernel);
    // A wrong count ends the whole run, since the entry below may not exist and the remaining rows
    // are skipped.
    ASSERT_EQ(sim.Requests.size(), 1u);
    const ytktest::SimRequest& q = sim.Requests[0];
    EXPECT_EQ(q.Link, link);
    // For the main driver the shift is 0, so the function number is used as listed.
    EXPECT_EQ(q.Code, RequestCode(r.fn + shift));
    EXPECT_EQ(Hex(q.In), Hex(r.in));
    EXPECT_EQ(q.OutSize, r.outSize);
    // Exactly one open per request, and below no handle left: the front-end keeps no connection
    // between calls.
    EXPECT_EQ(sim.Opens, std::vector<std::string>{link});
    EXPECT_EQ(sim.OpenHandles(), 0u);
  }
}

TEST_F(MainDriver, EveryRequestByteForByte) {
  Start(drv);
  // Switched on before registering, so the registration itself must still be let through and the
  // requests after it depend on it.
  bench.sim.RequireRegistration(true);
  ASSERT_TRUE(drv.RegisterClient());
  // A reference into the request list, so it is used up before CheckRequests empties that list.
  const ytktest::SimRequest& reg = bench.sim.Requests.back();
  EXPECT_EQ(reg.Code, 0x222024u);
  EXPECT_EQ(Hex(reg.In), Hex(RegisterClientRequest(TClientKind::kMain, kFnRegisterClient, OwnProcessId(),
                                                   ytktest::kRandom1, ytktest::kRandom2)
                                 .In));
  EXPECT_EQ(reg.OutSize, 501u);
  EXPECT_EQ(Kernel().Clients[SimDeviceKind::kMain], OwnProcessId());
  EXPECT_EQ(drv.Status, 0u);
  // The two debug lines around the open.
  ASSERT_GE(bench.debug.size(), 2u);
  EXPECT_EQ(bench.debug[bench.debug.size() - 2], "Open driver link");
  EXPECT_EQ(bench.debug.back(), "IOCTL Query");
  CheckRequests(drv, bench.sim, ytktest::kMainLink, 0);
}

// The partner's driver is not the program's to install: the object starts as loaded, has no file
// or service name, and its four service calls report success without doing anything.
TEST_F(MainDriver, PartnerVariantShiftsEveryFunctionAndNeedsNoInstall) {
  TYTKDriverLox lox;
  EXPECT_EQ(lox.Loaded, 1);
  EXPECT_EQ(lox.FileName, "");
  EXPECT_EQ(lox.ServiceName, "");
  EXPECT_EQ(lox.DeviceLink, ytktest::kPartnerLink);
  EXPECT_TRUE(lox.Install());
  EXPECT_TRUE(lox.Load());
  EXPECT_TRUE(lox.Unload());
  // Must stay 1 after Unload, because requests refuse while Loaded is 0 and nothing here would set
  // it again.
  EXPECT_EQ(lox.Loaded, 1);
  EXPECT_TRUE(lox.Uninstall());
  EXPECT_TRUE(bench.sim.Loads.empty());
  EXPECT_TRUE(bench.sim.Unloads.empty());
  EXPECT_TRUE(bench.mem.OpenHandleCount() == 0);

  bench.sim.AddDevice(ytktest::kPartnerLink, SimDeviceKind::kPartner);
  ASSERT_TRUE(lox.RegisterClient());
  // The main driver's registration is 0x222024, so the shift moves the code by 0x40.
  EXPECT_EQ(bench.sim.Requests.back().Code, 0x222064u);
  bench.sim.Requests.clear();
  EXPECT_EQ(lox.GetSDTAddress(), 0x8055A220u);
  EXPECT_EQ(bench.sim.Requests.back().Code, 0x222040u);
  CheckRequests(lox, bench.sim, ytktest::kPartnerLink, kPartnerFunctionShift);
}

// Each limit is tried at its edge: 5001 and 501 bytes pass, 5002 and 502 are refused without
// opening the device. Overlong debug text is the exception, being cut and sent instead of refused.
TEST_F(MainDriver, LengthLimitsAreCheckedBeforeTheOpen) {
  Start(drv);
  // Larger than the longest length tried, so the buffer itself is never the limit.
  std::string buf(6000, 'x');
  struct Row {
    const char* name;
    std::function<bool()> call;
    bool sent;
    // Input size, not data size. A block read sends ten bytes whatever its length, a write of 501
    // sends 8 + 501 = 509, and debug text cut to 249 characters sends 498.
    uint32_t inBytes;
  } rows[] = {
      {"block of 5002", [&] { return drv.ReadKernelMemoryBlock(buf.data(), 0x80500000, 5002); }, false, 0},
      {"block of 5001", [&] { return drv.ReadKernelMemoryBlock(buf.data(), 0x80500000, 5001); }, true, 10},
      {"write of 502", [&] { return drv.WriteKernelMemory(buf.data(), 0x80500000, 502); }, false, 0},
      {"write of 501", [&] { return drv.WriteKernelMemory(buf.data(), 0x80500000, 501); }, true, 509},
      {"object name of 2500", [&] {
         TDispatchTable t{};
         // In UTF-16 this name would take 5000 bytes and its terminator two more.
         return drv.GetDriverDispatchTable(std::string(2500, 'a'), t);
       }, false, 0},
      {"debug text of 300 cut at 249", [&] { return drv.DebugQuery(std::string(300, 'q')); }, true, 498},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bench.sim.Opens.clear();
    bench.sim.Requests.clear();
    const bool ok = r.call();
    EXPECT_EQ(ok, r.sent);
    EXPECT_EQ(bench.sim.Opens.size(), r.sent ? 1u : 0u);
    if (r.sent) {
      ASSERT_EQ(bench.sim.Requests.size(), 1u);
      EXPECT_EQ(bench.sim.Requests[0].In.size(), r.inBytes);
    }
  }
}

TEST_F(MainDriver, ADriverThatOverstatesItsAnswerCannotOverrunTheCaller) {
  Start(drv);
  // The simulator now reports 100000 returned bytes, so the copy has to be bounded by what the
  // caller asked for.
  bench.sim.OverstateReturned(100000);
  // Guard bytes after the 20 the caller asked for.
  std::string dest(20, 'x');
  dest += "GUARD";
  ASSERT_TRUE(drv.ReadKernelMemory(dest.data(), 0x80500000, 20));
  EXPECT_EQ(dest.substr(0, 20), Kernel().Memory.substr(0, 20));
  EXPECT_EQ(dest.substr(20), "GUARD");
  // The dispatch table takes 28 entries, whatever the driver claims.
  Kernel().DispatchTables[u"\\Driver\\Big"] = TDispatchTable{};
  // The guard value lies directly behind the 28 entries, so a copy that runs past the table would
  // change it.
  struct {
    TDispatchTable table;
    uint32_t guard = 0x5A5A5A5A;
  } out;
  // Filled with sevens so that the zeros expected below must have come from the reply.
  out.table.fill(7);
  ASSERT_TRUE(drv.GetDriverDispatchTable("\\Driver\\Big", out.table));
  EXPECT_EQ(out.table, TDispatchTable{});
  EXPECT_EQ(out.guard, 0x5A5A5A5Au);
}

TEST_F(MainDriver, FailedOpenOrRequestWritesNothingAndRecordsTheError) {
  Start(drv);
  std::string dest(8, 'x');
  // The device went away: the open's error lands in Status for the requests that record it.
  bench.sim.RemoveDevice(ytktest::kMainLink);
  EXPECT_FALSE(drv.ReadKernelMemory(dest.data(), 0x80500000, 8));
  // 2 is the Windows error for a file not found, which is what opening a missing device gives.
  EXPECT_EQ(drv.Status, 2u);
  EXPECT_FALSE(drv.RegisterClient());
  EXPECT_EQ(drv.Status, 2u);
  // The dword queries have no separate failure result, so 0 means both a failure and a real zero.
  EXPECT_EQ(drv.GetSDTAddress(), 0u);
  // The driver refuses: nothing copied, 0 for the dword queries.
  bench.sim.AddDevice(ytktest::kMainLink, SimDeviceKind::kMain);
  bench.sim.Refuse(kFnReadKernelMemory);
  bench.sim.Refuse(kFnGetServiceEntry);
  EXPECT_FALSE(drv.ReadKernelMemory(dest.data(), 0x80500000, 8));
  // The open worked this time, which replaced the earlier 2; the refusal shows in the return value
  // and not in Status.
  EXPECT_EQ(drv.Status, 0u);
  EXPECT_EQ(dest, std::string(8, 'x'));
  EXPECT_EQ(drv.GetServiceEntry(0), 0u);
  // An entry the kernel lacks, memory outside the kernel's.
  EXPECT_EQ(drv.GetServiceEntry(7), 0u);
  // This address lies below the simulated memory, which starts at 0x80500000.
  EXPECT_FALSE(drv.ReadKernelMemoryBlock(dest.data(), 0x70000000, 8));
  EXPECT_EQ(bench.sim.OpenHandles(), 0u);
}

// A box appears whenever the device could be opened: the answer on success, zeros when the request
// is refused. Three calls therefore leave two boxes.
TEST_F(MainDriver, DebugQueryShowsTheAnswerWhateverTheOutcome) {
  Start(drv);
  EXPECT_TRUE(drv.DebugQuery("ping"));
  bench.sim.Refuse(kFnDebugQuery);
  EXPECT_FALSE(drv.DebugQuery("ping"));
  bench.sim.RemoveDevice(ytktest::kMainLink);
  EXPECT_FALSE(drv.DebugQuery("ping"));  // no device: nothing to show
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"00BEEF", "000000"}));
}

// The names come from the machine and the seed: the file is the service's name and ".sys", the
// same on every run, and each driver has its own.
TEST_F(MainDriver, NamesAreTheMachinesAndTheSeeds) {
  // A second object must arrive at the same name, or a later run could not find the service that
  // an earlier one left.
  TYTKDriver again;
  EXPECT_EQ(drv.ServiceName, ytktest::TestDriverName(1));
  EXPECT_EQ(drv.ServiceName.size(), 8u);
  EXPECT_EQ(drv.FileName, drv.ServiceName + ".sys");
  EXPECT_EQ(again.ServiceName, drv.ServiceName);
  TYTKDriverRK rk;
  TYTKDriverBC bc;
  TYTKDriverSG sg;
  // A set drops duplicates, so a size of 4 means that no two drivers share a service name.
  const std::set<std::string> names = {drv.ServiceName, sg.ServiceName, rk.ServiceName, bc.ServiceName};
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(rk.ServiceName, ytktest::TestDriverName(3));
  EXPECT_EQ(bc.FileName, ytktest::TestDriverName(4) + ".sys");
  EXPECT_EQ(drv.DeviceLink, "\\\\.\\YtkKernelDeviceLink");
}

// A name's index is its IRP major function number, from 0 to 27, the same order as the 28 dispatch
// table entries. Five positions are checked directly, and the set then shows that no name occurs
// twice.
TEST(DriverRequestKinds, TheTwentyEightNamesInTheirOrder) {
  EXPECT_STREQ(kIrpMajorNames[0], "IRP_MJ_CREATE");
  EXPECT_STREQ(kIrpMajorNames[3], "IRP_MJ_READ");
  EXPECT_STREQ(kIrpMajorNames[14], "IRP_MJ_DEVICE_CONTROL");
  EXPECT_STREQ(kIrpMajorNames[22], "IRP_MJ_POWER");
  EXPECT_STREQ(kIrpMajorNames[27], "IRP_MJ_PNP");
  std::set<std::string> distinct(kIrpMajorNames.begin(), kIrpMajorNames.end());
  EXPECT_EQ(distinct.size(), 28u);
}

}  // namespace
}  // namespace ytk
