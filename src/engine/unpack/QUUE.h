// UU decoding of the block after the first "begin" of a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ytk {

// The bytes of the UU block after the first "begin" in Text; empty without one. Lines may end
// with CR LF, LF or CR (Unix UU files end theirs with LF). Decoding ends at an "end" line or
// when the text ends inside a group of four characters.
std::string UUDecode(std::string_view text);

// UUDecode over a text fed in pieces, for texts that are never held whole: the bytes of the
// pieces fed in turn are those of UUDecode of the pieces joined. A group cut short by the end
// gives nothing, so no call is needed at the end.
class TUUDecoder {
 public:
  // Appends the bytes the piece completes.
  void Feed(std::string_view piece, std::string& out);
  bool Done() const { return state_ == State::kDone; }

 private:
  enum class State { kSeekBegin, kSkipOne, kSeekLineEnd, kAfterCR, kLineStart, kAfterE, kGroups, kDone };
  void StartGroups(char lengthChar);

  State state_ = State::kSeekBegin;
  size_t matched_ = 0;  // characters of "begin" seen so far
  size_t want_ = 0;     // bytes the line holds
  size_t got_ = 0;
  char lineStart_ = 0;  // the "E" or "e" that may begin the "end" line
  char group_[4] = {};
  int inGroup_ = 0;
};

}  // namespace ytk
