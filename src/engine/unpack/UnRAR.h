// The four entry points of the RAR library, bound by name into process-wide procedure
// variables when the unpacker maps the library from its code-library list.
#pragma once

#include "archive/UnrarApi.h"
#include "engine/unpack/DLLUnit.h"

namespace ytk {

using archive::RARHeaderDataEx;
using archive::RAROpenArchiveDataEx;

// nullptr until bound. Process-wide: a (re)load of the code libraries on any thread rebinds
// or clears them for all.
extern archive::TRAROpenArchiveEx RAROpenArchiveEx;
extern archive::TRARCloseArchive RARCloseArchive;
extern archive::TRARReadHeaderEx RARReadHeaderEx;
extern archive::TRARProcessFile RARProcessFile;

// "RAROpenArchiveEx", "RARCloseArchive", "RARReadHeaderEx", "RARProcessFile", in this order,
// each with its procedure variable.
dllunit::TImportArray RarImportTable();
// Sets all four to nullptr.
void UnbindRarEntryPoints();

}  // namespace ytk
