// Windows side of the unpacker's item files: an owner-only folder and forced deletion.
#include <windows.h>

#include <sddl.h>

#include <string>

#include "core/qNTSecurity.h"
#include "core/qNameFile.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {

namespace {
// "D:P(A;OICI;FA;;;<user>)(A;OICI;FA;;;SY)": full access for the current user and the system,
// inherited by the item files, nothing inherited from a shared parent folder.
std::string OwnerOnlySddl() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  std::string sddl;
  DWORD len = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &len);
  std::string buf(len, '\0');
  if (len && GetTokenInformation(token, TokenUser, buf.data(), len, &len)) {
    char* sid = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid)) {
      sddl = std::string("D:P(A;OICI;FA;;;") + sid + ")(A;OICI;FA;;;SY)";
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return sddl;
}

// The folder's descriptor, freed with LocalFree; null when it cannot be built.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
  std::string sddl = OwnerOnlySddl();
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (sddl.empty() ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return nullptr;
  }
  return sd;
}
}  // namespace

bool CreatePrivateItemFolder(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = OwnerOnlyDescriptor();
  if (!sd) return false;
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  BOOL ok = CreateDirectoryN(path, &sa);
  LocalFree(sd);
  return ok != FALSE;
}

std::string PrivateItemFolderDescriptorText() {
  PSECURITY_DESCRIPTOR sd = OwnerOnlyDescriptor();
  std::string text = DaclSddlText(sd);
  if (sd) LocalFree(sd);
  return text;
}

bool RemoveItemFolder(const std::string& path) { return RemoveDirectoryN(path) != FALSE; }

char ItemPathSeparator() { return '\\'; }

void DeleteTempItem(const std::string& fileName) {
  // Most calls find no file: one look-up answers that, where a failed delete costs three.
  if (GetFileAttributesN(fileName) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return;
  if (DeleteFileN(fileName)) return;
  SetFileAttributesN(fileName, FILE_ATTRIBUTE_NORMAL);
  DeleteFileN(fileName);
}

}  // namespace ytk
