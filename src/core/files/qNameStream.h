// C files and fstreams opened by name text (core/text/qText.h NameFromUtf16): on Windows through the
// W open and the long-path form of core/files/qNameFile, so a name the ANSI page cannot carry opens
// exactly its file and never a best-fit twin; on other hosts a name is the host's own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace ytk {

// fopen by name text, with fopen's modes.
std::FILE* OpenFileN(const std::string& name, const char* mode);
// The path an fstream opens for a name text. Only for opening: on Windows it may be the "\\?\"
// form, which the std::filesystem walks do not take apart.
std::filesystem::path NameStreamPath(const std::string& name);

}  // namespace ytk
