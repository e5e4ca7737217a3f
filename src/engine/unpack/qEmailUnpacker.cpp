// MIME parsing as the system's mail reader does it.
#include "engine/unpack/qEmailUnpacker.h"

#include "core/QBase64.h"
#include "core/qText.h"
#include "engine/unpack/QUUE.h"
#include "engine/qFileReader.h"

namespace ytk {

namespace {
constexpr size_t kMaxBoundaryChars = 500;

std::string JoinLines(const std::vector<std::string>& lines, size_t from = 0) {
  size_t total = 0;
  for (size_t i = from; i < lines.size(); ++i) total += lines[i].size() + 2;
  std::string out;
  out.reserve(total);
  for (size_t i = from; i < lines.size(); ++i) {
    out += lines[i];
    out += "\r\n";
  }
  return out;
}

std::string DropQuotes(std::string s) {
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  if (!s.empty() && s.back() == '"') s.pop_back();
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string TEmailParser::NextLine() {
  if (AtEnd()) return std::string();
  return Lines[static_cast<size_t>(LineIndex++)];
}

std::string TEmailParser::FindHeaderValue(const std::vector<std::string>& list, std::string_view name) {
  if (name.empty()) return std::string();
  for (const std::string& line : list) {
    if (line.size() >= name.size() && SameText(std::string_view(line).substr(0, name.size()), name)) {
      return Trim(std::string_view(line).substr(name.size()));
    }
  }
  return std::string();
}

bool TEmailParser::ReadHeaderBlock(std::vector<std::string>& list) {
  list.clear();
  while (!AtEnd()) {
    std::string line = NextLine();
    if (line.empty()) break;
    if ((line[0] == ' ' || line[0] == '\t') && !list.empty()) {
      list.back() += Trim(line);  // folded: joined without a separator
    } else {
      list.push_back(std::move(line));
    }
  }
  // The system asks about the message's own header here, also for a part's block.
  return !Header.empty() && !AtEnd();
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
  std::string v = FindHeaderValue(list, "Content-Disposition:");
  size_t pos = PosStr("filename=", v);
  if (pos == std::string::npos) return std::string();
  std::string s = Trim(std::string_view(v).substr(pos + 8));
  size_t eq = s.find('=');
  if (eq != std::string::npos) s.erase(0, eq + 1);
  return DropQuotes(Trim(s));
}

TMailPart TEmailParser::MakePart(const std::vector<std::string>& headers,
                                 const std::vector<std::string>& body, bool mainBody) {
  TMailPart p;
  p.Headers = JoinLines(headers);
  p.Body = JoinLines(body);
  p.Encoding = AnsiLowerCase(Trim(FindHeaderValue(headers, "Content-Transfer-Encoding:")));
  p.FileName = GetPartFileName(headers);
  if (mainBody && p.FileName.empty()) p.FileName = "MainBody";
  return p;
}

void TEmailParser::ParseText(std::string_view text) {
  Lines.clear();
  Header.clear();
  Parts.clear();
  // Lines end at CR LF, LF or CR; a break at the very end opens no further line.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    Lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) Lines.emplace_back(text.substr(start));
  LineIndex = 0;

  ReadHeaderBlock(Header);
  std::string contentType = FindHeaderValue(Header, "Content-Type:");
  if (contentType.compare(0, 9, "multipart") == 0) {
    ParseMultipart(GetBoundary(contentType), 1);
  } else {
    std::vector<std::string> rest(Lines.begin() + LineIndex, Lines.end());
    Parts.push_back(MakePart(Header, rest, true));
  }
  Lines.clear();
}

bool TEmailParser::Parse() {
  std::string text;
  if (!ReadWholeFile(FileName, kMaxMessageBytes, text)) return false;
  ParseText(text);
  return true;
}

void TEmailParser::ParseMultipart(const std::string& boundary, int depth) {
  const std::string delim = "--" + boundary, last = "--" + boundary + "--";
  std::vector<std::string> headers, body;
  bool inPart = false;
  while (!AtEnd()) {
    std::string line;
    bool sawLast = false;
    while (!AtEnd()) {
      line = NextLine();
      if (line == delim) break;
      if (line == last) {
        sawLast = true;
        break;
      }
      if (inPart) body.push_back(std::move(line));  // before the first boundary: preamble
    }
    if (inPart) Parts.push_back(MakePart(headers, body, false));
    headers.clear();
    body.clear();
    if (sawLast || AtEnd()) return;
    if (!ReadHeaderBlock(headers)) return;
    std::string contentType = Trim(FindHeaderValue(headers, "Content-Type:"));
    if (contentType.compare(0, 9, "multipart") == 0 && depth < kMaxMultipartDepth) {
      ParseMultipart(GetBoundary(contentType), depth + 1);  // inPart stays as it was
    } else {
      body.clear();
      inPart = true;
    }
  }
}

std::string TEmailParser::DecodeQuotedPrintable(std::string_view body) {
  size_t end = body.size();
  while (end > 0 && (body[end - 1] == '\t' || body[end - 1] == '\n' || body[end - 1] == '\r' ||
                     body[end - 1] == ' ')) {
    --end;
  }
  std::string out;
  out.reserve(end);
  size_t i = 0;
  while (i < end) {
    char c = body[i];
    if (c != '=') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (end - i < 3) break;  // "=" with fewer than two characters after it
    if (body[i + 1] == '\r' && body[i + 2] == '\n') {  // soft line break
      i += 3;
      continue;
    }
    int hi = HexDigit(body[i + 1]), lo = HexDigit(body[i + 2]);
    out.push_back(static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    i += 3;
  }
  return out;
}

std::string TEmailParser::DecodePart(const TMailPart& part) {
  const std::string& e = part.Encoding;
  if (e.empty() || e == "7bit" || e == "8bit" || e == "binary") return part.Body;
  if (e == "quoted-printable") return DecodeQuotedPrintable(part.Body);
  if (e == "base64") return DecodeBase64(part.Body);
  // "x-uue" is the system's name; mailers write "x-uuencode" or "uuencode".
  if (e == "x-uue" || e == "x-uuencode" || e == "uuencode") return UUDecode(part.Body);
  return std::string();
}

}  // namespace ytk
