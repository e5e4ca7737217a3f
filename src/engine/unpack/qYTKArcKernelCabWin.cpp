// The cabinet reader of the unpacker, over the system's cabinet.dll (FDI). The library is
// loaded from the system folder at first use; every callback it calls is ours and catches
// everything, so no exception ever unwinds through the library.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/runtime/qBinding.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qWorkFile.h"
#include "core/files/qFileNames.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

namespace {

// The FDI interface as cabinet.dll exports it (x64 layouts: natural alignment, cdecl).
using HFDI = void*;

struct FdiErf {
  int erfOper;  // an FdiError code after a failed call
  int erfType;
  BOOL fError;
};

struct FdiCabinetInfo {
  LONG cbCabinet;
  USHORT cFolders;
  USHORT cFiles;
  USHORT setID;
  USHORT iCabinet;
  BOOL fReserve;
  BOOL hasprev;
  BOOL hasnext;
};

enum FdiNotificationType : int {
  kFdiCabinetInfo = 0,
  kFdiPartialFile = 1,
  kFdiCopyFile = 2,
  kFdiCloseFileInfo = 3,
  kFdiNextCabinet = 4,
  kFdiEnumerate = 5,
};

struct FdiNotification {
  LONG cb;            // copy file: the item's uncompressed size
  char* psz1;         // copy file: the item's stored name
  char* psz2;
  char* psz3;
  void* pv;           // the user pointer given to FDICopy
  INT_PTR hf;         // close file: the handle the copy-file answer gave
  USHORT date;
  USHORT time;
  USHORT attribs;
  USHORT setID;
  USHORT iCabinet;
  USHORT iFolder;
  int fdie;
};
static_assert(sizeof(FdiNotification) == 64, "FDINOTIFICATION layout of x64");

using FdiAlloc = void*(__cdecl*)(ULONG cb);
using FdiFree = void(__cdecl*)(void* pv);
using FdiOpen = INT_PTR(__cdecl*)(char* file, int oflag, int pmode);
using FdiRead = UINT(__cdecl*)(INT_PTR hf, void* pv, UINT cb);
using FdiWrite = UINT(__cdecl*)(INT_PTR hf, void* pv, UINT cb);
using FdiClose = int(__cdecl*)(INT_PTR hf);
using FdiSeek = LONG(__cdecl*)(INT_PTR hf, LONG dist, int seekType);
using FdiNotify = INT_PTR(__cdecl*)(FdiNotificationType type, FdiNotification* n);

using FdiCreateFn = HFDI(__cdecl*)(FdiAlloc, FdiFree, FdiOpen, FdiRead, FdiWrite, FdiClose, FdiSeek,
                                   int cpuType, FdiErf* erf);
using FdiIsCabinetFn = BOOL(__cdecl*)(HFDI h, INT_PTR hf, FdiCabinetInfo* info);
using FdiCopyFn = BOOL(__cdecl*)(HFDI h, char* cabinet, char* cabPath, int flags, FdiNotify notify,
                                 void* decrypt, void* user);
using FdiDestroyFn = BOOL(__cdecl*)(HFDI h);

constexpr int kFdiCpuUnknown = -1;
constexpr int kOpenAccessMask = 3;  // _O_RDONLY 0, _O_WRONLY 1, _O_RDWR 2
// Folder indexes at and above this mark an item continued from or into another cabinet.
constexpr USHORT kFirstPartialFolder = 0xFFFD;
constexpr USHORT kAttribNameIsUtf8 = 0x80;
// The fixed part of the cabinet header and its flags word.
constexpr size_t kCabHeaderBytes = 36;
constexpr size_t kCabFlagsOffset = 30;
constexpr uint16_t kCabFlagPrevCabinet = 1;
constexpr uint16_t kCabFlagNextCabinet = 2;

struct CabinetApi {
  FdiCreateFn create = nullptr;
  FdiIsCabinetFn isCabinet = nullptr;
  FdiCopyFn copy = nullptr;
  FdiDestroyFn destroy = nullptr;
  bool ok = false;
};

template <typename Fn>
bool Bind(HMODULE lib, const char* name, Fn* fn) {
  *fn = BindProc<Fn>(lib, name);
  return *fn != nullptr;
}

// Loaded once per process from the system folder and kept for the process's lifetime.
const CabinetApi& Cabinet() {
  static const CabinetApi api = [] {
    CabinetApi a;
    HMODULE lib = LoadSystemLibrary("cabinet.dll");
    if (!lib) return a;
    a.ok = Bind(lib, "FDICreate", &a.create) && Bind(lib, "FDIIsCabinet", &a.isCabinet) &&
           Bind(lib, "FDICopy", &a.copy) && Bind(lib, "FDIDestroy", &a.destroy);
    return a;
  }();
  return api;
}

std::string FdiErrorText(int code) {
  static const char* const kTexts[] = {
      "$YTK3770", "$YTK3771", "$YTK3772", "$YTK3773", "$YTK3774", "$YTK3775",
      "$YTK3776", "$YTK3777", "$YTK3759", "$YTK3778", "$YTK3779", "$YTK3780"};
  if (code >= 0 && code < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return kTexts[code];
  return "$YTK3781 " + std::to_string(code);
}

// The stored name: UTF-8 when the item says so, else bytes of the ANSI code page.
std::string ItemNameOf(const char* stored, USHORT attribs) {
  return StoredNameFromBytes(stored ? stored : "", (attribs & kAttribNameIsUtf8) ? 65001 : AnsiCodePage());
}

class CabSession;

// The session of the innermost cabinet being read on this thread. The file callbacks get no
// user pointer; a nested cabinet (an item scanned while its container is open) stacks on it.
thread_local CabSession* tSession = nullptr;

INT_PTR AsFdiHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(h); }

class CabSession {
 public:
  CabSession(TYTKDecompress& kernel, const std::string& fileName, const TYTKArcInfoArray& chain,
             const std::string& tempFile)
      : kernel_(kernel), fileName_(fileName), chain_(chain), tempFile_(tempFile), outer_(tSession) {
    tSession = this;
  }
  ~CabSession() {
    if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
    tSession = outer_;
  }
  CabSession(const CabSession&) = delete;
  CabSession& operator=(const CabSession&) = delete;

