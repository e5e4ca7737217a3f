// The kernel-mode hook search on a synthetic 32-bit kernel served by the simulated main driver:
// a clean kernel, redirected and modified service routines, kernel exports, interrupt gates and
// SYSENTER per processor, the callback patch, and the early ends.
#include "engine/rootkits/qKernelHooks.h"

#include <gtest/gtest.h>

#include "RootkitFixtures.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

using namespace driverv1;
using ytktest::KernelBench;
using ytktest::SyntheticKernel;

// Addresses in this file are live ones, counted from where the kernel is loaded (80400000), not
// from the base its file was linked for.
constexpr uint32_t kBase = SyntheticKernel::kKernelBase;

// Runs the search on a bench and compares log levels, XML items, threats, driver requests and
// memory. Tests with several rows build a fresh bench for each row and gather their texts in
// shown.
class KernelHooks : public testing::Test {
 protected:
  void Run(bool repair) { SearchKernelHooks(repair, kb.base); }
  // Returns the bytes the kernel's file would have at a live address, the reference for what a
  // repair must put back.
  std::string FileCode(uint32_t address, size_t n) const {
    return SyntheticKernel::Memory(SyntheticKernel::File()).substr(address - kBase, n);
  }
  // Every line and found-threat entry of a bench, to be read in both languages at the end.
  void Keep(const KernelBench& b) {
    for (const std::vector<std::string>& v : {b.Lines(), b.Threats()}) shown.insert(shown.end(), v.begin(), v.end());
  }
  KernelBench kb;
  std::vector<std::string> shown;
};

// Runs with repair on, so the test also shows that repair changes nothing but the callback
// dispatcher when no hook exists.
TEST_F(KernelHooks, CleanKernelGivesTheSummaryAndNoFinding) {
  Run(true);
  EXPECT_EQ(kb.Lines(1), (std::vector<std::string>{
                             " $YTK0234",
                             " $YTK0026 (RVA=011400)",
                             " $YTK1157 ntkrnlpa.exe $YTK0539 80400000",
                             "   SDT = 80411400",
                             "   KiST = 80411000 (60)",
                             "$YTK0807: 60, $YTK0718: 0, $YTK0149: 0",
                             "1.3 $YTK0811",
                             " $YTK0060 1",
                             " $YTK0812",
                         }));
  // The only level-2 line is the dispatcher's address (repair is on).
  EXPECT_EQ(kb.Lines(2), (std::vector<std::string>{"CmpCallCallBacks = 00021040", "$YTK3605"}));
  // Level 10 carries the lines of a search that ended early, so a full run has none.
  EXPECT_TRUE(kb.Lines(10).empty());
  EXPECT_TRUE(kb.Xml("RK_KM").empty());
  EXPECT_TRUE(kb.Threats().empty());
  // The callback patch does not count as a repair, nor the dispatcher as a hook.
  EXPECT_EQ(KernelRepairCount, 0);
  EXPECT_EQ(KernelHookCount, 0);
  // Nothing but the callback patch is written, and the service table is never set.
  EXPECT_EQ(kb.Sent(kFnWriteKernelMemory).size(), 1u);
  EXPECT_TRUE(kb.Sent(kFnSetServiceEntry).empty());
  EXPECT_TRUE(kb.Sent(kFnSetSysenterAddress).empty());
  // The order of the requests: registration, the table facts, registration again, then entry
  // and routine per service.
  std::vector<uint32_t> fns;
  for (const ytktest::SimRequest& r : kb.bench.sim.Requests) fns.push_back(FunctionOfCode(r.Code));
  ASSERT_GE(fns.size(), 8u);
  // Registration comes twice, once before the table facts and once before the service loop. Each
  // service is then asked for its entry first and its code second, so a change in this order shows
  // up here.
  EXPECT_EQ(std::vector<uint32_t>(fns.begin(), fns.begin() + 8),
            (std::vector<uint32_t>{kFnRegisterClient, kFnGetSDTAddress, kFnGetServiceTableAddress, kFnGetServiceCount,
                                   kFnRegisterClient, kFnGetServiceEntry, kFnReadKernelMemory, kFnGetServiceEntry}));
  // The table has 60 services and each entry is read exactly once.
  EXPECT_EQ(kb.Sent(kFnGetServiceEntry).size(), 60u);
  ytktest::ExpectTextsReadWhole(kb.Lines());
}

