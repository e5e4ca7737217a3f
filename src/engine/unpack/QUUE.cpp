// UU decoding. Each line of the classic form starts with a length character and holds groups
// of four characters that give three bytes each; the length cuts the last group's bytes. The
// base64 form holds base64 lines up to a line of four "=".
#include "engine/unpack/QUUE.h"

namespace ytk {

namespace {
constexpr char kBegin[] = "begin";
constexpr size_t kBeginChars = sizeof kBegin - 1;
constexpr char kBase64Word[] = "base64";  // after "begin-"
constexpr size_t kBase64WordChars = sizeof kBase64Word - 1;
constexpr size_t kBase64EndEquals = 4;  // the "====" line
constexpr size_t kMaxModeDigits = 4;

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
  // The base64 lines go to their decoder a stretch at a time: line ends and the "=" of the end
  // line lie outside its alphabet and change nothing there.
  constexpr size_t kNone = std::string_view::npos;
  size_t base64From = state_ == State::kBase64LineStart || state_ == State::kBase64Line ? 0 : kNone;
  size_t i = 0;
  while (i < piece.size() && state_ != State::kDone) {
    const char c = piece[i];
    switch (state_) {
      case State::kSeekBegin:
        // "begin" repeats no prefix of itself, so a mismatch restarts the match.
        matched_ = c == kBegin[matched_] ? matched_ + 1 : (c == kBegin[0] ? 1 : 0);
        if (matched_ == kBeginChars) state_ = State::kAfterBegin;
        ++i;
        break;
      case State::kAfterBegin:  // scanning starts at the second character after the word
        matched_ = 0;
        state_ = c == '-' ? State::kDashWord : State::kSeekLineEnd;
        ++i;
        break;
      case State::kDashWord:
        if (c != kBase64Word[matched_]) {
          state_ = State::kSeekLineEnd;  // the classic form after all; C is read again there
          break;
        }
        if (++matched_ == kBase64WordChars) state_ = State::kBase64Head;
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
      case State::kBase64Head:  // the rest of the head line: mode and name
        if (IsLineEnd(c)) {
          state_ = State::kBase64LineStart;
          equals_ = 0;
          base64From = i;
        }
        ++i;
        break;
      case State::kBase64LineStart:
        if (c == '=') {
          ++equals_;
        } else if (IsLineEnd(c)) {
          if (equals_ >= kBase64EndEquals) {
            base64_.Feed(piece.substr(base64From, i - base64From), out);
            base64_.Finish(out);
            base64From = kNone;
            state_ = State::kDone;
          }
          equals_ = 0;
        } else {
          state_ = State::kBase64Line;
        }
        ++i;
        break;
      case State::kBase64Line:
        if (IsLineEnd(c)) {
          state_ = State::kBase64LineStart;
          equals_ = 0;
        }
        ++i;
        break;
      case State::kDone:
        break;
    }
  }
  if (base64From != kNone) base64_.Feed(piece.substr(base64From), out);
}

void TUUDecoder::Finish(std::string& out) {
  if (state_ == State::kBase64LineStart || state_ == State::kBase64Line) base64_.Finish(out);
}

std::string UUDecode(std::string_view text) {
  std::string out;
  TUUDecoder d;
  d.Feed(text, out);
  d.Finish(out);
  return out;
}

TUUHead ReadUUHead(std::string_view text) {
  TUUHead head;
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  const std::string_view base64Word = "begin-base64 ", classicWord = "begin ";
  size_t at = 0;
  TUUHead::Form form = TUUHead::Form::kNone;
  if (line.compare(0, base64Word.size(), base64Word) == 0) {
    form = TUUHead::Form::kBase64;
    at = base64Word.size();
  } else if (line.compare(0, classicWord.size(), classicWord) == 0) {
    form = TUUHead::Form::kClassic;
    at = classicWord.size();
  } else {
    return head;
  }
  size_t digits = 0;
  while (at + digits < line.size() && line[at + digits] >= '0' && line[at + digits] <= '7') ++digits;
  if (digits == 0 || digits > kMaxModeDigits || at + digits >= line.size() || line[at + digits] != ' ') return head;
  head.form = form;
  head.mode = line.substr(at, digits);
  head.name = line.substr(at + digits + 1);
  return head;
}

}  // namespace ytk
