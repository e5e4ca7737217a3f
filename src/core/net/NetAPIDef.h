// NETAPI32 bound at run time (the program starts without it) and the NT variant of the network
// list model over it.
#pragma once

#include <cstdint>

#include "core/net/MSNetInfo.h"

#ifdef _WIN32
#include <windows.h>
#include <lm.h>

#include <string>

#include "core/runtime/qLogSystem.h"

namespace ytk {

// True once NETAPI32.DLL is loaded; a failed load is tried again at the next call.
bool BindNetApi32();

// The call-throughs answer 50 (ERROR_NOT_SUPPORTED) when the library or the entry is missing.
DWORD NetShareEnumNT(LPWSTR server, DWORD level, LPBYTE* buf, DWORD prefMax, LPDWORD read,
                     LPDWORD total, LPDWORD resume);
DWORD NetSessionEnumNT(LPWSTR server, LPWSTR client, LPWSTR user, DWORD level, LPBYTE* buf,
                       DWORD prefMax, LPDWORD read, LPDWORD total, LPDWORD resume);
DWORD NetSessionDelNT(LPWSTR server, LPWSTR client, LPWSTR user);
DWORD NetFileEnumNT(LPWSTR server, LPWSTR basePath, LPWSTR user, DWORD level, LPBYTE* buf,
                    DWORD prefMax, LPDWORD read, LPDWORD total, PDWORD_PTR resume);
DWORD NetFileCloseNT(LPWSTR server, DWORD fileId);
DWORD NetApiBufferFreeNT(LPVOID buf);

// Far more entries than a server holds; a server that keeps answering ERROR_MORE_DATA past this
// is not followed further.
constexpr size_t kMaxNetEntries = 1u << 16;

// Runs one enumeration to its end: Call(&buf, &read, &total) answers the status, Copy takes one
// buffer of `read` entries, Free gives it back. Any status but 0 and ERROR_MORE_DATA empties the
// list. At MaxEntries the list is cut short, not emptied (a busy server must not look idle):
// it answers ERROR_MORE_DATA and says so in the log.
template <typename List, typename CallFn, typename CopyFn, typename FreeFn>
DWORD EnumerateNetList(List& list, CallFn call, CopyFn copy, FreeFn free, size_t maxEntries = kMaxNetEntries) {
  list.clear();
  for (;;) {
    LPBYTE buf = nullptr;
    DWORD read = 0, total = 0;
    const DWORD status = call(&buf, &read, &total);
    if ((status == NERR_Success || status == ERROR_MORE_DATA) && buf != nullptr) copy(buf, read);
    if (buf != nullptr) free(buf);
    if (status == ERROR_MORE_DATA && read > 0 && list.size() < maxEntries) continue;
    if (status == ERROR_MORE_DATA && !list.empty()) {
      AddToLog("$YTK8252 " + std::to_string(list.size()), kLogWarning);
      return status;
    }
    if (status != NERR_Success) list.clear();
    return status;
  }
}

// Share level 2, session level 502, file level 3, all data at once (following ERROR_MORE_DATA
// with the resume handle); the system's buffers are freed after copying.
class TNTMSNetInfo : public TCustomMSNetInfo {
 public:
  void GetShares(TNetShareInfoArray& list) override;
  void GetSessions(TNetSessionInfoArray& list) override;
  bool DeleteSession(const TNetSessionInfo& session) override;
  void GetOpenFiles(TNetFileInfoArray& list) override;
  bool CloseOpenFile(const TNetFileInfo& file) override;
  uint32_t SharesStatus() const override { return sharesStatus_; }
  // The answer of the last enumeration call (0 on success, 50 where the server service is absent).
  DWORD LastStatus = 0;

 private:
  DWORD sharesStatus_ = 0;
};

}  // namespace ytk
#endif  // _WIN32
