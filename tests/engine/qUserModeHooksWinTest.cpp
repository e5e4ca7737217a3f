// The user-mode hook search under Wine in the test program's own process: inline, redirect and
// import-slot hooks that the tests plant in a library of our own and in the program's imports
// are found, written to "RK_UM" and repaired; an untouched library gives no finding.
#include "engine/rootkits/qUserModeHooks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "RootkitFixtures.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {
namespace {

constexpr const char* kDll = "ytkmaptest.dll";

// The folder keeps its closing backslash, so file names can be appended directly.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.rfind('\\') + 1);
}

// Writes bytes into the own process's code or data, whatever the page allows. Rogue code keeps
// its page executable and writable.
void Plant(void* at, const void* bytes, size_t n, bool rogue = false) {
  // VirtualProtect fails without a place for the old protection, so this variable also takes the
  // unused result of the call that restores it. A failed assertion here leaves only Plant, not the
  // test that called it.
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(at, n, PAGE_EXECUTE_READWRITE, &old));
  std::memcpy(at, bytes, n);
  if (!rogue) VirtualProtect(at, n, old, &old);
  FlushInstructionCache(GetCurrentProcess(), at, n);
}

// The test library with its own dependency beside it (the program searches only the system folder).
HMODULE LoadBesideUs(const std::string& path) {
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path, so callers pass the folder with the name.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::string Hex(uint64_t v, int digits) { return HexText(v, digits); }

class UserModeHooks : public testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    Ctx().XMLLogger.Clear();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    // A fresh copy of the library for every test: what one test planted stays out of the next.
    module = LoadBesideUs(OwnFolder() + kDll);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(file.LoadFromFile(OwnFolder() + kDll));
    // The file's image is relocated to the address where the library was loaded. Without this,
    // code holding absolute addresses would differ from memory even when nobody had changed it.
    file.Relocate(reinterpret_cast<uintptr_t>(module));
    ASSERT_TRUE(file.GetExportList(exports));
  }
  void TearDown() override {
    // The log callback captures this fixture, so it must be gone before the fixture is destroyed.
    Ctx().Logger->SetOnLog(nullptr);
    Ctx().XMLLogger.Clear();
    // FreeLibrary is repeated until it fails, which drops every reference still held. One left
    // over would keep the patched image mapped, and the next SetUp would get that image instead of
    // a fresh one.
    while (module && FreeLibrary(module)) {
    }
  }
  void Check(bool repair, const std::string& include = "", const std::string& exclude = "") {
    CheckDllHooks(OwnFolder(), kDll, repair, include, exclude);
  }
  // This asks the loaded export table, so once an entry there is redirected it returns the
  // redirected address. Index and FileCode go by the file and are not affected.
  uint8_t* Export(const char* name) { return reinterpret_cast<uint8_t*>(GetProcAddress(module, name)); }
  // The export's position in the name table and its ordinal.
  uint32_t Index(const std::string& name) const {
    for (size_t i = 0; i < exports.size(); ++i)
      if (exports[i].Name == name) return static_cast<uint32_t>(i);
    return ~0u;
  }
  std::string Ordinal(const char* name) {
    // The ordinal is found by address: the first of 1 to 63 that resolves to the same place as the
    // name. This still works after an entry is redirected, because both lookups read the same
    // entry.
    for (int o = 1; o < 64; ++o)
      if (GetProcAddress(module, MAKEINTRESOURCEA(o)) == GetProcAddress(module, name)) return std::to_string(o);
    return "?";
  }
  // Gives the code as the relocated file has it, which is what a repaired function must equal. An
  // unknown name gives an empty string.
  std::string FileCode(const char* name, size_t n) const {
    for (const TExportItem& e : exports)
      if (e.Name == name) return file.Image().Str(file.RvaToOffset(e.Rva), n);
    return std::string();
  }
  // A negative level returns the lines of all levels.
  std::vector<std::string> Lines(int32_t level) const {
    std::vector<std::string> out;
    for (const auto& l : logs)
      if (level < 0 || l.second == level) out.push_back(l.first);
    return out;
  }
  std::vector<std::string> Xml() const {
    std::vector<std::string> all, out;
    Ctx().XMLLogger.SaveToStrings(all);
    for (const std::string& l : all)
      if (StartsText("  <ITEM", l)) out.push_back(Trim(l));
    return out;
  }
  // Builds the item expected in the report. The tests use type 1 for a redirected export, with the
  // address it was redirected to, and type 2 for changed code, with the address of the export
  // itself.
  std::string UmXml(const std::string& name, uint64_t ptr, int type) const {
    return "<ITEM DLL=\"ytkmaptest.dll\"  FNaim=\"" + name + "\" FIndx=\"" + std::to_string(Index(name)) +
           "\" HookPtr=\"" + Hex(ptr, 6) + "\" HookType=\"" + std::to_string(type) + "\" />";
  }
  // An inline jump from one export to another.
  void JumpBetween(const char* from, const char* to) {
    uint8_t* a = Export(from);
    // The displacement counts from the end of the 5-byte jump: from 0x1000 to 0x1200 it is 0x1200
    // - 0x1005 = 0x1FB. Both exports lie in one module, so it fits in 32 bits.
    const int32_t disp = static_cast<int32_t>(Export(to) - (a + 5));
    uint8_t jump[5] = {0xE9};
    std::memcpy(jump + 1, &disp, 4);
    Plant(a, jump, sizeof jump);
  }

  HMODULE module = nullptr;
  TPEImageLoader file;
  TExportList exports;
  std::vector<std::pair<std::string, int32_t>> logs;
};

