// WinInet download of one URL into one file or into memory.
#include "core/files/qFileChange.h"
#include "core/net/FileLoader.h"

#include <windows.h>
#include <wininet.h>

#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk {

namespace {

constexpr DWORD kBlockBytes = 2048;
// Reload, no cache write, no cookies, no UI, no-cache pragma; mode 4 keeps the connection.
constexpr DWORD kUrlFlags = 0x84080300;
constexpr DWORD kUrlFlagsKeepConnection = 0x84480300;
constexpr DWORD kUrlFlagsRetry = 0x80000000;

class InetHandle {
 public:
  explicit InetHandle(HINTERNET h = nullptr) : h_(h) {}
  ~InetHandle() {
    if (h_ != nullptr) InternetCloseHandle(h_);
  }
  InetHandle(const InetHandle&) = delete;
  InetHandle& operator=(const InetHandle&) = delete;
  void Reset(HINTERNET h) {
    if (h_ != nullptr) InternetCloseHandle(h_);
    h_ = h;
  }
  HINTERNET Get() const { return h_; }

 private:
  HINTERNET h_;
};

std::string AgentName() {
  return ExtractFileName(GetModuleFileNameN());
}

// The credential's text with its NUL counted in the length.
void SetTextOption(HINTERNET h, DWORD option, const std::string& text) {
  if (text.empty()) return;
  InternetSetOptionA(h, option, const_cast<char*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

bool QueryNumber(HINTERNET h, DWORD what, DWORD* value) {
  DWORD size = sizeof *value;
  DWORD index = 0;
  return HttpQueryInfoA(h, what | HTTP_QUERY_FLAG_NUMBER, value, &size, &index) != 0;
}

}  // namespace

bool THTTPFileLoader::Download(const std::string& url, const std::string& fileName, int32_t total) {
  DeleteFileAt(fileName);
  TReplacingFile file(fileName);
  bool opened = false;
  bool ok = Transfer(
      url, total,
      [&] {
        if ((opened = file.Open())) return true;
        LastError = file.Error();
        return false;
      },
      [&](const char* block, uint32_t got) {
        if (file.Write(block, got)) return true;
        LastError = file.Error();
        return false;
      });
  // What came, also of a failed transfer (an error page, a cut body), stands at the name, as
  // the loader always left it.
  if (opened && !file.Commit()) {
    if (ok) LastError = file.Error();
    ok = false;
  }
  return ok;
}

bool THTTPFileLoader::DownloadToMemory(const std::string& url, std::string& bytes, int32_t total) {
  bytes.clear();
  return Transfer(url, total, [] { return true; }, [&](const char* block, uint32_t got) {
    bytes.append(block, got);
    return true;
  });
}

bool THTTPFileLoader::Transfer(const std::string& url, int32_t total, const std::function<bool()>& open,
                               const std::function<bool(const char*, uint32_t)>& write) {
  Status = kLoadNothing;
  LastError = 0;
  HttpStatus = 0;
  if (OnProgress) OnProgress(this, 0, total);
  Status = kLoadOpeningSession;

  const bool viaProxy = ProxyMode >= 2;
  const DWORD access = ProxyMode == 0 ? INTERNET_OPEN_TYPE_PRECONFIG
                       : ProxyMode == 1 ? INTERNET_OPEN_TYPE_DIRECT
                                        : INTERNET_OPEN_TYPE_PROXY;
  InetHandle session(InternetOpenA(AgentName().c_str(), access,
                                   viaProxy ? ProxyServer.c_str() : nullptr, nullptr, 0));
  if (session.Get() == nullptr) {
    LastError = GetLastError();
    return false;
  }

  Status = kLoadOpeningUrl;
  InetHandle request;
  if (ProxyMode == 4) {
    request.Reset(InternetOpenUrlA(session.Get(), url.c_str(), nullptr, 0, kUrlFlagsKeepConnection, 0));
    if (request.Get() == nullptr) {
      LastError = GetLastError();
      return false;
    }
  } else {
    request.Reset(InternetOpenUrlA(session.Get(), url.c_str(), nullptr, 0, kUrlFlags, 0));
    if (request.Get() == nullptr) {
      Status = kLoadRetryingUrl;
      LastError = GetLastError();
      request.Reset(InternetOpenUrlA(session.Get(), url.c_str(), nullptr, 0, kUrlFlagsRetry, 0));
      if (request.Get() == nullptr) {
        LastError = GetLastError();
        return false;
      }
    }
  }

  Status = kLoadUrlOpen;
  if (ProxyMode == 3 || ProxyMode == 4) {
    const bool m4 = ProxyMode == 4;
    Status = m4 ? kLoadQueryStatus4 : kLoadQueryStatus3;
    DWORD code = 0;
    QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, &code);
    Status = m4 ? kLoadStatusRead4 : kLoadStatusRead3;
    if (code == HTTP_STATUS_PROXY_AUTH_REQ) {
      Status = m4 ? kLoadProxyAuth4 : kLoadProxyAuth3;
      SetTextOption(request.Get(), INTERNET_OPTION_PROXY_USERNAME, ProxyUser);
      SetTextOption(request.Get(), INTERNET_OPTION_PROXY_PASSWORD, ProxyPassword);
      if (!HttpSendRequestA(request.Get(), nullptr, 0, nullptr, 0)) LastError = GetLastError();
    } else if (m4 && code == HTTP_STATUS_DENIED) {
      // The mirror's own login: the system answers the scheme the server asked for with it.
      Status = kLoadServerAuth4;
      SetTextOption(request.Get(), INTERNET_OPTION_USERNAME, ProxyUser);
      SetTextOption(request.Get(), INTERNET_OPTION_PASSWORD, ProxyPassword);
      if (!HttpSendRequestA(request.Get(), nullptr, 0, nullptr, 0)) LastError = GetLastError();
    }
  }
  // The answer that is saved, for the callers' verdict (2xx only counts as success).
  DWORD code = 0;
  const bool haveCode = QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, &code);
  HttpStatus = haveCode ? code : 0;
  DWORD expected = 0;
  const bool haveLength = QueryNumber(request.Get(), HTTP_QUERY_CONTENT_LENGTH, &expected);

  if (MaxBytes != 0 && haveLength && expected > MaxBytes) {
    LastError = ERROR_FILE_TOO_LARGE;
    return false;
  }
  if (!open()) return false;
  bool ok = true;
  uint64_t written = 0;
  char block[kBlockBytes];
  for (;;) {
    Status = kLoadTransferring;
    DWORD got = 0;
    if (!InternetReadFile(request.Get(), block, kBlockBytes, &got)) {
      LastError = GetLastError();
      ok = false;
      break;
    }
    if (got == 0) break;
    if (MaxBytes != 0 && written + got > MaxBytes) {
      LastError = ERROR_FILE_TOO_LARGE;
      ok = false;
      break;
    }
    if (!write(block, got)) {
      ok = false;
      break;
    }
    written += got;
    if (OnProgress) OnProgress(this, static_cast<int32_t>(written), total);
  }
  // A connection cut before the announced length is a truncated file, not a download.
  if (ok && haveLength && written < expected) ok = false;
  if (ok && haveCode && (code < 200 || code > 299)) ok = false;
  return ok;
}

}  // namespace ytk
