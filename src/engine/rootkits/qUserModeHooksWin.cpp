// The user-mode hook search over the DLLs loaded in the program's own process.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "core/runtime/ByteView.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/unpack/DLLUnit.h"
#include "engine/rootkits/qRootkitCommon.h"
#include "engine/rootkits/qUserModeHooks.h"

namespace ytk {

namespace {

// Export directory fields.
constexpr uint64_t kExpBase = 16;
constexpr uint64_t kExpNumberOfNames = 24;
constexpr uint64_t kExpAddressOfFunctions = 28;
constexpr uint64_t kExpAddressOfNames = 32;
constexpr uint64_t kExpAddressOfNameOrdinals = 36;
constexpr uint64_t kExportDirBytes = 40;
// An ordinal is a 16-bit index: more names can only repeat ordinals.
constexpr uint32_t kMaxExportNames = 65536;
// A name with no terminating zero within this many bytes is refused by ViewName.
constexpr uint64_t kMaxNameBytes = 4096;
// The headers of a loaded module lie in its first page.
constexpr uint64_t kHeaderBytes = 4096;
// Bytes of the redirect patch: the jump through the cell and the cell.
constexpr uint32_t kRedirectPatchBytes = 14;
// Equality over these first bytes decides that a function is unchanged. The rest of the 20 bytes
// serves to describe and restore it.
constexpr uint32_t kSameHeadBytes = 8;

// The kernel32 functions whose own-process import slot the redirect repair also puts back.
const char* const kSlotFunctions[] = {"createfilea", "_lcreat", "_lopen", "openfile", "loadlibrarya", "loadlibraryexa"};

// The own process's memory, read without faulting on an unmapped page.
bool ReadOwn(uint64_t address, void* dest, size_t n) {
  // A partial read counts as a failure, so callers never work on a half-filled buffer.
  SIZE_T got = 0;
  return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), dest, n, &got) && got == n;
}

bool WriteOwn(uint64_t address, const void* data, size_t n) {
  SIZE_T written = 0;
  const bool ok = WriteProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(address), data, n, &written) &&
                  written == n;
  // The bytes written may be code, and the processor must not go on running instructions it
  // fetched before the change.
  if (ok) FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(address), n);
  return ok;
}

// A zero-terminated text inside a view.
bool ViewName(ByteView v, uint64_t off, std::string& out) {
  // On false the text may be empty or cut short, so it may be used only after true.
  out.clear();
  for (uint64_t i = 0; i < kMaxNameBytes; ++i) {
    uint8_t c = 0;
    if (!v.U8(off + i, &c)) return false;
    if (c == 0) return true;
    out.push_back(static_cast<char>(c));
  }
  return false;
}

// The index is the position in the export name table, not the ordinal the log lines show. Type 1
// marks a redirected function, type 2 modified code.
std::string UmXml(const std::string& dll, const std::string& name, uint32_t index, uint64_t hookPtr, int type) {
  return "<ITEM " + XmlAttr("DLL", dll) + "  " + XmlAttr("FNaim", name) + " " + XmlAttr("FIndx", std::to_string(index)) +
         " " + XmlAttr("HookPtr", HexText(hookPtr, 6)) + " " + XmlAttr("HookType", std::to_string(type)) + " />";
}

void RepairRedirect(const std::string& dllName, const std::string& name, const std::string& ordinal, uint64_t live,
                    uint64_t real) {
  // The patch goes to the address GetProcAddress answered, not to the export itself. Callers that
  // already hold that address then land in the real function as well.
  const std::string patch = RedirectPatchBytes(real);
  if (!WriteOwn(live, patch.data(), patch.size())) {
    AddToLog(" >>> $YTK0340 " + name + " - $YTK0678", 10);
  } else {
    AddToLog("$YTK0705 " + dllName + ":" + name + " (" + ordinal + ") $YTK0501", 2);
  }
  // The slot repair below runs for kernel32 even when the patch could not be written, since it
  // doesn't depend on it.
  if (AnsiLowerCase(dllName) != "kernel32.dll") return;
  const std::string lower = AnsiLowerCase(name);
  for (const char* f : kSlotFunctions) {
    if (lower != f) continue;
    // There is no slot when the program doesn't import the function by name, and then nothing is
    // written.
    void** slot = FindImportSlot(GetModuleHandleA(nullptr), dllName, name);
    if (slot && WriteImportSlot(slot, reinterpret_cast<void*>(real), nullptr))
      AddToLog(" >>> $YTK1133 " + name + (lower == "loadlibraryexa" ? " - $YTK0796 !!)" : " - $YTK0796  !!)"), 2);
  }
}

