// The update run over WinInet and the sealed proxy password.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/update/qAutoUpdate.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileNames.h"
#include "core/text/QBase64.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk::app {

namespace {

constexpr const char* kArchiveName = "ytkupd.zip";
constexpr const char* kDescriptorEntry = "file.dta";
constexpr const char* kSignatureEntry = "file.sig";
constexpr int32_t kArchiveNominalSize = 2000;

bool DigestMatches(const std::string& path, const std::string& md5) {
  TFileDescr d;
  return TYTKAutoUpdater::GetFileDescr(path, d) && SameDigestText(d.MD5Text, md5);
}

std::string Md5Text(const std::string& bytes) {
  TMD5Digest d{};
  MD5OfBuffer(bytes.data(), bytes.size(), d);
  return MD5DigestToHex(d);
}

}  // namespace

std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return "";
  DATA_BLOB in{static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return std::string(kProtectedPasswordMarker) + EncodeBase64(sealed);
}

std::string UnprotectPassword(const std::string& stored) {
  const std::string s = Trim(stored);
  if (!StartsText(kProtectedPasswordMarker, s)) return UnscramblePassword(s);
  const std::string sealed = DecodeBase64(s.substr(kProtectedPasswordMarker.size()));
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
  DATA_BLOB out{};
  // Sealed for another user or machine: no password rather than the marker text as one.
  if (sealed.empty() || !CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return "";
  std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return password;
}

bool TYTKAutoUpdater::GetFileDescr(const std::string& path, TFileDescr& descr) {
  descr = TFileDescr();
  HANDLE h = CreateFileN(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size) != 0;
  TMD5Context ctx;
  MD5Init(ctx);
  std::vector<char> block(64 * 1024);
  while (ok) {
    DWORD got = 0;
    if (!ReadFile(h, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    MD5Update(ctx, block.data(), got);
  }
  CloseHandle(h);
  TMD5Digest digest{};
  MD5Final(digest, ctx);
  if (!ok) return false;
  descr.FileName = path;
  descr.Size = static_cast<int32_t>(size.QuadPart);
  descr.MD5 = digest;
  descr.MD5Text = MD5DigestToHex(digest);
  return true;
}

void TYTKAutoUpdater::Fail(const std::string& message) {
  if (!ErrorText.empty()) ErrorText += ",";
  ErrorText += message;
}

bool TYTKAutoUpdater::Execute() {
  Outcome = 0;
  if (OnStep) OnStep(1);
  ErrorText.clear();
  loader_ = LoaderFactory ? LoaderFactory() : std::make_unique<THTTPFileLoader>();
  if (auto* http = dynamic_cast<THTTPFileLoader*>(loader_.get())) {
    http->SetProxyMode(ConnectionMode);
    http->SetProxyServer(ProxyServer);
    http->SetProxyUser(ProxyUser);
    http->SetProxyPassword(ProxyPassword);
  }
  loader_->SetOnProgress([this](TCustomFileLoader*, int32_t pos, int32_t total) {
    if (OnFileProgress) OnFileProgress(CurrentFile, pos, total);
  });
  bool ok = false;
  try {
    ok = Run();
  } catch (const std::exception&) {
    // A progress handler's silent abort ends the run like any failure.
    if (ErrorText.empty()) Fail("$YTK0644");
    ok = false;
  }
  Close();
  return ok;
}

bool TYTKAutoUpdater::Download(const std::string& url, uint64_t cap, int32_t total, std::string& bytes) {
  loader_->MaxBytes = cap;
  const bool ok = loader_->DownloadToMemory(url, bytes, total);
  // An error page or a cut answer is nothing anyone looks at again.
  if (!ok) std::string().swap(bytes);
  return ok;
}

bool TYTKAutoUpdater::LoadDescriptor(TSignedDescriptor& d) {
  if (!ExtractSignedDescriptor(ByteView(archive_.data(), archive_.size()), kDescriptorEntry, kSignatureEntry, d)) {
    archive_.clear();  // never kept: not the mirror's archive
    Fail("$YTK0658");
    return false;
  }
  const std::string& key = PublicKey.empty() ? std::string(kDefaultUpdateKey) : PublicKey;
  const bool signedOk = SignatureCheck ? SignatureCheck(d.Text, d.Signature, key)
                                       : CheckUpdateSignature(d.Text, d.Signature, key);
  if (!signedOk) {
    // A whole archive whose list the mirror's key did not sign: a forgery or another key, not
    // damage, and the technician should hear which.
    archive_.clear();
    Fail("$YTK7700");
    return false;
  }
  const bool parsed = ParseUpdateDescriptor(d.Text, d.Parsed);
  AvailableVersion = d.Parsed.CurVer;
  if (d.Parsed.MinVer != 0 && ProgramVersion != 0 && d.Parsed.MinVer > ProgramVersion + 1e-9) {
    char v[32];
    std::snprintf(v, sizeof v, "%.2f", d.Parsed.MinVer);
    Fail(std::string("$YTK1166 $YTK1107 ") + v + ", $YTK0543");
    return false;
  }
  if (!parsed) {
    Fail("$YTK0250");
    return false;
  }
  return true;
}

bool TYTKAutoUpdater::CheckSerial(const TSignedDescriptor& d, const TUpdateRecord& record) {
  // A set signed before sets carried serials is older than every set this program takes: a
  // mirror in another's hands could serve it to undo a later one.
  if (!d.Parsed.HasSerial) {
    Fail("$YTK5400");
    return false;
  }
  const uint64_t installed = record.Serial();
  if (d.Parsed.Serial < installed) {
    Fail("$YTK5401 " + std::to_string(d.Parsed.Serial) + ", $YTK5402 " + std::to_string(installed));
    return false;
  }
  // The same set again is a check that everything is current (or the rest of a run that did
  // not finish); another set of the same serial is no set the mirror's tooling wrote.
  if (d.Parsed.Serial == installed) {
    const TSignedDescriptor* same = record.WithSerial(installed, d.Text);
    if (same && same->Text != d.Text) {
      Fail("$YTK5403 " + std::to_string(installed));
      return false;
    }
  }
  return true;
}

bool TYTKAutoUpdater::CheckBaseDates(const std::vector<TDownload>& set) {
  const std::string baseFolder = ProgramFolder + "Base\\";
  for (const TDownload& f : set) {
    TBaseHeader fresh;
    if (!ReadBaseHeader(ByteView(f.Bytes.data(), f.Bytes.size()), &fresh) || !fresh.MagicOk) continue;
    // The base the program reads under that name now: the folder's or the built-in one.
    TStoredBase inUse;
    if (!FindBaseFile(baseFolder + f.Entry->Name, &inUse) || fresh.Date >= inUse.Date) continue;
    Fail("$YTK5404 " + f.Entry->Name + " " + FormatBaseDate(fresh.Date) + ", $YTK5405 " + FormatBaseDate(inUse.Date));
    return false;
  }
  return true;
}

std::string TYTKAutoUpdater::DownloadFailure() const {
  const auto* http = dynamic_cast<const THTTPFileLoader*>(loader_.get());
  const uint32_t status = http ? http->HttpStatus : 0;
  if (status != 0 && (status < 200 || status > 299)) return "$YTK7421 " + std::to_string(status);
  if (status != 0) return "$YTK7422";
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(loader_->LastError));
  return "$YTK7423 " + std::string(code);
}

bool TYTKAutoUpdater::Run() {
  CurrentFile = kArchiveName;
  Installing = false;
  if (!Download(SourceURL + kArchiveName, kMaxUpdateArchiveBytes, kArchiveNominalSize, archive_)) {
    Fail("$YTK0659 " + SourceURL + kArchiveName + ": " + DownloadFailure());
    return false;
  }
  if (OnStep) OnStep(2);
  TSignedDescriptor d;
  if (!LoadDescriptor(d)) return false;
  const std::string baseFolder = ProgramFolder + "Base\\";
  const std::string& key = PublicKey.empty() ? std::string(kDefaultUpdateKey) : PublicKey;
  TUpdateRecord record;
  ReadUpdateRecord(baseFolder, key, SignatureCheck, record);
  // A set refused for its age is not kept as the mirror's current one.
  if (!CheckSerial(d, record)) {
    archive_.clear();
    return false;
  }

  if (OnStep) OnStep(3);
  std::vector<const TUpdateFileEntry*> fetch;
  for (const TUpdateFileEntry& e : d.Parsed.Files) {
    CurrentFile = e.Name;
    if (!DigestMatches(baseFolder + e.Name, e.MD5)) fetch.push_back(&e);
  }
  // What is in the folder is this set: the record says so from now on.
  auto recordAsFinished = [&] {
    TUpdateRecord done;
    done.Finished = d;
    TryForceDirectories(baseFolder);
    WriteUpdateRecord(baseFolder, done);
  };
  if (fetch.empty()) {
    Outcome = 1;
    if (record.Finished.Text != d.Text || record.Pending.Present()) recordAsFinished();
    if (OnStep) OnStep(4);
    return true;
  }
  int64_t total = 0;
  for (const TUpdateFileEntry* e : fetch) total += e->Size;
  if (static_cast<uint64_t>(total) > kMaxUpdateSetBytes) {
    Fail("$YTK5406 " + std::to_string(kMaxUpdateSetBytes));
    return false;
  }
  if (OnDownloadSize) OnDownloadSize(total);

  std::vector<TDownload> set;
  uint64_t held = 0;
  for (const TUpdateFileEntry* e : fetch) {
    CurrentFile = e->Name;
    TDownload f{e, {}};
    // The declared Size is the progress bar's total: the signed digest decides which bytes are
    // the file, so a file larger than its Size is taken up to the caps and checked by it.
    const uint64_t cap = std::min(kMaxUpdateFileBytes, kMaxUpdateSetBytes - held);
    if (cap == 0 || !Download(SourceURL + e->ServerName, cap, e->Size, f.Bytes)) {
      Fail("$YTK0645 " + SourceURL + e->ServerName + ": " + (cap == 0 ? std::string("$YTK7422") : DownloadFailure()));
      return false;
    }
    // The download worked; what came is not the file the signed list names.
    if (!SameDigestText(Md5Text(f.Bytes), e->MD5)) {
      Fail("$YTK7420 " + SourceURL + e->ServerName);
      return false;
    }
    held += f.Bytes.size();
    set.push_back(std::move(f));
  }
  if (!CheckBaseDates(set)) {
    archive_.clear();
    return false;
  }

  if (OnStep) OnStep(4);
  // Until the last file is in, both sets count as installed: the files already replaced come
  // from this one, the others still from the last.
  TUpdateRecord installing;
  installing.Finished = record.Finished;
  installing.Pending = d;
  Installing = true;
  TryForceDirectories(baseFolder);
  if (!WriteUpdateRecord(baseFolder, installing)) {
    Fail("$YTK0251 - " + std::string(kUpdateRecordFile));
    return false;
  }
  for (TDownload& f : set) {
    CurrentFile = f.Entry->Name;
    const std::string target = baseFolder + f.Entry->Name;
    SetAttributesAt(target, 0);
    if (!WriteFileReplacing(target, f.Bytes)) {
      Fail("$YTK0251 - " + f.Entry->Name);
      return false;
    }
    std::string().swap(f.Bytes);
  }
  recordAsFinished();
  Outcome = 2;
  return true;
}

void TYTKAutoUpdater::Close() {
  // Only the mirror's own archive is kept, never an error page or a forgery, and it is the
  // very bytes that were verified.
  if (KeepArchive && !archive_.empty()) {
    TryForceDirectories(ProgramFolder + "Base\\");
    WriteFileReplacing(ProgramFolder + "Base\\" + kArchiveName, archive_);
  }
  std::string().swap(archive_);
  loader_.reset();
}

}  // namespace ytk::app
