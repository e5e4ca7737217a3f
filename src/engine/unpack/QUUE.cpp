// UU decoding. Each line starts with a length character and holds groups of four characters
// that give three bytes each; the length cuts the last group's bytes.
#include "engine/unpack/QUUE.h"

namespace ytk {

namespace {
constexpr char kBegin[] = "begin";
constexpr size_t kBeginChars = sizeof kBegin - 1;

uint8_t UUValue(char c) { return c == '`' ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(c) - 32); }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

void TUUDecoder::StartGroups(char lengthChar) {
  want_ = UUValue(lengthChar);
  got_ = 0;
  inGroup_ = 0;
  // A length of 0 is an empty line; scanning goes on for the next line end.
  state_ = want_ == 0 ? State::kSeekLineEnd : State::kGroups;
}

void TUUDecoder::Feed(std::string_view piece, std::string& out) {
  size_t i = 0;
  while (i < piece.size() && state_ != State::kDone) {
    const char c = piece[i];
    switch (state_) {
      case State::kSeekBegin:
        // "begin" repeats no prefix of itself, so a mismatch restarts the match.
        matched_ = c == kBegin[matched_] ? matched_ + 1 : (c == kBegin[0] ? 1 : 0);
        if (matched_ == kBeginChars) state_ = State::kSkipOne;
        ++i;
        break;
      case State::kSkipOne:  // scanning starts at the second character after the word
        state_ = State::kSeekLineEnd;
        ++i;
        break;
      case State::kSeekLineEnd:
        if (IsLineEnd(c)) state_ = c == '\r' ? State::kAfterCR : State::kLineStart;
        ++i;
        break;
      case State::kAfterCR:  // the LF of a CR LF belongs to the line end
        state_ = State::kLineStart;
        if (c == '\n') ++i;
        break;
      case State::kLineStart:
        if (c == 'E' || c == 'e') {
          state_ = State::kAfterE;
          lineStart_ = c;
          ++i;
        } else if (IsLineEnd(c)) {
          state_ = State::kSeekLineEnd;  // an empty line holds nothing
        } else {
          StartGroups(c);
          ++i;
        }
        break;
      case State::kAfterE:  // "E" or "e" followed by "n" is the "end" line
        if (c == 'n') {
          state_ = State::kDone;
        } else {
          StartGroups(lineStart_);  // the letter was the line's length character
        }
        break;
      case State::kGroups:
        group_[inGroup_++] = c;
        ++i;
        if (inGroup_ == 4) {
          inGroup_ = 0;
          const uint8_t d1 = UUValue(group_[0]), d2 = UUValue(group_[1]), d3 = UUValue(group_[2]),
                        d4 = UUValue(group_[3]);
          const uint8_t b[3] = {static_cast<uint8_t>(d1 * 4 + d2 / 16), static_cast<uint8_t>(d2 * 16 + d3 / 4),
                                static_cast<uint8_t>(d3 * 64 + d4)};
          for (int k = 0; k < 3 && got_ < want_; ++k, ++got_) out.push_back(static_cast<char>(b[k]));
          // Scanning goes on from the character after the last group.
          if (got_ >= want_) state_ = State::kSeekLineEnd;
        }
        break;
      case State::kDone:
        break;
    }
  }
}

std::string UUDecode(std::string_view text) {
  std::string out;
  TUUDecoder d;
  d.Feed(text, out);
  return out;
}

}  // namespace ytk
