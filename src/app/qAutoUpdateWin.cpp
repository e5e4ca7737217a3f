// The update run over WinInet, the CryptoAPI signature check and the sealed proxy password.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/qAutoUpdate.h"
#include "archive/ZipReader.h"
#include "core/QBase64.h"
#include "core/qFileIO.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/bases/qContainer.h"

namespace ytk::app {

namespace {

// Carries out one update run: the archive is downloaded into the work folder, its descriptor is
// verified and parsed, and database files whose digests differ are fetched and then moved into
// "Base\". Execute prepares the loader, calls Run and then Close, whatever Run returned.
// ErrorText, CurrentFile and the loader are shared by these steps. Nothing from the descriptor is
// used before its signature has passed, and installing starts only after each differing file is in
// the work folder with a matching digest. The password functions stand apart and only convert the
// stored proxy password.
constexpr const char* kArchiveName = "ytkupd.zip";
constexpr const char* kDescriptorEntry = "file.dta";
constexpr const char* kSignatureEntry = "file.sig";
// Handed to Download as the archive's size, since no descriptor has declared one yet; the limit
// itself is set through MaxBytes.
constexpr int32_t kArchiveNominalSize = 2000;

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A missing or unreadable file counts as a mismatch, so callers treat it like an outdated one and
// fetch it.
bool DigestMatches(const std::string& path, const std::string& md5) {
  TFileDescr d;
  return TYTKAutoUpdater::GetFileDescr(path, d) && SameDigestText(d.MD5Text, md5);
}

// One member by name (case ignored), at most Cap bytes; false when missing, damaged or larger.
bool ExtractMember(const archive::ZipReader& zip, const char* name, uint64_t cap, std::string& out) {
  for (size_t i = 0; i < zip.Count(); ++i) {
    if (!SameText(zip.Entry(i).name, name)) continue;
    archive::StringSink sink;
    // The first entry with the name decides: if it fails to extract, a later duplicate is not
    // tried.
    if (zip.Extract(i, sink, cap) != archive::Status::kOk) return false;
    out = std::move(sink.bytes);
    return true;
  }
  return false;
}

// These three holders release their handle on every way out, and a handle still 0 was never
// acquired. Declared as provider, key, hash, they are destroyed in reverse, so the provider goes
// last, after what was created in it.
struct CryptProv {
  HCRYPTPROV h = 0;
  ~CryptProv() {
    if (h) CryptReleaseContext(h, 0);
  }
};
struct CryptKey {
  HCRYPTKEY h = 0;
  ~CryptKey() {
    if (h) CryptDestroyKey(h);
  }
};
struct CryptHash {
  HCRYPTHASH h = 0;
  ~CryptHash() {
    if (h) CryptDestroyHash(h);
  }
};

}  // namespace

// Returns true only when every step of one && chain succeeds; each step needs the handle or value
// the step before it produced. An empty or undecodable key, or an empty signature, is refused
// before Windows is called.
bool CheckUpdateSignature(std::string_view data, std::string_view signature, const std::string& publicKeyBase64) {
  const std::string der = DecodeBase64(Trim(publicKeyBase64));
  if (der.empty() || signature.empty() || signature.size() > kMaxSignatureBytes) return false;
  CERT_PUBLIC_KEY_INFO* info = nullptr;
  DWORD infoSize = 0;
  // With CRYPT_DECODE_ALLOC_FLAG Windows allocates the structure itself, so info must be given
  // back with LocalFree once the key has been imported.
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, reinterpret_cast<const BYTE*>(der.data()),
                           static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
    return false;
  bool ok = false;
  {
    CryptProv prov;
    CryptKey key;
    CryptHash hash;
    DWORD bits = 0, bitsSize = sizeof bits;
    std::string little(signature.rbegin(), signature.rend());  // CryptoAPI reads it little-endian
    // Only RSA keys of at least kMinUpdateKeyBits pass, and the signature must be exactly as long
    // as the key: 256 bytes for 2048 bits.
    ok = std::string_view(info->Algorithm.pszObjId) == szOID_RSA_RSA &&
         CryptAcquireContextA(&prov.h, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
         CryptImportPublicKeyInfo(prov.h, X509_ASN_ENCODING, info, &key.h) &&
         CryptGetKeyParam(key.h, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &bitsSize, 0) &&
         bits >= kMinUpdateKeyBits && signature.size() == bits / 8 &&
         CryptCreateHash(prov.h, CALG_SHA_256, 0, 0, &hash.h) &&
         CryptHashData(hash.h, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0) &&
         CryptVerifySignatureA(hash.h, reinterpret_cast<const BYTE*>(little.data()), static_cast<DWORD>(little.size()),
                               key.h, nullptr, 0);
  }
  LocalFree(info);
  return ok;
}

// An empty result means either an empty password or a failed sealing; the plain text is never
// returned as a substitute. The UI flag makes the call fail instead of prompting.
std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return "";
  DATA_BLOB in{static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return std::string(kProtectedPasswordMarker) + EncodeBase64(sealed);
}

// Text without the marker goes to UnscramblePassword, so the older digit form and a plain password
// still read back.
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
  // The system's buffer holds the plain password, so it is wiped before it is freed.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return password;
}

// The digest is built from 64 KB blocks until a read returns 0 bytes; an empty file therefore
// succeeds with the digest of no data. The record is filled only after the last read succeeded, so
// a read error halfway leaves it cleared.
bool TYTKAutoUpdater::GetFileDescr(const std::string& path, TFileDescr& descr) {
  descr = TFileDescr();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The copy is made beside the target, so the final step is a rename within one folder and the
// target is never half written. The digest is taken from the copy, which also catches a fault in
// copying.
bool TYTKAutoUpdater::InstallFile(const std::string& source, const std::string& target, const std::string& md5) {
  const std::string fresh = target + ".new";
  SetFileAttributesA(fresh.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(source.c_str(), fresh.c_str(), FALSE) || !DigestMatches(fresh, md5)) {
    DeleteFileA(fresh.c_str());
    return false;
  }
  // A read-only target would make the replacing move fail.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(fresh.c_str());
    return false;
  }
  return true;
}

// Messages add up, separated by commas: "A" followed by "B" reads "A,B".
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
  // CurrentFile is read when the event fires, so progress names whichever file Run is handling at
  // that moment.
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

// The order matters: extract, verify the signature over the raw descriptor bytes, and only then
// parse them.
bool TYTKAutoUpdater::LoadDescriptor(TUpdateDescriptor& d) {
  std::string archiveBytes, descriptor, signature;
  archive::ZipReader zip;
  if (!ReadFileCapped(WorkFolder + kArchiveName, kMaxUpdateArchiveBytes, archiveBytes) ||
      zip.Open(ByteView(archiveBytes.data(), archiveBytes.size())) != archive::Status::kOk ||
      !ExtractMember(zip, kDescriptorEntry, kMaxDescriptorBytes, descriptor) ||
      !ExtractMember(zip, kSignatureEntry, kMaxSignatureBytes, signature)) {
    Fail("$YTK0658");
    return false;
  }
  // Both branches yield a temporary string, which the reference keeps alive to the end of the
  // function.
  const std::string& key = PublicKey.empty() ? std::string(kDefaultUpdateKey) : PublicKey;
  const bool signedOk = SignatureCheck ? SignatureCheck(descriptor, signature, key)
                                       : CheckUpdateSignature(descriptor, signature, key);
  if (!signedOk) {
    Fail("$YTK0658");
    return false;
  }
  archiveVerified_ = true;
  const bool parsed = ParseUpdateDescriptor(descriptor, d);
  AvailableVersion = d.CurVer;
  // Tested before the parse result, so a descriptor this program cannot read can still report that
  // a newer version is needed. With MinVer 4.50 and ProgramVersion 4.43 the run stops and names
  // "4.50"; equal versions pass, the small margin absorbing rounding. A 0 on either side skips the
  // test.
  if (d.MinVer != 0 && ProgramVersion != 0 && d.MinVer > ProgramVersion + 1e-9) {
    char v[32];
    std::snprintf(v, sizeof v, "%.2f", d.MinVer);
    Fail(std::string("$YTK1166 $YTK1107 ") + v + ", $YTK0543");
    return false;
  }
  if (!parsed) {
    Fail("$YTK0250");
    return false;
  }
  return true;
}

bool TYTKAutoUpdater::Run() {
  CurrentFile = kArchiveName;
  TryForceDirectories(WorkFolder);
  loader_->MaxBytes = kMaxUpdateArchiveBytes;
  if (!loader_->Download(SourceURL + kArchiveName, WorkFolder + kArchiveName, kArchiveNominalSize)) {
    char codes[48];
    std::snprintf(codes, sizeof codes, " [%d, %08X]", static_cast<int>(loader_->Status),
                  static_cast<unsigned>(loader_->LastError));
    Fail("$YTK0659 " + SourceURL + codes);
    return false;
  }
  if (OnStep) OnStep(2);
  TUpdateDescriptor d;
  if (!LoadDescriptor(d)) return false;

  if (OnStep) OnStep(3);
  const std::string baseFolder = ProgramFolder + "Base\\";
  // Holds pointers into d.Files, which must not change until the run ends.
  std::vector<const TUpdateFileEntry*> fetch;
  for (const TUpdateFileEntry& e : d.Files) {
    CurrentFile = e.Name;
    if (!DigestMatches(baseFolder + e.Name, e.MD5)) fetch.push_back(&e);
  }
  if (fetch.empty()) {
    Outcome = 1;
    if (OnStep) OnStep(4);
    return true;
  }
  int64_t total = 0;
  for (const TUpdateFileEntry* e : fetch) total += e->Size;
  if (OnDownloadSize) OnDownloadSize(total);

  for (const TUpdateFileEntry* e : fetch) {
    CurrentFile = e->Name;
    const std::string local = WorkFolder + e->Name;
    // A file fetched by an earlier, interrupted run.
    if (DigestMatches(local, e->MD5)) continue;
    // A declared size of 5000 caps the download at 5000 bytes; a size of 0 or less falls back to
    // the general cap.
    loader_->MaxBytes = e->Size > 0 ? std::min<uint64_t>(static_cast<uint64_t>(e->Size), kMaxUpdateFileBytes)
                                    : kMaxUpdateFileBytes;
    if (!loader_->Download(SourceURL + e->ServerName, local, e->Size)) {
      // Keep no error body or cut file where a later run would look for a finished one.
      DeleteFileA(local.c_str());
      Fail("$YTK0645 " + e->Name);
      return false;
    }
    if (!DigestMatches(local, e->MD5)) {
      DeleteFileA(local.c_str());
      Fail("$YTK0252 - " + e->Name);
      return false;
    }
  }

  if (OnStep) OnStep(4);
  // A separate pass, so a failed download leaves "Base\" untouched. A failure here stops at that
  // file; those already installed stay, and the next run finds their digests matching and skips
  // them.
  for (const TUpdateFileEntry* e : fetch) {
    CurrentFile = e->Name;
    const std::string local = WorkFolder + e->Name;
    TryForceDirectories(baseFolder);
    // The work file is checked again because time has passed since its download, or it may come
    // from an earlier run.
    if (!DigestMatches(local, e->MD5) || !InstallFile(local, baseFolder + e->Name, e->MD5)) {
      Fail("$YTK0251 - " + e->Name);
      return false;
    }
    // What came from the signed descriptor is recorded, so that code it brings (the RAR
    // library) is told from a file copied in by hand.
    RecordInstalledBase(baseFolder, e->Name, e->MD5);
    DeleteFileA(local.c_str());
  }
  Outcome = 2;
  return true;
}

// The archive is copied before it is deleted. After a failed run, finished downloads keep the work
// folder from being empty, so it survives and the next run can reuse them.
void TYTKAutoUpdater::Close() {
  const std::string archivePath = WorkFolder + kArchiveName;
  // Only the mirror's own archive is kept, never an error page or a forgery.
  if (KeepArchive && archiveVerified_ && FileExists(archivePath)) {
    TryForceDirectories(ProgramFolder + "Base\\");
    CopyFileA(archivePath.c_str(), (ProgramFolder + "Base\\" + kArchiveName).c_str(), FALSE);
  }
  DeleteFileA(archivePath.c_str());
  RemoveDirectoryA(NormalizePathNoTrailingSlash(WorkFolder).c_str());  // only when empty
  loader_.reset();
}

}  // namespace ytk::app
