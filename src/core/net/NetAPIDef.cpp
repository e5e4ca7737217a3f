// NETAPI32 binding and the NT network lists.
#include "core/net/NetAPIDef.h"

#include <lm.h>

#include <cwchar>
#include <string>

#include "core/runtime/qBinding.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

using NetShareEnumFn = NET_API_STATUS(WINAPI*)(LPWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
using NetSessionEnumFn = NET_API_STATUS(WINAPI*)(LPWSTR, LPWSTR, LPWSTR, DWORD, LPBYTE*, DWORD,
                                                 LPDWORD, LPDWORD, LPDWORD);
using NetSessionDelFn = NET_API_STATUS(WINAPI*)(LPWSTR, LPWSTR, LPWSTR);
using NetFileEnumFn = NET_API_STATUS(WINAPI*)(LPWSTR, LPWSTR, LPWSTR, DWORD, LPBYTE*, DWORD, LPDWORD,
                                              LPDWORD, PDWORD_PTR);
using NetFileCloseFn = NET_API_STATUS(WINAPI*)(LPWSTR, DWORD);
using NetApiBufferFreeFn = NET_API_STATUS(WINAPI*)(LPVOID);

// Doubles as the "already bound" flag: while it is set, BindNetApi32 returns at once. Nothing here
// frees the module, so the entry pointers below stay usable once filled.
HMODULE gNetApi = nullptr;
NetShareEnumFn pNetShareEnum = nullptr;
NetSessionEnumFn pNetSessionEnum = nullptr;
NetSessionDelFn pNetSessionDel = nullptr;
NetFileEnumFn pNetFileEnum = nullptr;
NetFileCloseFn pNetFileClose = nullptr;
NetApiBufferFreeFn pNetApiBufferFree = nullptr;

// The client and user names of NetSessionDel are cut at this many characters.
constexpr size_t kMaxSessionNameChars = 128;

// Fn is deduced from the variable, so the cast cannot drift from that variable's declared
// signature. The text must still name the matching entry, and gNetApi must be set first.
template <typename Fn>
void Bind(Fn& fn, const char* name) {
  fn = BindProc<Fn>(gNetApi, name);
}

// The cut is made after the conversion and counts wide characters, not the bytes of s: with a
// limit of 128, a name of 130 keeps its first 128 and a shorter one is unchanged.
std::wstring WideOfAtMost(const std::string& s, size_t maxChars) {
  std::wstring out = NameToWide(s);
  if (out.size() > maxChars) out.resize(maxChars);
  return out;
}

}  // namespace

// True speaks for the library alone, not for its entries, which is why each wrapper below also
// tests its own pointer.
bool BindNetApi32() {
  if (gNetApi != nullptr) return true;
  gNetApi = LoadSystemLibrary("NETAPI32.DLL");
  if (gNetApi == nullptr) return false;
  Bind(pNetShareEnum, "NetShareEnum");
  Bind(pNetSessionEnum, "NetSessionEnum");
  Bind(pNetSessionDel, "NetSessionDel");
  Bind(pNetFileEnum, "NetFileEnum");
  Bind(pNetFileClose, "NetFileClose");
  Bind(pNetApiBufferFree, "NetApiBufferFree");
  return true;
}

