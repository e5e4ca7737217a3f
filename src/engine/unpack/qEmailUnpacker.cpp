// MIME parsing as the system's mail reader does it, over offsets into the message.
#include "engine/unpack/qEmailUnpacker.h"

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

std::string DropQuotes(std::string s) {
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

// The file name of a Content-Disposition value: everything after "filename" and its "=".
std::string FileNameOf(const std::string& disposition) {
  size_t pos = PosStr("filename=", disposition);
  if (pos == std::string::npos) return std::string();
  std::string s = Trim(std::string_view(disposition).substr(pos + 8));
  size_t eq = s.find('=');
  if (eq != std::string::npos) s.erase(0, eq + 1);
  return DropQuotes(Trim(s));
}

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
  const size_t start = static_cast<size_t>(Pos);
  const size_t eol = text_.find_first_of("\r\n", start);
  if (eol == std::string_view::npos) {
    Pos = text_.size();
    return text_.substr(start);
  }
  Pos = eol + 1;
  if (text_[eol] == '\r' && Pos < text_.size() && text_[static_cast<size_t>(Pos)] == '\n') ++Pos;
  return text_.substr(start, eol - start);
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

bool TEmailParser::ReadHeaderBlock(TMailSpan* block) {
  const uint64_t start = Pos;
  uint64_t end = Pos;
  while (!AtEnd()) {
    if (NextLine().empty()) break;
    end = Pos;
  }
  *block = TMailSpan{start, end - start};
  // The system asks about the message's own header here, also for a part's block.
  return Header.Length > 0 && !AtEnd();
}

std::string TEmailParser::GetBoundary(std::string_view contentType) {
  std::string t = Trim(contentType);
  size_t pos = PosStr("boundary", t);
  if (pos == std::string::npos) return std::string();
  std::string s = Trim(std::string_view(t).substr(pos + 8, kMaxBoundaryChars));
  if (!s.empty() && s[0] == '=') s.erase(0, 1);
  size_t semi = s.find(';');
  if (semi != std::string::npos) s.resize(semi);
  return DropQuotes(Trim(s));
}

std::string TEmailParser::GetPartFileName(const std::vector<std::string>& list) {
  return FileNameOf(FindHeaderValue(list, "Content-Disposition:"));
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
  p.FileName = FileNameOf(FindHeaderValue(headers, "Content-Disposition:"));
  if (mainBody && p.FileName.empty()) p.FileName = "MainBody";
  Parts.push_back(std::move(p));
  return true;
}

void TEmailParser::ParseText(std::string_view text) {
  text_ = text;
  Pos = 0;
  Header = TMailSpan();
  Parts.clear();
  PartsCut = false;
  ReadHeaderBlock(&Header);
  std::string contentType = FindHeaderValue(Header, "Content-Type:");
  if (contentType.compare(0, 9, "multipart") == 0) {
    ParseMultipart(GetBoundary(contentType), 1);
  } else {
    AddPart(Header, TMailSpan{Pos, text_.size() - Pos}, true);
  }
}

bool TEmailParser::Parse() {
  file_ = MapReadFile(FileName);
  if (!file_) return false;
  ParseText(file_->View().Chars());
  return true;
}

void TEmailParser::ParseMultipart(const std::string& boundary, int depth) {
  const std::string delim = "--" + boundary, last = "--" + boundary + "--";
  TMailSpan headers;
  bool inPart = false;
  while (!AtEnd() && !PartsCut) {
    // Before the first boundary the lines are the preamble, which is dropped.
    const uint64_t bodyStart = Pos;
    uint64_t bodyEnd = text_.size();
    bool sawLast = false;
    while (!AtEnd()) {
      const uint64_t lineStart = Pos;
      std::string_view line = NextLine();
      if (line == delim || line == last) {
        bodyEnd = lineStart;
        sawLast = line == last;
        break;
      }
    }
    if (inPart && !AddPart(headers, TMailSpan{bodyStart, bodyEnd - bodyStart}, false)) return;
    headers = TMailSpan();
    if (sawLast || AtEnd()) return;
    if (!ReadHeaderBlock(&headers)) return;
    std::string contentType = Trim(FindHeaderValue(headers, "Content-Type:"));
    if (contentType.compare(0, 9, "multipart") == 0 && depth < kMaxMultipartDepth) {
      ParseMultipart(GetBoundary(contentType), depth + 1);  // inPart stays as it was
    } else {
      inPart = true;
    }
  }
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

std::string TEmailParser::Body(const TMailPart& part) const {
  std::string out;
  ForEachLine(Text(part.BodyLines), [&](std::string_view line, bool) {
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
  if (e.empty() || e == "7bit" || e == "8bit" || e == "binary") {
    ForEachLine(body, [&](std::string_view line, bool) {
      out.Put(line);
      out.Put("\r\n");
      return !out.Ok();
    });
  } else if (e == "quoted-printable") {
    // The body as its lines with CR LF, without the blanks and breaks at its end.
    QuotedPrintable qp(out);
    ForEachLine(TrimBodyEnd(body), [&](std::string_view line, bool hadBreak) {
      qp.Feed(line);
      if (hadBreak) qp.Feed("\r\n");
      return !out.Ok();
    });
  } else if (e == "base64") {
    TBase64Decoder b64;
    ForEachLine(body, [&](std::string_view line, bool) {
      b64.Feed(line, out.Buffer());  // line breaks are outside the alphabet
      if (out.Buffer().size() >= kOutChunkBytes) out.Flush();
      return !out.Ok();
    });
    b64.Finish(out.Buffer());
  } else if (e == "x-uue" || e == "x-uuencode" || e == "uuencode") {
    // "x-uue" is the system's name; mailers write "x-uuencode" or "uuencode". UU groups may
    // run into the line breaks, so the lines are fed with CR LF, as the system builds the body.
    TUUDecoder uu;
    ForEachLine(body, [&](std::string_view line, bool) {
      uu.Feed(line, out.Buffer());
      uu.Feed("\r\n", out.Buffer());
      if (out.Buffer().size() >= kOutChunkBytes) out.Flush();
      return uu.Done() || !out.Ok();
    });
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
