// The program's entry point.
#include <windows.h>

#include "core/qLogSystem.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ytk::InitLogSystem();
  return 0;
}
