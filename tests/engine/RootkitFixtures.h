// The rootkit checks' test bench: a fake kernel (module list, service names, processors and the
// file facts the checks ask for), a synthetic 32-bit kernel file with a service table, exports,
// a SYSENTER handler and a registry-callback dispatcher, and simulated kernel memory holding that
// file as the kernel would have loaded it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DriverFixtures.h"
#include "EngineTestUtil.h"
#include "core/PEImageBuilder.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytktest {

class FakeKernelInfo : public ytk::IKernelInfo {
 public:
  FakeKernelInfo() { previous_ = ytk::SetKernelInfo(this); }
  ~FakeKernelInfo() override { ytk::SetKernelInfo(previous_); }
  FakeKernelInfo(const FakeKernelInfo&) = delete;
  FakeKernelInfo& operator=(const FakeKernelInfo&) = delete;

  bool Modules(std::vector<ytk::TKernelModule>& list) override {
    list = modules;
    return modulesOk;
  }
  bool Syscalls(ytk::TSyscallList& list) override {
    list = syscalls;
    return true;
  }
  uint32_t ProcessorCount() override { return cpus; }
  uint64_t AffinityMask() override { return mask; }
  bool SetAffinityMask(uint64_t m) override {
    masks.push_back(m);
    mask = m;
    if (onAffinity) onAffinity(m);
    return true;
  }
  // Mapped texts first; "C:\Windows\" + the file name part for kernel paths; else as given.
  std::string ResolveFile(const std::string& text, const std::string&) override {
    auto it = resolve.find(text);
    if (it != resolve.end()) return it->second;
    if (text.empty()) return text;
    if (text[0] == '\\') return "C:\\Windows\\" + text.substr(text.rfind('\\') + 1);
    return text;
  }
  bool FileExists(const std::string& fileName) override { return existing.count(fileName) > 0; }
  std::string SystemFolder() override { return "C:\\Windows\\system32\\"; }
  int32_t CheckFile(const std::string& fileName) override { return trusted.count(fileName) ? 0 : -1; }
  bool DirectCopyFile(const std::string&, ytk::TWorkFile&) override { return false; }
  std::string FileXmlAttrs(const std::string& fileName) override {
    return fileName.empty() ? std::string() : "Size=\"1\" ";
  }

  std::vector<ytk::TKernelModule> modules;
  bool modulesOk = true;
  ytk::TSyscallList syscalls;
  uint32_t cpus = 1;
  uint64_t mask = 0xF;
  std::vector<uint64_t> masks;
  std::function<void(uint64_t)> onAffinity;
  std::map<std::string, std::string> resolve;
  std::set<std::string> existing;
  std::set<std::string> trusted;

 private:
  ytk::IKernelInfo* previous_;
};

// The synthetic kernel, as a PE32 file linked for 0x00400000 and loaded at kKernelBase.
struct SyntheticKernel {
  static constexpr uint32_t kLinkBase = 0x00400000;
  static constexpr uint32_t kKernelBase = 0x80400000;
  static constexpr uint32_t kServices = 60;
  // Section RVAs (PEImageBuilder::SectionRva).
  static constexpr uint32_t kText = 0x1000, kData = 0x11000, kPage = 0x21000, kEdata = 0x31000, kReloc = 0x41000;
  static constexpr uint32_t kImageSize = 0x42000;
  static constexpr uint32_t kRoutine0 = kText + 0x100;  // service I at kRoutine0 + 0x20 * I
  static constexpr uint32_t kSysenterHandler = kText + 0x300;  // what the pattern pushes
  static constexpr uint32_t kExportCode = kText + 0x900;  // "KeFoo"; "KeBar" 0x40 further
  static constexpr uint32_t kTable = kData;
  static constexpr uint32_t kSDT = kData + 0x400;
  static constexpr uint32_t kExportData = kData + 0x800;  // "KeData"
  static constexpr uint32_t kCallback = kPage + 0x40;
  // Beyond the image: the interrupt descriptor table.
  static constexpr uint32_t kIDTBase = kKernelBase + 0x50000;
  static constexpr uint16_t kIDTLimit = 0x7FF;  // 256 gates

  static uint32_t Service(uint32_t i) { return kKernelBase + kRoutine0 + 0x20 * i; }

