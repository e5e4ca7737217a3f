// The current user's SID as text, and the formatting of a SID.
#pragma once

#include <string>

#include "core/runtime/ByteView.h"

namespace ytk {

// A SID as the system stores it (revision, count, six authority bytes, 32-bit little-endian
// sub-authorities) to "S-1-5-18". An authority whose first two bytes are not 0 is written as
// "0x" and twelve lower-case hex digits. False (Text empty) for a block that is no valid SID.
bool SidToText(ByteView sid, std::string& text);

// The SID of the calling thread's user (its own token, else the process's), upper case; empty
// when it cannot be read, and always empty natively, where there are no tokens.
std::string GetCurrentUserSid();

#ifdef _WIN32
// GetCurrentUserSid's Windows half.
std::string TokenCurrentUserSid();
#endif

}  // namespace ytk