// Only the table entry is changed and the routine's code is left alone, which gives HookType 1.
// The line shows the address from the kernel file, then the one found in the table.
TEST_F(KernelHooks, RedirectedServiceEntryNamesItsModule) {
  // The target decides the wording: an address inside a module names its file and adds a threat,
  // while F0001000 lies in no module and gives an empty File, no Size and no threat.
  struct Row {
    const char* name;
    uint32_t target;
    const char* moduleText;
    std::vector<std::string> threats;
    const char* file;
  } rows[] = {
      {"into a listed driver", KernelBench::kHideBase + 0x100, ", $YTK0706 C:\\Windows\\hide.sys",
       {"C:\\Windows\\hide.sys|$YTK0707"}, "C:\\Windows\\hide.sys"},
      {"into a trusted driver", KernelBench::kGoodBase + 0x100, ", $YTK0706 C:\\Windows\\good.sys, $YTK0232",
       {"C:\\Windows\\good.sys|$YTK0707"}, "C:\\Windows\\good.sys"},
      {"into no module", 0xF0001000, ", $YTK0710", {}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelBench b;
    b.bench.sim.Kernel.ServiceEntries[5] = r.target;
    SearchKernelHooks(false, b.base);
    const std::string e = HexText(SyntheticKernel::Service(5), 6), l = HexText(r.target, 6);
    EXPECT_TRUE(b.Logged("$YTK1135 NtService5 (05) $YTK0712 (" + e + "->" + l + ")" + r.moduleText));
    EXPECT_EQ(b.Xml("RK_KM"), (std::vector<std::string>{
                                  "<ITEM File=\"" + std::string(r.file) + "\"  FNaim=\"NtService5\" FIndx=\"5\" HookPtr=\"" +
                                  l + "\" HookType=\"1\" " + (r.file[0] ? "Size=\"1\" " : "") + "/>"}));
    EXPECT_EQ(b.Threats(), r.threats);
    EXPECT_TRUE(b.Logged("$YTK0807: 60, $YTK0718: 1, $YTK0149: 0"));
    // Repair is off, so the redirected entry must stay in the table.
    EXPECT_TRUE(b.Sent(kFnSetServiceEntry).empty());
    // Found, not repaired: the scan's summary is told of the hook all the same.
    EXPECT_EQ(KernelHookCount, 1);
    EXPECT_EQ(KernelRepairCount, 0);
    Keep(b);
  }
  ytktest::ExpectTextsReadWhole(shown);
}

// Repair has two parts here: the table entry gets its address from the kernel file again, and the
// foreign code is overwritten with a jump to the proper routine, which also serves callers that
// still hold the old pointer.
TEST_F(KernelHooks, RepairSetsTheEntryAndMakesTheRogueCodeJumpBack) {
  // Rogue code in kernel memory that no module claims.
  const uint32_t rogue = kBase + 0x48000;
  const uint32_t e = SyntheticKernel::Service(7);
  // E9 takes a displacement counted from the end of the 5-byte jump, so the 5 is added to the
  // rogue address before subtracting; unsigned wrap-around gives the right bytes for a backward
  // jump.
  const std::string jumpBack = "\xE9" + DwordBytes(e - (rogue + 5));
  for (bool alreadyPatched : {false, true}) {
    SCOPED_TRACE(alreadyPatched ? "already jumps back" : "fresh");
    KernelBench b;
    b.bench.sim.Kernel.ServiceEntries[7] = rogue;
    // In the second pass the jump is there before the search, which must recognise it and not
    // write it again.
    if (alreadyPatched) b.Poke(rogue, jumpBack);
    SearchKernelHooks(true, b.base);
    EXPECT_EQ(b.bench.sim.Kernel.ServiceEntries[7], e);
    EXPECT_EQ(b.Peek(rogue, 5), jumpBack);
    EXPECT_TRUE(b.Logged(">>> $YTK3600 !"));
    EXPECT_FALSE(b.Logged(">>> $YTK1136 !")) << "the entry, not the routine's code, was put back";
    EXPECT_TRUE(b.Logged(alreadyPatched ? ">>> $YTK0342" : ">>> $YTK0341"));
    // The callback patch and, unless it was there, the jump: nothing else is written.
    EXPECT_EQ(b.Sent(kFnWriteKernelMemory).size(), alreadyPatched ? 1u : 2u);
    EXPECT_TRUE(b.Logged("$YTK0807: 60, $YTK0718: 1, $YTK0149: 1"));
    // Both passes expect 1, so the counters start afresh with each search instead of adding up.
    EXPECT_EQ(KernelRepairCount, 1);
    EXPECT_EQ(KernelHookCount, 1);
    Keep(b);
  }
  ytktest::ExpectTextsReadWhole(shown);
}

// Changes first seen at offset 0 or 2 are repaired, while the breakpoint at offset 3 is reported
// and left in place. The jump rows also name the module they lead into.
TEST_F(KernelHooks, ModifiedRoutinesAreClassifiedAndRepairedOnlyNearTheirStart) {
  const uint32_t a = SyntheticKernel::Service(9);
  // Strings with zero bytes carry an explicit length, since a plain literal would end at the first
  // zero. In the first row the displacement is 10h, so the target is the routine's start plus 5
  // plus 10h, the a + 0x15 in the expected text.
  struct Row {
    const char* name;
    uint32_t at;  // offset in the routine
    std::string bytes;
    std::string text;
    bool repaired;
    const char* file;  // "kernel": the kernel's own file
  } rows[] = {
      // A jump within the kernel names the kernel, as any other module.
      {"near jump at the start", 0, "\xE9" + DwordBytes(0x10),
       "$YTK0405 jmp " + HexText(a + 0x15, 6) + KernelBench::kKernelPath, true, "kernel"},
      {"jump into a driver", 0, "\xE9" + DwordBytes(KernelBench::kHideBase + 0x40 - (a + 5)),
       "$YTK0405 jmp F7A00040\\SystemRoot\\System32\\drivers\\hide.sys", true, "C:\\Windows\\hide.sys"},
      {"nops before a push", 0, std::string("\x90\x90\x68\x00\x00", 5), "$YTK0406, $YTK0113 2", true, ""},
      {"breakpoint at 3", 3, "\xCC", "$YTK0404, $YTK0113 3", false, ""},
      {"other byte at 2, second change at 5", 2, std::string("\x00\x8B\xEC\x77", 4), "$YTK0408, $YTK0113 2", true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelBench b;
    b.Poke(a + r.at, r.bytes);
    // Taken after the change and before the search, so it shows what was there for repair to
    // replace or leave.
    const std::string live = b.Peek(a, 20);
    // The kernel's path comes from the bench's own resolve table, so it is looked up here instead
    // of being written into the row.
    const std::string file = std::string(r.file) == "kernel" ? b.info.resolve[KernelBench::kKernelPath] : r.file;
    SearchKernelHooks(true, b.base);
    EXPECT_TRUE(b.Logged("$YTK1135 NtService9 (09) - $YTK0428 " + r.text));
    // For changed code HookPtr is the routine's own address, not the target of the jump, and
    // HookType is 2.
    EXPECT_EQ(b.Xml("RK_KM"), (std::vector<std::string>{"<ITEM File=\"" + file +
                                                        "\"  FNaim=\"NtService9\" FIndx=\"9\" HookPtr=\"" +
                                                        HexText(a, 6) + "\" HookType=\"2\" " +
                                                        (r.file[0] ? "Size=\"1\" " : "") + "/>"}));
    if (r.repaired) {
      // Repair writes back exactly 15 bytes from the file; the 5 bytes behind them must stay as
      // they were in memory.
      EXPECT_EQ(b.Peek(a, 15), FileCode(a, 15));
      EXPECT_EQ(b.Peek(a + 15, 5), live.substr(15));
    } else {
      EXPECT_EQ(b.Peek(a, 20), live);
    }
    EXPECT_EQ(KernelRepairCount, r.repaired ? 1 : 0);
    if (r.file[0]) {
      EXPECT_EQ(b.Threats(), (std::vector<std::string>{file + "|$YTK0707"}));
    }
    Keep(b);
  }
  ytktest::ExpectTextsReadWhole(shown);
}

// An exported routine is compared with the file much like a service, but reported with HookType 3.
TEST_F(KernelHooks, ExportsAreComparedUnlessSkippedOrData) {
  // The list is split at commas, trimmed of blanks and line breaks, and compared as whole names
  // without regard to case. KeFooBar therefore does not skip KeFoo.
  struct Row {
    const char* name;
    const char* skip;  // nullptr: no setting
    bool reported;
  } rows[] = {
      {"no skip list", nullptr, true},
      {"skipped in any case, with blanks and line breaks", "  KEFOO ,\r\n kebar", false},
      {"another name", "KeFooBar", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelBench b;
    if (r.skip) b.Setting("NO_SCAN_KRNL_EXP", r.skip);
    const uint32_t foo = kBase + SyntheticKernel::kExportCode;
    b.Poke(foo, "\xCC");
    // Exported data changes at run time; it is never judged.
    b.Poke(kBase + SyntheticKernel::kExportData, "changed");
    SearchKernelHooks(true, b.base);
    const std::string line = "$YTK1135 KeFoo (" + HexText(foo, 8) + ") - $YTK0428 $YTK0404";
    EXPECT_EQ(b.Logged(line), r.reported);
    EXPECT_EQ(b.Xml("RK_KM"), r.reported ? std::vector<std::string>{"<ITEM File=\"\"  FNaim=\"KeFoo\" FIndx=\"2\" HookPtr=\"" +
                                                                    HexText(foo, 6) + "\" HookType=\"3\" />"}
                                         : std::vector<std::string>{});
    // A skipped export is not repaired either: the breakpoint byte stays.
    EXPECT_EQ(b.Peek(foo, 1), r.reported ? FileCode(foo, 1) : std::string("\xCC"));
    EXPECT_EQ(b.Peek(kBase + SyntheticKernel::kExportData, 7), "changed");
  }
}

// Each processor is examined in turn by moving the thread to it. Both see the same gate table in
// memory, so the changed gate is reported twice, while SYSENTER differs between them.
TEST_F(KernelHooks, InterruptGatesAndSysenterPerProcessor) {
  kb.info.cpus = 2;
  // The vectors are hexadecimal; 2E appears as 46 in the XML.
  kb.Setting("IDT", "01,2E");
  ytktest::SimKernel& k = kb.bench.sim.Kernel;
  const uint32_t hook = KernelBench::kHideBase + 0x200;
  SyntheticKernel::SetGate(k.Memory, 0x2E, hook);              // listed, outside: reported
  SyntheticKernel::SetGate(k.Memory, 0x2F, hook);              // not listed
  // Vector 01 is on the list and leads outside the kernel, so only its gate type keeps it out of
  // the findings.
  SyntheticKernel::SetGate(k.Memory, 0x01, hook, 0x8F);        // a trap gate, not an interrupt gate
  // The second processor's SYSENTER register leads into the driver.
  const uint32_t sysenterF = kBase + SyntheticKernel::kSysenterHandler;
  // Stands in for a register that each processor has for itself: mask 2 selects the second
  // processor and shows the hooked value, any other mask the kernel's handler.
  kb.info.onAffinity = [&](uint64_t m) { k.Sysenter = m == 2 ? hook : sysenterF; };
  Run(true);
  // One mask for each processor, then the thread's earlier mask is put back.
  EXPECT_EQ(kb.info.masks, (std::vector<uint64_t>{1, 2, 0xF}));
  EXPECT_EQ(kb.Lines(2), (std::vector<std::string>{
                             ">>> $YTK0574[1].IDT[2E] = [F7A00200] C:\\Windows\\hide.sys",
                             ">>> $YTK0574[2].IDT[2E] = [F7A00200] C:\\Windows\\hide.sys",
                             ">>> $YTK0574[2].SYSENTER=F7A00200 C:\\Windows\\hide.sys",
                             "CmpCallCallBacks = 00021040",
                             "$YTK3605",
                         }));
  EXPECT_TRUE(kb.Logged(" $YTK0574[2].$YTK0028"));
  EXPECT_EQ(k.Sysenter, sysenterF);
  // Going back to mask 0xF also sets the simulated register, so the recorded request is what
  // proves that the search itself wrote the kernel's address.
  const std::vector<ytktest::SimRequest> set = kb.Sent(kFnSetSysenterAddress);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].In, DwordBytes(sysenterF));
  EXPECT_EQ(kb.Xml("RK_KM_IDT"),
            (std::vector<std::string>{
                "<ITEM File=\"C:\\Windows\\hide.sys\"  CPU=\"1\" IDT=\"46\" HookPtr=\"F7A00200\" Size=\"1\" />",
                "<ITEM File=\"C:\\Windows\\hide.sys\"  CPU=\"2\" IDT=\"46\" HookPtr=\"F7A00200\" Size=\"1\" />"}));
  EXPECT_EQ(kb.Xml("RK_KM_SYSENTER"),
            (std::vector<std::string>{"<ITEM File=\"C:\\Windows\\hide.sys\"  CPU=\"2\" HookPtr=\"F7A00200\" Size=\"1\" />"}));
  // Several findings point to the same file, yet it is listed once, under the first of them.
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"C:\\Windows\\hide.sys|>>> $YTK0709[1].IDT[2E]"}));
  // A second search reports each finding once.
  Run(false);
  EXPECT_EQ(kb.Xml("RK_KM_IDT").size(), 2u);
  Keep(kb);
  ytktest::ExpectTextsReadWhole(shown);
}

