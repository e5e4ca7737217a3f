// Windows side of the in-memory mapper: memory, libraries, the exception table and the calls
// into the mapped image.
#include <windows.h>

#include <cstring>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/unpack/DLLUnit.h"

namespace ytk::dllunit {

namespace {

using TEntryProc = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
using TTlsCallback = VOID(NTAPI*)(PVOID, DWORD, PVOID);

void Refuse(const std::string& why) { AddToLog("$YTK3725 " + why, kLogError); }

// A forwarder names "lib" where an import descriptor names "lib.dll": the same library.
std::string WithDllExtension(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name + ".dll" : name;
}

// The module for Name: the one loaded earlier for this image, or a newly loaded one.
HMODULE UseLibrary(TLibInfo& info, const std::string& name, std::string* why) {
  for (size_t i = 0; i < info.UsedLibraries.size(); ++i)
    if (SameText(WithDllExtension(info.UsedLibraries[i]), WithDllExtension(name))) return static_cast<HMODULE>(info.Modules[i]);
  // By the process's search order, which the program's start limits to the system folder.
  HMODULE m = LoadLibraryA(name.c_str());
  if (!m) {
    *why = "$YTK4181 " + name;
    return nullptr;
  }
  info.UsedLibraries.push_back(name);
  info.Modules.push_back(m);
  return m;
}

FARPROC Resolve(HMODULE m, bool byOrdinal, uint16_t ordinal, const std::string& name) {
  return byOrdinal ? GetProcAddress(m, MAKEINTRESOURCEA(ordinal)) : GetProcAddress(m, name.c_str());
}

void CallTls(const TLibInfo& info, DWORD reason) {
  for (uintptr_t cb : info.TlsCallbacks) reinterpret_cast<TTlsCallback>(cb)(info.ImageBase, reason, nullptr);
}

// Everything before the entry call; False with Why.
bool Prepare(ByteView file, const TImageLayout& l, uint8_t* base, TLibInfo& info, std::string* why) {
  CopyImageSections(file, l, base);
  ByteView image(base, l.SizeOfImage);
  const uint64_t delta = reinterpret_cast<uint64_t>(base) - l.ImageBase;
  if (delta != 0) {
    if (l.Dirs[kPEDirBaseReloc].Rva == 0) {
      *why = "$YTK4183";
      return false;
    }
    if (!ApplyRelocations(base, l.SizeOfImage, l.Dirs[kPEDirBaseReloc], delta, why)) return false;
  }
  if (l.Dirs[kPEDirImport].Rva) {
    std::vector<TImportLibrary> libs;
    if (!ReadImports(image, l.Dirs[kPEDirImport], &libs, why)) return false;
    for (const TImportLibrary& lib : libs) {
      HMODULE m = UseLibrary(info, lib.Name, why);
      if (!m) return false;
      for (const TImportThunk& t : lib.Thunks) {
        FARPROC p = Resolve(m, t.ByOrdinal, t.Ordinal, t.Name);
        // A missing import would leave a null address for the code to call.
        if (!p) {
          *why = "$YTK4182 " + lib.Name + " " + (t.ByOrdinal ? "#" + std::to_string(t.Ordinal) : t.Name);
          return false;
        }
        uint64_t a = reinterpret_cast<uint64_t>(p);
        std::memcpy(base + t.IatRva, &a, 8);
      }
    }
  }
  uint32_t functions = 0;
  if (!ReadExceptionTable(image, l.Dirs[kPEDirException], &functions, why)) return false;
  std::vector<uint32_t> tls;
  if (!ReadTlsCallbacks(image, l, reinterpret_cast<uint64_t>(base), &tls, why)) return false;
  for (uint32_t rva : tls) info.TlsCallbacks.push_back(reinterpret_cast<uintptr_t>(base + rva));

  DWORD old = 0;
  if (!VirtualProtect(base, l.SizeOfHeaders, PAGE_READONLY, &old)) {
    *why = "$YTK4184";
    return false;
  }
  for (const TPESection& s : l.Sections) {
    uint32_t size = s.VirtualSize ? s.VirtualSize : s.SizeOfRawData;
    if (size && !VirtualProtect(base + s.VirtualAddress, size, SectionProtection(s.Characteristics), &old)) {
      *why = "$YTK4185";
      return false;
    }
  }
  FlushInstructionCache(GetCurrentProcess(), base, l.SizeOfImage);
  if (functions) {
    auto* table = reinterpret_cast<PRUNTIME_FUNCTION>(base + l.Dirs[kPEDirException].Rva);
    if (!RtlAddFunctionTable(table, functions, reinterpret_cast<DWORD64>(base))) {
      *why = "$YTK4186";
      return false;
    }
    info.FunctionTable = table;
  }
  return true;
}

void* ExportAddress(TLibInfo& info, uint8_t* base, const TExportName& e, std::string* why) {
  if (e.Forwarder.empty()) return base + e.Rva;
  std::string lib, func;
  bool byOrdinal = false;
  uint16_t ordinal = 0;
  if (!ParseForwarder(e.Forwarder, &lib, &func, &byOrdinal, &ordinal)) {
    *why = "$YTK4187 " + e.Name + " " + e.Forwarder;
    return nullptr;
  }
  HMODULE m = UseLibrary(info, lib, why);
  if (!m) return nullptr;
  FARPROC p = Resolve(m, byOrdinal, ordinal, func);
  if (!p) *why = "$YTK4188 " + e.Name + " " + e.Forwarder;
  return reinterpret_cast<void*>(p);
}

}  // namespace

bool MapCodeLibrary(ByteView file, const TImportArray& imports, TLibInfo& info, bool trustedOrigin) {
  info = TLibInfo();
  if (!trustedOrigin && !IsTrustedCodeLib(file)) {
    Refuse("$YTK4189 " + CodeLibDigest(file));
    return false;
  }
  TImageLayout l;
  std::string why;
  if (!ParseImageLayout(file, &l, &why)) {
    Refuse(why);
    return false;
  }
  auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, l.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!base) {
    Refuse("$YTK4133 " + std::to_string(l.SizeOfImage));
    return false;
  }
  info.ImageBase = base;
  if (!Prepare(file, l, base, info, &why)) {
    UnmapCodeLibrary(info);
    Refuse(why);
    return false;
  }
  info.Attached = true;
  CallTls(info, DLL_PROCESS_ATTACH);
  if (l.EntryPoint) {
    auto entry = reinterpret_cast<TEntryProc>(base + l.EntryPoint);
    info.EntryProc = reinterpret_cast<void*>(entry);
    if (!entry(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr)) {
      info.EntryProc = nullptr;
      UnmapCodeLibrary(info);
      Refuse("$YTK4190");
      return false;
    }
  }
  if (l.Dirs[kPEDirExport].Rva) {
    std::vector<TExportName> names;
    if (!ReadExports(ByteView(base, l.SizeOfImage), l.Dirs[kPEDirExport], &names, &why)) {
      AddToLog("$YTK3726 " + why, kLogError);
      return true;  // mapped and attached, nothing bound
    }
    for (const TExportName& e : names) {
      for (const TImportItem& item : imports) {
        if (item.Name != e.Name || !item.ProcVar) continue;
        void* p = ExportAddress(info, base, e, &why);
        if (!p) AddToLog("$YTK3727 " + why, kLogError);
        *item.ProcVar = p;
      }
    }
  }
  return true;
}

bool UnmapCodeLibrary(TLibInfo& info) {
  if (info.ImageBase) {
    if (info.Attached) {
      if (info.EntryProc)
        reinterpret_cast<TEntryProc>(info.EntryProc)(static_cast<HINSTANCE>(info.ImageBase), DLL_PROCESS_DETACH, nullptr);
      CallTls(info, DLL_PROCESS_DETACH);
    }
    if (info.FunctionTable) RtlDeleteFunctionTable(static_cast<PRUNTIME_FUNCTION>(info.FunctionTable));
    for (void* m : info.Modules) FreeLibrary(static_cast<HMODULE>(m));
    VirtualFree(info.ImageBase, 0, MEM_RELEASE);
  }
  info = TLibInfo();
  return true;
}

}  // namespace ytk::dllunit
