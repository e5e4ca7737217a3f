// MIME parsing as the system's mail reader does it, over offsets into the message.
#include "engine/unpack/qEmailUnpacker.h"

#include "core/report/qReportHelpers.h"
#include "core/text/QBase64.h"
#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "engine/unpack/QUUE.h"

namespace ytk {

namespace {
constexpr size_t kMaxBoundaryChars = 500;
// Decoded bytes are handed to the target in pieces of about this size.
constexpr size_t kOutChunkBytes = 64 * 1024;

// Calls Fn(line, hadBreak) for each line of Text until it answers true. Lines end at CR LF, LF
// or CR; a break at the very end opens no further line.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) {
      fn(text.substr(pos), false);
      return;
    }
    if (fn(text.substr(pos, eol - pos), true)) return;
    pos = eol + 1;
    if (text[eol] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}

// Calls Fn(line) for each logical header line of a block (a line beginning with a blank or a
// tab continues the one before it, trimmed and joined without a separator) until it answers
// true.
template <typename Fn>
void ForEachHeader(std::string_view block, Fn fn) {
  std::string current;
  bool have = false, stopped = false;
  ForEachLine(block, [&](std::string_view line, bool) {
    if (have && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      current += Trim(line);
      return false;
    }
    if (have && fn(current)) return stopped = true;
    current.assign(line);
    have = true;
    return false;
  });
  if (have && !stopped) fn(current);
}

// The value of a header line that begins with Name (any case): the rest, trimmed.
bool ValueAfterName(std::string_view line, std::string_view name, std::string* value) {
  if (name.empty() || line.size() < name.size() || !SameText(line.substr(0, name.size()), name)) return false;
  *value = Trim(line.substr(name.size()));
  return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A header field line: a name of printable characters other than ':' (blanks may follow it, as
// the obsolete syntax lets them), then ':'.
bool IsFieldLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':') ++i;
  if (i == 0) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i < line.size() && line[i] == ':';
}

// A field name of a header line ("Subject" of "Subject: x").
std::string_view FieldName(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] != ':' && !IsBlank(line[i])) ++i;
  return line.substr(0, i);
}

// Blanks, line breaks and (nested, backslash-quoted) comments from I on.
size_t SkipCfws(std::string_view s, size_t i) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '(') {
      int level = 0;
      for (; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        else if (s[i] == '(') ++level;
        else if (s[i] == ')' && --level == 0) break;
      }
      if (i < s.size()) ++i;
    } else {
      break;
    }
  }
  return i;
}

bool IsTokenChar(char c) {
  return static_cast<uint8_t>(c) > ' ' && c != 0x7F &&
         std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

size_t TokenEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsTokenChar(s[i])) ++i;
  return i;
}

std::string LowerToken(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

// Where the parameters of a Content-Type value start: after its type and subtype.
size_t AfterMediaType(std::string_view v, std::string* type, std::string* subtype) {
  size_t i = SkipCfws(v, 0);
  size_t e = TokenEnd(v, i);
  if (type) *type = LowerToken(v.substr(i, e - i));
  i = SkipCfws(v, e);
  if (i < v.size() && v[i] == '/') {
    i = SkipCfws(v, i + 1);
    e = TokenEnd(v, i);
    if (subtype) *subtype = LowerToken(v.substr(i, e - i));
    i = e;
  }
  return i;
}

// Calls Fn(attribute, value) for each parameter "attribute=value" after From, a quoted string
// unquoted ("\"" and "\\" stand for '"' and '\'; any other backslash stays, as in a Windows
// path a mailer quoted as it stands), a bare value up to the next ';' without the blanks or the
// comment at its end (mailers leave blanks in bare names).
template <typename Fn>
void ForEachParameter(std::string_view v, size_t i, Fn fn) {
  while (i < v.size()) {
    i = SkipCfws(v, i);
    if (i < v.size() && v[i] == ';') {
      ++i;
      continue;
    }
    if (i >= v.size()) break;
    const size_t a = i;
    while (i < v.size() && v[i] != '=' && v[i] != ';' && !IsBlank(v[i]) && v[i] != '(' && v[i] != '"') ++i;
    const std::string_view attr = v.substr(a, i - a);
    i = SkipCfws(v, i);
    if (attr.empty() || i >= v.size() || v[i] != '=') {
      // Not a parameter: on to the next ';' outside quotes.
      bool quoted = false;
      if (attr.empty() && i < v.size() && v[i] != ';') ++i;
      while (i < v.size() && (quoted || v[i] != ';')) {
        if (v[i] == '"') quoted = !quoted;
        else if (v[i] == '\\' && quoted) ++i;
        ++i;
      }
      continue;
    }
    i = SkipCfws(v, i + 1);
    std::string value;
    if (i < v.size() && v[i] == '"') {
      for (++i; i < v.size() && v[i] != '"'; ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && (v[i + 1] == '"' || v[i + 1] == '\\')) ++i;
        value.push_back(v[i]);
      }
      if (i < v.size()) ++i;
    } else {
      const size_t b = i;
      while (i < v.size() && v[i] != ';') ++i;
      std::string_view bare = v.substr(b, i - b);
      while (!bare.empty() && (IsBlank(bare.back()) || bare.back() == '\r' || bare.back() == '\n'))
        bare.remove_suffix(1);
      if (!bare.empty() && bare.back() == ')') {
        const size_t open = bare.rfind('(');
        if (open != std::string_view::npos) bare = bare.substr(0, open);
        while (!bare.empty() && IsBlank(bare.back())) bare.remove_suffix(1);
      }
      value.assign(bare);
    }
    if (fn(attr, value)) return;
  }
}