  // "/" + the name of the item being extracted, empty before the first item.
  const std::string& Current() const { return current_; }
  const std::string& Failure() const { return failure_; }
  bool Stopped() const { return stopped_; }

  // Only the cabinet given to the reader is opened; continuation files of a set never are.
  INT_PTR OpenCabinet(const char* path, int oflag) {
    if ((oflag & kOpenAccessMask) != 0 || !path || lstrcmpiA(path, fileName_.c_str()) != 0) return -1;
    // A nested cabinet is an item file: read through its own handle.
    const HANDLE work = reinterpret_cast<HANDLE>(OpenWorkFileRead(fileName_));
    if (work != INVALID_HANDLE_VALUE) return AsFdiHandle(work);
    return AsFdiHandle(CreateFileN(fileName_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL));
  }

  void Closing(INT_PTR hf) {
    if (reinterpret_cast<HANDLE>(hf) == out_) out_ = INVALID_HANDLE_VALUE;
  }

  // The item file takes no more than the item's stated size.
  bool MayWrite(INT_PTR hf, UINT n) const {
    return reinterpret_cast<HANDLE>(hf) != out_ || written_ + n <= size_;
  }
  void Wrote(INT_PTR hf, UINT n) {
    if (reinterpret_cast<HANDLE>(hf) == out_) written_ += n;
  }

  // An item the library closed before all its bytes were written ("/" + name); empty when none.
  const std::string& Incomplete() const { return incomplete_; }
  // Items continued from or into another cabinet, which only the whole set holds.
  uint64_t Partial() const { return partial_; }

  INT_PTR Notify(FdiNotificationType type, FdiNotification* n) {
    switch (type) {
      case kFdiCopyFile:
        return CopyFile(n);
      case kFdiCloseFileInfo:
        return CloseFile(n);
      case kFdiNextCabinet:
        return -1;  // a set is never followed (and sets are refused before copying)
      default:
        return 0;
    }
  }

  void Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
  }

