// A small, forgiving tokenizer of XML-like text into a tree of tags, texts and declarations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// Nesting of open tags kept by one parse. Descriptors and task files nest a few levels; the cap
// keeps callers that walk the tree recursively (scripts, reports) far from the stack's edge.
constexpr int32_t kMaxXmlDepth = 1000;
// Largest file LoadFromFile reads into memory; update descriptors and task files are a few KiB.
constexpr uint64_t kMaxXmlFileBytes = 64ull << 20;

enum TXMLTokenType : uint8_t {
  xttProcInstr = 0,
  xttDocType = 1,
  xttComment = 2,
  xttCData = 3,
  xttEntity = 4,
  xttTag = 5,
  xttText = 6,
};

class TXMLToken;

// The owned children of a token, in document order.
class TXMLTokenList {
 public:
  TXMLTokenList() = default;
  ~TXMLTokenList();
  TXMLTokenList(const TXMLTokenList&) = delete;
  TXMLTokenList& operator=(const TXMLTokenList&) = delete;

  void Add(std::unique_ptr<TXMLToken> token);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The token at Index (0-based); nullptr for an index outside the list.
  TXMLToken* GetItem(int32_t index) const;
  // The first token whose ASCII upper-cased name equals Name trimmed and upper-cased.
  TXMLToken* FindByName(std::string_view name) const;
  // Frees every token with its sub-tree. Iterative: a tree nested a million deep must not
  // overflow the stack while it is freed.
  void Clear();

 private:
  std::vector<std::unique_ptr<TXMLToken>> items_;
};

class TXMLToken {
 public:
  // Name and Text as the kind gives them; attributes are read for kinds 0 and 5.
  TXMLToken(TXMLToken* parent, std::string_view text, TXMLTokenType kind);
  TXMLToken(const TXMLToken&) = delete;
  TXMLToken& operator=(const TXMLToken&) = delete;

  TXMLToken* AddChild(TXMLTokenType kind, std::string_view text);
  // Value of the attribute whose name equals Name without regard to case; Default when absent.
  std::string GetAttr(std::string_view name, std::string_view def) const;
  // Decimal, or hexadecimal after "0x"/"0X"; Default when empty or not a number.
  int32_t GetAttrInt(std::string_view name, int32_t def) const;
  // "." is the decimal separator whatever the locale; Default when empty or not a number.
  double GetAttrFloat(std::string_view name, double def) const;
  // Text of a text token; for others every direct text child's text after one blank.
  std::string GetText() const;
  std::string GetUpperName() const;

  TXMLToken* Parent = nullptr;
  std::vector<std::string> Attributes;  // "name=value" lines in text order
  TXMLTokenList Children;
  TXMLTokenType Kind = xttTag;
  std::string Name;
  std::string Text;
};

class TXMLParser {
 public:
  using TraceEvent = std::function<void(TXMLParser* sender, const std::string& line)>;

  TXMLParser() = default;
  TXMLParser(const TXMLParser&) = delete;
  TXMLParser& operator=(const TXMLParser&) = delete;

  // Builds a new tree from Text, freeing the previous one; never fails.
  bool Parse(std::string_view text);
  // Reads the whole file and parses it. False (logged) when it cannot be read or is larger than
  // kMaxXmlFileBytes; the previous tree then stays.
  bool LoadFromFile(const std::string& fileName);
  // Walks from ROOT through children by name, one step per "\"-separated part; nullptr when a
  // step is missing or the path is empty.
  TXMLToken* FindPath(std::string_view path) const;
  // Frees the tree.
  void Reset();

  TXMLToken* Root() const { return root_.get(); }
  TXMLToken* Current() const { return current_; }
  TraceEvent OnTrace;

 private:
  void Trace(const std::string& line);
  void EnsureRoot();
  void AddToken(TXMLTokenType kind, std::string_view text);
  void AddText(std::string_view text);

  std::unique_ptr<TXMLToken> root_;
  TXMLToken* current_ = nullptr;
  int32_t depth_ = 0;  // open tags below ROOT on the way to current_
};

// Text up to its first blank, trimmed, with one leading and one trailing "/" removed.
std::string ExtractTagName(std::string_view text);

}  // namespace ytk
