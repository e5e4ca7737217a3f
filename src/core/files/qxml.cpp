// The forgiving XML tokenizer: constructs found by their keywords, nesting tracked by tag names.
#include "core/files/qxml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameStream.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t FindBlank(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsBlank(s[i])) return i;
  }
  return npos;
}

// The system's Trim: everything up to and including ' ' goes at both ends.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Names are compared with ASCII case folding only, as the readers of descriptors expect.
std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

// Finds a marker from a position, remembering the last answer: a text full of unterminated
// constructs would otherwise be searched to its end once per construct.
struct MarkerSearch {
  std::string_view marker;
  size_t searchedFrom = npos;
  size_t found = npos;

  size_t Find(std::string_view data, size_t pos) {
    if (searchedFrom != npos && searchedFrom <= pos && (found == npos || pos <= found)) return found;
    searchedFrom = pos;
    found = data.find(marker, pos);
    return found;
  }
};

const char* const kKindLabels[] = {
    " xttProcInstr : ", " xttDocType   : ", " xttComment   : ",
    " xttCData     : ", " xttEntity    : ", " xttTag       : ",
};

}  // namespace

std::string ExtractTagName(std::string_view text) {
  const size_t blank = FindBlank(text);
  std::string_view s = TrimView(blank == npos ? text : text.substr(0, blank));
  if (!s.empty() && s.front() == '/') s.remove_prefix(1);
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// ---- TXMLTokenList ----

TXMLTokenList::~TXMLTokenList() { Clear(); }

void TXMLTokenList::Add(std::unique_ptr<TXMLToken> token) { items_.push_back(std::move(token)); }

TXMLToken* TXMLTokenList::GetItem(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

TXMLToken* TXMLTokenList::FindByName(std::string_view name) const {
  const std::string wanted = AsciiUpper(TrimView(name));
  for (const auto& t : items_) {
    if (AsciiUpper(t->Name) == wanted) return t.get();
  }
  return nullptr;
}

void TXMLTokenList::Clear() {
  std::vector<std::unique_ptr<TXMLToken>> work;
  work.swap(items_);
  while (!work.empty()) {
    std::unique_ptr<TXMLToken> t = std::move(work.back());
    work.pop_back();
    for (auto& c : t->Children.items_) work.push_back(std::move(c));
    t->Children.items_.clear();
  }
}

// ---- TXMLToken ----

TXMLToken::TXMLToken(TXMLToken* parent, std::string_view text, TXMLTokenType kind) : Parent(parent), Kind(kind) {
  switch (kind) {
    case xttComment:
      Name = "COMMENT";
      Text = std::string(text);
      return;
    case xttCData:
      Name = "CDATA";
      Text = std::string(text);
      return;
    case xttText:
      Name = "TEXT";
      Text = std::string(text);
      return;
    default:
      Name = ExtractTagName(text);
      break;
  }
  if (kind != xttProcInstr && kind != xttTag) return;

  std::string_view s = TrimView(text);
  if (s.empty() || s.front() == '/') return;
  if (s.back() == '/') s.remove_suffix(1);
  const size_t blank = FindBlank(s);
  if (blank == npos) return;
  s = TrimView(s.substr(blank + 1));
  // An unquoted value is not taken: it stays in front of the next "=" and so becomes part of
  // the next attribute's name. Scripts see exactly that, so it is kept.
  size_t eq;
  while ((eq = s.find('=')) != npos) {
    const std::string_view name = TrimView(s.substr(0, eq));
    s = TrimView(s.substr(eq + 1));
    if (s.empty() || (s.front() != '"' && s.front() != '\'')) continue;
    const char quote = s.front();
    s.remove_prefix(1);
    const size_t close = s.find(quote);
    if (close == npos) continue;
    std::string line(name);
    line += '=';
    line += s.substr(0, close);
    Attributes.push_back(std::move(line));
    s.remove_prefix(close + 1);
  }
}

TXMLToken* TXMLToken::AddChild(TXMLTokenType kind, std::string_view text) {
  auto child = std::make_unique<TXMLToken>(this, text, kind);
  TXMLToken* raw = child.get();
  Children.Add(std::move(child));
  return raw;
}

std::string TXMLToken::GetAttr(std::string_view name, std::string_view def) const {
  for (const std::string& line : Attributes) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
  }
  return std::string(def);
}

int32_t TXMLToken::GetAttrInt(std::string_view name, int32_t def) const {
  const std::string v = GetAttr(name, "");
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    uint64_t x = 0;
    for (size_t i = 2; i < v.size(); ++i) {
      const int d = HexDigitValue(v[i]);
      if (d < 0) return def;
      x = x * 16 + static_cast<uint64_t>(d);
      if (x > 0xFFFFFFFFull) return def;
    }
    // Eight hex digits fill the 32 bits, as "0xFFFFFFFF" means -1 to the callers.
    return static_cast<int32_t>(static_cast<uint32_t>(x));
  }
  int32_t n;
  return TryStrToInt(v, &n) ? n : def;
}

double TXMLToken::GetAttrFloat(std::string_view name, double def) const {
  const std::string v = GetAttr(name, "");
  std::string_view s = TrimView(v);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return def;
  }
  if (s.empty()) return def;
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return def;
  return d;
}

std::string TXMLToken::GetText() const {
  if (Kind == xttText) return Text;
  std::string r;
  for (int32_t i = 0; i < Children.Count(); ++i) {
    const TXMLToken* c = Children.GetItem(i);
    if (c->Kind == xttText) {
      r += ' ';
      r += c->Text;
    }
  }
  return r;
}

