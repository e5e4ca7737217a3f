// The driver dispatch-table check against the simulated main driver and a fake module list: the
// check records of the base, the mask rules, the classes and what a breach reports.
#include "engine/rootkits/qIRPHooks.h"

#include <gtest/gtest.h>

#include "RootkitFixtures.h"

namespace ytk {
namespace {

using namespace driverv1;
using ytktest::KernelBench;
using ytktest::SyntheticKernel;

// With the kernel base at 80400000 this is 80402000, the pointer text expected wherever the kernel
// owns an entry.
constexpr uint32_t kKernelCode = SyntheticKernel::kKernelBase + 0x2000;
constexpr uint32_t kDiskCode = 0xF7C00100;  // inside disk.sys
constexpr uint32_t kHideCode = KernelBench::kHideBase + 0x80;

// The kernel's file under its plain name: these checks do not read it.
void Prepare(KernelBench& b) { b.info.resolve.erase(KernelBench::kKernelPath); }

// Gives each test one Disk driver whose dispatch table holds a routine of each sort a mask has to
// judge: the driver's own code, the kernel, another driver, zero, and an address in no module.
class IRPHooks : public testing::Test {
 protected:
  void SetUp() override {
    Prepare(kb);
    // The range F7C00000 to F7C08000 must cover kDiskCode, otherwise the driver's own routines
    // would lie in no module.
    kb.info.modules.push_back({0xF7C00000, 0x8000, "\\SystemRoot\\System32\\drivers\\disk.sys"});
    TDispatchTable t{};
    // All entries start inside disk.sys, so only the four set below can breach a D rule.
    t.fill(kDiskCode);
    t[2] = kKernelCode;      // IRP_MJ_CLOSE into the kernel
    t[3] = kHideCode;        // IRP_MJ_READ into another driver
    t[4] = 0;                // IRP_MJ_WRITE not served
    t[5] = 0x10000000;       // IRP_MJ_QUERY_INFORMATION into no module
    kb.bench.sim.Kernel.DispatchTables[u"\\Driver\\Disk"] = t;
  }
  std::vector<std::string> Run() {
    SearchIRPHooks(kb.base);
    return kb.Lines(2);
  }
  KernelBench kb;
};

TEST_F(IRPHooks, MaskRulesDecideWhichEntriesAreBreaches) {
  const std::string hide = "\\Driver\\Disk[IRP_MJ_READ] = F7A00080 -> C:\\Windows\\hide.sys";
  const std::string nowhere = "\\Driver\\Disk[IRP_MJ_QUERY_INFORMATION] = 10000000 -> $YTK0710";
  const std::string close = "\\Driver\\Disk[IRP_MJ_CLOSE] = 80402000 -> C:\\Windows\\ntkrnlpa.exe";
  struct Row {
    const char* name;
    const char* value;
    std::vector<std::string> breaches;
  } rows[] = {
      {"two fields: nothing examined", "\\Driver\\Disk;disk.sys", {}},
      {"K examines kind 0 only", "\\Driver\\Disk;disk.sys;K", {"\\Driver\\Disk[IRP_MJ_CREATE] = F7C00100 -> C:\\Windows\\disk.sys"}},
      {"D everywhere", "\\Driver\\Disk;disk.sys;DDDDDDDDDDDDDDDDDDDDDDDDDDDD", {close, hide, nowhere}},
      {"either kernel or driver", "\\Driver\\Disk;disk.sys;******", {hide, nowhere}},
      {"a zero entry is never a breach", "\\Driver\\Disk;disk.sys;0000K", {}},
      {"? accepts only a routine in no module", " \\Driver\\Disk;disk.sys;00???? ", {close}},
      {"an empty module name matches no module", "\\Driver\\Disk;;DDDDDD", {}},
      {"a module that is not loaded", "\\Driver\\Disk;cdrom.sys;DDDDDD", {}},
  };
  std::vector<std::string> shown;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelBench b;
    Prepare(b);
    // Each row gets its own bench with the fixture's modules and tables, so that lines of one row
    // cannot satisfy another.
    b.info.modules = kb.info.modules;
    b.bench.sim.Kernel.DispatchTables = kb.bench.sim.Kernel.DispatchTables;
    b.Setting("IRP0DISK", r.value);
    SearchIRPHooks(b.base);
    EXPECT_EQ(b.Lines(2), r.breaches);
    // The level 1 lines are the same for all rows, even where nothing is examined or found.
    EXPECT_EQ(b.Lines(1), (std::vector<std::string>{"$YTK1625", " $YTK0234", " $YTK0816"}));
    // Every entry of a table that was read gets its debug line.
    size_t debugLines = 0;
    for (const std::string& d : b.bench.debug) debugLines += StartsText("\\Driver\\Disk[", d);
    // A row that ends before the driver is asked must leave no entry lines; otherwise all 28
    // entries appear, whatever the mask covers.
    EXPECT_EQ(debugLines, b.Sent(kFnGetDriverDispatchTable).empty() ? 0u : 28u);
    for (const std::vector<std::string>& v : {b.Lines(), b.Threats()}) shown.insert(shown.end(), v.begin(), v.end());
  }
  ytktest::ExpectTextsReadWhole(shown);
}

// The quotes and the ampersand in the driver name stay as they are in the log line but must be
// escaped in the XML attribute.
TEST_F(IRPHooks, BreachReportsThreatAndEscapedXml) {
  kb.bench.sim.Kernel.DispatchTables[u"\\Driver\\A&\"B\""] = kb.bench.sim.Kernel.DispatchTables[u"\\Driver\\Disk"];
  // Being in this set only adds a mark to the log line; the entry still reaches the XML and the
  // threat list.
  kb.info.trusted.insert("C:\\Windows\\ntkrnlpa.exe");
  // The zeros skip entries 0 and 1, so the two D positions judge entry 2 (kernel) and entry 3
  // (hide.sys).
  kb.Setting("IRP0A", "\\Driver\\A&\"B\";disk.sys;00DD");
  Run();
  EXPECT_EQ(kb.Lines(2), (std::vector<std::string>{
                             "\\Driver\\A&\"B\"[IRP_MJ_CLOSE] = 80402000 -> C:\\Windows\\ntkrnlpa.exe, $YTK0232",
                             "\\Driver\\A&\"B\"[IRP_MJ_READ] = F7A00080 -> C:\\Windows\\hide.sys"}));
  EXPECT_EQ(kb.Xml("RK_IRP"),
            (std::vector<std::string>{
                "<ITEM File=\"C:\\Windows\\ntkrnlpa.exe\" DeviceName=\"\\Driver\\A&amp;&quot;B&quot;\" IRP=\"2\" "
                "HookPtr=\"80402000\" Size=\"1\" />",
                "<ITEM File=\"C:\\Windows\\hide.sys\" DeviceName=\"\\Driver\\A&amp;&quot;B&quot;\" IRP=\"3\" "
                "HookPtr=\"F7A00080\" Size=\"1\" />"}));
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"C:\\Windows\\ntkrnlpa.exe|$YTK0707", "C:\\Windows\\hide.sys|$YTK0707"}));
}

