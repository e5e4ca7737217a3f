// A small process for the process-stage tests: two hidden top-level windows, a listening TCP
// socket on the loopback address with a connection to it, a marker text in its memory for the memory signatures, and
// optionally a library of the test's choice. Usage: ytkprocchild <ready event> [library].
// It sets the event when all is in place and runs until it is ended (at most 60 s).
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

// Kept in the image's data, where the memory scan finds it.
extern "C" __attribute__((used)) volatile const char kProcessScanMarker[] =
    "YTK process-scan test marker: a text no other program holds";

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (!ready) return 3;
  if (argc > 2 && !LoadLibraryW(argv[2])) return 4;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = "YtkProcChild";
  RegisterClassA(&wc);
  for (int i = 0; i < 2; ++i)
    if (!CreateWindowExA(0, wc.lpszClassName, "hidden", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                         instance, nullptr))
      return 5;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 6;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) return 7;
  // A connection to itself that has sent a byte as well: Wine names the owner of such a socket,
  // not always of a listener (whose descriptor only its server may hold).
  int len = sizeof a;
  SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || c == INVALID_SOCKET ||
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || send(c, "x", 1, 0) != 1)
    return 8;
  SetEvent(ready);
  const DWORD end = GetTickCount() + 60000;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  return static_cast<int>(kProcessScanMarker[0] == 'Y');
}
