// The manifests of the smaller bases (language, keylogger, rootkit, script, wizard, driver,
// command-description and memory-scan bases), turned into base bodies by their modules' writers.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bases/qBaseFormat.h"

namespace ytkdb {

// True for the kinds this part of the builder writes.
bool IsSmallBaseKind(const std::string& kind);
// Reads Manifest (UTF-8) and writes the body of a base of Kind; Count and Extra go into the
// header. Lines of the common header (kind, date, minversion, scramble) are skipped here.
// False with Error ("line N: why") on a bad line or a file it names that cannot be read.
bool BuildSmallBaseBody(const std::string& kind, const std::string& manifest, std::string& body, int32_t* count,
                        uint32_t* extra, std::string* error);

// Reads the body of the smaller base File with the engine's reader and says what it holds;
// false when the reader stops before the header's count. Bases of no known kind answer true
// with their size.
bool DescribeSmallBase(const std::string& file, ytk::ByteView body, const ytk::TBaseHeader& h, std::string* what);

}  // namespace ytkdb
