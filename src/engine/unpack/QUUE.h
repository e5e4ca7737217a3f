// UU decoding of the block after the first "begin" of a text.
#pragma once

#include <string>
#include <string_view>

namespace ytk {

// The bytes of the UU block after the first "begin" in Text; empty without one. Lines may end
// with CR LF, LF or CR (Unix UU files end theirs with LF). Decoding ends at an "end" line or
// when the text ends inside a group of four characters.
std::string UUDecode(std::string_view text);

}  // namespace ytk