// "%XX" of RFC 2231's extended values; "=XX" of RFC 2047's Q words, where "_" is a blank.
std::string HexDecoded(std::string_view s, char escape, bool underscoreBlank) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = s[i] == escape && i + 2 < s.size() ? HexDigitValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigitValue(s[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(underscoreBlank && s[i] == '_' ? ' ' : s[i]);
    }
  }
  return out;
}

bool AllBlank(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c) && c != '\r' && c != '\n') return false;
  return true;
}

// A piece of a header text: bytes of a charset (empty: as the header holds them).
struct TTextPiece {
  std::string Bytes;
  std::string Charset;
};

// RFC 2047: "=?charset?B?...?=" and "=?charset?Q?...?=" decoded; the blanks between two
// encoded words are no part of the text.
std::vector<TTextPiece> DecodeEncodedWords(std::string_view s) {
  std::vector<TTextPiece> pieces;
  auto append = [&](std::string bytes, std::string charset) {
    if (!pieces.empty() && SameAscii(pieces.back().Charset, charset)) pieces.back().Bytes += bytes;
    else pieces.push_back(TTextPiece{std::move(bytes), std::move(charset)});
  };
  size_t i = 0, rawFrom = 0;
  bool afterWord = false;
  while ((i = s.find("=?", i)) != std::string_view::npos) {
    const size_t q1 = s.find('?', i + 2);
    const char enc = q1 != std::string_view::npos && q1 + 2 < s.size() && s[q1 + 2] == '?' ? LowerAscii(s[q1 + 1]) : 0;
    const size_t close = enc ? s.find("?=", q1 + 3) : std::string_view::npos;
    const std::string_view charset = enc ? s.substr(i + 2, q1 - i - 2) : std::string_view();
    const std::string_view text =
        close != std::string_view::npos ? s.substr(q1 + 3, close - q1 - 3) : std::string_view();
    if ((enc != 'b' && enc != 'q') || close == std::string_view::npos || charset.empty() ||
        text.find_first_of(" \t\r\n") != std::string_view::npos) {
      i += 2;
      continue;
    }
    const std::string_view between = s.substr(rawFrom, i - rawFrom);
    if (!between.empty() && !(afterWord && AllBlank(between))) append(std::string(between), std::string());
    std::string bytes = enc == 'b' ? DecodeBase64(text) : HexDecoded(text, '=', true);
    append(std::move(bytes), std::string(charset.substr(0, charset.find('*'))));  // "*lang" of RFC 2231
    i = rawFrom = close + 2;
    afterWord = true;
  }
  if (rawFrom < s.size()) append(std::string(s.substr(rawFrom)), std::string());
  return pieces;
}

bool WellFormedUtf8(std::string_view s) { return Utf16ToUtf8(Utf8ToUtf16(s)) == s; }

std::u16string PieceToUtf16(const TTextPiece& p) {
  const uint32_t page = p.Charset.empty() ? 0 : CodePageOfCharsetName(p.Charset);
  if (page != 0) return CodePageToUtf16(p.Bytes, page);
  bool ascii = true;
  for (char c : p.Bytes) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  // Mailers that write names unencoded write them in UTF-8 today; older ones in their page.
  if (!ascii && WellFormedUtf8(p.Bytes)) return Utf8ToUtf16(p.Bytes);
  return CodePageToUtf16(p.Bytes, AnsiCodePage());
}

// Where a Content-Disposition value's parameters start: after its type, unless it has none.
size_t DispositionParameters(std::string_view v) {
  const size_t i = SkipCfws(v, 0), e = TokenEnd(v, i), j = SkipCfws(v, e);
  return j < v.size() && v[j] == '=' ? i : e;
}

