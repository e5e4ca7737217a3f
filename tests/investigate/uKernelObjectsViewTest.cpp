// The kernel modules list over a crafted 64-bit system module buffer and the simulated
// rootkit-detection and main drivers: the hidden module, the sort, the report, the quarantine
// and the memory image read piece by piece.
#include "core/files/qFileNames.h"
#include "investigate/processes/uKernelObjectsView.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DriverFixtures.h"
#include "LinkTestUtil.h"
#include "ManagerFakes.h"
#include "core/report/qReportHelpers.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "investigate/processes/uProcessView.h"

namespace ytk {
namespace {

using ytktest::SimDeviceKind;

// Tests TKernelModulesModel without touching a real kernel. ModuleBuffer turns crafted modules
// into the raw bytes of the system query, FakeKernel passes them through ParseSystemModuleBuffer,
// and the model merges the result with what a driver reports. The drivers run over the simulated
// devices of DriverBench, so their requests and unloads can be counted. FakeKernel holds the
// shared state: a test changes its buffer, queryOk, rk or main and then calls RefreshList, since
// rows already read do not follow the change. The Windows-only test at the end writes to a
// temporary folder on disk.
struct CraftedModule {
  uint64_t base;
  uint32_t size;
  uint16_t loadCount;
  std::string path;
};

// RTL_PROCESS_MODULES as a 64-bit process gets it.
std::string ModuleBuffer(const std::vector<CraftedModule>& modules) {
  // An 8-byte header holding the count, then 296 bytes for each module: three modules make 8 + 3 *
  // 296 = 896 bytes. The zero fill matters, because fields not copied below read as 0 and the path
  // gets its terminator from it.
  std::string b(8 + 296 * modules.size(), '\0');
  const uint32_t n = static_cast<uint32_t>(modules.size());
  std::memcpy(&b[0], &n, 4);
  for (size_t i = 0; i < modules.size(); ++i) {
    char* e = &b[8 + 296 * i];
    std::memcpy(e + 16, &modules[i].base, 8);
    std::memcpy(e + 24, &modules[i].size, 4);
    std::memcpy(e + 36, &modules[i].loadCount, 2);
    // The path field runs from offset 40 to the end of the entry, 256 bytes. A path has to stay
    // shorter than that, or it loses its closing zero and then runs into the next entry.
    std::memcpy(e + 40, modules[i].path.data(), modules[i].path.size());
  }
  return b;
}

class FakeKernel : public IKernelSources {
 public:
  std::string buffer;
  bool queryOk = true;
  TYTKDriverRK* rk = nullptr;
  TYTKDriver* main = nullptr;
  std::vector<std::string> copies;
  ytktest::FakeFileFacts facts;

  // A failed query and a buffer the parser rejects both come out as false, so the model sees one
  // kind of failure for either.
  bool SystemModules(std::vector<TKernelModule>& list) override {
    return queryOk && ParseSystemModuleBuffer(ByteView(buffer), TModuleBufferLayout::k64, list);
  }
  std::string ResolveFile(const std::string& path) override {
    return StartsText("\\SystemRoot\\", path) ? "C:\\Windows\\" + path.substr(12) : path;
  }
  // Only the kernel file counts as known (0). Everything else is -1, which decides the report's
  // filter and what goes to quarantine.
  int32_t CheckFile(const std::string& f) override { return EndsText("ntoskrnl.exe", f) ? 0 : -1; }
  void VersionTexts(const std::string& f, std::string& d, std::string& c) override {
    d = "D " + ExtractFileName(f);
    // The line break is there on purpose: the XML test expects "Cline", so it must be dropped
    // inside an attribute.
    c = "C\r\nline";
  }
  void CopyToQuarantine(const std::string& f, const std::string& reason, const std::string& store) override {
    copies.push_back(f + "|" + reason + "|" + store);
  }
  TFileFactsSource& Facts() override { return facts; }
  TYTKDriverRK* DriverRK() override { return rk; }
  TYTKDriver* Driver() override { return main; }
};

class KernelModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src.buffer = ModuleBuffer({{0xFFFFF80000400000ull, 0x5F0000, 3, "\\SystemRoot\\system32\\ntoskrnl.exe"},
                               {0xFFFFF880F7A00000ull, 0x4000, 1, "\\SystemRoot\\System32\\drivers\\beep.sys"},
                               {0x80100000, 0x2000, 2, "\\SystemRoot\\System32\\drivers\\acpi.sys"}});
  }
  // The rootkit-detection driver running with a table of its own.
  void StartRootkitDriver(const std::vector<driverv1::TPMModule>& table) {
    // The driver talks to the simulated devices through bench.base instead of the system.
    rk.KMBase = &bench.base;
    rk.SetFolder(bench.DriverFolder());
    bench.sim.Kernel.Modules = table;
    bench.sim.Kernel.ModulePaths[0xF1000000] = u"\\SystemRoot\\System32\\drivers\\hide.sys";
    bench.sim.ScriptLoad(rk.ServiceName, kStatusSuccess, ytktest::kRootkitLink, SimDeviceKind::kRootkit);
    // InstallPMDriver takes no driver argument, so the context names it for the length of that
    // call. It is cleared afterwards because rk belongs to the fixture, and the model reaches the
    // same driver through src.rk.
    Ctx().DriverRK = &rk;
    ASSERT_EQ(InstallPMDriver(), 0);
    Ctx().DriverRK = nullptr;
    src.rk = &rk;
  }
  // The order of these members matters: rk holds a pointer to bench.base and model is built from
  // src, so bench and src must be constructed before their users and destroyed after them.
  ytktest::DriverBench bench;
  TYTKDriverRK rk;
  FakeKernel src;
  TKernelModulesModel model{src};
};

