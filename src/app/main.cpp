// The program's entry point.
#include <windows.h>

#include "core/qLogSystem.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: every library loaded from now on comes from the system folder, never from the
  // program's or the current folder, where a copy may have been planted.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ytk::InitLogSystem();
  return 0;
}
