// The quarantine copy on Windows: the checks, the entry number, the verified copy with its
// raw-volume fallback, and the side file.
#include <windows.h>

#include "core/files/qFileNames.h"
#include "core/security/md5.h"
#include "core/files/qDirectFileCopy.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qFileSearch.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/removal/qYTKKernelQuarantine.h"

namespace ytk {

namespace {

// A side file is a few hundred bytes; anything far larger is not one of ours.
constexpr DWORD kMaxSideFileBytes = 64 * 1024;
// Entry numbers tried in one folder before giving up.
constexpr uint32_t kMaxEntryNumber = 9999999;

// A new file in place of the one at Name (never through a link there or on the way).
class TFileOut final : public TOutStream {
 public:
  explicit TFileOut(const std::string& name) {
    const TObjectCheck gone = DeleteFileAt(name);
    if (gone == TObjectCheck::kSame || gone == TObjectCheck::kMissing) CreateNewNoFollow(name, &h_);
  }
  ~TFileOut() override { Close(); }
  TFileOut(const TFileOut&) = delete;
  TFileOut& operator=(const TFileOut&) = delete;
  bool ok() const { return h_.IsOpen(); }
  bool Write(const void* data, size_t count) override { return ok() && WriteHandleAll(h_.Get(), data, count); }
  // False when the last bytes could not be written.
  bool Close() {
    if (!ok()) return false;
    const bool flushed = FlushFileBuffers(h_.Get()) != 0;
    const bool closed = CloseHandle(h_.Release()) != 0;
    return flushed && closed;
  }

 private:
  TNoFollowHandle h_;
};

bool ReadSmallFile(const std::string& name, std::string* text) {
  HANDLE h = CreateFileN(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  text->assign(kMaxSideFileBytes, '\0');
  DWORD n = 0;
  const bool ok = ReadFile(h, text->data(), kMaxSideFileBytes, &n, nullptr) != 0;
  CloseHandle(h);
  text->resize(n);
  return ok;
}

// Size and last-write time as the directory holds them: readable also while the file is locked.
bool FileFacts(const std::string& name, uint64_t* size, FILETIME* written) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExN(name, &d)) return false;
  *size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  *written = d.ftLastWriteTime;
  return true;
}

std::string NowText() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ReportDateTimeText(LocalDateTimeFromFileTime(FileTimeToU64(now)));
}

// The MD5 of a file's bytes with the mask undone; empty when it cannot be read.
std::string UnmaskedMD5(const std::string& name, bool masked) {
  TSharedFileStream s;
  if (!s.Open(name)) return {};
  TMD5Context ctx;
  MD5Init(ctx);
  const bool ok = ReadStreamBlocks(s, [&](const uint8_t* p, size_t n) {
    if (!masked) {
      MD5Update(ctx, p, n);
      return;
    }
    uint8_t buf[kStreamBlockBytes];
    for (size_t i = 0; i < n; ++i) buf[i] = p[i] ^ kQuarantineMask;
    MD5Update(ctx, buf, n);
  });
  TMD5Digest d;
  MD5Final(d, ctx);
  return ok ? MD5DigestToHex(d) : std::string();
}

// The first two bytes are "MZ"; false also when they cannot be read.
bool BeginsWithMZ(const std::string& name, bool masked) {
  TSharedFileStream s;
  char two[2] = {' ', ' '};
  if (!s.Open(name) || s.Read(two, 2) != 2) return false;
  if (masked)
    for (char& c : two) c = static_cast<char>(c ^ kQuarantineMask);
  return two[0] == 'M' && two[1] == 'Z';
}

// Outcome of the QrOnlyEXE test on the source's open handle: 1 begins with "MZ", 0 does not, -1
// unreadable (locked: the raw copy decides).
int SourceIsExecutable(HANDLE source) {
  if (source == INVALID_HANDLE_VALUE) return -1;
  THandleReadStream s(source);
  if (!s.Seek(0)) return -1;
  char two[2] = {' ', ' '};
  const int64_t n = s.Read(two, 2);
  if (n < 0) return -1;
  return two[0] == 'M' && two[1] == 'Z' ? 1 : 0;
}

bool Finish(TQuarantineResult* result, TQuarantineOutcome outcome, const std::string& dataFile = std::string()) {
  if (result) {
    result->Outcome = outcome;
    result->DataFile = dataFile;
  }
  return outcome == TQuarantineOutcome::kStored;
}

// The data file from the ordinary stream copy of the source's open handle, checked against the
// source; false (and nothing left behind) when the source cannot be read, a read or write
// fails, or the copy differs.
bool StreamCopy(HANDLE source, const std::string& dataPath, bool mask, uint64_t* size) {
  THandleReadStream src(source);
  if (src.Size() < 0 || !src.Seek(0)) return false;
  bool ok;
  {
    TFileOut out(dataPath);
    if (!out.ok()) return false;
    const int64_t n = CopyStreamMasked(src, out, mask, static_cast<uint64_t>(src.Size()));
    ok = n >= 0 && n == src.Size();
    ok = out.Close() && ok;
    *size = static_cast<uint64_t>(src.Size());
  }
  // The source read again, and the data file read back: a copy that differs is no copy.
  if (ok) {
    TMD5Digest d;
    ok = MD5OfStream(src, d) && MD5DigestToHex(d) == UnmaskedMD5(dataPath, mask);
  }
  if (!ok) DeleteFileAt(dataPath);
  return ok;
}