TEST_F(KernelModulesTest, TheSystemListFromTheBuffer) {
  // Sorted by name the rows are acpi, beep, ntoskrnl, which puts the kernel in row 2. Sorted by
  // base it moves to row 1.
  model.RefreshList();
  EXPECT_EQ(model.CellText(2, 0), "ntoskrnl.exe") << "the sort column is the name at first";
  model.SortColumn = 1;
  model.RefreshList();
  ASSERT_EQ(model.Count(), 3);
  // Sorted by base: acpi, ntoskrnl, beep.
  EXPECT_EQ(model.CellText(0, 0), "acpi.sys");
  // Fields of Items follow the sort together with the cells: acpi was third in the buffer and
  // brings its load count of 2 to row 0.
  EXPECT_EQ(model.Items[0].LoadCount, 2);
  EXPECT_EQ(model.CellText(0, 1), "0x80100000");
  // The size is padded to six hex digits and repeated in decimal: 0x2000 is 8192.
  EXPECT_EQ(model.CellText(0, 2), "0x002000 (8192)");
  // Bases must compare as unsigned 64-bit numbers. Taken as signed, this one would be negative and
  // sort before 0x80100000.
  EXPECT_EQ(model.CellText(1, 1), "0xFFFFF80000400000");
  EXPECT_EQ(model.CellText(1, 3), "C:\\Windows\\system32\\ntoskrnl.exe");
  EXPECT_EQ(model.CheckResult(1), 0);
  EXPECT_EQ(model.CellText(2, 4), "D beep.sys");
  EXPECT_EQ(model.CellText(3, 0), "");
  for (const TKernelModuleInformation& m : model.Items) EXPECT_EQ(m.Hidden, 0);

  // Columns 4 and 5 keep the order; 0 and 3 compare without regard to case.
  model.Sort(2);
  const std::string bySize = model.CellText(0, 0);
  EXPECT_EQ(bySize, "acpi.sys");
  EXPECT_EQ(model.CellText(1, 0), "beep.sys");
  for (int c : {4, 5}) {
    model.Sort(c);
    EXPECT_EQ(model.CellText(0, 0), bySize) << c;
  }
  model.Sort(0);
  EXPECT_EQ(model.CellText(2, 0), "ntoskrnl.exe");

  // A failed query or a damaged buffer empties the list.
  src.queryOk = false;
  model.RefreshList();
  EXPECT_EQ(model.Count(), 0);
  src.queryOk = true;
  // Ten bytes less leave 886 of 896, while the header still says three modules, so the last entry
  // is cut short. The whole list is dropped, not just that entry.
  src.buffer.resize(src.buffer.size() - 10);
  model.RefreshList();
  EXPECT_EQ(model.Count(), 0);
  std::vector<std::string> page;
  model.AddToHTMLLog(page, false);
  // With no modules the page still has its two opening lines, the summary at index 2 and a closing
  // line.
  ASSERT_EQ(page.size(), 4u);
  EXPECT_NE(page[2].find(" - 0, "), std::string::npos) << page[2];
}