// The name of a part's header block: Content-Disposition's filename, else Content-Type's name.
template <typename Find>
std::string PartNameOf(Find find) {
  std::string bytes, charset;
  const std::string disposition = find("Content-Disposition:");
  if (TEmailParser::FindParameter(std::string_view(disposition).substr(DispositionParameters(disposition)), "filename",
                                  &bytes, &charset) &&
      !bytes.empty()) {
    return TEmailParser::ItemNameOf(bytes, charset);
  }
  const std::string type = find("Content-Type:");
  if (TEmailParser::FindParameter(std::string_view(type).substr(AfterMediaType(type, nullptr, nullptr)), "name", &bytes,
                                  &charset) &&
      !bytes.empty()) {
    return TEmailParser::ItemNameOf(bytes, charset);
  }
  return std::string();
}

bool IdentityEncoding(const std::string& e) { return e.empty() || e == "7bit" || e == "8bit" || e == "binary"; }

bool IsTrailingBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Collects decoded bytes and passes them on in pieces.
class ChunkWriter {
 public:
  explicit ChunkWriter(archive::Sink& target) : target_(target) {}
  std::string& Buffer() { return buf_; }
  void Put(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kOutChunkBytes) Flush();
  }
  void Put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kOutChunkBytes) Flush();
  }
  bool Flush() {
    if (ok_ && !buf_.empty()) ok_ = target_.Write(reinterpret_cast<const uint8_t*>(buf_.data()), buf_.size());
    buf_.clear();
    return ok_;
  }
  bool Ok() const { return ok_; }

 private:
  archive::Sink& target_;
  std::string buf_;
  bool ok_ = true;
};

// Quoted-printable fed in pieces. An "=" holds back until two characters follow it; one left
// at the end, with fewer than two characters after it, ends the decoding.
class QuotedPrintable {
 public:
  explicit QuotedPrintable(ChunkWriter& out) : out_(out) {}
  void Feed(std::string_view s) {
    for (char c : s) {
      if (held_ == 0) {
        if (c == '=') held_ = 1;
        else out_.Put(c);
        continue;
      }
      hold_[held_++ - 1] = c;
      if (held_ < 3) continue;
      held_ = 0;
      if (hold_[0] == '\r' && hold_[1] == '\n') continue;  // soft line break
      int hi = HexDigitValue(hold_[0]), lo = HexDigitValue(hold_[1]);
      out_.Put(static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    }
  }

 private:
  ChunkWriter& out_;
  char hold_[2] = {};
  int held_ = 0;  // 0 none, 1 the "=", 2 the "=" and one character
};

// Tabs, line breaks and blanks at the end of a body do not take part in its decoding.
std::string_view TrimBodyEnd(std::string_view body) {
  size_t end = body.size();
  while (end > 0 && IsTrailingBlank(body[end - 1])) --end;
  return body.substr(0, end);
}
}  // namespace

std::string_view TEmailParser::NextLine() {
  if (AtEnd()) return std::string_view();
  const size_t start = static_cast<size_t>(Pos), end = static_cast<size_t>(end_);
  const std::string_view rest = text_.substr(start, end - start);
  const size_t eol = rest.find_first_of("\r\n");
  if (eol == std::string_view::npos) {
    Pos = end_;
    return rest;
  }
  Pos = start + eol + 1;
  if (rest[eol] == '\r' && Pos < end_ && text_[static_cast<size_t>(Pos)] == '\n') ++Pos;
  return rest.substr(0, eol);
}

std::string TEmailParser::FindHeaderValue(const std::vector<std::string>& list, std::string_view name) {
  std::string value;
  for (const std::string& line : list) {
    if (ValueAfterName(line, name, &value)) return value;
  }
  return std::string();
}

std::string TEmailParser::FindHeaderValue(TMailSpan block, std::string_view name) const {
  std::string value;
  ForEachHeader(Text(block), [&](const std::string& line) { return ValueAfterName(line, name, &value); });
  return value;
}

bool TEmailParser::StartsWithHeaderBlock(std::string_view text) {
  text = text.substr(0, kMaxHeaderLookBytes);
  static constexpr std::string_view kAddressFields[] = {"From", "To", "Subject", "Date", "Message-ID", "Received"};
  bool mime = false, first = true;
  unsigned seen = 0;  // a bit for each of kAddressFields
  ForEachLine(text, [&](std::string_view line, bool) {
    if (line.empty()) return true;
    if (!first && IsBlank(line[0])) return false;  // a folded line of the field before
    if (!IsFieldLine(line)) return true;
    first = false;
    const std::string_view name = FieldName(line);
    if (SameAscii(name, "MIME-Version") || SameAscii(name, "Content-Type")) mime = true;
    for (size_t k = 0; k < std::size(kAddressFields); ++k)
      if (SameAscii(name, kAddressFields[k])) seen |= 1u << k;
    return mime;
  });
  int fields = 0;
  for (; seen; seen &= seen - 1) ++fields;
  return mime || fields >= 2;
}

