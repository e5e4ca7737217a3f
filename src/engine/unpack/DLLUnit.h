// Mapping a 64-bit (PE32+) dynamic-link library image straight from memory: sections,
// relocations, imports, the exception table, TLS callbacks, page protection, the entry call and
// the binding of named exports. Only an image whose SHA-1 digest the program trusts is mapped:
// the code comes from a database file and runs with the program's rights.
//
// The mapped library gets no thread notifications and no implicit TLS slot of its own, so it
// must not use __declspec(thread) data (the mingw-w64 compilers keep thread_local data in
// TlsAlloc slots, which works). Its own C++ exceptions work: the exception table is registered.
//
// Declared in a namespace of their own: the PE loader of the core owns the name TImportItem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/pe/qPEHeaders.h"

namespace ytk::dllunit {

// One entry point to bind: the export name (compared case-sensitively) and the procedure
// variable that receives its address.
struct TImportItem {
  std::string Name;
  void** ProcVar = nullptr;
};
using TImportArray = std::vector<TImportItem>;

// A mapped image.
struct TLibInfo {
  void* ImageBase = nullptr;  // nullptr: nothing mapped
  void* EntryProc = nullptr;  // nullptr when the image has none or its attach call failed
  std::vector<std::string> UsedLibraries;  // loaded for the imports, each once
  // Bookkeeping of the platform side, released by UnmapCodeLibrary.
  std::vector<void*> Modules;             // the handles of UsedLibraries, same order
  std::vector<uintptr_t> TlsCallbacks;    // called with attach before the entry, detach after
  void* FunctionTable = nullptr;          // the registered exception table
  bool Attached = false;
};

// Maps Image (the library's file bytes) and binds Imports from its exports. False, with a log
// line, when the digest is not trusted (unless TrustedOrigin: the image came with a verified
// update), the image is not a well-formed PE32+ library (a 32-bit
// image included), an imported library or function cannot be found, or the entry call answers
// False; nothing stays mapped or bound then.
bool MapCodeLibrary(ByteView image, const TImportArray& imports, TLibInfo& info, bool trustedOrigin = false);
// Detaches, unregisters, frees the libraries loaded for the imports and releases the image.
// Info is emptied. True.
bool UnmapCodeLibrary(TLibInfo& info);

// ---- The digest rule ----
// 40 upper-case hexadecimal digits.
std::string CodeLibDigest(ByteView image);
// The digests of the libraries the program agrees to map; by default the one of the library
// this build made (none in a build without it). Process-wide; set before the engine threads run.
void SetTrustedCodeLibDigests(std::vector<std::string> digests);
std::vector<std::string> TrustedCodeLibDigests();
std::string BuiltCodeLibDigest();
bool IsTrustedCodeLib(ByteView image);

// ---- The image, read from bytes ----
// Only the image's own database can be trusted to be sane, and even that is checked: every
// offset and count below is bounded before it is used.
constexpr uint64_t kMaxCodeLibImageBytes = 64ull << 20;  // the RAR library is a few MiB
constexpr uint16_t kMaxImageSections = 96;                // the Windows loader's own limit
constexpr uint32_t kMaxImportLibraries = 1024;
constexpr uint32_t kMaxImportThunks = 65536;
constexpr uint32_t kMaxExportNames = 65536;
constexpr uint32_t kMaxTlsCallbacks = 64;
constexpr size_t kMaxImportNameChars = 4096;
constexpr uint32_t kPageBytes = 4096;

// The headers as the core reader gives them, with the section table checked for mapping.
struct TImageLayout : TPEHeaders {
  std::vector<TPESection> Sections;
};

// Headers and section table of a PE32+ x86-64 library, checked: sections page-aligned, in
// order, inside the image and (their file data) inside the file; the directories used inside
// the image; the entry point inside an executable section. False with Why otherwise.
bool ParseImageLayout(ByteView file, TImageLayout* layout, std::string* why);
// Copies the headers and every section's file data to their places in Image, which holds
// SizeOfImage bytes, all zero.
void CopyImageSections(ByteView file, const TImageLayout& layout, uint8_t* image);

// Adds Delta to every DIR64 target of the relocation blocks; type 0 is padding. Another type,
// a block shorter than its 8-byte header or running past the directory, or a target outside
// the image: False with Why (the image may be changed in part then).
bool ApplyRelocations(uint8_t* image, uint64_t size, TPEDataDir dir, uint64_t delta, std::string* why);

struct TImportThunk {
  bool ByOrdinal = false;
  uint16_t Ordinal = 0;
  std::string Name;
  uint32_t IatRva = 0;  // where the address goes (the descriptor's FirstThunk list)
};
struct TImportLibrary {
  std::string Name;
  std::vector<TImportThunk> Thunks;
};
// The import descriptors up to the one whose Name is 0. Names come from the OriginalFirstThunk
// list (the FirstThunk list when there is none); addresses always go to the FirstThunk list,
// which is what the code calls through, bound or not.
bool ReadImports(ByteView image, TPEDataDir dir, std::vector<TImportLibrary>* libs, std::string* why);

struct TExportName {
  std::string Name;
  uint32_t Rva = 0;
  std::string Forwarder;  // "library.function" or "library.#123" when the export is forwarded
};
bool ReadExports(ByteView image, TPEDataDir dir, std::vector<TExportName>* names, std::string* why);
// "lib.func" -> lib, func; "lib.#123" -> lib, ordinal 123. The last dot separates them.
bool ParseForwarder(const std::string& text, std::string* library, std::string* function, bool* byOrdinal,
                    uint16_t* ordinal);

// The callbacks of the TLS directory (addresses already relocated for Base) as RVAs, each
// inside an executable section.
bool ReadTlsCallbacks(ByteView image, const TImageLayout& layout, uint64_t base, std::vector<uint32_t>* rvas,
                      std::string* why);
// The number of 12-byte function entries of the exception directory.
bool ReadExceptionTable(ByteView image, TPEDataDir dir, uint32_t* count, std::string* why);

// Windows page protection for section characteristics. Write-copy is not valid for private
// memory, so writable sections get read-write.
constexpr uint32_t kPageNoAccess = 0x01;
constexpr uint32_t kPageReadOnly = 0x02;
constexpr uint32_t kPageReadWrite = 0x04;
constexpr uint32_t kPageExecute = 0x10;
constexpr uint32_t kPageExecuteRead = 0x20;
constexpr uint32_t kPageExecuteReadWrite = 0x40;
constexpr uint32_t kPageNoCache = 0x200;
uint32_t SectionProtection(uint32_t characteristics);

}  // namespace ytk::dllunit