// The file bytes must come from the image already relocated to the load address, or the restored
// code would hold addresses for another base.
void RepairModified(const std::string& name, uint64_t live, const uint8_t* file, const uint8_t* now) {
  // Only the bytes that differ are written: the span from the first to the last difference.
  uint32_t first = 0, last = kUserCodeBytes - 1;
  while (first < kUserCodeBytes && file[first] == now[first]) ++first;
  while (last > first && file[last] == now[last]) --last;
  if (first == kUserCodeBytes) return;
  // If bytes 0 to 4 were replaced by a jump, first is 0, last is 4 and five bytes are written.
  // Equal bytes between two differences are rewritten too, with no effect.
  const size_t n = last - first + 1;
  if (WriteOwn(live + first, file + first, n)) {
    AddToLog(" >>> $YTK0343 " + name + " $YTK0501", 2);
    return;
  }
  AddToLog(" >>> $YTK0343 " + name + " - $YTK0682", 2);
  size_t written = 0;
  // Second attempt by another way of writing, made only after the ordinary write has failed and
  // been logged.
  if (HookProofWriteMemory(GetCurrentProcess(), reinterpret_cast<void*>(live + first), file + first, &written, n))
    AddToLog(" >>>> $YTK0343 " + name + " - $YTK0502)", 2);
}

