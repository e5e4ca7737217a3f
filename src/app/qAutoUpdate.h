// The database updater: one run fetches the mirror's signed descriptor archive, downloads the
// database files whose digests differ into a work folder and installs them into "Base\".
// Also the stored forms of the proxy password.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileLoader.h"
#include "core/md5.h"

namespace ytk::app {

// The program's own version, as the descriptor's MinVer and CurVer compare it.
constexpr double kUpdateProgramVersion = 4.43;

// Caps on what a mirror may send: the descriptor archive, one database file without a declared
// size (a declared size is its own cap), the descriptor and its signature inside the archive.
constexpr uint64_t kMaxUpdateArchiveBytes = 16ull << 20;
constexpr uint64_t kMaxUpdateFileBytes = 256ull << 20;
constexpr uint64_t kMaxDescriptorBytes = 16ull << 20;
constexpr uint64_t kMaxSignatureBytes = 1024;  // an 8192-bit RSA signature
// The weakest key a descriptor may be signed with.
constexpr uint32_t kMinUpdateKeyBits = 2048;

// The public key of the project's mirror (base64 of the DER SubjectPublicKeyInfo): the default
// of the setting UpdateKey in section Update of the update settings file.
extern const char* const kDefaultUpdateKey;

struct TFileDescr {
  std::string FileName;
  int32_t Size = 0;
  TMD5Digest MD5{};
  std::string MD5Text;  // 32 upper-case hexadecimal digits
};

// One FILE entry of a descriptor.
struct TUpdateFileEntry {
  std::string Name, ServerName, MD5;  // MD5 trimmed and upper-cased
  int32_t Size = 0;
};

// What a descriptor says. Error is the message key of the first fault ("" when none).
struct TUpdateDescriptor {
  double MinVer = 0, CurVer = 0;
  bool HasYtk = false, HasBase = false;
  std::vector<TUpdateFileEntry> Files;
};

// Reads the descriptor's text. False for "$YTK0250" faults: no YTK/BASE, a FILE without Name,
// a Name or ServerName that is not a plain file name (IsPlainFileName). The version fields are filled whatever the
// result (the version check comes first).
bool ParseUpdateDescriptor(std::string_view text, TUpdateDescriptor& out);
// Digests compared as the descriptor may write them: trimmed, any letter case.
bool SameDigestText(std::string_view a, std::string_view b);

// Checks Signature (RSA PKCS#1 v1.5 over SHA-256, big-endian as the mirror's tooling writes
// it) over Data with the base64 DER public key. Windows gives the CryptoAPI check; tests may
// install another.
using TSignatureCheck = std::function<bool(std::string_view data, std::string_view signature,
                                           const std::string& publicKeyBase64)>;
bool CheckUpdateSignature(std::string_view data, std::string_view signature, const std::string& publicKeyBase64);

class TYTKAutoUpdater {
 public:
  using TStepEvent = std::function<void(int32_t step)>;
  using TFileProgressEvent = std::function<void(const std::string& file, int32_t pos, int32_t max)>;
  using TDownloadSizeEvent = std::function<void(int64_t bytes)>;
  using TLoaderFactory = std::function<std::unique_ptr<TCustomFileLoader>()>;

  TYTKAutoUpdater() = default;
  void SetOnStep(TStepEvent e) { OnStep = std::move(e); }
  void SetOnFileProgress(TFileProgressEvent e) { OnFileProgress = std::move(e); }
  void SetOnDownloadSize(TDownloadSizeEvent e) { OnDownloadSize = std::move(e); }

  // One update run. True: the database folder is current (Outcome 1: nothing to do, 2: files
  // installed). False: ErrorText says why; nothing in "Base\" was replaced by a file whose
  // digest did not match.
  bool Execute();
  // Name, size and digest of a file opened with full sharing; false (record cleared) when it
  // is missing or cannot be read.
  static bool GetFileDescr(const std::string& path, TFileDescr& descr);
  // Copies Source to Target + ".new", checks its digest against Md5, then replaces Target in
  // one move. False leaves Target as it was.
  static bool InstallFile(const std::string& source, const std::string& target, const std::string& md5);

  TStepEvent OnStep;
  TFileProgressEvent OnFileProgress;
  TDownloadSizeEvent OnDownloadSize;
  // Null: the WinInet loader.
  TLoaderFactory LoaderFactory;
  // Null: CheckUpdateSignature.
  TSignatureCheck SignatureCheck;
  std::string SourceURL;      // ends in "/"
  std::string ProgramFolder;  // with its "\"; the bases go to ProgramFolder + "Base\"
  std::string WorkFolder;     // with its "\"
  uint8_t ConnectionMode = 0;
  std::string ProxyServer, ProxyUser, ProxyPassword;
  std::string PublicKey;  // base64 DER; empty: kDefaultUpdateKey
  bool KeepArchive = false;  // a copy of a verified archive stays in "Base\"
  std::string ErrorText;
  std::string CurrentFile;
  double ProgramVersion = 0;
  double AvailableVersion = 0;
  int32_t Outcome = 0;

 private:
  void Fail(const std::string& message);
  bool Run();
  bool LoadDescriptor(TUpdateDescriptor& d);
  void Close();
  std::unique_ptr<TCustomFileLoader> loader_;
  bool archiveVerified_ = false;
};

// The 128-digit stored form: 64 byte positions, each mapped by its position.
std::string ScramblePassword(const std::string& password);
// A trimmed text of exactly 128 characters is read back from digit pairs up to the first zero
// byte; any other text is the password itself.
std::string UnscramblePassword(const std::string& stored);
// What the settings dialog writes (Windows: the password sealed for the user by the system,
// behind a marker) and what every stored form reads back as.
std::string ProtectPassword(const std::string& password);
std::string UnprotectPassword(const std::string& stored);
// The marker of a sealed password.
constexpr std::string_view kProtectedPasswordMarker = "DPAPI:";

}  // namespace ytk::app