 private:
  INT_PTR CopyFile(FdiNotification* n) {
    if (kernel_.Halted()) {
      stopped_ = true;
      return -1;
    }
    name_ = ItemNameOf(n->psz1, n->attribs);
    current_ = "/" + name_;
    const uint64_t size = static_cast<uint32_t>(n->cb);
    // A cabinet keeps no compressed size per item, so "both sizes 0" is an empty item.
    if (size == 0) return 0;
    if (!kernel_.FilterItem(name_)) return 0;
    // Cabinets carry no encryption, and the tag is a user-interface mark: only the partial test
    // applies.
    if (n->iFolder >= kFirstPartialFolder) {
      ++partial_;
      return 0;
    }
    if (size > TYTKDecompress::kMaxItemBytes) {  // no scan reads it, bomb rule or not
      if (kernel_.BombCheck) kernel_.SkipItem(ArcInfoToDisplayPath(chain_) + " " + name_ + " MailBomb detected !");
      else kernel_.LeftOut(fileName_ + current_ + ": $YTK3757");
      return 0;
    }
    if (!kernel_.AdmitItem(size)) {  // the scanned file's budget is spent; logged there
      stopped_ = true;
      return -1;
    }
    // The library writes and closes a handle of its own on the item file, made from the file's.
    work_ = kernel_.CreateItemFile(tempFile_);
    if (work_) out_ = reinterpret_cast<HANDLE>(work_->ReopenForWrite());
    if (out_ == INVALID_HANDLE_VALUE) {
      kernel_.ItemFileNotMade(fileName_, chain_, tempFile_);
      Fail("$YTK3758 " + tempFile_);
      return -1;
    }
    size_ = size;
    written_ = 0;
    return reinterpret_cast<INT_PTR>(out_);
  }

  INT_PTR CloseFile(FdiNotification* n) {
    HANDLE h = reinterpret_cast<HANDLE>(n->hf);
    if (h == out_) out_ = INVALID_HANDLE_VALUE;
    kernel_.ItemWritten(written_);
    const bool closed = CloseHandle(h) != FALSE;
    if (!closed || !work_ || !work_->Seal()) {
      Fail("$YTK3759 " + tempFile_);
      return FALSE;
    }
    // The library also closes an item whose data turned out damaged or cut short; only a
    // complete item is handed on.
    if (written_ != size_) {
      if (incomplete_.empty()) incomplete_ = current_;
      kernel_.DeleteTempItem(tempFile_);
      return TRUE;
    }
    kernel_.ReportItem(fileName_, "CAB", chain_, tempFile_, name_);
    kernel_.DeleteTempItem(tempFile_);
    return TRUE;
  }

  TYTKDecompress& kernel_;
  const std::string& fileName_;
  const TYTKArcInfoArray& chain_;
  const std::string& tempFile_;
  CabSession* outer_;
  HANDLE out_ = INVALID_HANDLE_VALUE;  // the item file while the library writes it
  TWorkFile* work_ = nullptr;          // the item file itself, the kernel's
  std::string name_;
  std::string current_;
  std::string failure_;
  std::string incomplete_;
  uint64_t size_ = 0;
  uint64_t written_ = 0;
  uint64_t partial_ = 0;
  bool stopped_ = false;
};

void* __cdecl CabAlloc(ULONG cb) { return std::malloc(cb ? cb : 1); }

void __cdecl CabFree(void* pv) { std::free(pv); }

INT_PTR __cdecl CabOpen(char* file, int oflag, int) {
  try {
    return tSession ? tSession->OpenCabinet(file, oflag) : -1;
  } catch (...) {
    return -1;
  }
}

UINT __cdecl CabRead(INT_PTR hf, void* pv, UINT cb) {
  DWORD got = 0;
  return ReadFile(reinterpret_cast<HANDLE>(hf), pv, cb, &got, nullptr) ? got : static_cast<UINT>(-1);
}

UINT __cdecl CabWrite(INT_PTR hf, void* pv, UINT cb) {
  DWORD put = 0;
  if (tSession && !tSession->MayWrite(hf, cb)) return static_cast<UINT>(-1);
  if (!WriteFile(reinterpret_cast<HANDLE>(hf), pv, cb, &put, nullptr)) return static_cast<UINT>(-1);
  if (tSession) tSession->Wrote(hf, put);
  return put;
}

int __cdecl CabClose(INT_PTR hf) {
  if (tSession) tSession->Closing(hf);
  return CloseHandle(reinterpret_cast<HANDLE>(hf)) ? 0 : -1;
}

