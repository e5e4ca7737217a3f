// The database updater: one run fetches the mirror's signed descriptor archive, downloads the
// database files whose digests differ into memory and installs them into "Base\".
// Also the stored forms of the proxy password.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/FileLoader.h"
#include "core/security/md5.h"
#include "engine/bases/qUpdateRecord.h"

namespace ytk::app {

// The program's own version, as the descriptor's MinVer and CurVer compare it.
constexpr double kUpdateProgramVersion = 4.43;

// Caps on what a mirror may send: the descriptor archive, one database file without a declared
// size (a declared size is its own cap), and the whole download of one run. Every download is
// held in memory until the set is verified and judged, so that a refused set installs nothing
// and no byte of it passes through a folder the logged-on user can change; the largest base
// the program reads from its folder is 512 MiB, and a real set is a few tens of MiB.
constexpr uint64_t kMaxUpdateArchiveBytes = 16ull << 20;
constexpr uint64_t kMaxUpdateFileBytes = 256ull << 20;
constexpr uint64_t kMaxUpdateSetBytes = 512ull << 20;

// The public key of the project's mirror (base64 of the DER SubjectPublicKeyInfo): the default
// of the setting UpdateKey in section Update of the update settings file.
extern const char* const kDefaultUpdateKey;

struct TFileDescr {
  std::string FileName;
  int32_t Size = 0;
  TMD5Digest MD5{};
  std::string MD5Text;  // 32 upper-case hexadecimal digits
};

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
  // digest did not match, by an older set than the one installed, or by a base older than the
  // one in use. Nothing is written outside "Base\".
  bool Execute();
  // Name, size and digest of a file opened with full sharing; false (record cleared) when it
  // is missing or cannot be read.
  static bool GetFileDescr(const std::string& path, TFileDescr& descr);

  TStepEvent OnStep;
  TFileProgressEvent OnFileProgress;
  TDownloadSizeEvent OnDownloadSize;
  // Null: the WinInet loader.
  TLoaderFactory LoaderFactory;
  // Null: CheckUpdateSignature.
  TUpdateSignatureCheck SignatureCheck;
  std::string SourceURL;      // ends in "/"
  std::string ProgramFolder;  // with its "\"; the bases go to ProgramFolder + "Base\"
  uint8_t ConnectionMode = 0;
  std::string ProxyServer, ProxyUser, ProxyPassword;
  std::string PublicKey;  // base64 DER; empty: kDefaultUpdateKey
  bool KeepArchive = false;  // a copy of the verified archive stays in "Base\"
  std::string ErrorText;
  std::string CurrentFile;
  double ProgramVersion = 0;
  double AvailableVersion = 0;
  int32_t Outcome = 0;
  // Set once the run began to write into "Base\": a failure after that is not the mirror's,
  // so another mirror would not help.
  bool Installing = false;

 private:
  struct TDownload {
    const TUpdateFileEntry* Entry;
    std::string Bytes;
  };
  void Fail(const std::string& message);
  bool Run();
  bool LoadDescriptor(TSignedDescriptor& d);
  // The serial rule against the record of what is installed.
  bool CheckSerial(const TSignedDescriptor& d, const TUpdateRecord& record);
  // No base of the set older than the one of its name in use.
  bool CheckBaseDates(const std::vector<TDownload>& set);
  bool Download(const std::string& url, uint64_t cap, int32_t total, std::string& bytes);
  // Why the last download failed: the HTTP status of an answer outside 2xx, an answer cut
  // short or longer than stated, or no answer at all with the system's error code.
  std::string DownloadFailure() const;
  void Close();
  std::unique_ptr<TCustomFileLoader> loader_;
  std::string archive_;  // the verified archive's bytes; empty until it verified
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