bool TEmailParser::ReadHeaderBlock(TMailSpan* block) {
  const uint64_t start = Pos;
  uint64_t end = Pos;
  while (!AtEnd()) {
    const uint64_t lineStart = Pos;
    std::string_view line = NextLine();
    if (line.empty()) break;
    // A block that no blank line ends ends at the first line that is not of a header: the body.
    const bool folded = end > start && IsBlank(line[0]);
    if (!folded && !IsFieldLine(line)) {
      Pos = lineStart;
      break;
    }
    end = Pos;
  }
  *block = TMailSpan{start, end - start};
  return !AtEnd();
}

std::string TEmailParser::MediaType(std::string_view contentType) {
  std::string type, subtype;
  AfterMediaType(contentType, &type, &subtype);
  return subtype.empty() ? type : type + "/" + subtype;
}

bool TEmailParser::FindParameter(std::string_view value, std::string_view attribute, std::string* bytes,
                                 std::string* charset) {
  // Continuations "name*0", "name*1*", ... in order; at most this many are joined.
  constexpr size_t kMaxSections = 100;
  bool plainFound = false, extendedFound = false;
  std::string plain, extended;
  std::vector<std::pair<bool, std::string>> sections;  // (extended, value) by number
  std::vector<bool> have;
  ForEachParameter(value, 0, [&](std::string_view attr, const std::string& v) {
    if (attr.size() < attribute.size() || !SameAscii(attr.substr(0, attribute.size()), attribute)) return false;
    std::string_view rest = attr.substr(attribute.size());
    if (rest.empty()) {
      if (!plainFound) plain = v;
      plainFound = true;
    } else if (rest == "*") {
      if (!extendedFound) extended = v;
      extendedFound = true;
    } else if (rest[0] == '*') {
      rest.remove_prefix(1);
      const bool ext = !rest.empty() && rest.back() == '*';
      if (ext) rest.remove_suffix(1);
      size_t n = 0;
      if (rest.empty() || rest.size() > 2 || (rest.size() == 2 && rest[0] == '0')) return false;
      for (char c : rest) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
      }
      if (n >= kMaxSections) return false;
      if (sections.size() <= n) {
        sections.resize(n + 1);
        have.resize(n + 1);
      }
      if (!have[n]) sections[n] = {ext, v};
      have[n] = true;
    }
    return false;
  });
  charset->clear();
  // "charset'language'%XX..." of an extended value: the charset, and the bytes decoded.
  auto extendedValue = [&](const std::string& v, bool first) {
    if (first) {
      const size_t q1 = v.find('\''), q2 = q1 == std::string::npos ? q1 : v.find('\'', q1 + 1);
      if (q2 != std::string::npos) {
        *charset = v.substr(0, q1);
        return HexDecoded(std::string_view(v).substr(q2 + 1), '%', false);
      }
    }
    return HexDecoded(v, '%', false);
  };
  if (!have.empty() && have[0]) {
    bytes->clear();
    for (size_t n = 0; n < sections.size() && have[n]; ++n)
      *bytes += sections[n].first ? extendedValue(sections[n].second, n == 0) : sections[n].second;
    return true;
  }
  if (extendedFound) {
    *bytes = extendedValue(extended, true);
    return true;
  }
  if (plainFound) *bytes = plain;
  return plainFound;
}

std::string TEmailParser::ItemNameOf(std::string_view bytes, const std::string& charset) {
  std::u16string name;
  if (!charset.empty() && CodePageOfCharsetName(charset) != 0) {
    name = PieceToUtf16(TTextPiece{std::string(bytes), charset});
  } else {
    for (const TTextPiece& p : DecodeEncodedWords(bytes)) name += PieceToUtf16(p);
  }
  return NameFromUtf16(name);
}

std::string TEmailParser::GetBoundary(std::string_view contentType) {
  std::string bytes, charset;
  if (!FindParameter(std::string_view(contentType).substr(AfterMediaType(contentType, nullptr, nullptr)), "boundary",
                     &bytes, &charset)) {
    return std::string();
  }
  std::string b;
  if (charset.empty()) {
    for (const TTextPiece& p : DecodeEncodedWords(bytes)) b += p.Bytes;
  } else {
    b = std::move(bytes);
  }
  if (b.size() > kMaxBoundaryChars) b.resize(kMaxBoundaryChars);
  return b;
}

