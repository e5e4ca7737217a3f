// The test programs' folders read as an administrator's (tests/common/AdminOwnedSecurity.h),
// with the program-folder check's names.
#pragma once

#include "AdminOwnedSecurity.h"
#include "app/startup/uProgramFolder.h"
