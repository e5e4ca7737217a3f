// The Windows half of the engine set-up: the system's driver folder and signature check.
#include <windows.h>

#include "core/files/qFileNames.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/setup/qEngineSetup.h"

namespace ytk {

std::string SystemDriversFolder() { return GetSystemFolder() + "Drivers\\"; }

// At the level the start-up parameter "WinTrustLevel" chose.
void InstallDefaultSignatureCheck() {
  SetDefaultSignatureCheck(
      [](const std::string& fileName, void* handle) { return CheckFileInCatalog(fileName, -1, handle); });
}

}  // namespace ytk