// The export walk of CheckDllHooks; false when live code could not be read, which ends the DLL.
bool CheckExports(const TPEImageLoader& image, const std::string& dllName, uintptr_t module, bool repair,
                  const std::string& include, const std::string& exclude) {
  const uint32_t expRva = image.DirectoryRva(kPEDirExport);
  const uint32_t expSize = image.DirectorySize(kPEDirExport);
  // The directory is read through this bounded view, so a damaged table ends in a failed read
  // instead of an access outside the file.
  const ByteView block = image.Image().Sub(image.RvaToOffset(expRva), expSize);
  uint32_t base = 0, numNames = 0, funcs = 0, names = 0, ords = 0;
  // Too short for the directory's fixed fields means no exports to walk. That is no read error, so
  // the answer is true and the caller goes on to the imports.
  if (block.size() < kExportDirBytes) return true;
  block.U32(kExpBase, &base);
  block.U32(kExpNumberOfNames, &numNames);
  block.U32(kExpAddressOfFunctions, &funcs);
  block.U32(kExpAddressOfNames, &names);
  block.U32(kExpAddressOfNameOrdinals, &ords);
  if (numNames > kMaxExportNames) numNames = kMaxExportNames;
  // Offsets inside the block; an array outside it gives no entries (64-bit, so none wraps).
  const auto rel = [&](uint32_t rva) { return rva >= expRva ? uint64_t{rva} - expRva : ~0ull; };
  for (uint32_t i = 0; i < numNames; ++i) {
    uint32_t nameRva = 0, funcRva = 0;
    uint16_t ordIndex = 0;
    // The entries lie one after another, so once one can't be read the later ones can't either and
    // the walk ends.
    if (!block.U32(rel(names) + 4ull * i, &nameRva)) break;
    // The unsigned difference also rejects names below the directory: with the directory at
    // 0x5000, a name at 0x4FF0 gives 0xFFFFFFF0, far above the size.
    if (static_cast<uint32_t>(nameRva - expRva) > expSize) continue;
    std::string name;
    if (!ViewName(block, nameRva - expRva, name) || !ExportPasses(name, include, exclude)) continue;
    // The name's position leads to an index, and the index to the function's address. The three
    // tables can't be read with one common index, because names are sorted apart from functions.
    if (!block.U16(rel(ords) + 2ull * i, &ordIndex) || !block.U32(rel(funcs) + 4ull * ordIndex, &funcRva)) continue;
    // The index starts at zero and the public ordinal at the base: index 5 with base 1 is shown as
    // 6.
    const std::string ordinal = std::to_string(static_cast<uint16_t>(ordIndex + base));
    // This is the address a caller in this process would get. It is compared below with the one
    // the export table gives.
    const uint64_t live = reinterpret_cast<uintptr_t>(GetProcAddress(reinterpret_cast<HMODULE>(module), name.c_str()));
    if (!live) continue;
    // Exported data changes as the DLL runs, and a forwarder is text: neither is code.
    const int section = image.FindSectionByRva(funcRva);
    if (section < 0 || !(image.Sections()[section].Characteristics & kSectionMemExecute)) continue;
    const uint64_t off = image.RvaToOffset(funcRva);
    // Null when fewer than 20 bytes of the file follow the offset. Such a function has nothing to
    // be compared with and is passed over.
    const uint8_t* file = off ? image.Image().Need(off, kUserCodeBytes) : nullptr;
    if (!file) continue;
    uint8_t now[kUserCodeBytes];
    if (!ReadOwn(live, now, sizeof now)) {
      AddToDebugLog("Error:" + dllName + ":" + name + " cannot be read at " + HexText(live, 8));
      return false;
    }
    // The bytes are compared before the addresses, so both findings below concern functions whose
    // live start differs from the file.
    if (file[0] == 0 || now[1] == 0 || std::memcmp(file, now, kSameHeadBytes) == 0) continue;
    const std::string head = "$YTK1135 " + dllName + ":" + name + " (" + ordinal + ")";
    const uint64_t real = module + funcRva;
    // With the module at 0x180000000 and a function at 0x1200, anything but 0x180001200 is a
    // redirect. An address below the module wraps to a huge difference and counts as one too.
    if (funcRva != live - module) {
      AddToLog(head + " $YTK0717 ->" + HexText(real, 6) + "->" + HexText(live, 6), 2);
      RootkitXml().AddLine("RK_UM", UmXml(dllName, name, i, live, 1));
      const std::string patch = RedirectPatchBytes(real);
      char was[kRedirectPatchBytes] = {};
      // A repair leaves GetProcAddress answering the same address, so a later search meets the
      // redirect again. Finding the patch there shows it was already dealt with, and it is not
      // written twice.
      if (ReadOwn(live, was, sizeof was) && std::string(was, sizeof was) == patch)
        AddToLog("$YTK0711 " + dllName + ":" + name + " (" + ordinal + ") $YTK1098", 1);
      else if (repair)
        RepairRedirect(dllName, name, ordinal, live, real);
      // The live bytes were read at the redirect's address, not at the function's own, so they
      // can't be used to judge or restore its code.
      continue;
    }
    const std::string line = DescribeModifiedCode(now, live, head, [](uint64_t cell, uint64_t* value) {
      return ReadOwn(cell, value, sizeof *value);
    });
    // An empty description only leaves out the log line. The XML entry and the repair below still
    // follow.
    if (!line.empty()) AddToLog(line, 2);
    RootkitXml().AddLine("RK_UM", UmXml(dllName, name, i, live, 2));
    if (repair) RepairModified(name, live, file, now);
  }
  return true;
}

}  // namespace

