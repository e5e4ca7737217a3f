// The Windows half of the engine context module: the computer's name.
#include <windows.h>

#include "engine/qAVKernel.h"

namespace ytk {

std::string PlatformComputerName() {
  // The work folder level takes what the system returns into a 200-character buffer.
  char buf[200];
  DWORD n = sizeof buf;
  if (!GetComputerNameA(buf, &n)) return std::string();
  return std::string(buf, n);
}

}  // namespace ytk
