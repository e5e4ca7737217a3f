// The kernel-mode hook search over the main driver and the kernel's file.
#include "engine/rootkits/qKernelHooks.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/files/qDirectFileCopy.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "core/report/qXMLLogger.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/drivers/qDriverChannel.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/qAVKernel.h"
#include "engine/rootkits/qRootkitCommon.h"

namespace ytk {

// Both counters are set by Run after the service and export passes, so a search that ends earlier
// leaves the previous values standing. The SYSENTER reset and the callback patch come later and
// are counted in neither.
int32_t KernelRepairCount = 0;
int32_t KernelHookCount = 0;

namespace {

// Bytes of a routine compared, and the part of them written back.
constexpr uint32_t kCodeBytes = 20;
constexpr uint32_t kRepairBytes = 15;
// Only a difference within the first bytes is judged, and repaired when it starts before this.
constexpr uint32_t kJudgedBytes = 15;
// Used by the service pass alone: a routine whose first changed byte is 0, 1 or 2 is written back,
// one that first differs at byte 3 is just reported.
constexpr uint32_t kRepairableFirst = 3;
// Opcode E9 and a 32-bit displacement, which the processor counts from the end of the instruction;
// hence this length enters both the building and the decoding of a jump.
constexpr uint32_t kNearJumpBytes = 5;
// Fewer services than this is no service table.
constexpr uint32_t kMinServiceCount = 50;
// Below this, the kernel base is no address.
constexpr uint64_t kMinKernelBase = 1000;
// An export whose code lies this close to the file's start is header data.
constexpr uint64_t kMinExportOffset = 1000;
// The file's table is counted up to this many times the live count.
constexpr uint32_t kTableCountFactor = 5;
// The registry-callback dispatcher: read this much, patch the first six bytes.
constexpr uint32_t kCallbackReadBytes = 19;
constexpr uint32_t kCallbackPatchBytes = 6;
// The dispatcher's search stops this far before the end of "PAGE".
constexpr uint64_t kCallbackSearchTail = 50;
constexpr uint32_t kGateBytes = 8;
// Affinity masks are 64 bits wide here, so the shift by processor number minus one must not pass
// 63.
constexpr uint32_t kMaxProcessors = 64;

const uint8_t kSysenterPattern[] = {0x68, 0, 0, 0, 0, 0x68, 0x76, 0x01, 0x00, 0x00, 0xE8};
// False marks a byte that may hold anything. Those four bytes are the pushed address
// FindSysenterHandler wants, so their zeros in the pattern are placeholders. Both arrays must keep
// the same length.
const bool kSysenterMask[] = {true, false, false, false, false, true, true, true, true, true, true};
const uint8_t kCallbackPattern[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x14,
                                    0x83, 0x65, 0xFC, 0x00, 0x53, 0x56, 0x57, 0xBB};
// Five bytes, one fewer than the patch length; CallbackPatch fills the sixth from the live code.
const uint8_t kCallbackNeutral[] = {0x33, 0xC0, 0xC2, 0x08, 0x00};  // xor eax, eax; ret 8

// Low byte first, as x86 stores operands: 0x80501234 gives 34 12 50 80. The result goes into
// search patterns and patches, and may hold zero bytes, so it must stay a sized string.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// First position at or after From (and before Limit) where Pattern lies wholly inside the view.
uint64_t FindBytes(ByteView v, uint64_t from, uint64_t limit, std::string_view pattern) {
  // Without the size test the unsigned subtraction below would wrap for a view shorter than the
  // pattern. All ones means not found, because 0 is a valid position.
  if (pattern.empty() || v.size() < pattern.size()) return ~0ull;
  const uint64_t last = v.size() - pattern.size();
  for (uint64_t p = from; p <= last && p < limit; ++p)
    if (std::memcmp(v.data() + p, pattern.data(), pattern.size()) == 0) return p;
  return ~0ull;
}

std::string Hex2(uint64_t v) { return HexText(v, 2); }
std::string Hex6(uint64_t v) { return HexText(v, 6); }
std::string Hex8(uint64_t v) { return HexText(v, 8); }

void AddXml(std::string_view section, const std::string& text) { RootkitXml().AddLine(section, text); }

// The module text of a finding at Address: the resolved file and ", $YTK0232" when trusted.
struct TModuleHit {
  std::string File;
  bool Trusted = false;
};
// An address in no listed module gives an empty File, which callers report as a hook without a
// known owner and do not add to the threats.
TModuleHit ModuleAt(const TKernelSnapshot& k, uint64_t address) {
  TModuleHit hit;
  const std::string module = k.ModuleByAddress(address);
  if (module.empty()) return hit;
  IKernelInfo& info = KernelInfo();
  hit.File = info.ResolveFile(module, ".sys");
  hit.Trusted = !hit.File.empty() && info.CheckFile(hit.File) == 0;
  return hit;
}

// Compares the running kernel with its own file for one search. Run takes a snapshot of the loaded
// modules, finds and loads the kernel file, relocates it to the live base, and then starts the
// driver. The passes that follow read live memory through the driver and expected bytes from the
// relocated image, and log, record and, with repair on, restore what differs. The base, driver and
// kernel information are held by reference and must outlive the object.
class TKernelSearch {
 public:
  TKernelSearch(bool repair, const TRootkitBase& base, TYTKDriver& driver)
      : repair_(repair), base_(base), driver_(driver), info_(KernelInfo()) {}
  void Run();