TEST_F(UserModeHooks, UntouchedLibraryGivesNoFinding) {
  // Repair is on, so a false finding would also show up as a repair line at level 2.
  Check(true);
  EXPECT_EQ(Lines(1), (std::vector<std::string>{" $YTK0054 ytkmaptest.dll, $YTK1056 .edata"}));
  EXPECT_TRUE(Lines(2).empty());
  EXPECT_TRUE(Lines(10).empty());
  EXPECT_TRUE(Xml().empty());
}

TEST_F(UserModeHooks, SystemLibrariesOfACleanProcessGiveNoFinding) {
  for (const char* dll : {"kernel32.dll", "user32.dll", "ntdll.dll"}) {
    SCOPED_TRACE(dll);
    logs.clear();
    CheckDllHooks(GetSystemFolder(), dll, false, "", "");
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Lines(2).empty()) << Lines(2).front();
    EXPECT_TRUE(Lines(10).empty());
  }
  EXPECT_TRUE(Xml().empty());
}

TEST_F(UserModeHooks, InlineJumpIsReportedAndRepairedByteForByte) {
  const std::string clean = FileCode("MapTestTick", 20);
  JumpBetween("MapTestTick", "MapTestName");
  Check(false);
  const std::string head = "$YTK1135 ytkmaptest.dll:MapTestTick (" + Ordinal("MapTestTick") + ")";
  const uint64_t target = reinterpret_cast<uintptr_t>(Export("MapTestName"));
  EXPECT_EQ(Lines(2), (std::vector<std::string>{head + " $YTK0714[" + Hex(target, 8) + "]"}));
  EXPECT_EQ(Xml(), (std::vector<std::string>{UmXml("MapTestTick", reinterpret_cast<uintptr_t>(Export("MapTestTick")), 2)}));
  // Without repair the check only reports: the planted jump is still in place.
  EXPECT_NE(std::string(reinterpret_cast<char*>(Export("MapTestTick")), 20), clean);

  logs.clear();
  Check(true);
  // A repair is logged at level 2 like the finding itself, so the line is searched for among all
  // of them.
  EXPECT_TRUE(std::find(logs.begin(), logs.end(), std::make_pair(std::string(" >>> $YTK0343 MapTestTick $YTK0501"), 2)) !=
              logs.end());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Export("MapTestTick")), 20), clean);
  auto tick = reinterpret_cast<DWORD (*)()>(Export("MapTestTick"));
  EXPECT_NE(tick(), 0u);
  ytktest::ExpectTextsReadWhole(Lines(-1));
  logs.clear();
  // A further check finds nothing, so the restored code also satisfies the search itself and not
  // just the byte comparison above.
  Check(false);
  EXPECT_TRUE(Lines(2).empty());
}