// The raw-volume copy for a file the stream copy cannot read: made unmasked, then masked into
// the data file when the store masks. Checked against the size the directory gives.
bool RawCopy(const TRemovalSettings& settings, const std::string& fileName, const std::string& dataPath) {
  const bool mask = settings.EncryptedQR;
  const std::string raw = mask ? dataPath + ".raw" : dataPath;
  bool ok = settings.RawCopy ? settings.RawCopy(fileName, raw) : DirectCopyFile(fileName, raw);
  uint64_t want = 0, got = 0;
  FILETIME t;
  ok = ok && FileFacts(fileName, &want, &t) && FileFacts(raw, &got, &t) && want == got;
  if (ok && mask) ok = CopyFileMasked(raw, dataPath, true);
  if (mask || !ok) DeleteFileAt(raw);
  if (!ok) DeleteFileAt(dataPath);
  AddToLog(ok ? " $YTK0327" : " $YTK0328", ok ? kLogInfo : kLogError);
  return ok;
}

}  // namespace

bool CopyFileMasked(const std::string& source, const std::string& target, bool mask) {
  TSharedFileStream src;
  if (!src.Open(source)) return false;
  bool ok;
  {
    TFileOut out(target);
    if (!out.ok()) return false;
    ok = CopyStreamMasked(src, out, mask, 0) == src.Size();
    ok = out.Close() && ok;
  }
  if (!ok) DeleteFileAt(target);
  return ok;
}

bool RestoreFileMasked(const std::string& data, const std::string& target, bool mask, TObjectCheck* check) {
  TSharedFileStream src;
  *check = TObjectCheck::kNotOpened;
  if (!src.Open(data)) return false;
  TNoFollowHandle out;
  *check = CreateNewNoFollow(target, &out);
  if (*check != TObjectCheck::kSame) return false;
  class THandleOut final : public TOutStream {
   public:
    explicit THandleOut(HANDLE h) : h_(h) {}
    bool Write(const void* p, size_t n) override { return WriteHandleAll(h_, p, n); }

   private:
    HANDLE h_;
  } sink(out.Get());
  const bool ok = CopyStreamMasked(src, sink, mask, 0) == src.Size() && FlushFileBuffers(out.Get());
  // A part copy is no restore: the new file goes with its handle.
  if (!ok) DeleteByHandle(out.Get());
  return ok;
}

