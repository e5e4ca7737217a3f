// ICMP.DLL binding and the one-echo ping.
#include "core/net/icmp_api.h"

#include <winsock2.h>
#include <windows.h>

#include "core/runtime/qBinding.h"

namespace ytk {

namespace {

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE, ULONG /*IPAddr*/, LPVOID, WORD, void* /*options*/,
                                      LPVOID, DWORD, DWORD);

// The handle and the three entries below are one shared state, set by LoadIcmpApi and cleared by
// UnloadIcmpApi. A set handle alone does not prove that the entries were found.
HMODULE gIcmp = nullptr;
IcmpCreateFileFn pIcmpCreateFile = nullptr;
IcmpCloseHandleFn pIcmpCloseHandle = nullptr;
IcmpSendEchoFn pIcmpSendEcho = nullptr;

template <typename Fn>
void Bind(Fn& fn, const char* name) {
  fn = BindProc<Fn>(gIcmp, name);
}

}  // namespace

bool LoadIcmpApi() {
  if (gIcmp == nullptr) {
    gIcmp = LoadSystemLibrary("ICMP.DLL");
    if (gIcmp == nullptr) return false;
    Bind(pIcmpCreateFile, "IcmpCreateFile");
    Bind(pIcmpCloseHandle, "IcmpCloseHandle");
    Bind(pIcmpSendEcho, "IcmpSendEcho");
  }
  // Tested on every call, so a library that lacks an entry is refused again even when the binding
  // step above is skipped.
  return pIcmpCreateFile != nullptr && pIcmpCloseHandle != nullptr && pIcmpSendEcho != nullptr;
}

bool UnloadIcmpApi() {
  if (gIcmp != nullptr) FreeLibrary(gIcmp);
  gIcmp = nullptr;
  // Once the library is freed these addresses may no longer be mapped, so they are cleared along
  // with the handle.
  pIcmpCreateFile = nullptr;
  pIcmpCloseHandle = nullptr;
  pIcmpSendEcho = nullptr;
  return true;
}

bool Ping(const std::string& address, uint32_t timeoutMs, TIcmpReply& reply) {
  std::memset(reply, 0, kIcmpReplyBytes);
  const uint32_t noStatus = 0xFFFFFFFFu;
  // The zeros just written would read as status 0, which is success, so the field gets a value
  // that marks "no answer" before anything can fail.
  std::memcpy(reply + kIcmpReplyStatus, &noStatus, sizeof noStatus);
  WSADATA wsa;
  if (WSAStartup(0x0101, &wsa) != 0) return false;
  bool ok = false;
  if (LoadIcmpApi()) {
    HANDLE h = pIcmpCreateFile();
    if (h != INVALID_HANDLE_VALUE) {
      const unsigned long addr = inet_addr(address.c_str());
      // inet_addr answers INADDR_NONE for anything but a dotted address (255.255.255.255 too,
      // which is no host to ping).
      if (addr != INADDR_NONE) {
        // The send call takes a non-const pointer, so it is given a local copy of the constant.
        char payload[sizeof kIcmpPayload];
        std::memcpy(payload, kIcmpPayload, sizeof payload);
        const DWORD replies = pIcmpSendEcho(h, addr, payload, sizeof payload, nullptr, reply,
                                            kIcmpReplyBytes, timeoutMs);
        // The count alone is not enough: a router's "unreachable" message also counts as a reply,
        // but with a nonzero status.
        ok = replies == 1 && IcmpReplyU32(reply, kIcmpReplyStatus) == 0;
      }
      pIcmpCloseHandle(h);
    }
  }
  UnloadIcmpApi();
  WSACleanup();
  return ok;
}

}  // namespace ytk