TEST_F(UserModeHooks, ModifiedCodeIsDescribedByItsFirstInstruction) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;  // after the head
  } rows[] = {
      {"push", "\x68\x11\x22\x33\x44", " $YTK0715"},
      {"breakpoint", "\xCC\xCC", " $YTK0713"},
      {"ten nops and more", std::string(12, '\x90'), " $YTK0716, $YTK0384 10 $YTK0579"},
      {"another instruction", "\x48\x31\xC0\xC3", " $YTK0716"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    logs.clear();
    // The clean bytes come from the file, not from memory. Each row's repair puts them back, so
    // the next row starts from an unchanged function.
    const std::string clean = FileCode("MapTestTlsCount", 20);
    Plant(Export("MapTestTlsCount"), r.bytes.data(), r.bytes.size());
    Check(true);
    ASSERT_FALSE(Lines(2).empty());
    // Only the first level 2 line is compared, because the repair adds its own after it.
    EXPECT_EQ(Lines(2).front(), "$YTK1135 ytkmaptest.dll:MapTestTlsCount (" + Ordinal("MapTestTlsCount") + ")" + r.text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Export("MapTestTlsCount")), 20), clean);
    ytktest::ExpectTextsReadWhole(Lines(-1));
  }
}

TEST_F(UserModeHooks, RedirectedExportIsReportedAndItsCallersSentBack) {
  // The export table entry of MapTestAdd now names rogue code in the header page's slack.
  uint8_t* rogue = reinterpret_cast<uint8_t*>(module) + 0x800;
  // Breakpoints fill the rogue code, so a call that reached it unpatched would stop there instead
  // of returning a value.
  const std::string stub(20, '\xCC');
  Plant(rogue, stub.data(), stub.size(), true);
  const ByteView image = file.Image();
  const uint32_t expRva = file.DirectoryRva(kPEDirExport);
  uint32_t funcs = 0, ordinalBase = 0;
  // In the export directory, offset 28 holds the RVA of the address table and offset 16 the
  // ordinal base.
  ASSERT_TRUE(image.U32(file.RvaToOffset(expRva) + 28, &funcs));
  ASSERT_TRUE(image.U32(file.RvaToOffset(expRva) + 16, &ordinalBase));
  // The address table is indexed by ordinal less the base: with base 1, ordinal 3 is entry 2. The
  // position in the name table, which Index gives, may be another number.
  const uint32_t addIndex = static_cast<uint32_t>(std::stoi(Ordinal("MapTestAdd"))) - ordinalBase;
  // The real address has to be taken before the entry is changed, since GetProcAddress returns the
  // rogue one afterwards.
  uint8_t* real = Export("MapTestAdd");
  const uint32_t rogueRva = 0x800;
  Plant(reinterpret_cast<uint8_t*>(module) + funcs + 4 * addIndex, &rogueRva, 4);
  ASSERT_EQ(Export("MapTestAdd"), rogue);

  Check(true, "MapTestAdd");
  const std::string name = "ytkmaptest.dll:MapTestAdd (" + Ordinal("MapTestAdd") + ")";
  EXPECT_EQ(Lines(2), (std::vector<std::string>{
                          "$YTK1135 " + name + " $YTK0717 ->" + Hex(reinterpret_cast<uintptr_t>(real), 6) + "->" +
                              Hex(reinterpret_cast<uintptr_t>(rogue), 6),
                          "$YTK0705 " + name + " $YTK0501"}));
  EXPECT_EQ(Xml(), (std::vector<std::string>{UmXml("MapTestAdd", reinterpret_cast<uintptr_t>(rogue), 1)}));
  // The repair overwrites the start of the rogue code with a jump to the real function, so callers
  // that already hold the rogue address are sent back too.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rogue), 14), RedirectPatchBytes(reinterpret_cast<uintptr_t>(real)));
  auto add = reinterpret_cast<int (*)(int, int)>(Export("MapTestAdd"));
  // The call goes through the patched rogue code and returns the real function's result for 2 and
  // 3.
  EXPECT_EQ(add(2, 3), 1005);

  // The jump back is already there: reported at level 1, nothing written.
  logs.clear();
  Check(true, "MapTestAdd");
  EXPECT_EQ(Lines(1).back(), "$YTK0711 " + name + " $YTK1098");
  // The redirection is still reported, so one level 2 line remains, but no repair line follows it.
  EXPECT_EQ(Lines(2).size(), 1u);
  ytktest::ExpectTextsReadWhole(Lines(-1));
}