std::string TEmailParser::GetPartFileName(const std::vector<std::string>& list) {
  return PartNameOf([&](const char* field) { return FindHeaderValue(list, field); });
}

bool TEmailParser::AddPart(TMailSpan headers, TMailSpan body, bool mainBody) {
  if (Parts.size() >= kMaxMailParts) {
    PartsCut = true;
    return false;
  }
  TMailPart p;
  p.HeaderLines = headers;
  p.BodyLines = body;
  p.Encoding = AnsiLowerCase(Trim(FindHeaderValue(headers, "Content-Transfer-Encoding:")));
  p.FileName = PartNameOf([&](const char* field) { return FindHeaderValue(headers, field); });
  if (mainBody && p.FileName.empty()) p.FileName = "MainBody";
  p.Message = message_;
  p.FromQuoted = fromQuoted_;
  Parts.push_back(std::move(p));
  return true;
}

bool TEmailParser::AddEntity(TMailSpan headers, TMailSpan body, bool message, int depth) {
  const std::string encoding = AnsiLowerCase(Trim(FindHeaderValue(headers, "Content-Transfer-Encoding:")));
  // An attached message in an encoding is reported as it is: its item is unpacked again.
  if (!message || !IdentityEncoding(encoding) || depth >= kMaxMultipartDepth || attached_ >= kMaxAttachedMessages)
    return AddPart(headers, body, false);
  const uint64_t pos = Pos, end = end_;
  Pos = body.Offset;
  end_ = body.Offset + body.Length;
  ++attached_;
  ParseMessage(depth + 1, false);
  --attached_;
  Pos = pos;
  end_ = end;
  return !Cut();
}

void TEmailParser::ParseMessage(int depth, bool outermost) {
  TMailSpan header;
  ReadHeaderBlock(&header);
  if (outermost) Header = header;
  const std::string contentType = FindHeaderValue(header, "Content-Type:");
  std::string type, subtype;
  AfterMediaType(contentType, &type, &subtype);
  if (type == "multipart") {
    const bool closed = ParseMultipart(GetBoundary(contentType), subtype == "digest", depth);
    if (closed && depth == 1 && attached_ == 0 && Pos < end_) epilogue_ = Pos;
  } else if (type == "message" && subtype == "rfc822" && depth < kMaxMultipartDepth &&
             attached_ < kMaxAttachedMessages &&
             IdentityEncoding(AnsiLowerCase(Trim(FindHeaderValue(header, "Content-Transfer-Encoding:"))))) {
    ++attached_;
    ParseMessage(depth + 1, false);
    --attached_;
  } else {
    AddPart(header, TMailSpan{Pos, end_ - Pos}, true);
  }
}

namespace {
// An mbox "From " line, or one quoted as ">From ".
bool IsFromOrQuotedFromLine(std::string_view line) {
  return line.compare(0, 5, "From ") == 0 || line.compare(0, 6, ">From ") == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// "12:34" or "12:34:56", the hour of one or two digits.
bool IsTimeWord(std::string_view w) {
  size_t h = 0;
  while (h < w.size() && IsDigit(w[h])) ++h;
  if (h < 1 || h > 2) return false;
  for (size_t at = h; at < w.size(); at += 3)
    if (at + 3 > w.size() || w[at] != ':' || !IsDigit(w[at + 1]) || !IsDigit(w[at + 2])) return false;
  return w.size() == h + 3 || w.size() == h + 6;
}

bool IsMonthWord(std::string_view w) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::string_view m : kMonths)
    if (SameAscii(w, m)) return true;
  return false;
}

bool IsWeekdayWord(std::string_view w) {
  static constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (std::string_view d : kDays)
    if (SameAscii(w, d)) return true;
  return false;
}

bool IsDayWord(std::string_view w) {
  return (w.size() == 1 && IsDigit(w[0])) || (w.size() == 2 && IsDigit(w[0]) && IsDigit(w[1]));
}

bool IsYearWord(std::string_view w) {
  return w.size() == 4 && IsDigit(w[0]) && IsDigit(w[1]) && IsDigit(w[2]) && IsDigit(w[3]);
}

