// Access-control reset of files and registry keys, so that a protected object can be deleted.
#pragma once

#include <string>

#include "core/files/qFileIdentity.h"
#include "core/registry/qRootKey.h"

namespace ytk {

// The object name the security functions take for a key: "MACHINE\SOFTWARE\x" and the like;
// a root other than the four named ones adds nothing. Empty for a key path that holds a NUL:
// those functions take the name up to it, and would change the list of the key its prefix names.
std::string RegKeySecurityObjectName(RootKey root, const std::string& keyPath);

// Windows only. Replaces the access list of a file or folder (of a key) by one that grants full
// control to the administrators and to SYSTEM, and nothing to anyone else; inherited entries are
// dropped. A "null" list would leave the object, should it survive, writable by everyone.
// True when the list was replaced. A file or folder is changed through a handle opened as the
// changing calls open it (core/files/qFileChange.h OpenWholeObject): a name that leads through a
// link or junction others could have made, another object than Expected (when known), and a
// file with more names in a folder others can change (whose other names would all be opened to
// everyone) are refused, with the reason in Check when given.
bool FSResetSecurity(const std::string& fileName, TObjectCheck* check = nullptr,
                     const TFileIdentity* expected = nullptr);
bool RegKeyResetSecurity(RootKey root, const std::string& keyPath);
// The descriptor those two set (for a key, or for a file or folder) as SDDL text; empty when it
// cannot be built.
std::string ResetSecurityDescriptorText(bool forKey);
// Windows only. The access list of a security descriptor as SDDL text ("D:P(A;OICI;FA;;;SY)");
// empty when it cannot be converted.
std::string DaclSddlText(const void* securityDescriptor);
// Windows only. The descriptor the work folder is made with (core/files/qWorkFile.h), as SDDL text.
std::string WorkFolderDescriptorText();

// Windows only. The same list on the file or folder itself, opened as FSResetSecurity opens it
// (when Expected is known, only on that object), so a planted link or hard link cannot hand its
// target's protection away; when the list denies its own
// change, the administrators take ownership first. Saved receives the owner and list the
// object had (self-relative descriptor bytes), for FSRestoreSecurity. True when replaced.
bool FSResetSecurityKeeping(const std::string& fileName, std::string* saved, const TFileIdentity* expected = nullptr);
// Windows only. Puts a saved list (and, where allowed, owner) back on the object itself.
bool FSRestoreSecurity(const std::string& fileName, const std::string& saved, const TFileIdentity* expected = nullptr);

}  // namespace ytk