  // The file's bytes; with is64 a PE32+ file of the same shape.
  static std::string File(bool is64 = false) {
    std::string text(0x1400, '\x90');
    // mov dword [KeServiceDescriptorTable], KiServiceTable
    text.replace(0, 2, "\xC7\x05");
    SetLE(text, 2, kLinkBase + kSDT, 4);
    SetLE(text, 6, kLinkBase + kTable, 4);
    // push handler; push 176h; call
    text.replace(0x10, 11, std::string("\x68\0\0\0\0\x68\x76\x01\x00\x00\xE8", 11));
    SetLE(text, 0x11, kLinkBase + kSysenterHandler, 4);
    for (uint32_t i = 0; i < kServices; ++i) {
      std::string code = std::string("\x8B\xFF\x55\x8B\xEC\xB8", 6);
      code += std::string(1, static_cast<char>(i)) + std::string("\x00\x00\x00\x5D\xC2\x08\x00\x33\xC0\x40\x41\x42\x43", 13);
      text.replace(kRoutine0 - kText + 0x20 * i, code.size(), code);
    }
    for (int e = 0; e < 2; ++e) {
      const std::string code = std::string("\x8B\xFF\x55\x8B\xEC\x33\xC0\x5D\xC3\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 19) +
                               std::string(1, static_cast<char>(e));
      text.replace(kExportCode - kText + 0x40 * e, code.size(), code);
    }
    std::string data(0x1000, '\0');
    for (uint32_t i = 0; i < kServices; ++i) SetLE(data, 4 * i, kLinkBase + kRoutine0 + 0x20 * i, 4);
    data.replace(0x800, 20, "exported data here!!");
    std::string page(0x200, '\xCC');
    page.replace(0x40, 19, std::string("\x8B\xFF\x55\x8B\xEC\x83\xEC\x14\x83\x65\xFC\x00\x53\x56\x57\xBB\x11\x22\x33", 19));
    const std::string exports = BuildExports(kEdata, "ntkrnlpa.exe",
                                             {{"KeBar", kExportCode + 0x40, ""},
                                              {"KeData", kExportData, ""},
                                              {"KeFoo", kExportCode, ""},
                                              {"KeServiceDescriptorTable", kSDT, ""}});
    std::vector<uint16_t> textRelocs = {0x3002, 0x3006, 0x3011};
    std::vector<uint16_t> dataRelocs;
    for (uint32_t i = 0; i < kServices; ++i) dataRelocs.push_back(static_cast<uint16_t>(0x3000 | (4 * i)));
    const std::string relocs = BuildRelocs({{kText, textRelocs}, {kData, dataRelocs}});
    PEImageBuilder b(is64, kLinkBase);
    b.AddSection(".text", text, 0, 0x60000020);
    b.AddSection(".data", data);
    b.AddSection("PAGE", page, 0, 0x60000020);
    b.AddSection(".edata", exports);
    b.AddSection(".reloc", relocs);
    b.SetDirectory(ytk::kPEDirExport, kEdata, static_cast<uint32_t>(exports.size()));
    b.SetDirectory(ytk::kPEDirBaseReloc, kReloc, static_cast<uint32_t>(relocs.size()));
    return b.Build();
  }

  // The image as the kernel holds it at kKernelBase, followed by the interrupt table.
  static std::string Memory(const std::string& file) {
    ytk::TPEImageLoader pe;
    EXPECT_TRUE(pe.LoadFromMemory(file.data(), file.size()));
    pe.Relocate(kKernelBase);
    std::string mem(kIDTBase - kKernelBase + kIDTLimit + 1, '\0');
    for (const ytk::TPESection& s : pe.Sections())
      mem.replace(s.VirtualAddress, s.SizeOfRawData, pe.Image().Str(s.PointerToRawData, s.SizeOfRawData));
    // Interrupt gates (type 8E) whose handlers lie inside the kernel's code.
    for (uint32_t v = 0; v <= kIDTLimit / 8; ++v) SetGate(mem, v, kKernelBase + kText + 0x1200 + v);
    return mem;
  }
  static void SetGate(std::string& mem, uint32_t vector, uint32_t handler, uint8_t type = 0x8E) {
    const uint32_t g = kIDTBase - kKernelBase + 8 * vector;
    SetLE(mem, g, handler & 0xFFFF, 2);
    SetLE(mem, g + 2, 8, 2);
    mem[g + 4] = 0;
    mem[g + 5] = static_cast<char>(type);
    SetLE(mem, g + 6, handler >> 16, 2);
  }
};

// The fake kernel, the simulated main driver serving the synthetic kernel, the rootkit base and
// the caught log lines.
class KernelBench {
 public:
  static constexpr uint32_t kHideBase = 0xF7A00000;
  static constexpr uint32_t kGoodBase = 0xF7B00000;
  static constexpr const char* kKernelPath = "\\SystemRoot\\system32\\ntkrnlpa.exe";