 private:
  bool FindKernelFile();
  bool LoadImage();
  bool FindSDTRva();
  bool CopyAndLoad();
  bool FileBytes(uint64_t address, uint32_t length, std::string& out) const;
  void ServiceDiagnostics(uint64_t p);
  bool ServicePass(uint32_t n);
  void ExportPass();
  void ProcessorPass();
  void CallbackPatch();
  void DebugDifferences(const uint8_t* live, const uint8_t* file) const;
  bool Register();

  bool repair_;
  const TRootkitBase& base_;
  TYTKDriver& driver_;
  IKernelInfo& info_;
  TKernelSnapshot k_;
  TSyscallList syscalls_;
  // Once FindSDTRva has relocated it, absolute addresses inside the image equal those in live
  // memory. The byte comparisons, and the repairs that copy image bytes into the kernel, depend on
  // that.
  TPEImageLoader image_;
  std::string kernelFile_;
  uint32_t sdtRva_ = 0;
  // A full address at the live base, not an RVA: Run reads it from an instruction in the relocated
  // image.
  uint32_t fileTable_ = 0;
  int32_t examined_ = 0, hooked_ = 0, repaired_ = 0;
};

bool TKernelSearch::FindKernelFile() {
  // The first module of the snapshot is taken to be the kernel.
  const std::string listed = k_.Modules.empty() ? std::string() : k_.Modules[0].FileName;
  AddToDebugLog("GetKernelFileName=\"" + listed + "\"");
  kernelFile_ = info_.ResolveFile(listed, ".exe");
  AddToDebugLog("KernelFileName=\"" + kernelFile_ + "\"");
  // Besides reporting the failure, this keeps the look at the first character below from touching
  // an empty string.
  if (Trim(kernelFile_).empty()) {
    AddToLog(" $YTK0674 ()", 10);
    return false;
  }
  const std::string drive = info_.SystemFolder().substr(0, 2);
  // A path that starts at the root lacks its drive: with a system folder on C:,
  // "\WINDOWS\kernel.exe" becomes "C:\WINDOWS\kernel.exe". If that does not exist either, the name
  // as listed is tried behind the drive.
  if (!info_.FileExists(kernelFile_) && (kernelFile_[0] == '\\' || kernelFile_[0] == '/'))
    kernelFile_ = drive + kernelFile_;
  if (!info_.FileExists(kernelFile_)) {
    kernelFile_ = drive + listed;
    if (!info_.FileExists(kernelFile_)) {
      AddToLog(" $YTK0632 (" + kernelFile_ + ")", 10);
      return false;
    }
  }
  return true;
}

bool TKernelSearch::CopyAndLoad() {
  // A work file, made new and read back through its handle.
  std::unique_ptr<TWorkFile> copy = TWorkFile::Create("ytk_" + std::to_string(OwnProcessId()) + "_k.dat");
  uint64_t size = 0;
  // The order matters: the copy fills the work file before its size is asked, and the size is
  // limited before it is used for the buffer and narrowed to 32 bits.
  if (!copy || !info_.DirectCopyFile(kernelFile_, *copy) || !copy->GetSize(&size) || size > kDirectCopyMaxBytes)
    return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  uint32_t got = 0;
  // A short read counts as failure, so a truncated kernel is not loaded as the reference.
  return copy->ReadAt(0, bytes.data(), static_cast<uint32_t>(size), &got) && got == size &&
         image_.LoadFromMemory(bytes.data(), size);
}

bool TKernelSearch::LoadImage() {
  // The ordinary load comes first; the direct copy is the fallback. Run does not look at the
  // result, since FindSDTRva tests whether an image is loaded.
  if (image_.LoadFromFile(kernelFile_)) return true;
  AddToLog(">>> $YTK1227", 2);
  return CopyAndLoad();
}

bool TKernelSearch::FindSDTRva() {
  // Cleared because Run may call this twice, the second time after reloading the image from a
  // direct copy.
  sdtRva_ = 0;
  // The service table of a 64-bit kernel holds offsets, its entries are guarded against
  // changes, and the driver protocol reads 32-bit addresses: nothing here applies to it. That
  // is this program's limit, not a fault of the machine.
  if (image_.Loaded() && image_.Is64()) {
    AddToLog(" $YTK2104 " + ExtractFileName(kernelFile_), kLogInfo);
    return false;
  }
  if (image_.Loaded()) {
    // Must come before any address is taken from the image. A reloaded image needs it again, which
    // is why the reload in Run is followed by another call of this method.
    image_.Relocate(k_.Base);
    TExportList exports;
    if (image_.GetExportList(exports))
      for (const TExportItem& e : exports)
        if (e.Name == "KeServiceDescriptorTable") {
          sdtRva_ = e.Rva;
          break;
        }
  }
  if (sdtRva_ == 0) AddToLog(" $YTK0671 " + ExtractFileName(kernelFile_), 10);
  return sdtRva_ != 0;
}

// Turns a live address into an RVA and then a file offset. With base 0x804D7000, address
// 0x804D8000 is RVA 0x1000. It fails for addresses below the base, for RVAs with no place in the
// file, and when fewer than Length bytes remain.
bool TKernelSearch::FileBytes(uint64_t address, uint32_t length, std::string& out) const {
  if (address < k_.Base || address - k_.Base > 0xFFFFFFFFull) return false;
  const uint64_t off = image_.RvaToOffset(static_cast<uint32_t>(address - k_.Base));
  if (off == 0) return false;
  out = image_.Image().Str(off, length);
  return out.size() == length;
}

bool TKernelSearch::Register() {
  if (driver_.RegisterClient()) return true;
  AddToLog(" $YTK0666  [" + StatusHex(driver_.Status) + "] - [1]", 2);
  return false;
}

// Writes debug lines only; no later step uses the values. P is the position of the instruction
// that stores the table address, and the search starts from there.
void TKernelSearch::ServiceDiagnostics(uint64_t p) {
  const ByteView v = image_.Image();
  const std::string sdt = Le32(static_cast<uint32_t>(sdtRva_ + k_.Base));
  if (FindBytes(v, p, p + 200, "\xBE" + sdt + "\xBF") == ~0ull) return;
  // The value an instruction's absolute operand names, read from the image.
  const auto operandValue = [&](uint64_t from, std::string_view opcode, uint32_t* value) {
    // The four bytes after the opcode are taken as an address in the relocated image, and the
    // value stored at that address is returned.
    const uint64_t at = FindBytes(v, from, from + 200, opcode);
    uint32_t address = 0;
    if (at == ~0ull || !v.U32(at + opcode.size(), &address) || address < k_.Base) return false;
    const uint64_t off = image_.RvaToOffset(static_cast<uint32_t>(address - k_.Base));
    return off != 0 && v.U32(off, value);
  };
  uint32_t value = 0;
  // The start is held at 0 when P is small, since the subtraction is unsigned. With the 200-byte
  // window this covers P-150 up to P+49.
  if (operandValue(p > 150 ? p - 150 : 0, "\xA1", &value))
    AddToDebugLog("KiST Size ($YTK0403 1.1)= " + std::to_string(value));
  if (operandValue(p > 300 ? p - 300 : 0, "\x8B\x15", &value))
    AddToDebugLog("KiST $YTK0893 ($YTK0403 1.2)= " + std::to_string(value));
}

void TKernelSearch::DebugDifferences(const uint8_t* live, const uint8_t* file) const {
  for (uint32_t i = 0; i < kCodeBytes; ++i)
    if (live[i] != file[i]) AddToDebugLog(std::to_string(i) + " " + Hex2(file[i]) + " -> " + Hex2(live[i]));
}

// False when the driver stops answering, which ends the whole search.
bool TKernelSearch::ServicePass(uint32_t n) {
  EngineContext& c = Ctx();
  if (c.Progress) c.Progress->AddMax(static_cast<int32_t>(n));
  const ByteView v = image_.Image();
  const uint64_t tableOff = image_.RvaToOffset(static_cast<uint32_t>(fileTable_ - k_.Base));
  for (uint32_t i = 0; i < n; ++i) {
    if (c.StopFlag) break;
    if (c.Progress) c.Progress->Step(1);
    ++examined_;
    uint32_t e = 0;
    // An index beyond the file's data ends the loop but not the search: true is still returned and
    // the later passes run.
    if (tableOff == 0 || !v.U32(tableOff + 4ull * i, &e)) {
      AddToDebugLog("KiST: entry " + std::to_string(i) + " lies outside the kernel file");
      break;
    }
    uint32_t l = driver_.GetServiceEntry(i);
    // A zero entry is taken as no answer from the driver. Run then stops before the counters are
    // published.
    if (l == 0) {
      AddToLog(" $YTK0666  [" + StatusHex(driver_.Status) + "] - [2]", 2);
      return false;
    }
    const std::string name = GetSyscallName(syscalls_, i, true);
    // E is the relocated entry from the file and L the live one, so they can be compared directly.
    if (e != l) {
      ++hooked_;
      const TModuleHit hit = ModuleAt(k_, l);
      std::string moduleText = ", $YTK0710";
      if (!hit.File.empty()) {
        AddRootkitThreat(hit.File, "$YTK0707");
        moduleText = ", $YTK0706 " + hit.File + (hit.Trusted ? ", $YTK0232" : "");
      }
      AddToLog("$YTK1135 " + name + " (" + Hex2(i) + ") $YTK0712 (" + Hex6(e) + "->" + Hex6(l) + ")" + moduleText, 2);
      // HookType tells the findings of this section apart: 1 is a replaced table entry, 2 changed
      // code in a service routine, 3 changed code in an export.
      AddXml("RK_KM", "<ITEM " + XmlAttr("File", hit.File) + "  " + XmlAttr("FNaim", name) + " " +
                          XmlAttr("FIndx", std::to_string(i)) + " " + XmlAttr("HookPtr", Hex6(l)) + " " +
                          XmlAttr("HookType", "1") + " " + info_.FileXmlAttrs(hit.File) + "/>");
      if (repair_ && driver_.SetServiceEntry(i, e)) {
        AddToLog(">>> $YTK3600 !", 2);
        // The rogue code jumps back to the routine, for callers that kept its address.
        std::string patch = "\xE9" + Le32(e - (l + kNearJumpBytes));
        // The patch is a jump from L to E. For L = 0xF8A01000 and E = 0x80501000 the displacement
        // is E - (L + 5) = 0x87AFFFFB modulo 2^32, giving bytes E9 FB FF AF 87. It is first
        // compared with what is there, so a jump already in place is not written again.
        char was[kNearJumpBytes] = {};
        if (driver_.ReadKernelMemory(was, l, kNearJumpBytes) && std::string(was, kNearJumpBytes) == patch)
          AddToLog(">>> $YTK0342", 2);
        else if (driver_.WriteKernelMemory(patch.data(), l, kNearJumpBytes))
          AddToLog(">>> $YTK0341", 2);
        else
          AddToLog(">>> $YTK0665", 2);
        // Only after the patch, which needs the old L. Making the two equal lets the restored
        // routine go on to the code comparison below.
        l = e;
        ++repaired_;
      }
    }
    // A hooked entry that was not restored stops here; its finding is already recorded.
    if (e != l) continue;
    uint8_t live[kCodeBytes] = {};
    if (!driver_.ReadKernelMemory(live, e, kCodeBytes)) {
      AddToLog("$YTK1135 " + name + " $YTK0687", 10);
      continue;
    }
    std::string file;
    if (!FileBytes(e, kCodeBytes, file)) continue;
    const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
    DebugDifferences(live, f);
    if (std::memcmp(live, f, kCodeBytes) == 0) continue;
    // The comparison above proved that some byte differs, so this scan ends inside the 20 bytes.
    uint32_t first = 0;
    while (live[first] == f[first]) ++first;
    const TKernelCodeVerdict verdict = ClassifyKernelCode(k_, live, f, e, false);
    AddToLog("$YTK1135 " + name + " (" + Hex2(i) + ") - $YTK0428 " + verdict.Text, 2);
    AddRootkitThreat(verdict.Module, "$YTK0707");
    AddXml("RK_KM", "<ITEM " + XmlAttr("File", verdict.Module) + "  " + XmlAttr("FNaim", name) + " " +
                        XmlAttr("FIndx", std::to_string(i)) + " " + XmlAttr("HookPtr", Hex6(l)) + " " +
                        XmlAttr("HookType", "2") + " " + info_.FileXmlAttrs(verdict.Module) + "/>");
    // The bytes written come from the relocated image, so addresses inside them are right for the
    // running kernel. Fifteen of the twenty compared bytes are restored.
    if (first < kRepairableFirst && repair_ && driver_.WriteKernelMemory(f, e, kRepairBytes)) {
      AddToLog(">>> $YTK1136 !", 2);
      ++repaired_;
    }
  }
  return true;
}

void TKernelSearch::ExportPass() {
  std::string value;
  // The setting lists exports to leave alone. It is lower-cased, stripped of blanks and line
  // breaks, and ended with a comma.
  base_.GetSetupValue("NO_SCAN_KRNL_EXP", value);
  std::string skip;
  for (char ch : AnsiLowerCase(value + ","))
    if (ch != '\r' && ch != '\n' && ch != ' ') skip.push_back(ch);
  TExportList exports;
  image_.GetExportList(exports);
  for (size_t x = 0; x < exports.size(); ++x) {
    const TExportItem& item = exports[x];
    // The comma closes the name, so "keattach," is not found in "keattachprocess,".
    if (ContainsStr(skip, AnsiLowerCase(item.Name) + ",") || item.Rva == 0) continue;
    const uint64_t off = image_.RvaToOffset(item.Rva);
    // This also drops offset 0, which stands for an RVA with no place in the file.
    if (off <= kMinExportOffset) continue;
    // Exported data (the descriptor table itself) differs from the file by design; writing the
    // file's bytes over it would wreck the running kernel.
    const int section = image_.FindSectionByRva(item.Rva);
    if (section < 0 || !(image_.Sections()[section].Characteristics & kSectionMemExecute)) continue;
    const uint64_t e = item.Rva + k_.Base;
    uint8_t live[kCodeBytes] = {};
    if (!driver_.ReadKernelMemory(live, static_cast<uint32_t>(e), kCodeBytes)) continue;
    std::string file;
    if (!FileBytes(e, kCodeBytes, file)) continue;
    const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
    DebugDifferences(live, f);
    if (std::memcmp(live, f, kCodeBytes) == 0) continue;
    const TKernelCodeVerdict verdict = ClassifyKernelCode(k_, live, f, e, true);
    AddToLog("$YTK1135 " + item.Name + " (" + Hex8(e) + ") - $YTK0428 " + verdict.Text, 2);
    AddRootkitThreat(verdict.Module, "$YTK0707");
    AddXml("RK_KM", "<ITEM " + XmlAttr("File", verdict.Module) + "  " + XmlAttr("FNaim", item.Name) + " " +
                        XmlAttr("FIndx", std::to_string(x)) + " " + XmlAttr("HookPtr", Hex6(e)) + " " +
                        XmlAttr("HookType", "3") + " " + info_.FileXmlAttrs(verdict.Module) + "/>");
    // Unlike the service pass, this writes wherever the first difference lies. Export findings
    // raise the repair count but not the hook count.
    if (repair_ && driver_.WriteKernelMemory(f, static_cast<uint32_t>(e), kRepairBytes)) {
      AddToLog(">>> $YTK1136 !", 2);
      ++repaired_;
    }
  }
}

void TKernelSearch::ProcessorPass() {
  uint32_t cpus = info_.ProcessorCount();
  if (cpus == 0) cpus = 1;
  if (cpus > kMaxProcessors) cpus = kMaxProcessors;
  // The image is already relocated, so this is a live address, or 0 when the pattern is absent.
  const uint32_t sysenterF = FindSysenterHandler(image_);
  AddToDebugLog("SysenterAddrF = " + Hex8(sysenterF));
  std::string vectors;
  base_.GetSetupValue("IDT", vectors);
  // The comma lets the last listed vector match as well. With an empty setting no vector matches,
  // and no gate is reported.
  vectors += ",";
  // Saved before the loop rebinds the thread and put back after it. The loop leaves a processor
  // only by continue; an early return would skip the restore.
  const uint64_t previousMask = info_.AffinityMask();
  for (uint32_t c = 1; c <= cpus; ++c) {
    const std::string cpu = std::to_string(c);
    AddToLog(" $YTK0060 " + cpu, 1);
    // The interrupt table register and the SYSENTER register belong to each processor, so the
    // thread must run on the one being read. Processor 3 gives mask 4.
    info_.SetAffinityMask(1ull << (c - 1));
    driverv1::TIDTRegister idt;
    if (!driver_.GetIDTRegister(idt)) {
      AddToLog("$YTK0675", 10);
    } else {
      // The limit is the offset of the last valid byte: 0x7FF means 0x800 bytes, or 256 gates of
      // 8.
      const uint16_t size = static_cast<uint16_t>(idt.Limit + 1);
      AddToDebugLog("IDT Size = " + std::to_string(size));
      AddToDebugLog("IDT Base = " + Hex8(idt.Base));
      const uint32_t count = size / kGateBytes;
      std::vector<uint8_t> gates(count * kGateBytes);
      if (count && driver_.ReadKernelMemory(gates.data(), idt.Base, count * kGateBytes)) {
        AddToDebugLog("IDT record cnt = " + std::to_string(count));
        for (uint32_t vec = 0; vec < count; ++vec) {
          const uint8_t* g = &gates[vec * kGateBytes];
          // The low three bits of the type are 6 for interrupt gates: 0x8E passes, while the trap
          // gate 0x8F gives 7 and is skipped.
          if ((g[5] & 7) != 6) continue;  // interrupt gates only
          // A gate splits the handler address: bytes 0-1 hold the low half, bytes 6-7 the high
          // half. With 34 12 and 50 80 the handler is 0x80501234.
          const uint32_t handler = (g[0] | (g[1] << 8)) | (static_cast<uint32_t>(g[6] | (g[7] << 8)) << 16);
          // Two conditions must hold for a report: the handler lies outside the kernel, and the
          // base lists the vector.
          if (k_.InKernel(handler) || !ContainsStr(vectors, Hex2(vec) + ",")) continue;
          const TModuleHit hit = ModuleAt(k_, handler);
          std::string moduleText = hit.File;
          if (!hit.File.empty()) {
            AddRootkitThreat(hit.File, ">>> $YTK0709[" + cpu + "].IDT[" + Hex2(vec) + "]");
            if (hit.Trusted) moduleText += ", $YTK0232";
          }
          AddToLog(">>> $YTK0574[" + cpu + "].IDT[" + Hex2(vec) + "] = [" + Hex6(handler) + "] " + moduleText, 2);
          AddXml("RK_KM_IDT", "<ITEM " + XmlAttr("File", hit.File) + "  " + XmlAttr("CPU", cpu) + " " +
                                  XmlAttr("IDT", std::to_string(vec)) + " " + XmlAttr("HookPtr", Hex6(handler)) +
                                  " " + info_.FileXmlAttrs(hit.File) + "/>");
        }
      }
    }
    const uint32_t s = driver_.GetSysenterAddress();
    if (s == 0) continue;
    AddToDebugLog("CPU_176REG (SYSENTER) = " + Hex6(s));
    // With an expected address from the file, any other value is suspicious, even one inside the
    // kernel. Without it, only a handler outside the kernel can be judged.
    const bool suspicious = sysenterF == 0 ? !k_.InKernel(s) : s != sysenterF;
    if (!suspicious) continue;
    const TModuleHit hit = ModuleAt(k_, s);
    std::string moduleText = hit.File;
    if (!hit.File.empty()) {
      AddRootkitThreat(hit.File, ">>> $YTK0708");
      if (hit.Trusted) moduleText += ", $YTK0232";
    }
    AddToLog(">>> $YTK0574[" + cpu + "].SYSENTER=" + Hex6(s) + " " + moduleText, 2);
    AddXml("RK_KM_SYSENTER", "<ITEM " + XmlAttr("File", hit.File) + "  " + XmlAttr("CPU", cpu) + " " +
                                 XmlAttr("HookPtr", Hex6(s)) + " " + info_.FileXmlAttrs(hit.File) + "/>");
    // The write has to happen while the thread is still bound to this processor. The address must
    // come from the file and lie in the kernel; otherwise the finding is only reported.
    if (repair_ && k_.InKernel(sysenterF) && driver_.SetSysenterAddress(sysenterF))
      AddToLog(" $YTK0574[" + cpu + "].$YTK0028", 1);
  }
  // The binding returns to what the process had, not to every processor.
  if (previousMask) info_.SetAffinityMask(previousMask);
}

void TKernelSearch::CallbackPatch() {
  const uint32_t r = FindRegistryCallbackDispatcher(image_);
  AddToLog("CmpCallCallBacks = " + Hex8(r), 2);
  uint8_t code[kCallbackReadBytes] = {};
  if (r == 0 || !driver_.ReadKernelMemory(code, static_cast<uint32_t>(k_.Base + r), kCallbackReadBytes)) return;
  // Only the expected opening bytes are patched. Code that already starts with the neutral bytes
  // is reported as done, and anything else is left untouched.
  if (code[0] == 0x8B && code[1] == 0xFF && code[2] == 0x55) {
    uint8_t patch[kCallbackPatchBytes];
    std::memcpy(patch, kCallbackNeutral, sizeof kCallbackNeutral);
    // Six bytes are written but only five are new, so the sixth is written back as it was read.
    // The routine then returns zero at once and its body no longer runs.
    patch[5] = code[5];
    if (driver_.WriteKernelMemory(patch, static_cast<uint32_t>(k_.Base + r), kCallbackPatchBytes))
      AddToLog("$YTK3605", 2);
  } else if (code[0] == 0x33 && code[1] == 0xC0 && code[2] == 0xC2) {
    AddToLog("$YTK3606", 2);
  }
}

void TKernelSearch::Run() {
  k_.Read(info_);
  if (!FindKernelFile()) return;
  info_.Syscalls(syscalls_);
  LoadImage();
  // A failure may come from the way the file was read, so one more try is made with a direct copy.
  // A 64-bit image is ruled out first, because reading it again would change nothing.
  if (!FindSDTRva()) {
    if (image_.Is64()) return;
    AddToLog(" $YTK0671 " + ExtractFileName(kernelFile_), 10);
    if (!CopyAndLoad() || !FindSDTRva()) return;
  }
  // The driver is started only after the file has proved usable. Whether it works is judged by
  // Load.
  driver_.Install();
  if (!driver_.Load()) {
    AddToLog(" $YTK0657 [" + StatusHex(driver_.Status) + "]", 2);
    return;
  }
  AddToLog(" $YTK0234", 1);
  if (!Register()) return;
  const std::string fileName = ExtractFileName(kernelFile_);
  if (k_.Base < kMinKernelBase) {
    AddToLog(" $YTK0673 " + fileName + " - $YTK0832", 10);
    return;
  }
  AddToLog(" $YTK0026 (RVA=" + Hex6(sdtRva_) + ")", 1);
  AddToLog(" $YTK1157 " + fileName + " $YTK0539 " + Hex6(k_.Base), 1);
  AddToDebugLog("$YTK0594");
  const uint32_t sdt = driver_.GetSDTAddress();
  const uint32_t liveTable = driver_.GetServiceTableAddress();
  const uint32_t count = driver_.GetServiceCount();
  AddToDebugLog("$YTK0595");
  // The live values are checked before use: a tiny count, or a table or descriptor below the
  // kernel base, ends the search.
  if (count < kMinServiceCount || liveTable < k_.Base || sdt < k_.Base) {
    AddToLog(" $YTK3607 " + std::to_string(count) + ", KiST = " + Hex6(liveTable) + ", SDT = " + Hex6(sdt), 10);
    return;
  }
  const ByteView v = image_.Image();
  // Looks for the instruction that stores a constant into the descriptor table. Two opcode bytes
  // and the four-byte destination come first, so the constant, the file's service table address,
  // starts at P + 6.
  const uint64_t p = FindBytes(v, 0, v.size(), "\xC7\x05" + Le32(static_cast<uint32_t>(sdtRva_ + k_.Base)));
  if (p == ~0ull || !v.U32(p + 6, &fileTable_)) {
    AddToLog(" $YTK0672 ", 10);
    return;
  }
  ServiceDiagnostics(p);
  if (!Register()) return;
  uint32_t counted = 0;
  const uint64_t tableOff = fileTable_ >= k_.Base ? image_.RvaToOffset(static_cast<uint32_t>(fileTable_ - k_.Base)) : 0;
  // Counts entries as long as they point into a section of the kernel, up to five times the live
  // count: 284 live services allow 1420. The result is only logged.
  for (uint32_t e = 0; tableOff && counted < kTableCountFactor * count && v.U32(tableOff + 4ull * counted, &e) &&
                       e >= k_.Base && image_.FindSectionByRva(static_cast<uint32_t>(e - k_.Base)) >= 0;)
    ++counted;
  AddToDebugLog("KiST Size ($YTK0403 2)= " + std::to_string(counted));
  AddToDebugLog("KiST Size ($YTK0403 3)= " + std::to_string(syscalls_.size()));
  uint32_t n = count;
  // A usable name list caps the services examined: 284 live against 250 known gives 250. A list of
  // 50 or fewer is ignored.
  if (syscalls_.size() > 50 && n > syscalls_.size()) n = static_cast<uint32_t>(syscalls_.size());
  AddToLog("   SDT = " + Hex6(sdt), 1);
  AddToLog("   KiST = " + Hex6(liveTable) + " (" + std::to_string(count) + ")", 1);
  // A moved table is reported as a whole. The service pass still compares each live entry with the
  // file's.
  if (liveTable != fileTable_)
    AddToLog(" >>> $YTK0125 (" + Hex6(fileTable_) + "(" + std::to_string(n) + ")->" + Hex6(liveTable) + "(" +
                 std::to_string(count) + "))",
             2);
  if (!ServicePass(n)) return;
  ExportPass();
  AddToLog("$YTK0807: " + std::to_string(examined_) + ", $YTK0718: " + std::to_string(hooked_) +
               ", $YTK0149: " + std::to_string(repaired_),
           1);
  KernelRepairCount = repaired_;
  KernelHookCount = hooked_;
  AddToLog("1.3 $YTK0811", 1);
  ProcessorPass();
  if (repair_) CallbackPatch();
  AddToLog(" $YTK0812", 1);
}

}  // namespace

uint32_t FindSysenterHandler(const TPEImageLoader& image) {
  const int s = image.FindSectionByName(".text");
  if (s < 0) return 0;
  const TPESection& sec = image.Sections()[s];
  const ByteView raw = image.Image().Sub(sec.PointerToRawData, sec.SizeOfRawData);
  const uint64_t len = sizeof kSysenterPattern;
  // The size test comes first because the subtraction would wrap for a section shorter than the
  // pattern.
  for (uint64_t p = 0; raw.size() >= len && p <= raw.size() - len; ++p) {
    bool match = true;
    for (uint64_t i = 0; i < len && match; ++i) match = !kSysenterMask[i] || raw.data()[p + i] == kSysenterPattern[i];
    uint32_t address = 0;
    // The address follows the one-byte opcode. It is at the live base only if the caller has
    // relocated the image.
    if (match && raw.U32(p + 1, &address)) return address;
  }
  return 0;
}

uint32_t FindRegistryCallbackDispatcher(const TPEImageLoader& image) {
  const int s = image.FindSectionByName("PAGE");
  if (s < 0) return 0;
  const TPESection& sec = image.Sections()[s];
  const ByteView raw = image.Image().Sub(sec.PointerToRawData, sec.SizeOfRawData);
  // Keeps the search limit below from wrapping when the section is shorter than the tail.
  if (raw.size() <= kCallbackSearchTail) return 0;
  const uint64_t p = FindBytes(raw, 0, raw.size() - kCallbackSearchTail,
                               std::string_view(reinterpret_cast<const char*>(kCallbackPattern), sizeof kCallbackPattern));
  // The position counts from the start of the section's raw data, so adding the section's RVA
  // gives the routine's: 0x120 in a section at 0x1A000 is 0x1A120.
  return p == ~0ull ? 0 : static_cast<uint32_t>(p + sec.VirtualAddress);
}

TKernelCodeVerdict ClassifyKernelCode(const TKernelSnapshot& k, const uint8_t* live, const uint8_t* file,
                                      uint64_t address, bool blankBeforeTarget) {
  TKernelCodeVerdict v;
  // J passes the unchanged bytes and then any NOPs, to reach the first instruction that matters.
  // It stops at 15, so a jump there reads bytes 16 to 19, the last of the 20-byte buffer; raising
  // the limit would read past it.
  uint32_t j = 0;
  while (j < kJudgedBytes && live[j] == file[j]) ++j;
  while (j < kJudgedBytes && live[j] == 0x90) ++j;
  switch (live[j]) {
    case 0x50: case 0x53: case 0x56: case 0x57: case 0x59: case 0x68: case 0x6A:
      v.Text = "$YTK0406";
      break;
    case 0xCC:
      v.Text = "$YTK0404";
      break;
    case 0xE9: {
      const int32_t disp = static_cast<int32_t>(live[j + 1] | (live[j + 2] << 8) | (live[j + 3] << 16) |
                                                (static_cast<uint32_t>(live[j + 4]) << 24));
      // The displacement is signed and counts from the end of the jump, and the sum is cut to 32
      // bits. At address 0x80501000 with J = 2 and displacement 0x10, the target is 0x80501017.
      const uint64_t target = static_cast<uint32_t>(address + j + kNearJumpBytes + static_cast<int64_t>(disp));
      // The jump-target text: the module, trusted or added to the found threats.
      std::string targetText;
      const std::string module = k.ModuleByAddress(target);
      if (!module.empty()) {
        IKernelInfo& info = KernelInfo();
        v.Module = info.ResolveFile(module, ".sys");
        targetText = module;
        if (info.CheckFile(v.Module) == 0) targetText += ", $YTK0232";
        else AddRootkitThreat(v.Module, "$YTK0707");
      }
      v.Text = "$YTK0405 jmp " + Hex6(target) + (blankBeforeTarget ? " " : "") + targetText;
      break;
    }
    default:
      v.Text = "$YTK0408";
  }
  // This offset can exceed the first difference the service pass uses for repair, because NOPs are
  // skipped here: two NOPs at the start give 2, not 0.
  if (j > 0) v.Text += ", $YTK0113 " + std::to_string(j);
  return v;
}

void SearchKernelHooks(bool kernelModeLock, const TRootkitBase& base) {
  EngineContext& c = Ctx();
  // Tested before the sections are cleared, so a stopped scan keeps the findings already recorded.
  if (c.StopFlag) return;
  // All three sections are rebuilt, so a second search in one run reports each finding once.
  RootkitXml().DeleteSection("RK_KM");
  RootkitXml().DeleteSection("RK_KM_IDT");
  RootkitXml().DeleteSection("RK_KM_SYSENTER");
  if (!c.Driver) {
    AddToLog(" $YTK0657 [" + StatusHex(kDriverNotLoadedStatus) + "]", 2);
    return;
  }
  // The lock flag becomes the repair switch: without it the search reports and writes nothing to
  // the kernel.
  TKernelSearch(kernelModeLock, base, *c.Driver).Run();
}

}  // namespace ytk