std::string TXMLToken::GetUpperName() const { return AsciiUpper(TrimView(Name)); }

// ---- TXMLParser ----

void TXMLParser::Trace(const std::string& line) {
  if (OnTrace) OnTrace(this, line);
}

void TXMLParser::Reset() {
  current_ = nullptr;
  depth_ = 0;
  root_.reset();
}

void TXMLParser::EnsureRoot() {
  if (current_) return;
  root_ = std::make_unique<TXMLToken>(nullptr, "ROOT", xttTag);
  current_ = root_.get();
  depth_ = 0;
}

void TXMLParser::AddText(std::string_view text) {
  if (OnTrace) Trace("   TAG text  : " + std::string(text));
  EnsureRoot();
  current_->AddChild(xttText, text);
}

void TXMLParser::AddToken(TXMLTokenType kind, std::string_view text) {
  const std::string_view t = TrimView(text);
  if (t.empty()) return;
  if (OnTrace) Trace(kKindLabels[kind] + std::string(t));
  EnsureRoot();
  if (kind == xttTag) {
    const bool closing = t.front() == '/';
    const bool empty = t.back() == '/';
    if (!closing && !empty) {
      if (depth_ >= kMaxXmlDepth) {
        if (OnTrace) Trace("Error: nesting deeper than " + std::to_string(kMaxXmlDepth) + " levels, kept as a leaf: " + std::string(t));
        current_->AddChild(kind, t);
        return;
      }
      current_ = current_->AddChild(kind, t);
      ++depth_;
      return;
    }
    if (closing && !empty) {
      if (!current_->Parent) {
        if (OnTrace) Trace(ToAnsi("Error: Закрывающий тег без открывающего: ") + std::string(t));
        return;
      }
      const std::string found = ExtractTagName(t);
      if (found != current_->Name) {
        if (OnTrace) {
          Trace(ToAnsi("Error: Несоответствие закрывающего и открывающего тегов: найден \"") + found +
                ToAnsi("\", ожидался \"") + current_->Name + "\"");
        }
        return;
      }
      current_ = current_->Parent;
      --depth_;
      return;
    }
  }
  current_->AddChild(kind, t);
}

bool TXMLParser::Parse(std::string_view data) {
  Reset();
  const size_t n = data.size();
  MarkerSearch lt{"<"}, gt{">"}, commentEnd{"-->"}, cdataEnd{"]]>"}, piEnd{"?>"};
  size_t pos = 0;
  while (pos < n) {
    while (pos < n && IsBlank(data[pos])) ++pos;
    const size_t start = pos;
    const size_t open = lt.Find(data, pos);
    if (open == npos) break;  // text after the last construct is not kept
    if (open != start) AddText(data.substr(start, open - start));
    pos = open + 1;
    if (pos < n && (data[pos] == '!' || data[pos] == '?')) {
      const std::string_view look = data.substr(pos, 8);
      if (look.starts_with("!--")) {
        pos += 3;
        size_t e = commentEnd.Find(data, pos);
        if (e == npos) e = n;
        AddToken(xttComment, data.substr(pos, e - pos));
        pos = std::min(n, e + 3);
        continue;
      }
      // Keywords are case-sensitive; a construct without its end marker is skipped only past
      // its keyword and the search for the next "<" goes on from there.
      struct Declaration {
        std::string_view keyword;
        TXMLTokenType kind;
      };
      static constexpr Declaration kDeclarations[] = {
          {"![CDATA[", xttCData}, {"!DOCTYPE", xttDocType}, {"!ENTITY", xttEntity}, {"?", xttProcInstr}};
      bool handled = false;
      for (const Declaration& d : kDeclarations) {
        if (!look.starts_with(d.keyword)) continue;
        handled = true;
        pos += d.keyword.size();
        MarkerSearch& end = d.kind == xttCData ? cdataEnd : d.kind == xttProcInstr ? piEnd : gt;
        const size_t e = end.Find(data, pos);
        if (e != npos) {
          AddToken(d.kind, data.substr(pos, e - pos));
          pos = e + end.marker.size();
        }
        break;
      }
      if (handled) continue;
    }
    const size_t close = gt.Find(data, pos);
    if (close == npos) continue;
    AddToken(xttTag, data.substr(pos, close - pos));
    pos = close + 1;
  }
  return true;
}

bool TXMLParser::LoadFromFile(const std::string& fileName) {
  std::FILE* f = OpenFileN(fileName, "rb");
  if (!f) {
    AddToLog("XML: $YTK3812 \"" + fileName + "\"", kLogError);
    return false;
  }
  std::string data;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    if (got > 0) {
      if (data.size() + got > kMaxXmlFileBytes) {
        AddToLog("XML: $YTK3813 " + std::to_string(kMaxXmlFileBytes >> 20) + " $YTK3814 \"" + fileName + "\"", kLogError);
        ok = false;
        break;
      }
      data.append(buf, got);
    }
    if (got < sizeof buf) {
      if (std::ferror(f)) {
        AddToLog("XML: $YTK3815 \"" + fileName + "\"", kLogError);
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  if (!ok) return false;
  return Parse(data);
}

TXMLToken* TXMLParser::FindPath(std::string_view path) const {
  const std::string_view p = TrimView(path);
  if (p.empty() || !root_) return nullptr;
  TXMLToken* t = root_.get();
  for (const std::string& step : SplitText(p, "\\")) {
    t = t->Children.FindByName(step);
    if (!t) return nullptr;
  }
  return t;
}

}  // namespace ytk
