// Whether someone other than the administrators can change the program folder or what the
// program reads from it: the judgement over an object's owner and access list (core's, which the
// fixing runs share) and (Windows) the walk over the folder's objects.
#pragma once

#include <functional>
#include <string>

#include "core/files/qObjectAccess.h"

namespace ytk::app {

using ytk::IsAdministrativeSid;
using ytk::OpenToOthers;
using ytk::TAccessEntry;
using ytk::TObjectSecurity;

#ifdef _WIN32
using ytk::ObjectSecurityFromDescriptor;
using ytk::ReadObjectSecurity;
using ytk::TSecurityReaderFn;

// How an object's security is read, by its name text; the tests replace it where Wine cannot
// keep an access list.
using TSecurityReader = std::function<TObjectSecurity(const std::string& name)>;

// The reader the main window uses: the one every judgement of an object's security uses
// (ObjectSecurityReader), so a test program that sets it sets it for the fixing runs too.
extern TSecurityReaderFn& ProgramFolderSecurityReader;

// The first object others could change among those the program reads its steering from: the
// program folder, the files beside the program it reads (profile, language settings, update
// settings: Exe with the extensions .prf, .loc and .ini), the base folder "BASE\" and each file
// in it. Empty when there is none. An object that cannot be read names itself; a folder with
// more files than are judged names the folder.
std::string FirstOpenProgramObject(const std::string& exe, const TSecurityReader& read);
#endif

}  // namespace ytk::app
