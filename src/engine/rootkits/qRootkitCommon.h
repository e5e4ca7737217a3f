// What the rootkit checks share: the kernel and file facts they read through one seam (the
// running system in production, a fake in tests), the found-threats entries of kind 4, the XML
// sections of the system-check report and the address texts of their log lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/qHex.h"  // HexText, the address texts
#include "core/system/qKernelMode.h"
#include "core/files/qWorkFile.h"

namespace ytk {

class TXMLLogger;

// IMAGE_SCN_MEM_EXECUTE: only the bytes of such a section are code that a hook can change.
constexpr uint32_t kSectionMemExecute = 0x20000000;

// Found-threats kind of every rootkit finding.
constexpr int32_t kRootkitThreatKind = 4;

// The kernel as the system lists it, and the file facts the checks need of the files they name.
class IKernelInfo {
 public:
  virtual ~IKernelInfo() = default;
  // The loaded kernel modules (class 11), the kernel first; false when the query failed.
  virtual bool Modules(std::vector<TKernelModule>& list) = 0;
  // System-service numbers of the system folder's ntdll.dll.
  virtual bool Syscalls(TSyscallList& list) = 0;
  // At least 1.
  virtual uint32_t ProcessorCount() = 0;
  // The process's processor binding, and a new one; false when it cannot be set.
  virtual uint64_t AffinityMask() = 0;
  virtual bool SetAffinityMask(uint64_t mask) = 0;
  // ResolveFileFromCommand of a module path or command text.
  virtual std::string ResolveFile(const std::string& text, const std::string& defaultExt) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  // With its closing "\".
  virtual std::string SystemFolder() = 0;
  // The known-files check with the catalogue step allowed: 0 trusted.
  virtual int32_t CheckFile(const std::string& fileName) = 0;
  // A copy through the raw volume, for a kernel file the system holds open.
  virtual bool DirectCopyFile(const std::string& source, TWorkFile& target) = 0;
  // FileInfoXmlAttrs(File, true): blank-separated, escaped attributes; empty for no file.
  virtual std::string FileXmlAttrs(const std::string& fileName) = 0;
};

// The process-wide seam: the running system on Windows; natively one that knows no kernel and
// no file. Set answers the previous override; null restores the default.
IKernelInfo& KernelInfo();
IKernelInfo* SetKernelInfo(IKernelInfo* info);

// Adds the file to the thread's found-threats list with kind 4 (nothing for a blank name).
void AddRootkitThreat(const std::string& file, const std::string& descr);

// The thread's XML sections, made on first use.
TXMLLogger& RootkitXml();
// Name="Value" with the value escaped.
std::string XmlAttr(std::string_view name, std::string_view value);

// The first module's base and size, and the module whose open range holds an address; the list
// is read once per call of a check.
struct TKernelSnapshot {
  std::vector<TKernelModule> Modules;
  uint64_t Base = 0;
  uint32_t Size = 0;
  bool Read(IKernelInfo& info);
  // Strictly inside (Base, Base + Size).
  bool InKernel(uint64_t address) const { return address > Base && address - Base < Size; }
  std::string ModuleByAddress(uint64_t address) const { return KernelModuleByAddress(Modules, address); }
};

}  // namespace ytk