// A Content-Length value: decimal digits alone.
bool LengthValue(const std::string& v, uint64_t* n) {
  constexpr size_t kMaxDigits = 18;
  if (v.empty() || v.size() > kMaxDigits) return false;
  *n = 0;
  for (char c : v) {
    if (!IsDigit(c)) return false;
    *n = *n * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool AtLineStart(std::string_view text, size_t at) { return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r'; }

// Whether Text holds a "From " line at a line start in [From, To).
bool HoldsFromLine(std::string_view text, size_t from, size_t to) {
  for (size_t at = text.find("From ", from); at != std::string_view::npos && at + 5 <= to;
       at = text.find("From ", at + 1))
    if (AtLineStart(text, at)) return true;
  return false;
}
}  // namespace

bool TEmailParser::IsEnvelopeLine(std::string_view line) {
  // Envelope lines are short; a long line is a body's.
  constexpr size_t kMaxEnvelopeChars = 256;
  constexpr size_t kMaxWords = 8;
  if (line.compare(0, 5, "From ") != 0 || line.size() > kMaxEnvelopeChars) return false;
  // The sender, then the date as writers put it: "Mon Jan  1 00:00:00 2024" (a zone may stand
  // before the year), or in RFC 5322's order "Mon, 1 Jan 2024 00:00:00 +0000".
  size_t i = 5;
  auto nextWord = [&](bool commaEnds) {
    while (i < line.size() && (IsBlank(line[i]) || (commaEnds && line[i] == ','))) ++i;
    const size_t w = i;
    while (i < line.size() && !IsBlank(line[i]) && !(commaEnds && line[i] == ',')) ++i;
    return line.substr(w, i - w);
  };
  std::string_view words[kMaxWords];
  size_t n = 0;
  words[n++] = nextWord(false);  // the sender
  if (words[0].empty()) return false;
  while (n < kMaxWords && i < line.size()) {
    const std::string_view w = nextWord(true);
    if (!w.empty()) words[n++] = w;
  }
  auto at = [&](size_t k) { return k < n ? words[k] : std::string_view(); };
  size_t k = 1;  // after the sender
  if (IsWeekdayWord(at(k))) ++k;
  if (IsMonthWord(at(k)))
    return IsDayWord(at(k + 1)) && IsTimeWord(at(k + 2)) && (IsYearWord(at(k + 3)) || IsYearWord(at(k + 4)));
  return IsDayWord(at(k)) && IsMonthWord(at(k + 1)) && IsYearWord(at(k + 2)) && IsTimeWord(at(k + 3));
}

bool TEmailParser::EveryFromLineIsAnEnvelope() const {
  for (size_t at = text_.find("From "); at != std::string_view::npos; at = text_.find("From ", at + 1)) {
    if (!AtLineStart(text_, at)) continue;
    const size_t eol = text_.find_first_of("\r\n", at);
    if (!IsEnvelopeLine(text_.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at)))
      return false;
  }
  return true;
}

uint64_t TEmailParser::MessageEnd(uint64_t start, bool envelopesOnly, bool* byLength) {
  *byLength = false;
  const uint64_t size = text_.size();
  // mboxcl and mboxcl2: the body is as long as Content-Length says, when that length ends on
  // the next "From " line (a blank line may stand between) or at the end of the text. A length
  // that ends anywhere else is wrong, as after an edit by a program that did not know of it.
  Pos = start;
  TMailSpan header;
  ReadHeaderBlock(&header);
  uint64_t length = 0;
  if (LengthValue(FindHeaderValue(header, "Content-Length:"), &length) && length <= size - Pos) {
    const uint64_t end = Pos + length;
    uint64_t next = end;
    if (next < size && text_[next] == '\r') ++next;
    if (next < size && text_[next] == '\n') ++next;
    uint64_t rest = next;
    while (rest < size && IsLineEnd(text_[rest])) ++rest;
    if (rest == size || ((next > end || AtLineStart(text_, end)) && text_.compare(next, 5, "From ") == 0)) {
      *byLength = true;
      Pos = rest == size ? size : next;
      return end;
    }
  }
  // Otherwise up to the blank line before the next "From " line; where the writer quotes every
  // other "From " line, an envelope line starts a message without a blank line too.
  Pos = start;
  uint64_t blankAt = 0;
  bool prevBlank = false;
  while (!AtEnd()) {
    const uint64_t lineStart = Pos;
    const std::string_view line = NextLine();
    if (line.compare(0, 5, "From ") == 0 && (prevBlank || (envelopesOnly && IsEnvelopeLine(line)))) {
      Pos = lineStart;
      return prevBlank ? blankAt : lineStart;
    }
    prevBlank = line.empty();
    if (prevBlank) blankAt = lineStart;
  }
  return size;
}

uint64_t TEmailParser::NextMessageIn(uint64_t from, uint64_t to) const {
  size_t at = static_cast<size_t>(from);
  while (at < to) {
    size_t eol = text_.find_first_of("\r\n", at);
    if (eol == std::string_view::npos || eol > to) eol = static_cast<size_t>(to);
    size_t next = eol;
    if (next < to && text_[next] == '\r') ++next;
    if (next < to && text_[next] == '\n') ++next;
    if (IsEnvelopeLine(text_.substr(at, eol - at)) &&
        StartsWithHeaderBlock(text_.substr(next, static_cast<size_t>(to) - next)))
      return at;
    if (next == at) break;
    at = next;
  }
  return to;
}

void TEmailParser::ParseMailbox(bool envelope) {
  // Each message starts after its "From " line. Where it ends: MessageEnd. A writer that quotes
  // "From " in bodies writes ">From "; one that writes Content-Length may leave them as they are.
  int envelopesOnly = -1;  // looked for once a mailbox needs it
  uint32_t messages = 0;
  // A message saved alone is one message even when nothing follows its quoted envelope line.
  while (!Cut() && (!AtEnd() || (!envelope && messages == 0))) {
    if (envelope) NextLine();  // the "From " line
    const uint64_t start = Pos;
    bool byLength = false;
    uint64_t end = text_.size();
    if (envelope) {
      if (envelopesOnly < 0) envelopesOnly = EveryFromLineIsAnEnvelope() ? 1 : 0;
      end = MessageEnd(start, envelopesOnly == 1, &byLength);
    } else {
      Pos = end;  // a message saved alone is the whole text, as far as its epilogue
    }
    if (messages >= kMaxMailMessages) {
      MessagesCut = true;
      break;
    }
    message_ = ++messages;
    fromQuoted_ = envelope && !(byLength && HoldsFromLine(text_, static_cast<size_t>(start), static_cast<size_t>(end)));
    uint64_t next = Pos;
    Pos = start;
    end_ = end;
    epilogue_ = 0;
    ParseMessage(1, messages == 1);
    // The text after a message's closing boundary is no part of it; another message that was
    // joined to it without a blank line starts there.
    if (epilogue_ > 0 && epilogue_ < end) {
      const uint64_t joined = NextMessageIn(epilogue_, end);
      if (joined < end) next = joined;
    }
    end_ = text_.size();
    Pos = next;
    envelope = true;
  }
  message_ = 0;
  fromQuoted_ = false;
  Messages = messages;
  // A mailbox of one message is named as the message alone would be.
  if (messages == 1)
    for (TMailPart& p : Parts) p.Message = 0;
}

void TEmailParser::ParseText(std::string_view text) {
  text_ = text;
  Pos = 0;
  end_ = text_.size();
  Header = TMailSpan();
  Parts.clear();
  PartsCut = MessagesCut = false;
  Messages = 0;
  enclosing_.clear();
  message_ = 0;
  fromQuoted_ = false;
  attached_ = 0;
  if (text_.compare(0, 5, "From ") == 0) {
    ParseMailbox(true);
    return;
  }
  const uint64_t start = Pos;
  if (IsFromOrQuotedFromLine(NextLine())) {
    // a message saved with its quoted envelope line: no header of it
  } else {
    Pos = start;
  }
  ParseMailbox(false);
}

bool TEmailParser::Parse() {
  file_ = MapReadFile(FileName);
  if (!file_) return false;
  ParseText(file_->View().Chars());
  return true;
}

bool TEmailParser::EndsEnclosingLevel(std::string_view line) const {
  // The level's own delimiter is the last one: a part ends at the boundary of any level above.
  for (size_t k = 0; k + 1 < enclosing_.size(); ++k) {
    const std::string& d = enclosing_[k];
    if (line.size() >= d.size() && line.compare(0, d.size(), d) == 0 &&
        (line.size() == d.size() || line.substr(d.size()) == "--")) {
      return true;
    }
  }
  return false;
}

bool TEmailParser::ParseMultipart(const std::string& boundary, bool digest, int depth) {
  const std::string delim = "--" + boundary, last = "--" + boundary + "--";
  enclosing_.push_back(delim);
  TMailSpan headers;
  bool inPart = false, isMessage = false, afterNested = false, closed = false;
  while (!AtEnd() && !Cut()) {
    // Before the first boundary the lines are the preamble, which is dropped.
    const uint64_t bodyStart = Pos;
    uint64_t bodyEnd = end_;
    bool sawLast = false, outer = false;
    while (!AtEnd()) {
      const uint64_t lineStart = Pos;
      std::string_view line = NextLine();
      if (line.size() < 2 || line[0] != '-' || line[1] != '-') continue;
      // Blanks may follow a boundary (RFC 2046's transport padding).
      while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
      if (line == delim || line == last) {
        bodyEnd = lineStart;
        sawLast = line == last;
        break;
      }
      if (EndsEnclosingLevel(line)) {
        bodyEnd = Pos = lineStart;  // the level above reads it again
        outer = true;
        break;
      }
    }
    const TMailSpan body{bodyStart, bodyEnd - bodyStart};
    // What follows a nested level up to this level's next boundary is kept as one more part.
    if (inPart && !(afterNested && body.Length == 0) && !AddEntity(headers, body, isMessage && !afterNested, depth))
      break;
    headers = TMailSpan();
    afterNested = false;
    closed = sawLast;
    if (sawLast || outer || AtEnd()) break;
    if (!ReadHeaderBlock(&headers)) break;
    const std::string contentType = Trim(FindHeaderValue(headers, "Content-Type:"));
    std::string type, subtype;
    AfterMediaType(contentType, &type, &subtype);
    if (type.empty() && digest) type = "message", subtype = "rfc822";
    if (type == "multipart" && depth < kMaxMultipartDepth) {
      ParseMultipart(GetBoundary(contentType), subtype == "digest", depth + 1);  // inPart stays as it was
      afterNested = true;
    } else {
      inPart = true;
      isMessage = type == "message" && subtype == "rfc822";
    }
  }
  enclosing_.pop_back();
  return closed;
}

std::string TEmailParser::Headers(const TMailPart& part) const {
  std::string out;
  ForEachHeader(Text(part.HeaderLines), [&](const std::string& line) {
    out += line;
    out += "\r\n";
    return false;
  });
  return out;
}

template <typename Fn>
void TEmailParser::ForEachBodyLine(const TMailPart& part, std::string_view body, Fn fn) const {
  ForEachLine(body, [&](std::string_view line, bool hadBreak) {
    if (part.FromQuoted && line.size() > 5 && line[0] == '>') {
      size_t k = 0;
      while (k < line.size() && line[k] == '>') ++k;
      if (line.compare(k, 5, "From ") == 0) line.remove_prefix(1);
    }
    return fn(line, hadBreak);
  });
}

std::string TEmailParser::Body(const TMailPart& part) const {
  std::string out;
  ForEachBodyLine(part, Text(part.BodyLines), [&](std::string_view line, bool) {
    out.append(line);
    out += "\r\n";
    return false;
  });
  return out;
}

std::string TEmailParser::DecodeQuotedPrintable(std::string_view body) {
  archive::StringSink sink;
  ChunkWriter out(sink);
  QuotedPrintable(out).Feed(TrimBodyEnd(body));
  out.Flush();
  return std::move(sink.bytes);
}

bool TEmailParser::DecodePart(const TMailPart& part, archive::Sink& target) const {
  const std::string& e = part.Encoding;
  const std::string_view body = Text(part.BodyLines);
  ChunkWriter out(target);
  if (IdentityEncoding(e)) {
    ForEachBodyLine(part, body, [&](std::string_view line, bool) {
      out.Put(line);
      out.Put("\r\n");
      return !out.Ok();
    });
  } else if (e == "quoted-printable") {
    // The body as its lines with CR LF, without the blanks and breaks at its end.
    QuotedPrintable qp(out);
    ForEachBodyLine(part, TrimBodyEnd(body), [&](std::string_view line, bool hadBreak) {
      qp.Feed(line);
      if (hadBreak) qp.Feed("\r\n");
      return !out.Ok();
    });
  } else if (e == "base64") {
    TBase64Decoder b64;
    ForEachBodyLine(part, body, [&](std::string_view line, bool) {
      b64.Feed(line, out.Buffer());  // line breaks are outside the alphabet
      if (out.Buffer().size() >= kOutChunkBytes) out.Flush();
      return !out.Ok();
    });
    b64.Finish(out.Buffer());
  } else if (e == "x-uue" || e == "x-uuencode" || e == "uuencode") {
    // "x-uue" is the system's name; mailers write "x-uuencode" or "uuencode". UU groups may
    // run into the line breaks, so the lines are fed with CR LF, as the system builds the body.
    TUUDecoder uu;
    ForEachBodyLine(part, body, [&](std::string_view line, bool) {
      uu.Feed(line, out.Buffer());
      uu.Feed("\r\n", out.Buffer());
      if (out.Buffer().size() >= kOutChunkBytes) out.Flush();
      return uu.Done() || !out.Ok();
    });
    uu.Finish(out.Buffer());
  }
  return out.Flush();
}

std::string TEmailParser::DecodePart(const TMailPart& part) const {
  archive::StringSink sink;
  DecodePart(part, sink);
  return std::move(sink.bytes);
}

std::string TEmailParser::DecodeBody(std::string_view body, const std::string& encoding) {
  TEmailParser p;
  p.text_ = body;
  TMailPart part;
  part.BodyLines = TMailSpan{0, body.size()};
  part.Encoding = encoding;
  return p.DecodePart(part);
}

}  // namespace ytk