TEST_F(KernelModulesTest, AModuleOnlyTheDriverSeesIsHidden) {
  // acpi by the low half of its base, beep by its 32-bit low half, one only the driver has.
  StartRootkitDriver({{0x80100000, 0x2000}, {0xF7A00000, 0x4000}, {0, 0}, {0xF1000000, 0x3000}, {0xF2000000, 0x100}});
  model.SortColumn = 1;
  model.RefreshList();
  ASSERT_EQ(model.Count(), 5);
  // These pointers lead into model.Items, so they hold only until the list is refreshed or sorted
  // again.
  std::vector<const TKernelModuleInformation*> hidden;
  for (const TKernelModuleInformation& m : model.Items)
    if (m.Hidden) hidden.push_back(&m);
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(hidden[0]->Base, 0xF1000000u);
  // The driver's table carries a base and a size but no load count, so a hidden module is given 1.
  EXPECT_EQ(hidden[0]->LoadCount, 1);
  EXPECT_EQ(hidden[0]->File, "\\SystemRoot\\System32\\drivers\\hide.sys");
  EXPECT_EQ(hidden[1]->File, "??") << "a path the driver cannot give";

  std::vector<std::string> page;
  model.AddToHTMLLog(page, true);
  int danger = 0;
  // rfind with position 0 can match only at the start of the line, so this counts the rows that
  // open in the danger colour.
  for (const std::string& l : page) danger += l.rfind(std::string("<TR bgColor=") + HtmlColorDanger, 0) == 0;
  EXPECT_EQ(danger, 2);
  EXPECT_EQ(page.size(), 2u + 4u + 2u) << "the clean kernel has no line";
  // The summary is the last line but one and counts all five modules, including the one the filter
  // left out.
  EXPECT_NE(page[page.size() - 2].find(" - 5, "), std::string::npos);
  // The page writes the addresses and sizes as the window's cells do.
  int32_t shown = 0;
  while (shown < model.Count() && model.Items[shown].Hidden == 0) ++shown;
  ASSERT_LT(shown, model.Count());
  const std::string cells = "<TD>" + model.CellText(shown, 1) + "<TD>" + model.CellText(shown, 2) + "<TD>";
  bool cellSeen = false;
  for (const std::string& l : page) cellSeen = cellSeen || l.find(cells) != std::string::npos;
  EXPECT_TRUE(cellSeen) << cells;

  std::vector<std::string> xml;
  model.AddToXMLLog(xml, false);
  // Five items between the opening and closing tags; with false the known kernel is listed too.
  ASSERT_EQ(xml.size(), 7u);
  EXPECT_EQ(xml.front(), " <KERNELOBJ>");
  EXPECT_EQ(xml.back(), " </KERNELOBJ>");
  const std::string& first = xml[1];  // acpi
  // Base and size are bare hex here, without the 0x and the decimal part that the window's cells
  // have.
  EXPECT_EQ(first.rfind("  <ITEM File=\"C:\\Windows\\System32\\drivers\\acpi.sys\" CheckResult=\"-1\" Base=\"80100000\" "
                        "MemSize=\"002000\" Hidden=\"0\" Descr=\"D acpi.sys\" LegalCopyright=\"Cline\" ",
                        0),
            0u)
      << first;
  EXPECT_EQ(first.substr(first.size() - 3), " />");
  int hiddenItems = 0;
  for (const std::string& l : xml) hiddenItems += l.find("Hidden=\"1\"") != std::string::npos;
  EXPECT_EQ(hiddenItems, 2);

  model.QuarantineUnknown();
  EXPECT_EQ(src.copies.size(), 4u);
  EXPECT_EQ(src.copies[0], "C:\\Windows\\System32\\drivers\\acpi.sys|$YTK0985|Quarantine");
  EXPECT_EQ(src.copies[1], "C:\\Windows\\System32\\drivers\\hide.sys|$YTK0985|Quarantine") << "resolved";
}

