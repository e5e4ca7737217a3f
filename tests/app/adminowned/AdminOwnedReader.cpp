// Linked into the tests' copy of ytk.exe whose folders read as an administrator's, for the runs
// that need a program folder only administrators can change, which Wine cannot keep.
#include "AdminOwnedFolders.h"

namespace {
const bool kInstalled = (ytk::app::ProgramFolderSecurityReader = ytktest::AdminOwnedSecurity, true);
}  // namespace
