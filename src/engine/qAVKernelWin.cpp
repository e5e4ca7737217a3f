// The Windows half of the engine context module: the computer's name and the system's
// signature check.
#include <windows.h>

#include "core/qutil.h"
#include "core/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"

namespace ytk {

std::string PlatformComputerName() {
  // The work folder level takes what the system returns into a 200-character buffer.
  char buf[200];
  DWORD n = sizeof buf;
  if (!GetComputerNameA(buf, &n)) return std::string();
  return std::string(buf, n);
}

std::string SystemDriversFolder() { return GetSystemFolder() + "Drivers\\"; }

// At the level the start-up parameter "WinTrustLevel" chose.
void InstallDefaultSignatureCheck() {
  SetDefaultSignatureCheck([](const std::string& fileName) { return CheckFileInCatalog(fileName, -1); });
}

}  // namespace ytk