void CheckOwnImports(void* ownBase, const std::string& dllName, bool repair, const std::string& excludeExports,
                     const std::string& includeExports, const TPEImageLoader& exportImage, void* dllBase) {
  TExportList exportList;
  exportImage.GetExportList(exportList);
  // The values point into exportList, which must stay alive and unchanged while the map is used.
  // Of names that differ only in case, the first is kept.
  std::map<std::string, const TExportItem*> exports;
  for (const TExportItem& e : exportList) exports.emplace(AnsiLowerCase(e.Name), &e);
  MODULEINFO info{};
  if (!GetModuleInformation(GetCurrentProcess(), static_cast<HMODULE>(ownBase), &info, sizeof info)) {
    AddToDebugLog("Creck IAT error: no module information [1]");
    return;
  }
  // The view ends at the module's size in memory, which bounds the reads of names and slots below.
  const ByteView image(ownBase, info.SizeOfImage);
  TPEImageLoader headers;
  // Only the directory entries are needed from the headers. The smaller of the two sizes is taken
  // so that a module shorter than a page isn't read past its end.
  if (!headers.LoadFromMemory(ownBase, std::min<uint64_t>(kHeaderBytes, image.size()))) {
    AddToDebugLog("RK - no PE sign");
    return;
  }
  const TPEDataDir dir{headers.DirectoryRva(kPEDirImport), headers.DirectorySize(kPEDirImport)};
  if (dir.Rva == 0) {
    AddToDebugLog("RK - IDEI not found");
    return;
  }
  // The loaded image's lookup tables name every slot, also beside imports by ordinal.
  std::vector<dllunit::TImportLibrary> libs;
  std::string why;
  if (!dllunit::ReadImports(image, dir, &libs, &why)) {
    AddToDebugLog("Creck IAT error: " + why + " [2]");
    return;
  }
  const uint64_t base = reinterpret_cast<uintptr_t>(ownBase);
  for (const dllunit::TImportLibrary& lib : libs) {
    // The walk goes on after a match, so a second import entry for the same DLL is checked as
    // well.
    if (!SameText(Trim(lib.Name), dllName)) continue;
    for (const dllunit::TImportThunk& t : lib.Thunks) {
      uint64_t slot = 0;
      // An import by ordinal has no name to look up in the export map, so it is left alone.
      if (t.ByOrdinal || !ExportPasses(t.Name, includeExports, excludeExports) || !image.U64(t.IatRva, &slot)) continue;
      const auto it = exports.find(AnsiLowerCase(t.Name));
      // A forwarded export's slot holds the function it forwards to.
      if (it == exports.end() || !it->second->Forwarder.empty()) continue;
      const uint64_t expected = reinterpret_cast<uintptr_t>(dllBase) + it->second->Rva;
      // With the DLL at 0x180000000 and the export at 0x1200, the slot must hold 0x180001200. A
      // difference is logged with or without repair.
      if (slot == expected) continue;
      AddToLog("$YTK0209: " + t.Name + " - " + HexText(slot, 8) + "<>" + HexText(expected, 8), 2);
      if (repair && WriteImportSlot(reinterpret_cast<void**>(base + t.IatRva), reinterpret_cast<void*>(expected), nullptr))
        AddToLog("$YTK0051: " + t.Name, 1);
    }
  }
}

void CheckDllHooks(const std::string& folder, const std::string& dllName, bool repair,
                   const std::string& includeExports, const std::string& excludeExports) {
  // Both lists are prepared once here, as CheckExports and CheckOwnImports take them in that form.
  const std::string include = PrepareExportFilter(includeExports);
  const std::string exclude = PrepareExportFilter(excludeExports);
  const std::string path = folder + dllName;
  TPEImageLoader image;
  image.LoadFromFile(path);
  // By the exact name: a folder named outside the ANSI page still holds its own library.
  const std::wstring widePath = NameToWide(path);
  // This lookup doesn't raise the module's reference count, whereas LoadLibraryW does. Hence only
  // a module loaded here is freed at the end.
  HMODULE module = GetModuleHandleW(widePath.c_str());
  bool loadedHere = false;
  if (!module) {
    module = LoadLibraryW(widePath.c_str());
    loadedHere = module != nullptr;
  }
  if (!module) {
    AddToLog(" $YTK0479 " + dllName, 10);
    return;
  }
  const uintptr_t moduleBase = reinterpret_cast<uintptr_t>(module);
  // Must come before the comparison: code holding absolute addresses would otherwise differ from
  // the live code without any hook.
  image.Relocate(moduleBase);
  const uint32_t expRva = image.DirectoryRva(kPEDirExport);
  const int section = expRva ? image.FindSectionByRva(expRva) : -1;
  if (image.DirectorySize(kPEDirExport) == 0 || expRva == 0) {
    AddToLog(" $YTK0481 " + dllName, 10);
  } else if (section < 0) {
    AddToLog(" $YTK0480 " + dllName, 10);
  } else {
    AddToLog(" $YTK0054 " + dllName + ", $YTK1056 " + image.Sections()[section].Name, 1);
    // When live code could not be read, the import check is left out for this DLL.
    if (!CheckExports(image, dllName, moduleBase, repair, include, exclude))
      AddToLog("$YTK0642 " + dllName, 10);
    else
      CheckOwnImports(GetModuleHandleA(nullptr), dllName, repair, exclude, include, image, module);
  }
  // Comes last, because the checks above read the module's memory and releasing it may unmap the
  // DLL.
  if (loadedHere) FreeLibrary(module);
}

}  // namespace ytk
