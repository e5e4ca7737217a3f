// The computer's identity: its name and the computer hash's formula.
#include <string>

#include "core/security/md5.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernelIdentity.h"

namespace ytk {

std::string GetLocalComputerName() { return PlatformComputerName(); }

std::string ComputerHashFrom(bool serialKnown, uint32_t serial, const std::string& computerName) {
  const std::string text = (serialKnown ? std::to_string(serial) : std::string("X")) + AnsiUpperCase(computerName);
  TMD5Digest digest;
  MD5OfString(text, digest);
  return Trim(AnsiUpperCase(MD5DigestToHex(digest)));
}

#ifndef _WIN32
// Natively there is no machine to ask: no address, no volume and no name.
std::string GetComputerIP() { return std::string(); }
std::string GetComputerHash() { return ComputerHashFrom(false, 0, GetLocalComputerName()); }
#endif

}  // namespace ytk