DWORD NetShareEnumNT(LPWSTR server, DWORD level, LPBYTE* buf, DWORD prefMax, LPDWORD read,
                     LPDWORD total, LPDWORD resume) {
  // The order of the two tests matters, since the bind is what fills the pointer. EnumerateNetList
  // takes ERROR_NOT_SUPPORTED for a failure and leaves its list empty.
  if (!BindNetApi32() || pNetShareEnum == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetShareEnum(server, level, buf, prefMax, read, total, resume);
}

DWORD NetSessionEnumNT(LPWSTR server, LPWSTR client, LPWSTR user, DWORD level, LPBYTE* buf,
                       DWORD prefMax, LPDWORD read, LPDWORD total, LPDWORD resume) {
  if (!BindNetApi32() || pNetSessionEnum == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetSessionEnum(server, client, user, level, buf, prefMax, read, total, resume);
}

DWORD NetSessionDelNT(LPWSTR server, LPWSTR client, LPWSTR user) {
  if (!BindNetApi32() || pNetSessionDel == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetSessionDel(server, client, user);
}

// The resume handle is pointer-sized here, unlike the DWORD of the share and session calls. In a
// 64-bit process the system writes 8 bytes through it, so a plain DWORD would be overrun.
DWORD NetFileEnumNT(LPWSTR server, LPWSTR basePath, LPWSTR user, DWORD level, LPBYTE* buf,
                    DWORD prefMax, LPDWORD read, LPDWORD total, PDWORD_PTR resume) {
  if (!BindNetApi32() || pNetFileEnum == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetFileEnum(server, basePath, user, level, buf, prefMax, read, total, resume);
}

DWORD NetFileCloseNT(LPWSTR server, DWORD fileId) {
  if (!BindNetApi32() || pNetFileClose == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetFileClose(server, fileId);
}

DWORD NetApiBufferFreeNT(LPVOID buf) {
  if (!BindNetApi32() || pNetApiBufferFree == nullptr) return ERROR_NOT_SUPPORTED;
  return pNetApiBufferFree(buf);
}

void TNTMSNetInfo::GetShares(TNetShareInfoArray& list) {
  // Kept outside the lambda and captured by reference, so the round after an ERROR_MORE_DATA goes
  // on where the last one stopped. Reset inside the lambda, it would fetch the same entries again.
  DWORD resume = 0;
  LastStatus = EnumerateNetList(
      list,
      [&](LPBYTE* buf, DWORD* read, DWORD* total) {
        // The null server means this machine. Level 2 and the SHARE_INFO_2 cast below must change
        // together, because the level decides the record layout the system writes.
        return NetShareEnumNT(nullptr, 2, buf, MAX_PREFERRED_LENGTH, read, total, &resume);
      },
      [&](LPBYTE buf, DWORD read) {
        // The records' text pointers lead into the system's buffer, which is freed right after
        // this lambda returns, so a row must not keep any of them.
        const auto* e = reinterpret_cast<const SHARE_INFO_2*>(buf);
        for (DWORD i = 0; i < read; ++i) {
          TNetShareInfo r;
          r.Name = NameFromWide(e[i].shi2_netname);
          // A missing remark becomes an empty view, because building a wstring_view from a null
          // pointer is undefined.
          r.Remark = TextFromWide(e[i].shi2_remark ? std::wstring_view(e[i].shi2_remark) : std::wstring_view());
          r.Path = NameFromWide(e[i].shi2_path);
          r.CurrentUses = static_cast<int32_t>(e[i].shi2_current_uses);
          list.push_back(std::move(r));
        }
      },
      NetApiBufferFreeNT);
  // LastStatus is shared by all three lists, so this copy keeps the share answer. If shares end
  // with 0 and sessions then with 5, LastStatus is 5 while SharesStatus() still answers 0.
  sharesStatus_ = LastStatus;
}

void TNTMSNetInfo::GetSessions(TNetSessionInfoArray& list) {
  DWORD resume = 0;
  LastStatus = EnumerateNetList(
      list,
      [&](LPBYTE* buf, DWORD* read, DWORD* total) {
        // The nulls stand for this machine, any client and any user. Level 502 is tied to the
        // SESSION_INFO_502 cast below.
        return NetSessionEnumNT(nullptr, nullptr, nullptr, 502, buf, MAX_PREFERRED_LENGTH, read,
                                total, &resume);
      },
      [&](LPBYTE buf, DWORD read) {
        const auto* e = reinterpret_cast<const SESSION_INFO_502*>(buf);
        for (DWORD i = 0; i < read; ++i) {
          TNetSessionInfo r;
          // Exact: the session is ended by these very names.
          r.Computer = NameFromWide(e[i].sesi502_cname);
          r.User = NameFromWide(e[i].sesi502_username);
          r.Opens = static_cast<int32_t>(e[i].sesi502_num_opens);
          // This and the idle time are in seconds, passed on as the system counts them.
          r.Time = e[i].sesi502_time;
          r.IdleTime = e[i].sesi502_idle_time;
          list.push_back(std::move(r));
        }
      },
      NetApiBufferFreeNT);
}

// Only success or failure comes back. The status code is dropped and LastStatus still describes
// the last enumeration.
bool TNTMSNetInfo::DeleteSession(const TNetSessionInfo& session) {
  // The API takes writable, NUL-terminated strings, so both names are held in local buffers that
  // live until the call returns.
  std::wstring client = WideOfAtMost(SessionClientName(session), kMaxSessionNameChars);
  std::wstring user = WideOfAtMost(session.User, kMaxSessionNameChars);
  return NetSessionDelNT(nullptr, client.data(), user.data()) == NERR_Success;
}

void TNTMSNetInfo::GetOpenFiles(TNetFileInfoArray& list) {
  DWORD_PTR resume = 0;
  LastStatus = EnumerateNetList(
      list,
      [&](LPBYTE* buf, DWORD* read, DWORD* total) {
        return NetFileEnumNT(nullptr, nullptr, nullptr, 3, buf, MAX_PREFERRED_LENGTH, read, total,
                             &resume);
      },
      [&](LPBYTE buf, DWORD read) {
        const auto* e = reinterpret_cast<const FILE_INFO_3*>(buf);
        for (DWORD i = 0; i < read; ++i) {
          TNetFileInfo r;
          // The id is all that CloseOpenFile uses later; path and user play no part in closing.
          r.Id = e[i].fi3_id;
          r.Permissions = e[i].fi3_permissions;
          r.Locks = e[i].fi3_num_locks;
          r.Path = NameFromWide(e[i].fi3_pathname);
          r.User = NameFromWide(e[i].fi3_username);
          list.push_back(std::move(r));
        }
      },
      NetApiBufferFreeNT);
}

bool TNTMSNetInfo::CloseOpenFile(const TNetFileInfo& file) {
  // An id from an older list may belong to a file closed since then; the system then reports an
  // error and this answers false.
  return NetFileCloseNT(nullptr, file.Id) == NERR_Success;
}

}  // namespace ytk