TEST_F(UserModeHooks, FiltersChooseTheExportsExamined) {
  JumpBetween("MapTestTick", "MapTestName");
  JumpBetween("MapTestTlsCount", "MapTestName");
  struct Row {
    const char* name;
    const char* include;
    const char* exclude;
    std::vector<std::string> reported;
  } rows[] = {
      {"no lists", "", "", {"MapTestTick", "MapTestTlsCount"}},
      {"two names with blanks", " MapTestTlsCount, MapTestAdd ", "", {"MapTestTlsCount"}},
      {"a longer name in the list still passes", "xmaptesttick", "", {"MapTestTick"}},
      {"excluded in another case", "", "MAPTESTTICK", {"MapTestTlsCount"}},
  };
  // The rows run without repair, so both planted jumps stay in place and only the lists decide
  // what is reported.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ctx().XMLLogger.Clear();
    Check(false, r.include, r.exclude);
    std::vector<std::string> names;
    // Cuts out the name between FNaim=" (7 characters) and the quote before FIndx.
    for (const std::string& x : Xml()) names.push_back(x.substr(x.find("FNaim=\"") + 7, x.find("\" FIndx") - x.find("FNaim=\"") - 7));
    EXPECT_EQ(names, r.reported);
  }
}

TEST_F(UserModeHooks, OwnImportSlotIsComparedAndRestored) {
  // An import of the program from kernel32.dll that is no forwarder there.
  TPEImageLoader k32;
  ASSERT_TRUE(k32.LoadFromFile(GetSystemFolder() + "kernel32.dll"));
  TExportList k32Exports;
  ASSERT_TRUE(k32.GetExportList(k32Exports));
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  std::string fn;
  void** slot = nullptr;
  for (const char* candidate : {"GetTickCount", "GetCurrentProcessId", "IsDBCSLeadByteEx", "GetStartupInfoA", "Sleep"}) {
    for (const TExportItem& e : k32Exports) {
      // A forwarded export has no code in kernel32.dll, so its import slot would hold an address
      // in another module and could not be compared with base plus RVA.
      if (e.Name != candidate || !e.Forwarder.empty()) continue;
      void** s = FindImportSlot(GetModuleHandleA(nullptr), "kernel32.dll", candidate);
      // The slot is used only if it holds exactly the address the file predicts, so the test
      // starts from an import that nobody has changed.
      if (s && *s == reinterpret_cast<uint8_t*>(kernel32) + e.Rva) {
        fn = candidate;
        slot = s;
      }
    }
    if (slot) break;
  }
  // Which functions are imported depends on how the program was built, so finding none skips the
  // test instead of failing it.
  if (!slot) GTEST_SKIP() << "the program imports none of the candidates from kernel32.dll directly";
  void* expected = *slot;
  // A detour that still works: a jump through a cell back to the real function.
  void* detour = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  ASSERT_NE(detour, nullptr);
  // The program may call this import while the slot is hooked, so the detour must lead on to the
  // real function.
  const std::string jump = RedirectPatchBytes(reinterpret_cast<uintptr_t>(expected));
  std::memcpy(detour, jump.data(), jump.size());
  ASSERT_TRUE(WriteImportSlot(slot, detour, nullptr));

  CheckDllHooks(GetSystemFolder(), "kernel32.dll", false, fn, "");
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"$YTK0209: " + fn + " - " + Hex(reinterpret_cast<uintptr_t>(detour), 8) +
                                                "<>" + Hex(reinterpret_cast<uintptr_t>(expected), 8)}));
  // The check without repair leaves the slot as it found it.
  EXPECT_EQ(*slot, detour);
  CheckDllHooks(GetSystemFolder(), "kernel32.dll", true, fn, "");
  EXPECT_EQ(Lines(1).back(), "$YTK0051: " + fn);
  EXPECT_EQ(*slot, expected);
  ytktest::ExpectTextsReadWhole(Lines(-1));
  // Another name in the include list leaves the slot out.
  WriteImportSlot(slot, detour, nullptr);
  logs.clear();
  CheckDllHooks(GetSystemFolder(), "kernel32.dll", true, "CreateFileA", "");
  EXPECT_TRUE(Lines(2).empty());
  // The slot must point back to the real function before the detour's page is released, or the
  // next call through it would jump into freed memory.
  WriteImportSlot(slot, expected, nullptr);
  VirtualFree(detour, 0, MEM_RELEASE);
}

