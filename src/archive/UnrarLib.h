// The project's own RAR library behind the published interface (archive/UnrarApi.h): RAR 4 and
// RAR 5 archives, entries stored or compressed by the methods archive/RarUnpack.h decodes,
// solid streams in order. An entry of another method fails with kErarUnknownFormat, an
// encrypted one with kErarMissingPassword (nothing is decrypted), an entry continued in another
// volume with kErarEOpen (volumes are not followed), a link with kErarUnknownFormat (links are
// never created), damaged data with kErarBadData after the sound prefix was written, and an
// entry whose window would exceed kMaxRarWindowBytes with kErarNoMemory. A solid entry after
// one that could not be decoded fails with kErarBadData. The DLL exports these four
// functions; tests call them in-process.
#pragma once

#include <cstdio>
#include <string>

#include "archive/UnrarApi.h"

namespace ytk::archive {

RarHandle RarLibOpenArchiveEx(RAROpenArchiveDataEx* data);
int RarLibCloseArchive(RarHandle handle);
int RarLibReadHeaderEx(RarHandle handle, RARHeaderDataEx* data);
// Extracts only to DestName; a call with DestPath alone would have to build a path from the
// archive's stored name and fails with kErarECreate.
int RarLibProcessFile(RarHandle handle, int operation, char* destPath, char* destName);

// Platform pieces the DLL installs at load: the OEM code page for RAR 4 names without Unicode
// form (by default bytes above 127 become U+FFFD), and opening an archive by a UTF-16 name (by
// default such archives cannot be opened).
using RarOemDecoder = std::u16string (*)(const std::string& oem);
using RarWideOpener = std::FILE* (*)(const RarWChar* name);
void SetRarPlatform(RarOemDecoder oem, RarWideOpener wideOpen);

}  // namespace ytk::archive
