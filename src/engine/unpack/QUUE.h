// UU decoding of the block after the first "begin" of a text, in either of its forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/QBase64.h"

namespace ytk {

// The bytes of the UU block after the first "begin" in Text; empty without one. Lines may end
// with CR LF, LF or CR (Unix UU files end theirs with LF). The classic form ends at an "end"
// line or when the text ends inside a group of four characters; the base64 form ("begin-base64",
// as uuencode -m writes it) holds base64 lines up to a line "====".
std::string UUDecode(std::string_view text);

// UUDecode over a text fed in pieces, for texts that are never held whole: the bytes of the
// pieces fed in turn and then Finish are those of UUDecode of the pieces joined.
class TUUDecoder {
 public:
  // Appends the bytes the piece completes.
  void Feed(std::string_view piece, std::string& out);
  // Appends the base64 form's last characters when no "====" line ended it; the classic form
  // drops a group cut short, so there is nothing to add.
  void Finish(std::string& out);
  bool Done() const { return state_ == State::kDone; }

 private:
  enum class State {
    kSeekBegin,
    kAfterBegin,
    kDashWord,
    kSeekLineEnd,
    kAfterCR,
    kLineStart,
    kAfterE,
    kGroups,
    kBase64Head,
    kBase64LineStart,
    kBase64Line,
    kDone
  };
  void StartGroups(char lengthChar);

  State state_ = State::kSeekBegin;
  size_t matched_ = 0;  // characters of "begin" or of "base64" seen so far
  size_t want_ = 0;     // bytes the line holds
  size_t got_ = 0;
  char lineStart_ = 0;  // the "E" or "e" that may begin the "end" line
  char group_[4] = {};
  int inGroup_ = 0;
  size_t equals_ = 0;  // "=" at the start of a base64 line
  TBase64Decoder base64_;
};

// The first line of a UU file: "begin", a blank, an octal mode, a blank and the name (the
// classic form), or the same after "begin-base64". Anything else is no UU head.
struct TUUHead {
  enum class Form { kNone, kClassic, kBase64 };
  Form form = Form::kNone;
  std::string_view mode;
  std::string_view name;  // up to the line end
};
TUUHead ReadUUHead(std::string_view text);

}  // namespace ytk