TEST_F(UserModeHooks, AFileWithoutAnExportTableIsNamedInItsErrorLine) {
  // A library of our own whose file, loaded and all, has its export directory cleared.
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(OwnFolder() + "ytkquiet.dll", bytes));
  const ByteView v(bytes);
  uint32_t peAt = 0;
  uint16_t magic = 0;
  ASSERT_TRUE(v.U32(0x3C, &peAt));
  ASSERT_TRUE(v.U16(peAt + 24, &magic));
  // The directory offset used below holds only for PE32+, so any other magic stops the test.
  ASSERT_EQ(magic, 0x20B);
  // The optional header starts 24 bytes after the PE signature (4 for the signature, 20 for the
  // file header), and its data directories start 112 bytes into it. Each takes 8 bytes, an RVA and
  // a size.
  const uint64_t exportDir = peAt + 24 + 112;  // the first data directory of a PE32+ optional header
  ASSERT_LE(exportDir + 8, bytes.size());
  bytes.replace(exportDir, 8, std::string(8, '\0'));
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("ytknoexports.dll"), bytes));
  CheckDllHooks(dir.Path(), "ytknoexports.dll", true, "", "");
  // The missing table gives one error line at level 10, and although repair is on, nothing is
  // reported as a hook.
  EXPECT_EQ(Lines(10), (std::vector<std::string>{" $YTK0481 ytknoexports.dll"}));
  EXPECT_TRUE(Lines(2).empty());
  ytktest::ExpectTextsReadWhole(Lines(-1));
}

// A library in a folder named outside the ANSI page is loaded by that exact name and checked,
// not refused as one that cannot be loaded.
TEST_F(UserModeHooks, ALibraryInAFolderNamedOutsideThePageIsLoadedAndChecked) {
  ytktest::TempDir dir;
  const std::wstring folder = LossyPageToWide(dir.Path()) + L"\u65E5\u672C";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(LossyPageToWide(OwnFolder() + "ytkquiet.dll").c_str(), (folder + L"\\ytkquiet.dll").c_str(), FALSE));
  // The check takes a narrow path, in which each character outside the page is written as
  // <U+XXXX>. The wide calls above created the folder under its real name, so the library is found
  // only if these marks are turned back into the characters.
  CheckDllHooks(dir.Path() + "<U+65E5><U+672C>\\", "ytkquiet.dll", false, "", "");
  EXPECT_TRUE(Lines(10).empty()) << Lines(10).front();
  EXPECT_TRUE(Lines(2).empty()) << Lines(2).front();
  EXPECT_EQ(GetModuleHandleW((folder + L"\\ytkquiet.dll").c_str()), nullptr);  // loaded for the check only
}

}  // namespace
}  // namespace ytk
