// NETAPI32 bound at run time (the program starts without it) and the NT variant of the network
// list model over it.
#pragma once

#include <cstdint>

#include "core/net/MSNetInfo.h"

#ifdef _WIN32
#include <windows.h>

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