  KernelBench() {
    driver.KMBase = &bench.base;
    driver.SetFolder(bench.DriverFolder());
    ytk::Ctx().Driver = &driver;
    ytk::Ctx().XMLLogger.Clear();
    ytk::Ctx().VirFileList.reset();
    info.modules = {{SyntheticKernel::kKernelBase, SyntheticKernel::kImageSize, kKernelPath},
                    {kHideBase, 0x4000, "\\SystemRoot\\System32\\drivers\\hide.sys"},
                    {kGoodBase, 0x4000, "\\SystemRoot\\System32\\drivers\\good.sys"}};
    info.trusted = {"C:\\Windows\\good.sys"};
    for (uint32_t i = 0; i < SyntheticKernel::kServices; ++i)
      info.syscalls.push_back({"ZwService" + std::to_string(i), i});
    SetKernelFile(SyntheticKernel::File());
    ytktest::SimKernel& k = bench.sim.Kernel;
    k.SDTAddress = SyntheticKernel::kKernelBase + SyntheticKernel::kSDT;
    k.ServiceTable = SyntheticKernel::kKernelBase + SyntheticKernel::kTable;
    for (uint32_t i = 0; i < SyntheticKernel::kServices; ++i) k.ServiceEntries.push_back(SyntheticKernel::Service(i));
    k.Sysenter = SyntheticKernel::kKernelBase + SyntheticKernel::kSysenterHandler;
    k.IDT = {SyntheticKernel::kIDTLimit, SyntheticKernel::kIDTBase};
    k.MemoryBase = SyntheticKernel::kKernelBase;
    k.Memory = SyntheticKernel::Memory(SyntheticKernel::File());
    bench.sim.ScriptLoad(driver.ServiceName, ytk::kStatusSuccess, kMainLink, SimDeviceKind::kMain);
    bench.sim.RequireRegistration(true);
  }
  ~KernelBench() {
    ytk::Ctx().Driver = nullptr;
    ytk::Ctx().XMLLogger.Clear();
    ytk::Ctx().VirFileList.reset();
  }
  KernelBench(const KernelBench&) = delete;
  KernelBench& operator=(const KernelBench&) = delete;

  // The kernel file the resolved kernel path names.
  void SetKernelFile(const std::string& bytes) {
    const std::string path = bench.program.File("ntkrnlpa.exe");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    info.resolve[kKernelPath] = path;
    info.existing.insert(path);
  }
  void Setting(const std::string& name, const std::string& value) { base.Setups.push_back({name, value}); }
  // Live kernel bytes at an address.
  void Poke(uint32_t address, const std::string& bytes) {
    bench.sim.Kernel.Memory.replace(address - SyntheticKernel::kKernelBase, bytes.size(), bytes);
  }
  std::string Peek(uint32_t address, size_t n) const {
    return bench.sim.Kernel.Memory.substr(address - SyntheticKernel::kKernelBase, n);
  }
  // The XML lines of a section.
  std::vector<std::string> Xml(const std::string& section) const {
    std::vector<std::string> all, out;
    ytk::Ctx().XMLLogger.SaveToStrings(all);
    bool in = false;
    for (const std::string& l : all) {
      if (l == " <" + section + ">") in = true;
      else if (l == " </" + section + ">") in = false;
      else if (in) out.push_back(ytk::Trim(l));
    }
    return out;
  }
  std::vector<std::string> Threats() const {
    std::vector<std::string> out;
    if (ytk::Ctx().VirFileList)
      for (const ytk::TVirusRec& r : ytk::Ctx().VirFileList->Items) out.push_back(r.File + "|" + r.Descr);
    return out;
  }
  // Requests of one function number sent to the main driver.
  std::vector<SimRequest> Sent(uint32_t function) const {
    std::vector<SimRequest> out;
    for (const SimRequest& r : bench.sim.Requests)
      if (ytk::driverv1::FunctionOfCode(r.Code) == function) out.push_back(r);
    return out;
  }
  // Log lines at a level (-1: every level), in order.
  std::vector<std::string> Lines(int32_t level = -1) const {
    std::vector<std::string> out;
    for (const auto& l : bench.logs)
      if (level < 0 || l.second == level) out.push_back(l.first);
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const auto& l : bench.logs)
      if (l.first == text) return true;
    return false;
  }

  DriverBench bench;
  FakeKernelInfo info;
  ytk::TYTKDriver driver;
  ytk::TRootkitBase base{""};
};

// Texts the checks showed (log lines, found-threat entries), as the shipped English and Russian
// bases put them on screen: every key has its text, no line is empty, every bracket and quote is
// closed, and an English line holds no Russian.
inline void ExpectTextsReadWhole(const std::vector<std::string>& texts) {
  std::string db;
  ASSERT_TRUE(ReadFileBytes(YTK_DEFAULT_DB, db)) << YTK_DEFAULT_DB;
  ScopedContainer container(db);
  TempDir noFolderBases;
  for (const std::string lang : {"en", "ru"}) {
    ytk::TTranslate t(noFolderBases.Path());
    ASSERT_TRUE(t.LoadLanguage(lang)) << lang;
    for (const std::string& text : texts) {
      const std::string shown = t.TranslateText(text);
      SCOPED_TRACE(lang + ": " + text + " -> " + shown);
      EXPECT_FALSE(ytk::Trim(shown).empty());
      EXPECT_EQ(shown.find("[?"), std::string::npos);
      EXPECT_EQ(shown.find("$YTK"), std::string::npos);
      int round = 0, square = 0, quotes = 0;
      bool inOrder = true, ascii = true;
      for (const char c : shown) {
        round += c == '(' ? 1 : c == ')' ? -1 : 0;
        square += c == '[' ? 1 : c == ']' ? -1 : 0;
        quotes += c == '"';
        inOrder = inOrder && round >= 0 && square >= 0;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      }
      EXPECT_TRUE(inOrder && round == 0 && square == 0) << "brackets";
      EXPECT_EQ(quotes % 2, 0);
      if (lang == "en") {
        EXPECT_TRUE(ascii);
      }
    }
  }
}

}  // namespace ytktest