// Without repair the dispatcher is left alone; the first repair run patches it, and the next one
// finds the patch and writes nothing.
TEST_F(KernelHooks, CallbackDispatcherIsNeutralisedOnceAndOnlyWithRepair) {
  const uint32_t r = kBase + SyntheticKernel::kCallback;
  Run(false);
  EXPECT_TRUE(kb.Sent(kFnWriteKernelMemory).empty());
  EXPECT_EQ(kb.Peek(r, 3), "\x8B\xFF\x55");
  Run(true);
  // The patch is xor eax,eax and ret 8: return zero and drop two 4-byte arguments. It covers 5
  // bytes, so the sixth, 83, still belongs to the old code.
  EXPECT_EQ(kb.Peek(r, 6), std::string("\x33\xC0\xC2\x08\x00\x83", 6));
  Run(true);
  EXPECT_TRUE(kb.Logged("$YTK3606"));
  EXPECT_EQ(kb.Sent(kFnWriteKernelMemory).size(), 1u);
  ytktest::ExpectTextsReadWhole(kb.Lines());
}

TEST_F(KernelHooks, EarlyEndsLeaveOneLineAndNoSummary) {
  // The driverAsked flag separates ends found from the module list, the kernel file or the driver
  // load, before any request, from those that come up while talking to the driver. The number in
  // the last brackets of the YTK0666 line tells a refused registration (1) from an unreadable
  // service entry (2).
  struct Row {
    const char* name;
    std::function<void(KernelBench&)> setup;
    std::string line;
    int32_t level;
    bool driverAsked;
  } rows[] = {
      {"49 services", [](KernelBench& b) { b.bench.sim.Kernel.ServiceEntries.resize(49); },
       " $YTK3607 49, KiST = 80411000, SDT = 80411400", 10, true},
      {"a 64-bit kernel file", [](KernelBench& b) { b.SetKernelFile(SyntheticKernel::File(true)); },
       " $YTK2104 ntkrnlpa.exe", 1, false},
      {"no kernel module list", [](KernelBench& b) { b.info.modules.clear(); }, " $YTK0674 ()", 10, false},
      {"a missing kernel path is completed with the system drive",
       [](KernelBench& b) { b.info.resolve[KernelBench::kKernelPath] = "\\nowhere\\ntkrnlpa.exe"; },
       " $YTK0632 (C:\\SystemRoot\\system32\\ntkrnlpa.exe)", 10, false},
      {"the driver does not load",
       [](KernelBench& b) {
         b.bench.sim.ScriptLoad(b.driver.ServiceName, kStatusNotImplemented, "", ytktest::SimDeviceKind::kMain);
       },
       " $YTK0657 [C0000002]", 2, false},
      {"the registration is refused", [](KernelBench& b) { b.bench.sim.Refuse(kFnRegisterClient); },
       " $YTK0666  [00000000] - [1]", 2, true},
      {"a service entry cannot be read", [](KernelBench& b) { b.bench.sim.Refuse(kFnGetServiceEntry); },
       " $YTK0666  [00000000] - [2]", 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KernelBench b;
    r.setup(b);
    SearchKernelHooks(true, b.base);
    EXPECT_TRUE(b.bench.LogHas(r.line, r.level));
    EXPECT_TRUE(b.Lines(10).size() <= 1u);
    for (const std::string& l : b.Lines()) EXPECT_FALSE(StartsText("$YTK0807", l)) << l;
    // Any recorded request at all means the search got as far as the driver.
    EXPECT_EQ(!b.bench.sim.Requests.empty(), r.driverAsked);
    // Repair is on, so an early end must also come before the callback patch.
    EXPECT_TRUE(b.Sent(kFnWriteKernelMemory).empty());
    Keep(b);
  }
  ytktest::ExpectTextsReadWhole(shown);
}

TEST_F(KernelHooks, A64BitKernelIsOneInformationLineAndNoError) {
  KernelBench b;
  b.SetKernelFile(SyntheticKernel::File(true));
  SearchKernelHooks(false, b.base);
  // The streamed front() is evaluated only when the check fails, that is when the list has an
  // element.
  EXPECT_TRUE(b.Lines(10).empty()) << b.Lines(10).front();
  int said = 0;
  // Counts the message over all levels, so a second copy at another level would be noticed.
  for (const auto& l : b.bench.logs) said += l.first.find("$YTK2104") != std::string::npos;
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(b.bench.sim.Requests.empty());
}

// Both finders are first run on the synthetic kernel, where they succeed, then on an image whose
// patterns lie just outside the permitted range.
TEST(KernelPatterns, PatternsMustLieWhollyInsideTheirSection) {
  TPEImageLoader pe;
  const std::string file = SyntheticKernel::File();
  ASSERT_TRUE(pe.LoadFromMemory(file.data(), file.size()));
  // The two results differ in form: the SYSENTER handler comes back as an address based on the
  // link base, the dispatcher as an offset from the image start.
  EXPECT_EQ(FindSysenterHandler(pe), SyntheticKernel::kLinkBase + SyntheticKernel::kSysenterHandler);
  EXPECT_EQ(FindRegistryCallbackDispatcher(pe), SyntheticKernel::kCallback);
  // ".text" ends one byte short of its pattern, which the next section's first byte would
  // complete; "PAGE" holds its pattern in the 50 bytes it does not search.
  ytktest::PEImageBuilder b(false, SyntheticKernel::kLinkBase);
  // 1F6h filler bytes and 10 pattern bytes fill the section to exactly 200h, so the call opcode
  // that would finish the pattern falls outside it.
  b.AddSection(".text", std::string(0x1F6, '\x90') + std::string("\x68\x01\x02\x03\x04\x68\x76\x01\x00\x00", 10), 0,
               0x60000020);
  std::string page(0x200, '\xCC');
  // This E8 would finish the pattern begun in .text if the search ran across the section boundary.
  page[0] = '\xE8';
  // The whole 16-byte pattern starts at offset 462 of 512, the first of the last 50 bytes, so only
  // the search limit keeps it from being found.
  page.replace(0x200 - 50, 16, std::string("\x8B\xFF\x55\x8B\xEC\x83\xEC\x14\x83\x65\xFC\x00\x53\x56\x57\xBB", 16));
  b.AddSection("PAGE", page, 0, 0x60000020);
  const std::string cut = b.Build();
  ASSERT_TRUE(pe.LoadFromMemory(cut.data(), cut.size()));
  EXPECT_EQ(FindSysenterHandler(pe), 0u);
  EXPECT_EQ(FindRegistryCallbackDispatcher(pe), 0u);
}

}  // namespace
}  // namespace ytk
