// The object names of registry keys for the security functions.
#include "core/security/qNTSecurity.h"

namespace ytk {

std::string RegKeySecurityObjectName(RootKey root, const std::string& keyPath) {
  if (keyPath.find('\0') != std::string::npos) return std::string();
  const char* prefix = "";
  if (root == kHkeyClassesRoot)
    prefix = "CLASSES_ROOT\\";
  else if (root == kHkeyCurrentUser)
    prefix = "CURRENT_USER\\";
  else if (root == kHkeyLocalMachine)
    prefix = "MACHINE\\";
  else if (root == kHkeyUsers)
    prefix = "USERS\\";
  return prefix + keyPath;
}

#ifndef _WIN32
std::string WorkFolderDescriptorText() { return std::string(); }
#endif

}  // namespace ytk