TEST_F(KernelModulesTest, TheMemoryImageInPiecesThroughTheMainDriver) {
  TYTKDriver drv;
  drv.KMBase = &bench.base;
  drv.SetFolder(bench.DriverFolder());
  src.main = &drv;
  bench.sim.ScriptLoad(drv.ServiceName, kStatusSuccess, ytktest::kMainLink, SimDeviceKind::kMain);
  bench.sim.ScriptUnload(drv.ServiceName, kStatusSuccess);
  ytktest::SimKernel& k = bench.sim.Kernel;
  k.MemoryBase = 0x80100000;
  // The values repeat every 256 bytes, and the pieces start at 0, 1025 and 2050, which are 0, 1
  // and 2 modulo 256. A piece put in the wrong place would therefore change the image.
  for (int i = 0; i < 3000; ++i) k.Memory.push_back(static_cast<char>(i * 13));
  src.buffer = ModuleBuffer({{0x80100000, 3000, 1, "\\SystemRoot\\System32\\drivers\\acpi.sys"},
                             {0x80200000, 0, 1, "empty.sys"},
                             {0xFFFFF88000000000ull, 100, 1, "high.sys"},
                             {0x80100000 + 1000, 3000, 1, "past.sys"}});
  model.RefreshList();
  ASSERT_EQ(model.CellText(0, 0), "acpi.sys");
  std::string image;
  ASSERT_TRUE(model.ReadImage(0, image));
  EXPECT_EQ(image, k.Memory);
  std::vector<uint32_t> lengths;
  for (const ytktest::SimRequest& r : bench.sim.Requests) {
    uint32_t address = 0, length = 0;
    // The unsigned subtraction checks both bounds at once: an address below the base wraps to a
    // huge number and fails the comparison. Inputs that are not 10 bytes long are other requests
    // and are passed over.
    if (r.In.size() == 10 && ByteView(r.In).U32(0, &address) && ByteView(r.In).U32(4, &length) &&
        address - 0x80100000u < 3000)
      lengths.push_back(length);
  }
  // 1025 + 1025 + 950 = 3000: full pieces first, then the remainder.
  EXPECT_EQ(lengths, (std::vector<uint32_t>{1025, 1025, 950}));
  EXPECT_EQ(bench.sim.Unloads.size(), 1u) << "unloaded after the image";
  EXPECT_EQ(drv.Loaded, 0);

  // The second piece of past.sys lies beyond the memory: no image.
  int past = -1, high = -1, empty = -1;
  for (int i = 0; i < model.Count(); ++i) {
    if (model.Items[i].File == "past.sys") past = i;
    if (model.Items[i].File == "high.sys") high = i;
    if (model.Items[i].File == "empty.sys") empty = i;
  }
  // past.sys starts at offset 1000. Its first piece ends at 2025 and fits, but the second would
  // end at 3050, beyond the 3000 bytes, and the part already read is thrown away.
  EXPECT_FALSE(model.ReadImage(past, image));
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(bench.sim.Unloads.size(), 2u) << "unloaded after a failure too";
  // A module above the driver's 32-bit addresses is refused without a request.
  const size_t requests = bench.sim.Requests.size();
  // Cut to 32 bits this base would be 0, and the driver would be asked for quite another address.
  EXPECT_FALSE(model.ReadImage(high, image));
  EXPECT_EQ(bench.sim.Requests.size(), requests);
  // A size of 0 is a success with an empty image, so callers have to look at the result and not at
  // the image to tell it from a failure.
  EXPECT_TRUE(model.ReadImage(empty, image));
  EXPECT_TRUE(image.empty());
  EXPECT_FALSE(model.ReadImage(99, image));
  TRemovalSettings removal;
  removal.WorkFolderRoot = "C:\\ytk\\";
  EXPECT_EQ(TKernelModulesModel::ImageFile(DumpFolder(removal), "C:\\Windows\\beep.sys"), "C:\\ytk\\DMP\\beep.dmp");
}

#ifdef _WIN32
// The images go into the work folder DMP, made part by part: a link planted as DMP (as a user
// can in an open program folder) is refused with its line and nothing lands where it points.
TEST(KernelModulesDumpWin, TheImageGoesToTheWorkFolderNeverThroughALink) {
  InitLogSystem();
  ytktest::TempDir root, outside;
  TRemovalSettings removal;
  removal.WorkFolderRoot = root.Path();
  const std::string file = TKernelModulesModel::ImageFile(DumpFolder(removal), "C:\\Windows\\beep.sys");
  // Where the link cannot be made this part is skipped, and the plain write below is still
  // checked.
  if (ytktest::PlantLink(root.File("DMP"), outside.Path(), true)) {
    std::vector<std::string> log;
    Ctx().Logger->SetOnLog([&log](const std::string& text, int32_t) { log.push_back(text); });
    EXPECT_FALSE(WriteDumpFile(removal, file, "MZ image"));
    // The callback refers to the local log, so it has to be taken off before that vector goes out
    // of scope.
    Ctx().Logger->SetOnLog(nullptr);
    // The link must go before the next write, which needs to create a real DMP folder under the
    // same name.
    ytktest::RemoveLink(root.File("DMP"));
    EXPECT_FALSE(ytktest::FileExists(outside.File("beep.dmp")));
    EXPECT_EQ(log, std::vector<std::string>{"$YTK7840 " + root.File("DMP")});
  }
  ASSERT_TRUE(WriteDumpFile(removal, file, "MZ image"));
  std::string back;
  ASSERT_TRUE(ytktest::ReadFileBytes(root.File("DMP\\beep.dmp"), back));
  EXPECT_EQ(back, "MZ image");
  // No work folder root (the run's own folder could not be made): nothing relative to wherever.
  EXPECT_FALSE(
      WriteDumpFile(TRemovalSettings(), TKernelModulesModel::ImageFile(DumpFolder(TRemovalSettings()), "x.sys"), "MZ"));
}
#endif

}  // namespace
}  // namespace ytk
