// Downloads one URL into one local file or into memory through WinInet, with the update
// settings' five connection modes. Status tells how far the last download got.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

class TCustomFileLoader;
// Sender, bytes written so far, the total the caller passed.
using TLoaderProgressEvent = std::function<void(TCustomFileLoader* sender, int32_t pos, int32_t total)>;

// Stages of a download (the updater logs them as "[status,XXXXXXXX]").
constexpr int32_t kLoadNothing = 0;
constexpr int32_t kLoadOpeningSession = 1;
constexpr int32_t kLoadOpeningUrl = 2;
constexpr int32_t kLoadRetryingUrl = 21;
constexpr int32_t kLoadUrlOpen = 3;
constexpr int32_t kLoadQueryStatus3 = 31;
constexpr int32_t kLoadStatusRead3 = 32;
constexpr int32_t kLoadProxyAuth3 = 33;
constexpr int32_t kLoadQueryStatus4 = 35;
constexpr int32_t kLoadStatusRead4 = 36;
constexpr int32_t kLoadProxyAuth4 = 37;
constexpr int32_t kLoadServerAuth4 = 38;
constexpr int32_t kLoadTransferring = 4;

class TCustomFileLoader {
 public:
  virtual ~TCustomFileLoader() = default;
  virtual bool Download(const std::string& url, const std::string& fileName, int32_t total) = 0;
  // The same with the body into Bytes: nothing is written to a file.
  virtual bool DownloadToMemory(const std::string& url, std::string& bytes, int32_t total) = 0;
  void SetOnProgress(TLoaderProgressEvent e) { OnProgress = std::move(e); }

  TLoaderProgressEvent OnProgress;
  int32_t Status = kLoadNothing;
  uint32_t LastError = 0;
  // The most bytes a download may bring (0: no cap); a longer answer fails with
  // ERROR_FILE_TOO_LARGE and what was written so far.
  uint64_t MaxBytes = 0;
};

class THTTPFileLoader : public TCustomFileLoader {
 public:
  // True when the whole body of a 2xx answer was written. A failed read, an answer outside 2xx
  // (the body is kept in the file for the caller to look at) or a failed session gives False.
  bool Download(const std::string& url, const std::string& fileName, int32_t total) override;
  // Bytes holds what was read, the body of an error answer included.
  bool DownloadToMemory(const std::string& url, std::string& bytes, int32_t total) override;

  void SetProxyMode(uint8_t mode) { ProxyMode = mode; }
  void SetProxyServer(const std::string& s) { ProxyServer = s; }
  void SetProxyUser(const std::string& s) { ProxyUser = s; }
  void SetProxyPassword(const std::string& s) { ProxyPassword = s; }
  std::string ProxyPassword;
  std::string ProxyServer;
  std::string ProxyUser;
  // 0 preconfigured, 1 direct, 2 proxy, 3 +proxy auth, 4 +server auth: the one login of the
  // settings answers the proxy's 407 and the server's 401 alike.
  uint8_t ProxyMode = 0;
  // The HTTP status code of the last answer (0 when none was read).
  uint32_t HttpStatus = 0;

 private:
  // One request: Open is called once the answer is accepted, Write with each block of it.
  bool Transfer(const std::string& url, int32_t total, const std::function<bool()>& open,
                const std::function<bool(const char*, uint32_t)>& write);
};

}  // namespace ytk