LONG __cdecl CabSeek(INT_PTR hf, LONG dist, int seekType) {
  // SEEK_SET, SEEK_CUR and SEEK_END have the values of FILE_BEGIN, FILE_CURRENT and FILE_END.
  LARGE_INTEGER to, at;
  to.QuadPart = dist;
  if (seekType < 0 || seekType > 2 ||
      !SetFilePointerEx(reinterpret_cast<HANDLE>(hf), to, &at, static_cast<DWORD>(seekType)) ||
      at.QuadPart > 0x7FFFFFFF) {
    return -1;
  }
  return static_cast<LONG>(at.QuadPart);
}

INT_PTR __cdecl CabNotify(FdiNotificationType type, FdiNotification* n) {
  CabSession* s = n ? static_cast<CabSession*>(n->pv) : nullptr;
  if (!s) return -1;
  try {
    return s->Notify(type, n);
  } catch (const std::exception& e) {
    s->Fail(e.what());
  } catch (...) {
    s->Fail("$YTK3762");
  }
  return -1;
}

// The FDI context, destroyed however the reader ends.
class FdiContext {
 public:
  FdiContext(const CabinetApi& api, FdiErf* erf)
      : api_(api), h_(api.create(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek,
                                 kFdiCpuUnknown, erf)) {}
  ~FdiContext() {
    if (h_) api_.destroy(h_);
  }
  FdiContext(const FdiContext&) = delete;
  FdiContext& operator=(const FdiContext&) = delete;
  HFDI Get() const { return h_; }

 private:
  const CabinetApi& api_;
  HFDI h_;
};

}  // namespace

void TYTKDecompress::UnpackCab(const std::string& fileName, const TYTKArcInfoArray& chain) {
  // The guard lowers Depth and removes the item file however the reader ends.
  DepthGuard depth(*this, fileName, chain);
  const CabinetApi& api = Cabinet();
  if (!api.ok) {
    Log(fileName + " $YTK3765", 10);
    return;
  }
  CabSession session(*this, fileName, chain, depth.tempFile);
  FdiErf erf{};
  FdiContext fdi(api, &erf);
  if (!fdi.Get()) {
    Log(fileName + " " + FdiErrorText(erf.erfOper), 10);
    return;
  }

  INT_PTR hf = CabOpen(const_cast<char*>(fileName.c_str()), 0, 0);
  if (hf == -1) {
    Log(fileName + " $YTK3763", 10);
    return;
  }
  // The set flags are read from the header itself: not every cabinet.dll reports both.
  uint8_t header[kCabHeaderBytes] = {};
  UINT got = CabRead(hf, header, sizeof header);
  FdiCabinetInfo info{};
  BOOL isCabinet = got == sizeof header && CabSeek(hf, 0, 0) == 0 && api.isCabinet(fdi.Get(), hf, &info);
  CabClose(hf);
  if (!isCabinet) {
    Log(fileName + " " + FdiErrorText(erf.erfOper ? erf.erfOper : 2), 10);
    return;
  }
  const uint16_t flags = static_cast<uint16_t>(header[kCabFlagsOffset] | (header[kCabFlagsOffset + 1] << 8));
  // A set spread over several files yields nothing, and its items are not checked.
  if (info.hasprev || info.hasnext || (flags & (kCabFlagPrevCabinet | kCabFlagNextCabinet))) {
    SkipItem(ContainerName(fileName, chain) + " $YTK3755 " + std::to_string(info.cFiles));
    return;
  }

  // The library joins path and name itself; give it the folder with its separator.
  std::string folder = ExtractFilePath(fileName);
  std::string name = ExtractFileName(fileName);
  BOOL copied = api.copy(fdi.Get(), name.data(), folder.data(), 0, CabNotify, nullptr, &session);
  if (!copied && !session.Stopped()) {
    std::string message = session.Failure().empty() ? FdiErrorText(erf.erfOper) : session.Failure();
    Log(fileName + session.Current() + " " + message, 10);
  } else if (copied && !session.Incomplete().empty()) {
    Log(fileName + session.Incomplete() + " " + FdiErrorText(4), 10);
  }
  if (session.Partial() > 0)
    SkipItem(ContainerName(fileName, chain) + " $YTK3755 " + std::to_string(session.Partial()));
}

}  // namespace ytk