// A setting counts when its name begins with IRP0 in any letter case, so irp0xyz is used while
// XIRP0 and IRP1 are ignored.
TEST_F(IRPHooks, OnlySettingsNamedIrp0CountAndTheDriverMustRun) {
  kb.Setting("irp0xyz", "\\Driver\\Disk;disk.sys;K");
  kb.Setting("XIRP0", "\\Driver\\Disk;disk.sys;KKKK");
  kb.Setting("IRP1", "\\Driver\\Disk;disk.sys;KKKK");
  kb.Setting("IRP0MISSING", "\\Driver\\None;disk.sys;KKKK");
  EXPECT_EQ(Run().size(), 1u);
  // Two requests: one for Disk and one for the driver without a table, which yields no breach.
  EXPECT_EQ(kb.Sent(kFnGetDriverDispatchTable).size(), 2u);

  KernelBench down;
  // The load fails with C0000002, so the search must stop after that line and send no request.
  down.bench.sim.ScriptLoad(down.driver.ServiceName, kStatusNotImplemented, "", ytktest::SimDeviceKind::kMain);
  down.Setting("IRP0DISK", "\\Driver\\Disk;disk.sys;KKKK");
  SearchIRPHooks(down.base);
  EXPECT_EQ(down.Lines(), (std::vector<std::string>{"$YTK1625", " $YTK0657 [C0000002]"}));
  EXPECT_TRUE(down.bench.sim.Requests.empty());
  ytktest::ExpectTextsReadWhole(down.Lines());
}

}  // namespace
}  // namespace ytk
