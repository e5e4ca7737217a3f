// A realistic mingw library for the mapper: msvcrt and KERNEL32 imports, an import by ordinal,
// static libstdc++ with a C++ exception thrown and caught inside, pointer tables that need
// relocation, a TLS callback, and an entry that can be told to refuse the attach.
#include <windows.h>

#include <stdexcept>
#include <string>

extern "C" int DepAdd(int a, int b);  // NONAME in ytkmapdep: imported by ordinal
extern "C" const char* DepName();

namespace {
int gAttach = 0;
int gTls = 0;
const char* const kTable[] = {"alpha", "beta"};

void NTAPI TlsCallback(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) ++gTls;
}
}  // namespace

extern "C" {
__attribute__((section(".CRT$XLY"), used)) PIMAGE_TLS_CALLBACK ytk_maptest_tls = TlsCallback;

int MapTestAdd(int a, int b) { return DepAdd(a, b); }
const char* MapTestName() { return DepName(); }
int MapTestThrow(int v) {
  try {
    if (v) throw std::runtime_error(std::to_string(v));
  } catch (const std::runtime_error& e) {
    return std::stoi(e.what()) + 1;
  }
  return 0;
}
const char* MapTestTable(int i) { return kTable[i & 1]; }
int MapTestAttachCount() { return gAttach; }
int MapTestTlsCount() { return gTls; }
DWORD MapTestTick() { return GetTickCount(); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (GetEnvironmentVariableA("YTK_MAPTEST_REFUSE", nullptr, 0)) return FALSE;
    ++gAttach;
  }
  return TRUE;
}
}