bool CopyToStorageFolder(const TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                         const std::string& storeName, bool is64View, TQuarantineResult* result,
                         const TFileIdentity* found) {
  using O = TQuarantineOutcome;
  try {
    const std::string virus = TranslateStr(reason);
    // The pause before the item is the known-files check's below: one per copy.
    if (Trim(fileName).empty()) return Finish(result, O::kFailed);
    const std::string folderPart = ExtractFilePath(fileName);
    if (StartsText(settings.ProgramFolderLower, AnsiLowerCase(Trim(folderPart)))) return Finish(result, O::kOwnFile);
    // The copy is read from the object at the name, never through a link to another; a file
    // locked against reading is checked by its attributes, and the raw copy then reads it.
    TNoFollowHandle source;
    TObjectCheck check = OpenNoFollow(fileName, GENERIC_READ, found, &source);
    if (check == TObjectCheck::kNotOpened) check = CheckNoFollow(fileName, found);
    if (check == TObjectCheck::kLinkOnPath || check == TObjectCheck::kNotSame) {
      LogObjectRefusal("$YTK7804", fileName, check);
      return Finish(result, O::kNotTheFound);
    }
    // A folder has no bytes to store; it fails as a file that cannot be read.
    if (source.IsFolder()) source.Close();
    // Vouched for by the bytes of the object opened, never by what the name leads to meanwhile;
    // a file that cannot be read cannot be vouched for.
    if (source.IsOpen() && Ctx().FileSignCheck && Ctx().FileSignCheck->CheckFile(fileName, true, source.Get()) == 0)
      return Finish(result, O::kTrusted);

    const std::string folder = GetWorkFolder(settings, storeName, false);
    // Made without following a link: a store led elsewhere would copy the file there, and its
    // side files would be read back as entries. A link is named by the refusal's own line.
    bool said = false;
    if (!ForceWorkFolder(settings, folder, &said)) {
      if (!said) AddToLog("[CopyToInfected]: $YTK3737 " + folder, kLogError);
      return Finish(result, O::kFailed);
    }
    uint32_t n = 1;
    for (;; ++n) {
      if (n > kMaxEntryNumber) return Finish(result, O::kFailed);
      const std::string side = folder + ChangeFileExt(QuarantineDataName(n, false), ".ini");
      if (!IsFileN(side)) break;
      std::string text;
      if (!ReadSmallFile(side, &text)) continue;
      if (!SameText(IniTextValue(text, "InfectedFile", "Src"), fileName)) continue;
      const std::string stored = folder + IniTextValue(text, "InfectedFile", "Infected");
      // A redirected path names two files, one per view: each is stored once.
      if (!IsWow64RedirectedPath(fileName)) return Finish(result, O::kAlreadyStored, stored);
      if ((StrToInt64Def(IniTextValue(text, "InfectedFile", "Is64"), 0) == 1) == is64View)
        return Finish(result, O::kAlreadyStored, stored);
    }
    const std::string dataName = QuarantineDataName(n, settings.EncryptedQR);
    const std::string dataPath = folder + dataName;

    // Tested before the data file exists, so a refused file leaves nothing behind.
    const int exe = settings.QrOnlyEXE ? SourceIsExecutable(source.Get()) : 1;
    if (exe == 0) return Finish(result, O::kNotExecutable);

    uint64_t size = 0;
    bool raw = false;
    if (!source.IsOpen() || !StreamCopy(source.Get(), dataPath, settings.EncryptedQR, &size)) {
      source.Close();
      AddToLog("$YTK0663 (" + fileName + ")", kLogError);
      if (!RawCopy(settings, fileName, dataPath)) return Finish(result, O::kFailed);
      raw = true;
      size = 0;
      if (exe < 0 && !BeginsWithMZ(dataPath, settings.EncryptedQR)) {
        DeleteFileAt(dataPath);
        return Finish(result, O::kNotExecutable);
      }
    }
    if (!IsFileN(dataPath)) return Finish(result, O::kFailed);
    AddToLog("$YTK1113 (" + fileName + ")", kLogInfo);

    TQuarantineSideFile s;
    uint64_t sourceSize = 0;
    FILETIME written{};
    if (FileFacts(fileName, &sourceSize, &written)) {
      TNoFollowHandle h;
      if (OpenNoFollow(dataPath, FILE_WRITE_ATTRIBUTES, nullptr, &h) == TObjectCheck::kSame)
        SetFileTime(h.Get(), nullptr, nullptr, &written);
      s.FileDate = ReportDateTimeText(LocalDateTimeFromFileTime(FileTimeToU64(written)));
    }
    s.Src = fileName;
    s.Infected = dataName;
    s.Virus = virus;
    s.QDate = NowText();
    // The stored field is 32-bit: from 2 GiB on it wraps, as every reader of the store expects.
    s.Size = raw ? 0 : static_cast<int32_t>(static_cast<uint32_t>(size));
    s.Encrypted = settings.EncryptedQR;
    s.MD5 = UnmaskedMD5(dataPath, settings.EncryptedQR);
    if (s.Encrypted) s.EncryptedMD5 = UnmaskedMD5(dataPath, false);
    s.Attr = GetAttrLetters(fileName);
    if (Ctx().Antivirus) s.MainAVBase = ReportDateTimeText(Ctx().Antivirus->NewestDate);
    // A 64-bit process always reads through the 64-bit view.
    s.Is64 = true;
    if (!WriteFileReplacing(ChangeFileExt(dataPath, ".ini"), QuarantineSideFileText(s))) {
      DeleteFileAt(dataPath);
      return Finish(result, O::kFailed);
    }
    return Finish(result, O::kStored, dataPath);
  } catch (const std::exception& e) {
    AddToDebugLog(std::string("[CopyToInfected]: ") + e.what());
    return Finish(result, O::kFailed);
  }
}

bool CopyToInfected(const TRemovalSettings& settings, const std::string& fileName, const std::string& reason,
                    const std::string& storeName, TQuarantineResult* result, const TFileIdentity* found) {
  if (MatchesMaskList(fileName, settings.QuarantineFilterList)) {
    AddToLog("[CopyToInfected]: $YTK3736 " + fileName, kLogPlain);
    Finish(result, TQuarantineOutcome::kFiltered);
    return false;
  }
  AddToDebugLog("[CopyToInfected]:" + fileName);
  // A 64-bit process is never under WOW64: one copy, through the native view.
  CopyToStorageFolder(settings, fileName, reason, storeName, true, result, found);
  return true;
}

bool QuarantineBeforeDeletion(const TRemovalSettings& settings, const std::string& fileName,
                              const TFileIdentity* found) {
  TQuarantineResult q;
  CopyToInfected(settings, fileName, "$YTK0376", kQuarantineFolderName, &q, found);
  // A file the store passes over (trusted, own, filtered, not an executable) has no copy either.
  if (q.Outcome == TQuarantineOutcome::kStored || q.Outcome == TQuarantineOutcome::kAlreadyStored) return true;
  // A refused copy has said why in its own line.
  if (q.Outcome != TQuarantineOutcome::kNotTheFound) AddToLog("$YTK2101 " + fileName, kLogError);
  return false;
}

}  // namespace ytk
